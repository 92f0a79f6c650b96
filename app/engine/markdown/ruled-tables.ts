// Tables drawn with ruled lines become finished pipe tables before the structure passes run: each
// grid the page's rules form is tested as a table, takes the classified lines inside it, is filled
// from their items and rendered; a table cut in two by a page break is joined into one.
import type { PageRecord, RuleSegment, TextItem } from "../extract/types";
import { dominantFontSize } from "../layout/font-sizes";
import { positionsMeeting, verticalIndex } from "../layout/vertical-index";
import { appendAll, centreX, centreY, maxOf, median, minOf, rightEdge, type Box } from "../shared/geometry";
import { fillGridCells, itemsToTextLines, renderGridTable } from "../layout/grid-tables";
import { cellTextFromItems } from "../layout/table-cells";
import { richTextFromItems } from "../layout/inline-scripts";
import {
  CAPTION_LABEL_RE,
  findRuledGridsFromSegments,
  findRuleFrames,
  innerRailXs,
  type RuleFrame,
  type RuledGrid,
} from "../extract/ruled-grids";
import { findParallelCuts } from "../layout/side-by-side-tables";
import { lineFromRow } from "../layout/rows";
import { detectColumns } from "../layout/page-regions";
import { type CellGrid, detectTableColumns, gridLooksTabular } from "../layout/table-inference";
import { collapseWhiteSpace, joinLines } from "../shared/text-folding";
import type { Line, LineCell } from "../layout/types";
import { FIGURE_CAPTION_RE, NUMERIC_CELL_RE, SMALL_NUMBER_RE } from "../shared/patterns";
import type { AssemblyContext, ClassifiedLine, FootnoteMarks, RuledTableCandidate } from "./types";
import { sizeOr10 } from "../shared/params";
import { LAYOUT_PARAMS } from "../layout/params";
import { EXTRACT_PARAMS } from "../extract/params";

const EDGE_SLACK = 2;
const CELL_BOX_SNAP = 1.5;
const IMAGE_SHARE = 0.5;
const SIDE_BY_SIDE_OVERLAP = 0.7;
// Header line above the top rule.
const HEADER_ABOVE_FS = 0.8;
const HEADER_SPAN_SHARE = 0.4;
const HEADER_TOP_PAD = 1;
const LINE_Y_SLACK = 1;
// Text whose top lies this share of its height above a drawn top rule is set across the rule
// (a caption pulled onto it), not inside the first row.
const ACROSS_TOP_SHARE = 0.3;
const MIN_RULED_TABLE_LINES = 3;
// Ruling evidence.
const MIN_FULL_VERTICAL_RAILS = 3;
const MIN_ROW_VERTICAL_RAILS = 2;
const INNER_RAIL_SHARE = 2 / 3;
const BOX_MIN_HORIZONTAL_RAILS = 3;
// Row boundaries a line or an item runs through.
const STRADDLE = 1.5;
const ITEM_THROUGH = 1;
const FILLED_BAND_SHARE = 0.6;
const MIN_NUMBERED_BANDS = 3;
const THIN_BAND_SHARE = 0.6;
// Crowded cells.
const VISUAL_ROW_MIN = 2;
const VISUAL_ROW_SHARE = 0.55;
const CLUSTER_GAP_MIN = 1.5;
const CLUSTER_GAP_SHARE = 0.33;
const MAX_NUMBER_CLUSTERS = 3;
const MIN_CROSS_ITEMS = 8;
const CROSS_SHARE = 0.15;
const CROSS_SLACK = 1.5;
const DENSE_ROWS = 5;
const DENSE_SHARE = 0.6;
const DENSE_MIN_TABLE_ROWS = 6;
// Splitting a number column.
const RUN_GAP_SHARE = 0.5;
const SPLIT_GAP_SHARE = 0.7;
const SPLIT_FALLBACK_HEIGHT = 9;
const MIN_SPLIT_BANDS = 2;
const MIN_SPLIT_GAP = 3;
const SPLIT_CROSS = 1.5;
// Wide tables that may be several side by side.
const WIDE_COLUMNS = 5;
const MIN_WIDE_ROWS = 3;
// Sub- and superscripts.
const SCRIPT_MAX_WIDTH = 2.5;
const SCRIPT_BASELINE = 0.05;
const SCRIPT_JOIN = 0.5;
const SCRIPT_BEFORE = 1;
const INSIDE = 0.1;
// A head of spanning cells holds at most this many ruled rows.
const MAX_HEAD_BANDS = 3;
// Continuation across a page break.
const MIN_CONTINUED_COLUMNS = 4;
const CONTINUED_COLUMN_SNAP = 3;

// Tables framed by horizontal rules alone.
const MIN_FRAME_RULES = 3;
// A one-cell line this long across this share of the frame is running text, no table row.
const FRAME_PROSE_LEN = 60;
const FRAME_PROSE_SPAN = 0.6;
const MAX_FRAME_HEADER_LINES = 3;
const MIN_FRAME_BODY_LINES = 2;
const FRAME_OVERHANG_FS = 1;
// Header words farther apart than this stand in different columns.
const FRAME_HEADER_GAP_FS = 0.9;
const FRAME_HEADER_FILL = 0.5;
// A cell's line that goes on a sentence (as the grid cells' joiner reads one).
const LOWER_START_RE = /^[a-zà-öø-ÿ]/;

const AMOUNT_SIGN_RE = /[$€£¥%]|\.\d/;
const HAS_DIGIT_RE = /\d/;

/** A number that reads as an amount: a currency or percent sign, or decimals. */
export function isAmountText(text: string): boolean {
  return NUMERIC_CELL_RE.test(text) && AMOUNT_SIGN_RE.test(text);
}

const isBlank = (it: TextItem): boolean => it.str.trim() === "";
const lineCentreX = (l: Line): number => (l.x0 + l.x1) / 2;
const lineCentreY = (l: Line): number => (l.yTop + l.yBot) / 2;
const hasRail = (p: number, rails: readonly number[] | undefined): boolean =>
  (rails ?? []).some((r) => Math.abs(r - p) <= EXTRACT_PARAMS.ruleSnap);
const overlapLen = (a0: number, a1: number, b0: number, b1: number): number => Math.min(a1, b1) - Math.max(a0, b0);

/** Column of x: the first c with x < colXs[c + 1], else the last. */
function columnOf(colXs: readonly number[], x: number): number {
  for (let c = 0; c + 1 < colXs.length; c++) if (x < colXs[c + 1]) return c;
  return colXs.length - 2;
}

/** Row band of y, only within 2 pt of the outer boundaries; -1 outside. */
function bandOf(rowYs: readonly number[], y: number): number {
  if (y < rowYs[0] - EDGE_SLACK || y > rowYs[rowYs.length - 1] + EDGE_SLACK) return -1;
  return columnOf(rowYs, y);
}

/** A box of ink is one cell of the grid when its edges sit on its boundaries. */
function isOneCell(b: Box, g: RuledGrid): boolean {
  const near = (v: number, list: readonly number[]): number => list.findIndex((p) => Math.abs(p - v) <= CELL_BOX_SNAP);
  if (near(b.x0, g.colXs) < 0 || near(b.x1, g.colXs) < 0) return false;
  const top = near(b.y0, g.rowYs);
  return top >= 0 && near(b.y1, g.rowYs) === top + 1;
}

