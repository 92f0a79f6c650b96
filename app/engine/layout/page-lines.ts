// Page line layout: one page record into its lines in reading order, through a cascade of layout
// strategies (special sheets, columns, gutter split, side columns, label bands, side-by-side
// regions, plain rows), banner lines first and wedged labels re-joined last.
import type { PageRecord, TextItem } from "../extract/types";
import type { Line, Row } from "./types";
import { byTop, groupRows, lineFromRow, rowsToLines } from "./rows";
import {
  bannerLines,
  detectColumns,
  detectNarrowLeftBand,
  detectSparseSideColumn,
  sideBySideRegionLines,
} from "./page-regions";
import {
  type DocumentGutter,
  type GutterInfo,
  contentsNumberRows,
  rowCrossesCut,
  ruledFullWidthBands,
  tablesAcrossGutter,
  validatedGutter,
} from "./gutters";
import { type MatrixColumns, impactMatrixLines, isKeyValueSheet, keyValueSheetLines } from "./special-sheets";
import { detectTableRects } from "./table-inference";
import { detectMarginNotes, placeMarginNotes } from "./margin-notes";
import {
  appendAll,
  centreX,
  maxBottom,
  maxOf,
  maxRight,
  minOf,
  minX,
  minY,
  median,
  type Box,
} from "../shared/geometry";
import { fontSizeOr10 } from "../shared/params";
import { type Direction, hasRtlChar, pageDirection } from "../shared/bidi";
import { isBlankItem, isNumericText } from "../shared/text-folding";
import { SENTENCE_END_RE } from "../shared/patterns";
import { medianFontSize } from "./font-sizes";
import { LAYOUT_PARAMS } from "./params";

// A row in big type stops the columns of a multi-column page.
const BIG_TYPE_SCALE = 1.5;
const BIG_TYPE_MAX_CHARS = 60;
/** × the size: a column's lines that start this close together start at its edge. */
const COLUMN_EDGE_SLACK = 0.2;
/** Rows that must start at one x for it to be their column's edge. */
const COLUMN_EDGE_MIN_ROWS = 3;
/** Share of a band's labels, the first left out, under a sentence's end, for them to open entries. */
const LABEL_ENTRY_SHARE = 0.6;
/** × the size: a title over the columns is centred on their text this closely. */
const TITLE_CENTRE_SLACK = 0.5;
// Wedged labels.
const WEDGE_LABEL_CLEAR = 0.8;
const WEDGE_ALIGN = 0.6;
const WEDGE_LINE_STEP = 1.6;
const WEDGE_ISOLATION = 1.2;
/** × font size: the least width of a column's text that shows the column goes on. */
const OVERFULL_MIN_PART = 2;
/** Items across the gutter's white channel, at most, for a line set too wide for its column. */
const OVERFULL_MAX_COVER = 1;
/** × font size: a run starting this far left of the right column's edge lies in the channel. */
const CHANNEL_START_SLACK = 0.5;
/** × font size: the white above a row under both columns' ends that sets it apart from them. */
const BELOW_COLUMNS_GAP = 1;
/** Rows under both columns' ends, at most, that open the text across the page below them. */
const MAX_OPENING_ROWS = 3;

/** The page's lines in reading order. Sets `kvSheet` on the page when its gutter separates keys from values. */
export function buildPageLines(
  page: PageRecord,
  docGutter: DocumentGutter | null = null,
  matrixColumns: MatrixColumns | null = null,
): Line[] {
  const items = page.items.filter((it) => !isBlankItem(it));
  if (items.length === 0) return [];
  const banners = bannerLines(page, items);
  const rest = banners.used.size === 0 ? items : items.filter((it) => !banners.used.has(it));
  const lines = [...banners.lines, ...rejoinWedgedLabels(layoutPageLines(page, rest, docGutter, matrixColumns))];
  return pageDirection(items.map((it) => it.str)) === "rtl" ? lines.map((l) => inPageDirection(l, "rtl")) : lines;
}

