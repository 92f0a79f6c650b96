// Rates extracted pages before any Markdown is built: scanned pages (no usable text layer),
// pages whose text layer is garbled, blank pages, and how hard the document is on the whole.
import type { PageRecord } from "../extract/types";
import type { DifficultyReport } from "./types";
import { WHITE_SPACE_RUN_RE } from "../shared/patterns";

/** From here on a page is never scanned or blank; only the garbled test applies. */
export const TEXT_RICH_CHARS = 120;
export const GARBLED_MIN_GLYPHS = 200;
export const GARBLED_RATIO_MIN = 0.5;
/**
 * Share of symbol glyphs (neither letters, marks nor digits) from which a page's text counts
 * as garbled too: a font without a Unicode map often comes out as ASCII punctuation. Code,
 * formulas and tables of figures stay well below it.
 */
export const SYMBOL_SOUP_MIN = 0.6;
/**
 * Share of a page's words, and how many at least, from which its text counts as garbled too: a
 * map that gives letters the wrong code points (one that keeps only their low byte turns Cyrillic
 * into digits and ASCII marks, Hebrew into accented Latin) spells words no script writes.
 */
export const MISMAPPED_WORDS_MIN = 0.2;
export const MISMAPPED_MIN_COUNT = 10;
/** Below this a page is scanned when text ink is drawn, else blank unless image-covered. */
export const NEAR_EMPTY_CHARS = 40;
export const SINGLE_IMAGE_COVER = 0.4;
export const TOTAL_IMAGE_COVER = 0.6;
export const HARD_SCANNED_SHARE = 0.6;
export const MEDIUM_SCORE = 0.3;
export const FLOOD_ITEMS_PER_PAGE = 600;
export const FLOOD_CHARS_PER_PAGE = 200;
export const FLOOD_SCORE = 0.2;

/** Rendered crops of drawn figures; text drawn as outlines comes out as such crops. */
const VECTOR_ID_PREFIX = "vec-";
const WHITE_SPACE_RE = /\s/u;
const WORD_GLYPH_RE = /[\p{L}\p{M}\p{N}]/u;

function isBadCodePoint(cp: number): boolean {
  return (
    cp === 0xfffd ||
    (cp >= 0xe000 && cp <= 0xf8ff) ||
    (cp >= 0xf0000 && cp <= 0xffffd) ||
    (cp >= 0x100000 && cp <= 0x10fffd)
  );
}

/** Share of replacement and private-use code points among the text's non-white-space ones. */
export function badGlyphRatio(text: string): number {
  let counted = 0;
  let bad = 0;
  for (const ch of text) {
    if (WHITE_SPACE_RE.test(ch)) continue;
    counted++;
    if (isBadCodePoint(ch.codePointAt(0)!)) bad++;
  }
  return counted === 0 ? 0 : bad / counted;
}

/**
 * Share of the text's non-white-space code points that belong to no word: not a letter, mark
 * or digit. A symbol that repeats the glyph before it (the dots of a leader, a rule of dashes)
 * counts once: contents and index pages are made of leaders.
 */
export function symbolGlyphRatio(text: string): number {
  let counted = 0;
  let symbols = 0;
  let previous = "";
  for (const ch of text) {
    if (WHITE_SPACE_RE.test(ch)) continue;
    const symbol = !WORD_GLYPH_RE.test(ch);
    if (symbol && ch === previous) continue;
    previous = ch;
    counted++;
    if (symbol) symbols++;
  }
  return counted === 0 ? 0 : symbols / counted;
}

const WORD_EDGE_RE = /^[\p{P}\p{S}\d]+|[\p{P}\p{S}\d]+$/gu;
const LETTER_RE = /\p{L}/u;
// TeX sources and formulas mix letters and marks on purpose
const MARKUP_RE = /[\\{}$^_]/;
const LATIN1_LETTER_RE = /[\u00c0-\u00d6\u00d8-\u00f6\u00f8-\u00ff]/u;
const OTHER_SCRIPT_LETTER_RE = /(?![\p{Script=Latin}\p{Script=Common}\p{Script=Inherited}])\p{L}/u;
const MARK_INSIDE_RE = /\p{L}[0-9<=>@?;\u00a1-\u00bf\u00d7\u00f7]+\p{L}/u;
// Latin set inside Chinese stands as a word of its own, not as one small letter; digits stand
// between its characters as a matter of course
const CJK_RE = /[\p{Script=Han}\p{Script=Hiragana}\p{Script=Katakana}\p{Script=Hangul}]/u;
const HAN_LATIN_HAN_RE = /\p{Script=Han}[a-z]\p{Script=Han}/u;

/**
 * A word whose letters no script spells so: three or more accented Latin letters and no other, a
 * digit or mark between the letters of a word in another script or with accented letters, a
 * small Latin letter between two Han characters.
 */
export function isMisMappedWord(word: string): boolean {
  const core = word.replace(WORD_EDGE_RE, "");
  const letters = [...core].filter((ch) => LETTER_RE.test(ch));
  if (letters.length < 2 || MARKUP_RE.test(core)) return false;
  if (letters.length >= 3 && letters.every((ch) => LATIN1_LETTER_RE.test(ch))) return true;
  if (CJK_RE.test(core)) return HAN_LATIN_HAN_RE.test(core);
  return (OTHER_SCRIPT_LETTER_RE.test(core) || LATIN1_LETTER_RE.test(core)) && MARK_INSIDE_RE.test(core);
}

