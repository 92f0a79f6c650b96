// Text drawn with wide character spacing comes out of the library's text content with a space
// between every letter. The show operations drawn that way give the compact text back.
import type { PDFPageProxy, PageViewport } from "pdfjs-dist";
import { getPdfjs } from "./pdfjs";
import { glyphSize, isText, walkTextState } from "./text-state";
import type { Matrix, OpCodes, OperatorList } from "./operator-geometry";
import type { LetterSpacedRun, TextItem } from "./types";

/** Character spacing of at least this share of the median glyph advance counts as letter spacing. */
export const LETTER_SPACING_RATIO = 0.1;
/** Items with fewer non-white characters are never respaced. */
const MIN_COMPACT_CHARS = 4;
const MATCH_TOLERANCE_MIN = 2;
const MATCH_TOLERANCE_RATIO = 0.5;

function upperMedian(values: number[]): number {
  if (values.length === 0) return 0;
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.floor(sorted.length / 2)];
}

/**
 * The lower median of the space a show operation leaves between its neighbouring letters: the
 * character spacing less the TJ adjustments set between them (unscaled text space). Some
 * producers set a character spacing as wide as a word space and take it back after every letter
 * with an adjustment, so that only the word gaps keep it: such text is not letter-spaced. A
 * pair with a space glyph between them is a word gap, not a letter gap; in short words the word
 * gaps are many, hence the lower median. Null when the operation
 * holds fewer than two letters.
 */
function letterGap(entries: readonly unknown[], charSpacing: number, fontSize: number): number | null {
  const gaps: number[] = [];
  let shift: number | null = null;
  for (const entry of entries) {
    if (typeof entry === "number") {
      if (shift !== null && Number.isFinite(entry)) shift -= (entry / 1000) * fontSize;
      continue;
    }
    const u = (entry as { unicode?: unknown } | null)?.unicode;
    if (!isText(u) || u === "") continue;
    if (u.trim() === "") {
      shift = null;
      continue;
    }
    if (shift !== null) gaps.push(shift);
    shift = charSpacing;
  }
  if (gaps.length === 0) return null;
  gaps.sort((a, b) => a - b);
  return gaps[Math.floor((gaps.length - 1) / 2)];
}

/** Whether any operation sets a positive character spacing: without one there is nothing to find. */
function setsCharSpacing(opList: OperatorList, codes: OpCodes): boolean {
  const { fnArray, argsArray } = opList;
  for (let i = 0; i < fnArray.length; i++) {
    const fn = fnArray[i];
    const args = argsArray[i] as unknown[] | null;
    if (fn === codes.setCharSpacing && (args?.[0] as number) > 0) return true;
    if (fn === codes.nextLineSetSpacingShowText && (args?.[1] as number) > 0) return true;
  }
  return false;
}

export function letterSpacedRunsFromOpList(
  opList: OperatorList,
  codes: OpCodes,
  viewportTransform: Readonly<Matrix>,
): LetterSpacedRun[] {
  const runs: LetterSpacedRun[] = [];
  if (!setsCharSpacing(opList, codes)) return runs;
  let start: { x: number; y: number; fs: number; vertical: boolean; tc: number } | undefined;
  let text = "";
  let advances: number[] = [];
  walkTextState(opList, codes, viewportTransform, {
    showStart(w) {
      const g = w.glyphMatrix();
      const p = w.pageMatrix(g);
      const fs = glyphSize(p, w.fontSize);
      start = { x: p[4], y: p[5] - fs, fs, vertical: Math.abs(g[1]) > Math.abs(g[0]), tc: w.charSpacing };
      text = "";
      advances = [];
    },
    glyph({ glyph, advance }) {
      const u = glyph.unicode;
      if (isText(u)) text += u;
      if (typeof glyph.width === "number" && Number.isFinite(glyph.width) && (!isText(u) || u.trim() !== "")) {
        advances.push(advance);
      }
    },
    showEnd(entries, w) {
      if (!start || start.vertical || text.trim() === "") return;
      const m = upperMedian(advances.filter((a) => a > 0));
      const gap = letterGap(entries, start.tc, w.fontSize) ?? start.tc;
      if (m > 0 && start.tc > 0 && gap >= m * LETTER_SPACING_RATIO) {
        runs.push({ str: text, x: start.x, y: start.y, fs: start.fs });
      }
    },
  });
  return runs;
}

export async function scanLetterSpacedRuns(page: PDFPageProxy, viewport: PageViewport): Promise<LetterSpacedRun[]> {
  const [lib, opList] = await Promise.all([getPdfjs(), page.getOperatorList()]);
  return letterSpacedRunsFromOpList(opList, lib.OPS, viewport.transform as Matrix);
}

const compact = (s: string): string => s.replace(/\s+/g, "");
const innerSpaces = (s: string): number => (s.trim().match(/\s/g) ?? []).length;

/** Gives matching items their run's compact text; changes the items in place, answers how many. */
export function respaceLetterSpacedRuns(items: TextItem[], runs: readonly LetterSpacedRun[]): number {
  const used = new Set<number>();
  let changed = 0;
  for (const item of items) {
    const key = compact(item.str);
    if (key.length < MIN_COMPACT_CHARS) continue;
    const tol = Math.max(MATCH_TOLERANCE_MIN, MATCH_TOLERANCE_RATIO * item.fontSize);
    const inner = innerSpaces(item.str);
    let best = -1;
    let bestDx = Infinity;
    runs.forEach((run, i) => {
      if (used.has(i) || compact(run.str) !== key) return;
      const dx = Math.abs(run.x - item.x);
      if (dx > tol || Math.abs(run.y - item.y) > tol || inner <= innerSpaces(run.str)) return;
      if (dx < bestDx) {
        best = i;
        bestDx = dx;
      }
    });
    if (best >= 0) {
      item.str = runs[best].str.trim();
      used.add(best);
      changed++;
    }
  }
  return changed;
}
