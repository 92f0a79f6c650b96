// Sparse tables, marked on the classified lines: schedules without full rules whose rows fill only
// a few of their columns. The pass sets kinds and line flags only; the table runs turn the lines
// into tables.
import type { PageRecord, TextItem } from "../extract/types";
import { centreX, centreY, maxOf, minOf } from "../shared/geometry";
import { fontSizeOr10 } from "../shared/params";
import { findRuledGrids, type RuledGrid } from "../extract/ruled-grids";
import { ALNUM_RE, cellSegments, detectTableColumns } from "../layout/table-inference";
import type { Interval, Line, LineCell } from "../layout/types";
import { NUMERIC_CELL_RE } from "../shared/patterns";
import type { AssemblyContext, ClassifiedLine } from "./types";
import { LAYOUT_PARAMS } from "../layout/params";
import { EXTRACT_PARAMS } from "../extract/params";

export const REAL_WORD_RE = /[A-Za-zÀ-ɏͰ-ϿЀ-ӿ]{3,}|[぀-ヿ㐀-䶿一-鿿가-힯]{2,}/;
export const TOTAL_ROW_RE = /^\s*(sub-?totals?|grand\s+totals?|totals?|总\s*计|合\s*计|小\s*计)\b/i;

const DEFAULT_PAGE_WIDTH = 612;
// Grids drawn by rules that are not box sides.
const GRID_MAX_INK_BOXES = 3;
const GRID_EDGE_SLACK = 2;
const RULED_ROW_MIN_ROWS = 6;
const RULED_ROW_MIN_COLS = 3;
// The seed row.
const MIN_WORD_CELLS = 3;
const SEED_MIN_SPAN = 0.45;
const TOL_MIN = 8;
const TOL_FS = 1.5;
// Header line above the seed.
const HEADER_GAP_FS = 3.2;
const HEADER_MAX_CELL = 30;
// Segment reach over an empty stretch after a number column.
const REACH_GAP_FS = 2;
// Prose.
const PROSE_CELL_CHARS = 120;
const PROSE_CELL_WORDS = 16;
const PROSE_SEGMENTS = 3;
// The walk.
const ROW_GAP_FS = 3.2;
const TOTAL_GAP_FS = 9;
const HEADING_SIZE_SHARE = 1.05;
const SPARSE_RIGHT_CELLS = 2;
const TOLERATED_MAX_CELLS = 2;
const TOLERATED_MAX_FIRST = 40;
const TOLERATED_IN_A_ROW = 2;
const MIN_ROWS = 4;
const MIN_WORDED_ROWS = 3;
const SPARSE_ROW_SHARE = 0.6;
const MIN_TABLE_LINES = 4;
const MIN_SEGMENTS = 3;
// A last row set apart from the rows above by a wider gap than theirs (a paragraph under the table).
const APART_GAP_SHARE = 1.5;
const APART_GAP_FS = 0.5;
const APART_MIN_GAPS = 2;
// Splitting seed cells and the sub-header.
const SPLIT_EDGE = 1;
const SPLIT_GAP_FS = 0.9;
const SPLIT_BLANK_FS = 0.28;
const SUB_HEADER_MAX_CHARS = 25;
// Cutting segments back to a grid.
const GRID_SPAN_SHARE = 0.5;
const GRID_CUT = 1;
// Further runs under the same grid.
const GRID_BELOW_FS = 2;
const RUN_PAST_GRID_FS = 3;
const EMPTY_ROW_MIN = 3;
const MIN_FURTHER_RUN = 2;

const hasDigit = (s: string): boolean => /\d/.test(s);
const isNumericCell = (c: LineCell): boolean => NUMERIC_CELL_RE.test(c.text);

/** Cells holding a letter or digit. */
export function wordCells(l: Line): LineCell[] {
  return l.cells.filter((c) => ALNUM_RE.test(c.text));
}

