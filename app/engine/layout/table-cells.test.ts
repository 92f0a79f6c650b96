import { describe, expect, it } from "vitest";
import type { TextItem } from "../extract/types";
import { item } from "./layout-records.testkit";
import { cellTex, cellTextFromItems, isFormulaCell } from "./table-cells";

/** A small run whose baseline sits `raise` points above (negative: below) a 10 pt baseline at top 100. */
const script = (str: string, x: number, size: number, raise: number): TextItem =>
  item(str, x, 110 - size - raise, size);

describe("cellTextFromItems", () => {
  it.each<[string, TextItem[], string]>([
    ["words apart get a space", [item("net", 50, 100), item("sales", 68, 100)], "net sales"],
    ["touching runs join", [item("net", 50, 100), item("work", 65, 100)], "network"],
    ["a raised small glyph", [item("x", 50, 100), script("2", 55, 7, 3)], "x^2"],
    ["a lowered small glyph", [item("a", 50, 100), script("i", 55, 7, -2)], "a_i"],
    ["a raised digit after a number", [item("10", 50, 100), script("3", 60, 8.5, 2)], "10^3"],
    ["CJK runs join without a space", [item("東京", 50, 100), item("都", 72, 100)], "東京都"],
    ["Hangul words apart keep their space", [item("북쪽", 50, 100), item("방파제", 72, 100)], "북쪽 방파제"],
    ["Hangul next to a Han run keeps the gap", [item("東京", 50, 100), item("항구", 72, 100)], "東京 항구"],
    ["ligatures and curly quotes are folded", [item("\u201Cﬁne\u201D", 50, 100)], '"fine"'],
    ["no items", [], ""],
  ])("%s", (_name, items, want) => expect(cellTextFromItems(items, 10)).toBe(want));

  it("writes footnote references in place of their items", () => {
    const mark = script("1", 75, 7, 3);
    expect(cellTextFromItems([item("Revenue", 50, 100), mark], 10, new Map([[mark, "[^1]"]]))).toBe("Revenue[^1]");
  });
});

describe("isFormulaCell", () => {
  it.each([
    ["x^2 + y", true],
    ["a·b", true],
    ["f(x, y)", true],
    ["2 × 3", true],
    ["sin(x)", false],
    ["", false],
    ["$x$", false],
    ["a|b", false],
    ["Total + more", false],
    ["+ 5", false],
    ["1.20", false],
    ["km^2", false],
    ["x ≤ y + 1", false],
    ["ab cd ef_1", false],
    ["x^2 ~ y", false],
  ])("%j is %s", (text, want) => expect(isFormulaCell(text)).toBe(want));
});

describe("cellTex", () => {
  it.each<[string, TextItem[], string]>([
    ["a raised script", [item("x", 50, 100), script("2", 55.5, 7, 3), item("+ y", 63, 100)], "$x^{2} + y$"],
    ["a function call", [item("f(x, y)", 50, 100)], "$f(x, y)$"],
    ["a leading script gets an empty base", [script("2", 50, 7, 3), item("H", 55, 100)], "${}^{2}H$"],
    ["joined lowered glyphs", [item("a", 50, 100), script("i", 55, 7, -2), script("j", 58, 7, -2)], "$a_{ij}$"],
    ["a power after a number, set high at near body size", [item("10", 50, 100), script("3", 60, 8.5, 2)], "$10^{3}$"],
    ["operators and specials", [item("a·b×c − 5%", 50, 100)], "$a \\cdot b \\times c - 5\\%$"],
    ["function names get a backslash", [item("log(x)·sin y", 50, 100)], "$\\log(x) \\cdot \\sin y$"],
  ])("%s", (_name, items, want) => expect(cellTex(items, 10)).toBe(want));
});
