// Runs of table lines become blocks during the emission walk: a matrix sheet, tables printed side
// by side, a sparse table, the author block of a first page (written by author-blocks.ts), or a
// plain grid whose header rows may be the last lines of the paragraph just above. Lines that make
// no table become text again.
import { appendAll, centreX, maxOf, median, minOf, minValue } from "../shared/geometry";
import { renderPipeTable } from "../layout/pipe-tables";
import { rowBlocks } from "../layout/rows";
import { findParallelCuts } from "../layout/side-by-side-tables";
import {
  ALNUM_RE,
  buildTableGrid,
  type CellGrid,
  type ColumnBand,
  detectTableColumns,
  linesRect,
} from "../layout/table-inference";
import type { Interval, Line, LineCell } from "../layout/types";
import { cellTextFromItems } from "../layout/table-cells";
import type { TextItem } from "../extract/types";
import { countMatches, FIGURE_CAPTION_RE } from "../shared/patterns";
import { emitAuthorBlock } from "./author-blocks";
import { emitUnusedPulled, flushParagraph, marksOf, pushHardBreakPara, pushPara, pushTable } from "./emission-state";
import type { AssemblyContext, ClassifiedLine, EmissionState, MarkdownBlock } from "./types";

export const DATE_TEXT_RE =
  /\b(jan|feb|mar|apr|may|jun|jul|aug|sep|oct|nov|dec)[a-z]*\.?\s*\d|\d{1,2}:\d{2}\s*[ap]\.?\s*m|\b(19|20)\d\d\b/i;

// Header pulling.
const MAX_PULLED = 3;
const PULL_GAP_FS = 1.8;
const PULL_MAX_LEN = 80;
const PULL_MAX_LEN_NUMBERS = 160;
const PULL_END_RE = /[.。;；:：]$/;
const NUMBER_RE = /\d[\d.,]*/g;
const FLUSH_NUMBER_RE = /\d[\d.,%]*/g;
const DATELINE_GAP_SHARE = 0.3;
const DATELINE_MID_MIN = 0.2;
const DATELINE_MID_MAX = 0.8;
// A heading line over a run that is its header row.
const HEADER_ROW_SIZE = 1.15;
const HEADER_ROW_OVERLAP_FS = 0.2;
const MIN_HEADED_ROWS = 2;
const MIN_HEADER_CELLS = 2;
const HEADER_ROW_FILL = 0.5;
// The run.
const SANDWICH_GAP_FS = 1.4;
const SANDWICH_MIN_DIGITS = 2;
const SANDWICH_MAX_LEN = 160;
const WRAP_MAX_LEN = 60;
const WRAP_ABOVE_BOTTOM_FS = 0.1;
const WRAP_OVERLAP_FS = 0.3;
// A cell's wrapped line sits closer to the line above than rows sit to one another: an office
// table's cell padding leaves the gap inside a cell at just over half the gap between rows.
const WRAP_TIGHT_SHARE = 0.6;
const MAX_WRAP_LINES = 3;
const SAME_GAP_PT = 0.5;
// Row gaps exceed the gaps inside a cell by at least this much: less is the jitter of line boxes.
const WRAP_GAP_STEP_FS = 0.25;
// A last row set at the run's row pitch: rows measured, and how far its gap may differ.
const MIN_PITCH_ROWS = 2;
const TRAILING_PITCH_FS = 0.25;
// Rows at one pitch whose cells are centred in them: a cell of the first column starts within this
// of the run's left edge; a lone cell sits this close to midway between two lines of another cell,
// which stand at most this far apart (centre to centre); a row's edge found from its centred first
// cell lies this close to the gap between two lines; lines around the run are taken in when they
// stand closer than this to it, at most this many on each side.
const LEAD_START_FS = 0.5;
const CENTRED_MID_SHARE = 0.15;
const CENTRED_PITCH_FS = 2;
const CENTRED_EDGE_FS = 0.35;
const CENTRED_NEAR_FS = 1;
const MAX_CENTRED_AROUND = 3;
// Side-by-side tables.
const MIN_PARALLEL_LINES = 3;
const SLICE_WRAP_RIGHT_FS = 3;
const SLICE_WRAP_GAP_FS = 1.2;
const SLICE_WRAP_START_FS = 0.5;
const CHECK_BOX_RE = /^[☐☒☑]/;
const CHECK_BOX_ANY_RE = /[☐☒☑]/;
const MIN_TITLED_ROWS = 3;
// Header rows of a plain grid.
const HEADER_FILL_SHARE = 0.7;
const SUBSCRIPT_SIZE = 0.85;
const SUBSCRIPT_BASE_RE = /^[A-Za-zα-ωΑ-Ωϵθ]{1,2}$/;
const SUBSCRIPT_INDEX_RE = /^[A-Za-z0-9]{1,10}$/;
const COLUMN_NUMBER_RE = /^\((\d+)\)\s*/;
const MIN_MERGE_ROWS = 3;
// Header words farther apart than this stand in different columns.
const HEADER_PIECE_GAP_FS = 0.9;
const NUMERIC_ROW_SHARE = 0.6;
// Lines that make no grid.
const MIN_COUPLED = 2;
const MIN_SLICE_SEARCH = 4;
const MIN_NUMBER_PARA_LINES = 3;
const NUMBER_PARA_CELLS = 4;

