import { describe, expect, it } from "vitest";
import type { StructNode } from "../extract/types";
import { el, leaf, row, table } from "./struct.testkit";
import { MERGED_CELLS_COMMENT, mergeContinuedTables, renderTable, splitTableBanners } from "./struct-tables";
import type { MarkdownBlock } from "./types";

const rowsAt = (specs: Array<[string[], number[]?]>, role = "TD") =>
  specs.map(([texts, cols], i) => row(texts, cols, 100 + 15 * i, i === 0 ? "TH" : role));

describe("renderTable", () => {
  it("fills cells merged down a column from the row above and says so", () => {
    const t = table(
      ...rowsAt([
        [["Country", "City", "Year", "Visitors"]],
        [["France", "Lyon", "2021", "310"]],
        [
          ["2022", "340"],
          [2, 3],
        ],
        [
          ["2023", "355"],
          [2, 3],
        ],
      ]),
    );
    expect(renderTable(t)).toBe(
      [
        MERGED_CELLS_COMMENT,
        "",
        "| Country | City | Year | Visitors |",
        "| --- | --- | --- | --- |",
        "| France | Lyon | 2021 | 310 |",
        "| France | Lyon | 2022 | 340 |",
        "| France | Lyon | 2023 | 355 |",
      ].join("\n"),
    );
  });

  it("seats a single short row under its columns without filling it", () => {
    const t = table(
      ...rowsAt([
        [["A", "B", "C", "D"]],
        [["1", "2", "3", "4"]],
        [
          ["5", "6"],
          [2, 3],
        ],
      ]),
    );
    expect(renderTable(t)?.split("\n").at(-1)).toBe("|  |  | 5 | 6 |");
  });

  it("copies no cell of more than 60 characters down", () => {
    const long = "x".repeat(61);
    const t = table(
      ...rowsAt([
        [["A", "B", "C", "D"]],
        [[long, "b", "c", "d"]],
        [
          ["b2", "c2", "d2"],
          [1, 2, 3],
        ],
        [
          ["c3", "d3"],
          [2, 3],
        ],
      ]),
    );
    const lines = (renderTable(t) ?? "").split("\n");
    expect(lines.slice(-2)).toEqual(["|  | b2 | c2 | d2 |", "|  | b2 | c3 | d3 |"]);
  });

  it.each([
    ["a note row moves under the table", 3, true],
    ["with only two rows it stays a row", 0, false],
  ])("%s", (_name, dataRows, moved) => {
    const data = Array.from({ length: dataRows }, (_, i): [string[]] => [[`r${i}`, String(i), "x"]]);
    const t = table(...rowsAt([[["Item", "Count", "Kind"]], ...data]), row(["Source: national statistics"], [0], 300));
    const md = renderTable(t) ?? "";
    if (moved) expect(md).toMatch(/\| r2 \| 2 \| x \|\n\n\*Source: national statistics\*$/);
    else expect(md.split("\n").at(-1)).toBe("| Source: national statistics |  |  |");
  });

  it.each([
    ["letters: one header row", "Sales", "Costs", "| Region | Sales Q1 | Sales Q2 | Costs Q1 | Costs Q2 |"],
    ["years: left alone", "2022", "2023", "| Region | 2022 | 2023 |  |  |"],
  ])("two-level header with %s", (_name, g1, g2, header) => {
    const at = (x0: number, x1: number, y: number, text: string) => el("TH", leaf(text, [x0, y, x1 - x0, 10]));
    const t = table(
      el("TR", at(10, 40, 105, "Region"), at(60, 150, 100, g1), at(160, 250, 100, g2)),
      el("TR", at(60, 100, 115, "Q1"), at(110, 150, 115, "Q2"), at(160, 200, 115, "Q1"), at(210, 250, 115, "Q2")),
      row(["East", "10", "11", "4", "5"], [0, 1, 2, 3, 3], 130),
      row(["West", "8", "9", "3", "3"], [0, 1, 2, 3, 3], 145),
    );
    expect((renderTable(t) ?? "").split("\n")[0]).toBe(header);
  });

  it("gives a one-column table of long text back as paragraphs", () => {
    const prose = "word ".repeat(30).trim();
    const prose2 = "another sentence that is short.";
    const out: string[] = [];
    expect(renderTable(table(el("TR", el("TD", leaf(prose))), el("TR", el("TD", leaf(prose2)))), out)).toBeNull();
    expect(out).toEqual([prose, prose2]);
  });

  it("keeps a one-column table of short cells as a table", () => {
    const t = table(el("TR", el("TH", leaf("Name"))), el("TR", el("TD", leaf("Ann"))), el("TR", el("TD", leaf("Bo"))));
    expect(renderTable(t)).toBe("| Name |\n| --- |\n| Ann |\n| Bo |");
  });

  it("escapes bars in cells and reads no table without text", () => {
    expect(renderTable(table(row(["a|b", "c"]), row(["1", "2"])))).toBe("| a\\|b | c |\n| --- | --- |\n| 1 | 2 |");
    expect(renderTable(table(row(["", ""])))).toBeNull();
    expect(renderTable(table())).toBeNull();
  });

  it("reads the cells' strong and emphasised text", () => {
    const t = table(el("TR", el("TH", el("Strong", leaf("Total"))), el("TH", leaf("Sum"))), row(["a", "b"]));
    expect(renderTable(t)?.split("\n")[0]).toBe("| **Total** | Sum |");
  });
});

