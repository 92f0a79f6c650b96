// The text columns of a page as the paragraph rules measure them (left edge, right edge, usual
// line gap, justification), the runs of short lines set apart as one paragraph each, and the
// demotion of justified prose that was read as a table.
import { hasRtlChar } from "../shared/bidi";
import { median } from "../shared/geometry";
import { fontSizeOr10 } from "../shared/params";
import { firstAbove } from "../layout/sample-cover";
import type { Line } from "../layout/types";
import { cjkCount, LOWER_LATIN1_START_RE, SENTENCE_END_RE } from "../shared/patterns";
import { continuesWebAddress } from "../shared/text-folding";
import type { ClassifiedLine, TextColumnGeometry } from "./types";

const CLUSTER_STEP_FS = 8;
/** × size: the least gap between two columns' edges, and how close two lines of one row stand. */
const SIDE_GAP_FS = 4;
const SAME_ROW_FS = 0.5;
/** Lines of the right column that stand beside one of the left column, at least. */
const SIDE_MIN_ROWS = 3;
const LEFT_ROUND_FS = 0.3;
const RIGHT_PERCENTILE = 0.9;
const GAP_MIN_FS = -0.5;
const GAP_MAX_FS = 3;
const DEFAULT_LEAD_FS = 0.3;
const SPACE_W_FS = 0.25;
const JUSTIFIED_MIN_LINES = 4;
const JUSTIFIED_END_SPACES = 1.5;
const JUSTIFIED_SHARE = 0.5;
// columnAt.
const SPAN_LEFT_SPACES = 4;
const SPAN_RIGHT_SPACES = 8;
// Short-line runs.
const FLUSH_SPACES = 1.5;
const SHORT_SHARE_OF_WIDTH = 0.18;
const SHORT_RUN_MIN = 3;
const SHORT_RUN_SHARE = 0.6;
// Prose-table demotion.
const PROSE_MAX_NUMBER_WORDS = 0.12;
const PROSE_START_SPACES = 2;
const PROSE_FIRST_START_SHARE = 0.12;
const PROSE_END_SPACES = 2.5;
const PROSE_GAP_LEADS = 1.8;
const NUMBER_WORD_RE = /^[+-]?[\d][\d.,%+\-/()]*$/;

const LETTER_RE = /\p{L}/u;
/** Points: edges this close share one alignment. */
const EDGE_ROUND_PT = 2;
const spans = new WeakMap<Line, LineSpan>();
const fromRight = new WeakSet<Line>();

/** A line's extent along its reading: where it starts (`x0`) and ends (`x1`). */
export interface LineSpan {
  x0: number;
  x1: number;
}

/**
 * Whether the text reads right to left: its first letter is of a right-to-left script, and so are
 * most of its letters (a left-to-right line that opens with a quoted Arabic word is not).
 */
function readsRightToLeftText(text: string): boolean {
  let first: boolean | undefined;
  let rtl = 0;
  let all = 0;
  for (const ch of text) {
    if (!LETTER_RE.test(ch)) continue;
    const r = hasRtlChar(ch);
    first ??= r;
    all++;
    if (r) rtl++;
  }
  return first === true && rtl * 2 >= all;
}

/** The most lines that share one edge, edges rounded to a couple of points. */
function flushCount(edges: readonly number[]): number {
  const counts = new Map<number, number>();
  for (const e of edges) {
    const k = Math.round(e / EDGE_ROUND_PT);
    counts.set(k, (counts.get(k) ?? 0) + 1);
  }
  return Math.max(0, ...counts.values());
}

/**
 * Marks the lines set from the right: per page, the lines whose first letter is right-to-left,
 * when more of them share a right edge than a left one (or as many: that is how such text is
 * set). Some printers set right-to-left text flush left, as left-to-right paragraphs; those lines
 * start at their left edge and stay unmarked.
 */
export function markRightSetLines(lines: readonly ClassifiedLine[]): void {
  const byPage = new Map<number, Line[]>();
  for (const c of lines) {
    if (!readsRightToLeftText(c.l.text)) continue;
    let list = byPage.get(c.l.page);
    if (!list) byPage.set(c.l.page, (list = []));
    list.push(c.l);
  }
  for (const ls of byPage.values()) {
    if (flushCount(ls.map((l) => l.x1)) < flushCount(ls.map((l) => l.x0))) continue;
    for (const l of ls) fromRight.add(l);
  }
}