/**
 * The line read again with the page's direction settling its own, when it was built from its
 * items alone; a line the cascade joined or rewrote is kept as it is.
 */
function inPageDirection(line: Line, paragraph: Direction): Line {
  if (!hasRtlChar(line.text)) return line;
  const again = lineFromRow(line.items, line.page, paragraph);
  if (again === null || again.text === line.text || lineFromRow(line.items, line.page)?.text !== line.text) return line;
  return { ...line, text: again.text, cells: again.cells };
}

/** The cascade over a list of items (the page's, or a horizontal slice of them). Sets `kvSheet` on the page as buildPageLines does. */
export function layoutPageLines(
  page: PageRecord,
  items: readonly TextItem[],
  docGutter: DocumentGutter | null,
  matrixColumns: MatrixColumns | null,
): Line[] {
  if (items.length === 0) return [];
  const matrix = impactMatrixLines(page, items, matrixColumns);
  if (matrix !== null) return matrix;
  if (isKeyValueSheet(items)) return keyValueSheetLines(page, items);

  const cuts = detectColumns(items, page.width, page.height, page.ruleSegs);
  if (cuts.length >= 2) return splitByColumnCuts(page, items, cuts);

  const tables = detectTableRects(items, page.width, page.height);
  const gutter = validatedGutter(items, page, docGutter, tables);
  if (gutter) return splitAtGutter(page, items, gutter, tables);

  const side = detectSparseSideColumn(items, page.width);
  if (side !== null) return splitAtSideColumn(page, items, side);

  const band = detectNarrowLeftBand(items, page.width);
  if (band) {
    const above = items.filter((it) => it.y < band.yTop);
    const inBand = items.filter((it) => it.y >= band.yTop && it.y <= band.yBot);
    const below = items.filter((it) => it.y > band.yBot);
    return [
      ...(above.length > 0 ? layoutPageLines(page, above, docGutter, matrixColumns) : []),
      ...splitAtLabelBand(page, inBand, band.boundary),
      ...(below.length > 0 ? layoutPageLines(page, below, docGutter, matrixColumns) : []),
    ];
  }

  const notes = detectMarginNotes(items, page.width, tables);
  if (notes) return placeMarginNotes(layoutPageLines(page, notes.body, docGutter, matrixColumns), notes, page.index);

  if (tables.length === 0) {
    const regions = sideBySideRegionLines(items, page.index);
    if (regions) return regions;
  }
  return byTop(rowsToLines(items, page.index, tables));
}

/** A column's lines: its side-by-side regions when it has some, else its rows top to bottom. */
function bucketLines(bucket: readonly TextItem[], page: number): Line[] {
  if (bucket.length === 0) return [];
  return sideBySideRegionLines(bucket, page) ?? byTop(rowsToLines(bucket, page));
}

/** Plain rows top to bottom, no region search and no table rectangles. */
function plainLines(bucket: readonly TextItem[], page: number): Line[] {
  return byTop(rowsToLines(bucket, page));
}

/**
 * Walks the rows top to bottom: a row that `rowBucket` gives a bucket goes there whole; a row that
 * stays whole flushes the buckets (first bucket first) and becomes one line; every other row's
 * items go to their buckets, after a flush when `opensGroup` says the row opens a new group.
 * Flushes once more at the end.
 */
function readByBuckets(
  page: PageRecord,
  rows: readonly Row[],
  bucketCount: number,
  staysWhole: (row: Row) => boolean,
  bucketOf: (it: TextItem) => number,
  linesOf: (bucket: readonly TextItem[], page: number) => Line[],
  rowBucket: (row: Row) => number | null = () => null,
  opensGroup: (row: Row) => boolean = () => false,
): Line[] {
  const out: Line[] = [];
  let buckets: TextItem[][] = Array.from({ length: bucketCount }, () => []);
  const flush = (): void => {
    for (const b of buckets) if (b.length > 0) appendAll(out, linesOf(b, page.index));
    buckets = buckets.map(() => []);
  };
  for (const row of rows) {
    const whole = rowBucket(row);
    if (whole !== null) {
      appendAll(buckets[whole], row);
      continue;
    }
    if (staysWhole(row)) {
      flush();
      const line = lineFromRow(row, page.index);
      if (line) out.push(line);
      continue;
    }
    if (opensGroup(row)) flush();
    for (const it of row) buckets[bucketOf(it)].push(it);
  }
  flush();
  return out;
}

