// Two-column gutters: finding a page's white channel, agreeing on one per document, and deciding
// whether a page may be split there.
import type { PageRecord, RuleSegment, TextItem } from "../extract/types";
import type { Interval, Row } from "./types";
import { groupRows, lineFromRow, rowBlocks } from "./rows";
import { bannerLines, detectColumns } from "./page-regions";
import {
  centreX,
  centreY,
  maxBottom,
  maxRight,
  maxValue,
  minValue,
  minX,
  minY,
  quantile,
  median,
  type Box,
} from "../shared/geometry";
import { EXTRACT_PARAMS } from "../extract/params";
import { intervalCover } from "./sample-cover";
import { isBlankItem, isNumericText } from "../shared/text-folding";
import { medianFontSize } from "./font-sizes";
import { DOT_LEADER_RE, isListMarkText, PAGE_NUMBER_RE } from "../shared/patterns";
import { LAYOUT_PARAMS } from "./params";
import { hasRtlChar } from "../shared/bidi";

/** A page's gutter. */
export interface GutterInfo {
  x: number;
  /** Width of the run of least-covered positions around x. */
  bandW: number;
  /** The least number of items straddling any scanned position. */
  minCover: number;
}

/** One page's vote for the document gutter. */
export interface GutterSample {
  gx: number;
  bandW: number;
  /** Median font size of the page's items. */
  fs: number;
}

export interface DocumentGutter {
  x: number;
  tol: number;
}

/** [yTop, yBot]: mid-lines of two consecutive long horizontal rules. */
export type RuledBand = [number, number];

const MIN_GUTTER_ITEMS = 40;
const HISTOGRAM_BINS = 50;
const SCAN_FIRST_BIN = 17;
const SCAN_LAST_BIN = 33;
const EMPTY_BIN_RATIO = 0.08;
const LOWER_PART_Y = 0.4;
const LOWER_PART_MAX_SHARE = 0.95;
const RECENTRE_DISTANCE = 0.04;
const MIN_SIDE_SHARE = 0.25;
const CLEAN_CHANNEL_COVER = 1;
const FOLLOW_COVER_SHARE = 0.05;
const REFINE_SPAN = 0.18;
const REFINE_STEPS = 240;
const ROW_BLOCK_SCAN_FROM = 0.35;
const ROW_BLOCK_SCAN_TO = 0.65;
const ROW_BLOCK_STEPS = 120;
const MIN_ROW_BLOCK_ROWS = 12;
const MIN_KEPT_ROWS = 8;
const MIN_SPLIT_ROWS = 8;
const MAX_CROSS_SHARE = 0.25;
const MIN_COLUMN_WIDTH = 0.22;
// A column is as wide as its full lines; headings, list entries and paragraph ends are shorter
// and can be most of its rows, so the width is read high in the rows' widths, not at the median.
const COLUMN_WIDTH_RANK = 0.75;
const BAND_FONT_RATIO = 0.9;
const CONSENSUS_SPREAD = 0.06;
const CONSENSUS_SHARE = 0.6;
const DOC_GUTTER_TOL = 0.05;
// Justified columns set close together leave a channel narrower than a letter, but the left
// column's lines end on one x beside it and the right column's start on one x beside it.
/** × font size: how far apart the edges of one flush side may lie. */
const FLUSH_EDGE_TOL = 0.3;
/** × font size, beyond half the band: how far from the gutter a flush edge may lie. */
const FLUSH_REACH = 1.5;
const MIN_FLUSH_EDGES_PER_SIDE = 2;
const MIN_FLUSH_EDGES = 8;
/** Share of the left side's line ends near the gutter that must lie on its one x. */
const FLUSH_SHARE = 0.6;
/** Share of the left column's width that a line ending flush against the gutter spans. */
const FLUSH_LINE_SHARE = 0.6;
/** × font size: the least white between the flush edges, wider than a word space. */
const FLUSH_MIN_CHANNEL = 0.6;
/** A short column still is one when one of its lines is about as wide as the other column. */
const SHORT_COLUMN_LINE_SHARE = 0.8;

const nonBlank = (items: readonly TextItem[]): TextItem[] => items.filter((it) => !isBlankItem(it));

/** Smallest top to largest bottom of the items; the fallback when that is 0. */
function verticalExtent(items: readonly TextItem[], fallback: number): number {
  if (items.length === 0) return fallback;
  const top = minY(items);
  const bottom = maxBottom(items);
  return bottom - top || fallback;
}

/** Drop each sorted value within `gap` of the previous kept one. */
function dedupeSorted(values: number[], gap: number): number[] {
  const kept: number[] = [];
  for (const v of [...values].sort((a, b) => a - b)) {
    if (kept.length === 0 || v - kept[kept.length - 1] > gap) kept.push(v);
  }
  return kept;
}

/** Mid-y of each horizontal rule that is not a box side and reaches `reach` pt past x on both sides. */
function rulesAcross(segs: readonly RuleSegment[], x: number, reach: number, minLength: number): number[] {
  const mids: number[] = [];
  for (const s of segs) {
    if (s.boxSeg) continue;
    const w = Math.abs(s.x1 - s.x0);
    const h = Math.abs(s.y1 - s.y0);
    if (w < h || Math.max(w, h) < minLength) continue;
    if (Math.min(s.x0, s.x1) > x - reach || Math.max(s.x0, s.x1) < x + reach) continue;
    mids.push((s.y0 + s.y1) / 2);
  }
  return mids;
}

