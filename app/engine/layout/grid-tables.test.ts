// @ts-ignore the package ships no type declarations
import katexModule from "katex";
import { describe, expect, it } from "vitest";
import {
  bracketMatrixCell,
  cellLineJoiner,
  cellTextLines,
  fillGridCells,
  itemsToTextLines,
  joinCellLines,
  renderGridTable,
  renderRuledGridTable,
  splitGridRowByLines,
  type CellTextLine,
  type GridItem,
} from "./grid-tables";
import { findRuledGridsFromSegments, type RuledGrid } from "../extract/ruled-grids";
import { gridPages } from "../extract/grids-fixture.testkit";

/** An item of 10 pt type, 5 pt per character unless told. */
const it_ = (str: string, x: number, y: number, w = str.length * 5, h = 10): GridItem => ({ str, x, y, w, h });

const line = (text: string, x0: number, x1: number, more: Partial<CellTextLine> = {}): CellTextLine => ({
  yTop: 0,
  yBot: 10,
  h: 10,
  x0,
  x1,
  text,
  marker: false,
  gapMax: 0,
  ...more,
});

const grid = (rowYs: number[], colXs: number[]): RuledGrid => ({
  rect: { x0: colXs[0], y0: rowYs[0], x1: colXs[colXs.length - 1], y1: rowYs[rowYs.length - 1] },
  rowYs,
  colXs,
});

const katex = katexModule as { renderToString(tex: string, options: object): string };

/** Columns of each table row of a typeset formula (from KaTeX's MathML); throws when it does not typeset. */
function katexColumns(tex: string): number[] {
  const html = katex.renderToString(tex, { throwOnError: true, output: "mathml" });
  return html
    .split("<mtr>")
    .slice(1)
    .map((row) => (row.split("</mtr>")[0].match(/<mtd>/g) ?? []).length);
}

/** Tall square brackets drawn from piece glyphs around two rows at y 100 and 114. */
const bracketPieces = (left: number, right: number): GridItem[] => [
  it_("\u23A1", left, 100, 4),
  it_("\u23A3", left, 114, 4),
  it_("\u23A4", right, 100, 4),
  it_("\u23A6", right, 114, 4),
];

describe("itemsToTextLines", () => {
  it("spaces items at word gaps only and escapes bars", () => {
    const lines = itemsToTextLines([
      it_("a|b", 0, 100, 15),
      it_("c", 16, 100, 5), // 1 pt gap: no space
      it_("d", 23, 100.5, 5), // 2 pt gap: a space
      it_("  ", 40, 120, 5),
    ]);
    expect(lines).toHaveLength(1);
    expect(lines[0]).toMatchObject({
      text: "a\\|bc d",
      x0: 0,
      x1: 28,
      yTop: 100,
      yBot: 110.5,
      gapMax: 2,
      marker: false,
    });
  });

  it("measures a line by its inked items, not a blank one stretched into the next column", () => {
    const [l] = itemsToTextLines([it_("Apples", 66, 130, 30.6), it_(" ", 96.6, 130, 109.4)]);
    expect(l).toMatchObject({ text: "Apples", x0: 66, x1: 96.6 });
  });

  it("orders lines by their centres and flags check-box lines", () => {
    const lines = itemsToTextLines([it_("second", 0, 120), it_("☐ first", 0, 100)]);
    expect(lines.map((l) => [l.text, l.marker])).toEqual([
      ["☐ first", true],
      ["second", false],
    ]);
  });
});

describe("cellLineJoiner", () => {
  it.each([
    ["lower-case start continues", line("Total amount", 0, 60), line("due", 0, 15), undefined, " "],
    ["a web address broken at a dot continues", line("at https://bugs.", 0, 80), line("debian.org/", 0, 55), 200, " "],
    ["a Cyrillic lower-case start continues", line("Поиск пакетов,", 0, 60), line("содержащих", 0, 50), 200, " "],
    ["number before a lower-case start", line("12.5", 0, 20), line("kg", 0, 10), undefined, "<br>"],
    ["digit start after text", line("Item A", 0, 30), line("2024", 0, 20), undefined, "<br>"],
    ["a full stop ends the entry", line("Done.", 0, 25), line("next", 0, 20), 200, "<br>"],
    ["an open full-width bracket continues", line("（注", 0, 20), line("X", 0, 5), undefined, " "],
    ["CJK to CJK continues", line("日本", 0, 20), line("東京", 0, 20), undefined, " "],
    ["word could not have fitted", line("Net sales", 0, 45), line("Europe", 0, 30), 70, " "],
    ["word would have fitted", line("Net sales", 0, 45), line("Europe", 0, 30), 100, "<br>"],
    ["no limit", line("Net sales", 0, 45), line("Europe", 0, 30), undefined, "<br>"],
    ["a wide gap on the line above", line("Net sales", 0, 45, { gapMax: 25 }), line("Europe", 0, 30), 70, "<br>"],
  ])("%s", (_name, a, b, limit, want) => {
    expect(cellLineJoiner(a, b, limit)).toBe(want);
  });
});