/** The page's grids drawn by rules that are not box sides, over fewer than 3 boxes of ink. */
export function sparseGrids(page: PageRecord): RuledGrid[] {
  const segs = (page.ruleSegs ?? []).filter(
    (s) => !s.boxSeg && Math.max(s.x1 - s.x0, s.y1 - s.y0) >= EXTRACT_PARAMS.ruleMinLength,
  );
  if (segs.length === 0) return [];
  const ink = page.figureInk ?? [];
  return findRuledGrids(segs, page.width, page.height).filter((g) => {
    const over = ink.filter((b) => b.x1 > g.rect.x0 && b.x0 < g.rect.x1 && b.y1 > g.rect.y0 && b.y0 < g.rect.y1);
    return over.length < GRID_MAX_INK_BOXES;
  });
}

/** The grids of each page, worked out once. */
class PageGrids {
  private readonly cache = new Map<number, RuledGrid[]>();
  constructor(private readonly ctx: AssemblyContext) {}
  of(pageNo: number): RuledGrid[] {
    let grids = this.cache.get(pageNo);
    if (!grids) {
      const page = this.ctx.pageByIndex.get(pageNo);
      grids = page ? sparseGrids(page) : [];
      this.cache.set(pageNo, grids);
    }
    return grids;
  }
}

const isRowGrid = (g: RuledGrid): boolean =>
  g.rowYs.length >= RULED_ROW_MIN_ROWS && g.colXs.length >= RULED_ROW_MIN_COLS;

function gridHolds(g: RuledGrid, l: Line): boolean {
  return (
    l.yTop >= g.rect.y0 - GRID_EDGE_SLACK &&
    l.yBot <= g.rect.y1 + GRID_EDGE_SLACK &&
    l.x1 > g.rect.x0 &&
    l.x0 < g.rect.x1
  );
}

const boundariesAbove = (g: RuledGrid, l: Line): number => {
  const c = (l.yTop + l.yBot) / 2;
  return g.rowYs.filter((y) => y < c).length;
};

/** Both lines lie in one ruled row of a grid with enough rows and columns. */
function shareRuledRow(grids: readonly RuledGrid[], a: Line, b: Line): boolean {
  return grids.some(
    (g) => isRowGrid(g) && gridHolds(g, a) && gridHolds(g, b) && boundariesAbove(g, a) === boundariesAbove(g, b),
  );
}

const blankWords = (text: string): number => text.split(/\s+/).filter((w) => w !== "").length;

/** The column segments of a seed row and the test whether a line's cells fit them. */
class SeedColumns {
  readonly segs: Interval[];
  readonly reach: number[];
  /** End of the first column. */
  readonly firstEnd: number;
  constructor(
    cells: readonly LineCell[],
    readonly tol: number,
    f: number,
    private readonly openLast: boolean,
  ) {
    this.segs = cells.map((c) => ({ x0: c.x0, x1: c.x1 }));
    this.firstEnd = cells.length > 1 ? Math.max(cells[0].x1, cells[1].x0) : cells[0].x1;
    this.reach = cells.map((c, k) => {
      if (k === 0) return this.firstEnd;
      const next = cells[k + 1];
      const opensGap = !isNumericCell(c) && isNumericCell(cells[k - 1]) && c.x0 - cells[k - 1].x1 >= REACH_GAP_FS * f;
      return next && opensGap ? Math.max(c.x1, next.x0) : c.x1;
    });
  }

  fits(c: LineCell): boolean {
    const m = (c.x0 + c.x1) / 2;
    const last = this.segs.length - 1;
    return this.segs.some(
      (s, k) => m >= s.x0 - this.tol && (k === last && this.openLast ? true : m <= this.reach[k] + this.tol),
    );
  }

  isProse(cells: readonly LineCell[]): boolean {
    return cells.some(
      (c) =>
        c.text.length >= PROSE_CELL_CHARS ||
        blankWords(c.text) >= PROSE_CELL_WORDS ||
        this.segs.filter((s) => c.x1 > s.x0 && c.x0 < s.x1).length >= PROSE_SEGMENTS,
    );
  }