export function detectGutter(items: readonly TextItem[], pageW: number, pageH: number): GutterInfo | null {
  return findGutter(items, pageW, pageH, true);
}

/**
 * The page gutter; a column that ends early counts only with `shortColumns`. The document's gutter
 * is agreed on by pages whose both columns hold their share, as a short one may sit anywhere.
 */
function findGutter(
  items: readonly TextItem[],
  pageW: number,
  pageH: number,
  shortColumns: boolean,
): GutterInfo | null {
  if (items.length < MIN_GUTTER_ITEMS || pageW <= 0) return null;
  const bins = new Array<number>(HISTOGRAM_BINS).fill(0);
  for (const it of items) {
    const b = Math.floor((centreX(it) / pageW) * HISTOGRAM_BINS);
    bins[Math.min(HISTOGRAM_BINS - 1, Math.max(0, b))]++;
  }
  let lowBin = SCAN_FIRST_BIN;
  for (let b = SCAN_FIRST_BIN + 1; b <= SCAN_LAST_BIN; b++) if (bins[b] < bins[lowBin]) lowBin = b;

  const candidates: Array<{ items: readonly TextItem[]; coarse: number | null }> = [];
  const emptyBin = bins[lowBin] <= EMPTY_BIN_RATIO * maxValue(bins);
  candidates.push({ items, coarse: emptyBin ? (lowBin / HISTOGRAM_BINS) * pageW : gutterFromRowBlocks(items, pageW) });
  // Two columns under a full-width head: try the lower part of the page alone. A centred title
  // block leaves a middle bin empty too, yet its runs across the gutter can outnumber the
  // columns' and pull the refined gutter into a column.
  const lower = items.filter((it) => it.y >= LOWER_PART_Y * pageH);
  if (lower.length >= MIN_GUTTER_ITEMS && lower.length < LOWER_PART_MAX_SHARE * items.length) {
    candidates.push({ items: lower, coarse: gutterFromRowBlocks(lower, pageW) });
  }

  // A full-width head crosses the columns' channel, so the whole page's may come out narrow and
  // crossed: the lower part's, cleaner and as wide, is then the gutter.
  let best: GutterInfo | null = null;
  for (const cand of candidates) {
    if (cand.coarse === null) continue;
    let g = refineGutter(cand.items, cand.coarse, pageW);
    if (g.minCover > 1) {
      const left = minX(cand.items);
      const right = maxRight(cand.items);
      const mid = (left + right) / 2;
      if (Math.abs(mid - cand.coarse) > RECENTRE_DISTANCE * pageW) {
        const again = refineGutter(cand.items, mid, pageW);
        if (again.minCover <= 1 && again.minCover < g.minCover) g = again;
      }
    }
    if (!(sidesHoldText(cand.items, g) || (shortColumns && shortColumnBesideFlushChannel(cand.items, g, pageW))))
      continue;
    if (best === null || (g.minCover < best.minCover && g.bandW >= best.bandW)) best = g;
  }
  return best;
}

/** The largest run of sorted values lying within `tol` above its first: its size and its ends. */
function largestCluster(values: readonly number[], tol: number): { n: number; lo: number; hi: number } {
  const sorted = [...values].sort((a, b) => a - b);
  let best = { n: 0, lo: 0, hi: 0 };
  for (let i = 0, j = 0; i < sorted.length; i++) {
    while (sorted[i] - sorted[j] > tol) j++;
    if (i - j + 1 > best.n) best = { n: i - j + 1, lo: sorted[j], hi: sorted[i] };
  }
  return best;
}

/** Whether a row part is one run of text, no gap in it as wide as a cell's. */
function solidPart(part: readonly TextItem[], f: number): boolean {
  const sorted = [...part].sort((a, b) => a.x - b.x);
  let run = sorted[0].x + sorted[0].w;
  for (const it of sorted.slice(1)) {
    if (it.x - run > LAYOUT_PARAMS.cellGapUnits * LAYOUT_PARAMS.gapUnitFs * f) return false;
    run = Math.max(run, it.x + it.w);
  }
  return true;
}

/**
 * Whether the left column's lines end, and the right column's start, on one x each beside a
 * gutter that hardly any text crosses, with a channel between them wider than a word space (a
 * line cut into two runs at one place in every row has flush edges too). A left line counts when
 * it is one run across most of a column's width: the last cells of a table's rows, and numbers
 * set before lines of code, end on one x as well.
 */
function gutterFlushBordered(items: readonly TextItem[], g: GutterInfo, pageW: number): boolean {
  if (g.minCover > CLEAN_CHANNEL_COVER) return false;
  const f = medianFontSize(items);
  const reach = g.bandW / 2 + FLUSH_REACH * f;
  const [leftSide] = splitAt(items, g.x);
  if (leftSide.length === 0) return false;
  const leftStart = minX(leftSide);
  const ends: number[] = [];
  const starts: number[] = [];
  for (const row of groupRows(items)) {
    const [l, r] = splitAt(row, g.x);
    if (l.length > 0) {
      const end = maxRight(l);
      const width = end - minX(l);
      const full =
        width >= FLUSH_LINE_SHARE * (g.x - leftStart) && width >= MIN_COLUMN_WIDTH * pageW && solidPart(l, f);
      if (end <= g.x && end >= g.x - reach && full) ends.push(end);
    }
    if (r.length > 0) {
      const start = minX(r);
      if (start >= g.x && start <= g.x + reach) starts.push(start);
    }
  }
  const e = largestCluster(ends, FLUSH_EDGE_TOL * f);
  const s = largestCluster(starts, FLUSH_EDGE_TOL * f);
  if (e.n < MIN_FLUSH_EDGES_PER_SIDE || s.n < MIN_FLUSH_EDGES_PER_SIDE || e.n + s.n < MIN_FLUSH_EDGES) return false;
  // ragged lines end near the gutter too, but only a few of them on one x
  if (e.n < FLUSH_SHARE * ends.length) return false;
  return s.lo - e.hi >= FLUSH_MIN_CHANNEL * f;
}

