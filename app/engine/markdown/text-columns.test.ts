import { describe, expect, it } from "vitest";
import { shortLineRuns } from "./text-columns";
import { entry, textLine } from "./markdown-records.testkit";
import type { ClassifiedLine, LineKind, TextColumnGeometry } from "./types";

const COLUMN: TextColumnGeometry = { left: 50, right: 450, leadBase: 4, spaceW: 2.5 };
const FULL = `The ${"word ".repeat(15)}end`;

/** Lines 14 points apart at the column's left edge; a short line is a few words, a full one reaches the right. */
function column(rows: readonly [string, LineKind?][]): ClassifiedLine[] {
  return rows.map(([text, kind], i) => {
    const l = textLine(text, 50, 100 + i * 14);
    if (text === FULL) l.x1 = 449;
    return entry(l, kind ?? "body");
  });
}

describe("shortLineRuns", () => {
  it.each([
    ["a stack of short lines", column([["Jane Doe"], ["Main Street 5"], ["Springfield"]]), 3],
    [
      "a paragraph's last line, a heading, another paragraph",
      column([["ends the paragraph."], ["Abstract", "heading"], ["An abstract of one line."], [FULL]]),
      0,
    ],
    [
      "short lines split by a table line",
      column([["Jane Doe"], ["Main Street 5"], ["Item | 3", "table"], ["Springfield"], ["Elm Road"]]),
      0,
    ],
  ])("%s", (_, lines, count) => {
    expect(shortLineRuns(lines, new Map([[1, [COLUMN]]])).size).toBe(count);
  });
});