/** Whether enough of the words of the item texts are mis-mapped; words of two letters or more count. */
export function spellsMisMappedWords(strs: readonly string[]): boolean {
  let words = 0;
  let misMapped = 0;
  for (const s of strs) {
    for (const w of s.split(WHITE_SPACE_RUN_RE)) {
      let letters = 0;
      for (const ch of w) if (LETTER_RE.test(ch)) letters++;
      if (letters < 2) continue;
      words++;
      if (isMisMappedWord(w)) misMapped++;
    }
  }
  return misMapped >= MISMAPPED_MIN_COUNT && misMapped >= MISMAPPED_WORDS_MIN * words;
}

/** The page's characters: trimmed item texts, in UTF-16 code units. */
export function pageChars(page: Pick<PageRecord, "items">): number {
  let n = 0;
  for (const it of page.items) n += it.str.trim().length;
  return n;
}

/** One large image, or images that together cover most of the page; raster images and figure crops alike. */
export function isImageCovered(page: Pick<PageRecord, "width" | "height" | "images">): boolean {
  const area = page.width * page.height || 1;
  let total = 0;
  for (const img of page.images ?? []) {
    const a = img.rect[2] * img.rect[3];
    if (a > SINGLE_IMAGE_COVER * area) return true;
    total += a;
  }
  return total >= TOTAL_IMAGE_COVER * area;
}

type PageRating = "scanned" | "garbled" | "blank" | undefined;

/**
 * A page that draws text of which not one character comes through, with no scan under it: its
 * font gives no Unicode for its codes (no ToUnicode map and no map for its collection). Pages
 * with a few characters are left out: short real text (a dedication, a part title) draws so too.
 */
function drawsUnmappedText(page: PageRecord, chars: number): boolean {
  return chars === 0 && page.hasTextInk && !isImageCovered(page);
}

/** Text that maps to no readable words: mostly replacement and private-use characters, or symbols. */
export function mapsToNoWords(text: string): boolean {
  return badGlyphRatio(text) >= GARBLED_RATIO_MIN || symbolGlyphRatio(text) >= SYMBOL_SOUP_MIN;
}

/** A text layer long enough to judge that maps to no readable words. */
function isGarbledText(joined: string): boolean {
  return joined.replace(WHITE_SPACE_RUN_RE, "").length >= GARBLED_MIN_GLYPHS && mapsToNoWords(joined);
}

/** A page with not one character that draws figures: its shapes may be text drawn as outlines. */
function drawsOnlyFigures(page: PageRecord, chars: number): boolean {
  return chars === 0 && (page.images ?? []).some((img) => img.id.startsWith(VECTOR_ID_PREFIX));
}

function ratePage(page: PageRecord, chars: number): PageRating {
  if (chars >= TEXT_RICH_CHARS) {
    const strs = page.items.map((it) => it.str);
    return isGarbledText(strs.join("")) || spellsMisMappedWords(strs) ? "garbled" : undefined;
  }
  if (isImageCovered(page) || (chars < NEAR_EMPTY_CHARS && page.hasTextInk) || drawsOnlyFigures(page, chars))
    return "scanned";
  return chars < NEAR_EMPTY_CHARS ? "blank" : undefined;
}

export function difficultyFromPages(pages: readonly PageRecord[]): DifficultyReport {
  const t = pages.length || 1;
  const scanned: number[] = [];
  const garbled: number[] = [];
  let blank = 0;
  let unmapped = 0;
  let allItems = 0;
  let allChars = 0;
  for (const page of pages) {
    const chars = pageChars(page);
    allItems += page.items.length;
    allChars += chars;
    const rating = ratePage(page, chars);
    if (rating === "scanned") {
      scanned.push(page.index);
      if (drawsUnmappedText(page, chars)) unmapped++;
    } else if (rating === "garbled") garbled.push(page.index);
    else if (rating === "blank") blank++;
  }

  const scannedShare = scanned.length / t;
  let score = 0;
  const reasons: string[] = [];
  if (scanned.length > 0) {
    score += Math.min(0.9, scannedShare * 0.9 + 0.1);
    reasons.push(`${scanned.length}/${t} page(s) are scanned or image-only, with no text layer.`);
  }
  if (unmapped > 0) {
    reasons.push(
      `${unmapped}/${t} page(s) draw text whose characters cannot be mapped (a font without a Unicode map) — OCR on the rendered page recovers readable text.`,
    );
  }
  if (garbled.length > 0) {
    score += Math.min(0.4, (garbled.length / t) * 0.5 + 0.1);
    reasons.push(
      `${garbled.length}/${t} page(s) have a text layer but mostly garbled characters (broken/absent ToUnicode) — OCR on the rendered page recovers readable text.`,
    );
  }
  if (blank > 0) reasons.push(`${blank} blank page(s) ignored (no text, no image).`);
  if (allItems / t > FLOOD_ITEMS_PER_PAGE && allChars / t < FLOOD_CHARS_PER_PAGE) {
    score += FLOOD_SCORE;
    reasons.push("Low parse confidence: many text fragments but little coherent text.");
  }
  score = Math.min(1, score);

  const level =
    scannedShare >= HARD_SCANNED_SHARE ? "hard" : scanned.length > 0 || score >= MEDIUM_SCORE ? "medium" : "easy";
  if (reasons.length === 0) reasons.push("Clean text-based document.");
  const needsOcrPages = [...new Set([...scanned, ...garbled])].sort((a, b) => a - b);
  return { level, score, needsOcrPages, reasons };
}
