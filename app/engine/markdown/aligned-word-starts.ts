// Runs of lines whose word starts line up, marked as table lines: columns set with spaces and no
// rules. The pass sets kinds only; the table runs turn the lines into tables.
import type { TextItem } from "../extract/types";
import type { Line } from "../layout/types";
import type { AssemblyContext, ClassifiedLine } from "./types";
import { itemsAfterLineNumber } from "./classify";

const WORD_START_GAP_FS = 0.6;
const ALIGNED_NEXT_FS = 1.6;
const ALIGNED_MATCH_FS = 0.7;
const ALIGNED_MIN_RUN = 3;
// A line holding this many words on each side of its one shared start is prose read across.
const PROSE_SIDE_WORDS = 5;

/**
 * x of each item that starts well after everything before it on the line (the first item aside),
 * after the line's number when `unnumbered`.
 */
function wordStarts(l: Line, unnumbered = false): number[] {
  const out: number[] = [];
  let right = -Infinity;
  for (const it of (unnumbered ? itemsAfterLineNumber(l) : undefined) ?? l.items) {
    if (right !== -Infinity && it.x > right + WORD_START_GAP_FS * l.fontSize) out.push(it.x);
    right = Math.max(right, it.x + it.w);
  }
  return out;
}

const wordCount = (items: readonly TextItem[]): number =>
  items
    .map((it) => it.str)
    .join(" ")
    .split(/\s+/)
    .filter((w) => /\p{L}/u.test(w)).length;

/**
 * Whether a line is running text on both sides of the start it shares with a run: two columns of
 * prose read across share one start on every line, and are no table rows with empty cells.
 */
function isProseAcross(l: Line, start: number, tol: number): boolean {
  const left = l.items.filter((it) => it.x < start - tol);
  const right = l.items.filter((it) => it.x >= start - tol);
  return wordCount(left) >= PROSE_SIDE_WORDS && wordCount(right) >= PROSE_SIDE_WORDS;
}

/** Runs of three or more lines whose word starts line up become table lines. Sets kinds in place. */
export function markAlignedWordStarts(lines: ClassifiedLine[], _ctx: AssemblyContext): void {
  let i = 0;
  while (i < lines.length) {
    const first = lines[i];
    // A run from a numbered line of a listing reads its lines without their numbers, which stand
    // apart from every line's text and make no column.
    const listing = itemsAfterLineNumber(first.l) !== undefined;
    const starts = first.kind === "body" ? wordStarts(first.l, listing) : [];
    if (starts.length < 2) {
      i++;
      continue;
    }
    let candidates = starts;
    let j = i + 1;
    for (; j < lines.length; j++) {
      const c = lines[j];
      const prev = lines[j - 1].l;
      if (c.l.page !== first.l.page || (c.kind !== "body" && c.kind !== "table")) break;
      if (c.l.yTop - prev.yBot >= ALIGNED_NEXT_FS * c.l.fontSize) break;
      const positions = c.kind === "table" ? c.l.cells.slice(1).map((cell) => cell.x0) : wordStarts(c.l, listing);
      const tol = ALIGNED_MATCH_FS * c.l.fontSize;
      const matched = candidates.filter((x) => positions.some((p) => Math.abs(p - x) <= tol));
      if (matched.length >= 2) candidates = matched;
      else if (!(matched.length === 1 && positions.length <= 2 && !isProseAcross(c.l, matched[0], tol))) break;
    }
    if (j - i >= ALIGNED_MIN_RUN) {
      for (let k = i; k < j; k++) lines[k].kind = "table";
      i = j;
    } else i++;
  }
}