/** A grid is no table over a drawing (ink boxes that are not cells) or over most of an image. */
export function isRuledGridAcceptable(g: RuledGrid, page: PageRecord): boolean {
  const r = g.rect;
  const inked = (page.figureInk ?? []).filter(
    (b) => overlapLen(b.x0, b.x1, r.x0, r.x1) > 0 && overlapLen(b.y0, b.y1, r.y0, r.y1) > 0 && !isOneCell(b, g),
  );
  if (inked.length >= 3) return false;
  return !(page.images ?? []).some((im) => {
    const [x, y, w, h] = im.rect;
    const area = w * h;
    if (area < 1) return false;
    const ox = overlapLen(x, x + w, r.x0, r.x1);
    const oy = overlapLen(y, y + h, r.y0, r.y1);
    return ox > 0 && oy > 0 && ox * oy >= IMAGE_SHARE * area;
  });
}

interface Lead {
  ci: number;
  lead: string;
}

interface GridWork {
  rect: Box;
  rowYs: number[];
  colXs: number[];
  railXs: number[];
  railYs: number[];
  /** The top boundary put in for a header line above the top rule; no rule is drawn there. */
  headerTop?: number;
}

/** Per column, the leftmost item of the lines whose centre lies in [y0, y1]. */
function bandLeads(page: readonly ClassifiedLine[], g: GridWork, y0: number, y1: number): Lead[] {
  const best = new Map<number, TextItem>();
  for (const c of page) {
    const cy = lineCentreY(c.l);
    if (cy < y0 || cy > y1) continue;
    for (const it of c.l.items) {
      const cx = centreX(it);
      if (isBlank(it) || cx < g.rect.x0 - EDGE_SLACK || cx > g.rect.x1 + EDGE_SLACK) continue;
      const ci = columnOf(g.colXs, cx);
      const cur = best.get(ci);
      if (!cur || it.x < cur.x) best.set(ci, it);
    }
  }
  return [...best.entries()].sort((a, b) => a[0] - b[0]).map(([ci, it]) => ({ ci, lead: it.str.trim() }));
}

/** The lead items of the first row band. */
const firstBandLeads = (page: readonly ClassifiedLine[], g: GridWork): Lead[] =>
  bandLeads(page, g, g.rowYs[0], g.rowYs[1]);

function withinX(g: GridWork, x: number): boolean {
  return x >= g.rect.x0 - EDGE_SLACK && x <= g.rect.x1 + EDGE_SLACK;
}

/** A column header set as a text line just above the top rule gets a row of its own. Changes `g`. */
function addHeaderAbove(page: readonly ClassifiedLine[], g: GridWork): void {
  const top = g.rowYs[0];
  const above = page.filter(
    (c) =>
      withinX(g, lineCentreX(c.l)) &&
      c.l.yBot <= top + EDGE_SLACK &&
      c.l.yBot >= top - HEADER_ABOVE_FS * c.l.fontSize &&
      lineCentreY(c.l) < top,
  );
  if (above.length === 0) return;
  const leads = firstBandLeads(page, g);
  const looksLikeHeader = leads.length >= 2 && !leads.some((x) => isAmountText(x.lead));
  const span = maxOf(above, (c) => c.l.x1) - minOf(above, (c) => c.l.x0);
  if (looksLikeHeader || span < HEADER_SPAN_SHARE * (g.rect.x1 - g.rect.x0)) return;
  const y = minOf(above, (c) => c.l.yTop) - HEADER_TOP_PAD;
  g.rowYs = [y, ...g.rowYs];
  g.rect = { ...g.rect, y0: y };
  g.headerTop = y;
}

const isFlagged = (c: ClassifiedLine): boolean =>
  c.l.boxedTableMd !== undefined || c.l.boxedTableEaten === true || c.l.matrixRow === true;

/** A line no drawn table takes: taken already, another table's, or a formula, code or contents line. */
const isRefused = (c: ClassifiedLine, taken: ReadonlySet<ClassifiedLine>): boolean =>
  taken.has(c) || isFlagged(c) || c.kind === "formula" || c.kind === "code" || c.kind === "toc";

/**
 * A code line of a grid whose columns a drawn rule parts, no run of it crossing the rule (a
 * reference card's commands): cell text, as no listing runs in columns between rules.
 */
function isCellCode(g: GridWork, c: ClassifiedLine): boolean {
  if (c.kind !== "code") return false;
  const inner = innerRailXs(g);
  const crosses = (it: TextItem, x: number) => it.x < x - CELL_BOX_SNAP && it.x + it.w > x + CELL_BOX_SNAP;
  return inner.length > 0 && !c.l.items.some((it) => !isBlank(it) && inner.some((x) => crosses(it, x)));
}

const isSparseStart = (c: ClassifiedLine): boolean => c.l.sparseSegs !== undefined || c.l.sparseRunStart === true;

/** The row boundaries the page draws: all but a top put in for a header line above the grid. */
const drawnRows = (g: GridWork): number[] => g.rowYs.filter((y) => y !== g.headerTop);

/**
 * Whether the grid's drawn rules alone show a table: fully ruled, ruled rows, or a box. The rules
 * are judged as drawn: the boundary added for a header line has none by its nature.
 */
function isStronglyRuled(g: GridWork, lines: readonly ClassifiedLine[]): boolean {
  const allRows = drawnRows(g).every((y) => hasRail(y, g.railYs));
  const inner = g.colXs.slice(1, -1);
  const innerRailed = inner.filter((x) => hasRail(x, g.railXs)).length;
  if (allRows && g.colXs.every((x) => hasRail(x, g.railXs)) && g.railXs.length >= MIN_FULL_VERTICAL_RAILS) {
    return true;
  }
  if (
    allRows &&
    g.railXs.length >= MIN_ROW_VERTICAL_RAILS &&
    (inner.length === 0 || innerRailed >= INNER_RAIL_SHARE * inner.length)
  ) {
    const rails = [...g.railYs].sort((a, b) => a - b);
    for (let k = 1; k + 1 < rails.length; k++) {
      const inBand = lines.filter((c) => lineCentreY(c.l) >= rails[k] && lineCentreY(c.l) <= rails[k + 1]).length;
      if (inBand >= 2) return true;
    }
  }
  return hasBoxEvidence(g, lines);
}

/**
 * The heading lines of a grid of two or more columns that stand above all its other lines, when
 * one of them is set across two or more of its columns: its header rows, set bold, not a title.
 */
function headRowHeadings(g: GridWork, lines: readonly ClassifiedLine[]): Set<ClassifiedLine> {
  const none = new Set<ClassifiedLine>();
  if (g.colXs.length < 3) return none;
  const rest = lines.filter((c) => c.kind !== "heading");
  if (rest.length === 0) return none;
  const firstRest = minOf(rest, (c) => c.l.yTop);
  const head = lines.filter((c) => c.kind === "heading" && c.l.yBot <= firstRest);
  const across = head.some(
    (c) => new Set(c.l.items.filter((it) => !isBlank(it)).map((it) => columnOf(g.colXs, centreX(it)))).size >= 2,
  );
  return across ? new Set(head) : none;
}