/** Whether the line is set from the right (see `markRightSetLines`). */
export const isSetFromRight = (l: Line): boolean => fromRight.has(l);

/** A line made of others (a list item and its wrapped lines) is set the way its first line is. */
export function keepSetting(from: Line, to: Line): void {
  if (fromRight.has(from)) fromRight.add(to);
}

/**
 * The line's extent as its reading runs. A line set from the right starts at its right edge and
 * ends at its left, so it is measured mirrored (negated): the paragraph rules, written for lines
 * that start flush at a column's left edge, then hold for it unchanged, and its columns never mix
 * with those of lines set from the left.
 */
export function readingSpan(l: Line): LineSpan {
  let s = spans.get(l);
  if (!s) spans.set(l, (s = fromRight.has(l) ? { x0: -l.x1, x1: -l.x0 } : { x0: l.x0, x1: l.x1 }));
  return s;
}

/** Gaps between consecutive lines sorted by top, within [-0.5, 3] × size, negative ones raised to 0. */
export function lineGaps(lines: readonly Line[], size: number): number[] {
  const sorted = [...lines].sort((a, b) => a.yTop - b.yTop);
  const gaps: number[] = [];
  for (let k = 1; k < sorted.length; k++) {
    const g = sorted[k].yTop - sorted[k - 1].yBot;
    if (g >= GAP_MIN_FS * size && g <= GAP_MAX_FS * size) gaps.push(Math.max(0, g));
  }
  return gaps;
}

/**
 * The line lead of a column: the usual gap (counted as `lineGaps` counts) under the lines that run
 * on: they end near the right edge (at most a short line's shortfall before it), without a
 * sentence end. A gap under a paragraph's end may be its space: where every paragraph is one line,
 * such gaps would pass for the lead and the paragraphs would join. 0.3 × size when there is none.
 */
function runOnLead(lines: readonly Line[], size: number, left: number, right: number): number {
  const sorted = [...lines].sort((a, b) => a.yTop - b.yTop);
  const reach = right - SHORT_SHARE_OF_WIDTH * Math.max(0, right - left);
  const gaps: number[] = [];
  for (let k = 1; k < sorted.length; k++) {
    const above = sorted[k - 1];
    const g = sorted[k].yTop - above.yBot;
    if (g < GAP_MIN_FS * size || g > GAP_MAX_FS * size) continue;
    if (readingSpan(above).x1 < reach || SENTENCE_END_RE.test(above.text.trim())) continue;
    gaps.push(Math.max(0, g));
  }
  const m = median(gaps);
  return m > 0 ? m : DEFAULT_LEAD_FS * size;
}

/** The usual gap between the lines; 0.3 × size when there is none or it is 0. */
export function usualLineGap(lines: readonly Line[], size: number): number {
  const m = median(lineGaps(lines, size));
  return m > 0 ? m : DEFAULT_LEAD_FS * size;
}

/** The text columns of one page's body lines. */
export function textColumns(bodyLines: readonly Line[]): TextColumnGeometry[] {
  if (bodyLines.length === 0) return [];
  const s = fontSizeOr10(median(bodyLines.map((l) => l.fontSize)));
  const clusters: Line[][] = [];
  const x0 = (l: Line): number => readingSpan(l).x0;
  const x1 = (l: Line): number => readingSpan(l).x1;
  for (const l of [...bodyLines].sort((a, b) => x0(a) - x0(b))) {
    const last = clusters[clusters.length - 1];
    if (last && x0(l) - x0(last[last.length - 1]) <= CLUSTER_STEP_FS * s) last.push(l);
    else clusters.push([l]);
  }
  const out: TextColumnGeometry[] = [];
  for (const c of clusters.flatMap((c) => splitSideBySide(c, s))) {
    if (c.length < 2) continue;
    const m = median(c.map((l) => l.fontSize));
    const i = m === 0 ? s : m;
    const step = Math.max(1, LEFT_ROUND_FS * i);
    const counts = new Map<number, number>();
    let left = 0;
    let best = 0;
    for (const l of c) {
      const v = Math.round(x0(l) / step) * step;
      const n = (counts.get(v) ?? 0) + 1;
      counts.set(v, n);
      if (n > best) {
        best = n;
        left = v;
      }
    }
    const rights = c.map(x1).sort((a, b) => a - b);
    const right = rights[Math.min(rights.length - 1, Math.floor(RIGHT_PERCENTILE * rights.length))];
    const spaceW = SPACE_W_FS * i;
    const col: TextColumnGeometry = { left, right, leadBase: runOnLead(c, i, left, right), spaceW };
    const reaching = c.filter((l) => Math.abs(x1(l) - right) <= JUSTIFIED_END_SPACES * spaceW).length;
    if (c.length >= JUSTIFIED_MIN_LINES && reaching >= JUSTIFIED_SHARE * c.length) col.justified = true;
    if (reaching < 2) col.soleRight = true;
    out.push(col);
  }
  return out;
}

