// Judging and converting what the OCR kit read: text items in page space, a quality measure,
// and pixel statistics of the rendered page.
import { codeRanges } from "../shared/scripts";
import type { TextItem } from "../extract/types";
import { WHITE_SPACE_RUN_RE } from "../shared/patterns";

/** One recognised box, as the kit answers it (canvas pixels, origin top left). */
export interface OcrBox {
  text: string;
  box: { x: number; y: number; width: number; height: number };
  confidence: number;
  /** where each character other than a space fired, as fractions of the box's width */
  positions?: number[];
}

/** A recognition's answer: lines of boxes ordered left to right, and the mean confidence. */
export interface OcrReading {
  lines?: OcrBox[][];
  confidence?: number;
}

export interface OcrQualityReport {
  text: string;
  readableChars: number;
  avgConfidence: number;
  score: number;
}

export const GOOD_MIN_CHARS = 12;
export const GOOD_MIN_CONFIDENCE = 0.55;
export const GOOD_MIN_SCORE = 8;
export const USABLE_MIN_CHARS = 3;
export const USABLE_MIN_SCORE = 1;
/** A sampled pixel is colourful when its largest channel difference exceeds this. */
export const COLOUR_CHANNEL_DIFF = 32;
/** A sampled pixel is ink when any channel is below this. */
export const INK_CHANNEL_MAX = 240;
export const PIXEL_SAMPLES = 40000;

// Characters a reading counts: ASCII digits and letters, the ideographs from Extension A through
// the unified block, Hangul syllables and kana.
const READABLE_RANGES: readonly (readonly [number, number])[] = [
  [0x30, 0x39],
  ...codeRanges("basicLatin", "cjkIdeographs", "hangul", "kana"),
];

export function boxesToItems(lines: readonly OcrBox[][], scale: number): TextItem[] {
  const s = scale || 1;
  const items: TextItem[] = [];
  for (const line of lines) {
    for (const b of line) {
      const str = b.text.trim();
      if (!str) continue;
      const h = b.box.height / s;
      items.push({ str, x: b.box.x / s, y: b.box.y / s, w: b.box.width / s, h, fontSize: h });
    }
  }
  return items;
}

function isReadableCodePoint(cp: number): boolean {
  return READABLE_RANGES.some(([a, b]) => cp >= a && cp <= b);
}

export function ocrQuality(lines: readonly OcrBox[][], fallback = 0): OcrQualityReport {
  const boxes = lines.flat().filter((b) => b.text.trim() !== "");
  const text = boxes
    .map((b) => b.text.trim())
    .join(" ")
    .replace(WHITE_SPACE_RUN_RE, " ")
    .trim();
  let readableChars = 0;
  for (const ch of text) if (isReadableCodePoint(ch.codePointAt(0)!)) readableChars++;
  const confidences = boxes.map((b) => b.confidence).filter((c) => Number.isFinite(c) && c > 0);
  const mean = confidences.length
    ? confidences.reduce((a, b) => a + b, 0) / confidences.length
    : Math.max(0, fallback || 0);
  const avgConfidence = Math.min(1, Math.max(0, mean));
  return { text, readableChars, avgConfidence, score: readableChars * avgConfidence };
}

/** Words of at least this many letters and digits are judged by the misread-script test. */
const MISREAD_MIN_WORD = 4;
/** At least this many such words must look misread, and this share of them. */
const MISREAD_MIN_WORDS = 5;
export const MISREAD_WORD_SHARE = 0.4;
/** Look-alike letters are read less surely than the real thing: real text reads at 0.95 and more. */
export const MISREAD_MAX_CONFIDENCE = 0.9;
// A lower-case letter followed by a capital, or a Latin letter touching a digit, inside a word.
const MISREAD_WORD_RE = /\p{Ll}\p{Lu}|[A-Za-z]\d|\d[A-Za-z]/u;
const WORD_RE = /[\p{L}\p{N}]+/gu;

/**
 * A reading of a script the models do not know (Cyrillic, Greek, …) comes out as Latin
 * look-alikes, read less surely: capitals inside words and digits for letters
 * ("PerHcTpaHomrHoMep", "O6A3aH"). Real text has few such words, and code that has more
 * (camel-case names) reads with full confidence. A reading too short to be good has too few
 * words to judge: read less surely than real text, it is a handful of look-alikes (large
 * Persian glyphs as "ClG SGlL", a signature as "θK从E"), and the page's image says more.
 */
export function looksLikeMisreadScript(q: OcrQualityReport): boolean {
  if (q.avgConfidence >= MISREAD_MAX_CONFIDENCE) return false;
  if (!isGoodOcrQuality(q)) return true;
  const words = (q.text.match(WORD_RE) ?? []).filter((w) => [...w].length >= MISREAD_MIN_WORD);
  const misread = words.filter((w) => MISREAD_WORD_RE.test(w)).length;
  return misread >= MISREAD_MIN_WORDS && misread >= MISREAD_WORD_SHARE * words.length;
}

export function isGoodOcrQuality(q: OcrQualityReport): boolean {
  return q.readableChars >= GOOD_MIN_CHARS && q.avgConfidence >= GOOD_MIN_CONFIDENCE && q.score >= GOOD_MIN_SCORE;
}

export function isUsableOcrQuality(q: OcrQualityReport): boolean {
  return q.readableChars >= USABLE_MIN_CHARS && q.score >= USABLE_MIN_SCORE;
}

/** Share of sampled RGBA pixels (every `step`-th from the first) that are colourful. */
export function colorFraction(pixels: ArrayLike<number>, step = 1): number {
  const stride = 4 * Math.max(1, Math.floor(step));
  let visited = 0;
  let colourful = 0;
  for (let i = 0; i + 2 < pixels.length; i += stride) {
    const r = pixels[i];
    const g = pixels[i + 1];
    const b = pixels[i + 2];
    visited++;
    if (Math.max(Math.abs(r - g), Math.abs(g - b), Math.abs(r - b)) > COLOUR_CHANNEL_DIFF) colourful++;
  }
  return visited === 0 ? 0 : colourful / visited;
}

/** Share of sampled pixels in which red, green or blue is below the ink threshold. */
export function inkFraction(pixels: ArrayLike<number>, step = 1): number {
  const stride = 4 * Math.max(1, Math.floor(step));
  let visited = 0;
  let ink = 0;
  for (let i = 0; i + 2 < pixels.length; i += stride) {
    visited++;
    if (pixels[i] < INK_CHANNEL_MAX || pixels[i + 1] < INK_CHANNEL_MAX || pixels[i + 2] < INK_CHANNEL_MAX) ink++;
  }
  return visited === 0 ? 0 : ink / visited;
}

/** Sampling step for about PIXEL_SAMPLES pixels of a canvas. */
export function sampleStep(width: number, height: number): number {
  return Math.max(1, Math.floor((width * height) / PIXEL_SAMPLES));
}