function hasBoxEvidence(g: GridWork, lines: readonly ClassifiedLine[]): boolean {
  const rows = drawnRows(g);
  const headRows = headRowHeadings(g, lines);
  // Rows of a table in a grid of two or more columns hold table lines, a box's text body lines;
  // a column without text is a gutter between tables set side by side, left to the table runs.
  const filled = new Set(
    lines.flatMap((c) => c.l.items.filter((it) => !isBlank(it)).map((it) => columnOf(g.colXs, centreX(it)))),
  );
  const tableRows = g.colXs.length >= 3 && filled.size === g.colXs.length - 1 && lines.some((c) => c.kind === "table");
  const content = tableRows || lines.some((c) => c.kind === "body");
  return (
    g.railXs.length >= 1 &&
    g.railYs.length >= BOX_MIN_HORIZONTAL_RAILS &&
    hasRail(rows[0], g.railYs) &&
    hasRail(rows[rows.length - 1], g.railYs) &&
    content &&
    !lines.some(
      (c) =>
        isFlagged(c) ||
        c.kind === "formula" ||
        (c.kind === "code" && !isCellCode(g, c)) ||
        c.kind === "toc" ||
        (c.kind === "heading" && !headRows.has(c)),
    )
  );
}

/** Inner row boundaries without a rule that a line or an item runs through are no row boundaries. Changes `g`. */
function dropCrossedRows(g: GridWork, lines: readonly ClassifiedLine[]): void {
  for (let k = g.rowYs.length - 2; k >= 1; k--) {
    const b = g.rowYs[k];
    if (hasRail(b, g.railYs)) continue;
    const crossed = lines.some(
      (c) =>
        (c.l.yTop < b - STRADDLE && c.l.yBot > b + STRADDLE) ||
        c.l.items.some((it) => !isBlank(it) && it.y <= b - ITEM_THROUGH && it.y + it.h >= b + ITEM_THROUGH),
    );
    if (crossed) g.rowYs.splice(k, 1);
  }
}

/** The non-blank items of the lines in each band. */
function bandItems(bands: readonly ClassifiedLine[][]): TextItem[][] {
  return bands.map((ls) => ls.flatMap((c) => c.l.items.filter((it) => !isBlank(it))));
}

/** Some band hides rows: several lines of bare numbers in one column of one ruled row. */
function hidesRows(g: GridWork, bands: readonly ClassifiedLine[][], assigned: number): boolean {
  const nCols = g.colXs.length - 1;
  const filledAfterFirst = bands.slice(1).filter((b) => b.length > 0).length;
  let strong = 0;
  for (let r = 0; r < bands.length; r++) {
    let hidingColumns = 0;
    let doubled = false;
    for (let c = 1; c < nCols; c++) {
      let bare = 0;
      let twoNumbers = false;
      for (const line of bands[r]) {
        const own = line.l.items.filter((it) => !isBlank(it) && columnOf(g.colXs, centreX(it)) === c);
        const numeric = own.filter((it) => NUMERIC_CELL_RE.test(it.str.trim())).length;
        if (numeric > 0 && numeric === own.length) bare++;
        if (numeric >= 2) twoNumbers = true;
      }
      if (bare >= 2) {
        hidingColumns++;
        if (twoNumbers) doubled = true;
      }
    }
    if (hidingColumns === 0) continue;
    const thin =
      hasRail(g.rowYs[r], g.railYs) &&
      hasRail(g.rowYs[r + 1], g.railYs) &&
      bands[r].length < THIN_BAND_SHARE * assigned;
    if (!thin) return true;
    if (hidingColumns >= 2 || doubled) strong++;
  }
  return strong >= 2 && strong >= filledAfterFirst / 2;
}

/** Items grouped into visual rows by their vertical centres. */
function visualRows(items: readonly TextItem[]): TextItem[][] {
  const rows: TextItem[][] = [];
  for (const it of [...items].sort((a, b) => centreY(a) - centreY(b))) {
    const row = rows[rows.length - 1];
    if (row && Math.abs(centreY(it) - centreY(row[0])) <= Math.max(VISUAL_ROW_MIN, VISUAL_ROW_SHARE * it.h)) {
      row.push(it);
    } else rows.push([it]);
  }
  return rows;
}

function numberClusters(items: readonly TextItem[]): number {
  let clusters = 0;
  let right = -Infinity;
  let hasNumber = false;
  for (const it of [...items].sort((a, b) => a.x - b.x)) {
    if (it.x > right + Math.max(CLUSTER_GAP_MIN, CLUSTER_GAP_SHARE * it.h)) {
      if (hasNumber) clusters++;
      hasNumber = false;
    }
    if (HAS_DIGIT_RE.test(it.str)) hasNumber = true;
    right = Math.max(right, it.x + it.w);
  }
  return clusters + (hasNumber ? 1 : 0);
}

/** Cells crowded with numbers or items across column boundaries: no table. Reports a dense grid. */
function crowding(g: GridWork, items: readonly TextItem[][]): { skip: boolean; dense: boolean } {
  const nCols = g.colXs.length - 1;
  const after = items.slice(1);
  for (const band of after) {
    for (const row of visualRows(band)) {
      for (let c = 1; c < nCols; c++) {
        if (numberClusters(row.filter((it) => columnOf(g.colXs, centreX(it)) === c)) >= MAX_NUMBER_CLUSTERS) {
          return { skip: true, dense: false };
        }
      }
    }
  }
  const all = after.flat();
  const inner = g.colXs.slice(1, -1);
  const crossing = all.filter((it) =>
    inner.some((b) => it.x < b - CROSS_SLACK && it.x + it.w > b + CROSS_SLACK),
  ).length;
  if (all.length >= MIN_CROSS_ITEMS && crossing > CROSS_SHARE * all.length) return { skip: true, dense: false };
  const dense = after.some((band) => {
    const spanning = visualRows(band).filter(
      (row) => new Set(row.map((it) => columnOf(g.colXs, centreX(it)))).size >= 2,
    );
    return spanning.length >= DENSE_ROWS && band.length >= DENSE_SHARE * all.length;
  });
  return { skip: false, dense };
}

/** Inner column boundaries without a rule between columns that never share a band go. Changes `g`. */
function mergeColumns(g: GridWork, items: readonly TextItem[][]): void {
  for (;;) {
    if (g.colXs.length - 1 <= 2) return;
    const used = (c: number): Set<number> => {
      const bands = new Set<number>();
      items.forEach((band, r) => {
        if (r > 0 && band.some((it) => columnOf(g.colXs, centreX(it)) === c)) bands.add(r);
      });
      return bands;
    };
    let removed = false;
    for (let k = 1; k + 1 < g.colXs.length; k++) {
      if (hasRail(g.colXs[k], g.railXs)) continue;
      const left = used(k - 1);
      const right = used(k);
      if (left.size === 0 || right.size === 0 || [...left].some((r) => right.has(r))) continue;
      g.colXs.splice(k, 1);
      removed = true;
      break;
    }
    if (!removed) return;
  }
}

const isNumericItem = (it: TextItem): boolean => NUMERIC_CELL_RE.test(it.str.trim());

