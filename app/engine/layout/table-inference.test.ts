import { describe, expect, it } from "vitest";
import type { TextItem } from "../extract/types";
import type { Line } from "./types";
import { item, lineOf, span } from "./layout-records.testkit";
import {
  buildTableGrid,
  cellSegments,
  columnsShareRows,
  countWhiteChannels,
  detectTableColumns,
  detectTableRects,
  gridLooksTabular,
  linesRect,
  mergeContinuationRows,
  splitSpacedNumbers,
  type ColumnBand,
} from "./table-inference";

/** One row per entry; each row's words at the given x positions, 10 pt type, rows `pitch` apart. */
function wordRows(rows: string[][], xs: number[], top = 100, pitch = 14): TextItem[][] {
  return rows.map((words, r) => words.map((w, k) => item(w, xs[k], top + r * pitch)).filter((it) => it.str !== ""));
}

const linesOf = (rows: TextItem[][]): Line[] => rows.map((r) => lineOf(r));

describe("detectTableRects", () => {
  const grid = (n: number, top = 100) =>
    wordRows(
      Array.from({ length: n }, () => ["ab", "cd", "ef", "gh"]),
      [50, 80, 110, 140],
      top,
    ).flat();

  it("boxes three rows of four aligned short words", () => {
    expect(detectTableRects(grid(3))).toEqual([{ x0: 50, y0: 100, x1: 150, y1: 138 }]);
  });

  it.each([
    ["11 items", grid(3).slice(0, 11)],
    ["only two rows", grid(2)],
    [
      "three rows with two white channels",
      wordRows(
        [
          ["ab", "cd", "ef"],
          ["ab", "cd", "ef"],
          ["ab", "cd", "ef"],
          ["ab", "cd", "ef"],
        ],
        [50, 80, 110],
      ).flat(),
    ],
  ])("finds none in %s", (_name, items) => expect(detectTableRects(items)).toEqual([]));

  it("counts a white channel that reaches the end of the scan", () => {
    // Steps of 1.1 pt from 51 to 315: the last six samples, 6.6 pt, are white in every row.
    const rows = Array.from({ length: 3 }, () => ({
      top: 0,
      bottom: 10,
      blocks: [{ x0: 50, x1: 309 }],
      fs: 10,
      left: 50,
      right: 309,
    }));
    expect(countWhiteChannels(rows, 51, 315)).toBe(1);
  });

  // Two columns of prose, x 50–140 and 150–240, one row 14 pt after another from `top`.
  const prose = (n: number, top: number): TextItem[] =>
    Array.from({ length: n }, (_, r) => [
      span("left column text", 50, top + r * 14, 90),
      span("right column", 150, top + r * 14, 90),
    ]).flat();

  it.each([
    ["a short table over a long stretch of prose", 3, 12],
    ["a long table over a short stretch of prose", 12, 4],
  ])("boxes the table alone in %s", (_name, tableRows, proseRows) => {
    const items = [
      ...grid(tableRows).map((it) => ({ ...it, x: it.x * 1.5 - 25 })),
      ...prose(proseRows, 100 + tableRows * 14),
    ];
    const rects = detectTableRects(items);
    expect(rects).toHaveLength(1);
    expect(rects[0].y1).toBe(100 + (tableRows - 1) * 14 + 10);
  });

  it("ends a run at a gap of twice the font size", () => {
    const rects = detectTableRects([...grid(3), ...grid(3, 100 + 2 * 14 + 10 + 20)]);
    expect(rects.map((r) => r.y0)).toEqual([100, 158]);
  });

  it("ends a run at a row of one block", () => {
    const heading = [item("A", 50, 128), item("heading", 57, 128)];
    const rows = [...grid(2), ...heading, ...grid(2, 142)];
    expect(detectTableRects(rows)).toEqual([]);
  });
});

describe("splitSpacedNumbers", () => {
  it("splits numbers set with single spaces, placing each by its characters", () => {
    const src = [item("Total", 10, 100), span("12 345 6.7%", 100, 100, 110)];
    const got = splitSpacedNumbers(src);
    expect(got[0]).toBe(src[0]);
    expect(got.slice(1).map((it) => [it.str, it.x, it.w])).toEqual([
      ["12", 100, 20],
      ["345", 130, 30],
      ["6.7%", 170, 40],
    ]);
  });

  it.each([["12  345"], ["ab 12"], ["12 "], ["1,200"], ["14 641"], ["1 250 000,5"], ["$ 2 500"]])(
    "leaves %j whole and returns the same list",
    (str) => {
      const src = [item(str, 10, 100)];
      expect(splitSpacedNumbers(src)).toBe(src);
    },
  );
});

const fruit = [
  ["Name", "Qty", "Price"],
  ["Apple", "3", "1.20"],
  ["Pear", "12", "0.80"],
  ["Plum", "7", "2.10"],
];