/**
 * A column that ends early (the last page of an article, a short section beside a long one) holds
 * few of the page's items; across a clean channel bordered flush on both sides it is still a
 * column when one of its lines is about as wide as the other column.
 */
function shortColumnBesideFlushChannel(items: readonly TextItem[], g: GutterInfo, pageW: number): boolean {
  if (!gutterFlushBordered(items, g, pageW)) return false;
  const left = items.filter((it) => centreX(it) < g.x);
  const right = items.filter((it) => centreX(it) >= g.x);
  if (left.length === 0 || right.length === 0) return false;
  const [short, long] = left.length < right.length ? [left, right] : [right, left];
  const longWidth = maxRight(long) - minX(long);
  return groupRows(short).some((row) => maxRight(row) - minX(row) >= SHORT_COLUMN_LINE_SHARE * longWidth);
}

function* itemSpans(items: readonly TextItem[]): Iterable<Interval> {
  for (const it of items) yield { x0: it.x, x1: it.x + it.w };
}

/**
 * Each side of the gutter holds its share of the items, or, across a clean channel, of the
 * characters: a column of formulas comes as many tiny items, a column of prose as few long ones.
 */
function sidesHoldText(items: readonly TextItem[], g: GutterInfo): boolean {
  let leftItems = 0;
  let leftChars = 0;
  let chars = 0;
  for (const it of items) {
    const n = it.str.trim().length;
    chars += n;
    if (centreX(it) < g.x) {
      leftItems++;
      leftChars += n;
    }
  }
  const byChars = g.minCover <= CLEAN_CHANNEL_COVER;
  const holds = (sideItems: number, sideChars: number): boolean =>
    sideItems >= MIN_SIDE_SHARE * items.length || (byChars && sideChars >= MIN_SIDE_SHARE * chars);
  return holds(leftItems, leftChars) && holds(items.length - leftItems, chars - leftChars);
}

export function refineGutter(items: readonly TextItem[], coarse: number, pageW: number): GutterInfo {
  const step = pageW / REFINE_STEPS;
  const from = coarse - REFINE_SPAN * pageW;
  const to = coarse + REFINE_SPAN * pageW;
  const samples: number[] = [];
  // Count steps by index so rounding cannot drop or add an end sample.
  if (step > 0) {
    const n = Math.floor((to - from) / step + 1e-9);
    for (let i = 0; i <= n; i++) samples.push(from + i * step);
  }
  if (samples.length === 0) return { x: coarse, bandW: 0, minCover: Infinity };

  const covers = intervalCover(samples, itemSpans(items));
  const coverAt = (p: number): number => items.filter((it) => it.x < p && p < it.x + it.w).length;
  const minCover = minValue(covers);
  let bestStart = 0;
  let bestLen = 0;
  for (let i = 0; i < covers.length;) {
    if (covers[i] !== minCover) {
      i++;
      continue;
    }
    let j = i;
    while (j < covers.length && covers[j] === minCover) j++;
    if (j - i > bestLen) {
      bestStart = i;
      bestLen = j - i;
    }
    i = j;
  }
  // A channel cut off by the end of the window goes on past it: follow it, or its width and middle
  // come out short. A band crossed by many items is no channel, and is left as found.
  let lo = samples[bestStart];
  let hi = samples[bestStart + bestLen - 1];
  const follow = minCover <= Math.max(CLEAN_CHANNEL_COVER, FOLLOW_COVER_SHARE * items.length);
  if (follow && bestStart === 0) {
    while (lo - step > 0 && coverAt(lo - step) === minCover) lo -= step;
  }
  if (follow && bestStart + bestLen === samples.length) {
    while (hi + step < pageW && coverAt(hi + step) === minCover) hi += step;
  }
  if (lo === samples[bestStart] && hi === samples[bestStart + bestLen - 1]) {
    return { x: samples[bestStart + Math.floor(bestLen / 2)], bandW: bestLen * step, minCover };
  }
  return { x: (lo + hi) / 2, bandW: hi - lo + step, minCover };
}