/** A column whose cells start with a number followed by words gets a boundary between the two. Changes `g`. */
function splitNumberColumn(g: GridWork, lines: readonly ClassifiedLine[], headerless: boolean): void {
  const nCols = g.colXs.length - 1;
  for (let c = 0; c < nCols; c++) {
    const lo = g.colXs[c];
    const hi = g.colXs[c + 1];
    let counting = 0;
    let runRight = -Infinity;
    let textLeft = Infinity;
    let gaveUp = false;
    for (let r = headerless ? 0 : 1; r + 1 < g.rowYs.length && !gaveUp; r++) {
      const y0 = g.rowYs[r];
      const y1 = g.rowYs[r + 1];
      const items = lines
        .filter((l) => lineCentreY(l.l) >= y0 && lineCentreY(l.l) <= y1)
        .flatMap((l) => l.l.items)
        .filter((it) => !isBlank(it) && centreX(it) >= lo && centreX(it) < hi)
        .sort((a, b) => a.x - b.x);
      if (items.length === 0) continue;
      const first = items[0];
      if (!isNumericItem(first)) {
        gaveUp = true;
        break;
      }
      let right = first.x + first.w;
      let k = 1;
      const sameRow = (it: TextItem): boolean =>
        Math.abs(centreY(it) - centreY(first)) <= Math.max(VISUAL_ROW_MIN, VISUAL_ROW_SHARE * it.h);
      while (
        k < items.length &&
        isNumericItem(items[k]) &&
        sameRow(items[k]) &&
        items[k].x - right < RUN_GAP_SHARE * items[k].h
      ) {
        right = Math.max(right, items[k].x + items[k].w);
        k++;
      }
      const rest = items.slice(k);
      if (rest.length === 0) continue;
      const next = rest.reduce((a, b) => (b.x < a.x ? b : a));
      const h = Math.min(first.h, next.h) || SPLIT_FALLBACK_HEIGHT;
      if (next.x - right < SPLIT_GAP_SHARE * h) {
        gaveUp = true;
        break;
      }
      counting++;
      runRight = Math.max(runRight, right);
      textLeft = Math.min(textLeft, next.x);
    }
    if (gaveUp || counting < MIN_SPLIT_BANDS || textLeft - runRight < MIN_SPLIT_GAP) continue;
    const at = (runRight + textLeft) / 2;
    const crossed = lines.some((l) =>
      l.l.items.some((it) => !isBlank(it) && it.x < at - SPLIT_CROSS && it.x + it.w > at + SPLIT_CROSS),
    );
    if (crossed) continue;
    g.colXs.splice(c + 1, 0, at);
    return;
  }
}

/**
 * Small raised and lowered glyphs: merged as inline TeX into the item they follow, or set on the
 * baseline. Answers new items; the ones given are not changed.
 */
export function attachSubSuperscripts(items: readonly TextItem[]): TextItem[] {
  if (items.length < 2) return [...items];
  const d = dominantFontSize(items);
  const normal = items.filter((it) => it.fontSize >= LAYOUT_PARAMS.scriptSizeShare * d);
  if (normal.length === 0 || normal.length === items.length) return [...items];
  const base = median(normal.map((it) => it.y + it.fontSize));
  const isScript = (it: TextItem): boolean =>
    it.fontSize <= LAYOUT_PARAMS.scriptSizeShare * d &&
    it.w <= SCRIPT_MAX_WIDTH * d &&
    Math.abs(it.y + it.fontSize - base) > SCRIPT_BASELINE * d;
  const out: TextItem[] = [];
  let i = 0;
  while (i < items.length) {
    if (!isScript(items[i])) {
      out.push(items[i++]);
      continue;
    }
    let j = i;
    while (j < items.length && isScript(items[j])) j++;
    const run = items.slice(i, j);
    const prev = out[out.length - 1];
    if (prev && run[0].x <= prev.x + prev.w + SCRIPT_JOIN * d && run[0].x >= prev.x - SCRIPT_BEFORE) {
      const text = richTextFromItems([prev, ...run]);
      if (text !== undefined && text.includes("$")) {
        const right = Math.max(prev.x + prev.w, maxOf(run, rightEdge));
        out[out.length - 1] = { ...prev, str: text, w: right - prev.x };
        i = j;
        continue;
      }
    }
    for (const it of run) out.push({ ...it, y: base - it.h });
    i = j;
  }
  return out;
}

/** A copy of the item moved so that its centre lies inside the box. */
function insideBox(it: TextItem, box: Box): TextItem {
  const clamp = (v: number, lo: number, hi: number): number => Math.min(Math.max(v, lo), hi);
  const cx = clamp(centreX(it), box.x0 + INSIDE, box.x1 - INSIDE);
  const cy = clamp(centreY(it), box.y0 + INSIDE, box.y1 - INSIDE);
  return { ...it, x: cx - it.w / 2, y: cy - it.h / 2 };
}

/** The filled rows as line records, for the side-by-side test. */
function rowsAsLines(rows: CellGrid, g: GridWork, pageNo: number): Line[] {
  const heights = g.rowYs.slice(1).map((y, k) => y - g.rowYs[k]);
  const fs = sizeOr10(median(heights));
  return rows.map((row, r) => {
    const yTop = g.rowYs[r] ?? g.rect.y0;
    const yBot = g.rowYs[r + 1] ?? g.rect.y1;
    const cells: LineCell[] = [];
    row.forEach((t, k) => {
      const text = t.replace(/<br>/g, " ");
      if (text.trim() === "") return;
      cells.push({ text, x0: g.colXs[k], x1: g.colXs[k + 1] ?? g.rect.x1 });
    });
    return {
      page: pageNo,
      yTop,
      yBot,
      x0: cells[0]?.x0 ?? g.rect.x0,
      x1: cells[cells.length - 1]?.x1 ?? g.rect.x1,
      fontSize: fs,
      textFs: fs,
      text: cells.map((c) => c.text).join(" "),
      cells: cells.length > 0 ? cells : [{ text: "", x0: g.rect.x0, x1: g.rect.x1 }],
      boldRatio: 0,
      monoRatio: 0,
      items: [],
    };
  });
}

/**
 * A drawn rule along one axis at `at` runs through the middle of [from, to]: a vertical one
 * ("down") at x over a y-range, or a horizontal one ("across") at y over an x-range.
 */
function drawnThrough(
  segs: readonly RuleSegment[],
  axis: "down" | "across",
  at: number,
  from: number,
  to: number,
): boolean {
  const mid = (from + to) / 2;
  return segs.some((s) => {
    const [a0, a1, b0, b1] = axis === "down" ? [s.x0, s.x1, s.y0, s.y1] : [s.y0, s.y1, s.x0, s.x1];
    return (
      a1 - a0 <= EXTRACT_PARAMS.ruleMaxThickness &&
      Math.abs((a0 + a1) / 2 - at) <= EXTRACT_PARAMS.ruleSnap &&
      b0 <= mid &&
      b1 >= mid
    );
  });
}

/**
 * A head of several ruled rows with spanning cells: the rule under its first row is drawn under
 * some columns only (a cell spanning columns has sub-headers under it; the others span down).
 * Answers the number of head bands and its one header row, where each column reads its cells
 * from the top down (a spanning cell's text over each of its columns: "TEDs simple", "TEDs
 * complex"), or null when the head is one row.
 */