/**
 * Reads each stretch between bridging rows as the whole left column, then the whole right one.
 * The rows of a table set across both columns bridge the gutter, whatever their gaps.
 */
function splitAtGutter(
  page: PageRecord,
  items: readonly TextItem[],
  gutter: GutterInfo,
  tables: readonly Box[],
): Line[] {
  const x = gutter.x;
  const f = medianFontSize(items);
  const bands = ruledFullWidthBands(page.ruleSegs ?? [], x, items, f);
  const across = tablesAcrossGutter(tables, x, items, f);
  const bandOf = (y: number): number => bands.findIndex(([top, bot]) => y >= top && y <= bot);
  const tableOf = (row: Row): Box | undefined => {
    const mid = median(row.map((it) => it.y + it.h / 2));
    return across.find((t) => mid >= t.y0 && mid <= t.y1);
  };
  const rows = groupRows(items);
  const entries = contentsNumberRows(rows, x);
  const bridges = (row: Row): boolean => {
    if (tableOf(row) || entries.has(row)) return true;
    const mid = median(row.map((it) => it.y + it.h / 2));
    const inBand = bands.length > 0 && bandOf(mid) >= 0;
    return rowCrossesCut(row, x, page.width, inBand ? 0 : gutter.bandW);
  };
  // A table or line across the gutter that starts where the left column starts and ends short of
  // the right column's middle, below the right column's end and above more of the left column, is
  // the left column's own, set too wide for it, and no break across both columns.
  const left = minX(items);
  const rightMiddle = (x + maxRight(items)) / 2;
  // a page number in the channel is no line of the right column
  const lastRowWith = (side: (it: TextItem) => boolean): number =>
    rows.findLastIndex((row) => {
      const part = row.filter(side);
      return part.length > 0 && !bridges(row) && maxRight(part) - minX(part) >= OVERFULL_MIN_PART * f;
    });
  const lastLeftRow = lastRowWith((it) => centreX(it) < x);
  const lastRightRow = lastRowWith((it) => centreX(it) >= x);
  // only a clean channel tells the columns' own lines from text set across it
  const clean = gutter.minCover <= OVERFULL_MAX_COVER;
  const overfull = new Set(
    rows.filter((row, i) => {
      if (!clean || i <= lastRightRow || i >= lastLeftRow || !bridges(row)) return false;
      const t = tableOf(row);
      const [x0, x1] = t ? [t.x0, t.x1] : [minX(row), maxRight(row)];
      return x0 <= left + f && x1 < rightMiddle;
    }),
  );
  // A line of the left column that runs on into the channel is one line of the left column, whatever
  // the gap where it meets the cut: the right column's own lines start at its edge, right of the
  // channel. The edge is where the other rows' right-column text starts; a page number is too short
  // to count.
  const rightParts = rows.map((row) => {
    const [l, r] = partsAt(row, x);
    const own = r.length > 0 && (l.length === 0 || !bridges(row)) && maxRight(r) - minX(r) >= OVERFULL_MIN_PART * f;
    return { l, r, own };
  });
  const runsOn = (i: number): boolean => {
    const { l, r } = rightParts[i];
    if (l.length === 0 || r.length === 0 || bridges(rows[i])) return false;
    const fs = medianFontSize(rows[i]);
    // parts further apart than a line's cells are no words of one line
    if (minX(r) - maxRight(l) > LAYOUT_PARAMS.cellGapUnits * LAYOUT_PARAMS.gapUnitFs * fs) return false;
    const others = rightParts.filter((p, j) => j !== i && p.own);
    const edge = minOf(others, (p) => minX(p.r));
    if (minX(r) >= edge - CHANNEL_START_SLACK * fs) return false;
    // Two contents entries side by side, each ending in its page number, the right one running to
    // where the right column's lines end: its chapter number is set out left of the column's edge.
    const end = maxOf(others, (p) => maxRight(p.r));
    const endsInNumber = (part: readonly TextItem[]): boolean =>
      /\d$/.test(
        part
          .map((it) => it.str)
          .join("")
          .trimEnd(),
      );
    return !(maxRight(r) >= end - CHANNEL_START_SLACK * fs && endsInNumber(l) && endsInNumber(r));
  };
  const runningOn = new Set(rows.filter((_row, i) => runsOn(i)));
  // A few rows on one side just above a row across the gutter, set apart below the ends of both
  // columns over them, open the text across the page: a heading under contents in two columns, a
  // label and a box under a listing beside its output.
  const opensAcross = new Set<Row>();
  const oneSide = (row: Row): boolean => row.every((it) => centreX(it) < x) || row.every((it) => centreX(it) >= x);
  let from = 0;
  rows.forEach((row, b) => {
    // a line set too wide for the left column is that column's own, no break across both
    if (!bridges(row) || overfull.has(row) || runningOn.has(row)) return;
    for (let i = Math.max(from + 1, b - MAX_OPENING_ROWS); i < b; i++) {
      const above = rows.slice(from, i).flat();
      const tail = rows.slice(i, b);
      const clear = minY(rows[i]) - maxBottom(above) > BELOW_COLUMNS_GAP * medianFontSize(rows[i]);
      const bothSides = above.some((it) => centreX(it) < x) && above.some((it) => centreX(it) >= x);
      if (clear && bothSides && tail.every(oneSide)) {
        for (const r of tail) opensAcross.add(r);
        break;
      }
    }
    from = b + 1;
  });
  const out = readByBuckets(
    page,
    rows,
    2,
    (row) => bridges(row) || opensAcross.has(row),
    (it) => (centreX(it) < x ? 0 : 1),
    bucketLines,
    (row) => (overfull.has(row) || runningOn.has(row) ? 0 : null),
  );
  if (bands.length > 0) {
    for (const line of out) {
      const b = bandOf((line.yTop + line.yBot) / 2);
      if (b >= 0) line.ruledBandId = `${page.index}:${b}`;
    }
  }
  return out;
}