export function gutterFromRowBlocks(items: readonly TextItem[], pageW: number): number | null {
  const rows = groupRows(items);
  if (rows.length < MIN_ROW_BLOCK_ROWS) return null;
  const kept = rows
    .filter((row) => {
      const line = lineFromRow(row, 0);
      return line !== null && line.cells.filter((c) => c.text !== "").length <= 2;
    })
    .map((row) => rowBlocks(row));
  if (kept.length < MIN_KEPT_ROWS) return null;

  let best: number | null = null;
  let bestScore = -Infinity;
  const step = pageW / ROW_BLOCK_STEPS;
  const n = Math.round(((ROW_BLOCK_SCAN_TO - ROW_BLOCK_SCAN_FROM) * pageW) / step);
  for (let i = 0; i <= n; i++) {
    const x = ROW_BLOCK_SCAN_FROM * pageW + i * step;
    let split = 0;
    let crossing = 0;
    const leftWidths: number[] = [];
    const rightWidths: number[] = [];
    for (const blocks of kept) {
      if (blocks.some((b) => b.x0 <= x && x <= b.x1)) crossing++;
      const left = blocks.filter((b) => b.x1 < x);
      const right = blocks.filter((b) => b.x0 > x);
      if (left.length > 0 && right.length > 0) {
        split++;
        leftWidths.push(left.reduce((s, b) => s + b.x1 - b.x0, 0));
        rightWidths.push(right.reduce((s, b) => s + b.x1 - b.x0, 0));
      }
    }
    if (split < MIN_SPLIT_ROWS) continue;
    if (crossing > Math.max(2, MAX_CROSS_SHARE * (split + crossing))) continue;
    const minWidth = MIN_COLUMN_WIDTH * pageW;
    if (quantile(leftWidths, COLUMN_WIDTH_RANK) < minWidth || quantile(rightWidths, COLUMN_WIDTH_RANK) < minWidth)
      continue;
    const score = split - 2 * crossing;
    if (score > bestScore) {
      bestScore = score;
      best = x;
    }
  }
  return best;
}

export function gutterConsensus(samples: readonly GutterSample[], pageW: number): DocumentGutter | null {
  if (samples.length === 0 || pageW <= 0) return null;
  const kept = samples.filter((s) => s.bandW >= BAND_FONT_RATIO * s.fs);
  if (kept.length === 0) return null;
  const g = median(kept.map((s) => s.gx));
  const near = kept.filter((s) => Math.abs(s.gx - g) <= CONSENSUS_SPREAD * pageW).length;
  if (near < Math.max(1, Math.ceil(CONSENSUS_SHARE * kept.length))) return null;
  return { x: g, tol: DOC_GUTTER_TOL * pageW };
}

export function detectDocGutter(pages: readonly PageRecord[]): DocumentGutter | null {
  const samples: GutterSample[] = [];
  let refW = 0;
  for (const page of pages) {
    const { used } = bannerLines(page, page.items);
    const items = page.items.filter((it) => !used.has(it));
    if (detectColumns(items, page.width, page.height, page.ruleSegs).length >= 2) continue;
    const g = findGutter(items, page.width, page.height, false);
    if (!g) continue;
    samples.push({ gx: g.x, bandW: g.bandW, fs: medianFontSize(items) });
    refW = page.width;
  }
  return gutterConsensus(samples, refW);
}

/** The gutter that passes every check, or null. Sets `page.kvSheet` when the gutter only separates keys from their values. */
export function validatedGutter(
  items: readonly TextItem[],
  page: PageRecord,
  docGutter: DocumentGutter | null,
  tables: readonly Box[],
): GutterInfo | null {
  const found = detectGutter(items, page.width, page.height);
  if (!found) return null;
  const g =
    isTocPage(items) && !isTocPageInColumns(items, found.x) ? (contentsGutter(items, page.width) ?? found) : found;
  const f = medianFontSize(items);
  // the table found over a contents page in two columns is the contents themselves
  const tocColumns = isTocPageInColumns(items, g.x);
  if (
    !(gutterConfirmed(g, f, docGutter) || gutterFlushBordered(items, g, page.width)) ||
    !gutterDividesColumns(items, g, page.width, tables) ||
    (isTocPage(items) && !tocColumns) ||
    gutterRightIsNumeric(items, g.x) ||
    gutterLeftIsListMarks(items, g, page.width) ||
    (gutterInsideTables(tables, g.x, items, page.height) && !tocColumns) ||
    gutterColumnsTooSparse(items, g.x) ||
    // a contents column's lines end on its page numbers and start at their entries' indents
    (gutterRightIsFlushRight(items, g, page.width) && !tocColumns) ||
    gutterCutsRuledRows(page.ruleSegs ?? [], g.x, items, page.height)
  ) {
    return null;
  }
  if (gutterSplitsKvPairs(items, g.x, page.width)) {
    page.kvSheet = true;
    return null;
  }
  return g;
}

/** Rows on each side, at least, of one stretch between rows that run across a gutter. */
const MIN_DIVIDED_ROWS = 3;

/**
 * Whether the gutter divides two columns somewhere on the page: between two rows that run across
 * it, a few rows hold text on its left and a few on its right. One column of prose leaves a
 * channel too, where word spaces line up or a few lines fall short, but its full lines run across
 * that channel one after another, with only paragraph ends and a flush-right tag between them.
 * Nor do a table's rows, whose cells stand on both sides of a channel between two of its columns,
 * or which lie in a table found across the channel with cells left of it (its last column beside
 * the others); two lines side by side in such a table are the columns' lines.
 */
export function gutterDividesColumns(
  items: readonly TextItem[],
  g: GutterInfo,
  pageW: number,
  tables: readonly Box[] = [],
): boolean {
  const across = tables.filter((t) => t.x0 < g.x && g.x < t.x1);
  const inTable = (row: readonly TextItem[]): boolean => {
    const y = centreY(row[0]);
    return across.some((t) => t.y0 <= y && y <= t.y1);
  };
  let crossed = false;
  let left = 0;
  let right = 0;
  for (const row of groupRows(items)) {
    if (rowCrossesCut(row, g.x, pageW, g.bandW)) {
      crossed = true;
      left = 0;
      right = 0;
      continue;
    }
    const [l, r] = splitAt(row, g.x);
    if (isTableRow(l, r) || (inTable(row) && isTableRowPart(l))) continue;
    if (l.length > 0) left++;
    if (r.length > 0) right++;
    if (left >= MIN_DIVIDED_ROWS && right >= MIN_DIVIDED_ROWS) return true;
  }
  return !crossed;
}

