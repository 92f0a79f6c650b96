// Page region detectors: how a page is divided before its rows are read in order — banner titles,
// three or more columns, a sparse side column, a narrow left label band, local side-by-side prose.
import type { BackgroundBand, PageRecord, RuleSegment, TextItem } from "../extract/types";
import { findRuledGridsFromSegments, innerRailXs } from "../extract/ruled-grids";
import type { BannerSplit, Line, NarrowBand, Row } from "./types";
import { byTop, groupRows, lineFromRow, rowBlocks, rowsToLines } from "./rows";
import { appendAll, maxOf, maxRight, maxValue, minOf, minValue, minX, minY, median } from "../shared/geometry";
import { isBlankItem, isNumericText } from "../shared/text-folding";
import { medianFontSize } from "./font-sizes";
import { isListMarkText } from "../shared/patterns";

// Banner bands: wide, not too tall, visibly coloured, in the upper half of the page.
const BANNER_MIN_WIDTH = 0.6;
const BANNER_MIN_HEIGHT = 4;
const BANNER_MAX_HEIGHT = 0.18;
const BANNER_ROW_SLACK = 2;
const BANNER_MAX_CHARS = 60;
// A row mostly in a typewriter face (a numbered listing sets its numbers in roman) is a listing's
// line on a tinted background, never a title.
const BANNER_MAX_MONO = 0.5;
const BANNER_MAX_ROWS = 3;
// A band this much painted over by later bands is a frame's border: its colour is not what shows.
const BANNER_MAX_COVERED = 0.8;

// Column cuts for pages of three or more columns.
const COLUMNS_MIN_ITEMS = 60;
const COLUMNS_MIN_ROWS = 8;
const COLUMNS_MIN_EXTENT = 0.5;
const COLUMNS_SAMPLES = 360;
const COLUMNS_MIN_STEP = 0.8;
const COLUMNS_PEAK_RANK = 0.75;
const COLUMNS_MIN_PEAK = 4;
const COLUMNS_VALLEY_SHARE = 0.3;
const COLUMNS_VALLEY_MIN_FS = 0.6;
const COLUMNS_EDGE_MARGIN = 0.06;
const COLUMNS_MIN_WIDTH = 0.12;
/** × the page width: a ruled table at most this wide may lie inside one column. */
const TABLE_SPAN_MAX = 0.5;
const COLUMNS_MIN_ITEMS_SHARE = 0.08;
// Rows of three or more cells count when most are prose in every cell.
const COLUMN_PROSE_WORDS = 3;
const PROSE_ROW_SHARE = 0.6;
const PROSE_WORD_RE = /\p{L}{2,}/gu;

// Side columns and left label bands.
const SIDE_MIN_ITEMS = 30;
const SIDE_MIN_ROWS = 6;
const SIDE_GAP_FS = 3;
const SIDE_GAP_WIDTH = 0.04;
const SIDE_ALIGN_FS = 1.5;
const SIDE_NOTE_ROW_SHARE = 0.18;
const SPARSE_MIN_START = 0.45;
const SPARSE_LEFT_RUN = 0.55;
const BAND_ROW_SHARE = 0.12;
const BAND_MAX_START = 0.4;
const BAND_LABEL_RUN = 0.35;
const BAND_TEXT_REACH = 0.6;
const BAND_INNER_GAP_FS = 1.1;

// Side-by-side prose regions.
const REGION_MIN_ITEMS = 8;
const REGION_MIN_ROWS = 4;
const REGION_CHANNEL_FS = 1.2;
const REGION_STEP_FS = 2.6;
const REGION_STEP_MIN = 6;
const REGION_MIN_SUPPORT = 4;
const REGION_MIN_CHARS = 20;
/** × font size: how close a side's edge lies to the channel to stand against it. */
const REGION_EDGE_FS = 1.5;
/** Share of the two-sided rows that must stand against the channel. */
const REGION_EDGE_SHARE = 0.6;

/** A wide coloured band, neither near-white nor light grey, of title height. */
export function isBannerBand(band: BackgroundBand, pageWidth: number, pageHeight: number): boolean {
  const [, , w, h] = band.rect;
  if (w < BANNER_MIN_WIDTH * pageWidth || h < BANNER_MIN_HEIGHT || h > BANNER_MAX_HEIGHT * pageHeight) return false;
  const hi = maxValue(band.color);
  const spread = hi - minValue(band.color);
  const nearWhite = hi >= 235 && spread <= 12;
  const lightGrey = spread <= 16 && hi >= 180;
  return !nearWhite && !lightGrey;
}

