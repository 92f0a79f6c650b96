// Checks and repairs of a page's block order between the assembly paths: whether tagged blocks
// cut across the visible text lines, reading order from block rectangles, and requirement-style
// items run together in one paragraph.
import type { PageRecord, TextItem } from "../extract/types";
import { detectGutter, type DocumentGutter, gutterConfirmed } from "./gutters";
import { bannerLines, detectColumns, detectSparseSideColumn } from "./page-regions";
import {
  appendAll,
  maxOf,
  maxRight,
  maxValue,
  minOf,
  minX,
  rectBottom,
  rectArea,
  rectCentreX,
  rectCentreY,
  rectLeft,
  rectRight,
  rectTop,
  median,
  type Rect,
} from "../shared/geometry";
import { fontSizeOr10 } from "../shared/params";
import { isBlankItem } from "../shared/text-folding";
import { medianFontSize } from "./font-sizes";
import { LAYOUT_PARAMS } from "./params";

/** What these checks read of a Markdown block. */
export interface PositionedBlock {
  type: string;
  md: string;
  page: number;
  /** [x, y, w, h] in points, origin top left. */
  rect: Rect;
}

/** One or two capitalised words, an identifier such as "SR-1", a colon: 'Security Requirement SR-1: '. */
export const ENUM_ITEM_RE = /\b([A-Z][A-Za-z]+(?: [A-Z][A-Za-z]+)?) ([A-Z]{1,5}-\d[\w.-]*?):\s/g;

// Scrambled tagged order.
const SCRAMBLE_MIN_ITEMS = 40;
const MAX_TABLE_AREA = 0.15;
const ROW_Y_TOL = 3;
const FULL_ROW_WIDTH = 0.5;
const SOLID_INK_SHARE = 0.85;
const SOLID_PART_INK_SHARE = 0.6;
const SOLID_MAX_GAP_FS = 4;
const TOUCH_X_SLACK = 5;
const SPAN_SLACK = 0.08;
const MIN_FULL_ROWS = 4;
const MIN_BROKEN_LINES = 3;
const MIN_BROKEN_SHARE = 0.13;
const STRADDLE_GAP_SLACK = 0.5;
const STRADDLE_RUN = 3;
const STRADDLE_STEP_FS = 2.5;
// Geometric order.
const ORDER_MIN_ITEMS = 12;
const BANNER_SLACK = 2;
const TALL_PAGE_SHARE = 0.7;
const TALL_MEDIAN_HEIGHTS = 6;
const SECTION_GAP_HEIGHTS = 1.5;
const SECTION_GAP_PAGE = 0.05;
const BLOCK_CUT_MIN_RECTS = 6;
const BLOCK_CUT_MAX_DEPTH = 3;
const BLOCK_CUT_FROM = 0.35;
const BLOCK_CUT_TO = 0.65;
const BLOCK_CUT_STEPS = 120;
const BLOCK_CUT_MIN_SIDE = 0.25;

function textRows(items: readonly TextItem[]): TextItem[][] {
  const sorted = [...items].sort((a, b) => (Math.abs(a.y - b.y) > ROW_Y_TOL ? a.y - b.y : a.x - b.x));
  const rows: TextItem[][] = [];
  for (const it of sorted) {
    const row = rows[rows.length - 1];
    if (row && Math.abs(it.y - row[0].y) <= ROW_Y_TOL) row.push(it);
    else rows.push([it]);
  }
  return rows.map((row) => row.sort((a, b) => a.x - b.x));
}

function gaps(items: readonly TextItem[]): number[] {
  const out: number[] = [];
  for (let i = 1; i < items.length; i++) out.push(items[i].x - (items[i - 1].x + items[i - 1].w));
  return out;
}

