// Tables without ruling: table-like areas of a page, the text columns of a run of lines, and the
// grid of cell texts those lines make (or a refusal when they are prose after all).
import type { TextItem } from "../extract/types";
import type { Interval, Line, LineCell } from "./types";
import { groupRows, rowBlocks } from "./rows";
import { fontSizeOr10 } from "../shared/params";
import { cellTex, cellTextFromItems, isFormulaCell } from "./table-cells";
import { joinCellText } from "./grid-tables";
import {
  appendAll,
  lineBox,
  maxBottom,
  maxOf,
  maxRight,
  minOf,
  minX,
  minY,
  median,
  rectFromBox,
  unionBox,
  type Box,
  type Rect,
} from "../shared/geometry";
import { charClass, isCjkChar } from "../shared/scripts";
import { isBlankItem, isNumericText } from "../shared/text-folding";
import { medianFontSize } from "./font-sizes";

/** The x-extent of one text column of a table; band lists run left to right without overlap. */
export type ColumnBand = Interval;

/** One row of cell texts per line, one cell per band; "" is an empty cell. */
export type CellGrid = string[][];

/** A letter or digit of the scripts a cell is read in; a cell with one "has content". */
export const ALNUM_RE = new RegExp(
  `[0-9${charClass("basicLatin", "latinExtended", "greek", "cyrillic", "kana", "cjkExtensionA", "cjkUnified", "hangul", "cjkCompatibility")}]`,
);

/** One numeric token of a run of numbers set with single spaces ("12 345 6.7%"). */
export const SPACED_NUMBER_TOKEN_RE = /^[$€£¥(]?[\d.,:%×·+\-–—*†‡/]*\d[\d.,:%×·+\-–—*†‡/]*\)?$/;
/** One number whose thousands are set apart by spaces ("14 641", "1 250 000,5"): one value. */
const DIGIT_GROUPED_NUMBER_RE = /^[$€£¥(+\-–]?\d{1,3}(?: \d{3})+(?:[.,]\d+)?%?\)?$/;

const hasContent = (text: string): boolean => ALNUM_RE.test(text);

const MIN_RECT_ITEMS = 12;
const MIN_RECT_ROWS = 3;
const BLOCK_GAP = 0.9;
const ROW_GAP = 2;
const MAX_BLOCK_SHARE = 0.35;
const MIN_CHANNELS = 3;
const CHANNEL_STEPS = 240;
const MIN_CHANNEL = 0.6;
const WHITE_ROW_SHARE = 0.7;

interface BlockRow {
  top: number;
  bottom: number;
  blocks: Interval[];
  fs: number;
  left: number;
  right: number;
}

function blockRow(row: TextItem[]): BlockRow {
  const items = [...row].sort((a, b) => a.x - b.x);
  const fs = medianFontSize(items);
  const blocks: Interval[] = [];
  for (const it of items) {
    const cur = blocks[blocks.length - 1];
    if (!cur || it.x > cur.x1 + BLOCK_GAP * fs) blocks.push({ x0: it.x, x1: it.x + it.w });
    else cur.x1 = Math.max(cur.x1, it.x + it.w);
  }
  return {
    top: minY(items),
    bottom: maxBottom(items),
    blocks,
    fs,
    left: items[0].x,
    right: blocks[blocks.length - 1].x1,
  };
}

/** Stretches between start and end that most rows leave white, at least a channel wide. */
export function countWhiteChannels(rows: readonly BlockRow[], start: number, end: number): number {
  const step = Math.max(1, (end - start) / CHANNEL_STEPS);
  const minWidth = MIN_CHANNEL * fontSizeOr10(median(rows.map((r) => r.fs)));
  const need = Math.ceil(WHITE_ROW_SHARE * rows.length);
  let channels = 0;
  let width = 0;
  // Count steps by index so that rounding cannot drop the sample at the end.
  const n = Math.floor((end - start) / step + 1e-9);
  for (let i = 0; i <= n; i++) {
    const x = start + i * step;
    const white = rows.filter((r) => !r.blocks.some((b) => b.x0 <= x && x <= b.x1)).length >= need;
    if (white) {
      width += step;
    } else {
      if (width >= minWidth) channels++;
      width = 0;
    }
  }
  if (width >= minWidth) channels++;
  return channels;
}