/** The share of a band's area that the given bands (painted after it) cover. */
function coveredShare(band: BackgroundBand, later: readonly BackgroundBand[]): number {
  const [bx, by, bw, bh] = band.rect;
  const parts = later
    .map((o) => {
      const [ox, oy, ow, oh] = o.rect;
      return {
        x0: Math.max(bx, ox),
        x1: Math.min(bx + bw, ox + ow),
        y0: Math.max(by, oy),
        y1: Math.min(by + bh, oy + oh),
      };
    })
    .filter((r) => r.x1 > r.x0 && r.y1 > r.y0);
  if (parts.length === 0 || bw <= 0 || bh <= 0) return 0;
  // The union's area, strip by strip between the parts' top and bottom edges.
  const ys = [...new Set(parts.flatMap((r) => [r.y0, r.y1]))].sort((a, b) => a - b);
  let area = 0;
  for (let i = 0; i + 1 < ys.length; i++) {
    const spans = parts.filter((r) => r.y0 <= ys[i] && r.y1 >= ys[i + 1]).sort((a, b) => a.x0 - b.x0);
    let covered = 0;
    let end = -Infinity;
    for (const r of spans) {
      covered += Math.max(0, r.x1 - Math.max(r.x0, end));
      end = Math.max(end, r.x1);
    }
    area += covered * (ys[i + 1] - ys[i]);
  }
  return area / (bw * bh);
}

/** Short titles printed on banner bands in the upper half of the page. */
export function bannerLines(page: PageRecord, items: readonly TextItem[]): BannerSplit {
  const split: BannerSplit = { lines: [], used: new Set() };
  const all = page.bgRects ?? [];
  const bands = all.filter(
    (b, k) =>
      isBannerBand(b, page.width, page.height) &&
      b.rect[1] + b.rect[3] <= page.height / 2 &&
      coveredShare(b, all.slice(k + 1)) < BANNER_MAX_COVERED,
  );
  if (bands.length === 0) return split;
  const rows = groupRows(items).map((row) => ({ row, mid: median(row.map((it) => it.y + it.fontSize / 2)) }));
  const holds = (b: BackgroundBand, mid: number): boolean =>
    mid >= b.rect[1] - BANNER_ROW_SLACK && mid <= b.rect[1] + b.rect[3] + BANNER_ROW_SLACK;
  // A title takes a row or two; a band under a run of rows is a shaded panel of content.
  const titleBands = bands.filter((b) => rows.filter((r) => holds(b, r.mid)).length <= BANNER_MAX_ROWS);
  for (const { row, mid } of rows) {
    const onBand = titleBands.some((b) => holds(b, mid));
    if (!onBand) continue;
    const text = row
      .map((it) => it.str)
      .join("")
      .trim();
    if (text.length < 1 || text.length > BANNER_MAX_CHARS) continue;
    const line = lineFromRow(row, page.index);
    if (!line || line.monoRatio >= BANNER_MAX_MONO) continue;
    line.banner = true;
    split.lines.push(line);
    for (const it of row) split.used.add(it);
  }
  split.lines = byTop(split.lines);
  return split;
}

function nonEmptyCells(line: Line): number {
  return line.cells.filter((c) => c.text !== "").length;
}

/** Rows that are not table rows: no line, or fewer than 3 non-empty cells. */
function nonTableRows(rows: readonly Row[]): Row[] {
  return rows.filter((row) => {
    const line = lineFromRow(row, 0);
    return line === null || nonEmptyCells(line) < 3;
  });
}

/** Several words of letters: the line of a text column rather than a table cell. */
function isProseCell(text: string): boolean {
  return (text.match(PROSE_WORD_RE) ?? []).length >= COLUMN_PROSE_WORDS;
}

/**
 * Rows that may show text columns: not table rows, save where most rows of three or more cells
 * are prose in every cell, as the rows of columns set on one baseline grid are.
 */
function columnRows(rows: readonly Row[]): Row[] {
  const plain: Row[] = [];
  const grid: Row[] = [];
  let prose = 0;
  for (const row of rows) {
    const line = lineFromRow(row, 0);
    const cells = line === null ? [] : line.cells.filter((c) => c.text !== "");
    if (cells.length < 3) {
      plain.push(row);
      continue;
    }
    grid.push(row);
    if (cells.every((c) => isProseCell(c.text))) prose++;
  }
  return grid.length > 0 && prose >= PROSE_ROW_SHARE * grid.length ? [...rows] : plain;
}