function spanningHead(
  g: GridWork,
  segs: readonly RuleSegment[],
  items: readonly TextItem[],
): { bands: number; row: string[] } | null {
  // Spans are read from the rules only where every column boundary is drawn.
  if (!g.colXs.every((x) => hasRail(x, g.railXs))) return null;
  const nCols = g.colXs.length - 1;
  // Columns that hold no text are gutters between tables set side by side in one grid.
  const used = new Set(items.map((it) => columnOf(g.colXs, centreX(it))));
  const colMid = (c: number): [number, number] => [g.colXs[c], g.colXs[c + 1]];
  const closedBelow = (r: number, c: number): boolean =>
    !hasRail(g.rowYs[r + 1], g.railYs) || drawnThrough(segs, "across", g.rowYs[r + 1], ...colMid(c));
  const partial = (r: number): boolean => {
    const under = [...used].map((c) => closedBelow(r, c));
    return under.some((v) => v) && under.some((v) => !v);
  };
  const parted = (r: number, c: number): boolean =>
    drawnThrough(segs, "down", g.colXs[c + 1], g.rowYs[r], g.rowYs[r + 1]);
  // A head of several rows has a cell spanning two columns in its first row.
  const spans = Array.from({ length: nCols - 1 }, (_, c) => c).some(
    (c) => used.has(c) && used.has(c + 1) && !parted(0, c),
  );
  if (!spans) return null;
  let bands = 1;
  while (bands + 1 < g.rowYs.length - 1 && partial(bands - 1)) bands++;
  if (bands < 2 || bands > MAX_HEAD_BANDS) return null;
  // Cells of the head: neighbours join where no drawn rule parts them.
  const id = (r: number, c: number): number => r * nCols + c;
  const parent = Array.from({ length: bands * nCols }, (_, i) => i);
  const find = (i: number): number => (parent[i] === i ? i : (parent[i] = find(parent[i])));
  const join = (a: number, b: number): void => {
    parent[find(a)] = find(b);
  };
  for (let r = 0; r < bands; r++) {
    for (let c = 0; c < nCols; c++) {
      if (c + 1 < nCols && !parted(r, c)) join(id(r, c), id(r, c + 1));
      if (r + 1 < bands && !closedBelow(r, c)) join(id(r, c), id(r + 1, c));
    }
  }
  const texts = new Map<number, TextItem[]>();
  for (const it of items) {
    const r = bandOf(g.rowYs, centreY(it));
    if (r < 0 || r >= bands) continue;
    const key = find(id(r, columnOf(g.colXs, centreX(it))));
    const list = texts.get(key);
    if (list) list.push(it);
    else texts.set(key, [it]);
  }
  // a cell's lines wrap as a paragraph's do, breaking words at their hyphens
  const textOf = (key: number): string => joinLines(itemsToTextLines(texts.get(key) ?? []).map((l) => l.text));
  const row = Array.from({ length: nCols }, (_, c) => {
    const keys: number[] = [];
    for (let r = 0; r < bands; r++) {
      const key = find(id(r, c));
      if (!keys.includes(key)) keys.push(key);
    }
    return collapseWhiteSpace(keys.map(textOf).join(" "));
  });
  return { bands, row };
}

/**
 * Tests one grid as a table; answers its candidate and marks its lines, or answers null. Text set
 * across its top rule that a table line held is parted into lines of its own, recorded in
 * `partedAbove` under the table's first line.
 */
function ruledTable(
  grid: RuledGrid,
  page: PageRecord,
  pageLines: readonly ClassifiedLine[],
  taken: ReadonlySet<ClassifiedLine>,
  partedAbove: Map<ClassifiedLine, Line[]>,
): RuledTableCandidate | null {
  const g: GridWork = {
    rect: { ...grid.rect },
    rowYs: [...grid.rowYs],
    colXs: [...grid.colXs],
    railXs: grid.railXs ?? [],
    railYs: grid.railYs ?? [],
  };
  addHeaderAbove(pageLines, g);
  const top = g.rowYs[0];
  const bottom = g.rowYs[g.rowYs.length - 1];
  const inRange = pageLines.filter(
    (c) =>
      withinX(g, lineCentreX(c.l)) &&
      lineCentreY(c.l) >= top - LINE_Y_SLACK &&
      lineCentreY(c.l) <= bottom + LINE_Y_SLACK,
  );
  // Text set across a drawn top rule stands above the table: a line of it alone is no table
  // line, and one the line grouping joined to the first row is parted from it.
  const ruledTop = g.headerTop === undefined && hasRail(top, g.railYs);
  const across = (it: TextItem): boolean => ruledTop && !isBlank(it) && it.y < top - ACROSS_TOP_SHARE * it.h;
  const parted = new Map<ClassifiedLine, TextItem[]>();
  const lines = inRange.filter((c) => {
    const out = c.l.items.filter(across);
    if (out.length === 0) return true;
    if (out.length === c.l.items.filter((it) => !isBlank(it)).length) return false;
    parted.set(c, out);
    return true;
  });
  if (lines.length < MIN_RULED_TABLE_LINES) return null;
  const strong = isStronglyRuled(g, lines);
  const refused = lines.some((c) => (isRefused(c, taken) && !isCellCode(g, c)) || (!strong && isSparseStart(c)));
  if (refused) return null;
  dropCrossedRows(g, lines);
  const nBands = g.rowYs.length - 1;
  const bands: ClassifiedLine[][] = Array.from({ length: nBands }, () => []);
  for (const c of lines) {
    const r = bandOf(g.rowYs, lineCentreY(c.l));
    if (r >= 0) bands[r].push(c);
  }
  if (bands.filter((b) => b.length > 0).length < Math.ceil(FILLED_BAND_SHARE * nBands)) return null;
  if (!hasTableEvidence(g, pageLines, bands, lines)) return null;
  const assigned = bands.reduce((n, b) => n + b.length, 0);
  if (hidesRows(g, bands, assigned)) return null;
  const items = bandItems(bands);
  const crowd = crowding(g, items);
  if (crowd.skip) return null;
  mergeColumns(g, items);
  const headerless = firstBandLeads(pageLines, g).some((x) => isAmountText(x.lead));
  splitNumberColumn(g, lines, headerless);

  const box: Box = { x0: g.colXs[0], y0: g.rowYs[0], x1: g.colXs[g.colXs.length - 1], y1: g.rowYs[g.rowYs.length - 1] };
  const cellItems = lines.flatMap((c) =>
    attachSubSuperscripts(c.l.items.filter((it) => !isBlank(it) && !parted.get(c)?.includes(it))).map((it) =>
      insideBox(it, box),
    ),
  );
  const head = headerless || g.headerTop !== undefined ? null : spanningHead(g, page.ruleSegs ?? [], cellItems);
  const rows = head
    ? fillGridCells(
        { rect: box, rowYs: [g.rowYs[0], ...g.rowYs.slice(head.bands)], colXs: g.colXs },
        cellItems.filter((it) => centreY(it) >= g.rowYs[head.bands]),
        { richCells: true },
      )
    : fillGridCells({ rect: box, rowYs: g.rowYs, colXs: g.colXs }, cellItems, { richCells: true });
  if (!rows) return null;
  if (head) rows[0] = head.row;
  if ((rows[0]?.length ?? 0) >= WIDE_COLUMNS) {
    const rowLines = rowsAsLines(rows, g, page.index);
    if (rowLines.length >= MIN_WIDE_ROWS && findParallelCuts(rowLines)) return null;
  }
  if (crowd.dense && rows.length < DENSE_MIN_TABLE_ROWS) return null;

  for (const c of lines) {
    if (strong && (c.l.sparseSegs !== undefined || c.l.sparseRunStart)) {
      const copy: Line = { ...c.l };
      delete copy.sparseSegs;
      delete copy.sparseRunStart;
      delete copy.sparseHeaderNames;
      delete copy.sparseSubHeader;
      c.l = copy;
    }
    c.kind = "table";
  }
  for (const c of lines.slice(1)) c.l.boxedTableEaten = true;
  const above: Line[] = [];
  if (parted.size > 0) partedAbove.set(lines[0], above);
  for (const [c, out] of parted) {
    const rest = lineFromRow(
      c.l.items.filter((it) => !out.includes(it)),
      c.l.page,
    );
    const own = lineFromRow(out, c.l.page);
    if (rest) c.l = { ...c.l, ...rest };
    if (own) above.push(own);
  }
  return {
    page: page.index,
    y0: top,
    colXs: g.colXs,
    rows,
    headerless,
    first: lines[0],
    rect: [box.x0, box.y0, box.x1 - box.x0, box.y1 - box.y0],
  };
}

