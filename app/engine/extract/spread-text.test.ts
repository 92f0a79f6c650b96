import { describe, expect, it } from "vitest";
import { closeSpreadItems, placedCharsFromOpList, type PlacedChar } from "./spread-text";
import { O, VT, glyph, opList, textBlock } from "./op-list-builder.testkit";
import type { TextItem } from "./types";

const FS = 10;
const GLYPH_W = 5;

/**
 * Glyphs of `text` on one line from `x`, each GLYPH_W wide, `letterGap` apart within a word and
 * `wordGap` apart across a space; with the item the library would make of them, a space read
 * between every two glyphs that stand apart by a tenth of the size or more.
 */
function spreadRun(text: string, x: number, letterGap: number, wordGap: number, face: Partial<TextItem> = {}) {
  const chars: PlacedChar[] = [];
  let at = x;
  let str = "";
  for (const [i, ch] of [...text].entries()) {
    if (ch === " ") {
      at += wordGap - letterGap;
      continue;
    }
    if (i > 0) str += at - (chars.at(-1)!.x + GLYPH_W) >= 0.102 * FS ? " " : "";
    chars.push({ ch, x: at, y: 100, fs: FS, w: GLYPH_W });
    at += GLYPH_W + letterGap;
    str += ch;
  }
  const item: TextItem = { str, x, y: 100, w: at - letterGap - x, h: FS, fontSize: FS, ...face };
  return { chars, item };
}

const close = (...runs: Array<ReturnType<typeof spreadRun>>) =>
  closeSpreadItems(
    runs.map((r) => r.item),
    runs.flatMap((r) => r.chars),
  ).map((it) => it.str);

describe("closeSpreadItems", () => {
  it.each<[string, string, number, number, string]>([
    ["letters spread by a fifth of a space, words by a space more", "This is file", 1.9, 5, "This is file"],
    ["a listing's line on fixed columns", "proofline Supposition", 1.2, 6, "proofline Supposition"],
    ["letters spread wider, words a space wider still", "This is file", 2.8, 6, "This is file"],
    ["words of one letter a space apart are words", "x y z w v", 3, 3, "x y z w v"],
    ["words of one letter a shrunk space apart are words", "x y z w v", 2.3, 2.3, "x y z w v"],
    ["letters a word space apart are no spread word", "a b c d e", 2.6, 8, "a b c d e"],
  ])("%s", (_name, text, letterGap, wordGap, want) => {
    expect(close(spreadRun(text, 72, letterGap, wordGap))).toEqual([want]);
  });

  it("joins the parts of a word the line splits where the face changes, not across faces", () => {
    const slash = spreadRun("\\", 72, 1.9, 5);
    const name = spreadRun("ProvidesPackage", 72 + GLYPH_W + 2.5, 1.9, 5);
    expect(close(slash, name)).toEqual(["\\ProvidesPackage"]);
    const bold = spreadRun("Write", 72, 1.9, 5, { bold: true });
    const rest = spreadRun("(Case", 72 + 5 * (GLYPH_W + 1.9) + 0.6, 1.9, 5);
    expect(close(bold, rest)).toEqual(["Write", "(Case"]);
  });

  it("leaves dot leaders and lines without spread letters alone", () => {
    const leader = {
      chars: [] as PlacedChar[],
      item: { str: ". . . . . .", x: 72, y: 100, w: 60, h: FS, fontSize: FS },
    };
    expect(close(leader)).toEqual([". . . . . ."]);
    expect(close(spreadRun("plain words here", 72, 0, 3.3))).toEqual(["plain words here"]);
  });
});

describe("placedCharsFromOpList", () => {
  it("places each inked glyph at its origin, kerns counted, at its top", () => {
    // 500-unit glyphs at 10 pt, each followed by a 190-unit kern: 1.9 pt of white.
    const shown = [glyph("T", 500), -190, glyph("h", 500), -190, glyph(" ", 250), glyph("i", 500)];
    const chars = placedCharsFromOpList(opList(...textBlock("f1", 10, 72, 742, [O.showText, [shown]])), O, VT);
    expect(chars.map((c) => [c.ch, +c.x.toFixed(2), c.y, c.fs, c.w])).toEqual([
      ["T", 72, 90, 10, 5],
      ["h", 78.9, 90, 10, 5],
      ["i", 88.3, 90, 10, 5],
    ]);
  });
});
