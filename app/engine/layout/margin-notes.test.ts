import { describe, expect, it } from "vitest";
import type { TextItem } from "../extract/types";
import { span } from "./layout-records.testkit";
import { detectMarginNotes } from "./margin-notes";

/** Twelve body lines from x 120 to 450, 13 pt apart from y 100. */
const body = (): TextItem[] =>
  Array.from({ length: 12 }, (_, i) => span(`body line ${i + 1} of the running text`, 120, 100 + i * 13, 330));
const PAGE_W = 612;

describe("margin notes", () => {
  it.each<[string, TextItem[], string[]]>([
    ["a note in the right margin", [span("a side note", 470, 126, 50, 8)], ["a side note"]],
    ["a note in the left margin", [span("Remark", 40, 152, 40, 8)], ["Remark"]],
    ["line numbers in the margin", [span("5", 100, 152, 5), span("10R", 470, 165, 15)], []],
    [
      "a label column whose heading runs into the body",
      [span("Label", 40, 126, 40), span("SECTION HEADING RUNNING ON", 40, 87, 200)],
      [],
    ],
    ["a note that reaches into the body", [span("too close", 455, 126, 50, 8)], []],
  ])("%s", (_, extra, expected) => {
    const split = detectMarginNotes([...body(), ...extra], PAGE_W, []);
    expect(split?.notes.flat().map((it) => it.str) ?? []).toEqual(expected);
  });

  it("takes no notes from inside a table that sticks out of the body", () => {
    const cell = span("Name in list", 470, 126, 50);
    const table = { x0: 120, y0: 120, x1: 520, y1: 140 };
    expect(detectMarginNotes([...body(), cell], PAGE_W, [table])).toBeNull();
  });

  it("takes no notes beside a single column that fills less than half the page", () => {
    const narrow = Array.from({ length: 12 }, (_, i) => span(`narrow column line ${i}`, 56, 100 + i * 13, 240));
    expect(detectMarginNotes([...narrow, span("May 2006", 480, 260, 60)], PAGE_W, [])).toBeNull();
  });
});