/**
 * Row boundaries of a rule-framed body: the drawn rules, and a boundary in each white stretch
 * across the table that a row starts below. Text that overlaps along y is one row (a cell set
 * beside wrapped lines sits at their middle); a stretch of text with nothing in the lead column
 * continues the row above (a cell's wrapped line, its other cells empty there).
 */
function frameRowYs(items: readonly TextItem[], colXs: readonly number[], rules: readonly number[]): number[] {
  const sorted = [...items].sort((a, b) => a.y - b.y);
  const groups: { y0: number; y1: number; cols: Set<number>; first: Map<number, TextItem> }[] = [];
  for (const it of sorted) {
    const last = groups[groups.length - 1];
    const ci = columnOf(colXs, centreX(it));
    const crossesRule = last !== undefined && rules.some((y) => y > last.y1 && y < it.y + it.h / 2);
    const g = last && it.y < last.y1 && !crossesRule ? last : undefined;
    if (g) {
      g.y1 = Math.max(g.y1, it.y + it.h);
      g.cols.add(ci);
    } else {
      groups.push({ y0: it.y, y1: it.y + it.h, cols: new Set([ci]), first: new Map() });
    }
    const cur = groups[groups.length - 1];
    const was = cur.first.get(ci);
    if (!was || it.x < was.x) cur.first.set(ci, it);
  }
  const lead = Math.min(...groups.flatMap((g) => [...g.cols]));
  const cuts: number[] = [];
  groups.forEach((g, k) => {
    const above = groups[k - 1];
    if (!above || !g.cols.has(lead)) return;
    // The lead cell's own wrapped line, set at the row's line pitch: it goes on in lower case
    // under a row of several cells and stands alone.
    const wraps = g.cols.size === 1 && above.cols.size >= 2 && LOWER_START_RE.test(g.first.get(lead)?.str.trim() ?? "");
    if (!wraps) cuts.push((above.y1 + g.y0) / 2);
  });
  const out = [...rules];
  for (const y of cuts) if (out.every((r) => Math.abs(r - y) > EXTRACT_PARAMS.ruleSnap)) out.push(y);
  return out.sort((a, b) => a - b);
}

/**
 * The cells of a one-line header band that parts into one piece per column, in order. A table's
 * head may be set to its own width, narrower than the body and centred over it, so its words need
 * not lie over their columns.
 */
function headerPieces(header: readonly ClassifiedLine[], nCols: number): string[] | null {
  if (header.length !== 1) return null;
  const l = header[0].l;
  const pieces = spacedItemGroups(l);
  return pieces.length === nCols ? pieces.map((p) => cellTextFromItems(p, l.fontSize)) : null;
}

/** A line's items grouped where they stand apart by more than a word space, left to right. */
function spacedItemGroups(l: Line): TextItem[][] {
  const fs = sizeOr10(l.fontSize);
  const pieces: TextItem[][] = [];
  let right = -Infinity;
  for (const it of l.items.filter((x) => !isBlank(x)).sort((a, b) => a.x - b.x)) {
    if (pieces.length === 0 || it.x - right > FRAME_HEADER_GAP_FS * fs) pieces.push([it]);
    else pieces[pieces.length - 1].push(it);
    right = Math.max(right, rightEdge(it));
  }
  return pieces;
}

/**
 * A line's items with each footnote mark written as its reference, at the line's size so that it
 * is no superscript: a table's cell keeps the reference its note's definition needs.
 */
function withReferences(l: Line, lineMarks: ReadonlyMap<TextItem, string> | undefined): TextItem[] {
  if (!lineMarks) return l.items;
  return l.items.map((it) => {
    const ref = lineMarks.get(it);
    return ref === undefined ? it : { ...it, str: ref, fontSize: l.fontSize };
  });
}

/** The text of a head cell's items, a footnote mark written as its reference. */
function headCellText(items: readonly TextItem[], marks: ReadonlyMap<TextItem, string> | undefined): string {
  const marked = items.map((it) => {
    const ref = marks?.get(it);
    return ref === undefined ? it : { ...it, str: ref };
  });
  return collapseWhiteSpace(
    itemsToTextLines(marked)
      .map((t) => t.text)
      .join(" "),
  );
}

/**
 * A head of two lines whose upper line holds a cell over the sub-headers of several columns (no
 * rule under it parts them): each of those columns reads the spanning text before its own
 * ("Transliteration dmg"), as a ruled head of spanning cells does. Null when no upper cell lies
 * over sub-headers of two columns.
 */
function spannedHeadRow(
  header: readonly ClassifiedLine[],
  colXs: readonly number[],
  marks: FootnoteMarks,
): string[] | null {
  if (header.length !== 2) return null;
  const [upper, lower] = [...header]
    .sort((a, b) => a.l.yTop - b.l.yTop)
    .map((c) => {
      const lineMarks = marks.get(c.l);
      return spacedItemGroups(c.l).map((items) => ({
        x0: minOf(items, (it) => it.x),
        x1: maxOf(items, rightEdge),
        text: headCellText(items, lineMarks),
        bare: headCellText(
          items.filter((it) => !lineMarks?.has(it)),
          undefined,
        ),
      }));
    });
  if (upper.length === 0) return null;
  const row: string[][] = Array.from({ length: colXs.length - 1 }, () => []);
  const mid = (p: { x0: number; x1: number }): number => (p.x0 + p.x1) / 2;
  const colOf = (p: { x0: number; x1: number }): number => columnOf(colXs, mid(p));
  const apart = (p: { x0: number; x1: number }, q: { x0: number; x1: number }): number =>
    Math.max(0, q.x0 - p.x1, p.x0 - q.x1);
  // Each sub-header stands under the upper cell nearest to it.
  const owner = lower.map((q) => upper.reduce((best, p) => (apart(p, q) < apart(best, q) ? p : best)));
  let spans = false;
  for (const p of upper) {
    const mine = lower.filter((_, k) => owner[k] === p);
    const under = new Set(mine.map(colOf));
    // A spanning cell is centred over its sub-headers.
    const over = under.size >= 2 && mid(p) > minOf(mine, (q) => q.x0) && mid(p) < maxOf(mine, (q) => q.x1);
    if (over) spans = true;
    // A footnote mark on the spanning cell is one reference: it goes with the first column only.
    [...(over ? under : [colOf(p)])].sort((a, b) => a - b).forEach((c, k) => row[c].push(k === 0 ? p.text : p.bare));
  }
  if (!spans) return null;
  for (const q of lower) row[colOf(q)].push(q.text);
  return row.map((texts) => collapseWhiteSpace(texts.join(" ")));
}

