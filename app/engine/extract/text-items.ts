// Positioned text runs of a page from the library's text content.
import { multiply, type Matrix } from "./operator-geometry";
import type { TextItem, VerticalTextItem } from "./types";
import { hasRtlChar, mirrorReorderedBrackets } from "../shared/bidi";
import { dropSpacesInUnspacedScripts, runOnUnspaced } from "../shared/scripts";
import { isBlankItem, lastChar } from "../shared/text-folding";
import { SHARED_PARAMS } from "../shared/params";
import { EXTRACT_PARAMS } from "./params";

/** The parts of a text-content entry that are read here. */
export interface TextContentEntry {
  str?: unknown;
  transform?: ArrayLike<number>;
  width?: unknown;
  fontName?: unknown;
  dir?: unknown;
}

/** The entry's text, its brackets set right where the library reversed them. */
export function entryText(e: { str: string; dir?: unknown }): string {
  const str = dropSpacesInUnspacedScripts(e.str);
  return e.dir === "rtl" || e.dir === "ltr" ? mirrorReorderedBrackets(str, e.dir) : str;
}

/** × the font size: how far off the two runs' baseline and edges a blank run may lie and still part them. */
const BLANK_BREAK_SLACK = 0.25;
/**
 * × the font size: the narrowest blank run that is a word break. A thin space, the narrowest
 * space set between words, is a sixth of the size; narrower blank runs are kerns and italic
 * corrections (an italic f before a parenthesis) that the library reads as spaces at a font change.
 */
const BLANK_BREAK_MIN_WIDTH = 0.15;
// × the font size: two runs whose baselines differ by less are set on one baseline.
const BLANK_LEVEL_SLACK = 0.05;
const CLOSING_PUNCTUATION = new Set([...")]},.;:"]);
const OPENING_BRACKETS = new Set([..."([{"]);
/** A slash binds the words on either side ("text/math"); a thin kern beside it only spaces the glyphs. */
const SLASH = "/";

/**
 * Spacing accents that TeX sets over the next letter (an accent glyph, a kern back, the letter),
 * with the combining mark each stands for. The cedilla goes under the letter before it, and so
 * does not come first.
 */
const SPACING_ACCENTS: ReadonlyMap<string, string> = new Map([
  ["\u00A8", "\u0308"],
  ["\u00B4", "\u0301"],
  ["\u0060", "\u0300"],
  ["\u02C6", "\u0302"],
  ["\u02DC", "\u0303"],
  ["\u02C7", "\u030C"],
  ["\u02D8", "\u0306"],
  ["\u00AF", "\u0304"],
  ["\u02DA", "\u030A"],
  ["\u02DD", "\u030B"],
  ["\u02D9", "\u0307"],
]);
/**
 * × the font size: how far left of a run's end the next run starts when its first letter lies
 * under the run's last glyph, the accent (about half an em wide; a wide letter starts a little
 * left of it, a narrow one a little right).
 */
const ACCENT_OVERLAP_MIN = 0.2;
/**
 * × the font size: how far above the letter's baseline an accent run of its own may stand. Over a
 * capital or a tall letter TeX raises the accent by the letter's height above the x-height (about
 * a quarter em).
 */
const ACCENT_RAISE_MAX = 0.4;
const ACCENT_OVERLAP_MAX = 1;
const LETTER_START_RE = /^\p{L}/u;
/** A math accent the font maps to the combining mark itself. */
const COMBINING_MARK_RE = /^\p{M}$/u;
/** Runs that may advance nothing: medial and final Hangul jamo, blanks (a move of no width). */
const ZERO_ADVANCE_RE = /^[\u1160-\u11FF\uD7B0-\uD7FF\s]+$/u;

/**
 * A single glyph set with a negative x scale (the reversed E of the XeTeX logo) is drawn leftwards
 * from its origin. A longer mirrored run is mostly such a glyph with the upright text after it,
 * which the library merges into it: that run starts at its origin as any other.
 */
function isMirroredGlyph(m: Readonly<Matrix>, str: string): boolean {
  return m[0] < 0 && [...str].length === 1;
}

export interface BuiltTextItems {
  items: TextItem[];
  /** the library's font id of each item, same order */
  fontNames: Array<string | undefined>;
  verticalItems: VerticalTextItem[];
}

export function buildTextItems(entries: readonly unknown[], viewportTransform: Readonly<Matrix>): BuiltTextItems {
  const out: BuiltTextItems = { items: [], fontNames: [], verticalItems: [] };
  for (const raw of entries) {
    const e = raw as TextContentEntry;
    if (typeof e?.str !== "string" || e.str === "" || !e.transform) continue;
    const m = multiply(viewportTransform, Array.from(e.transform) as Matrix);
    const width = typeof e.width === "number" && Number.isFinite(e.width) ? e.width : 0;
    if (Math.abs(m[1]) > Math.abs(m[0])) {
      const size = Math.hypot(m[0], m[1]) || SHARED_PARAMS.fallbackFontSize;
      const run: VerticalTextItem = { str: e.str, x: m[4], y: m[5], w: width, h: size, fontSize: size };
      // In page space y grows downwards, so a positive sine is a run turned clockwise.
      if (m[1] > 0) run.downward = true;
      out.verticalItems.push(run);
      continue;
    }
    const fs = Math.hypot(m[2], m[3]) || SHARED_PARAMS.fallbackFontSize;
    // A glyph drawn over the one before it (a vowel or final of conjoining Hangul) has no width
    // of its own, nor has a blank that moves nothing; only a run the library could not measure
    // gets an estimate.
    const w = width !== 0 || ZERO_ADVANCE_RE.test(e.str) ? width : e.str.length * fs * EXTRACT_PARAMS.charWidthEm;
    out.items.push({
      str: entryText({ str: e.str, dir: e.dir }),
      x: isMirroredGlyph(m, e.str) ? m[4] - w : m[4],
      y: m[5] - fs,
      w,
      h: fs,
      fontSize: fs,
    });
    out.fontNames.push(typeof e.fontName === "string" ? e.fontName : undefined);
  }
  placeOverprintedAccents(out);
  keepBlankWordBreaks(out.items);
  return out;
}