/** A page's table spans, kept for its rule segments: every column test of the page asks for them. */
const SPANS = new WeakMap<readonly RuleSegment[], { pageWidth: number; spans: Array<[number, number]> }>();

/**
 * The spans of ruled tables with a column rule inside them, each narrower than half the page: the
 * gaps of text inside such a table (between a reference card's keys and values) lie inside one
 * column of the page, as the table's rules run across them.
 */
function tableSpans(ruleSegs: readonly RuleSegment[], pageWidth: number): Array<[number, number]> {
  const known = SPANS.get(ruleSegs);
  if (known?.pageWidth === pageWidth) return known.spans;
  const spans = findRuledGridsFromSegments(ruleSegs)
    .filter((g) => g.rect.x1 - g.rect.x0 <= TABLE_SPAN_MAX * pageWidth && innerRailXs(g).length > 0)
    .map((g): [number, number] => [g.rect.x0, g.rect.x1]);
  SPANS.set(ruleSegs, { pageWidth, spans });
  return spans;
}

/** Each row parted into its runs inside each span and its runs outside them all: rows of different tables. */
function splitAtSpans(rows: readonly Row[], spans: ReadonlyArray<[number, number]>): Row[] {
  if (spans.length === 0) return [...rows];
  return rows.flatMap((row) => {
    const parts = new Map<number, TextItem[]>();
    for (const it of row) {
      const mid = it.x + it.w / 2;
      const k = spans.findIndex(([a, b]) => mid >= a && mid <= b);
      const part = parts.get(k);
      if (part) part.push(it);
      else parts.set(k, [it]);
    }
    return [...parts.values()];
  });
}

/** The widest part of [a, b] outside the spans, or null when they cover it. */
function outsideSpans(a: number, b: number, spans: ReadonlyArray<[number, number]>): [number, number] | null {
  let parts: Array<[number, number]> = [[a, b]];
  for (const [s0, s1] of spans) {
    parts = parts.flatMap(([p0, p1]): Array<[number, number]> => {
      if (s1 <= p0 || s0 >= p1) return [[p0, p1]];
      const out: Array<[number, number]> = [];
      if (s0 > p0) out.push([p0, s0]);
      if (s1 < p1) out.push([s1, p1]);
      return out;
    });
  }
  return parts.reduce<[number, number] | null>((w, p) => (w === null || p[1] - p[0] > w[1] - w[0] ? p : w), null);
}

/**
 * The x positions that divide a page of three or more text columns; empty when none. The page's
 * rule segments, when given, tell the gaps inside ruled tables apart from the gaps between columns.
 */
export function detectColumns(
  items: readonly TextItem[],
  pageWidth: number,
  _pageHeight: number,
  ruleSegs: readonly RuleSegment[] = [],
): number[] {
  if (items.length < COLUMNS_MIN_ITEMS) return [];
  const spans = ruleSegs.length > 0 ? tableSpans(ruleSegs, pageWidth) : [];
  const rows = columnRows(splitAtSpans(groupRows(items), spans));
  if (rows.length < COLUMNS_MIN_ROWS) return [];
  const kept = rows.flat();
  let left = Infinity;
  let right = -Infinity;
  for (const it of kept) {
    left = Math.min(left, it.x);
    right = Math.max(right, it.x + it.w);
  }
  const extent = right - left;
  if (extent < COLUMNS_MIN_EXTENT * pageWidth) return [];

  const step = Math.max(COLUMNS_MIN_STEP, extent / COLUMNS_SAMPLES);
  const n = Math.floor(extent / step + 1e-9) + 1;
  const cover = new Array<number>(n).fill(0);
  const sampleAt = (i: number): number => left + i * step;
  for (const row of rows) {
    for (const b of rowBlocks(row)) {
      // samples strictly inside the block
      let i = Math.max(0, Math.ceil((b.x0 - left) / step));
      while (i < n && sampleAt(i) <= b.x0) i++;
      for (; i < n && sampleAt(i) < b.x1; i++) cover[i]++;
    }
  }
  const positive = cover.filter((c) => c > 0).sort((a, b) => a - b);
  if (positive.length === 0) return [];
  const peak = positive[Math.floor(COLUMNS_PEAK_RANK * positive.length)];
  if (peak < COLUMNS_MIN_PEAK) return [];

  const low = Math.max(1, COLUMNS_VALLEY_SHARE * peak);
  const minValley = COLUMNS_VALLEY_MIN_FS * medianFontSize(kept);
  const lo = left + COLUMNS_EDGE_MARGIN * extent;
  const hi = right - COLUMNS_EDGE_MARGIN * extent;
  const cuts: number[] = [];
  for (let i = 0; i < n;) {
    if (cover[i] > low) {
      i++;
      continue;
    }
    let j = i;
    while (j + 1 < n && cover[j + 1] <= low) j++;
    const gap = outsideSpans(sampleAt(i), sampleAt(j), spans);
    i = j + 1;
    if (gap === null) continue;
    const [a, b] = gap;
    const centre = (a + b) / 2;
    if (b - a >= minValley && centre > lo && centre < hi) cuts.push(centre);
  }
  if (cuts.length < 2) return [];

  const bounds = [left, ...cuts, right];
  const minItems = Math.max(8, Math.floor(COLUMNS_MIN_ITEMS_SHARE * kept.length));
  for (let c = 0; c + 1 < bounds.length; c++) {
    const a = bounds[c];
    const b = bounds[c + 1];
    if (b - a < COLUMNS_MIN_WIDTH * extent) return [];
    let count = 0;
    for (const it of kept) {
      const mid = it.x + it.w / 2;
      if (mid >= a && mid < b) count++;
    }
    if (count < minItems) return [];
  }
  return cuts;
}

