// Text spread out by kerns between its letters, as a listing sets code in a proportional face on
// fixed columns or a producer tracks a word without character spacing: the white between two
// letters passes for a space, so the library's text content reads "\ p r o o f l i n e". The
// places the glyphs are drawn at give the words back: within a line the letters stand about one
// distance apart, and only a gap a space wider than that parts two words.
import type { PDFPageProxy, PageViewport } from "pdfjs-dist";
import { getPdfjs } from "./pdfjs";
import { isText, walkTextState } from "./text-state";
import type { Matrix, OpCodes, OperatorList } from "./operator-geometry";
import type { TextItem } from "./types";

/** One glyph as drawn: its origin, top, size and advance in page space. */
export interface PlacedChar {
  ch: string;
  x: number;
  /** top: baseline minus size */
  y: number;
  fs: number;
  w: number;
}

// An item that reads letter by letter: four one-letter words in a row.
const SPREAD_TEXT_RE = /(?:^|\s)[\p{L}\p{N}](?: [\p{L}\p{N}]){3}(?:\s|$)/u;
/** × the size: glyphs of one line lie this close to one baseline. */
const BASELINE_SLACK_FS = 0.2;
/** × the size: a word gap is wider than the letters' own spacing by at least this. */
const WORD_GAP_FS = 0.25;

/** Whether any item reads letter by letter: without one there is nothing to find. */
export function hasSpreadText(items: readonly TextItem[]): boolean {
  return items.some((it) => SPREAD_TEXT_RE.test(it.str));
}

/** Every inked, horizontal glyph the operations draw, in drawing order. */
export function placedCharsFromOpList(
  opList: OperatorList,
  codes: OpCodes,
  viewportTransform: Readonly<Matrix>,
): PlacedChar[] {
  const out: PlacedChar[] = [];
  walkTextState(opList, codes, viewportTransform, {
    glyph(placed, walker) {
      const u = placed.glyph.unicode;
      if (!isText(u) || u.trim() === "" || placed.vertical || !(walker.fontSize > 0)) return;
      const fs = placed.size;
      const p = placed.p;
      out.push({ ch: u, x: p[4], y: p[5] - fs, fs, w: (placed.advance * fs) / walker.fontSize });
    },
  });
  return out;
}

const gapAfter = (a: PlacedChar, b: PlacedChar): number => b.x - (a.x + a.w);
const lowerMedian = (values: readonly number[]): number =>
  [...values].sort((a, b) => a - b)[Math.floor((values.length - 1) / 2)];

/** × the size: white between two letters that the library reads as a space (its tracking factor). */
const SPREAD_GAP_FS = 0.102;
/**
 * × the size: the most a line spread letter by letter leaves between its letters: a justified
 * line's word spaces shrink no narrower, so words of one letter ("x y z") are no spread word. A
 * line with gaps a word space wider than its letters' may spread them up to the second bound.
 */
const MAX_LETTER_GAP_FS = 0.2;
const MAX_WORDED_LETTER_GAP_FS = 0.4;
/** × the size: the most a kern draws a glyph back over the one before. */
const KERN_FS = 0.15;

/** The glyphs drawn on a baseline at a size, left to right, within [x0, x1] when given. */
function charsOn(y: number, fs: number, chars: readonly PlacedChar[], x0 = -Infinity, x1 = Infinity): PlacedChar[] {
  const slack = BASELINE_SLACK_FS * fs;
  return chars
    .filter(
      (c) => Math.abs(c.y - y) <= slack && Math.abs(c.fs - fs) <= slack && c.x >= x0 - slack && c.x + c.w <= x1 + slack,
    )
    .sort((a, b) => a.x - b.x);
}

/**
 * The text of glyphs in a row: a space only where the gap is wider than the line's gap between
 * letters (`letterGap`) by a word space's share of the size.
 */
export function closedText(row: readonly PlacedChar[], letterGap: number): string {
  let text = row[0]?.ch ?? "";
  for (let i = 1; i < row.length; i++) {
    text += (gapAfter(row[i - 1], row[i]) > letterGap + WORD_GAP_FS * row[i].fs ? " " : "") + row[i].ch;
  }
  return text;
}

