// The recognition model often reads a line's words without the spaces between them. Where
// each character fired is known, the rendered page shows whether blank paper lies between two
// neighbours: a gap as wide as a word space puts the space back.
import type { OcrBox } from "./ocr-quality";

/** A rendered page's pixels, RGBA, row by row. */
export interface CanvasPixels {
  data: ArrayLike<number>;
  width: number;
  height: number;
}

/** em: the blank gap between two characters from which they belong to two words. */
export const WORD_GAP_EM = 0.2;
/**
 * A word gap is also this many times the line's median gap between characters: the letters of
 * fixed-width type stand far apart, and only a whole empty cell is a space there.
 */
export const WORD_GAP_MEDIAN_FACTOR = 2.5;
/** A pixel is ink for the gap test when its darkest channel is below this. */
export const GLYPH_INK_MAX = 160;
/** No space goes before closing punctuation nor after an opening bracket, whatever the gap. */
const NO_SPACE_BEFORE_RE = /[.,:;!?%)\]}]/u;
const NO_SPACE_AFTER_RE = /[([{]/u;
/** px: lines whose ink is lower than this are too small to measure gaps in. */
const MIN_INK_HEIGHT = 4;

interface InkProfile {
  /** per column of the box, whether any pixel of it is ink */
  columns: Uint8Array;
  left: number;
  /** ink height of the line: its first to its last inked row */
  em: number;
}

function inkProfile(box: OcrBox["box"], px: CanvasPixels): InkProfile | undefined {
  const x0 = Math.max(0, Math.floor(box.x));
  const x1 = Math.min(px.width, Math.ceil(box.x + box.width));
  const y0 = Math.max(0, Math.floor(box.y));
  const y1 = Math.min(px.height, Math.ceil(box.y + box.height));
  if (x1 <= x0 || y1 <= y0) return undefined;
  const columns = new Uint8Array(x1 - x0);
  let top = -1;
  let bottom = -1;
  for (let y = y0; y < y1; y++) {
    let rowInk = false;
    for (let x = x0; x < x1; x++) {
      const i = (y * px.width + x) * 4;
      if (Math.min(px.data[i], px.data[i + 1], px.data[i + 2]) < GLYPH_INK_MAX) {
        columns[x - x0] = 1;
        rowInk = true;
      }
    }
    if (rowInk) {
      if (top < 0) top = y;
      bottom = y;
    }
  }
  const em = top < 0 ? 0 : bottom - top + 1;
  return em < MIN_INK_HEIGHT ? undefined : { columns, left: x0, em };
}

/** The widest run of blank columns between two page x positions. */
function widestGap(profile: InkProfile, from: number, to: number): number {
  const a = Math.max(0, Math.round(from) - profile.left);
  const b = Math.min(profile.columns.length, Math.round(to) - profile.left);
  let widest = 0;
  let run = 0;
  for (let x = a; x < b; x++) {
    run = profile.columns[x] ? 0 : run + 1;
    if (run > widest) widest = run;
  }
  return widest;
}

function respaced(box: OcrBox, px: CanvasPixels): string {
  const chars = [...box.text];
  const positions = box.positions ?? [];
  if (positions.length !== chars.filter((ch) => ch !== " ").length || positions.length < 2) return box.text;
  const profile = inkProfile(box.box, px);
  if (!profile) return box.text;
  const at = (k: number): number => box.box.x + positions[k] * box.box.width;
  // gaps[k]: the blank run before the k-th character, when no space stands there already
  const gaps: (number | undefined)[] = [];
  let k = -1;
  let spaced = true;
  for (const ch of chars) {
    if (ch === " ") {
      spaced = true;
      continue;
    }
    k++;
    gaps[k] = spaced ? undefined : widestGap(profile, at(k - 1), at(k));
    spaced = false;
  }
  const measured = gaps.filter((g): g is number => g !== undefined).sort((a, b) => a - b);
  if (measured.length === 0) return box.text;
  const median = measured[Math.floor(measured.length / 2)];
  const minGap = Math.max(WORD_GAP_EM * profile.em, WORD_GAP_MEDIAN_FACTOR * median);
  let out = "";
  k = -1;
  for (const ch of chars) {
    if (ch !== " ") {
      k++;
      const gap = gaps[k];
      const joined = NO_SPACE_BEFORE_RE.test(ch) || NO_SPACE_AFTER_RE.test(out.slice(-1));
      if (gap !== undefined && gap >= minGap && !joined) out += " ";
    }
    out += ch;
  }
  return out;
}

/** The lines with a space put back wherever the page shows a word gap between two characters. */
export function restoreWordSpaces(lines: readonly OcrBox[][], px: CanvasPixels): OcrBox[][] {
  return lines.map((line) =>
    line.map((box) => {
      const text = respaced(box, px);
      return text === box.text ? box : { ...box, text };
    }),
  );
}
