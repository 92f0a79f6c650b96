import { describe, expect, it } from "vitest";
import {
  lineBaseDirection,
  logicalRunOrder,
  pageDirection,
  logicalRunTexts,
  mirrorReorderedBrackets,
} from "../shared/bidi";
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

// A printer that sets Hebrew in a left-to-right paragraph leaves the neutrals at the line's ends
// where that paragraph puts them: the full stop right of the text, the bullet left of it.
describe("lineBaseDirection from the neutrals at a line's ends", () => {
  it.each([
    ["a full stop right of the text", ["שלום עולם", "."], "rtl", "ltr"],
    ["a bullet left of the text", ["•", "שלום עולם"], "rtl", "ltr"],
    ["both", ["•", "שלום עולם", "."], "ltr", "ltr"],
    ["a full stop left of the text stays right to left", [".", "שלום עולם"], "rtl", "rtl"],
    ["a bullet right of the text stays right to left", ["שלום עולם", " ", "•"], "rtl", "rtl"],
    ["a bullet at both ends settles nothing", ["•", "שלום", "•"], "rtl", "rtl"],
    ["a middle dot inside a word is no bullet", ["·שלום", "עולם"], "rtl", "rtl"],
  ])("%s", (_name, runs, page, want) => expect(lineBaseDirection(runs, page as "ltr" | "rtl")).toBe(want));
});

// A wrapped line of a right-to-left paragraph may open with Latin: the page's direction settles
// the lines whose own first strong character does not.
describe("lineBaseDirection with the page's direction", () => {
  it.each([
    ["a Roman list marker opens a Hebrew line", ["שלום", " ", "עולם", " ", "I)"], "rtl", "rtl"],
    ["a command name opens it", ["שלום", " ", "עולם", " ", "natbib"], "rtl", "rtl"],
    ["an e-mail address and its label", ["mail@example.org", " ", ":דואר"], "rtl", "rtl"],
    ["a mostly Latin line that opens with Latin stays", ["Hello", " ", "שלום", " ", "world"], "rtl", "ltr"],
    ["a line neither reading fits keeps its letters' majority", ["שלום", " ", "someone@example.org"], "rtl", "ltr"],
    [
      "a Latin page quoting a long Hebrew phrase is unchanged",
      ["see", " ", "שלום עולם ארוך מאוד", " ", "here"],
      "ltr",
      "ltr",
    ],
    ["a Latin line on a right-to-left page", ["Hello", " ", "world"], "rtl", "ltr"],
  ])("%s", (_name, runs, page, want) => expect(lineBaseDirection(runs, page as "ltr" | "rtl")).toBe(want));

  it.each([
    ["Hebrew letters outweigh a Latin word", ["שלום עולם", "PDF"], "rtl"],
    ["a Latin page quoting a Hebrew phrase", ["see", "שלום עולם", "here in the text"], "ltr"],
    ["no right-to-left letter", ["Hello"], "ltr"],
  ])("page: %s", (_name, texts, want) => expect(pageDirection(texts)).toBe(want));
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

// Runs as the library gives them: a run holding right-to-left letters reordered into logical
// order, its brackets still the shapes printed on the page.
describe("mirrorReorderedBrackets", () => {
  it.each([
    ["a bracketed phrase of a right-to-left run", ")6 نقاط(", "rtl", "(6 نقاط)"],
    ["a list marker after a letter", "ا(", "rtl", "ا)"],
    ["a marker leading a sentence", "ب( بيّن أن", "rtl", "ب) بيّن أن"],
    ["guillemets", "»שלום«", "rtl", "«שלום»"],
    ["a Latin stretch inside keeps its own", "שלום f(x) g עולם", "rtl", "שלום f(x) g עולם"],
    ["digits after a Latin letter count as Latin", "שלום f(2) g עולם", "rtl", "שלום f(2) g עולם"],
    ["a left-to-right run with a Hebrew word in brackets", "see (שלום) here", "ltr", "see (שלום) here"],
    [
      "a left-to-right run with brackets between Hebrew words",
      "abcdefghijkl שלום (עולם) טוב",
      "ltr",
      "abcdefghijkl שלום )עולם( טוב",
    ],
    ["a run without right-to-left letters is never reordered", "(1", "rtl", "(1"],
  ])("%s", (_name, text, dir, want) => expect(mirrorReorderedBrackets(text, dir as "ltr" | "rtl")).toBe(want));
});

describe("logicalRunTexts", () => {
  it.each([
    [
      "bracket runs read from the right are mirrored",
      ["וגם", " ", "[", "1", "]", " ", "המקור"],
      "rtl",
      "המקור [1] וגם",
    ],
    ["brackets around a Latin word", ["עולם", " ", "(", "Un", ")", " ", "שלום"], "rtl", "שלום (Un) עולם"],
    ["a neutral run is read backwards", [".(", "שלום", ")"], "rtl", "(שלום)."],
    ["a list marker's bracket leaves its number", ["אחשב", " ", "(1"], "rtl", "1) אחשב"],
    [
      "a number closing a Latin stretch keeps its bracket",
      ["עולם", " ", "A(0;", "1; 2)", " ", "שלום"],
      "rtl",
      "שלום A(0;1; 2) עולם",
    ],
    ["a bracketed number stays whole", ["עולם", " ", "[12]", " ", "שלום"], "rtl", "שלום [12] עולם"],
    [
      "brackets between Hebrew words in a Latin line",
      ["see", " ", "ג", " ", "(", "ב", ")", " ", "א", " ", "here"],
      "ltr",
      "see א (ב) ג here",
    ],
    ["a Latin line's brackets stay", ["f(x)", " ", "=", " ", "(a)"], "ltr", "f(x) = (a)"],
  ])("%s", (_name, runs, base, want) => expect(logicalRunTexts(runs, base as "ltr" | "rtl").join("")).toBe(want));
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