/** A caption, or a line of running text across the frame, between two of its rules. */
function breaksFrame(c: ClassifiedLine, frame: RuleFrame): boolean {
  const t = c.l.text;
  if (CAPTION_LABEL_RE.test(t) || FIGURE_CAPTION_RE.test(t)) return true;
  return (
    c.l.cells.length === 1 &&
    t.length >= FRAME_PROSE_LEN &&
    c.l.x1 - c.l.x0 >= FRAME_PROSE_SPAN * (frame.rect.x1 - frame.rect.x0)
  );
}

/** The lines whose centre lies between y0 and y1 (both included), in their order. */
type LinesCentredIn = (y0: number, y1: number) => ClassifiedLine[];

/**
 * Finds a page's lines by their centre through an index: each frame and each of its bands looks
 * only at the lines level with it, not at the whole page.
 */
function linesCentredIn(pageLines: readonly ClassifiedLine[]): LinesCentredIn {
  const centre = (c: ClassifiedLine): number => lineCentreY(c.l);
  const index = verticalIndex(pageLines, centre, centre);
  return (y0, y1) =>
    positionsMeeting(index, y0, y1)
      .map((k) => pageLines[k])
      .filter((c) => centre(c) >= y0 && centre(c) <= y1);
}

/**
 * The frames of tables within one run of rules: rules of one width go on from a table to the next
 * one under it (a running head's rule over the first), with captions or running text between
 * them. Each band holding such a line parts the run there.
 */
function splitFrameAtCaptions(frame: RuleFrame, centredIn: LinesCentredIn): RuleFrame[] {
  const out: RuleFrame[] = [];
  let start = 0;
  const close = (end: number) => {
    const rowYs = frame.rowYs.slice(start, end + 1);
    if (rowYs.length >= MIN_FRAME_RULES) {
      out.push({ ...frame, rowYs, rect: { ...frame.rect, y0: rowYs[0], y1: rowYs[rowYs.length - 1] } });
    }
  };
  for (let k = 0; k + 1 < frame.rowYs.length; k++) {
    const y0 = frame.rowYs[k];
    const y1 = frame.rowYs[k + 1];
    const parts = centredIn(y0, y1).some((c) => {
      const cx = lineCentreX(c.l);
      const cy = lineCentreY(c.l);
      return (
        cy > y0 &&
        cy < y1 &&
        cx >= frame.rect.x0 - EDGE_SLACK &&
        cx <= frame.rect.x1 + EDGE_SLACK &&
        breaksFrame(c, frame)
      );
    });
    if (!parts) continue;
    close(k);
    start = k + 1;
  }
  close(frame.rowYs.length - 1);
  return out;
}

/**
 * A table framed by horizontal rules alone (top, under the header, bottom): its rows are the lines
 * between the rules, its columns where the rules are cut or, with uncut rules, the white gaps of
 * the body's text. The header band makes one row, its lines joined per column. Answers the
 * candidate and marks its lines, or answers null.
 */
function ruleFramedTable(
  frame: RuleFrame,
  page: PageRecord,
  centredIn: LinesCentredIn,
  taken: ReadonlySet<ClassifiedLine>,
  marks: FootnoteMarks,
): RuledTableCandidate | null {
  const top = frame.rowYs[0];
  const bottom = frame.rowYs[frame.rowYs.length - 1];
  const lines = centredIn(top, bottom).filter((c) => {
    const cx = lineCentreX(c.l);
    const cy = lineCentreY(c.l);
    return cx >= frame.rect.x0 - EDGE_SLACK && cx <= frame.rect.x1 + EDGE_SLACK && cy > top && cy < bottom;
  });
  const header = lines.filter((c) => lineCentreY(c.l) < frame.rowYs[1]);
  const body = lines.filter((c) => lineCentreY(c.l) >= frame.rowYs[1]);
  if (header.length === 0 || header.length > MAX_FRAME_HEADER_LINES || body.length < MIN_FRAME_BODY_LINES) return null;
  // A head set in typewriter type (option names over their columns) reads as a code line; the
  // frame is a code listing's only when its body holds code too.
  const headCode = (c: ClassifiedLine): boolean =>
    c.kind === "code" && header.includes(c) && !body.some((b) => b.kind === "code");
  const refused = lines.some(
    (c) =>
      (isRefused(c, taken) && !headCode(c)) ||
      isSparseStart(c) ||
      // The frame holds its table: text reaching out of it is running text between two rules.
      c.l.x0 < frame.rect.x0 - FRAME_OVERHANG_FS * c.l.fontSize ||
      c.l.x1 > frame.rect.x1 + FRAME_OVERHANG_FS * c.l.fontSize,
  );
  if (refused) return null;
  let colXs = frame.colXs;
  const x0 = Math.min(
    frame.rect.x0,
    minOf(lines, (c) => c.l.x0),
  );
  const x1 = Math.max(
    frame.rect.x1,
    maxOf(lines, (c) => c.l.x1),
  );
  if (colXs.length < 3) {
    const bands = detectTableColumns(body.map((c) => c.l));
    if (!bands || bands.length < 2) return null;
    colXs = [x0, ...bands.slice(1).map((b, k) => (bands[k].x1 + b.x0) / 2), x1];
  } else {
    colXs = [x0, ...colXs.slice(1, -1), x1];
  }
  const box: Box = { x0, y0: top, x1, y1: bottom };
  const itemsOf = (cs: readonly ClassifiedLine[]): TextItem[] =>
    cs.flatMap((c) =>
      attachSubSuperscripts(withReferences(c.l, marks.get(c.l)).filter((it) => !isBlank(it))).map((it) =>
        insideBox(it, box),
      ),
    );
  const bodyItems = itemsOf(body);
  const rowYs = [frame.rowYs[0], ...frameRowYs(bodyItems, colXs, frame.rowYs.slice(1))];
  const table = fillGridCells({ rect: box, rowYs, colXs }, [...itemsOf(header), ...bodyItems]);
  if (!table) return null;
  const headRow = headerPieces(header, colXs.length - 1) ?? spannedHeadRow(header, colXs, marks);
  if (headRow) table[0] = headRow;
  // A head band of one or two words (a caption under a rule above the table) is no header row.
  if (table[0].filter((t) => t !== "").length < FRAME_HEADER_FILL * table[0].length) return null;
  if (!gridLooksTabular(table, false)) return null;

  for (const c of lines) c.kind = "table";
  for (const c of lines.slice(1)) c.l.boxedTableEaten = true;
  return {
    page: page.index,
    y0: top,
    colXs,
    rows: table,
    headerless: false,
    first: lines[0],
    rect: [box.x0, box.y0, box.x1 - box.x0, box.y1 - box.y0],
  };
}