/** The widest gap of a row (items in x order) and what lies around it. */
interface RowGap {
  top: number;
  /** Right edge of the text before the gap. */
  gapL: number;
  /** x of the item after the gap. */
  rightX0: number;
  /** Right edge of the text after the gap, up to the next wide gap. */
  rightX1: number;
  /** Length of the text before the gap. */
  leftRun: number;
  /** Another gap of at least the minimum follows. */
  rightHasGap: boolean;
  /** Where the first later gap wider than the inner limit begins. */
  secGapX?: number;
}

function widestGap(row: Row, minGap: number, innerGap: number): RowGap | null {
  const items = [...row].sort((a, b) => a.x - b.x);
  let run = items[0].x + items[0].w;
  let best = -Infinity;
  let at = -1;
  let bestL = run;
  const runs: number[] = [run];
  for (let i = 1; i < items.length; i++) {
    const gap = items[i].x - run;
    if (gap > best) {
      best = gap;
      at = i;
      bestL = run;
    }
    run = Math.max(run, items[i].x + items[i].w);
    runs.push(run);
  }
  if (at < 0 || best < minGap) return null;
  const out: RowGap = {
    top: minY(items),
    gapL: bestL,
    rightX0: items[at].x,
    rightX1: runs[runs.length - 1],
    leftRun: bestL - items[0].x,
    rightHasGap: false,
  };
  for (let i = at + 1; i < items.length; i++) {
    const gap = items[i].x - runs[i - 1];
    if (out.secGapX === undefined && gap > innerGap) out.secGapX = runs[i - 1];
    if (gap >= minGap) {
      out.rightHasGap = true;
      out.rightX1 = runs[i - 1];
      break;
    }
  }
  return out;
}

/** Shared set-up of the side-column and label-band detectors. */
function gapRows(items: readonly TextItem[], pageWidth: number) {
  const text = items.filter((it) => !isBlankItem(it));
  if (text.length < SIDE_MIN_ITEMS) return null;
  const rows = groupRows(text).filter((r) => r.length >= 2);
  if (rows.length < SIDE_MIN_ROWS) return null;
  const f = medianFontSize(text);
  const minGap = Math.max(SIDE_GAP_FS * f, SIDE_GAP_WIDTH * pageWidth);
  let left = Infinity;
  let right = -Infinity;
  for (const it of text) {
    left = Math.min(left, it.x);
    right = Math.max(right, it.x + it.w);
  }
  return { rows, f, minGap, left, extent: right - left };
}