/** Items (sorted by x) whose ink fills their span without a wide hole. */
function isSolid(items: readonly TextItem[], inkShare: number): boolean {
  // The last item by x need not reach furthest: a stray overprinted one may end inside the line.
  const span = maxRight(items) - items[0].x;
  const ink = items.reduce((s, it) => s + it.w, 0);
  const maxGap = SOLID_MAX_GAP_FS * items[0].fontSize;
  return ink >= inkShare * span && gaps(items).every((g) => g <= maxGap);
}

function touchesRow(r: Rect, rowY: number): boolean {
  return rectTop(r) <= rowY + ROW_Y_TOL && rectBottom(r) >= rowY - ROW_Y_TOL;
}

/** A run of rows whose text crosses a side-column boundary inside blocks that reach across it. */
function straddlesSideColumn(
  rows: readonly TextItem[][],
  boxes: readonly Rect[],
  page: PageRecord,
  fs: number,
  b: number,
): boolean {
  const a = LAYOUT_PARAMS.crossingMarginShare * page.width;
  let run = 0;
  let prevY = -Infinity;
  for (const row of rows) {
    const leftPart = row.filter((it) => it.x + it.w <= b + a);
    const rightPart = row.filter((it) => it.x >= b - a);
    const widest = maxValue(gaps(row));
    const between = rightPart.length && leftPart.length ? minX(rightPart) - maxRight(leftPart) : -Infinity;
    const straddles =
      leftPart.length > 0 &&
      rightPart.length > 0 &&
      (leftPart.length === 1 || isSolid(leftPart, SOLID_PART_INK_SHARE)) &&
      (rightPart.length === 1 || isSolid(rightPart, SOLID_PART_INK_SHARE)) &&
      between >= widest - STRADDLE_GAP_SLACK &&
      boxes.some((r) => touchesRow(r, row[0].y) && rectLeft(r) < b - a && rectRight(r) > b + a);
    if (!straddles) {
      run = 0;
      continue;
    }
    run = run > 0 && row[0].y - prevY <= STRADDLE_STEP_FS * fs ? run + 1 : 1;
    prevY = row[0].y;
    if (run >= STRADDLE_RUN) return true;
  }
  return false;
}

/** Whether the tagged blocks of one page cut across its visible single-column text lines. */
export function structTextScrambled(
  blocks: readonly PositionedBlock[],
  page: PageRecord,
  docGutter: DocumentGutter | null,
): boolean {
  const items = page.items.filter((it) => !isBlankItem(it));
  if (items.length < SCRAMBLE_MIN_ITEMS || blocks.length < 2) return false;
  const fs = medianFontSize(items);
  // The tagged order is trusted on column pages.
  const g = detectGutter(items, page.width, page.height);
  if (g && gutterConfirmed(g, fs, docGutter)) return false;
  if (detectColumns(items, page.width, page.height, page.ruleSegs).length >= 2) return false;
  const tableArea = blocks.filter((b) => b.type === "table").reduce((s, b) => s + rectArea(b.rect), 0);
  if (tableArea > MAX_TABLE_AREA * page.width * page.height) return false;

  const rows = textRows(items);
  const boxes = blocks.filter((b) => b.rect[2] > 0 && b.type !== "table" && b.type !== "image").map((b) => b.rect);
  if (boxes.length === 0) return false;

  let fullRows = 0;
  let broken = 0;
  const slack = SPAN_SLACK * page.width;
  for (const row of rows) {
    const x0 = row[0].x;
    const x1 = maxRight(row);
    if (x1 - x0 < FULL_ROW_WIDTH * page.width) continue;
    fullRows++;
    if (!isSolid(row, SOLID_INK_SHARE)) continue;
    const touching = boxes.filter(
      (r) => touchesRow(r, row[0].y) && rectRight(r) > x0 + TOUCH_X_SLACK && rectLeft(r) < x1 - TOUCH_X_SLACK,
    );
    if (touching.length > 0 && !touching.some((r) => rectLeft(r) <= x0 + slack && rectRight(r) >= x1 - slack)) broken++;
  }
  if (fullRows >= MIN_FULL_ROWS && broken >= MIN_BROKEN_LINES && broken / fullRows > MIN_BROKEN_SHARE) return true;

  const b = detectSparseSideColumn(items, page.width);
  return b !== null && straddlesSideColumn(rows, boxes, page, fs, b);
}