/** A row made only of blocks this wide (share of the text's width) is prose: columns of text side by side. */
function isProseRow(row: BlockRow, span: number): boolean {
  return row.blocks.every((b) => b.x1 - b.x0 >= MAX_BLOCK_SHARE * span);
}

/**
 * The parts of a run of rows between stretches of prose rows. Two columns of prose set right under
 * a table are rows of two blocks too; in the table's run they either swallow it (its narrow cells
 * keep the median low) or lose it its white channels.
 */
function withoutProseStretches(run: readonly BlockRow[], span: number): BlockRow[][] {
  const parts: BlockRow[][] = [[]];
  for (let k = 0; k < run.length;) {
    let end = k;
    while (end < run.length && isProseRow(run[end], span)) end++;
    if (end - k >= MIN_RECT_ROWS) {
      parts.push([]);
      k = end;
    } else {
      for (; k <= end && k < run.length; k++) parts[parts.length - 1].push(run[k]);
    }
  }
  return parts.filter((p) => p.length > 0);
}

export function detectTableRects(items: readonly TextItem[], _pageW?: number, _pageH?: number): Box[] {
  if (items.length < MIN_RECT_ITEMS) return [];
  const rows = groupRows(items)
    .filter((row) => row.length >= 2)
    .map(blockRow);
  if (rows.length < MIN_RECT_ROWS) return [];
  const span = maxOf(rows, (r) => r.right) - minOf(rows, (r) => r.left);
  const rects: Box[] = [];
  for (let i = 0; i < rows.length;) {
    if (rows[i].blocks.length < 2) {
      i++;
      continue;
    }
    let j = i + 1;
    while (
      j < rows.length &&
      rows[j].blocks.length >= 2 &&
      rows[j].top < rows[j - 1].bottom + ROW_GAP * Math.max(rows[j].fs, rows[j - 1].fs)
    ) {
      j++;
    }
    for (const run of withoutProseStretches(rows.slice(i, j), span)) {
      if (run.length < MIN_RECT_ROWS) continue;
      const left = minOf(run, (r) => r.left);
      const right = maxOf(run, (r) => r.right);
      const blockWidths = run.flatMap((r) => r.blocks.map((b) => b.x1 - b.x0));
      if (
        median(blockWidths) < MAX_BLOCK_SHARE * (right - left) &&
        countWhiteChannels(run, left + 1, right - 1) >= MIN_CHANNELS
      ) {
        rects.push({ x0: left, y0: run[0].top, x1: right, y1: run[run.length - 1].bottom });
      }
    }
    i = j;
  }
  return rects;
}

/**
 * Items holding several space-separated numbers become one item per number; the input comes back
 * when none does. A number whose digit groups are spaced apart is one number, not several.
 */
export function splitSpacedNumbers(items: TextItem[]): TextItem[] {
  let out: TextItem[] | null = null;
  items.forEach((it, i) => {
    const parts = it.str.includes(" ") && !DIGIT_GROUPED_NUMBER_RE.test(it.str) ? it.str.split(" ") : [];
    if (parts.length < 2 || parts.some((p) => p === "" || !SPACED_NUMBER_TOKEN_RE.test(p))) {
      out?.push(it);
      return;
    }
    out ??= items.slice(0, i);
    const charW = it.w / it.str.length;
    let before = 0;
    for (const part of parts) {
      out.push({ ...it, str: part, x: it.x + before * charW, w: part.length * charW });
      before += part.length + 1;
    }
  });
  return out ?? items;
}

const MIN_GAP = 0.4;
const CELL_REACH = 0.5;
const CELL_SIDE_TOL = 0.5;
const MIN_PIECE = 0.01;
const MIN_BAND = 0.1;
const MAX_HEADER_SKIP = 2;

