import { describe, expect, it } from "vitest";
import { shortLineRuns, textColumns } from "./text-columns";
import { entry, textLine } from "./markdown-records.testkit";
import type { ClassifiedLine, LineKind, TextColumnGeometry } from "./types";

const COLUMN: TextColumnGeometry = { left: 50, right: 450, leadBase: 4, spaceW: 2.5 };
const FULL = `The ${"word ".repeat(15)}end`;

/** Lines 14 points apart at the column's left edge; a short line is a few words, a full one reaches the right. */
function column(rows: readonly [string, LineKind?][]): ClassifiedLine[] {
  return rows.map(([text, kind], i) => {
    const l = textLine(text, 50, 100 + i * 14);
    if (text.startsWith(FULL.slice(0, -3))) l.x1 = 449;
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
    [
      "short lines, then a full line that the next line reads on from",
      column([["Jane Doe"], ["Main Street 5"], ["Springfield"], [FULL.replace("end", "the")], ["time. These"]]),
      3,
    ],
    [
      "short lines, then a full line that ends its sentence",
      column([["Jane Doe"], ["Main Street 5"], ["Springfield"], [FULL.replace("end", "end.")], ["time. These"]]),
      4,
    ],
    [
      "the rest of a web address the line above broke, and short lines under it",
      // The full line goes on from a line above it, in lower case: it starts no stack either.
      column([
        [FULL],
        [FULL.replace("end", "https:")],
        ["//www.gnu.org/copyleft/gpl.html and in"],
        ["/usr/share/common-licenses/GPL-3."],
        ["Copyright 2004 M. Borgert"],
      ]).map((c, i) => (i === 1 ? { ...c, l: { ...c.l, text: c.l.text.replace("The", "the") } } : c)),
      0,
    ],
  ])("%s", (_, lines, count) => {
    expect(shortLineRuns(lines, new Map([[1, [COLUMN]]])).size).toBe(count);
  });
});

describe("textColumns", () => {
  /** Lines of 10 pt type at the left edge, as [text, reaches the right edge, gap under it]. */
  function lines(rows: readonly [string, boolean, number][]) {
    let y = 100;
    return rows.map(([text, full, gap]) => {
      const l = textLine(text, 50, y);
      l.x1 = full ? 450 : 200;
      y = l.yBot + gap;
      return l;
    });
  }

  it("parts two columns side by side though centred lines between their edges chain them", () => {
    const rows = Array.from({ length: 6 }, (_, r) => [
      { ...textLine("left column line", 50, 300 + r * 12), x1: 280 },
      { ...textLine("right column line", 320, 300 + r * 12), x1: 550 },
    ]).flat();
    const centred = [130, 190, 250].map((x, k) => ({
      ...textLine("Author and affiliation", x, 100 + k * 12),
      x1: 600 - x,
    }));
    const cols = textColumns([...centred, ...rows]);
    expect(cols.map((c) => Math.abs(c.left - 50) < 2 || Math.abs(c.left - 320) < 2)).toEqual([true, true]);
  });

  it.each<[string, [string, boolean, number][], number]>([
    [
      "a paragraph's space under a short line without a full stop",
      [
        ["Tide times for the rest of the week", false, 12],
        ["The harbour master keeps the tables for the year in the office", true, 3],
        ["by the crane, and the boats wait for the flood before the bar.", false, 12],
        ["Spring tides bring the water over the lower steps.", false, 0],
      ],
      3,
    ],
    [
      "one-line paragraphs only",
      [
        ["High water comes at a quarter past seven.", true, 12],
        ["Low water follows at half past one.", false, 12],
        ["Neap tides leave the basin shallow.", false, 0],
      ],
      3,
    ],
  ])("reads the line lead from lines that run on, not from %s", (_name, rows, lead) => {
    const [col] = textColumns(lines(rows));
    expect(col.leadBase).toBeCloseTo(lead);
  });
});
