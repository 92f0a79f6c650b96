// Real extraction of the generated layout documents (tests/fixtures/gen/layout.mjs), then the
// page line layout over the page records, as the Markdown assembly runs it.
import { describe, expect, it } from "vitest";
import { extractPages } from "../extract/index";
import { openFixture } from "../extract/fixtures.testkit";
import type { Line } from "./types";
import { detectDocGutter } from "./gutters";
import { buildPageLines } from "./page-lines";
import { renderPipeTable } from "./pipe-tables";
import { detectDocMatrixColumns } from "./special-sheets";
import { buildTableGrid, detectTableRects } from "./table-inference";
// @ts-ignore plain ES module without types
import * as layoutGen from "../../../tests/fixtures/gen/layout.mjs";
// @ts-ignore plain ES module without types
import * as orderGen from "../../../tests/fixtures/gen/order-columns.mjs";
// @ts-ignore plain ES module without types
import * as boxGen from "../../../tests/fixtures/gen/order-boxes.mjs";

async function layout(file: string) {
  const doc = await openFixture(file);
  try {
    const { pages } = await extractPages(doc, doc.numPages);
    const lines = buildPageLines(pages[0], detectDocGutter(pages), detectDocMatrixColumns(pages));
    return { page: pages[0], lines };
  } finally {
    await doc.destroy();
  }
}

/** "L01", "L02", ... */
const markers = (tag: string, n: number): string[] =>
  Array.from({ length: n }, (_, i) => `${tag}${String(i + 1).padStart(2, "0")}`);

/** The marker of each line (its first word), or its whole text when it has none. */
const order = (lines: readonly Line[]): string[] =>
  lines.map((l) => (/^[A-Z]\d\d\b/.test(l.text) ? l.text.slice(0, 3) : l.text));