const sideCells = (side: readonly TextItem[]): number =>
  side.length === 0 ? 0 : (lineFromRow(side, 0)?.cells.length ?? 0);

/** Cells apart on both sides of the channel: a table's row, its channel one between its columns. */
function isTableRow(left: readonly TextItem[], right: readonly TextItem[]): boolean {
  return sideCells(left) >= 2 && sideCells(right) >= 2;
}

/**
 * Cells apart left of the channel: in a table, a row whose first columns stand there, its last
 * beyond; a listing beside the table it sets (cells on the right only) is two blocks side by side.
 */
function isTableRowPart(left: readonly TextItem[]): boolean {
  return sideCells(left) >= 2;
}

export function gutterConfirmed(g: GutterInfo, fontSize: number, docGutter: DocumentGutter | null): boolean {
  if (docGutter && Math.abs(g.x - docGutter.x) <= docGutter.tol) return true;
  return g.bandW >= BAND_FONT_RATIO * fontSize;
}

const MIN_TOC_ROWS = 3;
const TOC_ROW_SHARE = 0.3;

function rowText(row: Row): string {
  return [...row]
    .sort((a, b) => a.x - b.x)
    .map((it) => it.str)
    .join("")
    .replace(/\s+/g, " ")
    .trim();
}

export function isTocPage(items: readonly TextItem[]): boolean {
  const rows = groupRows(items);
  if (rows.length < MIN_TOC_ROWS) return false;
  const leaders = rows.filter((row) => DOT_LEADER_RE.test(rowText(row))).length;
  return leaders >= MIN_TOC_ROWS && leaders >= TOC_ROW_SHARE * rows.length;
}

/**
 * Rows that end on a page number at the right edge of the page's dotted contents entries, with
 * text of their own left of the gutter: an entry set without leaders (a chapter's, in bold), whose
 * title and number are one line however wide the gap between them.
 */
export function contentsNumberRows(rows: readonly Row[], gx: number): Set<Row> {
  const out = new Set<Row>();
  // where each leader row's last item, its page number, ends; the dots may run on under it
  const ends = rows
    .filter((row) => DOT_LEADER_RE.test(rowText(row)))
    .map((row) => row.reduce((a, b) => (b.x > a.x ? b : a)))
    .map((it) => it.x + it.w);
  if (ends.length < 2) return out;
  const edge = median(ends);
  for (const row of rows) {
    const [l, r] = splitAt(nonBlank(row), gx);
    if (l.length === 0 || r.length !== 1 || !PAGE_NUMBER_RE.test(r[0].str.trim())) continue;
    if (Math.abs(maxRight(r) - edge) <= CONTENTS_EDGE_TOL * medianFontSize(row)) out.add(row);
  }
  return out;
}
/** × font size: how far a page number may end from the contents' right edge. */
const CONTENTS_EDGE_TOL = 0.5;

/**
 * A contents page set in two columns: each side of the gutter is a contents list of its own. On
 * a contents page in one column, the channel runs between the titles and their page numbers.
 */
function isTocPageInColumns(items: readonly TextItem[], gx: number): boolean {
  const [left, right] = splitAt(items, gx);
  return isTocPage(left) && isTocPage(right);
}

/**
 * The gutter of a contents page in two columns. The widest channel there may be the one between a
 * column's titles and its page numbers; the gutter is the clear channel where each side reads as
 * a contents list of its own.
 */
function contentsGutter(items: readonly TextItem[], pageW: number): GutterInfo | null {
  const spans = items.map((it) => [it.x, it.x + it.w]).sort((a, b) => a[0] - b[0]);
  let reach = spans[0]?.[1] ?? 0;
  for (const [x0, x1] of spans) {
    const x = (reach + x0) / 2;
    if (
      x0 > reach &&
      x >= (SCAN_FIRST_BIN / HISTOGRAM_BINS) * pageW &&
      x <= ((SCAN_LAST_BIN + 1) / HISTOGRAM_BINS) * pageW
    ) {
      if (isTocPageInColumns(items, x)) return { x, bandW: x0 - reach, minCover: 0 };
    }
    reach = Math.max(reach, x1);
  }
  return null;
}

const MIN_NUMERIC_RIGHT_ITEMS = 8;
const NUMERIC_RIGHT_SHARE = 0.8;
const NUMBER_COLUMN_TOL = 1.5;
const NUMBER_COLUMN_ROW_SHARE = 0.3;

/** Groups ascending values: each joins the first group whose median is within tol, else starts one. */
export function clusterByMedian(values: readonly number[], tol: number): number[][] {
  const groups: number[][] = [];
  for (const v of [...values].sort((a, b) => a - b)) {
    const group = groups.find((g) => Math.abs(median(g) - v) <= tol);
    if (group) group.push(v);
    else groups.push([v]);
  }
  return groups;
}