describe("splitTableBanners", () => {
  const banner = (text: string, y: number) => el("TR", el("TH", leaf(text, [52, y, 300, 10])));
  it("cuts the table at rows of one header cell across it", () => {
    const t = table(
      row(["Item", "Count", "Share"], [0, 1, 2], 100, "TH"),
      banner("Fruit of the valley", 115),
      row(["Apples", "12", "40%"], [0, 1, 2], 130),
    );
    const segments = splitTableBanners(t) ?? [];
    expect(segments.map((s) => s.kind)).toEqual(["table", "banner", "table"]);
    expect(segments[1].node.role).toBe("TH");
    expect(segments[2].node.children).toHaveLength(1);
  });

  it.each<[string, StructNode]>([
    ["no banner row", table(row(["a", "b"]), row(["c", "d"], [0, 1], 115))],
    [
      "a narrow single cell",
      table(row(["a", "b"]), el("TR", el("TH", leaf("x", [52, 115, 30, 10]))), row(["c", "d"], [0, 1], 130)),
    ],
    ["one row", table(row(["a", "b"]))],
    ["no boxes", table(el("TR", el("TD", leaf("a")), el("TD", leaf("b"))), el("TR", el("TH", leaf("c"))))],
  ])("gives null for %s", (_name, t) => {
    expect(splitTableBanners(t)).toBeNull();
  });
});

describe("mergeContinuedTables", () => {
  const block = (md: string, page: number, type: MarkdownBlock["type"] = "table"): MarkdownBlock => ({
    type,
    md,
    page,
    rect: [0, 0, 0, 0],
    lineStart: 0,
  });
  const t1 = "| Station | Reading |\n| --- | --- |\n| A1 | wind from the |";

  it("joins the same header on the next page and a continued last row", () => {
    const out = mergeContinuedTables([
      block(t1, 3),
      block("| Station | Reading |\n| --- | --- |\n|  | north |\n| A2 | calm |", 4),
    ]);
    expect(out).toHaveLength(1);
    expect(out[0].md).toBe("| Station | Reading |\n| --- | --- |\n| A1 | wind from the north |\n| A2 | calm |");
  });

  it("keeps the notes under either table after the merged one", () => {
    const out = mergeContinuedTables([
      block(t1 + "\n\n*Source: station log*", 3),
      block(MERGED_CELLS_COMMENT + "\n\n| Station | Reading |\n| --- | --- |\n| A2 | calm |\n\n*Note: hourly*", 4),
    ]);
    expect(out).toHaveLength(1);
    expect(out[0].md).toBe(
      [t1, "| A2 | calm |", "", "*Source: station log*", "", MERGED_CELLS_COMMENT, "", "*Note: hourly*"].join("\n"),
    );
  });

  it("merges into the last table of a stacked block only", () => {
    const first = "| Kind | Share |\n| --- | --- |\n| a | 100% |";
    const second = "| Group | Share |\n| --- | --- |\n| b | 40% |";
    const out = mergeContinuedTables([
      block(`${first}\n\n${second}`, 1),
      block("| Group | Share |\n| --- | --- |\n| c | 60% |", 2),
    ]);
    expect(out[0].md).toBe(`${first}\n\n${second}\n| c | 60% |`);
  });

  it("takes a later table whose first line is data as going on after a lost header", () => {
    const out = mergeContinuedTables([block(t1, 1), block("| A2 |  |\n| --- | --- |\n|  | calm |", 2)]);
    expect(out).toHaveLength(1);
    expect(out[0].md).toBe("| Station | Reading |\n| --- | --- |\n| A1 | wind from the |\n| A2 |  |\n| A2 | calm |");
  });

  it.each([
    ["another header", [block(t1, 1), block("| Name | Size |\n| --- | --- |\n| x | 1 |", 2)]],
    ["an earlier page", [block(t1, 2), block(t1, 1)]],
    ["a paragraph between", [block(t1, 1), block("text", 1, "para"), block(t1, 2)]],
  ])("leaves tables apart with %s", (_name, blocks) => {
    expect(mergeContinuedTables(blocks)).toHaveLength(blocks.length);
  });
});
