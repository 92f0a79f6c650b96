// Two tests that tell when what looks like one table is several: tables printed side by side
// (each with its own label column), and one table holding stacked breakdowns that each close
// at 100%.
import { appendAll, maxOf, median, midX, minOf } from "../shared/geometry";
import { fontSizeOr10 } from "../shared/params";
import { ALNUM_RE, type CellGrid } from "./table-inference";
import type { Line, LineCell } from "./types";
import { LAYOUT_PARAMS } from "./params";
import { NUMERIC_CELL_RE, PERCENT_RE, SMALL_NUMBER_RE } from "../shared/patterns";

export interface ParallelCuts {
  /** x positions between neighbouring tables, ascending. */
  cuts: number[];
  /** The line holding one title per table. */
  titleRow: Line | null;
}

const SMALL_LEADING_NUMBER_RE = /^(\d{1,2})(\s|$)/;

const MIN_LINES = 3;
const MIN_CELLS = 8;
const MAX_CUTS = 3;
/** In font sizes: the least width of the whole block, the margin a cut keeps from its edges. */
const MIN_BLOCK_WIDTH = 14;
const EDGE_MARGIN = 4;
const MIN_CUT_GAP = 1.2;
const MIN_CUT_GAP_PT = 9;
/** Cells starting this far (font sizes) after a gap are the ones that follow it. */
const FOLLOW_REACH = 2.5;
const MIN_SLICE_CELLS = 4;
/** Left-column cells start within this (font sizes) of a slice's left edge. */
const LEFT_COLUMN = 1.5;
/** A value cell starts at least this far (font sizes) from a slice's left edge. */
const VALUE_OFFSET = 3;
const MAX_TITLE_LEN = 40;
const RISING_SHARE = 0.8;

const hasContent = (c: LineCell) => ALNUM_RE.test(c.text);
const isNumericCell = (c: LineCell) => NUMERIC_CELL_RE.test(c.text);
/** Row numbers and row names: not numeric, or a number of one or two digits. */
const isLabelCell = (c: LineCell) => !isNumericCell(c) || SMALL_NUMBER_RE.test(c.text.trim());
const mostly = (cells: readonly LineCell[], test: (c: LineCell) => boolean) =>
  cells.filter(test).length > cells.length / 2;

interface Slice {
  lo: number;
  hi: number;
  /** Left edge of the slice's first column. */
  start: number;
  leftColumn: LineCell[];
}

const inSlice = (s: { lo: number; hi: number }, c: LineCell) => midX(c) > s.lo && midX(c) < s.hi;

/** Gaps between cells, swept left to right, that no cell covers. */
function emptyStretches(cells: readonly LineCell[]): { x0: number; x1: number }[] {
  const sorted = [...cells].sort((a, b) => a.x0 - b.x0);
  const out: { x0: number; x1: number }[] = [];
  let edge = sorted[0].x1;
  for (const c of sorted.slice(1)) {
    if (c.x0 > edge) out.push({ x0: edge, x1: c.x0 });
    edge = Math.max(edge, c.x1);
  }
  return out;
}

function numberedLabels(slice: Slice): boolean {
  const nums = slice.leftColumn
    .map((c) => SMALL_LEADING_NUMBER_RE.exec(c.text.trim()))
    .filter((m): m is RegExpExecArray => m !== null)
    .map((m) => Number(m[1]));
  if (nums.length < 3 || nums.length < slice.leftColumn.length / 2.5) return false;
  const pairs = nums.length - 1;
  const rising = nums.slice(1).filter((n, i) => n >= nums[i] || n <= 2).length;
  return rising >= RISING_SHARE * pairs;
}

