import { describe, expect, it } from "vitest";
import type { TextItem } from "../extract/types";
import { item } from "./layout-records.testkit";
import { mathTextFromItems, richTextFromItems } from "./inline-scripts";

/** A run of `size` points whose baseline sits `raise` points above (negative: below) a 12 pt baseline at top 0. */
function script(str: string, x: number, size: number, raise: number): TextItem {
  return item(str, x, 12 - size - raise, size);
}

// A browser sets sub and sup in the next smaller size, 5/6 of the text: 10 pt beside 12 pt,
// each touching its base.
describe("scripts in a browser's smaller size", () => {
  it.each<[string, TextItem[], string, string | undefined]>([
    ["a lowered 0 after a", [item("a", 0, 0, 12), script("0", 7, 10, -3)], "a_{0}", "$a_{0}$"],
    [
      "a raised −4 on 10",
      [item("r = 1.8 × 10", 0, 0, 12), script("−4", 72, 10, 4.7), item(" per second", 87, 0, 12)],
      "r = 1.8 × 10^{−4} per second",
      "r = 1.8 × $10^{−4}$ per second",
    ],
    [
      "a raised exponent of several runs",
      [item("a(t) = e", 0, 0, 12), script("−", 48, 10, 2.7), script("rt", 53, 10, 2.7), script("/2", 63, 10, 2.7)],
      "a(t) = e^{−rt/2}",
      undefined,
    ],
    [
      "a raised footnote mark after a word",
      [item("magnitude.", 0, 0, 12), script("1", 60, 10, 2.2)],
      "magnitude.^{1}",
      undefined,
    ],
  ])("%s", (_name, items, mathText, richText) => {
    expect(mathTextFromItems(items)).toBe(mathText);
    expect(richTextFromItems(items)).toBe(richText);
  });

  it.each([
    ["text of the same size on a shifted baseline", [item("a", 0, 0, 12), item("b", 7, 2, 12)]],
    ["a smaller word apart from the text before it", [item("a word", 0, 0, 12), script("small", 50, 10, 2.7)]],
    ["a smaller word that opens the line", [script("Total", 0, 10, 2.7), item("figures shown", 31, 0, 12)]],
  ])("leaves %s alone", (_name, items) => {
    expect(mathTextFromItems(items)).toBeUndefined();
    expect(richTextFromItems(items)).toBeUndefined();
  });
});

// Two 7 pt pieces raised and lowered about a 12 pt baseline, centred over each other at x 10.
describe("pieces stacked about a level rule", () => {
  const pieces = [item("a", 0, 0, 12), script("k", 10, 7, 4), script("n", 10, 7, -2)];
  const rule = (y: number, x1 = 14.5) => ({ x0: 9.5, y0: y, x1, y1: y + 0.4, filled: false });
  it.each([
    ["a bar between them is a fraction", [rule(9)], "a \\frac{k}{n}"],
    ["no rule leaves them scripts", [], "a_{n}^{k}"],
    ["a rule under both is no fraction bar", [rule(15)], "a_{n}^{k}"],
    ["a rule over both is no fraction bar", [rule(0)], "a_{n}^{k}"],
    ["a rule far wider than both is no fraction bar", [rule(9, 60)], "a_{n}^{k}"],
  ])("%s", (_name, bars, tex) => {
    expect(mathTextFromItems(pieces, bars)).toBe(tex);
  });
});