const isWordCell = (c: LineCell): boolean => ALNUM_RE.test(c.text);
const wordCellsOf = (l: Line): LineCell[] => l.cells.filter(isWordCell);
const numberCount = (text: string, re: RegExp = NUMBER_RE): number => countMatches(text, re);
const digitCount = (text: string): number => text.replace(/\D/g, "").length;
const cellOverlap = (a: Interval, b: Interval): number => Math.min(a.x1, b.x1) - Math.max(a.x0, b.x0);

/** A body line between table lines that holds figures, as a row of the table. */
function isSandwiched(lines: readonly ClassifiedLine[], j: number, last: Line, pageNo: number): boolean {
  const l = lines[j].l;
  const next = lines[j + 1];
  return (
    lines[j].kind === "body" &&
    next !== undefined &&
    next.kind === "table" &&
    next.l.page === pageNo &&
    l.yTop - last.yBot < SANDWICH_GAP_FS * l.fontSize &&
    digitCount(l.text) >= SANDWICH_MIN_DIGITS &&
    l.text.length < SANDWICH_MAX_LEN
  );
}

/** A table line, or a body line sandwiched between table lines, that continues the run. */
function continuesRun(lines: readonly ClassifiedLine[], j: number, last: Line, pageNo: number): boolean {
  const c = lines[j];
  if (c.l.page !== pageNo || c.l.boxedTableMd !== undefined || c.l.boxedTableEaten) return false;
  if (c.kind === "table") return !c.l.sparseRunStart;
  return isSandwiched(lines, j, last, pageNo);
}

/** A one-cell line that continues one cell (not the first) of the run's last line. */
function isWrappedCell(l: Line, last: Line): boolean {
  const cells = wordCellsOf(l);
  if (cells.length !== 1 || l.text.trim().length >= WRAP_MAX_LEN || last.cells.length < 2) return false;
  if (!(l.yTop > last.yTop && l.yTop < last.yBot - WRAP_ABOVE_BOTTOM_FS * l.fontSize)) return false;
  const over = last.cells
    .map((lc, k) => ({ k, o: cellOverlap(cells[0], lc) }))
    .filter((x) => x.o > WRAP_OVERLAP_FS * l.fontSize);
  return over.length === 1 && over[0].k !== 0;
}

/** The gap from the bottom of line `k - 1` down to line `k`, when both are on the page. */
function gapAbove(lines: readonly ClassifiedLine[], k: number, pageNo: number): number | undefined {
  const l = lines[k]?.l;
  const above = lines[k - 1]?.l;
  if (!l || !above || k - 1 < 0 || l.page !== pageNo || above.page !== pageNo) return undefined;
  return l.yTop - above.yBot;
}

/**
 * A line set at the cell's own line pitch under a row (`lines[start]` of the run from `first`,
 * with the wrapped lines up to `j`), each of its word cells under one cell of that row: the row's
 * cells wrapped. Rows stand apart by more than the lines inside one of them.
 */
function isTightWrap(
  lines: readonly ClassifiedLine[],
  first: number,
  j: number,
  start: number,
  pageNo: number,
): boolean {
  const l = lines[j].l;
  const row = lines[start].l;
  // Every filled cell counts: a row whose first cell is a sign alone fills as many cells as the row above.
  const cells = l.cells.filter((c) => c.text.trim() !== "");
  if (l.page !== pageNo || l.boxedTableMd !== undefined || l.boxedTableEaten || l.sparseRunStart) return false;
  if (wordCellsOf(l).length === 0 || row.cells.length < 2 || cells.length >= row.cells.length) return false;
  const gap = gapAbove(lines, j, pageNo);
  if (gap === undefined || gap < 0) return false;
  // Rows apart: the row's gap to the row above it, or, for the run's first row, its gap to the
  // table line below.
  const below = lines[j + 1]?.kind === "table" ? gapAbove(lines, j + 1, pageNo) : undefined;
  const apart = start > first ? gapAbove(lines, start, pageNo) : below;
  const opensUp = (g: number): boolean => gap < WRAP_TIGHT_SHARE * g && g - gap >= WRAP_GAP_STEP_FS * l.fontSize;
  if (apart === undefined || !opensUp(apart)) return false;
  const under = new Set<number>();
  for (const c of cells) {
    const over = row.cells
      .map((rc, k) => ({ k, o: cellOverlap(c, rc) }))
      .filter((x) => x.o > WRAP_OVERLAP_FS * l.fontSize);
    if (over.length !== 1 || under.has(over[0].k)) return false;
    under.add(over[0].k);
  }
  // Rows set at one even pitch after a wider gap under the header are rows: the lines after this
  // one (a cell wraps onto a few lines at most) must open up to a row gap again.
  for (let k = j + 1; k <= j + MAX_WRAP_LINES; k++) {
    const next = gapAbove(lines, k, pageNo);
    // The page ends: a last line that rows stand apart from, or rows at one pitch to the end.
    if (next === undefined) return k === j + 1;
    if (Math.abs(next - gap) > SAME_GAP_PT) return opensUp(next);
  }
  return false;
}