/** The first test of step 8 that holds: rows of two lines, an amount up top, numbered rows, or a box. */
function hasTableEvidence(
  g: GridWork,
  pageLines: readonly ClassifiedLine[],
  bands: readonly ClassifiedLine[][],
  lines: readonly ClassifiedLine[],
): boolean {
  if (bands.slice(1).some((b) => b.length >= 2)) return true;
  if (bands[0].length >= 2 && firstBandLeads(pageLines, g).some((x) => isAmountText(x.lead))) return true;
  let numbered = 0;
  for (let r = 1; r < bands.length; r++) {
    if (bands[r].length !== 1) continue;
    const leads = bandLeads(pageLines, g, g.rowYs[r], g.rowYs[r + 1]);
    const own = bands[r][0].l.items.filter((it) => !isBlank(it));
    if (own.length === 1 && leads.length === 1 && leads[0].ci === 0 && SMALL_NUMBER_RE.test(leads[0].lead)) {
      numbered++;
    }
  }
  if (numbered >= MIN_NUMBERED_BANDS) return true;
  return hasBoxEvidence(g, lines);
}

/** Two grids side by side at the same height are left to the side-by-side split. */
function hasSideBySideTwin(g: RuledGrid, others: readonly RuledGrid[], columnCuts: readonly number[]): boolean {
  const h = g.rect.y1 - g.rect.y0;
  return others.some((o) => {
    if (o === g || overlapLen(o.rect.x0, o.rect.x1, g.rect.x0, g.rect.x1) > 0) return false;
    // Grids in different columns of the page are tables of their own.
    const [a, b] = o.rect.x0 > g.rect.x0 ? [g, o] : [o, g];
    if (columnCuts.some((x) => x >= a.rect.x1 && x <= b.rect.x0)) return false;
    const v = overlapLen(o.rect.y0, o.rect.y1, g.rect.y0, g.rect.y1);
    return v >= SIDE_BY_SIDE_OVERLAP * h && v >= SIDE_BY_SIDE_OVERLAP * (o.rect.y1 - o.rect.y0);
  });
}

/**
 * The candidate continues the table just before it in page order: that one is the last table of
 * the page before and this one the first of its page, with the same columns.
 */
function continues(prev: RuledTableCandidate, next: RuledTableCandidate): boolean {
  if (next.page !== prev.page + 1) return false;
  if (next.colXs.length < MIN_CONTINUED_COLUMNS || next.colXs.length !== prev.colXs.length) return false;
  if (next.colXs.some((x, k) => Math.abs(x - prev.colXs[k]) > CONTINUED_COLUMN_SNAP)) return false;
  return next.headerless || brokenRow(next.rows[0]);
}

/** A first row that finishes the row above: empty first cell, something elsewhere. */
const brokenRow = (row: readonly string[] | undefined): boolean =>
  row !== undefined && (row[0] ?? "").trim() === "" && row.some((t) => t.trim() !== "");

/** Joins the tables of each group into one pipe table on its first line. Changes the candidates' lines. */
function renderCandidates(candidates: RuledTableCandidate[], lines: readonly ClassifiedLine[]): void {
  const sorted = [...candidates].sort((a, b) => a.page - b.page || a.y0 - b.y0);
  const groups: RuledTableCandidate[][] = [];
  // A heading after a table's end or before the next one's start opens another table.
  const headed = (prev: RuledTableCandidate, next: RuledTableCandidate): boolean =>
    lines.some(
      (c) =>
        c.kind === "heading" &&
        ((c.l.page === prev.page && c.l.yTop >= prev.rect[1] + prev.rect[3]) ||
          (c.l.page === next.page && c.l.yBot <= next.y0)),
    );
  sorted.forEach((cand, k) => {
    const group = groups[groups.length - 1];
    if (group && k > 0 && continues(sorted[k - 1], cand) && !headed(sorted[k - 1], cand)) group.push(cand);
    else groups.push([cand]);
  });
  for (const group of groups) {
    const [first, ...rest] = group;
    const body = first.headerless ? [...first.rows] : first.rows.slice(1);
    for (const cont of rest) {
      let rows = cont.rows;
      if (brokenRow(rows[0]) && body.length > 0) {
        const last = [...body[body.length - 1]];
        rows[0].forEach((t, k) => {
          if (t.trim() !== "") last[k] = collapseWhiteSpace(`${last[k] ?? ""} ${t}`);
        });
        body[body.length - 1] = last;
        rows = rows.slice(1);
      }
      appendAll(body, rows);
      cont.first.l.boxedTableEaten = true;
    }
    const table = first.headerless ? body : [first.rows[0], ...body];
    first.first.l.boxedTableMd = renderGridTable(table, first.headerless ? { headerless: true } : {});
    first.first.l.boxedTableRect = first.rect;
  }
}

/**
 * Ruled-grid tables: each grid of a page's rules that passes as a table takes the lines inside it
 * and leaves its pipe table on the first one. Sets kinds and table flags in place; a line under a
 * strongly ruled grid that carried sparse-table flags is replaced by a copy without them, and text
 * set across a table's top rule is inserted as a body line before it.
 */
export function markRuledGridTables(lines: ClassifiedLine[], ctx: AssemblyContext): void {
  const byPage = new Map<number, ClassifiedLine[]>();
  for (const c of lines) {
    const list = byPage.get(c.l.page);
    if (list) list.push(c);
    else byPage.set(c.l.page, [c]);
  }
  const candidates: RuledTableCandidate[] = [];
  const partedAbove = new Map<ClassifiedLine, Line[]>();
  for (const page of ctx.pages) {
    const pageLines = byPage.get(page.index);
    if (!page.ruleSegs || page.ruleSegs.length === 0 || !pageLines) continue;
    const grids = findRuledGridsFromSegments(page.ruleSegs, page.width, page.height).filter((g) =>
      isRuledGridAcceptable(g, page),
    );
    const inked = page.items.filter((it) => !isBlank(it));
    const cuts = grids.length > 1 ? detectColumns(inked, page.width, page.height, page.ruleSegs) : [];
    // Where two grids would take the same lines, the first one accepted keeps them.
    const taken = new Set<ClassifiedLine>();
    for (const grid of grids) {
      if (hasSideBySideTwin(grid, grids, cuts)) continue;
      const cand = ruledTable(grid, page, pageLines, taken, partedAbove);
      if (!cand) continue;
      candidates.push(cand);
      taken.add(cand.first);
      for (const c of pageLines) if (c.l.boxedTableEaten) taken.add(c);
    }
    const centredIn = linesCentredIn(pageLines);
    for (const frame of findRuleFrames(page.ruleSegs).flatMap((f) => splitFrameAtCaptions(f, centredIn))) {
      const cand = ruleFramedTable(frame, page, centredIn, taken, ctx.footnotes.footnoteMarks);
      if (!cand) continue;
      candidates.push(cand);
      taken.add(cand.first);
      for (const c of pageLines) if (c.l.boxedTableEaten) taken.add(c);
    }
  }
  renderCandidates(candidates, lines);
  // Parted text goes before its table, as it stands on the page.
  for (const [first, above] of partedAbove) {
    const at = lines.indexOf(first);
    if (at >= 0) lines.splice(at, 0, ...above.map((l): ClassifiedLine => ({ l, kind: "body" })));
  }
}
