import { describe, expect, it } from "vitest";
import type { PageRecord, RuleSegment, TextItem } from "../extract/types";
import { hRule, item, page } from "../layout/layout-records.testkit";
import { emitBlocks } from "./emission";
import { assemblyContext, cellsLine, entry, gfmTableShape, itemsLine } from "./markdown-records.testkit";
import { attachSubSuperscripts, markRuledGridTables } from "./ruled-tables";
import type { ClassifiedLine } from "./types";
import type { Box } from "../shared/geometry";

type Cells = [string, number][];

const vRule = (x: number, y0: number, y1: number): RuleSegment => ({
  x0: x - 0.25,
  y0,
  x1: x + 0.25,
  y1,
  filled: true,
});

/** The rules of a grid: a horizontal rule at every y, a vertical one at every x. */
function rules(xs: readonly number[], ys: readonly number[]): RuleSegment[] {
  return [...ys.map((y) => hRule(y, xs[0], xs[xs.length - 1])), ...xs.map((x) => vRule(x, ys[0], ys[ys.length - 1]))];
}

/** One line per row of cells, each with its top 5 pt under the given y. */
function tableLines(spec: readonly (readonly [number, Cells])[], pageNo = 1): ClassifiedLine[] {
  return spec.map(([y, cells]) => {
    const l = cellsLine(cells, y + 5, 10, pageNo);
    return entry(l, l.cells.length >= 3 ? "table" : "body");
  });
}

/** Marks the ruled tables of the pages and emits the blocks. */
function emitted(lines: ClassifiedLine[], pages: PageRecord[]) {
  const ctx = assemblyContext(pages);
  markRuledGridTables(lines, ctx);
  return { blocks: emitBlocks(lines, ctx), ctx };
}

// Evidence that ruled rows are table rows: one of them holds a cell of two lines.
const XS = [40, 160, 280, 400];
const YS = [100, 120, 148, 168, 188];
const FRUIT: [number, Cells][] = [
  [
    100,
    [
      ["Name", 45],
      ["Qty", 165],
      ["Price", 285],
    ],
  ],
  [
    120,
    [
      ["Apple", 45],
      ["3", 165],
      ["1.20", 285],
    ],
  ],
  [132, [["green", 45]]],
  [
    148,
    [
      ["Pear", 45],
      ["12", 165],
      ["0.80", 285],
    ],
  ],
  [
    168,
    [
      ["Plum", 45],
      ["7", 165],
      ["2.10", 285],
    ],
  ],
];