describe("joinCellLines", () => {
  it.each([
    [10, "Net sales Europe"],
    [100, "Net sales<br>Europe"],
  ])("takes the lines' own right edge when the limit %d is less", (limit, want) => {
    expect(joinCellLines([line("Net sales", 0, 45), line("Europe", 0, 30)], limit)).toBe(want);
  });

  it("gives nothing for no lines", () => {
    expect(joinCellLines([])).toBe("");
  });

  it("puts a web address broken at a line end back together", () => {
    const lines = [line("Bug Tracking at https://bugs.", 0, 120), line("debian.org/", 0, 55)];
    expect(joinCellLines(lines, 200)).toBe("Bug Tracking at https://bugs.debian.org/");
  });

  it.each([
    ["Japanese wraps unspaced", "パッケージリポジト", "リから更新。", "パッケージリポジトリから更新。"],
    ["Chinese wraps unspaced", "软件包", "列表", "软件包列表"],
    ["Hangul keeps its word space", "패키지", "목록", "패키지 목록"],
    ["Latin after CJK keeps the space", "一覧", "apt", "一覧 apt"],
    ["a word hyphenated at the line end is one word", "(see sec-", "tion 3.5)", "(see section 3.5)"],
    ["a compound broken at its own hyphen keeps it", "chaîne-de-", "caractères", "chaîne-de-caractères"],
  ])("%s", (_name, a, b, want) => {
    expect(joinCellLines([line(a, 0, 90), line(b, 0, 40)], 90)).toBe(want);
  });
});

describe("bracketMatrixCell", () => {
  const block = [it_("1", 20, 100), it_("2", 32, 100), it_("3", 20, 114), it_("4", 32, 114)];

  it("turns a number block between tall brackets into a matrix with a column per entry", () => {
    const cell = bracketMatrixCell([it_("A", 0, 107), it_("=", 7, 107), ...bracketPieces(14, 40), ...block]);
    expect(cell?.text).toBe("A = $\\begin{bmatrix}1 & 2 \\\\ 3 & 4\\end{bmatrix}$");
    expect(cell).toMatchObject({ x0: 0, x1: 40, yTop: 100, yBot: 124, marker: false, gapMax: 0 });
    const tex = cell!.text.slice(cell!.text.indexOf("$") + 1, -1);
    expect(katexColumns(tex)).toEqual([2, 2]);
  });

  it("separates entries at a blank item laid over the gap between them", () => {
    const spaced = [
      it_("1", 20, 100),
      it_(" ", 25, 100, 7),
      it_("2", 32, 100),
      it_("3", 20, 114),
      it_(" ", 25, 114, 7),
      it_("4", 32, 114),
    ];
    expect(bracketMatrixCell([...bracketPieces(14, 40), ...spaced])?.text).toBe(
      "$\\begin{bmatrix}1 & 2 \\\\ 3 & 4\\end{bmatrix}$",
    );
  });

  it.each([
    ["\uF8EB", "\uF8F6", "pmatrix"],
    ["\u23A7", "\u23AB", "Bmatrix"],
  ])("chooses the environment by the opening bracket %s", (open, close, env) => {
    const cell = bracketMatrixCell([it_(open, 14, 100, 4), it_(close, 40, 100, 4), ...block]);
    expect(cell?.text).toBe(`$\\begin{${env}}1 & 2 \\\\ 3 & 4\\end{${env}}$`);
  });

  it("reads plain brackets alone on their visual line, with a size after them", () => {
    const cell = bracketMatrixCell([
      it_("(", 14, 107, 4, 8),
      it_(")", 40, 107, 4, 8),
      it_("a_1", 20, 100, 15),
      it_("b~^", 20, 114, 15),
      it_("x3", 46, 122, 10),
    ]);
    expect(cell?.text).toBe("$\\begin{pmatrix}a\\_1 \\\\ b\\text{\\textasciitilde}\\char94 \\end{pmatrix}×3$");
    expect(katexColumns(cell!.text.slice(1, -1))).toEqual([1, 1]);
  });

  it("keeps rows that already hold TeX as plain text", () => {
    const cell = bracketMatrixCell([...bracketPieces(14, 40), it_("$x$", 20, 100, 15), it_("y", 20, 114)]);
    expect(cell?.text).toBe("[$x$; y]");
  });

  it.each([
    ["no closing bracket", [it_("\u23A1", 14, 100, 4), it_("\u23A3", 14, 114, 4), ...block]],
    ["brackets too close", [...bracketPieces(14, 20), it_("1", 15, 100, 3), it_("3", 15, 114, 3)]],
    ["a single row", [...bracketPieces(14, 40), it_("1", 20, 100)]],
    ["text after the bracket", [...bracketPieces(14, 40), ...block, it_("cm", 46, 107)]],
    ["a row running past the bracket", [...bracketPieces(14, 40), it_("1", 20, 100), it_("3 4 5 6", 20, 114)]],
    ["no content", bracketPieces(14, 40)],
  ])("gives null: %s", (_name, items) => {
    expect(bracketMatrixCell(items)).toBeNull();
  });

  it("leaves stray bracket pieces out of an ordinary cell's text", () => {
    expect(cellTextLines([it_("\u23A1", 0, 100, 4), it_("Total", 10, 100)]).map((l) => l.text)).toEqual(["Total"]);
  });
});