/** Cuts a sweep gap where line cells reach into it and keeps the stretches no cell sits across. */
function refineGap(gap: Interval, cells: readonly LineCell[], minWidth: number): Interval[] {
  const inside = cells.filter((c) => c.x1 > gap.x0 + CELL_REACH && c.x0 < gap.x1 - CELL_REACH);
  const cuts = [gap.x0, gap.x1];
  for (const c of inside) {
    for (const e of [c.x0, c.x1]) if (e > gap.x0 && e < gap.x1) cuts.push(e);
  }
  cuts.sort((a, b) => a - b);
  const out: Interval[] = [];
  let open: Interval | null = null;
  const close = () => {
    if (open && open.x1 - open.x0 >= minWidth) out.push(open);
    open = null;
  };
  for (let k = 1; k < cuts.length; k++) {
    const start = cuts[k - 1];
    const end = cuts[k];
    if (end - start < MIN_PIECE) continue;
    const free = inside.every(
      (c) =>
        c.x1 <= start + CELL_SIDE_TOL ||
        c.x0 >= end - CELL_SIDE_TOL ||
        (c.x0 <= start - CELL_SIDE_TOL && c.x1 >= end + CELL_SIDE_TOL),
    );
    if (!free) close();
    else if (open) (open as Interval).x1 = end;
    else open = { x0: start, x1: end };
  }
  close();
  return out;
}

/** Horizontal stretches that at most a quarter of the lines (from `skip` on) cover. */
export function columnWhiteGaps(lines: readonly Line[], skip: number, left: number, right: number): Interval[] {
  const used = lines.slice(skip);
  const minWidth = MIN_GAP * fontSizeOr10(median(used.map((l) => l.fontSize)));
  const tol = Math.max(1, Math.floor(used.length / 4));
  const events: Array<[number, number]> = [];
  for (const line of used) {
    for (const b of rowBlocks(splitSpacedNumbers(line.items))) events.push([b.x0, 1], [b.x1, -1]);
  }
  events.sort((a, b) => a[0] - b[0] || b[1] - a[1]);

  const sweep: Interval[] = [];
  let cover = 0;
  let gapStart: number | null = left;
  for (const [x, delta] of events) {
    const before = cover;
    cover += delta;
    if (before <= tol && cover > tol) {
      if (gapStart !== null && gapStart < x) sweep.push({ x0: gapStart, x1: x });
      gapStart = null;
    } else if (before > tol && cover <= tol) {
      gapStart = x;
    }
  }
  if (gapStart !== null && right > gapStart) sweep.push({ x0: gapStart, x1: right });

  const cells = used.flatMap((l) => l.cells.filter((c) => c.text !== ""));
  return sweep.flatMap((g) => refineGap(g, cells, minWidth));
}

export function bandsBetweenGaps(gaps: readonly Interval[], left: number, right: number): ColumnBand[] {
  const bands: ColumnBand[] = [];
  let cursor = left;
  for (const g of [...gaps].sort((a, b) => a.x0 - b.x0)) {
    if (g.x0 - cursor > MIN_BAND) bands.push({ x0: cursor, x1: g.x0 });
    cursor = Math.max(cursor, g.x1);
  }
  if (right - cursor > MIN_BAND) bands.push({ x0: cursor, x1: right });
  return bands;
}

export function detectTableColumns(lines: readonly Line[]): ColumnBand[] | null {
  if (lines.length < 2 || lines.some((l) => l.items.length === 0)) return null;
  const left = minOf(lines, (l) => l.x0);
  const right = maxOf(lines, (l) => l.x1);
  const target = median(lines.map((l) => l.cells.filter((c) => c.text !== "").length));
  let kept: ColumnBand[] | null = null;
  // Skipping up to two lines lets header rows that span columns be ignored.
  for (let skip = 0; skip <= MAX_HEADER_SKIP && lines.length - skip >= 2; skip++) {
    const bands = bandsBetweenGaps(columnWhiteGaps(lines, skip, left, right), left, right);
    if (!kept || bands.length > kept.length) kept = bands;
    if (bands.length >= target) break;
  }
  return kept;
}

const PAIR_MAX_GAP = 1.5;
const PAIR_MAX_SIZE_RATIO = 1.3;
const MAX_BANDS = 24;
const PIECE_GAP_OVERLAP = 0.4;
// × the size: white between two items wider than any word space, as columns are set apart.
const CELL_SPACE_FS = 0.8;
const TEXT_PIECE_RE = new RegExp(`[${charClass("basicLatin", "latinExtended", "greek", "cyrillic")}]`, "g");
const FORMULA_RUN_LENGTH = 18;
const FORMULA_RUN_OPERATORS = /[=+−·×^_]/g;