export function gutterRightIsNumeric(items: readonly TextItem[], gx: number): boolean {
  const right = items.filter((it) => centreX(it) >= gx);
  if (right.length < MIN_NUMERIC_RIGHT_ITEMS) return false;
  const numeric = right.filter((it) => isNumericText(it.str));
  if (numeric.length < NUMERIC_RIGHT_SHARE * right.length) return false;
  const groups = clusterByMedian(
    numeric.map((it) => it.x + it.w),
    NUMBER_COLUMN_TOL * medianFontSize(right),
  );
  const numericSet = new Set(numeric);
  const d = groupRows(right).filter((row) => row.some((it) => numericSet.has(it))).length;
  const need = Math.max(2, NUMBER_COLUMN_ROW_SHARE * d);
  if (groups.filter((g) => g.length >= need).length >= 2) return true;
  // One column of page numbers set flush right, nearly all there is: a contents page's numbers,
  // each ending its row's entry, whose titles end short of them.
  const pages = numeric.filter((it) => PAGE_NUMBER_RE.test(it.str.trim()));
  return (
    pages.length >= MIN_NUMERIC_RIGHT_ITEMS &&
    pages.length >= NUMERIC_RIGHT_SHARE * right.length &&
    groups.some((g) => g.length >= NUMERIC_RIGHT_SHARE * numeric.length)
  );
}

/** Rows whose left part is a list's mark alone, at least, for a column of marks... */
const MIN_MARK_ROWS = 3;
/** ...and their share of the rows with a left part (a heading may stand in the left margin). */
const MARK_ROW_SHARE = 0.8;

/**
 * Whether the left of the channel, on the rows that do not run across it, holds list marks: a
 * list set with a wide hang leaves a channel between its bullets (or numbers) and its items'
 * text, and no column of its own.
 */
export function gutterLeftIsListMarks(items: readonly TextItem[], g: GutterInfo, pageW: number): boolean {
  let sided = 0;
  let marks = 0;
  for (const row of groupRows(items)) {
    if (rowCrossesCut(row, g.x, pageW, g.bandW)) continue;
    const left = row.filter((it) => centreX(it) < g.x);
    if (left.length === 0) continue;
    sided++;
    if (isListMarkText(left.map((it) => it.str).join(""))) marks++;
  }
  return marks >= MIN_MARK_ROWS && marks >= MARK_ROW_SHARE * sided;
}

const TABLE_HEIGHT_SHARE = 0.4;
const MIN_TABLE_RIGHT_ITEMS = 6;
const TABLE_NUMERIC_SHARE = 0.4;

export function gutterInsideTables(
  tables: readonly Box[],
  gx: number,
  items: readonly TextItem[],
  pageH: number,
): boolean {
  const straddling = tables.filter((t) => t.x0 < gx && gx < t.x1);
  if (straddling.length === 0) return false;
  const covered = straddling.reduce((s, t) => s + (t.y1 - t.y0), 0);
  if (covered < TABLE_HEIGHT_SHARE * verticalExtent(items, pageH)) return false;
  const right = items.filter((it) => centreX(it) >= gx);
  if (right.length < MIN_TABLE_RIGHT_ITEMS) return false;
  return right.filter((it) => isNumericText(it.str)).length >= TABLE_NUMERIC_SHARE * right.length;
}

const MIN_SPARSE_ITEMS = 20;
const MIN_SPARSE_ROWS = 8;
const SPARSE_FILL = 0.45;
const START_ALIGN_TOL = 3;
const FLUSH_ALIGN = 0.85;
const RAGGED_ALIGN = 0.55;

/** Largest share of starts lying within tol of one of them. */
function alignment(starts: readonly number[], tol: number): number {
  if (starts.length === 0) return 0;
  let best = 0;
  for (const s of starts) best = Math.max(best, starts.filter((t) => Math.abs(t - s) <= tol).length);
  return best / starts.length;
}

function splitAt(row: readonly TextItem[], gx: number): [TextItem[], TextItem[]] {
  const left: TextItem[] = [];
  const right: TextItem[] = [];
  for (const it of row) (centreX(it) < gx ? left : right).push(it);
  return [left, right];
}

export function gutterColumnsTooSparse(items: readonly TextItem[], gx: number): boolean {
  const nb = nonBlank(items);
  if (nb.length < MIN_SPARSE_ITEMS) return false;
  const leftW = gx - minX(nb);
  const rightW = maxRight(nb) - gx;
  if (leftW <= 1 || rightW <= 1) return false;
  const rows = groupRows(nb);
  if (rows.length < MIN_SPARSE_ROWS) return false;

  const fills: number[] = [];
  const leftStarts: number[] = [];
  const rightStarts: number[] = [];
  for (const row of rows) {
    const [left, right] = splitAt(row, gx);
    for (const [side, sideW, starts] of [
      [left, leftW, leftStarts],
      [right, rightW, rightStarts],
    ] as const) {
      if (side.length === 0) continue;
      const start = minX(side);
      const w = maxRight(side) - start;
      if (w <= 0) continue;
      fills.push(Math.min(1, w / sideW));
      starts.push(start);
    }
  }
  if (fills.length === 0 || fills.reduce((s, v) => s + v, 0) / fills.length >= SPARSE_FILL) return false;
  const l = alignment(leftStarts, START_ALIGN_TOL);
  const r = alignment(rightStarts, START_ALIGN_TOL);
  return Math.max(l, r) >= FLUSH_ALIGN && Math.min(l, r) <= RAGGED_ALIGN;
}

const MIN_FLUSH_RIGHT_ROWS = 4;
/** Share of the right side's rows that end on one x, at least. */
const FLUSH_RIGHT_SHARE = 0.75;