/** The row's items left of the cut and at or right of it, by their centres. */
function partsAt(row: Row, x: number): [TextItem[], TextItem[]] {
  return [row.filter((it) => centreX(it) < x), row.filter((it) => centreX(it) >= x)];
}

/** Whether a row bridges every cut. */
export function rowSpansAllCuts(row: Row, cuts: readonly number[], pageWidth: number): boolean {
  return cuts.every((cut) => rowCrossesCut(row, cut, pageWidth, 0));
}

function isBigTypeRow(row: Row, f: number): boolean {
  let chars = 0;
  let big = 0;
  for (const it of row) {
    const n = it.str.trim().length;
    chars += n;
    if (it.fontSize >= BIG_TYPE_SCALE * f) big += n;
  }
  return chars > 0 && chars <= BIG_TYPE_MAX_CHARS && big >= chars / 2;
}

/**
 * The left edge of each column right of a cut: the x where the most of its rows start, or null
 * when fewer than a few rows share one.
 */
function columnEdges(
  rows: readonly Row[],
  columns: number,
  columnOf: (it: TextItem) => number,
  f: number,
): Array<number | null> {
  const edges: Array<number | null> = [];
  for (let c = 1; c < columns; c++) {
    const starts = rows
      .map((row) => row.filter((it) => columnOf(it) === c))
      .filter((part) => part.length > 0)
      .map((part) => minX(part))
      .sort((a, b) => a - b);
    let best = 0;
    let edge: number | null = null;
    for (let i = 0, j = 0; i < starts.length; i++) {
      while (starts[j] < starts[i] - COLUMN_EDGE_SLACK * f) j++;
      if (i - j + 1 > best) {
        best = i - j + 1;
        edge = starts[j];
      }
    }
    edges.push(best >= COLUMN_EDGE_MIN_ROWS ? edge : null);
  }
  return edges;
}