describe("splitGridRowByLines", () => {
  const colXs = [0, 100, 200];
  /** One column's lines as (text, top), placed 2 pt inside the column. */
  const col = (x: number, ...lines: Array<[string, number]>) => lines.map(([t, y]) => it_(t, x + 2, y));

  it.each([
    ["keeps a row of single-line cells as one row", [col(0, ["Apples", 100]), []], [["Apples", ""]]],
    [
      "splits lines that line up across the columns into rows",
      [col(0, ["Apples", 100], ["Pears", 114]), col(100, ["12", 100], ["7", 114])],
      [
        ["Apples", "12"],
        ["Pears", "7"],
      ],
    ],
    [
      "keeps a wrapped lead cell in one row and stacks entries of another column with <br>",
      [col(0, ["Total amount", 100], ["due", 114]), col(100, ["Fresh.", 100], ["Crisp.", 114])],
      [["Total amount due", "Fresh.<br>Crisp."]],
    ],
    [
      "does not open a row where another column continues its text",
      [col(0, ["North", 100], ["South", 114]), col(100, ["the long", 100], ["road", 114])],
      [["North<br>South", "the long road"]],
    ],
    [
      // each line as long as its column: the joiner alone would take every line for a wrap
      "splits three lines or more that each hold the first column's cell into rows",
      [
        col(0, ["\\DeclareOption{a}", 100], ["\\DeclareOption{b}", 114], ["\\DeclareOption{c}", 128]),
        col(100, ["sets the first one", 100], ["sets the second one", 114], ["and the third one", 128]),
      ],
      [
        ["\\DeclareOption{a}", "sets the first one"],
        ["\\DeclareOption{b}", "sets the second one"],
        ["\\DeclareOption{c}", "and the third one"],
      ],
    ],
    [
      "keeps such lines in one row where a bracket left open goes on below",
      [
        col(0, ["\\DeclareOption{a}", 100], ["\\DeclareOption{b}", 114], ["\\DeclareOption{c}", 128]),
        col(100, ["copies a file (or", 100], ["the reverse) to a", 114], ["machine elsewhere", 128]),
      ],
      [
        [
          "\\DeclareOption{a} \\DeclareOption{b} \\DeclareOption{c}",
          "copies a file (or the reverse) to a machine elsewhere",
        ],
      ],
    ],
    [
      // a value sits level with the last line of its entry
      "makes one row per check-box entry",
      [
        col(0, ["☐ Red", 100], ["☑ Green", 114], ["and blue", 128], ["☐ Other", 142]),
        col(100, ["yes", 100], ["no", 128]),
      ],
      [
        ["☐ Red", "yes"],
        ["☑ Green and blue", "no"],
        ["☐ Other", ""],
      ],
    ],
    [
      "puts another column's unaligned lines into the first check-box entry's row",
      [col(0, ["☐ Red", 100], ["☐ Blue", 114]), col(100, ["note", 107])],
      [
        ["☐ Red", "note"],
        ["☐ Blue", ""],
      ],
    ],
  ])("%s", (_name, cells, want) => {
    expect(splitGridRowByLines(cells, colXs)).toEqual(want);
  });
});

