import { describe, expect, it } from "vitest";
import { findParallelCuts, splitStackedPercentBreakdown } from "./side-by-side-tables";
import { gridPages } from "../extract/grids-fixture.testkit";
import { rowsToLines } from "./rows";
import type { Line } from "./types";

type CellSpec = [text: string, x0: number, x1: number];

/** A line of 10 pt type with the given cells and no items (the tests read cells only). */
function line(cells: CellSpec[], y: number, fontSize = 10): Line {
  return {
    page: 1,
    yTop: y,
    yBot: y + fontSize,
    x0: cells[0][1],
    x1: cells[cells.length - 1][2],
    fontSize,
    textFs: fontSize,
    text: cells.map((c) => c[0]).join(" "),
    cells: cells.map(([text, x0, x1]) => ({ text, x0, x1 })),
    boldRatio: 0,
    monoRatio: 0,
    items: [],
  };
}

const FRUIT = ["Apples", "Pears", "Plums", "Figs", "Limes", "Kiwis", "Dates", "Grapes", "Melons", "Cherries"];

/**
 * Rows of tables set side by side: each table has a label column at its offset and a value
 * column `valueAt` to its right; `label(i)` gives the label text of row i.
 */
function sideBySide(offsets: number[], rows: number, valueAt: number, label: (i: number) => string): Line[] {
  return Array.from({ length: rows }, (_, i) =>
    line(
      offsets.flatMap((o): CellSpec[] => [
        [label(i), o, o + 60],
        [String(1000 + 37 * i), o + valueAt, o + valueAt + 35],
      ]),
      100 + 14 * i,
    ),
  );
}

const numbered = (i: number) => `${i + 1} ${FRUIT[i % FRUIT.length]}`;
const plain = (i: number) => FRUIT[i % FRUIT.length];

/** One table whose value columns hold numbers of four digits. */
const wideTable = Array.from({ length: 8 }, (_, i) =>
  line(
    [
      [plain(i), 0, 60],
      ["1234", 150, 185],
      ["2345", 250, 285],
      ["3456", 350, 385],
      ["4567", 465, 500],
    ],
    100 + 14 * i,
  ),
);

describe("findParallelCuts", () => {
  it("cuts two numbered tables in the 30 pt gap between them", () => {
    // table one ends at 205, table two starts at 235, in a 500 pt block
    const result = findParallelCuts(sideBySide([0, 235], 10, 170, numbered));
    expect(result).toEqual({ cuts: [220], titleRow: null });
  });

  it.each([
    [
      [0, 160, 320],
      [132.5, 292.5],
    ],
    [
      [0, 120, 240, 360],
      [112.5, 232.5, 352.5],
    ],
  ])("cuts tables at %j between them", (offsets, cuts) => {
    expect(findParallelCuts(sideBySide(offsets, 6, 70, numbered))?.cuts).toEqual(cuts);
  });

  it.each([
    ["one wide table of large numbers", wideTable],
    ["five tables side by side", sideBySide([0, 120, 240, 360, 480], 6, 70, numbered)],
    ["unnumbered tables without a title or header row", sideBySide([0, 235], 6, 170, plain)],
    ["fewer than 3 lines", sideBySide([0, 235], 2, 170, numbered)],
    [
      "a block narrower than 14 font sizes",
      sideBySide([0, 235], 6, 170, numbered).map((l) => ({ ...l, fontSize: 40 })),
    ],
  ])("gives null: %s", (_name, lines) => {
    expect(findParallelCuts(lines)).toBeNull();
  });

  it("takes a first line with one title per table as the title row", () => {
    const title = line(
      [
        ["Fruit", 0, 25],
        ["Vegetables", 236, 286],
      ],
      86,
    );
    const result = findParallelCuts([title, ...sideBySide([0, 235], 6, 170, plain)]);
    expect(result?.cuts).toEqual([220]);
    expect(result?.titleRow).toBe(title);
  });

  it("accepts a header row over each table without keeping it as a title", () => {
    const header = line(
      [
        ["Name", 0, 25],
        ["Weight", 170, 200],
        ["Name", 235, 260],
        ["Weight", 405, 435],
      ],
      86,
    );
    expect(findParallelCuts([header, ...sideBySide([0, 235], 6, 170, plain)])).toEqual({ cuts: [220], titleRow: null });
  });
});

describe("splitStackedPercentBreakdown", () => {
  const table = (lastCells: string[]) => [["Group", "Share"], ...lastCells.map((c, i) => [`Row ${i}`, c])];
  const twoBreakdowns = ["40%", "60%", "100%", "Age", "30%", "70%", "100%"];

  it("splits two breakdowns that each close at 100%", () => {
    const parts = splitStackedPercentBreakdown(table(twoBreakdowns));
    expect(parts.map((p) => p.map((r) => r[1]))).toEqual([
      ["Share", "40%", "60%", "100%"],
      ["Age", "30%", "70%", "100%"],
    ]);
  });

  it("drops blank rows and keeps rows after the last closing row in the last part", () => {
    const rows = table(["40%", "60%", "100%", "Age", "30%", "70%", "100%", "n = 20"]);
    rows.splice(3, 0, ["", " "]);
    const parts = splitStackedPercentBreakdown(rows);
    expect(parts.map((p) => p.length)).toEqual([4, 5]);
    expect(parts[1][4]).toEqual(["Row 7", "n = 20"]);
  });

  it.each([
    ["a table of 5 rows", table(["40%", "60%", "100%", "100%"])],
    ["a digit in the second part's first row", table(["40%", "60%", "100%", "Age 2020", "30%", "70%", "100%"])],
    ["a closing row at 98%", table(["40%", "58%", "98%", "Age", "30%", "70%", "100%"])],
    ["too few percentages", table(["40", "60", "100%", "Age", "x", "y", "100%"])],
    ["a part of fewer than 3 rows", table(["100%", "Age", "30%", "20%", "50%", "100%"])],
    ["a one-column table", twoBreakdowns.map((c) => [c]).concat([["x"]])],
  ])("leaves the table whole: %s", (_name, rows) => {
    expect(splitStackedPercentBreakdown(rows)).toEqual([rows]);
  });

  it("closes a part at 99.5%", () => {
    expect(splitStackedPercentBreakdown(table(["40%", "59.5%", "99.5%", "Age", "30%", "70%", "100%"]))).toHaveLength(2);
  });
});

describe("grids.pdf", () => {
  it("splits the two tables printed side by side on page 2", async () => {
    const page = (await gridPages())[1];
    const lines = rowsToLines(page.items, page.index);
    const result = findParallelCuts(lines);
    expect(result?.cuts).toHaveLength(1);
    expect(result?.titleRow).toBeNull();
    const cut = result!.cuts[0];
    const sides = [(x: number) => x < cut, (x: number) => x > cut].map((side) =>
      lines.map((l) => l.cells.filter((c) => side((c.x0 + c.x1) / 2)).map((c) => c.text)),
    );
    expect(sides[0][0]).toEqual(["1 Apples", "1200"]);
    expect(sides[1][9]).toEqual(["10 Celery", "3553"]);
    expect(sides.every((rows) => rows.length === 10 && rows.every((r) => r.length === 2))).toBe(true);
  });
});