interface Piece {
  items: TextItem[];
  x0: number;
  x1: number;
}

const overlap = (a0: number, a1: number, b: Interval): number => Math.max(0, Math.min(a1, b.x1) - Math.max(a0, b.x0));

/** The band a piece overlaps most; text hanging left of the second band belongs to the first. */
function pieceColumn(p: Piece, bands: readonly ColumnBand[]): number {
  let best = -1;
  let bestOverlap = 0;
  bands.forEach((b, k) => {
    const o = overlap(p.x0, p.x1, b);
    if (o > bestOverlap) {
      best = k;
      bestOverlap = o;
    }
  });
  if (best >= 0) return best;
  const text = p.items.map((it) => it.str).join("");
  const wordy = (text.match(TEXT_PIECE_RE)?.length ?? 0) >= 2 || [...text].some((c) => isCjkChar(c));
  if (wordy && p.x0 >= bands[0].x0 - 1 && p.x1 <= bands[1].x0) return 0;
  const c = (p.x0 + p.x1) / 2;
  let nearest = 0;
  let nearestDist = Infinity;
  bands.forEach((b, k) => {
    const d = c < b.x0 ? b.x0 - c : c > b.x1 ? c - b.x1 : 0;
    if (d < nearestDist) {
      nearest = k;
      nearestDist = d;
    }
  });
  return nearest;
}

/** With given bands, a lone bold number left in a column it does not fit is moved to the band it spans. */
function moveBoldNumber(columns: TextItem[][], bands: readonly ColumnBand[]): void {
  const filled = columns.map((c, k) => (k > 0 && c.length > 0 ? k : -1)).filter((k) => k > 0);
  if (filled.length !== 1) return;
  const from = filled[0];
  const group = columns[from];
  if (!group.some((it) => it.bold) || !isNumericText(group.map((it) => it.str).join(""))) return;
  const x0 = minX(group);
  const x1 = maxRight(group);
  const c = (x0 + x1) / 2;
  const over = bands.map((b, k) => (k > 0 && overlap(x0, x1, b) > 0 ? k : -1)).filter((k) => k > 0);
  const to =
    over.length >= 2 ? over[0] : bands.findIndex((b, k) => k + 1 < bands.length && b.x1 <= c && c <= bands[k + 1].x0);
  if (to < 0 || to === from) return;
  appendAll(columns[to], group);
  columns[from] = [];
}

/** Splits a line's items into pieces at the column gaps and puts each piece in its column. */
function lineColumns(line: Line, bands: readonly ColumnBand[], given: boolean): TextItem[][] {
  const gaps = bands.slice(1).map((b, k) => ({ x0: bands[k].x1, x1: b.x0 }));
  const minOverlap = PIECE_GAP_OVERLAP * line.fontSize;
  const pieces: Piece[] = [];
  const bandOf = (it: TextItem): number => bands.findIndex((b) => it.x + it.w / 2 >= b.x0 && it.x + it.w / 2 <= b.x1);
  // Two items a column's space apart, the white between them holding the edge where the next
  // band starts, are two cells, though that white misses the gap the bands leave (a header
  // spanning both moved the gap left).
  const apart = (a: TextItem, b: TextItem): boolean => {
    const k = bandOf(b);
    return (
      b.x - (a.x + a.w) >= CELL_SPACE_FS * line.fontSize &&
      k > 0 &&
      bandOf(a) === k - 1 &&
      a.x + a.w <= bands[k].x0 &&
      bands[k].x0 <= b.x
    );
  };
  for (const it of splitSpacedNumbers(line.items)) {
    const cur = pieces[pieces.length - 1];
    const last = cur?.items[cur.items.length - 1];
    if (cur && !gaps.some((g) => overlap(cur.x1, it.x, g) >= minOverlap) && !apart(last, it)) {
      cur.items.push(it);
      cur.x1 = Math.max(cur.x1, it.x + it.w);
    } else {
      pieces.push({ items: [it], x0: it.x, x1: it.x + it.w });
    }
  }
  const columns: TextItem[][] = bands.map(() => []);
  for (const p of pieces) appendAll(columns[pieceColumn(p, bands)], p.items);
  if (given) moveBoldNumber(columns, bands);
  return columns;
}