  startsInFirst(cells: readonly LineCell[]): boolean {
    return Math.abs(cells[0].x0 - this.segs[0].x0) <= this.tol;
  }

  conforms(cells: readonly LineCell[]): boolean {
    return cells.length > 0 && !this.isProse(cells) && this.startsInFirst(cells) && cells.every((c) => this.fits(c));
  }
}

/** How far below the last line a line may start and still join the table. */
function allowedGap(l: Line, f: number): number {
  return (TOTAL_ROW_RE.test(l.text) ? TOTAL_GAP_FS : ROW_GAP_FS) * f;
}

function stopsWalk(c: ClassifiedLine, pageNo: number, f: number): boolean {
  if (c.l.page !== pageNo || c.kind === "formula" || c.kind === "code" || c.kind === "toc") return true;
  return c.kind === "heading" && c.l.fontSize > HEADING_SIZE_SHARE * f;
}

/** A line that does not conform either is tolerated or ends the walk. */
function endsByShape(cols: SeedColumns, cells: readonly LineCell[], toleratedInARow: number): boolean {
  return (
    cols.isProse(cells) ||
    cells.length > TOLERATED_MAX_CELLS ||
    (cells.length > 0 && cells[0].text.length >= TOLERATED_MAX_FIRST) ||
    toleratedInARow >= TOLERATED_IN_A_ROW
  );
}

interface WalkResult {
  lastRow: number;
  rows: number;
  sparse: number;
  worded: number;
  bandConts: number[];
}

/** What taking one conforming row added to the walk, so that a last row set apart can be given back. */
interface TakenRow {
  index: number;
  sparse: boolean;
  worded: boolean;
  apart: boolean;
}

/**
 * A row set apart from the one before by a clearly wider gap than any between the table's rows
 * (the seed's own gap aside: a rule often sets a header off) and that is no total row.
 */
function setApart(gap: number, rowGaps: readonly number[], l: Line, f: number): boolean {
  if (rowGaps.length < APART_MIN_GAPS || TOTAL_ROW_RE.test(l.text)) return false;
  const widest = Math.max(...rowGaps);
  return gap > APART_GAP_SHARE * widest && gap > widest + APART_GAP_FS * f;
}

function walkRows(lines: readonly ClassifiedLine[], i: number, cols: SeedColumns, f: number, grids: RuledGrid[]) {
  const seed = lines[i].l;
  const out: WalkResult = { lastRow: -1, rows: 0, sparse: 0, worded: 0, bandConts: [] };
  let last = seed;
  let tolerated = 0;
  // Gaps between the lines walked after the first row; the row taken last.
  const rowGaps: number[] = [];
  let taken: TakenRow | undefined;
  let beforeTaken = -1;
  for (let j = i + 1; j < lines.length; j++) {
    const c = lines[j];
    const gap = c.l.yTop - last.yBot;
    if (stopsWalk(c, seed.page, f) || gap > allowedGap(c.l, f)) break;
    const cells = wordCells(c.l);
    if (out.lastRow >= 0) rowGaps.push(gap);
    if (cols.conforms(cells)) {
      taken = {
        index: j,
        sparse: cells.filter((w) => (w.x0 + w.x1) / 2 >= cols.firstEnd - cols.tol).length <= SPARSE_RIGHT_CELLS,
        worded: REAL_WORD_RE.test(c.l.text),
        apart: setApart(gap, rowGaps.slice(0, -1), c.l, f),
      };
      beforeTaken = out.lastRow;
      out.rows++;
      if (taken.sparse) out.sparse++;
      if (taken.worded) out.worded++;
      out.lastRow = j;
      last = c.l;
      tolerated = 0;
      continue;
    }
    const lastRowLine = out.lastRow >= 0 ? lines[out.lastRow].l : null;
    if (
      lastRowLine &&
      out.lastRow === j - 1 &&
      cells.length > 0 &&
      !cols.isProse(cells) &&
      cells.every((w) => cols.fits(w)) &&
      !cols.startsInFirst(cells) &&
      shareRuledRow(grids, lastRowLine, c.l)
    ) {
      out.bandConts.push(j);
      out.lastRow = j;
      last = c.l;
      tolerated = 0;
      continue;
    }
    if (endsByShape(cols, cells, tolerated)) break;
    tolerated++;
    last = c.l;
  }
  // A paragraph set one paragraph gap under the table may conform to its columns; it is no last row.
  if (taken?.apart && taken.index === out.lastRow) {
    out.rows--;
    if (taken.sparse) out.sparse--;
    if (taken.worded) out.worded--;
    out.lastRow = beforeTaken;
  }
  return out;
}