/** Lines of text that may be part of a row: not formulas, code or contents entries. */
const rowKind = (c: ClassifiedLine): boolean => c.kind === "table" || c.kind === "body" || c.kind === "heading";

/**
 * The end (exclusive) of the run of table lines from `i`; marks wrapped cells with `wrapCont` (one
 * cell) or `bandCont` (several) in place.
 */
function runEnd(lines: readonly ClassifiedLine[], i: number): number {
  const pageNo = lines[i].l.page;
  let j = i + 1;
  let rowStart = i;
  for (; j < lines.length; j++) {
    const last = lines[j - 1].l;
    if (rowKind(lines[j]) && isTightWrap(lines, i, j, rowStart, pageNo)) {
      if (wordCellsOf(lines[j].l).length === 1) lines[j].l.wrapCont = true;
      else lines[j].l.bandCont = true;
      continue;
    }
    rowStart = j;
    if (continuesRun(lines, j, last, pageNo)) continue;
    const l = lines[j].l;
    if (l.page !== pageNo || l.boxedTableMd !== undefined || l.boxedTableEaten) break;
    if (isWrappedCell(l, last)) l.wrapCont = true;
    else return isTrailingRow(lines, i, j) ? j + 1 : j;
  }
  return j;
}

/** The word cells of `l` that start in the run's first column (at its left edge `left`). */
const leadCells = (l: Line, left: number): LineCell[] =>
  wordCellsOf(l).filter((c) => c.x0 <= left + LEAD_START_FS * l.fontSize);

const midLine = (l: Line): number => (l.yTop + l.yBot) / 2;

/** The top and bottom of the first-column text of lines `seq[from..to]`. */
function leadSpan(seq: readonly Line[], from: number, to: number, left: number): [number, number] {
  let top = Infinity;
  let bot = -Infinity;
  for (let k = from; k <= to; k++) {
    const l = seq[k];
    for (const c of leadCells(l, left)) {
      const items = l.items.filter((it) => it.str.trim() !== "" && centreX(it) >= c.x0 && centreX(it) <= c.x1);
      top = Math.min(top, items.length > 0 ? minOf(items, (it) => it.y) : l.yTop);
      bot = Math.max(bot, items.length > 0 ? maxOf(items, (it) => it.y + it.h) : l.yBot);
    }
  }
  return [top, bot];
}

/**
 * A line of first-column text set midway between two lines of one cell of another column, as a
 * cell centred in its row sits when the row's other cell wraps onto an even number of lines: the
 * run's cells are centred in their rows.
 */
function showsCentredCells(seq: readonly Line[], left: number): boolean {
  for (let k = 1; k + 1 < seq.length; k++) {
    const [u, m, d] = [seq[k - 1], seq[k], seq[k + 1]];
    const fs = m.fontSize;
    if (leadCells(m, left).length === 0 || leadCells(u, left).length > 0 || leadCells(d, left).length > 0) continue;
    const pitch = midLine(d) - midLine(u);
    if (pitch <= 0 || pitch > CENTRED_PITCH_FS * fs) continue;
    if (Math.abs(midLine(m) - (midLine(u) + midLine(d)) / 2) > CENTRED_MID_SHARE * pitch) continue;
    const cells = wordCellsOf(m);
    const wrapped = wordCellsOf(u).filter((c) => wordCellsOf(d).some((e) => cellOverlap(c, e) > 0));
    if (wrapped.length > 0 && !wrapped.some((c) => cells.some((e) => cellOverlap(c, e) > 0))) return true;
  }
  return false;
}

/**
 * Rows of lines whose first-column cells are centred in them (indices into `seq`, in order): each
 * row runs from its first line as far below its first-column text as that text lies below the
 * row's top, and must end in the gap between two lines. Lines after the last row that hold no
 * first-column text stay out. Null when the lines do not fall into such rows, or when lines before
 * `firstOut` are left out.
 */
function centredRows(seq: readonly Line[], left: number, firstOut: number): number[][] | null {
  const tol = CENTRED_EDGE_FS * median(seq.map((l) => l.fontSize));
  const rows: number[][] = [];
  let i = 0;
  while (i < seq.length) {
    let keyFrom = i;
    while (keyFrom < seq.length && leadCells(seq[keyFrom], left).length === 0) keyFrom++;
    if (keyFrom === seq.length) break;
    const top = seq[i].yTop;
    let keyTo = keyFrom;
    let end: number;
    for (;;) {
      const [kt, kb] = leadSpan(seq, keyFrom, keyTo, left);
      const bottom = kt + kb - top;
      end = keyTo;
      while (end + 1 < seq.length && midLine(seq[end + 1]) < bottom) end++;
      let further = keyTo;
      for (let k = keyTo + 1; k <= end; k++) if (leadCells(seq[k], left).length > 0) further = k;
      if (further === keyTo) {
        const next = seq[end + 1];
        if (Math.abs(seq[end].yBot - bottom) > tol || (next && next.yTop < bottom - tol)) return null;
        break;
      }
      keyTo = further;
    }
    rows.push(Array.from({ length: end - i + 1 }, (_, k) => i + k));
    i = end + 1;
  }
  return i >= firstOut ? rows : null;
}

