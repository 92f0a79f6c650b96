import { describe, expect, it } from "vitest";
import type { PageRecord } from "../extract/types";
import { hRule, item, page } from "../layout/layout-records.testkit";
import { emitBlocks } from "./emission";
import {
  DAYS,
  SCHEDULE,
  assemblyContext,
  cellsLine,
  entry,
  gfmTableShape,
  itemsLine,
} from "./markdown-records.testkit";
import { markSparseTables } from "./sparse-tables";
import type { ClassifiedLine, LineKind } from "./types";

const kinds = (lines: readonly ClassifiedLine[]): LineKind[] => lines.map((c) => c.kind);
type Cells = [string, number][];

/** Classified lines from rows of cells, 14 pt apart from y = 100; three cells or more read as "table". */
function rows(spec: readonly Cells[], y = 100, step = 14, pageNo = 1): ClassifiedLine[] {
  return spec.map((cells, k) => {
    const l = cellsLine(cells, y + k * step, 10, pageNo);
    return entry(l, l.cells.length >= 3 ? "table" : "body");
  });
}

/** Marks sparse tables and emits the blocks. */
function emitted(lines: ClassifiedLine[], pages: PageRecord[] = [page([])]) {
  const ctx = assemblyContext(pages);
  markSparseTables(lines, ctx);
  return emitBlocks(lines, ctx);
}