/** The seed's items whose centre lies within the cell, widened a little, sorted by x. */
function itemsInCell(l: Line, c: LineCell): TextItem[] {
  return l.items
    .filter((it) => it.str.trim() !== "")
    .filter((it) => centreX(it) >= c.x0 - SPLIT_EDGE && centreX(it) <= c.x1 + SPLIT_EDGE)
    .sort((a, b) => a.x - b.x);
}

/** Items cut into pieces at gaps wider than `cutGap`, words joined with a blank past `blankGap`. */
function itemPieces(items: readonly TextItem[], cutGap: number, blankGap: number): LineCell[] {
  const out: LineCell[] = [];
  let right = -Infinity;
  for (const it of items) {
    const cur = out[out.length - 1];
    const gap = it.x - right;
    if (!cur || gap > cutGap) out.push({ text: it.str.trim(), x0: it.x, x1: it.x + it.w });
    else {
      cur.text += (gap > blankGap ? " " : "") + it.str.trim();
      cur.x1 = Math.max(cur.x1, it.x + it.w);
    }
    right = Math.max(right, it.x + it.w);
  }
  return out;
}

/** The seed's word cells, each without a digit split where its items leave wide gaps. */
function splitSeedCells(seed: Line, f: number): { cells: LineCell[]; split: boolean } {
  let split = false;
  const cells = wordCells(seed).flatMap((c) => {
    if (hasDigit(c.text)) return [c];
    const pieces = itemPieces(itemsInCell(seed, c), SPLIT_GAP_FS * f - 1e-9, SPLIT_BLANK_FS * f);
    if (pieces.length >= 2 && pieces.every((p) => ALNUM_RE.test(p.text))) {
      split = true;
      return pieces;
    }
    return [c];
  });
  return { cells, split };
}

/** The header names from a header line over the columns of `detectTableColumns`, or null. */
function headerLineColumns(
  header: Line,
  seed: Line,
  tableLines: readonly Line[],
  t: number,
): { segs: Interval[]; names: string[] } | null {
  const bands = detectTableColumns([seed, ...tableLines]);
  if (!bands) return null;
  const hc = wordCells(header);
  const emptyFirst = hc[0].x0 > wordCells(seed)[0].x0 + t;
  const expected = hc.length + (emptyFirst ? 1 : 0);
  const merged = bands.map((b) => ({ ...b }));
  while (merged.length > expected && merged[merged.length - 1].x0 > hc[hc.length - 1].x0) {
    const lastBand = merged.pop() as Interval;
    merged[merged.length - 1].x1 = lastBand.x1;
  }
  if (merged.length !== expected) return null;
  const offset = emptyFirst ? 1 : 0;
  const fits = hc.every((c, k) => {
    const b = k + offset;
    return c.x0 < merged[b].x1 + t && (b === 0 || c.x1 > merged[b - 1].x1 - t);
  });
  if (!fits) return null;
  return { segs: merged, names: [...(emptyFirst ? [""] : []), ...hc.map((c) => c.text)] };
}

/** A line above that can head the table: close above, two or more short word cells without digits. */
function headerAbove(prev: ClassifiedLine | undefined, l: Line, f: number): LineCell[] | null {
  if (!prev || prev.l.page !== l.page || l.yTop - prev.l.yBot >= HEADER_GAP_FS * f) return null;
  const cells = wordCells(prev.l);
  if (cells.length < 2 || cells.some((c) => hasDigit(c.text) || c.text.length > HEADER_MAX_CELL)) return null;
  return cells;
}