/** Boundary x of a narrow column of side notes at the right of the text, or null. */
export function detectSparseSideColumn(items: readonly TextItem[], pageWidth: number): number | null {
  const g = gapRows(items, pageWidth);
  if (!g) return null;
  const kept = nonTableRows(g.rows);
  if (kept.length < SIDE_MIN_ROWS) return null;
  const rec = kept.map((r) => widestGap(r, g.minGap, Infinity)).filter((r): r is RowGap => r !== null);
  const q = Math.max(4, Math.floor(SIDE_NOTE_ROW_SHARE * g.rows.length));
  if (rec.length < q || rec.some((r) => r.rightHasGap)) return null;
  const s = median(rec.map((r) => r.rightX0));
  const aligned = rec.filter((r) => Math.abs(r.rightX0 - s) <= SIDE_ALIGN_FS * g.f);
  if (aligned.length < q || s < SPARSE_MIN_START * pageWidth) return null;
  const longLeft = aligned.filter((r) => r.leftRun >= SPARSE_LEFT_RUN * (s - g.left)).length;
  if (longLeft < Math.max(3, 0.5 * aligned.length)) return null;
  const boundary = (maxOf(aligned, (r) => r.gapL) + s) / 2;
  return boundary > g.left ? boundary : null;
}

/** A column of labels at the left of a block of text, over part of the page height, or null. */
export function detectNarrowLeftBand(items: readonly TextItem[], pageWidth: number): NarrowBand | null {
  const g = gapRows(items, pageWidth);
  if (!g) return null;
  const rows: Row[] = [];
  const rec: RowGap[] = [];
  for (const row of nonTableRows(g.rows)) {
    const gap = widestGap(row, g.minGap, BAND_INNER_GAP_FS * g.f);
    if (gap === null) continue;
    rows.push(row);
    rec.push(gap);
  }
  const q = Math.max(4, Math.floor(BAND_ROW_SHARE * g.rows.length));
  if (rec.length < q || rec.some((r) => r.rightHasGap)) return null;

  // an aligned inner gap on the right side means the right side is a table
  const inner = rec.flatMap((r) => (r.secGapX === undefined ? [] : [r.secGapX]));
  if (inner.length >= 3 && inner.some((x) => inner.filter((y) => Math.abs(y - x) <= SIDE_ALIGN_FS * g.f).length >= 3)) {
    return null;
  }

  const p = median(rec.map((r) => r.rightX0));
  const aligned = rec.filter((r) => Math.abs(r.rightX0 - p) <= SIDE_ALIGN_FS * g.f);
  const need = Math.max(3, 0.6 * aligned.length);
  if (aligned.length < q || p >= BAND_MAX_START * pageWidth) return null;
  const labels = aligned.filter((r) => r.gapL < BAND_MAX_START * pageWidth && r.leftRun < BAND_LABEL_RUN * g.extent);
  if (labels.length < need) return null;
  // Numbers before lines are their line numbers, marks alone before lines are a list's bullets
  // or numbers set with a wide hang, and rows all in a typewriter face are a listing, whose
  // spacing keeps its columns: all of them read row by row.
  const rowOf = new Map(rec.map((r, i) => [r, rows[i]]));
  const labelText = (r: RowGap): string =>
    rowOf
      .get(r)!
      .filter((it) => it.x + it.w <= r.gapL)
      .map((it) => it.str)
      .join("");
  if (labels.filter((r) => isNumericText(labelText(r))).length >= need) return null;
  if (labels.filter((r) => isListMarkText(labelText(r))).length >= need) return null;
  if (labels.filter((r) => rowOf.get(r)!.every((it) => it.mono || isBlankItem(it))).length >= need) return null;
  if (aligned.filter((r) => r.rightX1 >= BAND_TEXT_REACH * pageWidth).length < need) return null;

  const boundary = (maxOf(aligned, (r) => r.gapL) + p) / 2;
  if (boundary <= g.left || boundary >= BAND_MAX_START * pageWidth) return null;
  return {
    boundary,
    yTop: minOf(aligned, (r) => r.top),
    yBot: maxOf(aligned, (r) => r.top) + SIDE_ALIGN_FS * g.f,
  };
}

interface RowSummary {
  row: Row;
  /** Each gap as [left, right]. */
  gaps: [number, number][];
  mid: number;
  x0: number;
  x1: number;
}

function summarise(row: Row, channel: number): RowSummary {
  const items = [...row].sort((a, b) => a.x - b.x);
  const gaps: [number, number][] = [];
  let run = items[0].x + items[0].w;
  for (let i = 1; i < items.length; i++) {
    if (items[i].x - run >= channel) gaps.push([run, items[i].x]);
    run = Math.max(run, items[i].x + items[i].w);
  }
  return { row: items, gaps, mid: median(items.map((it) => it.y + it.fontSize / 2)), x0: items[0].x, x1: run };
}