/**
 * A cluster of line starts cut where two columns stand side by side: lines in between (a centred
 * author line, an indent) chain the columns' edges into one cluster, but a column's lines stand
 * on the rows of the other's, where lines of one column starting at several edges never do.
 */
function splitSideBySide(cluster: readonly Line[], s: number): Line[][] {
  const x0 = (l: Line): number => readingSpan(l).x0;
  const sameRow = (a: Line, b: Line): boolean => Math.abs(a.yTop - b.yTop) <= SAME_ROW_FS * s;
  let best = -1;
  let widest = SIDE_GAP_FS * s;
  for (let k = 1; k < cluster.length; k++) {
    const gap = x0(cluster[k]) - x0(cluster[k - 1]);
    if (gap <= widest) continue;
    const left = cluster.slice(0, k);
    const right = cluster.slice(k);
    if (right.filter((r) => left.some((l) => sameRow(l, r) && l.x1 < x0(r))).length < SIDE_MIN_ROWS) continue;
    best = k;
    widest = gap;
  }
  return best < 0 ? [[...cluster]] : [cluster.slice(0, best), cluster.slice(best)];
}

/** The column of the page that holds x (nearest left edge), the only column, or none. */
export function columnAt(
  columns: readonly TextColumnGeometry[] | undefined,
  x: number,
): TextColumnGeometry | undefined {
  if (!columns || columns.length === 0) return undefined;
  let best: TextColumnGeometry | undefined;
  for (const c of columns) {
    if (x < c.left - SPAN_LEFT_SPACES * c.spaceW || x > c.right + SPAN_RIGHT_SPACES * c.spaceW) continue;
    if (!best || Math.abs(c.left - x) < Math.abs(best.left - x)) best = c;
  }
  return best ?? (columns.length === 1 ? columns[0] : undefined);
}

/** Per page, its text columns from its body lines. */
export function pageTextColumns(lines: readonly ClassifiedLine[]): Map<number, TextColumnGeometry[]> {
  const byPage = new Map<number, Line[]>();
  for (const c of lines) {
    if (c.kind !== "body") continue;
    let list = byPage.get(c.l.page);
    if (!list) byPage.set(c.l.page, (list = []));
    list.push(c.l);
  }
  const out = new Map<number, TextColumnGeometry[]>();
  for (const [page, ls] of byPage) out.set(page, textColumns(ls));
  return out;
}

