import { describe, expect, it } from "vitest";
import { symbolTableForFont } from "./font-flags";
import { symbolGlyphItems } from "./symbol-glyphs";
import { O, VT, glyph, opList, textBlock } from "./op-list-builder.testkit";
import type { SymbolMap } from "./types";

const TABLES = new Map<string, SymbolMap | null>([
  ["pi", symbolTableForFont("MathematicalPi-One")],
  ["plain", null],
]);
const recover = (font: string, ...g: unknown[]) =>
  symbolGlyphItems(opList(...textBlock(font, 12, 72, 742, [O.showText, [[glyph("a"), ...g]]])), O, VT, TABLES);

describe("symbolGlyphItems", () => {
  it("turns a glyph decoded as a line break into its symbol, at the glyph's place", () => {
    const items = recover("pi", glyph("\n", 500, { originalCharCode: 6, fontChar: "\u0006" }));
    expect(items).toEqual([{ str: "\u2212", x: 72 + 7.2, y: 842 - 742 - 12, w: 6, h: 12, fontSize: 12 }]);
  });

  it("recovers a glyph without any text, estimating a missing width", () => {
    const items = recover("pi", glyph("", 0, { originalCharCode: 7, fontChar: "" }));
    expect(items.map((i) => [i.str, i.w])).toEqual([["\u00B1", 6]]);
  });

  it.each([
    [
      "a glyph that has its text though its font has no drawing for it",
      "pi",
      glyph("\u0006", 500, { originalCharCode: 6, fontChar: "" }),
    ],
    ["a code the table does not hold", "pi", glyph("\n", 500, { originalCharCode: 99 })],
    ["a font without a table", "plain", glyph("\n", 500, { originalCharCode: 6 })],
    ["a font never looked up", "other", glyph("\n", 500, { originalCharCode: 6 })],
  ])("leaves out %s", (_, font, g) => {
    expect(recover(font, g)).toEqual([]);
  });

  it("leaves out vertical glyphs", () => {
    const ops = opList(
      [O.beginText, []],
      [O.setFont, ["pi", 12]],
      [O.setTextMatrix, [0, 1, -1, 0, 300, 300]],
      [O.showText, [[glyph("\n", 500, { originalCharCode: 6 })]]],
    );
    expect(symbolGlyphItems(ops, O, VT, TABLES)).toEqual([]);
  });

  it("places glyphs drawn by forms and annotation appearances through their matrices", () => {
    const g = glyph("\n", 500, { originalCharCode: 4 });
    const ops = opList(
      [
        O.paintFormXObjectBegin,
        [
          [1, 0, 0, 1, 100, 0],
          [0, 0, 50, 50],
        ],
      ],
      ...textBlock("pi", 12, 0, 500, [O.showText, [[g]]]),
      [O.paintFormXObjectEnd, []],
      [80, ["annot", [0, 0, 10, 10], [1, 0, 0, 1, 200, 100], [1, 0, 0, 1, 5, 5], false]],
      ...textBlock("pi", 12, 0, 0, [O.showText, [[g]]]),
      [81, []],
    );
    expect(symbolGlyphItems(ops, O, VT, TABLES).map((i) => [i.str, i.x, i.y])).toEqual([
      ["+", 100, 842 - 500 - 12],
      ["+", 205, 842 - 105 - 12],
    ]);
  });
});