const compact = (s: string): string => s.replace(/\s+/g, "");
const innerSpaces = (s: string): number => (s.trim().match(/\s/g) ?? []).length;
const sameFace = (a: TextItem, b: TextItem): boolean => a.bold === b.bold && a.italic === b.italic && a.mono === b.mono;

/** A run of one line's items, left to right, with the gap its letters are spread by. */
interface SpreadLine {
  items: TextItem[];
  letterGap: number;
}

/** The lines that hold an item reading letter by letter, with every item on them. */
function spreadLines(items: readonly TextItem[], chars: readonly PlacedChar[]): SpreadLine[] {
  const lines: SpreadLine[] = [];
  const taken = new Set<TextItem>();
  for (const seed of items) {
    if (taken.has(seed) || !SPREAD_TEXT_RE.test(seed.str)) continue;
    const row = charsOn(seed.y, seed.fontSize, chars);
    if (row.length < 2) continue;
    const gaps = row.slice(1).map((c, i) => gapAfter(row[i], c));
    const letterGap = lowerMedian(gaps);
    const fs = seed.fontSize;
    const worded = gaps.some((g) => g > letterGap + WORD_GAP_FS * fs);
    const max = (worded ? MAX_WORDED_LETTER_GAP_FS : MAX_LETTER_GAP_FS) * fs;
    if (!(letterGap > SPREAD_GAP_FS * fs && letterGap < max)) continue;
    const slack = BASELINE_SLACK_FS * seed.fontSize;
    const on = items
      .filter((it) => Math.abs(it.y - seed.y) <= slack && Math.abs(it.fontSize - seed.fontSize) <= slack)
      .sort((a, b) => a.x - b.x);
    for (const it of on) taken.add(it);
    lines.push({ items: on, letterGap });
  }
  return lines;
}

/**
 * Gives the items of lines that read letter by letter their glyphs' words, and joins the items of
 * one word that such a line splits where its face changes ("\\" and "ProvidesPackage"); answers
 * the items left, in their order.
 */
export function closeSpreadItems(items: readonly TextItem[], chars: readonly PlacedChar[]): TextItem[] {
  const dropped = new Set<TextItem>();
  for (const line of spreadLines(items, chars)) {
    let prev: TextItem | undefined;
    for (const it of line.items) {
      if (it.str.trim() === "") continue;
      const row = charsOn(it.y, it.fontSize, chars, it.x, it.x + it.w);
      const text = closedText(row, line.letterGap);
      if (row.length >= 2 && compact(text) === compact(it.str) && innerSpaces(text) < innerSpaces(it.str)) {
        it.str = text;
      }
      const gap = prev ? it.x - (prev.x + prev.w) : Infinity;
      // Parts that overlap by more than a kern are a glyph drawn twice (a fake bold), not one word.
      const joins = gap >= -KERN_FS * it.fontSize && gap <= line.letterGap + WORD_GAP_FS * it.fontSize;
      if (prev && sameFace(prev, it) && joins) {
        prev.str += it.str;
        prev.w = it.x + it.w - prev.x;
        dropped.add(it);
        continue;
      }
      prev = it;
    }
    // blanks between the words' parts fall with them
    for (const it of line.items) if (it.str.trim() === "") dropped.add(it);
  }
  return dropped.size === 0 ? [...items] : items.filter((it) => !dropped.has(it));
}

/** Re-reads the page's lines that read letter by letter; answers the page's items. */
export async function closeSpreadPageItems(
  page: PDFPageProxy,
  viewport: PageViewport,
  items: readonly TextItem[],
): Promise<TextItem[]> {
  if (!hasSpreadText(items)) return [...items];
  const [lib, opList] = await Promise.all([getPdfjs(), page.getOperatorList()]);
  return closeSpreadItems(items, placedCharsFromOpList(opList, lib.OPS, viewport.transform as Matrix));
}