/**
 * Cell texts of a run of lines, or null when they do not read as a table. `bandsOut` receives the
 * bands used; `givenBands` (2 or more) replace detected columns; `marks` are footnote references.
 */
export function buildTableGrid(
  lines: readonly Line[],
  bandsOut?: ColumnBand[],
  marks?: ReadonlyMap<Line, ReadonlyMap<TextItem, string>>,
  givenBands?: readonly ColumnBand[],
): CellGrid | null {
  const given = givenBands !== undefined && givenBands.length >= 2;
  if (lines.length === 2 && !given) {
    const [a, b] = lines;
    const small = Math.min(a.fontSize, b.fontSize);
    const large = Math.max(a.fontSize, b.fontSize);
    if (b.yTop - a.yBot > PAIR_MAX_GAP * small || large > PAIR_MAX_SIZE_RATIO * small) return null;
  }
  const bands = given ? givenBands : detectTableColumns(lines);
  if (!bands || bands.length < 2 || bands.length > MAX_BANDS) return null;
  bandsOut?.push(...bands);

  const cellItems = lines.map((line) => lineColumns(line, bands, given));
  const texts = cellItems.map((row, r) =>
    row.map((items) => cellTextFromItems(items, lines[r].fontSize, marks?.get(lines[r]))),
  );
  const grid = mergeContinuationRows(texts, lines);
  if (!gridLooksTabular(grid, given)) return null;
  const formulaRun = grid
    .flat()
    .filter(
      (t) => isFormulaCell(t) && t.length >= FORMULA_RUN_LENGTH && (t.match(FORMULA_RUN_OPERATORS)?.length ?? 0) >= 3,
    );
  if (formulaRun.length >= 2) return null;
  if (!given && !columnsShareRows(lines, bands)) return null;

  const withTex = texts.map((row, r) =>
    row.map((t, k) => (isFormulaCell(t) ? cellTex(cellItems[r][k], lines[r].fontSize) : t)),
  );
  return mergeContinuationRows(withTex, lines);
}

/** Folds rows whose lines continue the row above (`bandCont`, or `wrapCont` with one filled cell). */
export function mergeContinuationRows(grid: CellGrid, lines: readonly Line[]): CellGrid {
  if (!lines.some((l) => l.bandCont || l.wrapCont)) return grid;
  const out = grid.map((row) => [...row]);
  const append = (to: string[], k: number, text: string) => {
    to[k] = joinCellText(to[k].trim(), " ", text.trim()).trim();
  };
  for (let r = out.length - 1; r >= 1; r--) {
    const line = lines[r];
    const filled = out[r].map((t, k) => (hasContent(t) ? k : -1)).filter((k) => k >= 0);
    if (line?.bandCont) {
      for (const k of filled) append(out[r - 1], k, out[r][k]);
      out.splice(r, 1);
    } else if (line?.wrapCont && filled.length === 1 && hasContent(out[r - 1][filled[0]])) {
      append(out[r - 1], filled[0], out[r][filled[0]]);
      out.splice(r, 1);
    }
  }
  return out;
}

const MAX_CELL_LENGTH = 140;
const MAX_CELL_WORDS = 20;
const SPACED_LETTER_PARTS = 4;
const HEADER_GRID_ROWS = 4;
const HEADER_FILLED = 0.7;
const HEADER_DIGITS = 0.3;
const HEADER_BODY_ROWS = 0.6;
const PAIR_FILL = 0.85;
const HEADER_FILL = 0.22;
const PLAIN_FILL = 0.5;

const words = (text: string): string[] => text.split(/\s+/).filter((w) => w !== "");

