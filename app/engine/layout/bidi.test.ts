import { describe, expect, it } from "vitest";
import { lineBaseDirection, logicalRunOrder } from "./bidi";
import { item } from "./layout-records.testkit";
import { lineFromRow } from "./rows";

// Runs as the page shows them, left to right; the library gives each run's own text in logical
// order, so a Hebrew word is written here as it is read.
describe("lineBaseDirection", () => {
  it.each([
    ["Latin only", ["Hello", " ", "world"], "ltr"],
    ["Hebrew only", ["עולם", " ", "שלום"], "rtl"],
    ["Hebrew line with a Latin word inside", ["עולם", " ", "PDF", " ", "שלום"], "rtl"],
    ["Hebrew line ending in a Latin word at its left", ["PDF", " ", "שלום"], "rtl"],
    ["Latin line ending in a Hebrew word at its right", ["Hello", " ", "שלום"], "ltr"],
    ["digits alone do not decide", ["12", " ", "שלום"], "rtl"],
  ])("%s", (_name, runs, want) => expect(lineBaseDirection(runs)).toBe(want));
});

describe("logicalRunOrder", () => {
  it.each([
    ["a right-to-left line reads from the right", ["ג", " ", "ב", " ", "א"], "rtl", [4, 3, 2, 1, 0]],
    [
      "Latin words keep their order inside it",
      ["ב", " ", "Open", " ", "Source", " ", "א"],
      "rtl",
      [6, 5, 2, 3, 4, 1, 0],
    ],
    ["a number keeps its place as one run", ["ב", " ", "2026", " ", "א"], "rtl", [4, 3, 2, 1, 0]],
    ["a full stop at the left end comes last", [".", "ב", " ", "א"], "rtl", [3, 2, 1, 0]],
    [
      "Hebrew words inside a Latin line are read from the right",
      ["see", " ", "ב", " ", "א", " ", "here"],
      "ltr",
      [0, 1, 4, 3, 2, 5, 6],
    ],
    ["a Latin line stays as it is", ["one", " ", "two"], "ltr", [0, 1, 2]],
  ])("%s", (_name, runs, base, want) => expect(logicalRunOrder(runs, base as "ltr" | "rtl")).toEqual(want));
});

describe("lines holding right-to-left script", () => {
  const at = (str: string, x: number, w: number) => ({ ...item(str, x, 100), w });

  it("reads a sentence from its right end and keeps each run's characters as given", () => {
    // Visually: ".עולם PDF שלום" with the full stop at the far left.
    const line = lineFromRow([at(".", 96, 4), at("עולם", 100, 30), at("PDF", 134, 20), at("שלום", 158, 30)], 1)!;
    expect(line.text).toBe("שלום PDF עולם.");
    expect(line.cells.map((c) => c.text)).toEqual(["שלום PDF עולם."]);
    expect(line.mathText).toBeUndefined();
  });

  it("orders a table row's cells from the right, keeping their positions", () => {
    const line = lineFromRow([at("42", 100, 12), at("ערך", 200, 20), at("שם", 300, 14)], 1)!;
    expect(line.cells.map((c) => [c.text, c.x0])).toEqual([
      ["שם", 300],
      ["ערך", 200],
      ["42", 100],
    ]);
    expect(line.text).toBe("שם ערך 42");
    expect(line.x0).toBe(100);
  });

  it("leaves a Latin line's cells and text as they were", () => {
    const line = lineFromRow([at("Name", 100, 24), at("Value", 200, 30)], 1)!;
    expect(line.cells.map((c) => c.text)).toEqual(["Name", "Value"]);
    expect(line.text).toBe("Name Value");
  });
});