/** A line next to the run that may hold a wrapped line of one of its cells. */
function mayWrapInto(c: ClassifiedLine, pageNo: number, left: number): boolean {
  const l = c.l;
  if (!rowKind(c) || l.page !== pageNo || l.boxedTableMd !== undefined || l.boxedTableEaten) return false;
  if (l.matrixRow || l.sparseRunStart || l.sparseSegs) return false;
  return wordCellsOf(l).length > 0 && leadCells(l, left).length === 0;
}

/**
 * Rows at one even pitch whose cells are centred in them: the lines of a wrapped cell stand above
 * and below the row's first cell, so they are folded into its row, taking in the wrapped lines
 * just above the run (from the pulled lines) and just below it. Marks `bandCont` on the lines
 * that continue a row, in place; answers the run and its end, or null when the rows are not so.
 */
function foldCentredRows(
  lines: readonly ClassifiedLine[],
  i: number,
  end: number,
  state: EmissionState,
): { run: Line[]; end: number } | null {
  const run = lines.slice(i, end).map((c) => c.l);
  if (run.length < 2 || run.some((l) => l.wrapCont || l.bandCont || l.matrixRow)) return null;
  const pageNo = run[0].page;
  const left = minValue(run.flatMap((l) => wordCellsOf(l).map((c) => c.x0)));
  const near = (a: Line, b: Line): boolean => b.yTop - a.yBot < CENTRED_NEAR_FS * b.fontSize && b.yTop > a.yTop;
  const pulled = [...state.pulledHeaderLines, ...state.pulledDataLines];
  const above: Line[] = [];
  for (let k = pulled.length - 1; k >= 0 && above.length < MAX_CENTRED_AROUND; k--) {
    const l = pulled[k];
    if (!near(l, above[0] ?? run[0]) || wordCellsOf(l).length === 0 || leadCells(l, left).length > 0) break;
    above.unshift(l);
  }
  const below: Line[] = [];
  for (let k = end; k < lines.length && below.length < MAX_CENTRED_AROUND; k++) {
    if (!mayWrapInto(lines[k], pageNo, left) || !near(below[below.length - 1] ?? run[run.length - 1], lines[k].l))
      break;
    below.push(lines[k].l);
  }
  for (let q = above.length; q >= 0; q--) {
    const seq = [...above.slice(above.length - q), ...run, ...below];
    for (let k = 1; k < seq.length; k++) if (midLine(seq[k]) <= midLine(seq[k - 1])) return null;
    if (!showsCentredCells(seq, left)) continue;
    const rows = centredRows(seq, left, q + run.length);
    if (!rows || !rows.some((r) => r.length > 1)) continue;
    const last = rows[rows.length - 1];
    const used = last[last.length - 1] + 1;
    for (const r of rows) for (const k of r.slice(1)) seq[k].bandCont = true;
    const taken = new Set(seq.slice(0, q));
    state.pulledHeaderLines = state.pulledHeaderLines.filter((l) => !taken.has(l));
    state.pulledDataLines = state.pulledDataLines.filter((l) => !taken.has(l));
    return { run: seq.slice(0, used), end: end + (used - q - run.length) };
  }
  return null;
}

/**
 * A body line of figures right after the run, at the run's own row pitch: the table's last row,
 * whose cells sit closer together than those of the rows above (a long label beside right-aligned
 * figures) so that it was not read as a table line.
 */
function isTrailingRow(lines: readonly ClassifiedLine[], first: number, j: number): boolean {
  const c = lines[j];
  const l = c.l;
  if (c.kind !== "body" || j - first < MIN_PITCH_ROWS) return false;
  if (l.cells.length < 2 || digitCount(l.text) < SANDWICH_MIN_DIGITS || l.text.length >= SANDWICH_MAX_LEN) return false;
  const gaps: number[] = [];
  for (let k = first + 1; k < j; k++)
    if (!lines[k].l.wrapCont && !lines[k].l.bandCont) gaps.push(gapAbove(lines, k, l.page) ?? NaN);
  if (gaps.some((g) => Number.isNaN(g))) return false;
  const gap = gapAbove(lines, j, l.page);
  return gap !== undefined && Math.abs(gap - median(gaps)) <= TRAILING_PITCH_FS * l.fontSize;
}

/** The horizontal extent of the table lines (and sandwiched lines) from `i`. */
function runExtent(lines: readonly ClassifiedLine[], i: number): Interval {
  const pageNo = lines[i].l.page;
  let x0 = lines[i].l.x0;
  let x1 = lines[i].l.x1;
  for (let j = i + 1; j < lines.length && continuesRun(lines, j, lines[j - 1].l, pageNo); j++) {
    x0 = Math.min(x0, lines[j].l.x0);
    x1 = Math.max(x1, lines[j].l.x1);
  }
  return { x0, x1 };
}