describe("detectTableColumns", () => {
  it("finds one band per aligned column", () => {
    const bands = detectTableColumns(linesOf(wordRows(fruit, [50, 200, 300])));
    expect(bands?.map((b) => [Math.round(b.x0), Math.round(b.x1)])).toEqual([
      [50, 75],
      [200, 215],
      [300, 325],
    ]);
  });

  it("ignores a first line that spans the columns", () => {
    const title = [span("Fruit prices in the autumn season", 50, 86, 260)];
    const lines = linesOf([title, ...wordRows(fruit, [50, 200, 300])]);
    expect(detectTableColumns(lines)).toHaveLength(3);
  });

  it("needs two lines with items", () => {
    expect(detectTableColumns(linesOf(wordRows([fruit[0]], [50, 200, 300])))).toBeNull();
  });
});

describe("buildTableGrid", () => {
  it("reads a small table into cell texts and reports its bands", () => {
    const out: ColumnBand[] = [];
    expect(buildTableGrid(linesOf(wordRows(fruit, [50, 200, 300])), out)).toEqual(fruit);
    expect(out).toHaveLength(3);
  });

  it.each([
    [
      "two lines twice the smaller size apart",
      [
        [item("a", 50, 100), item("1", 200, 100)],
        [item("b", 50, 130), item("2", 200, 130)],
      ],
    ],
    [
      "two lines of sizes differing by more than 30%",
      [
        [item("a", 50, 100), item("1", 200, 100)],
        [item("b", 50, 112, 14), item("2", 200, 112, 14)],
      ],
    ],
    [
      "a letter-spaced title",
      wordRows(
        [
          ["T A B L E", "O N E S"],
          ["a", "b"],
          ["c", "d"],
        ],
        [50, 200],
      ),
    ],
  ])("refuses %s", (_name, rows) => expect(buildTableGrid(linesOf(rows))).toBeNull());

  it("refuses more than 24 bands", () => {
    const bands = Array.from({ length: 25 }, (_, k) => ({ x0: k * 20, x1: k * 20 + 10 }));
    expect(buildTableGrid(linesOf(wordRows(fruit, [50, 200, 300])), undefined, undefined, bands)).toBeNull();
  });

  it("uses given bands instead of detected columns", () => {
    const bands = [
      { x0: 50, x1: 150 },
      { x0: 190, x1: 400 },
    ];
    const grid = buildTableGrid(linesOf(wordRows(fruit, [50, 200, 300])), undefined, undefined, bands);
    expect(grid).toEqual(fruit.map(([a, b, c]) => [a, `${b} ${c}`]));
  });

  it("replaces items by their footnote references", () => {
    const lines = linesOf(wordRows(fruit, [50, 200, 300]));
    const pear = lines[2].items[0];
    const marks = new Map([[lines[2], new Map([[pear, "[^1]"]])]]);
    expect(buildTableGrid(lines, undefined, marks)?.[2][0]).toBe("[^1]");
  });

  it("writes a formula cell as TeX", () => {
    const rows = [
      [item("Term", 50, 100), item("Value", 200, 100)],
      [item("x", 50, 114), item("2", 55.5, 111, 7), item("+ y", 63, 114), item("4", 200, 114)],
      [item("f(x, y)", 50, 128), item("5", 200, 128)],
      [item("sin(x)", 50, 142), item("6", 200, 142)],
    ];
    expect(buildTableGrid(linesOf(rows))?.map((r) => r[0])).toEqual(["Term", "$x^{2} + y$", "$f(x, y)$", "sin(x)"]);
  });

  it("refuses a run of long formulas", () => {
    const formula = "a + b = c·d + e^2 + f";
    const rows = wordRows(
      [
        ["x", "y"],
        [formula, "1"],
        [formula, "2"],
      ],
      [50, 300],
    );
    expect(buildTableGrid(linesOf(rows))).toBeNull();
  });
});

describe("mergeContinuationRows", () => {
  const flagged = (flags: Array<Partial<Line>>): Line[] =>
    flags.map((f, r) => ({ ...lineOf([item("x", 50, 100 + r * 14)]), ...f }));
  const grid = () => [
    ["Item", "Note"],
    ["Apple", "red"],
    ["fresh", "and sweet"],
  ];
  it.each<[string, Partial<Line>, string[][]]>([
    [
      "a band continuation merges every column",
      { bandCont: true },
      [
        ["Item", "Note"],
        ["Apple fresh", "red and sweet"],
      ],
    ],
    ["a wrap continuation with two filled cells stays a row", { wrapCont: true }, grid()],
    ["an unflagged row stays", {}, grid()],
  ])("%s", (_name, flag, want) => expect(mergeContinuationRows(grid(), flagged([{}, {}, flag]))).toEqual(want));

  it("merges a one-cell wrap continuation into the filled cell above", () => {
    const g = [
      ["Item", "Note"],
      ["Apple", "red"],
      ["", "and sweet"],
    ];
    expect(mergeContinuationRows(g, flagged([{}, {}, { wrapCont: true }]))).toEqual([
      ["Item", "Note"],
      ["Apple", "red and sweet"],
    ]);
  });

  it("keeps a one-cell wrap continuation below an empty cell", () => {
    const g = [
      ["Item", "Note"],
      ["Apple", ""],
      ["", "and sweet"],
    ];
    expect(mergeContinuationRows(g, flagged([{}, {}, { wrapCont: true }]))).toEqual(g);
  });

  it("joins a wrapped Japanese cell line without a space", () => {
    const g = [
      ["コマンド", "説明"],
      ["apt update", "パッケージリストを"],
      ["", "更新。"],
    ];
    expect(mergeContinuationRows(g, flagged([{}, {}, { wrapCont: true }]))).toEqual([
      ["コマンド", "説明"],
      ["apt update", "パッケージリストを更新。"],
    ]);
  });
});