export function gridLooksTabular(grid: CellGrid, givenBands: boolean): boolean {
  const rows = grid.length;
  const cols = grid[0]?.length ?? 0;
  if (rows < 2 || cols < 2) return false;
  const filledPerRow = grid.map((row) => row.filter(hasContent).length);
  if (filledPerRow.some((n) => n === 0)) return false;
  if (!givenBands && median(filledPerRow) < 2) return false;
  const cells = grid.flat();
  if (cells.some((t) => t.length >= MAX_CELL_LENGTH || words(t).length >= MAX_CELL_WORDS)) return false;
  const letterSpaced = cells.filter((t) => {
    const parts = words(t);
    return parts.length >= SPACED_LETTER_PARTS && parts.every((p) => p.length <= 2);
  });
  if (letterSpaced.length >= 2) return false;
  if (givenBands) return true;

  const headerLike =
    rows >= HEADER_GRID_ROWS &&
    filledPerRow[0] >= HEADER_FILLED * cols &&
    grid[0].filter((t) => /\d/.test(t)).length <= HEADER_DIGITS * cols &&
    filledPerRow.slice(1).filter((n) => n >= 2).length >= HEADER_BODY_ROWS * (rows - 1);
  const fill = cells.filter((t) => t !== "").length / (rows * cols);
  const minFill = rows === 2 ? PAIR_FILL : headerLike ? HEADER_FILL : PLAIN_FILL;
  if (fill < minFill) return false;
  if (headerLike) return true;
  let fullColumns = 0;
  for (let k = 0; k < cols; k++) {
    if (grid.filter((row) => hasContent(row[k] ?? "")).length >= rows / 2) fullColumns++;
  }
  return fullColumns >= cols / 2;
}

const BAND_HOLD_TOL = 0.5;
const BASELINE_ROW = 0.5;
const SHARED_ROW_SHARE = 0.3;
const COLUMN_OVERLAP = 0.3;

/** Whether the columns' text shares baselines, as table rows do, rather than running as separate blocks. */
export function columnsShareRows(lines: readonly Line[], bands: readonly ColumnBand[]): boolean {
  if (bands.length < 3) return true;
  const marks = lines
    .flatMap((l) => l.items)
    .filter((it) => !isBlankItem(it))
    .map((it) => {
      const c = it.x + it.w / 2;
      let col = bands.findIndex((b) => b.x0 - BAND_HOLD_TOL <= c && c <= b.x1 + BAND_HOLD_TOL);
      if (col < 0) {
        let dist = Infinity;
        bands.forEach((b, k) => {
          const d = Math.min(Math.abs(c - b.x0), Math.abs(c - b.x1));
          if (d < dist) {
            dist = d;
            col = k;
          }
        });
      }
      return { baseline: it.y + it.fontSize, col, fs: it.fontSize };
    });
  if (marks.length === 0) return true;
  const tol = BASELINE_ROW * fontSizeOr10(median(marks.map((m) => m.fs)));
  marks.sort((a, b) => a.baseline - b.baseline);
  const rows: Set<number>[] = [];
  marks.forEach((m, i) => {
    if (i === 0 || m.baseline - marks[i - 1].baseline > tol) rows.push(new Set());
    rows[rows.length - 1].add(m.col);
  });
  if (rows.length < 3) return true;
  const share = rows.filter((r) => r.size >= 2).length / rows.length;
  const columns = [...new Set(marks.map((m) => m.col))].sort((a, b) => a - b);
  const rowsOf = (k: number) => rows.filter((r) => r.has(k)).length;
  const overlaps: number[] = [];
  for (let a = 0; a < columns.length; a++) {
    for (let b = a + 1; b < columns.length; b++) {
      const common = rows.filter((r) => r.has(columns[a]) && r.has(columns[b])).length;
      overlaps.push(common / Math.min(rowsOf(columns[a]), rowsOf(columns[b])));
    }
  }
  const meanOverlap = overlaps.length === 0 ? 1 : overlaps.reduce((s, v) => s + v, 0) / overlaps.length;
  return share >= SHARED_ROW_SHARE || meanOverlap >= COLUMN_OVERLAP;
}

/** [x, y, w, h] around the lines. */
export function linesRect(lines: readonly Line[]): Rect {
  return rectFromBox(unionBox(lines.map(lineBox)));
}

/** Extents of the cells with content, the outer two stretched to x0 and x1; empty when fewer than 2. */
export function cellSegments(cells: readonly LineCell[], x0: number, x1: number): Interval[] {
  const segs = cells
    .filter((c) => hasContent(c.text))
    .sort((a, b) => a.x0 - b.x0)
    .map((c) => ({ x0: c.x0, x1: c.x1 }));
  if (segs.length < 2) return [];
  segs[0].x0 = Math.min(segs[0].x0, x0);
  segs[segs.length - 1].x1 = Math.max(segs[segs.length - 1].x1, x1);
  return segs;
}
