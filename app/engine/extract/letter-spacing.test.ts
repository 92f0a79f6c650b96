import { describe, expect, it } from "vitest";
import { letterSpacedRunsFromOpList, respaceLetterSpacedRuns } from "./letter-spacing";
import { O, VT, glyph, glyphs, opList, textBlock } from "./op-list-builder.testkit";
import type { LetterSpacedRun, TextItem } from "./types";

const scan = (...ops: Array<[number, unknown[]]>) => letterSpacedRunsFromOpList(opList(...ops), O, VT);
/** Operations of one 10 pt text block starting at (72, 742). */
const scanBlock = (...ops: Array<[number, unknown[]]>) => scan(...textBlock("f1", 10, 72, 742, ...ops));

describe("letterSpacedRunsFromOpList", () => {
  it("records a show operation drawn with wide character spacing, at its top", () => {
    const runs = scanBlock([O.setCharSpacing, [3]], [O.showText, [glyphs("TITLE")]]);
    expect(runs).toEqual([{ str: "TITLE", x: 72, y: 90, fs: 10 }]);
  });

  it.each([
    ["below a tenth of the median advance", 0.5],
    ["zero", 0],
    ["negative", -2],
  ])("ignores character spacing %s", (_, tc) => {
    expect(scanBlock([O.setCharSpacing, [tc]], [O.showText, [glyphs("TITLE")]])).toEqual([]);
  });

  it("ignores character spacing taken back after every letter, kept only at the word gaps", () => {
    // Spacing 3 as wide as a word space, each letter pair closed again by a 300 adjustment (3 pt at 10 pt).
    const closed = (word: string) => [...word].flatMap((ch, i) => (i === 0 ? [glyph(ch)] : [300, glyph(ch)]));
    const scanWords = (...words: string[]) =>
      scanBlock([O.setCharSpacing, [3]], [O.showText, [words.flatMap((w) => closed(w))]]);
    expect(scanWords("are", "available")).toEqual([]);
    expect(scanWords(",", "or", "by")).toEqual([]);
  });

  it("ignores blank and vertical show operations", () => {
    const blank = textBlock("f1", 10, 72, 742, [O.setCharSpacing, [3]], [O.showText, [glyphs("   ")]]);
    const vertical: Array<[number, unknown[]]> = [
      [O.beginText, []],
      [O.setFont, ["f1", 10]],
      [O.setTextMatrix, [0, 1, -1, 0, 300, 300]],
      [O.setCharSpacing, [3]],
      [O.showText, [glyphs("SIDE")]],
    ];
    expect(scan(...blank, ...vertical)).toEqual([]);
  });

  it("starts a show operation where the previous one on the line ended", () => {
    // 5 glyphs of 6 pt plus 3 pt spacing each, a 10 pt TJ shift, a 2 pt word space on the space.
    const runs = scanBlock(
      [O.setCharSpacing, [3]],
      [O.setWordSpacing, [2]],
      [O.showText, [[...glyphs("HELLO"), -1000, glyph(" ", 300)]]],
      [O.showText, [glyphs("WORLD")]],
    );
    expect(runs.map((r) => [r.str, r.x])).toEqual([
      ["HELLO ", 72],
      ["WORLD", 72 + 45 + 10 + (3 + 3 + 2)],
    ]);
  });

  it("follows the horizontal scale, leading and line moves", () => {
    const runs = scanBlock(
      [O.setHScale, [50]],
      [O.setCharSpacing, [3]],
      [O.setLeadingMoveText, [0, -20]],
      [O.showText, [glyphs("ABCD")]],
      [O.nextLine, []],
      [O.showText, [glyphs("EFGH")]],
    );
    expect(runs.map((r) => [r.x, r.y])).toEqual([
      [72, 110],
      [72, 130],
    ]);
  });
});

describe("respaceLetterSpacedRuns", () => {
  const item = (str: string, x = 72, y = 90): TextItem => ({ str, x, y, w: 50, h: 10, fontSize: 10 });
  const run = (str: string, x = 72, y = 90): LetterSpacedRun => ({ str, x, y, fs: 10 });

  it.each([
    ["a spaced-out word", "T I T L E", run("TITLE"), "TITLE"],
    ["two spaced-out words", "B I G   N E W S", run("BIG NEWS "), "BIG NEWS"],
    ["an item of fewer than four letters", "A B C", run("ABC"), "A B C"],
    ["an item no more spaced than its run", "BIG NEWS", run("BIG NEWS"), "BIG NEWS"],
    ["an item whose text differs from the run", "T I T L E S", run("TITLE"), "T I T L E S"],
    ["a run too far away", "T I T L E", run("TITLE", 80), "T I T L E"],
  ])("%s", (_, text, r, out) => {
    const items = [item(text)];
    respaceLetterSpacedRuns(items, [r]);
    expect(items[0].str).toBe(out);
  });

  it("uses each run once, the nearest first", () => {
    const items = [item("T I T L E", 73), item("T I T L E", 72)];
    const changed = respaceLetterSpacedRuns(items, [run("TITLE", 72.5), run("TITLE ", 72)]);
    expect(changed).toBe(2);
    expect(items.map((i) => i.str)).toEqual(["TITLE", "TITLE"]);
    const alone = [item("T I T L E"), item("T I T L E")];
    expect(respaceLetterSpacedRuns(alone, [run("TITLE")])).toBe(1);
    expect(alone[1].str).toBe("T I T L E");
  });
});
