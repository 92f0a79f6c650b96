import { describe, expect, it } from "vitest";
import { item, page } from "../layout/layout-records.testkit";
import type { Line } from "../layout/types";
import { emitBlocks } from "./emission";
import { newEmissionState } from "./emission-state";
import {
  SCHEDULE,
  assemblyContext,
  cellsLine,
  entry,
  gfmTableShape,
  itemsLine,
  textLine,
} from "./markdown-records.testkit";
import { markSparseTables } from "./sparse-tables";
import { emitTableRun, markHeaderRowsOverRuns, pullTableHeaderLines } from "./table-runs";
import type { ClassifiedLine, LineKind } from "./types";

type Cells = [string, number][];

const row = (cells: Cells, y: number, kind: LineKind = "table", fontSize = 10, pageNo = 1): ClassifiedLine =>
  entry(cellsLine(cells, y, fontSize, pageNo), kind);

const SITES: ClassifiedLine[] = [
  row(
    [
      ["East", 50],
      ["14", 200],
      ["52", 320],
    ],
    128,
  ),
  row(
    [
      ["West", 50],
      ["19", 200],
      ["66", 320],
    ],
    142,
  ),
  row(
    [
      ["North", 50],
      ["7", 200],
      ["31", 320],
    ],
    156,
  ),
];
const SITE_HEADER = (): ClassifiedLine =>
  row(
    [
      ["Site", 50],
      ["Nests", 200],
      ["Eggs", 320],
    ],
    114,
    "body",
  );

const blocksOf = (lines: ClassifiedLine[]) => emitBlocks(lines, assemblyContext([page([])]));

describe("header pulling", () => {
  it.each([
    ["a column title line", "Site", true],
    ["a line ending a sentence", "The nests are counted below.", false],
    ["a caption", "Table 2 Nests per site", false],
  ])("%s just above the table is pulled: %s", (_name, text, pulled) => {
    const above = text === "Site" ? SITE_HEADER().l : textLine(text, 50, 114);
    const state = newEmissionState();
    state.pendingParagraph = [textLine("Counts were taken at dawn.", 50, 100), above];
    pullTableHeaderLines(SITES, 0, state, assemblyContext([page([])]));
    expect(state.pulledHeaderLines).toEqual(pulled ? [above] : []);
    expect(state.pendingParagraph).toHaveLength(pulled ? 1 : 2);
  });

  it("does not take a dateline whose date stands far right of its text", () => {
    const dateline = itemsLine([item("Field report", 50, 114), item("12 March 2021", 280, 114)]);
    const state = newEmissionState();
    state.pendingParagraph = [dateline];
    pullTableHeaderLines(SITES, 0, state, assemblyContext([page([])]));
    expect(state.pulledHeaderLines).toEqual([]);
  });

  it("keeps trailing lines of figures as leading data rows", () => {
    const data = row(
      [
        ["South", 50],
        ["3", 200],
        ["12", 320],
      ],
      114,
      "body",
    ).l;
    const header = textLine("Site Nests Eggs", 50, 100);
    const state = newEmissionState();
    state.pendingParagraph = [header, data];
    pullTableHeaderLines(SITES, 0, state, assemblyContext([page([])]));
    expect(state.pulledHeaderLines).toEqual([header]);
    expect(state.pulledDataLines).toEqual([data]);
  });
});