/** A dateline: a date at the end, far from the text before it across a wide gap. */
function isDateline(l: Line, extent: Interval): boolean {
  const filled = l.cells.filter((c) => c.text.trim() !== "");
  if (filled.length < 2 || l.items.length < 2 || !DATE_TEXT_RE.test(filled[filled.length - 1].text)) return false;
  const blocks = rowBlocks(l.items);
  const width = extent.x1 - extent.x0;
  for (let k = 1; k < blocks.length; k++) {
    const gap = blocks[k].x0 - blocks[k - 1].x1;
    const mid = ((blocks[k].x0 + blocks[k - 1].x1) / 2 - extent.x0) / width;
    if (gap > DATELINE_GAP_SHARE * width && mid >= DATELINE_MID_MIN && mid <= DATELINE_MID_MAX) return true;
  }
  return false;
}

/** A caption line at or above `k` in the paragraph, walking up while the lines stay close. */
function captionAbove(pending: readonly Line[], k: number): boolean {
  for (let m = k; m >= 0; m--) {
    if (FIGURE_CAPTION_RE.test(pending[m].text)) return true;
    const above = pending[m - 1];
    if (!above || pending[m].yTop - above.yBot > PULL_GAP_FS * pending[m].fontSize) return false;
  }
  return false;
}

/**
 * Takes up to three lines from the end of the pending paragraph as header (and leading data) rows
 * of the table that starts at `lines[i]`. Changes `state`.
 */
export function pullTableHeaderLines(
  lines: readonly ClassifiedLine[],
  i: number,
  state: EmissionState,
  _ctx: AssemblyContext,
): void {
  const x = lines[i].l;
  const pending = state.pendingParagraph;
  if (pending.length === 0 || x.matrixRow) return;
  const extent = runExtent(lines, i);
  const taken: Line[] = [];
  let below = x;
  for (let k = pending.length - 1; k >= 0 && taken.length < MAX_PULLED; k--) {
    const l = pending[k];
    const numbers = numberCount(l.text);
    const ok =
      l.page === x.page &&
      !captionAbove(pending, k) &&
      l.text.length <= (numbers >= 2 ? PULL_MAX_LEN_NUMBERS : PULL_MAX_LEN) &&
      (numbers >= 2 || !PULL_END_RE.test(l.text)) &&
      below.yTop - l.yBot <= PULL_GAP_FS * l.fontSize &&
      cellOverlap(l, extent) > 0 &&
      !isDateline(l, extent);
    if (!ok) break;
    taken.unshift(l);
    below = l;
  }
  if (taken.length === 0) return;
  pending.splice(pending.length - taken.length);
  let split = taken.length;
  while (split > 0 && numberCount(taken[split - 1].text) >= 2) split--;
  state.pulledHeaderLines = taken.slice(0, split);
  state.pulledDataLines = taken.slice(split);
}

/** The table lines that follow `lines[i]` on its page, `lines[i]` first. */
function tableLinesFrom(lines: readonly ClassifiedLine[], i: number): Line[] {
  const out: Line[] = [];
  for (let j = i; j < lines.length && lines[j].kind === "table" && lines[j].l.page === lines[i].l.page; j++) {
    const l = lines[j].l;
    if (l.boxedTableMd !== undefined || l.boxedTableEaten || l.matrixRow || l.sparseSegs) break;
    out.push(l);
  }
  return out;
}

/**
 * A header row set in bold reads as a heading: a heading line at the table's own size right above
 * a run of table lines, whose words fall into two or more of the run's columns, is the run's first
 * row. Changes kinds in `lines`.
 */
export function markHeaderRowsOverRuns(lines: ClassifiedLine[]): void {
  for (let i = 1; i < lines.length; i++) {
    const h = lines[i - 1];
    const x = lines[i].l;
    if (lines[i].kind !== "table" || h.kind !== "heading" || h.l.banner || h.l.page !== x.page) continue;
    const gap = x.yTop - h.l.yBot;
    if (gap > PULL_GAP_FS * x.fontSize || gap < -HEADER_ROW_OVERLAP_FS * x.fontSize) continue;
    if (h.l.fontSize > HEADER_ROW_SIZE * x.fontSize || PULL_END_RE.test(h.l.text.trim())) continue;
    const run = tableLinesFrom(lines, i);
    if (run.length < MIN_HEADED_ROWS) continue;
    const plain = buildTableGrid(run);
    const headed = buildTableGrid([h.l, ...run]);
    if (!plain || !headed || headed[0].length !== plain[0].length) continue;
    // One spaced group of words over each column: a heading's words run on.
    if (spacedPieces(h.l).length !== plain[0].length) continue;
    const filled = headed[0].filter((t) => ALNUM_RE.test(t)).length;
    if (filled >= MIN_HEADER_CELLS && filled >= HEADER_ROW_FILL * headed[0].length) h.kind = "table";
  }
}

