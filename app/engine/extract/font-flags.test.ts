import { describe, expect, it } from "vitest";
import { fontFlagsOf, remapSymbolText, sizeType3Run, stripControlChars, symbolTableForFont } from "./font-flags";
import { span } from "./records.testkit";

describe("fontFlagsOf", () => {
  it.each([
    ["ABCDEF+Arial-BoldMT", undefined, { bold: true, italic: false, mono: false }],
    ["CMBX10", undefined, { bold: true, italic: false, mono: false }],
    ["Times-Medium", undefined, { bold: false, italic: false, mono: false }],
    ["Foo-Bd", undefined, { bold: true, italic: false, mono: false }],
    ["Helvetica-Oblique", undefined, { bold: false, italic: true, mono: false }],
    ["Menlo-Regular", undefined, { bold: false, italic: false, mono: true }],
    ["SomeSans", "monospace", { bold: false, italic: false, mono: true }],
    ["Courier-BoldOblique", undefined, { bold: true, italic: true, mono: true }],
    ["ODFWHD+TeXGyreCursor-Regular", undefined, { bold: false, italic: false, mono: true }],
    ["CQMXIQ+SourceCodePro-Medium", undefined, { bold: false, italic: false, mono: true }],
    ["FiraCode-Bold", undefined, { bold: true, italic: false, mono: true }],
    ["Code2000", undefined, { bold: false, italic: false, mono: false }],
  ])("%s (family %s)", (name, family, flags) => {
    expect(fontFlagsOf({ name, italic: false }, family)).toMatchObject(flags);
  });

  it("takes the library's italic flag and survives a missing font", () => {
    expect(fontFlagsOf({ name: "Plain", italic: true }, undefined).italic).toBe(true);
    expect(fontFlagsOf(undefined, "monospace")).toEqual({ bold: false, italic: false, mono: true, sym: null });
  });
});

describe("symbol fonts", () => {
  it.each([
    ["ABCDEF+ZapfDingbats", "3", "\u2713"],
    ["MathematicalPi-One", "\u0006", "\u2212"],
    ["MathematicalPi-Three", "\u0004x", "\u221Ax"],
    ["XYZABC+Rad", "2", "\u221A"],
    ["AdvP4C4E74", "\u00FE", "+"],
    ["ABCDEF+AdvPSMP10", "a", "\u03B1"],
    ["ZapfDingbats", "r", "\u2752"],
    ["ABCDEF+Wingdings-Regular", "l Item", "\u25CF Item"],
    ["Wingdings", "\u00FC", "\u2713"],
    ["Wingdings-Regular", "\uF071", "\u2751"],
    ["QMPCCS+Wingdings-Regular", "\uF06F", "\u25A1"],
    ["ZKMNGC+MSAM10", "I I", "\u25B6 \u25B6"],
    ["MSAM7", ")6", "\u2234\u2A7D"],
    ["MSAM10", "\u0003", "\u25A1"],
    // Code 57 has no glyph of its own worth a character.
    ["MSAM10", "9", "9"],
  ])("%s maps %j to %j", (font, text, out) => {
    expect(remapSymbolText(text, symbolTableForFont(font)!)).toBe(out);
  });

  it.each([
    "Helvetica",
    "Radial-Sans",
    "FooAdvPSMP10",
    "NotDingbatsX",
    "Wingdings2",
    "Wingdings-3",
    "MSBM10",
    "XMSAM10",
  ])("%s has no table", (font) => {
    expect(symbolTableForFont(font)).toBeNull();
  });

  it("leaves text without mapped code points as it was", () => {
    const map = symbolTableForFont("Dingbats")!;
    const text = "ABC xyz";
    expect(remapSymbolText(text, map)).toBe(text);
  });
});

describe("stripControlChars", () => {
  it.each([
    ["A\u0003B", "AB"],
    ["\u0001\u0008", ""],
    ["\u0084 Accept the terms", " Accept the terms"],
    ["A\u0080\u009FB\u007F", "AB"],
    ["A\u0000\u000E\u001FB", "AB"],
    ["form\ffeed\rand\u000Bvt", "form\ffeed\rand\u000Bvt"],
    ["\u00A0non-breaking\u00A9", "\u00A0non-breaking\u00A9"],
    ["tab\tand\nline", "tab\tand\nline"],
    ["", ""],
  ])("%j -> %j", (text, out) => expect(stripControlChars(text)).toBe(out));
});

describe("sizeType3Run", () => {
  // Runs drawn at a nominal 2.4 whose glyphs advance as 24 pt ones; the baseline stays at 102.4.
  it.each([
    ["full-width characters take their advance as their size", "港口观测", 96, 24],
    ["CJK punctuation and full-width forms count as full width", "（一）、", 96, 24],
    ["Latin text keeps the library's size", "Report", 60, 2.4],
    ["a number among ideographs keeps it too", "第1章", 60, 2.4],
    ["a run of no width keeps it", "港口", 0, 2.4],
  ])("%s", (_name, str, w, size) => {
    const it = span(str, 72, 100, w, 2.4);
    sizeType3Run(it);
    expect(it.fontSize).toBeCloseTo(size);
    expect(it.h).toBeCloseTo(size);
    expect(it.y + it.h).toBeCloseTo(102.4);
  });
});