/** Sorts blocks in place by top, tops within 4 pt by left edge. */
export function sortBlocksByRows<B extends PositionedBlock>(blocks: B[]): void {
  blocks.sort((a, b) =>
    Math.abs(rectTop(a.rect) - rectTop(b.rect)) > LAYOUT_PARAMS.rowKeyTol
      ? rectTop(a.rect) - rectTop(b.rect)
      : rectLeft(a.rect) - rectLeft(b.rect),
  );
}

/** The rectangle reaches clearly across every cut. */
export function spansAllCuts(rect: Rect, cuts: readonly number[], pageWidth: number): boolean {
  const m = LAYOUT_PARAMS.crossingMarginShare * pageWidth;
  return cuts.every((c) => rectLeft(rect) < c - m && rectRight(rect) > c + m);
}

/** The x in the middle of [lo, hi] that the fewest rectangles cross, when it splits them fairly. */
export function bestBlockCut(rects: readonly Rect[], lo: number, hi: number): number | null {
  if (rects.length < BLOCK_CUT_MIN_RECTS || hi <= lo) return null;
  const range = hi - lo;
  const step = Math.max(1, range / BLOCK_CUT_STEPS);
  const from = lo + BLOCK_CUT_FROM * range;
  // Each position reckoned from the start: summing the steps drifts and often misses the far end.
  const positions = Math.floor(((BLOCK_CUT_TO - BLOCK_CUT_FROM) * range) / step + 1e-9);
  let best: number | null = null;
  let bestCount = Infinity;
  for (let k = 0; k <= positions; k++) {
    const x = from + k * step;
    const count = rects.filter((r) => rectLeft(r) < x && x < rectRight(r)).length;
    if (count < bestCount) {
      bestCount = count;
      best = x;
    }
  }
  if (best === null) return null;
  const cut = best;
  const rest = rects.filter((r) => !(rectLeft(r) < cut && cut < rectRight(r)));
  const leftSide = rest.filter((r) => rectCentreX(r) < cut).length;
  const rightSide = rest.length - leftSide;
  const minSide = BLOCK_CUT_MIN_SIDE * rects.length;
  const fair =
    bestCount <= Math.min(leftSide, rightSide) &&
    bestCount <= rects.length / 2 &&
    leftSide >= minSide &&
    rightSide >= minSide;
  return fair ? cut : null;
}

/** Column cuts found from block rectangles alone, splitting recursively; ascending. */
export function blockColumnCuts(rects: readonly Rect[]): number[] {
  if (rects.length < BLOCK_CUT_MIN_RECTS) return [];
  const cuts: number[] = [];
  const split = (set: readonly Rect[], lo: number, hi: number, depth: number) => {
    if (depth > BLOCK_CUT_MAX_DEPTH) return;
    const cut = bestBlockCut(set, lo, hi);
    if (cut === null) return;
    cuts.push(cut);
    const rest = set.filter((r) => !(rectLeft(r) < cut && cut < rectRight(r)));
    split(
      rest.filter((r) => rectCentreX(r) < cut),
      lo,
      cut,
      depth + 1,
    );
    split(
      rest.filter((r) => rectCentreX(r) >= cut),
      cut,
      hi,
      depth + 1,
    );
  };
  split(rects, minOf(rects, rectLeft), maxOf(rects, rectRight), 0);
  return cuts.sort((a, b) => a - b);
}

function columnOf(x: number, cuts: readonly number[]): number {
  return cuts.filter((c) => c <= x).length;
}