describe("markRuledGridTables", () => {
  it("turns a fully ruled grid into one pipe table on its first line, the other lines eaten", () => {
    const lines = tableLines(FRUIT);
    const { blocks, ctx } = emitted(lines, [page([], { ruleSegs: rules(XS, YS) })]);
    expect(lines[0].l.boxedTableMd).toBe(
      [
        "| Name | Qty | Price |",
        "| --- | --- | --- |",
        "| Apple green | 3 | 1.20 |",
        "| Pear | 12 | 0.80 |",
        "| Plum | 7 | 2.10 |",
      ].join("\n"),
    );
    expect(lines.slice(1).every((c) => c.l.boxedTableEaten && c.kind === "table")).toBe(true);
    expect(blocks).toMatchObject([{ type: "table", rect: [40, 100, 360, 88] }]);
    expect(ctx.stats.tables).toBe(1);
  });

  it.each([
    ["two text lines", [FRUIT[0], FRUIT[2]], XS, YS.slice(0, 3)],
    ["a drawing under the grid", FRUIT, XS, YS],
  ])("leaves a grid with %s alone", (name, spec, xs, ys) => {
    const ink: Box[] =
      name === "a drawing under the grid"
        ? [
            { x0: 50, y0: 105, x1: 70, y1: 150 },
            { x0: 170, y0: 105, x1: 190, y1: 150 },
            { x0: 290, y0: 105, x1: 310, y1: 150 },
          ]
        : [];
    const lines = tableLines(spec);
    markRuledGridTables(lines, assemblyContext([page([], { ruleSegs: rules(xs, ys), figureInk: ink })]));
    expect(lines.some((c) => c.l.boxedTableMd !== undefined || c.l.boxedTableEaten)).toBe(false);
  });

  it("takes a column header line set just above the top rule as the first row", () => {
    const header = cellsLine(
      [
        ["Name", 45],
        ["Qty", 165],
        ["Price", 285],
      ],
      109,
    );
    const lines = [entry(header, "table"), ...tableLines(FRUIT.slice(1))];
    markRuledGridTables(lines, assemblyContext([page([], { ruleSegs: rules(XS, YS.slice(1)) })]));
    expect(lines[0].l.boxedTableMd?.split("\n").slice(0, 3)).toEqual([
      "| Name | Qty | Price |",
      "| --- | --- | --- |",
      "| Apple green | 3 | 1.20 |",
    ]);
  });

  it("keeps a line above out when the first ruled row already holds the labels", () => {
    const caption = cellsLine(
      [
        ["Fruit", 45],
        ["in stock", 285],
      ],
      89,
    );
    const lines = [entry(caption), ...tableLines(FRUIT)];
    markRuledGridTables(lines, assemblyContext([page([], { ruleSegs: rules(XS, YS) })]));
    expect(lines[0].l.boxedTableEaten).toBeUndefined();
    expect(lines[1].l.boxedTableMd?.split("\n")[0]).toBe("| Name | Qty | Price |");
  });

  it("renders a grid whose first row holds an amount headerless", () => {
    const spec: [number, Cells][] = [
      [
        100,
        [
          ["Apple", 45],
          ["$ 1.20", 165],
          ["3", 285],
        ],
      ],
      [112, [["green", 45]]],
      ...FRUIT.slice(3),
    ];
    const lines = tableLines(spec);
    markRuledGridTables(lines, assemblyContext([page([], { ruleSegs: rules(XS, [100, 128, 168, 188]) })]));
    const md = lines[0].l.boxedTableMd ?? "";
    expect(md.split("\n").slice(0, 3)).toEqual(["|  |  |  |", "| --- | --- | --- |", "| Apple green | $ 1.20 | 3 |"]);
    expect(gfmTableShape(md)).toEqual({ columns: 3, rows: 3 });
  });

  // A header band over one band without inner rules that holds ten lines of bare numbers hides
  // rows the drawing does not show; the same two lines in a thin ruled band beside text rows do not.
  it.each([
    ["ten numeric lines in one unruled band", [100, 120, 280], 10, 0, false],
    ["two numeric lines in a thin band above text rows", [100, 120, 150, 230], 2, 5, true],
  ])("%s: table %s", (_name, ys, numeric, text, accepted) => {
    const spec: [number, Cells][] = [
      [
        100,
        [
          ["Name", 45],
          ["Low", 165],
          ["High", 285],
        ],
      ],
    ];
    for (let k = 0; k < numeric; k++) {
      spec.push([
        117 + k * 14,
        [
          [`Row ${k}`, 45],
          [`${k + 10}`, 165],
          [`${k + 40}`, 285],
        ],
      ]);
    }
    for (let k = 0; k < text; k++) {
      spec.push([
        150 + k * 14,
        [
          [`Item ${k}`, 45],
          ["Low", 165],
          ["High", 285],
        ],
      ]);
    }
    const lines = tableLines(spec);
    markRuledGridTables(lines, assemblyContext([page([], { ruleSegs: rules(XS, ys) })]));
    expect(lines[0].l.boxedTableMd !== undefined).toBe(accepted);
  });

  it("puts a column boundary between leading numbers and the words after them", () => {
    const row = (y: number, n: string, fruit: string, price: string): ClassifiedLine =>
      entry(itemsLine([item(n, 45, y), item(fruit, 70, y), item(price, 205, y)]), "table");
    const lines = [
      entry(itemsLine([item("No.", 45, 105), item("Fruit", 70, 105), item("Price", 205, 105)])),
      row(125, "12", "Apples", "1.20"),
      entry(cellsLine([["green", 70]], 137)),
      row(153, "7", "Pears", "0.80"),
      row(173, "30", "Plums", "2.10"),
    ];
    markRuledGridTables(lines, assemblyContext([page([], { ruleSegs: rules([40, 200, 320], YS) })]));
    const md = lines[0].l.boxedTableMd ?? "";
    expect(md.split("\n")).toEqual([
      "| No. | Fruit | Price |",
      "| --- | --- | --- |",
      "| 12 | Apples green | 1.20 |",
      "| 7 | Pears | 0.80 |",
      "| 30 | Plums | 2.10 |",
    ]);
  });

  it.each([
    [
      "joins a table continued at the top of the next page, with the broken row joined",
      false,
      [
        [
          "| Step | Action | Owner |",
          "| --- | --- | --- |",
          "| 1 | Open the valve | Ann |",
          "| 2 | Close the main door | Bo |",
          "| 3 | Log the time and date | Cy |",
          "| 4 | Lock up | Di |",
        ],
      ],
    ],
    [
      "keeps the tables apart when a heading stands above the next page's table",
      true,
      [
        ["| Step | Action | Owner |", "| --- | --- | --- |", "| 1 | Open the valve | Ann |", "| 2 | Close the | Bo |"],
        ["|  | main door |  |", "| --- | --- | --- |", "| 3 | Log the time and date | Cy |", "| 4 | Lock up | Di |"],
      ],
    ],
  ])("%s", (_name, headed, tables) => {
    // Each page has a ruled row whose cell wraps onto a second line.
    const page1: [number, Cells][] = [
      [
        700,
        [
          ["Step", 45],
          ["Action", 165],
          ["Owner", 285],
        ],
      ],
      [
        720,
        [
          ["1", 45],
          ["Open the", 165],
          ["Ann", 285],
        ],
      ],
      [732, [["valve", 165]]],
      [
        748,
        [
          ["2", 45],
          ["Close the", 165],
          ["Bo", 285],
        ],
      ],
    ];
    const page2: [number, Cells][] = [
      [60, [["main door", 165]]],
      [
        80,
        [
          ["3", 45],
          ["Log the time", 165],
          ["Cy", 285],
        ],
      ],
      [92, [["and date", 165]]],
      [
        108,
        [
          ["4", 45],
          ["Lock up", 165],
          ["Di", 285],
        ],
      ],
    ];
    const heading = entry(cellsLine([["Closing", 45]], 40, 10, 2), "heading");
    const lines = [...tableLines(page1), ...(headed ? [heading] : []), ...tableLines(page2, 2)];
    const pages = [
      page([], { ruleSegs: rules(XS, [700, 720, 748, 768]) }),
      page([], { index: 2, ruleSegs: rules(XS, [60, 80, 108, 128]) }),
    ];
    const { blocks } = emitted(lines, pages);
    expect(blocks.filter((b) => b.type === "table").map((b) => b.md.split("\n"))).toEqual(tables);
  });

  it("writes a footnote mark in a framed table's cell as its reference", () => {
    const lines = tableLines(FRUIT);
    const pear = lines[3].l;
    const mark = item("1", 45 + pear.items[0].w, 150, 6);
    pear.items = [...pear.items, mark].sort((a, b) => a.x - b.x);
    const ctx = assemblyContext([page([], { ruleSegs: [100, 120, 188].map((y) => hRule(y, 40, 400)) })]);
    ctx.footnotes.footnoteMarks.set(pear, new Map([[mark, "[^1]"]]));
    markRuledGridTables(lines, ctx);
    expect(lines[0].l.boxedTableMd?.split("\n")[3]).toBe("| Pear[^1] | 12 | 0.80 |");
  });

  it("does not change the items of the lines it fills the grid from", () => {
    const lines = tableLines(FRUIT);
    const before = JSON.stringify(lines.map((c) => c.l.items));
    markRuledGridTables(lines, assemblyContext([page([], { ruleSegs: rules(XS, YS) })]));
    expect(JSON.stringify(lines.map((c) => c.l.items))).toBe(before);
  });
});

describe("attachSubSuperscripts", () => {
  const base = (str: string, x: number): TextItem => item(str, x, 100, 10);
  const small = (str: string, x: number, y: number): TextItem => item(str, x, y, 6);

  it("merges a raised glyph right after a letter into it as inline TeX, leaving the input alone", () => {
    const items = [base("area x", 50), small("2", 80, 97), base("m", 90)];
    const copy = JSON.stringify(items);
    const out = attachSubSuperscripts(items);
    expect(out.map((it) => it.str)).toEqual(["area $x^{2}$", "m"]);
    expect(JSON.stringify(items)).toBe(copy);
  });

  it("sets a small glyph far from any item on the baseline", () => {
    const out = attachSubSuperscripts([base("value", 50), small("a", 150, 92)]);
    expect(out[1]).toMatchObject({ str: "a", y: 110 - 6 });
  });

  it.each([
    ["one item", [base("x", 50)]],
    ["no small item", [base("x", 50), base("y", 70)]],
  ])("leaves %s as it is", (_name, items) => {
    expect(attachSubSuperscripts(items)).toEqual(items);
  });
});