/**
 * Whether the right side's lines end on one x but start anywhere: dates, contact lines and
 * attributions set flush right beside the text they belong to, not a column, whose lines start
 * on its left edge. Right-to-left lines start on their right, so their ragged edge is the left.
 */
export function gutterRightIsFlushRight(items: readonly TextItem[], g: GutterInfo, pageW: number): boolean {
  const starts: number[] = [];
  const ends: number[] = [];
  let rtl = 0;
  for (const row of groupRows(nonBlank(items))) {
    const [, right] = splitAt(row, g.x);
    if (right.length === 0 || rowCrossesCut(row, g.x, pageW, g.bandW)) continue;
    starts.push(minX(right));
    ends.push(maxRight(right));
    if (hasRtlChar(right.map((it) => it.str).join(""))) rtl++;
  }
  if (starts.length < MIN_FLUSH_RIGHT_ROWS || rtl >= starts.length / 2) return false;
  return alignment(ends, START_ALIGN_TOL) >= FLUSH_RIGHT_SHARE && alignment(starts, START_ALIGN_TOL) <= RAGGED_ALIGN;
}

const RULE_REACH = 12;
const RULE_DEDUPE = 2;
const MIN_RULED_ROWS = 6;
const MAX_RULE_SPACING = 6;
const RULES_SPAN_SHARE = 0.5;
const ROW_MIDDLE_STEP = 0.6;
const RULE_NEAR_ROW = 1.6;
const RULED_ROW_SHARE = 0.6;

export function gutterCutsRuledRows(
  segs: readonly RuleSegment[],
  gx: number,
  items: readonly TextItem[],
  pageH: number,
): boolean {
  const mids = dedupeSorted(rulesAcross(segs, gx, RULE_REACH, EXTRACT_PARAMS.ruleMinLength), RULE_DEDUPE);
  if (mids.length < MIN_RULED_ROWS) return false;
  const f = medianFontSize(items);
  const spacing = mids.slice(1).map((m, i) => m - mids[i]);
  if (median(spacing) > MAX_RULE_SPACING * f) return false;
  if (mids[mids.length - 1] - mids[0] < RULES_SPAN_SHARE * verticalExtent(items, pageH)) return false;

  const middles: number[] = [];
  for (const it of nonBlank(items).sort((a, b) => a.y - b.y)) {
    const m = it.y + it.h / 2;
    if (middles.length === 0 || m - middles[middles.length - 1] > Math.max(2, ROW_MIDDLE_STEP * f)) middles.push(m);
  }
  if (middles.length < MIN_RULED_ROWS) return false;
  const ruled = middles.filter((m) => mids.some((r) => Math.abs(r - m) <= RULE_NEAR_ROW * f)).length;
  return ruled >= RULED_ROW_SHARE * middles.length;
}

const MIN_KV_ITEMS = 12;
const MIN_KV_ROWS = 8;
const MIN_PAIR_ROWS = 6;
const LEFT_ONLY_SHARE = 0.2;
const ROW_COUNT_RATIO = 1.8;
const MAX_KEY_SIDE = 0.25;
const VALUE_SIDE_RATIO = 1.6;
const KEY_END_GAP = 2.5;
const KEY_END_SHARE = 0.8;
const VALUE_ALIGN_TOL = 3;
const VALUE_ALIGN_SHARE = 0.7;

export function gutterSplitsKvPairs(items: readonly TextItem[], gx: number, pageW: number): boolean {
  const nb = nonBlank(items);
  if (nb.length < MIN_KV_ITEMS) return false;
  const f = medianFontSize(nb);
  const rows = groupRows(nb);
  if (rows.length < MIN_KV_ROWS) return false;

  let leftX0 = Infinity;
  let leftX1 = -Infinity;
  let rightX0 = Infinity;
  let rightX1 = -Infinity;
  let leftRows = 0;
  let rightRows = 0;
  let leftOnly = 0;
  const keyGaps: number[] = [];
  const valueStarts: number[] = [];
  for (const row of rows) {
    const [left, right] = splitAt(row, gx);
    if (left.length > 0) {
      leftRows++;
      leftX0 = Math.min(leftX0, minX(left));
      leftX1 = Math.max(leftX1, maxRight(left));
    }
    if (right.length > 0) {
      rightRows++;
      rightX0 = Math.min(rightX0, minX(right));
      rightX1 = Math.max(rightX1, maxRight(right));
    }
    if (left.length > 0 && right.length > 0) {
      keyGaps.push(gx - maxRight(left));
      valueStarts.push(minX(right));
    } else if (left.length > 0) {
      leftOnly++;
    }
  }
  const pairs = valueStarts.length;
  if (pairs < MIN_PAIR_ROWS) return false;
  if (leftOnly > Math.max(1, LEFT_ONLY_SHARE * pairs)) return false;
  if (Math.max(leftRows, rightRows) > ROW_COUNT_RATIO * Math.min(leftRows, rightRows)) return false;
  const keySide = leftX1 - leftX0;
  if (keySide > MAX_KEY_SIDE * pageW) return false;
  if (rightX1 - rightX0 < VALUE_SIDE_RATIO * keySide) return false;
  if (keyGaps.filter((g) => g >= KEY_END_GAP * f).length < KEY_END_SHARE * pairs) return false;
  return alignment(valueStarts, VALUE_ALIGN_TOL) >= VALUE_ALIGN_SHARE;
}