describe("fillGridCells", () => {
  const g = grid([100, 120, 140], [0, 100, 200]);

  it.each([
    ["no rows", grid([100], [0, 100]), [it_("x", 10, 100)]],
    ["no text", g, [it_(" ", 10, 105)]],
    ["text outside", g, [it_("x", 10, 300)]],
  ])("gives null: %s", (_name, gr, items) => {
    expect(fillGridCells(gr, items)).toBeNull();
  });

  it("places items by their centres, with a little slack at the edges", () => {
    const rows = fillGridCells(g, [
      it_("Top", 10, 94), // centre 1 pt above the first boundary
      it_("B", 110, 125),
      it_("left", 10, 121),
      it_("over", 10, 129),
    ]);
    expect(rows).toEqual([
      ["Top", ""],
      ["left over", "B"],
    ]);
  });

  it("splits rows by their lines with rich cells", () => {
    const items = [it_("Apples", 2, 102), it_("12", 102, 102), it_("Pears", 2, 112), it_("7", 102, 112)];
    expect(fillGridCells(grid([100, 125], [0, 100, 200]), items, { richCells: true })).toEqual([
      ["Apples", "12"],
      ["Pears", "7"],
    ]);
  });
});

describe("renderGridTable", () => {
  const rows = [
    ["a", "b", "c"],
    ["1", "2", "3"],
  ];
  it.each([
    [{}, "| a | b | c |\n| --- | --- | --- |\n| 1 | 2 | 3 |"],
    [{ headerless: true }, "|  |  |  |\n| --- | --- | --- |\n| a | b | c |\n| 1 | 2 | 3 |"],
  ])("%j", (options, want) => {
    expect(renderGridTable(rows, options)).toBe(want);
  });
});

describe("renderRuledGridTable", () => {
  const g = grid([100, 120, 140], [0, 100, 200]);
  it("renders the filled grid and joins a cell's lines with a space", () => {
    const items = [
      it_("Name", 2, 105),
      it_("Notes", 102, 105),
      it_("Apples", 2, 121),
      it_("Fresh.", 102, 121),
      it_("Crisp.", 102, 130),
    ];
    expect(renderRuledGridTable(g, items)).toBe("| Name | Notes |\n| --- | --- |\n| Apples | Fresh. Crisp. |");
  });
  it("gives null without text", () => {
    expect(renderRuledGridTable(g, [])).toBeNull();
  });
});

describe("grids.pdf", () => {
  it("renders the ruled table of page 1 with the stacked entries joined by <br>", async () => {
    const page = (await gridPages())[0];
    const [g] = findRuledGridsFromSegments(page.ruleSegs ?? []);
    const rows = fillGridCells(g, page.items, { richCells: true });
    expect(renderGridTable(rows ?? [])).toBe(
      [
        "| Item | Qty | Notes |",
        "| --- | --- | --- |",
        "| Apples | 12 | Fresh.<br>Crisp. |",
        "| Pears | 7 | Ripe |",
        "| Plums | 30 | Sweet |",
      ].join("\n"),
    );
  });

  it("turns the bracketed matrix of page 3 into TeX of two columns", async () => {
    const page = (await gridPages())[2];
    const [g] = findRuledGridsFromSegments(page.ruleSegs ?? []);
    const rows = fillGridCells(g, page.items);
    expect(rows?.[1]).toEqual(["Rotation", "A = $\\begin{bmatrix}1 & 2 \\\\ 3 & 4\\end{bmatrix}$"]);
    const cell = rows![1][1];
    expect(katexColumns(cell.slice(cell.indexOf("$") + 1, -1))).toEqual([2, 2]);
  });
});