/** Grows a region down from row `start`; the index after its last row and its channel, or null. */
function growRegion(rows: readonly RowSummary[], start: number, u: number, v: number, f: number) {
  let [left, right] = rows[start].gaps[0];
  let support = 1;
  let lastMid = rows[start].mid;
  let end = start + 1;
  for (; end < rows.length; end++) {
    const r = rows[end];
    if (r.mid - lastMid > v || r.gaps.length + 1 >= 3) break;
    if (r.x1 <= left + 0.5 * f || r.x0 >= right - 0.5 * f) {
      lastMid = r.mid;
      continue;
    }
    const overlap = r.gaps.find((gp) => Math.min(gp[1], right) - Math.max(gp[0], left) >= u);
    if (!overlap) break;
    left = Math.max(left, overlap[0]);
    right = Math.min(right, overlap[1]);
    support++;
    lastMid = r.mid;
  }
  return support >= REGION_MIN_SUPPORT ? { end, left, right } : null;
}

function regionAccepted(rows: readonly RowSummary[], left: number, right: number, f: number): boolean {
  const c = (left + right) / 2;
  let withLeft = 0;
  let withRight = 0;
  let reach = 0;
  let start = 0;
  let mono = 0;
  let numeric = 0;
  const leftChars: number[] = [];
  const rightChars: number[] = [];
  for (const r of rows) {
    const l = r.row.filter((it) => it.x + it.w / 2 < c);
    const rt = r.row.filter((it) => it.x + it.w / 2 >= c);
    if (l.length > 0) withLeft++;
    if (rt.length > 0) withRight++;
    if (l.length === 0 || rt.length === 0) continue;
    const leftEnd = maxRight(l);
    if (Math.abs(leftEnd - left) <= REGION_EDGE_FS * f) reach++;
    if (Math.abs(minX(rt) - right) <= REGION_EDGE_FS * f) start++;
    if (r.row.every((it) => it.mono)) mono++;
    const rightText = rt.map((it) => it.str).join(" ");
    if (isNumericText(rightText)) numeric++;
    leftChars.push(l.reduce((n, it) => n + it.str.trim().length, 0));
    rightChars.push(rightText.length);
  }
  const twoSided = leftChars.length;
  const need = Math.max(3, REGION_EDGE_SHARE * twoSided);
  return (
    withLeft >= 3 &&
    withRight >= 3 &&
    // One side against the channel: a flush left block, or a right block with its own left edge
    // beside a ragged one (not fixed-pitch lines, whose comments start on one column).
    (reach >= need || (start >= need && mono < need)) &&
    median(leftChars) >= REGION_MIN_CHARS &&
    median(rightChars) >= REGION_MIN_CHARS &&
    numeric < 0.6 * twoSided
  );
}

/** Lines of a page part holding local side-by-side prose, each side read whole; null when none. */
export function sideBySideRegionLines(items: readonly TextItem[], page: number): Line[] | null {
  const text = items.filter((it) => !isBlankItem(it));
  if (text.length < REGION_MIN_ITEMS) return null;
  const rows = groupRows(text, true);
  if (rows.length < REGION_MIN_ROWS) return null;
  const f = medianFontSize(text);
  const u = REGION_CHANNEL_FS * f;
  const v = Math.max(REGION_STEP_FS * f, REGION_STEP_MIN);
  const sums = rows.map((r) => summarise(r, u));

  const regions: { start: number; end: number; centre: number }[] = [];
  for (let i = 0; i < sums.length;) {
    if (sums[i].gaps.length !== 1) {
      i++;
      continue;
    }
    const grown = growRegion(sums, i, u, v, f);
    if (grown && regionAccepted(sums.slice(i, grown.end), grown.left, grown.right, f)) {
      regions.push({ start: i, end: grown.end, centre: (grown.left + grown.right) / 2 });
      i = grown.end;
    } else i++;
  }
  if (regions.length === 0) return null;

  const out: Line[] = [];
  let next = 0;
  const plain = (upTo: number): void => {
    for (; next < upTo; next++) {
      const line = lineFromRow(rows[next], page);
      if (line) out.push(line);
    }
  };
  for (const reg of regions) {
    plain(reg.start);
    const regionItems = rows.slice(reg.start, reg.end).flat();
    for (const side of [
      regionItems.filter((it) => it.x + it.w / 2 < reg.centre),
      regionItems.filter((it) => it.x + it.w / 2 >= reg.centre),
    ]) {
      const lines = byTop(rowsToLines(side, page));
      if (lines.length > 0) lines[0].regionStart = true;
      appendAll(out, lines);
    }
    next = reg.end;
  }
  plain(rows.length);
  return out;
}