/** Matrix sheets: each line a row of its cells. */
function emitMatrix(run: readonly Line[], state: EmissionState, ctx: AssemblyContext): void {
  const width = maxOf(run, (l) => l.cells.length);
  const rows = run.map((l) => {
    const texts = l.cells.map((c) => c.text);
    const fill = l.matrixRow && texts.length === 1 && texts[0] !== "" ? texts[0] : "";
    while (texts.length < width) texts.push(fill);
    return texts;
  });
  emitUnusedPulled(state, ctx);
  pushTable(state, ctx, renderPipeTable(rows), run);
}

/** A copy of the line holding only its cells and items centred inside (lo, hi). */
function sliceLine(l: Line, lo: number, hi: number): Line | null {
  const inside = (m: number): boolean => m > lo && m < hi;
  const cells = l.cells.filter((c) => inside((c.x0 + c.x1) / 2));
  if (!cells.some(isWordCell)) return null;
  const copy: Line = {
    ...l,
    cells,
    items: l.items.filter((it) => inside(centreX(it))),
    x0: minOf(cells, (c) => c.x0),
    x1: maxOf(cells, (c) => c.x1),
    text: cells
      .map((c) => c.text)
      .join(" ")
      .trim(),
  };
  delete copy.sparseSegs;
  delete copy.sparseHeaderNames;
  delete copy.sparseSubHeader;
  delete copy.richText;
  return copy;
}

/** Marks (in place: the slice holds copies) one-cell lines that continue a cell of the line above. */
function markSliceWraps(slice: Line[]): void {
  const left = minValue(slice.flatMap((l) => wordCellsOf(l).map((c) => c.x0)));
  for (let k = 1; k < slice.length; k++) {
    const l = slice[k];
    const prev = slice[k - 1];
    const cells = wordCellsOf(l);
    const fs = l.fontSize;
    if (cells.length !== 1 || cells[0].x0 <= left + SLICE_WRAP_RIGHT_FS * fs) continue;
    if (l.yTop - prev.yBot >= SLICE_WRAP_GAP_FS * fs) continue;
    const over = wordCellsOf(prev).filter((c) => cellOverlap(cells[0], c) > WRAP_OVERLAP_FS * fs);
    if (over.length !== 1) continue;
    const boxes = CHECK_BOX_RE.test(cells[0].text) && CHECK_BOX_ANY_RE.test(over[0].text);
    if (boxes || Math.abs(cells[0].x0 - over[0].x0) <= SLICE_WRAP_START_FS * fs) l.wrapCont = true;
  }
}

/** Tables side by side: one table per slice between the cuts; false when the lines do not split. */
function emitSideBySide(run: readonly Line[], state: EmissionState, ctx: AssemblyContext): boolean {
  if (run.length < MIN_PARALLEL_LINES) return false;
  const all = [...state.pulledHeaderLines, ...state.pulledDataLines, ...run];
  const cuts = findParallelCuts(all);
  if (!cuts) return false;
  const bounds = [-Infinity, ...cuts.cuts, Infinity];
  const sparse = run.find((l) => l.sparseSegs !== undefined);
  const out: { title?: string; md: string; lines: Line[] }[] = [];
  for (let s = 0; s + 1 < bounds.length; s++) {
    const lo = bounds[s];
    const hi = bounds[s + 1];
    const origin = new Map<Line, Line>();
    let titled: Line | undefined;
    const slice: Line[] = [];
    for (const l of all) {
      const copy = sliceLine(l, lo, hi);
      if (!copy) continue;
      origin.set(copy, l);
      if (l === cuts.titleRow) titled = copy;
      slice.push(copy);
    }
    if (slice.length < 2) return false;
    markSliceWraps(slice);
    const segs = (sparse?.sparseSegs ?? []).filter((g) => {
      const m = (g.x0 + g.x1) / 2;
      return m > lo && m < hi;
    });
    let bands: ColumnBand[] | undefined;
    if (segs.length >= 2) bands = segs;
    else {
      const detected = detectTableColumns(slice);
      if (detected && detected.length >= 2) bands = detected;
    }
    const grid = buildTableGrid(slice, undefined, marksOf(slice, ctx, origin), bands);
    if (!grid) return false;
    const rows = titled && slice[0] === titled && grid.length >= MIN_TITLED_ROWS ? grid.slice(1) : grid;
    const entry: { title?: string; md: string; lines: Line[] } = { md: renderPipeTable(rows), lines: slice };
    if (titled) entry.title = titled.cells.map((c) => c.text).join(" ");
    out.push(entry);
  }
  if (out.length < 2) return false;
  for (const t of out) {
    if (t.title !== undefined) pushPara(state, ctx, `**${t.title}**`, t.lines, false);
    pushTable(state, ctx, t.md, t.lines);
  }
  state.pulledHeaderLines = [];
  state.pulledDataLines = [];
  return true;
}

