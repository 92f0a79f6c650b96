// Pages with more items than a call can take as spread arguments (about 200 K in Node 20):
// every pass must run over them with loops.
import { describe, expect, it } from "vitest";
import type { PageRecord, TextItem } from "../extract/types";
import { snapshotSource } from "./coverage";
import { item, page } from "./layout-records.testkit";
import { buildPageLines } from "./page-lines";
import { detectMarginRail, detectRunningHeaders } from "./running-furniture";
import { detectDocMatrixColumns } from "./special-sheets";

const ITEMS = 300_000;
// Correctness, not speed: generous, so a busy machine does not fail them.
const SLOW = 600_000;

/** Rows of tiny runs in the given columns, filled up to ITEMS items. */
function denseColumns(lefts: readonly number[], perRow: number, width: number): TextItem[] {
  const out: TextItem[] = [];
  for (let r = 0; out.length < ITEMS; r++) {
    for (const x0 of lefts) {
      for (let c = 0; c < perRow && out.length < ITEMS; c++) {
        out.push(item("ab", x0 + (c * width) / perRow, 10 + (r % 700) * 1.1 + Math.floor(r / 700) * 0.01, 1));
      }
    }
  }
  return out;
}

const SHAPES: Array<[string, () => TextItem[]]> = [
  // Two columns at a gutter: the gutter's checks measure the whole page.
  ["two dense columns", () => denseColumns([40, 320], 40, 250)],
  // One row holding every item: row blocks, table areas and line building see them all at once.
  ["one row", () => Array.from({ length: ITEMS }, (_, i) => item("a", 10 + (i * 600) / ITEMS, 100, 10))],
];

describe("a page of 300 K items", () => {
  it.each(SHAPES)(
    "%s goes through line layout",
    (_, make) => {
      const lines = buildPageLines(page(make()));
      expect(lines.length).toBeGreaterThan(0);
    },
    SLOW,
  );

  it(
    "goes through the document passes",
    () => {
      const items = denseColumns([40, 320], 40, 250);
      const pages: PageRecord[] = [1, 2, 3].map((index) => page([...items], { index }));
      expect(snapshotSource(pages)).toHaveLength(3 * ITEMS);
      expect(() => {
        detectDocMatrixColumns(pages.slice(0, 1));
        detectRunningHeaders(pages);
        detectMarginRail(pages);
      }).not.toThrow();
    },
    SLOW,
  );
});