describe("gridLooksTabular", () => {
  it.each<[string, string[][], boolean, boolean]>([
    [
      "a filled grid",
      [
        ["a", "b"],
        ["c", "d"],
        ["e", "f"],
      ],
      false,
      true,
    ],
    [
      "a row of Cyrillic words",
      [
        ["Станция", "Состояние"],
        ["Северный мол", "4,1"],
        ["Внешняя банка", "3,8"],
      ],
      false,
      true,
    ],
    ["one column", [["a"], ["b"]], false, false],
    [
      "a row without content",
      [
        ["a", "b"],
        ["-", ""],
        ["c", "d"],
      ],
      false,
      false,
    ],
    [
      "a cell of 140 characters",
      [
        ["a", "b".repeat(140)],
        ["c", "d"],
      ],
      true,
      false,
    ],
    [
      "a cell of 20 words",
      [
        ["a", Array(20).fill("w").join(" ")],
        ["c", "d"],
      ],
      true,
      false,
    ],
    [
      "two letter-spaced cells",
      [
        ["T A B L E", "O N E S"],
        ["c", "d"],
      ],
      true,
      false,
    ],
    [
      "a sparse grid with given bands",
      [
        ["a", ""],
        ["", "d"],
      ],
      true,
      true,
    ],
    [
      "a two-row grid below 85% fill",
      [
        ["a", "b", "c", ""],
        ["d", "e", "f", ""],
      ],
      false,
      false,
    ],
    [
      "a header grid at 25% fill",
      [
        ["A", "B", "C", "D"],
        ["1", "2", "", ""],
        ["3", "4", "", ""],
        ["5", "6", "", ""],
      ],
      false,
      true,
    ],
    [
      "half the columns empty",
      [
        ["a", "b", "", ""],
        ["c", "d", "", ""],
        ["1", "2", "", ""],
      ],
      false,
      true,
    ],
    [
      "most columns nearly empty",
      [
        ["a", "b", "c", "", ""],
        ["d", "e", "", "f", ""],
        ["g", "h", "", "", "i"],
      ],
      false,
      false,
    ],
  ])("%s", (_name, grid, given, want) => expect(gridLooksTabular(grid, given)).toBe(want));
});

describe("columnsShareRows", () => {
  const bands = [
    { x0: 50, x1: 100 },
    { x0: 150, x1: 200 },
    { x0: 250, x1: 300 },
  ];
  const blocks = [50, 150, 250].flatMap((x, k) => [0, 1].map((r) => [item("text", x, 100 + (k * 2 + r) * 14)]));
  // Runs without a size: a row's baselines 1 pt apart still share a row (a size of 0 counts as 10).
  const unsized = fruit.map((words, r) => words.map((w, k) => span(w, [50, 150, 250][k], 100 + r * 14 + k, 20, 0)));
  it.each<[string, TextItem[][], boolean]>([
    ["rows across the columns", wordRows(fruit, [50, 150, 250]), true],
    ["columns that run as separate blocks", blocks, false],
    ["rows of runs without a size, their baselines a point apart", unsized, true],
  ])("%s", (_name, rows, want) => expect(columnsShareRows(linesOf(rows), bands)).toBe(want));
});

describe("linesRect and cellSegments", () => {
  it("spans the lines", () => {
    expect(linesRect(linesOf(wordRows(fruit, [50, 200, 300])))).toEqual([50, 100, 275, 52]);
  });
  it.each([
    [
      "stretches the outer cells",
      [
        { text: "a", x0: 60, x1: 80 },
        { text: "-", x0: 90, x1: 95 },
        { text: "b", x0: 100, x1: 120 },
      ],
      [
        { x0: 50, x1: 80 },
        { x0: 100, x1: 130 },
      ],
    ],
    [
      "needs two cells with content",
      [
        { text: "a", x0: 60, x1: 80 },
        { text: "—", x0: 100, x1: 120 },
      ],
      [],
    ],
  ])("%s", (_name, cells, want) => expect(cellSegments(cells, 50, 130)).toEqual(want));
});