/** Each column name prefixed with the text of the group cell over it. */
function groupNames(names: readonly LineCell[], groups: readonly LineCell[], t: number): string[] {
  return names.map((n) => {
    const m = (n.x0 + n.x1) / 2;
    const g = groups.find((gc) => m >= gc.x0 - t && m <= gc.x1 + t);
    return g ? `${g.text} ${n.text}` : n.text;
  });
}

const distance = (m: number, s: Interval): number => (m < s.x0 ? s.x0 - m : m > s.x1 ? m - s.x1 : 0);

function nearestSegment(segs: readonly Interval[], m: number): number {
  let best = 0;
  segs.forEach((s, k) => {
    if (distance(m, s) < distance(m, segs[best])) best = k;
  });
  return best;
}

/** Sub-header below: one column's title split over the words of the line under it. */
function subHeaderSplit(
  under: Line,
  seed: Line,
  segs: readonly Interval[],
): { segs: Interval[]; names: string[] } | null {
  const fs = fontSizeOr10(under.fontSize);
  const items = under.items.filter((it) => it.str.trim() !== "").sort((a, b) => a.x - b.x);
  const pieces = itemPieces(items, fs, LAYOUT_PARAMS.spaceGapFs * fs);
  if (pieces.filter((p) => ALNUM_RE.test(p.text)).length < 2) return null;
  if (pieces.some((p) => hasDigit(p.text) || p.text.length > SUB_HEADER_MAX_CHARS)) return null;
  const at = new Set(pieces.map((p) => nearestSegment(segs, (p.x0 + p.x1) / 2)));
  if (at.size !== 1) return null;
  const k = [...at][0];
  const split = cellSegments(pieces, segs[k].x0, segs[k].x1);
  if (split.length < 2) return null;
  const seedCells = [...wordCells(seed)].sort((a, b) => a.x0 - b.x0);
  const splitCell = nearestSeedCell(seedCells, segs[k]);
  const names = seedCells.flatMap((c, idx) =>
    idx === splitCell ? pieces.map((p) => `${c.text} ${p.text}`) : [c.text],
  );
  return { segs: [...segs.slice(0, k), ...split, ...segs.slice(k + 1)], names };
}

function nearestSeedCell(cells: readonly LineCell[], s: Interval): number {
  let best = 0;
  cells.forEach((c, k) => {
    if (distance((c.x0 + c.x1) / 2, s) < distance((cells[best].x0 + cells[best].x1) / 2, s)) best = k;
  });
  return best;
}

/** The row grid that overlaps the table by at least half its height. */
function overlappingGrid(grids: readonly RuledGrid[], top: number, bottom: number): RuledGrid | undefined {
  const span = bottom - top;
  return grids.find(
    (g) =>
      isRowGrid(g) && Math.min(bottom, g.rect.y1) - Math.max(top, g.rect.y0) >= GRID_SPAN_SHARE * Math.max(span, 0),
  );
}

/** Segments after the first cut back so that none crosses one of the grid's column boundaries. */
function cutToGrid(segs: readonly Interval[], g: RuledGrid): Interval[] {
  return segs.map((s, k) => {
    if (k === 0) return s;
    const out = { ...s };
    for (const b of g.colXs) {
      const centre = (out.x0 + out.x1) / 2;
      if (centre < b && out.x1 > b + GRID_CUT && out.x0 < b) out.x1 = b - GRID_CUT;
      else if (centre >= b && out.x0 < b - GRID_CUT && out.x1 > b) out.x0 = b + GRID_CUT;
    }
    return out;
  });
}