describe("markSparseTables", () => {
  it("makes a schedule whose rows fill one or two of six columns one six-column table", () => {
    const lines = rows(SCHEDULE);
    const blocks = emitted(lines);
    expect(kinds(lines)).toEqual(Array(5).fill("table"));
    expect(lines[0].l.sparseSegs).toHaveLength(6);
    expect(blocks).toHaveLength(1);
    expect(gfmTableShape(blocks[0].md)).toEqual({ columns: 6, rows: 4 });
    expect(blocks[0].md.split("\n")[0]).toBe("| Time | Monday | Tuesday | Wednesday | Thursday | Friday |");
    expect(blocks[0].md.split("\n")[3]).toBe("| 09:00 |  |  | Physics |  |  |");
  });

  it.each([
    ["on a key/value sheet", [page([], { kvSheet: true })], SCHEDULE],
    [
      "when the seed spans less than 45% of the page",
      [page([])],
      SCHEDULE.map((r) => r.map(([t, x]) => [t, x / 3] as [string, number])),
    ],
    ["with three rows only", [page([])], SCHEDULE.slice(0, 4)],
  ])("marks nothing %s", (_name, pages, spec) => {
    const lines = rows(spec);
    const before = kinds(lines);
    markSparseTables(lines, assemblyContext(pages));
    expect(kinds(lines)).toEqual(before);
    expect(lines[0].l.sparseSegs).toBeUndefined();
  });

  it.each([
    ["a total row", 90, "Total", true],
    ["any other row", 90, "Lunch", false],
    // One paragraph gap under rows set at their own even pitch.
    ["a total row", 24, "Total", true],
    ["any other row", 24, "Lunch", false],
    ["any other row", 14, "Lunch", true],
  ])(
    "takes %s set %s pt under the last row only when it is a total or keeps the rows' pitch",
    (_name, below, label, joins) => {
      const lines = [
        ...rows(SCHEDULE),
        ...rows(
          [
            [
              [label, 50],
              ["1,234", 450],
            ],
          ],
          100 + 4 * 14 + below,
        ),
      ];
      markSparseTables(lines, assemblyContext([page([])]));
      expect(lines[5].kind).toBe(joins ? "table" : "body");
    },
  );

  it("takes a column title line above a numeric seed row as the header, the seed as the first data row", () => {
    const spec: Cells[] = [
      [
        ["Item", 50],
        ["Jan", 150],
        ["Feb", 250],
        ["Unit", 350],
        ["State", 450],
      ],
      [
        ["Apples", 50],
        ["12", 150],
        ["30", 250],
        ["kg", 350],
        ["fresh", 450],
      ],
      [
        ["Pears", 50],
        ["7", 150],
      ],
      [
        ["Plums", 50],
        ["ripe", 450],
      ],
      [
        ["Cherries", 50],
        ["4", 250],
      ],
      [
        ["Grapes", 50],
        ["box", 350],
      ],
    ];
    const lines = rows(spec);
    lines[0].kind = "body";
    const blocks = emitted(lines);
    expect(lines[0].l.sparseHeaderNames).toEqual(["Item", "Jan", "Feb", "Unit", "State"]);
    const table = blocks.find((b) => b.type === "table");
    expect(table?.md.split("\n").slice(0, 3)).toEqual([
      "| Item | Jan | Feb | Unit | State |",
      "| --- | --- | --- | --- | --- |",
      "| Apples | 12 | 30 | kg | fresh |",
    ]);
    expect(gfmTableShape(table?.md ?? "")).toEqual({ columns: 5, rows: 5 });
  });

  it("splits a column whose title has a sub-header of two words below it", () => {
    const seed = cellsLine(
      [
        ["City", 50],
        ["Temperature", 200],
        ["Rain", 350],
        ["Notes", 450],
      ],
      100,
    );
    const sub = itemsLine([item("Min", 190, 114), item("Max", 240, 114)]);
    const data = [
      [
        ["Paris", 50],
        ["12", 195],
        ["dry", 450],
      ],
      [
        ["Lyon", 50],
        ["30", 245],
      ],
      [
        ["Nice", 50],
        ["40", 355],
      ],
      [
        ["Brest", 50],
        ["wet", 450],
      ],
    ] as Cells[];
    const lines = [entry(seed, "table"), entry(sub), ...rows(data, 128)];
    const blocks = emitted(lines);
    expect(lines[0].l.sparseSubHeader).toBe(sub);
    expect(blocks).toHaveLength(1);
    expect(blocks[0].md.split("\n")[0]).toBe("| City | Temperature Min | Temperature Max | Rain | Notes |");
    expect(blocks[0].md).not.toContain("| Min");
    expect(gfmTableShape(blocks[0].md)).toEqual({ columns: 5, rows: 4 });
  });

  it("joins a line that continues a row inside the same ruled row, and cuts segments to the grid", () => {
    // Eight ruled rows; the row of 09:00 holds a second line that starts right of the first column.
    const ys = [96, 110, 124, 152, 166, 180, 194];
    const rules = [...ys.map((y) => hRule(y, 45, 520)), hRule(92, 45, 520)];
    const verticals = [45, 125, 205, 285, 365, 445, 520].map((x) => ({
      x0: x - 0.25,
      y0: 92,
      x1: x + 0.25,
      y1: 194,
      filled: true,
    }));
    const pg = page([], { ruleSegs: [...rules, ...verticals] });
    const spec: Cells[] = [
      DAYS,
      [
        ["08:00", 50],
        ["Maths", 130],
      ],
      [
        ["09:00", 50],
        ["Physics", 290],
      ],
    ];
    const lines = [
      ...rows(spec, 100),
      ...rows([[["(lab)", 290]]], 138),
      ...rows(
        [
          [
            ["10:00", 50],
            ["Chemistry", 370],
          ],
          [
            ["11:00", 50],
            ["Biology", 210],
          ],
        ],
        156,
      ),
    ];
    const blocks = emitted(lines, [pg]);
    expect(lines[3].l.bandCont).toBe(true);
    for (const s of (lines[0].l.sparseSegs ?? []).slice(1)) {
      for (const b of [125, 205, 285, 365, 445]) expect(s.x0 < b - 1 && s.x1 > b + 1).toBe(false);
    }
    expect(blocks[0].md).toContain("| 09:00 |  |  | Physics (lab) |  |  |");
  });
});