/** Runs of flush-left lines most of which end well short of the column's right edge. */
export function shortLineRuns(
  lines: readonly ClassifiedLine[],
  columns: ReadonlyMap<number, TextColumnGeometry[]>,
): Set<Line> {
  const out = new Set<Line>();
  const bodyByPage = new Map<number, Line[]>();
  const otherByPage = new Map<number, Line[]>();
  for (const c of lines) {
    const byPage = c.kind === "body" ? bodyByPage : otherByPage;
    let list = byPage.get(c.l.page);
    if (!list) byPage.set(c.l.page, (list = []));
    list.push(c.l);
  }
  for (const [page, cols] of columns) {
    const body = bodyByPage.get(page) ?? [];
    for (const col of cols) {
      const width = col.right - col.left;
      if (!(width > 0)) continue;
      const within = (l: Line): boolean => {
        const x = readingSpan(l).x0;
        return x >= col.left - SPAN_LEFT_SPACES * col.spaceW && x <= col.right + SPAN_RIGHT_SPACES * col.spaceW;
      };
      const inCol = body.filter(within).sort((a, b) => a.yTop - b.yTop);
      if (inCol.length < SHORT_RUN_MIN) continue;
      // A heading, list item or table line between two body lines ends a run: the lines on either
      // side belong to different blocks, not to one stack of short lines.
      const otherTops = (otherByPage.get(page) ?? [])
        .filter(within)
        .map((o) => o.yTop)
        .sort((a, b) => a - b);
      const apart = (a: Line, b: Line): boolean => {
        const k = firstAbove(otherTops, a.yTop);
        return k < otherTops.length && otherTops[k] < b.yTop;
      };
      const flush = (l: Line): boolean =>
        Math.abs(readingSpan(l).x0 - col.left) <= FLUSH_SPACES * col.spaceW && cjkCount(l.text) < 2;
      const short = (l: Line): boolean => readingSpan(l).x1 < col.right - SHORT_SHARE_OF_WIDTH * width;
      const lower = (l: Line): boolean => LOWER_LATIN1_START_RE.test(l.text);
      // A line that goes on with the rest of a web address the line above broke reads on from it,
      // as one that goes on in lower case does: no stack of short lines starts there.
      const readsOn = (k: number): boolean =>
        lower(inCol[k]) || (k > 0 && continuesWebAddress(inCol[k - 1].text, inCol[k].text));
      let k = 0;
      while (k < inCol.length) {
        const l = inCol[k];
        if (!flush(l) || (readsOn(k) && k > 0 && flush(inCol[k - 1]))) {
          k++;
          continue;
        }
        let j = k + 1;
        while (j < inCol.length && flush(inCol[j]) && !lower(inCol[j]) && !apart(inCol[j - 1], inCol[j])) j++;
        const run = inCol.slice(k, j);
        if (run.length >= SHORT_RUN_MIN && run.filter(short).length >= SHORT_RUN_SHARE * run.length) {
          // A full line after the short ones that the line under it reads on from in lower case
          // opens a paragraph.
          const last = run[run.length - 1];
          const opens = j < inCol.length && readsOn(j) && !short(last) && !SENTENCE_END_RE.test(last.text.trimEnd());
          for (const r of opens ? run.slice(0, -1) : run) out.add(r);
        }
        k = j;
      }
    }
  }
  return out;
}

/** A run of table lines that is justified prose of one column. */
export function isJustifiedProseRun(run: readonly Line[], columns: readonly TextColumnGeometry[] | undefined): boolean {
  if (run.length < 2 || run.some((l) => l.matrixRow)) return false;
  const col = columnAt(columns, readingSpan(run[0]).x0);
  if (!col || !col.justified) return false;
  const width = col.right - col.left;
  if (!(width > 0)) return false;
  const words = run.flatMap((l) => l.text.split(" ").filter((w) => w !== ""));
  if (words.filter((w) => NUMBER_WORD_RE.test(w)).length > PROSE_MAX_NUMBER_WORDS * words.length) return false;
  const sorted = run;
  return sorted.every((l, k) => {
    const startTol = k === 0 ? PROSE_FIRST_START_SHARE * width : PROSE_START_SPACES * col.spaceW;
    const span = readingSpan(l);
    if (Math.abs(span.x0 - col.left) > startTol) return false;
    if (k < sorted.length - 1 && Math.abs(span.x1 - col.right) > PROSE_END_SPACES * col.spaceW) return false;
    return k === 0 || l.yTop - sorted[k - 1].yBot < PROSE_GAP_LEADS * col.leadBase;
  });
}

/** Runs of table lines that are justified prose become body. Changes kinds in `lines`. */
export function demoteProseTables(lines: ClassifiedLine[], columns: ReadonlyMap<number, TextColumnGeometry[]>): void {
  let i = 0;
  while (i < lines.length) {
    if (lines[i].kind !== "table") {
      i++;
      continue;
    }
    let j = i + 1;
    while (j < lines.length && lines[j].kind === "table" && lines[j].l.page === lines[i].l.page) j++;
    const run = lines.slice(i, j);
    if (
      isJustifiedProseRun(
        run.map((c) => c.l),
        columns.get(lines[i].l.page),
      )
    ) {
      for (const c of run) c.kind = "body";
    }
    i = j;
  }
}