/** Cuts between tables printed side by side, or null when the lines are one table. */
export function findParallelCuts(lines: readonly Line[]): ParallelCuts | null {
  if (lines.length < MIN_LINES) return null;
  const lineCells = lines.map((l) => l.cells.filter(hasContent));
  const cells = lineCells.flat();
  if (cells.length < MIN_CELLS) return null;
  const fs = fontSizeOr10(median(lines.map((l) => l.fontSize)));
  const left = minOf(cells, (c) => c.x0);
  const right = maxOf(cells, (c) => c.x1);
  if (right - left < MIN_BLOCK_WIDTH * fs) return null;

  const cuts: number[] = [];
  for (const gap of emptyStretches(cells)) {
    if (gap.x1 - gap.x0 < Math.max(MIN_CUT_GAP * fs, MIN_CUT_GAP_PT)) continue;
    if (gap.x0 < left + EDGE_MARGIN * fs || gap.x1 > right - EDGE_MARGIN * fs) continue;
    const following = cells.filter((c) => c.x0 >= gap.x1 - 1 && c.x0 <= gap.x1 + FOLLOW_REACH * fs);
    if (following.length >= 3 && mostly(following, isLabelCell)) cuts.push((gap.x0 + gap.x1) / 2);
  }
  if (cuts.length === 0 || cuts.length > MAX_CUTS) return null;

  const bounds = [left - 1, ...cuts, right + 1];
  const slices: Slice[] = [];
  for (let i = 0; i + 1 < bounds.length; i++) {
    const range = { lo: bounds[i], hi: bounds[i + 1] };
    const own = cells.filter((c) => inSlice(range, c));
    if (own.length < MIN_SLICE_CELLS) return null;
    const start = minOf(own, (c) => c.x0);
    const leftColumn = own.filter((c) => c.x0 <= start + LEFT_COLUMN * fs);
    if (leftColumn.length < 3 || !mostly(leftColumn, isLabelCell)) return null;
    if (!own.some((c) => c.x0 >= start + VALUE_OFFSET * fs)) return null;
    const perLine = lineCells.map((lc) => lc.filter((c) => inSlice(range, c)));
    const labelled = perLine.filter(
      (lc) => lc.some((c) => c.x0 <= start + LEFT_COLUMN * fs) && lc.some((c) => c.x0 >= start + VALUE_OFFSET * fs),
    );
    if (labelled.length < 2 || perLine.filter((lc) => lc.length > 0).length < 3) return null;
    slices.push({ ...range, start, leftColumn });
  }

  const firstIndex = lineCells.findIndex((lc) => lc.length > 0);
  const first = lineCells[firstIndex];
  const perSlice = slices.map((s) => first.filter((c) => inSlice(s, c)));
  const titled =
    first.length === slices.length &&
    perSlice.every(
      (own, i) =>
        own.length === 1 &&
        !/\d/.test(own[0].text) &&
        own[0].text.length <= MAX_TITLE_LEN &&
        Math.abs(own[0].x0 - slices[i].start) <= LEFT_COLUMN * fs,
    );
  const headed = perSlice.every((own) => own.length >= 2 && mostly(own, (c) => !isNumericCell(c)));
  if (!slices.every(numberedLabels) && !titled && !headed) return null;
  return { cuts, titleRow: titled ? lines[firstIndex] : null };
}

const MIN_STACKED_ROWS = 6;
const MIN_PERCENT_ROWS = 4;
const MIN_PERCENT_SHARE = 0.6;
const MIN_SEGMENT_ROWS = 3;

/** The stacked breakdowns of one table, each closed by a row at 100%; the table alone when none. */
export function splitStackedPercentBreakdown(rows: CellGrid): CellGrid[] {
  if (rows.length < MIN_STACKED_ROWS || rows[0].length < 2) return [rows];
  const lastIndex = rows[0].length - 1;
  const lastCell = (row: readonly string[]) => row[lastIndex] ?? "";
  const isBlank = (row: readonly string[]) => row.every((c) => c.trim() === "");
  const percent = (row: readonly string[]) => {
    const m = PERCENT_RE.exec(lastCell(row));
    return m ? Number(m[1]) : null;
  };
  const body = rows.slice(1).filter((r) => !isBlank(r));
  const withPercent = body.filter((r) => percent(r) !== null).length;
  if (withPercent < MIN_PERCENT_ROWS || withPercent < MIN_PERCENT_SHARE * body.length) return [rows];

  const closing: number[] = [];
  rows.forEach((r, i) => {
    const p = percent(r);
    if (i > 0 && p !== null && p >= LAYOUT_PARAMS.closingPercentMin && p <= LAYOUT_PARAMS.closingPercentMax)
      closing.push(i);
  });
  if (closing.length < 2) return [rows];

  const segments: CellGrid[] = [];
  let from = 0;
  for (const close of closing) {
    segments.push(rows.slice(from, close + 1));
    from = close + 1;
  }
  appendAll(segments[segments.length - 1], rows.slice(from));
  const kept = segments.map((seg) => seg.filter((r) => !isBlank(r)));
  const headerLike = (row: readonly string[]) => lastCell(row).trim() !== "" && !/\d/.test(lastCell(row));
  if (kept.some((seg, i) => seg.length < MIN_SEGMENT_ROWS || (i > 0 && !headerLike(seg[0])))) return [rows];
  return kept;
}