describe("table runs", () => {
  it("writes the paragraph, then the table headed by the column title line pulled from it", () => {
    const blocks = blocksOf([entry(textLine("Counts by site are listed here.", 50, 100)), SITE_HEADER(), ...SITES]);
    expect(blocks.map((b) => b.type)).toEqual(["para", "table"]);
    expect(blocks[1].md.split("\n")).toEqual([
      "| Site | Nests | Eggs |",
      "| --- | --- | --- |",
      "| East | 14 | 52 |",
      "| West | 19 | 66 |",
      "| North | 7 | 31 |",
    ]);
  });

  it("combines two header lines, x over a smaller i, into the cell $x_{i}$", () => {
    const h1 = cellsLine(
      [
        ["Item", 50],
        ["x", 200],
      ],
      100,
    );
    const h2 = cellsLine([["i", 203]], 110, 7);
    const lines = [
      row(
        [
          ["A", 50],
          ["1.5", 200],
        ],
        122,
      ),
      row(
        [
          ["B", 50],
          ["2.5", 200],
        ],
        136,
      ),
      row(
        [
          ["C", 50],
          ["3.5", 200],
        ],
        150,
      ),
    ];
    const ctx = assemblyContext([page([])]);
    const state = newEmissionState();
    state.pendingParagraph = [h1, h2];
    pullTableHeaderLines(lines, 0, state, ctx);
    emitTableRun(lines, 0, state, ctx);
    expect(state.blocks[0].md.split("\n")[0]).toBe("| Item | $x_{i}$ |");
  });

  it("writes pulled lines a sparse table does not use as a paragraph before it, not after", () => {
    const lines = [
      entry(textLine("Weekly plan of the lab", 50, 86)),
      row(SCHEDULE[0], 100),
      ...SCHEDULE.slice(1).map((c, k) => row(c, 114 + 14 * k, "body")),
      entry(textLine("Rooms change in May.", 50, 200)),
    ];
    const ctx = assemblyContext([page([])]);
    markSparseTables(lines, ctx);
    const blocks = emitBlocks(lines, ctx);
    expect(blocks.map((b) => [b.type, b.type === "table" ? "" : b.md])).toEqual([
      ["para", "Weekly plan of the lab"],
      ["table", ""],
      ["para", "Rooms change in May."],
    ]);
    expect(gfmTableShape(blocks[1].md)).toEqual({ columns: 6, rows: 4 });
  });

  it("keeps the rows above the line a sparse table grows from, and takes no header from them", () => {
    // A manual's table of code names in four columns, some names so long that they run up to the
    // next column: the sparse table grows from the third row, whose first cell holds two names.
    const cols = [162, 248, 334, 420];
    // A name set off its column, close to the name before it.
    const shifted: Record<string, number> = { "as.complex": 318 };
    const NAMES = [
      ["nargs", "missing", "on.exit", "interactive"],
      ["as.call", "as.character", "as.complex", "as.double"],
      ["as.environment", "as.integer", "as.logical", "as.raw"],
      ["is.array", "is.atomic", "is.call", "is.character"],
      ["is.complex", "is.double", "is.environment", "is.expression"],
      ["is.finite", "is.function", "is.infinite", "is.integer"],
      ["is.language", "is.list", "is.logical", "is.matrix"],
      ["is.na", "is.name", "is.nan", "is.null"],
      ["baseenv", "emptyenv", "globalenv", "pos.to.env"],
    ];
    const lines = [
      entry(textLine("Functions rarely used outside of programming, such as", 133, 451)),
      ...NAMES.map((r, k) => entry(itemsLine(r.map((t, c) => item(t, shifted[t] ?? cols[c], 487 + 13 * k))), "table")),
      entry(textLine("The programming and session management utilities", 118, 620)),
    ];
    const ctx = assemblyContext([page([])]);
    markSparseTables(lines, ctx);
    const tables = emitBlocks(lines, ctx).filter((b) => b.type === "table");
    expect(tables).toHaveLength(1);
    const md = tables[0].md;
    expect(md.split("\n")[0]).toContain("nargs");
    for (const name of NAMES.flat()) expect(md.split(/[ |]+/).filter((w) => w === name)).toHaveLength(1);
  });

  it("gives each of two tables side by side its bold title and a table of its own", () => {
    const left = ["1 Red", "2 Blue", "3 Gold", "4 Plum"];
    const right = ["1 Green", "2 Grey", "3 Pink", "4 Rust"];
    const lines = [
      row(
        [
          ["Apples", 50],
          ["Pears", 300],
        ],
        100,
      ),
      ...left.map((label, k) =>
        row(
          [
            [label, 50],
            [`${120 + k}`, 150],
            [right[k], 300],
            [`${300 + k}`, 400],
          ],
          114 + 14 * k,
        ),
      ),
    ];
    const blocks = blocksOf(lines);
    expect(blocks.map((b) => (b.type === "para" ? b.md : b.type))).toEqual([
      "**Apples**",
      "table",
      "**Pears**",
      "table",
    ]);
    expect(blocks[1].md).toContain("| 2 Blue | 121 |");
    expect(blocks[3].md).toContain("| 2 Grey | 301 |");
    for (const b of blocks.filter((x) => x.type === "table")) expect(gfmTableShape(b.md)?.columns).toBe(2);
  });

  it("makes a matrix sheet one table, a one-cell row repeated across it", () => {
    const m = (cells: Cells, y: number): ClassifiedLine => {
      const l: Line = { ...cellsLine(cells, y), matrixRow: true };
      return entry(l, "table");
    };
    const blocks = blocksOf([
      m(
        [
          ["Risk", 50],
          ["Low", 200],
          ["High", 320],
        ],
        100,
      ),
      m([["Fire", 50]], 114),
      m(
        [
          ["Flood", 50],
          ["x", 200],
        ],
        128,
      ),
    ]);
    expect(blocks.map((b) => b.md)).toEqual([
      ["| Risk | Low | High |", "| --- | --- | --- |", "| Fire | Fire | Fire |", "| Flood | x |  |"].join("\n"),
    ]);
  });

  it("takes a one-cell line that wraps a cell of the row above into that cell", () => {
    const lines = [
      ...SITES.slice(0, 1),
      entry(
        {
          ...cellsLine([["(reed beds)", 200]], 134),
          yTop: 133,
        },
        "body",
      ),
      ...SITES.slice(1),
    ];
    lines[0] = entry({ ...lines[0].l, yBot: 140 }, "table");
    const blocks = blocksOf(lines);
    expect(lines[1].l.wrapCont).toBe(true);
    expect(blocks).toHaveLength(1);
    expect(blocks[0].md).toContain("| East | 14 (reed beds) | 52 |");
  });

  it("keeps rows set at one even pitch apart, though a wider gap under the header makes them look tight", () => {
    const cols = [50, 150, 250, 350];
    const at = (texts: string[], y: number) =>
      row(
        texts.map((t, k): [string, number] => [t, cols[k]]).filter(([t]) => t !== ""),
        y,
      );
    const lines = [
      at(["Form", "Plain", "Bold", "Italic"], 100),
      at(["one", "10.25", "11.50", "12.75"], 117),
      at(["One", "", "21.50", "22.75"], 129),
      at(["two", "30.25", "31.50", "32.75"], 141),
      at(["Two", "", "41.50", "42.75"], 153),
    ];
    const blocks = blocksOf(lines);
    expect(blocks.map((b) => b.type)).toEqual(["table"]);
    expect(gfmTableShape(blocks[0].md)).toEqual({ columns: 4, rows: 4 });
  });

  it.each<[string, Cells, LineKind]>([
    [
      "one word group over each column becomes the first row",
      [
        ["Site", 50],
        ["Nests", 200],
        ["Eggs", 320],
      ],
      "table",
    ],
    [
      "fewer word groups than columns stay a heading",
      [
        ["Site notes", 50],
        ["Counts", 200],
      ],
      "heading",
    ],
  ])("a heading line right over a run: %s", (_name, cells, want) => {
    const lines = [row(cells, 114, "heading"), ...SITES.map((c) => entry({ ...c.l }, "table"))];
    markHeaderRowsOverRuns(lines);
    expect(lines[0].kind).toBe(want);
  });

  it("keeps a row whose first cell is a sign alone a row, though it sits tight under the row above", () => {
    const cols = [50, 150, 250, 350];
    const at = (texts: string[], y: number) =>
      row(
        texts.map((t, k): [string, number] => [t, cols[k]]),
        y,
      );
    const lines = [
      at(["Mark", "Low", "Mid", "High"], 100),
      at(["x", "1.25", "2.50", "3.75"], 117),
      at(["—", "4.25", "5.50", "6.75"], 129),
      at(["y", "7.25", "8.50", "9.75"], 146),
    ];
    expect(gfmTableShape(blocksOf(lines)[0].md)).toEqual({ columns: 4, rows: 3 });
  });

  it("keeps a one-cell line a row when the gaps differ only by the jitter of line boxes", () => {
    const lines = [
      row(
        [
          ["Command", 50],
          ["Use", 150],
          ["Package", 250],
        ],
        100,
      ),
      row(
        [
          ["ls", 50],
          ["List files", 150],
          ["coreutils", 250],
        ],
        111.3,
      ),
      row([["Show all files", 150]], 121.7),
      row(
        [
          ["cp", 50],
          ["Copy files", 150],
          ["coreutils", 250],
        ],
        133.7,
      ),
    ];
    expect(gfmTableShape(blocksOf(lines)[0].md)).toEqual({ columns: 3, rows: 3 });
  });

  it("leaves a formula set tight under the run's last line out of the table", () => {
    const formula = cellsLine(
      [
        ["x = y", 200],
        ["+ 1", 320],
      ],
      167.5,
    );
    const lines = [...SITES, entry(formula, "formula")];
    const blocks = blocksOf(lines);
    expect(blocks.map((b) => b.type)).toEqual(["table", "formula"]);
  });

  it("writes the lines before the part of a run that makes a table before that table", () => {
    const prose =
      "The numbers below were taken by hand at the end of each day over the whole month and checked twice by the staff";
    const lines = [
      entry(textLine(prose, 50, 100), "table"),
      ...SITES.map((c) => entry({ ...c.l, coupled: true }, "table")),
    ];
    const ctx = assemblyContext([page([])]);
    const state = newEmissionState();
    emitTableRun(lines, 0, state, ctx);
    expect(state.blocks.map((b) => [b.type, b.type === "para" ? b.md : gfmTableShape(b.md)])).toEqual([
      ["para", prose],
      ["table", { columns: 3, rows: 2 }],
    ]);
    expect(state.pendingParagraph).toEqual([]);
  });
});