/** A sparse table over its marked segments; false when its grid fails. */
function emitSparse(run: readonly Line[], state: EmissionState, ctx: AssemblyContext): boolean {
  if (run.length < 2) return false;
  const s = run.find((l) => l.sparseSegs !== undefined);
  if (!s?.sparseSegs) return false;
  // Header names stand at the table's top: rows of the run above the line the table grew from
  // keep their own text, and the line the names were read from stays a row.
  const at = run.indexOf(s);
  const headed = !run.slice(0, at).some((l) => l !== s.sparseSubHeader && wordCellsOf(l).length > 0);
  const gridLines = run.filter((l) => l === s || ((!headed || l !== s.sparseSubHeader) && wordCellsOf(l).length > 0));
  if (gridLines.length < 2) return false;
  const grid = buildTableGrid(gridLines, undefined, marksOf(gridLines, ctx), s.sparseSegs);
  if (!grid) return false;
  let rows: CellGrid = grid;
  const names = headed ? s.sparseHeaderNames : undefined;
  if (names && names.length === grid[0].length) rows = s.sparseRunStart ? [names, ...grid] : [names, ...grid.slice(1)];
  emitUnusedPulled(state, ctx);
  pushTable(state, ctx, renderPipeTable(rows), gridLines, linesRect(run));
  return true;
}

const subscriptTex = (base: string, index: string): string => `$${base}_{${index}}$`;

/** Empty header cells take the text of the header line's cell nearest to their column. */
function fillHeaderGaps(rows: string[][], headers: readonly Line[], bands: readonly ColumnBand[]): void {
  rows.forEach((row, r) => {
    row.forEach((t, k) => {
      if (t !== "" || !bands[k]) return;
      const centre = (bands[k].x0 + bands[k].x1) / 2;
      let best: LineCell | undefined;
      let bestDist = Infinity;
      for (const c of headers[r].cells) {
        const dist = centre < c.x0 ? c.x0 - centre : centre > c.x1 ? centre - c.x1 : 0;
        if (c.text !== "" && dist < bestDist) {
          best = c;
          bestDist = dist;
        }
      }
      if (best && bestDist <= HEADER_FILL_SHARE * (bands[k].x1 - bands[k].x0)) row[k] = best.text;
    });
  });
}

/** Several header rows as one: a small second row under a letter makes a subscript. */
function combineHeaderRows(rows: readonly string[][], headers: readonly Line[]): string[] {
  const small = rows.length === 2 && headers[1].fontSize <= SUBSCRIPT_SIZE * headers[0].fontSize;
  return rows[0].map((_, k) => {
    const texts = rows.map((row) => row[k] ?? "");
    if (small && SUBSCRIPT_BASE_RE.test(texts[0]) && SUBSCRIPT_INDEX_RE.test(texts[1])) {
      return subscriptTex(texts[0], texts[1]);
    }
    return texts.filter((t) => t !== "").join(" ");
  });
}

/** A row with digits in two or more cells, a leading column number "(n)" aside. */
function isNumericRow(row: readonly string[]): boolean {
  const cols = row.length;
  const withDigits = row.filter((t) => {
    const m = COLUMN_NUMBER_RE.exec(t);
    const rest = m && Number(m[1]) <= cols ? t.slice(m[0].length) : t;
    return /\d/.test(rest);
  });
  return withDigits.length >= 2;
}

/** Two header rows over numeric rows merge cell by cell. */
function mergeHeaderRows(rows: CellGrid): CellGrid {
  let out = rows;
  while (out.length >= MIN_MERGE_ROWS && !isNumericRow(out[0]) && !isNumericRow(out[1])) {
    const others = out.slice(2);
    if (others.filter(isNumericRow).length < NUMERIC_ROW_SHARE * others.length) break;
    const merged = out[0].map((a, k) => {
      const b = out[1][k] ?? "";
      if (a !== "" && b !== "" && SUBSCRIPT_BASE_RE.test(a) && SUBSCRIPT_INDEX_RE.test(b)) return subscriptTex(a, b);
      return [a, b].filter((t) => t !== "").join(" ");
    });
    out = [merged, ...others];
  }
  return out;
}

/** Lines that make no table: a hard-broken paragraph when they read as figures, else paragraph text. */
function flushTableLines(from: readonly Line[], state: EmissionState, ctx: AssemblyContext, before: boolean): void {
  if (from.length === 0) return;
  const figures = from.filter(
    (l) =>
      numberCount(l.text, FLUSH_NUMBER_RE) >= 2 || l.cells.filter((c) => c.text !== "").length >= NUMBER_PARA_CELLS,
  );
  if (from.length >= MIN_NUMBER_PARA_LINES && figures.length >= from.length / 2) {
    pushHardBreakPara(state, ctx, from);
    return;
  }
  appendAll(state.pendingParagraph, from);
  // Lines printed before a table are written before it.
  if (before) flushParagraph(state, ctx);
}

/** A line's words grouped where they stand apart by more than a word space, each group's text. */
function spacedPieces(l: Line): string[] {
  const items = l.items.filter((it) => it.str.trim() !== "").sort((a, b) => a.x - b.x);
  const pieces: TextItem[][] = [];
  let right = -Infinity;
  for (const it of items) {
    if (pieces.length === 0 || it.x - right > HEADER_PIECE_GAP_FS * l.fontSize) pieces.push([]);
    pieces[pieces.length - 1].push(it);
    right = Math.max(right, it.x + it.w);
  }
  return pieces.map((p) => cellTextFromItems(p, l.fontSize));
}