describe("page line layout of generated documents", () => {
  it("reads a two-column page under a banner: banner, whole left column, whole right column", async () => {
    const { lines } = await layout("layout-two-column.pdf");
    expect(lines[0]).toMatchObject({ text: "Field Report 2026", banner: true });
    expect(order(lines)).toEqual(["Field Report 2026", ...markers("L", 32), ...markers("R", 32)]);
  });

  it("reads a three-column page column by column under its title", async () => {
    const { lines } = await layout("layout-three-column.pdf");
    expect(order(lines)).toEqual([
      "Three Column Bulletin",
      ...markers("A", 30),
      ...markers("B", 30),
      ...markers("C", 30),
    ]);
  });

  it("reads the prose before a sparse side column of notes", async () => {
    const { lines } = await layout("layout-side-notes.pdf");
    expect(order(lines)).toEqual([...markers("P", 30), ...markers("N", 7)]);
  });

  it("reads margin notes as lines of their own after the paragraph beside them", async () => {
    const { lines } = await layout("layout-margin-notes.pdf");
    expect(lines.map((l) => (l.text.startsWith("M") ? l.text : l.text.slice(0, 3)))).toEqual([
      ...markers("P", 10),
      "M1 first note",
      "M1 wraps here",
      ...markers("P", 20).slice(10),
      "M2 left note",
      "M2 goes on",
    ]);
    expect(lines.every((l) => l.cells.length === 1)).toBe(true);
  });

  it("reads a narrow left label band as its labels, then its text, between the prose around it", async () => {
    const { lines } = await layout("layout-label-band.pdf");
    const labels = ["Scope", "Method", "Budget", "Timeline", "Risks", "Owners", "Review", "Status", "Outcome", "Notes"];
    expect(order(lines)).toEqual([...markers("U", 6), ...labels, ...markers("T", 10), ...markers("D", 6)]);
  });

  it("reads a local side-by-side region one side at a time", async () => {
    const { lines } = await layout("layout-regions.pdf");
    expect(order(lines)).toEqual([
      "Two Views Side by Side",
      ...markers("I", 3),
      ...markers("W", 6),
      ...markers("E", 6),
      ...markers("O", 3),
    ]);
    expect(lines.filter((l) => l.regionStart).map((l) => l.text.slice(0, 3))).toEqual(["W01", "E01"]);
  });

  // Each page reads across, row by row, when its columns are missed.
  it.each([
    // a gutter of 1.4 font sizes, short items beside it, a right column mostly of short entries
    ["layout-narrow-gutter.pdf", [...markers("L", 34), ...markers("R", 30)]],
    // a column of formulas holds most of the page's items; a figure and a caption across both columns
    ["layout-math-column.pdf", [...markers("L", 22), ...markers("R", 23), "Figure 1"]],
    // a wide column and two narrow ones on the same baselines
    [
      "layout-unequal-columns.pdf",
      ["Unequal Column Digest", ...markers("A", 30), ...markers("B", 30), ...markers("C", 30)],
    ],
  ])("reads %s column by column", async (file, want) => {
    const { lines } = await layout(file);
    const marked = lines.map((l) => l.text.match(/\b(?:[A-Z]\d\d|Figure 1|Unequal Column Digest)\b/g) ?? []);
    expect(marked.filter((m) => m.length > 1)).toEqual([]);
    expect(marked.flat()).toEqual(want);
  });

  it("reads a ragged sidebar whole, then the body beside it, between the prose across the page", async () => {
    const { lines } = await layout(boxGen.ORDER_BOX_FILES.sidebar as string);
    const [rows, prose] = [boxGen.SIDEBAR_ROWS as number, boxGen.PROSE_ROWS as number];
    expect(order(lines)).toEqual([
      boxGen.SIDEBAR_TITLE,
      ...markers("I", prose),
      ...markers("S", rows),
      ...markers("B", rows),
      ...markers("O", prose),
    ]);
  });

  // Justified columns 8 pt apart in 10 pt type, the title wrapped in the left column beside the
  // right column's heading, the page number in the channel between them.
  it.each<[string, string, () => string[]]>([
    [
      "two full columns",
      orderGen.ORDER_FILES.narrowColumns as string,
      () => [
        ...(orderGen.ORDER_TITLE as string[]),
        ...markers("L", orderGen.NARROW_COLUMN_ROWS as number),
        "Discussion",
        ...markers("R", orderGen.NARROW_COLUMN_ROWS as number),
      ],
    ],
    [
      "a right column of a few lines beside a left one holding a table set past the gutter",
      orderGen.ORDER_FILES.shortColumn as string,
      () => [
        ...(orderGen.ORDER_TITLE as string[]),
        ...markers("L", orderGen.SHORT_COLUMN_LEFT_ROWS as number),
        orderGen.OVERFULL_TABLE_HEAD as string,
        ...(orderGen.OVERFULL_TABLE as string[][]).map((row) => row.join(" | ")),
        ...markers("T", 6),
        "Discussion",
        ...markers("R", orderGen.SHORT_COLUMN_ROWS as number),
      ],
    ],
    [
      "a code line of the left column running on into the channel, a word space past its column",
      orderGen.ORDER_FILES.codeTail as string,
      () => [
        ...(orderGen.ORDER_TITLE as string[]),
        ...markers("L", orderGen.CODE_TAIL_LEFT_ROWS as number),
        ...(orderGen.CODE_TAIL_LINES as string[]).map((l) => l.trim()),
        "Discussion",
        ...markers("R", orderGen.CODE_TAIL_RIGHT_ROWS as number),
      ],
    ],
  ])("reads a narrow gutter between justified columns column by column: %s", async (_name, file, want) => {
    const { lines } = await layout(file);
    const read = lines.map((l) =>
      /^[A-Z]\d\d\b/.test(l.text) ? l.text.slice(0, 3) : l.cells.map((c) => c.text).join(" | "),
    );
    expect(read.filter((t) => t !== "1")).toEqual(want());
  });

  // No cell of the table bridges the gutter of the columns under it.
  it.each(["layout-table-over-columns.pdf", "layout-ruled-table-over-columns.pdf"])(
    "reads %s: the table's rows whole, then the left column, then the right",
    async (file) => {
      const { lines } = await layout(file);
      const rows = layoutGen.TABLE_OVER_COLUMNS_ROWS as string[][];
      const n = layoutGen.TABLE_OVER_COLUMNS_LINES as number;
      expect(lines[0].text).toBe(layoutGen.TABLE_OVER_COLUMNS_TITLE);
      expect(lines.slice(1, 1 + rows.length).map((l) => l.cells.map((c) => c.text))).toEqual(rows);
      expect(order(lines.slice(1 + rows.length))).toEqual([...markers("L", n), ...markers("R", n)]);
    },
  );

  it("builds an impact-matrix sheet as matrix rows with code cells", async () => {
    const { lines } = await layout("layout-matrix.pdf");
    expect(lines[0]).toMatchObject({ text: "Summary of Impacts and Mitigation" });
    expect(lines[0].matrixRow).toBeUndefined();
    const cells = (l: Line): string[] => l.cells.map((c) => c.text);
    expect(lines.slice(1).every((l) => l.matrixRow)).toBe(true);
    expect(cells(lines[1])).toEqual(["Impact", "Before Mitigation", "After Mitigation"]);
    expect(lines.slice(2, 5).map(cells)).toEqual([
      ["AIR QUALITY"],
      ["AQ-1 Construction dust and exhaust emissions near schools", "LTS", "LTS"],
      ["AQ-2 Operational emissions of ozone precursors from traffic", "SU", "SU"],
    ]);
    expect(cells(lines[lines.length - 1])).toEqual(["B-2 Loss of oak woodland habitat", "SU", "LTS"]);
  });

  it("builds a 【key】 label sheet as key/value rows with wrapped values", async () => {
    const { lines } = await layout("layout-key-sheet.pdf");
    expect(lines).toHaveLength(8);
    expect(lines[0].matrixRow).toBeUndefined();
    expect(lines[1]).toMatchObject({ text: "【Name】 Harriet Vane", matrixRow: true });
    expect(lines[2].cells.map((c) => c.text)).toEqual(["【Address】", "12 Mecklenburgh Square<br>London WC1"]);
    expect(lines[7].text).toBe("【Remarks】 Application approved on review by the committee");
  });

  it("boxes a table-like run of rows and renders it as a pipe table", async () => {
    const { page, lines } = await layout("layout-table.pdf");
    const rects = detectTableRects(page.items, page.width, page.height);
    expect(rects).toHaveLength(1);
    const [r] = rects;
    const inside = lines.filter((l) => l.yTop >= r.y0 - 1 && l.yBot <= r.y1 + 1);
    expect(order(lines)).toEqual(["Regional Sales", "S01", "S02", ...inside.map((l) => l.text), "F01", "F02"]);
    const grid = buildTableGrid(inside);
    expect(grid).not.toBeNull();
    expect(renderPipeTable(grid!)).toBe(
      [
        "| Region | Q1 | Q2 | Q3 |",
        "| --- | --- | --- | --- |",
        "| North | 120 | 135 | 150 |",
        "| South | 98 | 101 | 117 |",
        "| East | 143 | 139 | 160 |",
        "| West | 87 | 92 | 99 |",
        "| Central | 110 | 118 | 125 |",
      ].join("\n"),
    );
  });

  it("reads a right-to-left page in logical order, Latin words and numbers kept in theirs, brackets facing the right way", async () => {
    const { lines } = await layout("rtl-hebrew.pdf");
    expect(lines.map((l) => l.cells.map((c) => c.text))).toEqual([
      ["הספר נכתב בשנת 2026 בעזרת Open Source ונשלח לקוראים."],
      ["שורה שנייה מסתיימת כאן."],
      ["II) שאלה שנייה על הנושא בעזרת PDF"],
      ["שאלה ראשונה (2 נקודות) לפי המקור [1] וגם {הערה} בסוף."],
      ["שם", "ערך"],
      ["אורך", "42"],
      ["רוחב", "17"],
    ]);
  });
});