/** Reads a page of three or more columns column by column between rows that stay whole. */
export function splitByColumnCuts(page: PageRecord, items: readonly TextItem[], cuts: readonly number[]): Line[] {
  const f = medianFontSize(items);
  const columnOf = (it: TextItem): number => cuts.filter((c) => c <= centreX(it)).length;
  const rows = groupRows(items);
  const edges = columnEdges(rows, cuts.length + 1, columnOf, f);
  // Lines of all the columns side by side on one height, each starting at its column's edge, are
  // the columns' own lines however narrow the channels (an index's entries run on to its edge).
  const atEdges = (row: Row): boolean =>
    cuts.every((cut, k) => {
      const edge = edges[k];
      const part = row.filter((it) => columnOf(it) === k + 1);
      if (edge === null || part.length === 0 || row.some((it) => it.x < cut && it.x + it.w > cut)) return false;
      return Math.abs(minX(part) - edge) <= COLUMN_EDGE_SLACK * f;
    });
  const across = (row: Row): boolean =>
    (rowSpansAllCuts(row, cuts, page.width) && !atEdges(row)) || isBigTypeRow(row, f);
  // A line centred over the page's text above every column's first line is a title over them all.
  const mid = (minX(items) + maxRight(items)) / 2;
  const titles = new Set<Row>();
  for (const row of rows) {
    if (across(row)) continue;
    const oneColumn = row.every((it) => columnOf(it) === columnOf(row[0]));
    if (!oneColumn || Math.abs((minX(row) + maxRight(row)) / 2 - mid) > TITLE_CENTRE_SLACK * f) break;
    titles.add(row);
  }
  const whole = (row: Row): boolean => titles.has(row) || across(row);
  return readByBuckets(page, rows, cuts.length + 1, whole, columnOf, bucketLines);
}

function rowStaysWhole(row: Row, x: number, m: number): boolean {
  const spanning = row.filter((it) => it.x < x - m && it.x + it.w > x + m);
  if (spanning.length === 0) return false;
  if (spanning.some((it) => centreX(it) <= x + m)) return true;
  const leftOthers = row.filter((it) => !spanning.includes(it) && centreX(it) < x);
  if (leftOthers.length === 0) return true;
  const leftEnd = maxRight(leftOthers);
  const spanStart = minX(spanning);
  return leftEnd >= spanStart - m;
}

/** Reads the text left of a boundary before the text right of it, between rows that stay whole. */
export function splitAtSideColumn(page: PageRecord, items: readonly TextItem[], x: number): Line[] {
  const m = LAYOUT_PARAMS.crossingMarginShare * page.width;
  const whole = (row: Row): boolean => rowStaysWhole(row, x, m);
  return readByBuckets(page, groupRows(items), 2, whole, (it) => (centreX(it) < x ? 0 : 1), plainLines);
}

/**
 * The label rows of a band that open an entry of their own: the text above the label ends a
 * sentence there, as in a list of terms and their descriptions. None when too few labels do so:
 * a stack of labels beside running prose.
 */
function entryOpeners(rows: readonly Row[], isLabel: (row: Row) => boolean, x: number): Set<Row> {
  let labels = 0;
  const openers = new Set<Row>();
  let above = "";
  for (const row of rows) {
    const text = row
      .filter((it) => centreX(it) >= x && !isBlankItem(it))
      .sort((a, b) => a.x - b.x)
      .map((it) => it.str)
      .join("")
      .trimEnd();
    if (isLabel(row) && above !== "") {
      labels++;
      if (SENTENCE_END_RE.test(above)) openers.add(row);
    }
    if (text !== "") above = text;
  }
  return labels > 0 && openers.size >= LABEL_ENTRY_SHARE * labels ? openers : new Set();
}