/**
 * A header line set apart from the columns below it (shifted, or centred over columns of other
 * widths) leaves cells of the grid empty; when its words stand in exactly as many spaced groups as
 * the data has columns, each group heads one column, in order.
 */
function headerBySpacing(header: Line, data: readonly Line[]): CellGrid | null {
  const body = buildTableGrid(data);
  const names = spacedPieces(header);
  if (!body || names.length !== body[0].length) return null;
  return [names, ...body];
}

/** A plain grid over the run, with header rows pulled from the paragraph above when they fit. */
function emitPlainGrid(run: readonly Line[], state: EmissionState, ctx: AssemblyContext): void {
  const headers = state.pulledHeaderLines;
  const data = [...state.pulledDataLines, ...run];
  state.pulledHeaderLines = [];
  state.pulledDataLines = [];
  let grid: CellGrid | null = null;
  let usedHeaders = false;
  if (headers.length > 0) {
    const bands: ColumnBand[] = [];
    grid = buildTableGrid([...headers, ...data], bands);
    if (grid) {
      usedHeaders = true;
      let rows = grid.map((row) => [...row]);
      const head = rows.slice(0, headers.length);
      if (head.length >= 2) {
        fillHeaderGaps(head, headers, bands);
        rows = [combineHeaderRows(head, headers), ...rows.slice(headers.length)];
      }
      grid = rows;
    }
  }
  if (!grid) grid = buildTableGrid(data);
  if (grid && grid[0].some((t) => t === "")) {
    const head = usedHeaders ? (headers.length === 1 ? headers[0] : undefined) : data[0];
    const rest = usedHeaders ? data : data.slice(1);
    if (head && rest.length >= MIN_HEADED_ROWS) grid = headerBySpacing(head, rest) ?? grid;
  }
  if (grid) {
    if (!usedHeaders && headers.length > 0) pushHardBreakPara(state, ctx, headers);
    const from = usedHeaders ? [...headers, ...data] : data;
    pushTable(state, ctx, renderPipeTable(mergeHeaderRows(grid)), from);
    return;
  }
  const all = [...headers, ...data];
  const coupled = all.filter((l) => l.coupled).length;
  if (coupled >= MIN_COUPLED && all.length >= MIN_SLICE_SEARCH) {
    for (let len = all.length - 1; len >= 2; len--) {
      for (let start = 0; start + len <= all.length; start++) {
        const slice = all.slice(start, start + len);
        const sliceGrid = buildTableGrid(slice);
        if (!sliceGrid) continue;
        flushTableLines(all.slice(0, start), state, ctx, true);
        pushTable(state, ctx, renderPipeTable(sliceGrid), slice);
        flushTableLines(all.slice(start + len), state, ctx, false);
        return;
      }
    }
  }
  flushTableLines(all, state, ctx, false);
}

/**
 * Emits the run of table lines that starts at `lines[i]` and answers the index after it. Sets
 * `wrapCont` on wrapped-cell lines of the run in place. Changes `state`.
 */
export function emitTableRun(
  lines: readonly ClassifiedLine[],
  i: number,
  state: EmissionState,
  ctx: AssemblyContext,
): number {
  const found = runEnd(lines, i);
  const centred = foldCentredRows(lines, i, found, state);
  const end = centred?.end ?? found;
  const run = centred?.run ?? lines.slice(i, end).map((c) => c.l);
  if (run.some((l) => l.matrixRow)) {
    emitMatrix(run, state, ctx);
    return end;
  }
  if (emitSideBySide(run, state, ctx) || emitSparse(run, state, ctx)) return end;
  const authorsEnd = emitAuthorBlock(lines, i, end, state, ctx);
  if (authorsEnd >= 0) return authorsEnd;
  emitPlainGrid(run, state, ctx);
  return end;
}

/** A table that a page break cuts ends in this share of its page's height or below. */
const CUT_TABLE_BOTTOM_SHARE = 0.75;

/**
 * A table that a page break cuts in two, its header row set again at the top of the next page (as
 * browsers print a table's head on each page), is one table: the second block's rows join the
 * first's. The blocks stand next to each other on consecutive pages with one header row, and the
 * first reaches down to its page's foot. Prunes `blocks` in place and corrects the table count.
 */
export function joinTablesAcrossPages(
  blocks: MarkdownBlock[],
  pageHeights: ReadonlyMap<number, number>,
  ctx: AssemblyContext,
): void {
  for (let i = blocks.length - 1; i > 0; i--) {
    const [a, b] = [blocks[i - 1], blocks[i]];
    if (a.type !== "table" || b.type !== "table" || b.page !== a.page + 1) continue;
    const height = pageHeights.get(a.page) ?? 0;
    if (a.rect[1] + a.rect[3] < CUT_TABLE_BOTTOM_SHARE * height) continue;
    const [headA, ruleA, ...rowsA] = a.md.split("\n");
    const [headB, ruleB, ...rowsB] = b.md.split("\n");
    if (rowsA.length === 0 || rowsB.length === 0 || headA !== headB || ruleA !== ruleB) continue;
    a.md = [headA, ruleA, ...rowsA, ...rowsB].join("\n");
    blocks.splice(i, 1);
    ctx.stats.tables--;
  }
}