/**
 * TeX draws an accented letter its fonts lack as the spacing accent, then moves back and draws
 * the letter under it; the library gives the accent at the end of one run and the letter at the
 * start of the next, which starts left of the accent's end ("k¨" "ummern"). A math accent comes
 * the same way as a run of its own, a blank run may come between, and a wide one spans several
 * letters. The first letter under it takes the accent as its combining mark; a run left empty is
 * dropped. Changes `out` in place.
 */
function placeOverprintedAccents(out: BuiltTextItems): void {
  for (let i = 0; i + 1 < out.items.length; i++) {
    const prev = out.items[i];
    let k = i + 1;
    while (k + 1 < out.items.length && isBlankItem(out.items[k])) k++;
    const next = out.items[k];
    const accent = lastChar(prev.str);
    const alone = [...prev.str].length === 1;
    const mark = SPACING_ACCENTS.get(accent) ?? (alone && COMBINING_MARK_RE.test(accent) ? accent : undefined);
    // Right-to-left runs place their marks by their own rules.
    if (!mark || !LETTER_START_RE.test(next.str) || (k > i + 1 && !alone) || hasRtlChar(next.str)) continue;
    const fs = prev.fontSize;
    const raised = next.y + next.h - (prev.y + prev.h);
    const raiseMax = (alone ? ACCENT_RAISE_MAX : BLANK_BREAK_SLACK) * fs;
    if (raised < -BLANK_BREAK_SLACK * fs || raised > raiseMax) continue;
    const overlap = prev.x + prev.w - next.x;
    // An accent run of its own may be as wide as the letters it covers, never wider.
    const wide = alone && prev.x + prev.w <= next.x + next.w + BLANK_BREAK_SLACK * fs;
    if (overlap < ACCENT_OVERLAP_MIN * fs || (overlap > ACCENT_OVERLAP_MAX * fs && !wide)) continue;
    const [letter] = next.str;
    next.str = (letter + mark).normalize("NFC") + next.str.slice(letter.length);
    prev.str = prev.str.slice(0, -accent.length);
    if (prev.str !== "") continue;
    out.items.splice(i, 1);
    out.fontNames.splice(i, 1);
    i--;
  }
}

/**
 * Where the library ends a run at a font change, the space after it comes as a blank run of its
 * own, and layout drops blank runs. Where the gap left is too narrow to read as a word space, the
 * blank run is the only sign of the break: the word before it takes the space. Changes the `str`
 * of such items in place.
 */
function keepBlankWordBreaks(items: TextItem[]): void {
  for (let i = 1; i + 1 < items.length; i++) {
    const [prev, blank, next] = [items[i - 1], items[i], items[i + 1]];
    if (!isBlankItem(blank) || isBlankItem(prev) || isBlankItem(next) || /\s$/.test(prev.str)) continue;
    const fs = prev.fontSize;
    if (blank.w < BLANK_BREAK_MIN_WIDTH * fs) continue;
    const slack = BLANK_BREAK_SLACK * fs;
    const onBaseline = (it: TextItem) => Math.abs(it.y + it.h - (blank.y + blank.h)) <= slack;
    if (!onBaseline(prev) || !onBaseline(next)) continue;
    const edge = prev.x + prev.w;
    const gap = next.x - edge;
    // The gap reads as a space by itself only when it is one at the larger of two sizes set on
    // one baseline: a line's spacing is measured on its runs' middle size, which may be the next
    // run's. A script's own size stays its measure.
    const level = Math.abs(next.y + next.h - (prev.y + prev.h)) <= BLANK_LEVEL_SLACK * fs;
    const spaceGap = EXTRACT_PARAMS.spaceGapFs * (level ? Math.max(fs, next.fontSize) : fs);
    if (Math.abs(blank.x - edge) > slack || gap < -slack || gap > spaceGap) continue;
    // Closing punctuation takes no space before it, nor opening after it, nor a slash on either
    // side, whatever the gap (a thin space before a period after a formula); scripts written
    // without spaces and right-to-left runs keep their own spacing rules.
    if (CLOSING_PUNCTUATION.has(next.str.charAt(0)) || OPENING_BRACKETS.has(lastChar(prev.str))) continue;
    if (lastChar(prev.str) === SLASH || next.str.charAt(0) === SLASH) continue;
    if (runOnUnspaced(lastChar(prev.str), next.str.charAt(0))) continue;
    if (hasRtlChar(prev.str) || hasRtlChar(next.str)) continue;
    prev.str += " ";
  }
}