/** A grid row taller than 3 pt between two heights that holds no text of the page. */
function emptyGridRowBetween(g: RuledGrid, page: PageRecord | undefined, from: number, to: number): boolean {
  const items = (page?.items ?? []).filter((it) => it.str.trim() !== "");
  for (let r = 0; r + 1 < g.rowYs.length; r++) {
    const y0 = g.rowYs[r];
    const y1 = g.rowYs[r + 1];
    if (y1 - y0 <= EMPTY_ROW_MIN || y0 < from - GRID_EDGE_SLACK || y1 > to + GRID_EDGE_SLACK) continue;
    const holds = items.some((it) => {
      const cx = centreX(it);
      const cy = centreY(it);
      return cy > y0 && cy < y1 && cx >= g.rect.x0 && cx <= g.rect.x1;
    });
    if (!holds) return true;
  }
  return false;
}

interface MarkedTable {
  segs: Interval[];
  names?: string[];
  /** The names came from a group header above or a sub-header below. */
  namesFromHeaders: boolean;
  grid?: RuledGrid;
  lastRow: number;
}

/** Further runs of rows under the same grid below the table; answers the index of the last line taken. */
function markFurtherRuns(
  lines: ClassifiedLine[],
  table: MarkedTable,
  cols: SeedColumns,
  f: number,
  page: PageRecord | undefined,
): number {
  const g = table.grid;
  const lastRowLine = lines[table.lastRow].l;
  if (!g || g.rect.y1 <= lastRowLine.yBot + GRID_BELOW_FS * f) return table.lastRow;
  let end = table.lastRow;
  let run: number[] = [];
  let pendingTolerated: number[] = [];
  let title: string | undefined;
  let nextTitle: string | undefined;
  let last = lastRowLine;
  let tolerated = 0;
  const close = (): void => {
    if (run.length >= MIN_FURTHER_RUN) {
      const first = lines[run[0]];
      const copy: Line = { ...first.l, sparseSegs: table.segs.map((s) => ({ ...s })), sparseRunStart: true };
      delete copy.sparseHeaderNames;
      delete copy.sparseSubHeader;
      if (title !== undefined && table.namesFromHeaders && table.names?.length === table.segs.length) {
        copy.sparseHeaderNames = [title, ...table.names.slice(1)];
      }
      lines[run[0]] = { l: copy, kind: "table" };
      for (const k of run.slice(1)) lines[k].kind = "table";
      end = run[run.length - 1];
    }
    run = [];
    pendingTolerated = [];
    title = nextTitle;
    nextTitle = undefined;
  };
  for (let j = table.lastRow + 1; j < lines.length; j++) {
    const c = lines[j];
    const l = c.l;
    if (l.page !== lastRowLine.page || l.yTop > g.rect.y1 + RUN_PAST_GRID_FS * f) break;
    if (c.kind === "formula" || c.kind === "code" || c.kind === "toc") break;
    if (l.yTop - last.yBot > allowedGap(l, f)) break;
    if (c.kind === "heading" && l.fontSize > HEADING_SIZE_SHARE * f) {
      nextTitle = l.text.trim();
      close();
      last = l;
      continue;
    }
    if (run.length > 0 && emptyGridRowBetween(g, page, last.yBot, l.yTop)) close();
    const cells = wordCells(l);
    if (cols.conforms(cells)) {
      run.push(...pendingTolerated, j);
      pendingTolerated = [];
      tolerated = 0;
      last = l;
      continue;
    }
    if (endsByShape(cols, cells, tolerated)) break;
    tolerated++;
    if (run.length > 0) pendingTolerated.push(j);
    last = l;
  }
  close();
  return end;
}

/**
 * Sparse tables: a "table" line whose word cells span the page, followed by rows that fill only
 * some of its columns, marks a table of those columns. Replaces the first line of each table with
 * a copy carrying its segments and header names; sets kinds and `bandCont` in place.
 */
export function markSparseTables(lines: ClassifiedLine[], ctx: AssemblyContext): void {
  const grids = new PageGrids(ctx);
  let i = 0;
  while (i < lines.length) {
    const next = markSparseTableAt(lines, i, ctx, grids);
    i = next > i ? next : i + 1;
  }
}