/**
 * Reads a band of labels beside text: entry by entry (its label, then the text beside it and
 * under it up to the next entry's label) where the labels open entries, as the terms of a list
 * of arguments pair with their descriptions; else all the labels, then all the text.
 */
export function splitAtLabelBand(page: PageRecord, items: readonly TextItem[], x: number): Line[] {
  const m = LAYOUT_PARAMS.crossingMarginShare * page.width;
  const rows = groupRows(items);
  const label = (row: Row): boolean => row.some((it) => centreX(it) < x && !isBlankItem(it));
  const labelText = (row: Row): string =>
    row
      .filter((it) => centreX(it) < x)
      .map((it) => it.str)
      .join("")
      .trim();
  const labelled = rows.filter(label);
  // numbers before lines are a listing's line numbers, which the listing reads apart from its code
  const numbers = labelled.filter((row) => isNumericText(labelText(row))).length;
  const openers = numbers < labelled.length / 2 ? entryOpeners(rows, label, x) : new Set();
  return readByBuckets(
    page,
    rows,
    2,
    (row) => rowStaysWhole(row, x, m),
    (it) => (centreX(it) < x ? 0 : 1),
    plainLines,
    () => null,
    (row) => openers.has(row),
  );
}

function wedged(lines: readonly Line[], i: number): boolean {
  const [a, label, b] = [lines[i], lines[i + 1], lines[i + 2]];
  if (a.page !== label.page || b.page !== label.page) return false;
  // a margin label already placed as a block of its own is no part of the lines around it
  if (label.regionStart) return false;
  if (a.cells.length > 2 || label.cells.length > 2 || b.cells.length > 2) return false;
  const u = fontSizeOr10(Math.max(a.fontSize, label.fontSize, b.fontSize));
  const h = Math.max(a.yBot - a.yTop, b.yBot - b.yTop) || u;
  if (label.x1 > a.x0 - WEDGE_LABEL_CLEAR * u || label.x1 > b.x0 - WEDGE_LABEL_CLEAR * u) return false;
  if (Math.abs(a.x0 - b.x0) > WEDGE_ALIGN * u) return false;
  if (b.yTop - a.yBot > WEDGE_LINE_STEP * h) return false;
  const mid = (label.yTop + label.yBot) / 2;
  if (!(mid > a.yTop && mid < b.yBot)) return false;
  const before = lines[i - 1];
  if (before && before.page === a.page && a.yTop - before.yBot < WEDGE_ISOLATION * h) return false;
  const after = lines[i + 3];
  if (after && after.page === b.page && after.yTop - b.yBot < WEDGE_ISOLATION * h) return false;
  return true;
}

/** Re-reads a short label printed at the left between the two lines of its text as one line. */
export function rejoinWedgedLabels(lines: readonly Line[]): Line[] {
  const out = [...lines];
  if (out.length < 3) return out;
  for (let i = 0; i + 2 < out.length; i++) {
    if (!wedged(out, i)) continue;
    const [a, label, b] = [out[i], out[i + 1], out[i + 2]];
    const text = `${label.text} ${a.text} ${b.text}`;
    const x1 = Math.max(a.x1, b.x1);
    // the label's own TeX renderings would stand for the whole joined text downstream
    const { mathText: _m, richText: _r, ...fields } = label;
    out.splice(i, 3, {
      ...fields,
      text,
      yTop: a.yTop,
      yBot: b.yBot,
      x0: label.x0,
      x1,
      cells: [{ text, x0: label.x0, x1 }],
      items: [...label.items, ...a.items, ...b.items],
    });
  }
  return out;
}