const FULL_WIDTH_RULE = 0.8;
const MAX_BAND_HEIGHT = 10;
// A table across the gutter stands clear of the text above and below it by this many font sizes.
const TABLE_CLEARANCE = 1;
const BOTH_SIDES_ROW_SHARE = 0.6;
const MIN_TABLE_CELLS = 3;
const inRange = (v: number, lo: number, hi: number): boolean => v >= lo && v <= hi;

/**
 * The table boxes that cross the gutter and stand clear, on both sides of it, of the text above
 * and below them, with text of both columns outside them: tables set across both columns, above,
 * below or between the stretches the gutter divides. A box that a column's lines run into is a
 * table in the other column that took in the lines beside it; a box over all the columns' text
 * holds the gutter itself.
 */
export function tablesAcrossGutter(
  tables: readonly Box[],
  gx: number,
  items: readonly TextItem[],
  fontSize: number,
): Box[] {
  const clear = TABLE_CLEARANCE * fontSize;
  // Each side holds text outside the box (the columns the gutter divides), none of it closer than `clear`.
  const sideClear = (t: Box, side: readonly TextItem[]): boolean => {
    let outside = 0;
    for (const it of side) {
      const mid = it.y + it.h / 2;
      if (inRange(mid, t.y0, t.y1)) continue;
      if (mid < t.y0 ? it.y + it.h > t.y0 - clear : it.y < t.y1 + clear) return false;
      outside++;
    }
    return outside > 0;
  };
  // Most rows of the side with fewer rows hold cells on both sides, as a table's rows do (two
  // things set side by side in the two columns do not share their baselines). Most of those rows
  // hold three cells or more (two blocks of lines side by side, as author blocks are, hold one cell
  // a side), and most hold unlike halves: where each side has as many cells as the other, the
  // sides are two like columns (a contents list in two columns, a long table set in two halves),
  // which read well one after the other.
  const cellCount = (row: Row): number => lineFromRow(row, 0)?.cells.length ?? 0;
  const sharesRows = (t: Box): boolean => {
    const rows = groupRows(items.filter((it) => inRange(it.y + it.h / 2, t.y0, t.y1)));
    let left = 0;
    let right = 0;
    let both = 0;
    let manyCells = 0;
    let alike = 0;
    for (const row of rows) {
      const [l, r] = splitAt(row, gx);
      if (l.length > 0) left++;
      if (r.length > 0) right++;
      if (l.length === 0 || r.length === 0) continue;
      both++;
      if (cellCount(row) >= MIN_TABLE_CELLS) manyCells++;
      if (cellCount(l) === cellCount(r)) alike++;
    }
    const most = BOTH_SIDES_ROW_SHARE * both;
    return both > 0 && both >= BOTH_SIDES_ROW_SHARE * Math.min(left, right) && manyCells >= most && alike < most;
  };
  const crossing = tables.filter((t) => t.x0 < gx && gx < t.x1);
  if (crossing.length === 0) return [];
  const [left, right] = splitAt(items, gx);
  return crossing.filter((t) => sideClear(t, left) && sideClear(t, right) && sharesRows(t));
}

export function ruledFullWidthBands(
  segs: readonly RuleSegment[],
  gx: number,
  items: readonly TextItem[],
  fontSize: number,
): RuledBand[] {
  if (segs.length === 0 || items.length === 0) return [];
  const width = maxRight(items) - minX(items);
  if (width <= 0) return [];
  const mids = dedupeSorted(rulesAcross(segs, gx, RULE_REACH, FULL_WIDTH_RULE * width), RULE_DEDUPE);
  const bands: RuledBand[] = [];
  for (let i = 1; i < mids.length; i++) {
    if (mids[i] - mids[i - 1] <= MAX_BAND_HEIGHT * fontSize) bands.push([mids[i - 1], mids[i]]);
  }
  return bands;
}

const CUT_GAP = 1.5;
const CUT_GAP_MIN = 0.5;
const CUT_GAP_BAND = 0.55;
/** × the size: words either side of a gap set this far apart in height stand on two lines. */
const CUT_BASELINE_STEP = 0.25;
/** × the row's size: from this size a word is body type, not a raised or lowered script. */
const CUT_BODY_SIZE = 0.9;

/**
 * Whether the words either side of a gap stand on two baselines: the lines of two columns
 * that overlap in height, not one line with a gap in it (scripts are set off their line anyway).
 */
function offsetAcrossGap(left: readonly TextItem[], right: readonly TextItem[], f: number): boolean {
  const last = left.reduce((a, b) => (b.x + b.w > a.x + a.w ? b : a));
  const first = right.reduce((a, b) => (b.x < a.x ? b : a));
  if (last.fontSize < CUT_BODY_SIZE * f || first.fontSize < CUT_BODY_SIZE * f) return false;
  return Math.abs(last.y + last.h - (first.y + first.h)) > CUT_BASELINE_STEP * f;
}

export function rowCrossesCut(row: readonly TextItem[], cut: number, pageW: number, bandW: number): boolean {
  const m = LAYOUT_PARAMS.crossingMarginShare * pageW;
  if (row.some((it) => it.x < cut - m && it.x + it.w > cut + m)) return true;
  const [left, right] = splitAt(row, cut);
  if (left.length === 0 || right.length === 0) return false;
  const gap = minX(right) - maxRight(left);
  const f = medianFontSize(row);
  const limit = bandW > 0 ? Math.min(CUT_GAP * f, Math.max(CUT_GAP_MIN * f, CUT_GAP_BAND * bandW)) : CUT_GAP * f;
  return gap < limit && !offsetAcrossGap(left, right, f);
}