/** Tries the line at `i` as a seed; answers the index to go on from (i when nothing was marked). */
function markSparseTableAt(lines: ClassifiedLine[], i: number, ctx: AssemblyContext, grids: PageGrids): number {
  const c = lines[i];
  const seed = c.l;
  const page = ctx.pageByIndex.get(seed.page);
  if (c.kind !== "table" || page?.kvSheet) return i;
  const seedCells = wordCells(seed);
  if (seedCells.length < MIN_WORD_CELLS || seedCells.slice(1).every(isNumericCell)) return i;
  const width = page && page.width > 0 ? page.width : DEFAULT_PAGE_WIDTH;
  if (seedCells[seedCells.length - 1].x1 - seedCells[0].x0 < SEED_MIN_SPAN * width) return i;
  const f = fontSizeOr10(seed.fontSize);
  const t = Math.max(TOL_MIN, TOL_FS * f);
  const numericAfterFirst = seedCells.slice(1).filter(isNumericCell).length;
  const headerCells = numericAfterFirst >= (seedCells.length - 1) / 2 ? headerAbove(lines[i - 1], seed, f) : null;
  const pageGrids = grids.of(seed.page);
  const cols = new SeedColumns(seedCells, t, f, headerCells !== null);
  const walk = walkRows(lines, i, cols, f, pageGrids);
  if (walk.lastRow < 0 || walk.rows < MIN_ROWS || walk.worded < MIN_WORDED_ROWS) return i;
  if (walk.sparse < Math.ceil(SPARSE_ROW_SHARE * walk.rows)) return i;
  const tableLines = lines.slice(i + 1, walk.lastRow + 1).map((e) => e.l);

  let segs: Interval[] | undefined;
  let names: string[] | undefined;
  let header: Line | undefined;
  if (headerCells) {
    const fromHeader = headerLineColumns(lines[i - 1].l, seed, tableLines, t);
    if (fromHeader) {
      ({ segs, names } = fromHeader);
      header = lines[i - 1].l;
    }
  }
  let subHeader: Line | undefined;
  let groupHeader = false;
  if (!segs) {
    const { cells, split } = splitSeedCells(seed, f);
    const left = Math.min(
      seed.x0,
      minOf(tableLines, (l) => l.x0),
    );
    const right = Math.max(
      seed.x1,
      maxOf(tableLines, (l) => l.x1),
    );
    segs = cellSegments(split ? cells : seed.cells, left, right);
    const groups = !header && (split || !seedCells.slice(1).some((w) => hasDigit(w.text)));
    const groupCells = groups ? headerAbove(lines[i - 1], seed, f) : null;
    if (groupCells) {
      names = groupNames(cells, groupCells, t);
      subHeader = lines[i - 1].l;
      groupHeader = true;
    }
  }
  const under = header ? seed : tableLines[0];
  if (under && segs.length > 0) {
    const sub = subHeaderSplit(under, seed, segs);
    if (sub) {
      ({ segs, names } = sub);
      subHeader = under;
      groupHeader = false;
    }
  }
  if (tableLines.length < MIN_TABLE_LINES || segs.length < MIN_SEGMENTS) return i;

  const grid = overlappingGrid(pageGrids, seed.yTop, lines[walk.lastRow].l.yBot);
  if (grid) segs = cutToGrid(segs, grid);
  const firstIndex = header ? i - 1 : i;
  const first: Line = { ...lines[firstIndex].l, sparseSegs: segs };
  if (names) first.sparseHeaderNames = names;
  if (subHeader) first.sparseSubHeader = subHeader;
  lines[firstIndex] = { l: first, kind: "table" };
  for (let k = i; k <= walk.lastRow; k++) if (k !== firstIndex) lines[k].kind = "table";
  for (const k of walk.bandConts) lines[k].l.bandCont = true;
  if (groupHeader) lines[i - 1].kind = "table";
  const table: MarkedTable = { segs, namesFromHeaders: subHeader !== undefined, lastRow: walk.lastRow };
  if (names) table.names = names;
  if (grid) table.grid = grid;
  return markFurtherRuns(lines, table, cols, f, ctx.pageByIndex.get(seed.page)) + 1;
}