/** Reorders `blocks` in place into reading order: banner blocks first, then column by column within vertical sections. */
export function orderBlocksByGeometry<B extends PositionedBlock>(blocks: B[], page: PageRecord): void {
  if (blocks.length < 2) return;
  const items = page.items.filter((it) => !isBlankItem(it));
  if (items.length < ORDER_MIN_ITEMS) {
    sortBlocksByRows(blocks);
    return;
  }
  const banner = bannerLines(page, items);
  const isBanner = (b: B) => {
    const mid = rectCentreY(b.rect);
    return banner.lines.some((l) => mid >= l.yTop - BANNER_SLACK && mid <= l.yBot + BANNER_SLACK);
  };
  const head = blocks.filter(isBanner).sort((a, b) => rectTop(a.rect) - rectTop(b.rect));
  const rest = blocks.filter((b) => !isBanner(b));
  const replace = (ordered: B[]) => {
    blocks.length = 0;
    appendAll(blocks, head);
    appendAll(blocks, ordered);
  };

  const free = items.filter((it) => !banner.used.has(it));
  let cuts = detectColumns(free, page.width, page.height, page.ruleSegs);
  if (cuts.length < 2) {
    const g = detectGutter(free, page.width, page.height);
    cuts = g ? [g.x] : [];
  }
  if (cuts.length === 0) cuts = blockColumnCuts(rest.map((b) => b.rect));
  if (cuts.length === 0) {
    sortBlocksByRows(rest);
    replace(rest);
    return;
  }

  const medianH = fontSizeOr10(median(rest.map((b) => b.rect[3])));
  const tall = new Set(
    rest.filter(
      (b) =>
        spansAllCuts(b.rect, cuts, page.width) &&
        b.rect[3] >= TALL_PAGE_SHARE * page.height &&
        b.rect[3] >= TALL_MEDIAN_HEIGHTS * medianH,
    ),
  );
  const key = (b: B) => (tall.has(b) ? rectBottom(b.rect) : rectTop(b.rect));
  const sorted = [...rest].sort((a, b) =>
    Math.abs(key(a) - key(b)) > LAYOUT_PARAMS.rowKeyTol ? key(a) - key(b) : rectLeft(a.rect) - rectLeft(b.rect),
  );

  const sectionGap = Math.max(SECTION_GAP_HEIGHTS * medianH, SECTION_GAP_PAGE * page.height);
  const buckets: B[][] = Array.from({ length: cuts.length + 1 }, () => []);
  const out: B[] = [];
  const flush = () => {
    for (const bucket of buckets) appendAll(out, bucket.splice(0));
  };
  let lowest = -Infinity;
  sorted.forEach((b, i) => {
    const isTall = tall.has(b);
    if (!isTall && i > 0 && lowest > -Infinity && rectTop(b.rect) - lowest >= sectionGap) flush();
    if (isTall) buckets[columnOf(rectLeft(b.rect), cuts)].push(b);
    else if (spansAllCuts(b.rect, cuts, page.width)) {
      flush();
      out.push(b);
    } else buckets[columnOf(rectCentreX(b.rect), cuts)].push(b);
    if (!isTall) lowest = Math.max(lowest, rectBottom(b.rect));
  });
  flush();
  replace(out);
}

/** Block fields a list item copy sets or drops. */
interface SplittableBlock {
  type: string;
  md: string;
  marker?: string;
  listLevel?: number;
}

/** Splits a paragraph that runs several requirement-style items together into list items. */
export function splitBlockLevelEnumItems<B extends SplittableBlock>(blocks: readonly B[]): B[] {
  const out: B[] = [];
  for (const block of blocks) {
    const starts = block.type === "para" ? [...block.md.matchAll(ENUM_ITEM_RE)].map((m) => m.index) : [];
    if (starts.length < 2) {
      out.push(block);
      continue;
    }
    const intro = block.md.slice(0, starts[0]).trim();
    if (intro !== "") out.push({ ...block, md: intro });
    starts.forEach((s, k) => {
      const { marker: _marker, ...rest } = block;
      const md = block.md.slice(s, starts[k + 1] ?? block.md.length).trim();
      out.push({ ...rest, type: "list", md, listLevel: 0 } as B);
    });
  }
  return out;
}
