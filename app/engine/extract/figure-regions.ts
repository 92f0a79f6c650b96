// Which parts of a page form a figure: drawn tables that stay out of figures, dense path groups
// and bar-chart clusters (vector figures), and painted images grouped by frames, neighbours and
// growth over their labels. Pure functions of their arguments.
import {
  CAPTION_LABEL_RE,
  captionCutY,
  captionTextRows,
  findRuledGrids,
  findRuledGridsFromSegments,
  isLabelLikeText,
  isProseRow,
  type CaptionRow,
} from "./ruled-grids";
import {
  boxArea,
  boxHeight,
  boxWidth,
  holdsPoint,
  itemBox,
  midX,
  midY,
  maxOf,
  median,
  minOf,
  overlapArea,
  overlapX,
  overlapY,
  unionBox,
  type Box,
} from "../shared/geometry";
import type { RuleSegment, TextItem } from "./types";
import { SHARED_PARAMS, sizeOr10 } from "../shared/params";

/** One painted path of the page. */
export interface PathBox extends Box {
  filled: boolean;
  stroked: boolean;
}

export interface FigureRegion {
  seedIdxs: number[];
  region: Box;
  framed?: true;
  single?: true;
}

export interface FramedRegion {
  rect: Box;
  seeds: number[];
}

/** A test that keeps a candidate region out. */
export type RegionExclusion = (box: Box) => boolean;

/** A group larger than this share of the page is a page-wide frame or background. */
const PAGE_WIDE_SHARE = 0.85;
// At most this share of a page-filling drawing's box is text.
const PAGE_DRAWING_TEXT_SHARE = 0.02;
const MIN_REGION_SIDE = 40;
/** A text background: a filled path over this share of the page holding this share of its text items. */
const TEXT_BACKGROUND_MIN_SHARE = 0.5;
const TEXT_BACKGROUND_TEXT_SHARE = 0.9;
const TEXT_BACKGROUND_MIN_ITEMS = 5;
/** Beyond this many candidates the pair test is skipped and all form one group. */
const MAX_PAIRED_CANDIDATES = 4000;
const PATH_NEAR_GAP = 10;
const CHART_LIKE_MAX_SHARE = 0.08;
const CHART_LIKE_MIN_SHARE = 0.006;
const PLAIN_MIN_SHARE = 0.02;
const EMBLEM_MIN_FILLED = 3;
const CHART_LIKE_TEXT_SHARE = 0.35;
const PLAIN_TEXT_SHARE = 0.22;
const FRAME_MEMBER_MIN = 6;
const FRAME_INNER_MAX_SHARE = 0.8;
const MAX_PATH_REGIONS = 6;
const BAR_NEAR_GAP = 28;
const BAR_MIN_SIDE = 2;
const MIN_BARS = 6;
const CHART_MIN_SHARE = 0.005;
const CHART_MAX_SHARE = 0.6;
const CHART_TEXT_SHARE = 0.5;
const TEXT_COLUMN_MIN_ITEMS = 25;
const TEXT_COLUMN_MIN_ROWS = 6;
const MAX_CHART_REGIONS = 4;
const FRAME_MIN_SIDE = 60;
const FRAME_MIN_SHARE = 0.01;
const FRAME_COVER_GRID = 50;
const SEED_OVERLAP_SHARE = 0.6;
// Boxes this close (pt) are pieces of one picture: tiles or strips with rounding between them.
const TOUCH_GAP = 2;
const GROW_MIN_SHARE = 0.006;
const GROW_MAX_SHARE = 0.5;
const GROW_PASSES = 8;
const GROW_TOP_BAND = 0.12;
const GROW_TOP_BAND_REACH = 12;
const GROW_REACH_HEIGHTS = 2.5;
const GROW_MIN_REACH = 18;
const GROW_MAX_ROW_HEIGHTS = 2.5;
const GROW_MAX_ROW_HEIGHT = 13;
const STACK_GAP_HEIGHTS = 1.2;
const STACK_CHAIN_WALK = 4;
const STACK_CHAIN_MIN = 2;

/** A relation sign between two operands: a row that states one (Z_1 = 0.99, 1 < x < 2) is a formula or a result. */
const RELATION_RE = /[^\s=<>≤≥≈≠]\s*(?:=|<|>|≤|≥|≈|≠)\s*[^\s=<>≤≥≈≠]/u;

const holdsCentre = (b: Box, p: Box) => holdsPoint(b, midX(p), midY(p));
const liesInside = (p: Box, b: Box) => p.x0 >= b.x0 && p.x1 <= b.x1 && p.y0 >= b.y0 && p.y1 <= b.y1;

/**
 * Short, mostly numeric text that stands alone as a figure's label (a tick value, an axis mark):
 * a relation stated between values is text, however many of its characters are digits.
 */
export function isTickLabelText(text: string): boolean {
  return isLabelLikeText(text) && !RELATION_RE.test(text);
}
const byTop = (a: Box, b: Box) => a.y0 - b.y0;

/** `other` reaches more than half a point outside `base` on some side. */
export function extendsBeyond(base: Box, other: Box): boolean {
  return other.x0 < base.x0 - 0.5 || other.y0 < base.y0 - 0.5 || other.x1 > base.x1 + 0.5 || other.y1 > base.y1 + 0.5;
}

export function boxesNear(a: Box, b: Box, gap: number): boolean {
  return a.x0 - gap <= b.x1 && b.x0 - gap <= a.x1 && a.y0 - gap <= b.y1 && b.y0 - gap <= a.y1;
}

export function mostlyInsideAny(box: Box, boxes: readonly Box[]): boolean {
  const a = boxArea(box);
  return a > 0 && boxes.some((b) => overlapArea(box, b) > a / 2);
}

/** Some piece of real size overlaps the box shrunk by 5% on every side. */
export function hasInkInside(box: Box, pieces: readonly Box[]): boolean {
  const w = boxWidth(box);
  const h = boxHeight(box);
  if (!(w > 0 && h > 0)) return false;
  const inner = { x0: box.x0 + 0.05 * w, y0: box.y0 + 0.05 * h, x1: box.x1 - 0.05 * w, y1: box.y1 - 0.05 * h };
  return pieces.some(
    (p) => boxWidth(p) >= 1.5 && boxHeight(p) >= 1.5 && overlapX(p, inner) > 0 && overlapY(p, inner) > 0,
  );
}

export function textCoverageRatio(box: Box, items: readonly TextItem[]): number {
  const a = boxArea(box);
  if (a <= 0) return 1;
  let covered = 0;
  for (const it of items) covered += overlapArea(box, itemBox(it));
  return Math.min(1, covered / a);
}

/** Groups of indices joined by `pair`, tested for every i < j in index order. */
function unionGroups(n: number, pair: (i: number, j: number) => boolean): number[][] {
  const parent = Array.from({ length: n }, (_, i) => i);
  const find = (i: number): number => {
    while (parent[i] !== i) {
      parent[i] = parent[parent[i]];
      i = parent[i];
    }
    return i;
  };
  for (let i = 0; i < n; i++) {
    for (let j = i + 1; j < n; j++) {
      if (find(i) !== find(j) && pair(i, j)) parent[find(j)] = find(i);
    }
  }
  const groups = new Map<number, number[]>();
  for (let i = 0; i < n; i++) {
    const root = find(i);
    const g = groups.get(root);
    if (g) g.push(i);
    else groups.set(root, [i]);
  }
  return [...groups.values()];
}

/** Drawn tables: grids of the paths and of the rule segments that little figure ink crosses. */
export function ruledGridRegions(
  paths: readonly Box[],
  ink: readonly Box[],
  _pageWidth: number,
  _pageHeight: number,
  segs: readonly RuleSegment[] = [],
): Box[] {
  const rects = findRuledGrids(paths).map((g) => g.rect);
  if (segs.length > 0) rects.push(...findRuledGridsFromSegments(segs).map((g) => g.rect));
  return rects.filter((r) => ink.filter((b) => overlapX(b, r) > 0 && overlapY(b, r) > 0).length < 3);
}

/** Dense groups of painted paths that read as a drawing. */
export function pathFigureRegions(
  paths: readonly PathBox[],
  tables: readonly Box[],
  items: readonly TextItem[],
  pageWidth: number,
  pageHeight: number,
  excluded: RegionExclusion,
  grids: readonly Box[],
): Box[] {
  if (paths.length < 3) return [];
  const A = pageWidth * pageHeight;
  const inkFree = tables.filter(
    (t) =>
      !hasInkInside(
        t,
        paths.filter((p) => holdsCentre(t, p)),
      ),
  );
  const text = items.filter((it) => it.str.trim() !== "").map(itemBox);
  // A filled area as large as the text body that holds nearly all of the page's text is the
  // page's background (a browser print's body colour), not a part of a drawing.
  const isTextBackground = (p: PathBox) =>
    p.filled &&
    boxArea(p) > TEXT_BACKGROUND_MIN_SHARE * A &&
    text.length >= TEXT_BACKGROUND_MIN_ITEMS &&
    text.filter((t) => holdsCentre(p, t)).length >= TEXT_BACKGROUND_TEXT_SHARE * text.length;
  const candidates = paths.filter(
    (p) => !inkFree.some((t) => holdsCentre(t, p)) && !grids.some((g) => holdsCentre(g, p)) && !isTextBackground(p),
  );
  if (candidates.length < 3) return [];
  const groups =
    candidates.length > MAX_PAIRED_CANDIDATES
      ? [candidates.map((_, i) => i)]
      : unionGroups(candidates.length, (i, j) => boxesNear(candidates[i], candidates[j], PATH_NEAR_GAP));
  const regions: Box[] = [];
  for (const idxs of groups) {
    const members = idxs.map((i) => candidates[i]);
    const box = unionBox(members);
    const n = members.length;
    const filled = members.filter((m) => m.filled);
    if (boxWidth(box) < MIN_REGION_SIDE || boxHeight(box) < MIN_REGION_SIDE) continue;
    const chartLike =
      (boxArea(box) <= CHART_LIKE_MAX_SHARE * A && filled.length >= 6) || (filled.length >= 3 && n >= 16);
    const area = boxArea(box);
    if (area < (chartLike ? CHART_LIKE_MIN_SHARE : PLAIN_MIN_SHARE) * A) {
      // A few filled shapes with no text on them (a logo, an emblem) make a figure as small as a
      // small chart; a small drawing with text on it is more often a decorated text box.
      const emblem = area >= CHART_LIKE_MIN_SHARE * A && filled.length >= EMBLEM_MIN_FILLED;
      if (!emblem || textCoverageRatio(box, items) > 0) continue;
    }
    if (boxArea(box) > PAGE_WIDE_SHARE * A) {
      const inner = filled.filter((m) => boxWidth(m) < pageWidth / 2 && boxHeight(m) < pageHeight / 2);
      if (inner.length < FRAME_MEMBER_MIN) continue;
      const u = unionBox(inner);
      const a = boxArea(u);
      if (
        a >= PLAIN_MIN_SHARE * A &&
        a <= FRAME_INNER_MAX_SHARE * A &&
        textCoverageRatio(u, items) <= PLAIN_TEXT_SHARE &&
        hasInkInside(u, inner) &&
        !excluded(u)
      ) {
        regions.push(u);
      } else if (
        // No member is itself page-wide (a background or frame) and nothing on it is text: a
        // drawing that fills its page, as a logo on a page of its own size.
        !members.some((m) => boxArea(m) > PAGE_WIDE_SHARE * A) &&
        textCoverageRatio(box, items) <= PAGE_DRAWING_TEXT_SHARE &&
        hasInkInside(box, members) &&
        !excluded(box)
      ) {
        regions.push(box);
      }
      continue;
    }
    if (filled.length < 3 && n < 24) continue;
    const textLimit = chartLike ? CHART_LIKE_TEXT_SHARE : PLAIN_TEXT_SHARE;
    if (
      hasInkInside(box, members) &&
      textCoverageRatio(box, items) <= textLimit &&
      !excluded(box) &&
      !grids.some((g) => overlapArea(g, box) >= boxArea(box) / 2)
    ) {
      regions.push(box);
    }
  }
  return regions.sort(byTop).slice(0, MAX_PATH_REGIONS);
}

/** Axis labels around a box: at least 3 label-like rows, no fewer than other rows, no prose across it. */
function hasAxisLabels(box: Box, rows: readonly CaptionRow[], pageWidth: number): boolean {
  const pad = Math.max(8, 0.25 * boxHeight(box));
  const grown = { x0: box.x0 - pad, y0: box.y0 - pad, x1: box.x1 + pad, y1: box.y1 + pad };
  let labels = 0;
  let others = 0;
  for (const row of rows) {
    if (!(overlapX(row, grown) > 0 && overlapY(row, grown) > 0) || CAPTION_LABEL_RE.test(row.text)) continue;
    if (isProseRow(row, pageWidth)) {
      if (overlapX(row, box) > boxWidth(box) / 2) return false;
      continue;
    }
    if (isLabelLikeText(row.text)) labels++;
    else others++;
  }
  return labels >= 3 && labels >= others;
}

/** Clusters of filled bars with tick labels beside them. */
export function chartClusterRegions(
  paths: readonly PathBox[],
  items: readonly TextItem[],
  pageWidth: number,
  pageHeight: number,
  excluded: RegionExclusion,
  grids: readonly Box[],
): Box[] {
  const A = pageWidth * pageHeight;
  const bars = paths.filter(
    (p) =>
      p.filled &&
      boxWidth(p) >= BAR_MIN_SIDE &&
      boxHeight(p) >= BAR_MIN_SIDE &&
      boxWidth(p) < pageWidth / 2 &&
      boxHeight(p) < pageHeight / 2 &&
      !grids.some((g) => holdsCentre(g, p)),
  );
  if (bars.length < MIN_BARS) return [];
  const rows = captionTextRows(items);
  const regions: Box[] = [];
  for (const idxs of unionGroups(bars.length, (i, j) => boxesNear(bars[i], bars[j], BAR_NEAR_GAP))) {
    const box = unionBox(idxs.map((i) => bars[i]));
    const a = boxArea(box);
    if (boxWidth(box) < MIN_REGION_SIDE || boxHeight(box) < MIN_REGION_SIDE) continue;
    if (a < CHART_MIN_SHARE * A || a > CHART_MAX_SHARE * A || idxs.length < MIN_BARS) continue;
    if (textCoverageRatio(box, items) > CHART_TEXT_SHARE) continue;
    if (boxHeight(box) > 2 * boxWidth(box)) {
      const inside = items.filter((it) => holdsCentre(box, itemBox(it)));
      const distinctRows = new Set(inside.map((it) => Math.round(it.y / 3)));
      if (inside.length >= TEXT_COLUMN_MIN_ITEMS && distinctRows.size >= TEXT_COLUMN_MIN_ROWS) continue;
    }
    if (hasAxisLabels(box, rows, pageWidth) && !excluded(box) && !mostlyInsideAny(box, grids)) regions.push(box);
  }
  return regions.sort(byTop).slice(0, MAX_CHART_REGIONS);
}

/** Stroked frames that hold at least two images and are mostly covered by them. */
export function framedFigureRegions(
  paths: readonly PathBox[],
  images: readonly Box[],
  pageWidth: number,
  pageHeight: number,
): FramedRegion[] {
  if (images.length < 2) return [];
  const A = pageWidth * pageHeight;
  const holds = (f: Box, img: Box) =>
    holdsPoint({ x0: f.x0 - 2, y0: f.y0 - 2, x1: f.x1 + 2, y1: f.y1 + 2 }, midX(img), midY(img));
  const frames = paths.filter(
    (p) =>
      p.stroked &&
      !p.filled &&
      boxWidth(p) >= FRAME_MIN_SIDE &&
      boxHeight(p) >= FRAME_MIN_SIDE &&
      boxArea(p) >= FRAME_MIN_SHARE * A &&
      boxArea(p) <= PAGE_WIDE_SHARE * A &&
      images.filter((img) => holds(p, img)).length >= 2,
  );
  const members = frames.map(() => [] as number[]);
  images.forEach((img, i) => {
    let best = -1;
    frames.forEach((f, k) => {
      if (holds(f, img) && (best < 0 || boxArea(f) < boxArea(frames[best]))) best = k;
    });
    if (best >= 0) members[best].push(i);
  });
  const out: FramedRegion[] = [];
  frames.forEach((f, k) => {
    const seeds = members[k];
    if (seeds.length < 2) return;
    const cw = boxWidth(f) / FRAME_COVER_GRID;
    const ch = boxHeight(f) / FRAME_COVER_GRID;
    let covered = 0;
    for (let r = 0; r < FRAME_COVER_GRID; r++) {
      for (let c = 0; c < FRAME_COVER_GRID; c++) {
        const x = f.x0 + (c + 0.5) * cw;
        const y = f.y0 + (r + 0.5) * ch;
        if (seeds.some((i) => holdsPoint(images[i], x, y))) covered++;
      }
    }
    if (covered >= (FRAME_COVER_GRID * FRAME_COVER_GRID) / 2)
      out.push({ rect: { x0: f.x0, y0: f.y0, x1: f.x1, y1: f.y1 }, seeds });
  });
  return out;
}

/**
 * Groups of two to four neighbouring pieces with nothing between them; others stand alone. A piece
 * is a set of boxes that touch: one picture written as tiles or strips, however many.
 */
export function clusterFigureSeeds(
  boxes: readonly Box[],
  items: readonly TextItem[],
  pageWidth: number,
  pageHeight: number,
): number[][] {
  const A = pageWidth * pageHeight;
  const pieces = unionGroups(boxes.length, (i, j) => boxesNear(boxes[i], boxes[j], TOUCH_GAP)).flatMap((g) =>
    g.length > 1 && boxArea(unionBox(g.map((i) => boxes[i]))) > PAGE_WIDE_SHARE * A ? g.map((i) => [i]) : [g],
  );
  const pieceBoxes = pieces.map((g) => unionBox(g.map((i) => boxes[i])));
  const gapEmpty = (gap: Box, i: number, j: number) =>
    !items.some((it) => {
      const cx = it.x + it.w / 2;
      const cy = it.y + it.h / 2;
      return cx > gap.x0 && cx < gap.x1 && cy > gap.y0 && cy < gap.y1;
    }) && !pieceBoxes.some((b, k) => k !== i && k !== j && overlapX(b, gap) > 0 && overlapY(b, gap) > 0);
  const pair = (i: number, j: number): boolean => {
    const a = pieceBoxes[i];
    const b = pieceBoxes[j];
    if (boxArea(unionBox([a, b])) > PAGE_WIDE_SHARE * A) return false;
    const ov = overlapY(a, b);
    const hGap = Math.max(a.x0, b.x0) - Math.min(a.x1, b.x1);
    if (
      ov / Math.max(1, Math.min(boxHeight(a), boxHeight(b))) > SEED_OVERLAP_SHARE &&
      hGap < Math.max(boxWidth(a), boxWidth(b))
    ) {
      if (hGap <= 0) return true;
      const [left, right] = a.x0 <= b.x0 ? [a, b] : [b, a];
      return gapEmpty({ x0: left.x1, x1: right.x0, y0: Math.max(a.y0, b.y0), y1: Math.min(a.y1, b.y1) }, i, j);
    }
    const ox = overlapX(a, b);
    const vGap = Math.max(a.y0, b.y0) - Math.min(a.y1, b.y1);
    if (
      ox / Math.max(1, Math.min(boxWidth(a), boxWidth(b))) > SEED_OVERLAP_SHARE &&
      vGap < Math.max(boxHeight(a), boxHeight(b))
    ) {
      if (vGap <= 0) return true;
      const [upper, lower] = a.y0 <= b.y0 ? [a, b] : [b, a];
      return gapEmpty({ y0: upper.y1, y1: lower.y0, x0: Math.max(a.x0, b.x0), x1: Math.min(a.x1, b.x1) }, i, j);
    }
    return false;
  };
  const groups = unionGroups(pieces.length, pair)
    .flatMap((g) => (g.length >= 2 && g.length <= 4 ? [g] : g.map((i) => [i])))
    .map((g) => g.flatMap((k) => pieces[k]).sort((a, b) => a - b));
  const top = (g: number[]) => minOf(g, (i) => boxes[i].y0);
  return groups.sort((a, b) => top(a) - top(b));
}

/**
 * The row is one of at least three rows stacked on each other: a paragraph or a run of result
 * lines, not a label. Counted both ways, so that growth cannot take the far rows of a stack
 * whose near row it left.
 */
function inTextStack(rows: readonly CaptionRow[], row: CaptionRow, c: Box): boolean {
  return stackChain(rows, row, true, c) + stackChain(rows, row, false, c) >= STACK_CHAIN_MIN;
}

/**
 * How many rows follow `start` one under the other (or over, when not `down`), at most a few;
 * rows inside the figure `c` are its own and stack with nothing.
 */
function stackChain(rows: readonly CaptionRow[], start: CaptionRow, down: boolean, c: Box): number {
  let prev = start;
  let chain = 0;
  for (let step = 0; step < STACK_CHAIN_WALK; step++) {
    const next = rows.find((r) => {
      if (r === prev || CAPTION_LABEL_RE.test(r.text) || !(overlapX(r, prev) > 0) || liesInside(r, c)) return false;
      const gap = down ? r.y0 - prev.y1 : prev.y0 - r.y1;
      return gap >= -2 && gap < STACK_GAP_HEIGHTS * boxHeight(prev);
    });
    if (!next) break;
    chain++;
    prev = next;
  }
  return chain;
}

/** Another row lies right above or below `row`: it belongs to a block of text. */
function hasStackedNeighbour(rows: readonly CaptionRow[], row: CaptionRow): boolean {
  const h = sizeOr10(boxHeight(row));
  return rows.some((r) => {
    if (r === row || CAPTION_LABEL_RE.test(r.text) || !(overlapX(r, row) > 0)) return false;
    const gap = r.y0 >= row.y1 ? r.y0 - row.y1 : row.y0 - r.y1;
    return gap >= 0 && gap < STACK_GAP_HEIGHTS * h;
  });
}

/** The box grown over the short labels around it, stopped at captions above and below. */
export function growFigureRegion(
  box: Box,
  items: readonly TextItem[],
  pageWidth: number,
  pageHeight: number,
  others: readonly Box[],
): Box {
  const A = pageWidth * pageHeight;
  if (boxArea(box) < GROW_MIN_SHARE * A || boxArea(box) > GROW_MAX_SHARE * A) return box;
  const limit = {
    x0: box.x0 - boxWidth(box) / 2,
    y0: box.y0 - boxHeight(box) / 2,
    x1: box.x1 + boxWidth(box) / 2,
    y1: box.y1 + boxHeight(box) / 2,
  };
  const rows = captionTextRows(items);
  const rowH = rows.length ? median(rows.map(boxHeight)) : SHARED_PARAMS.fallbackFontSize;
  const mid = midY(box);
  const captions = rows.filter((r) => CAPTION_LABEL_RE.test(r.text) && overlapX(r, box) > 0);
  const capTop = maxOf(
    captions.filter((r) => r.y1 < mid),
    (r) => r.y1,
  );
  const below = captions.filter((r) => r.y0 > mid).sort((a, b) => a.y0 - b.y0)[0];
  const stop = below ? captionCutY(below) : Infinity;

  let c = { ...box };
  for (let pass = 0; pass < GROW_PASSES; pass++) {
    let changed = false;
    for (const row of rows) {
      if (liesInside(row, c)) continue;
      if (CAPTION_LABEL_RE.test(row.text) || row.y1 > stop || row.y0 < capTop) continue;
      if (!isTickLabelText(row.text)) {
        if (isProseRow(row, pageWidth) || boxHeight(row) > Math.max(GROW_MAX_ROW_HEIGHTS * rowH, GROW_MAX_ROW_HEIGHT))
          continue;
        const above = row.y1 <= c.y0 + 2;
        const under = row.y0 >= c.y1 - 2;
        if (above || under) {
          if (inTextStack(rows, row, c)) continue;
        } else if (hasStackedNeighbour(rows, row)) continue;
      }
      const dx = Math.max(0, c.x0 - row.x1, row.x0 - c.x1);
      const dy = Math.max(0, c.y0 - row.y1, row.y0 - c.y1);
      const h = sizeOr10(boxHeight(row));
      if (midY(row) < GROW_TOP_BAND * pageHeight && Math.max(dx, dy) > GROW_TOP_BAND_REACH) continue;
      const reach = Math.max(GROW_REACH_HEIGHTS * h, GROW_MIN_REACH);
      const besideOk = dx <= reach && overlapY(row, c) > 0;
      const aboveOk = dy <= reach && overlapX(row, c) > 0;
      if (!besideOk && !aboveOk) continue;
      const u = unionBox([c, row]);
      if (u.x0 >= limit.x0 && u.y0 >= limit.y0 && u.x1 <= limit.x1 && u.y1 <= limit.y1) {
        changed ||= u.x0 !== c.x0 || u.y0 !== c.y0 || u.x1 !== c.x1 || u.y1 !== c.y1;
        c = u;
      }
    }
    if (!changed) break;
  }
  if (below && boxWidth(below) < pageWidth / 2 && !others.some((o) => overlapX(o, below) > 0)) {
    c = { ...c, x0: Math.min(c.x0, below.x0), x1: Math.max(c.x1, below.x1) };
  }
  if (Number.isFinite(stop)) c.y1 = Math.min(c.y1, stop);
  if (Number.isFinite(capTop)) c.y0 = Math.max(c.y0, capTop);
  return c;
}

/** Painted images as figure regions: framed panels first, then neighbouring groups, grown over labels. */
export function groupImageRegions(
  images: readonly Box[],
  paths: readonly PathBox[],
  items: readonly TextItem[],
  pageWidth: number,
  pageHeight: number,
): FigureRegion[] {
  const bases: Array<{ seedIdxs: number[]; base: Box; framed: boolean }> = [];
  const taken = new Set<number>();
  for (const f of framedFigureRegions(paths, images, pageWidth, pageHeight)) {
    bases.push({ seedIdxs: f.seeds, base: f.rect, framed: true });
    f.seeds.forEach((i) => taken.add(i));
  }
  const rest = images.map((_, i) => i).filter((i) => !taken.has(i));
  for (const g of clusterFigureSeeds(
    rest.map((i) => images[i]),
    items,
    pageWidth,
    pageHeight,
  )) {
    const seedIdxs = g.map((k) => rest[k]);
    bases.push({ seedIdxs, base: unionBox(seedIdxs.map((i) => images[i])), framed: false });
  }
  return bases.map((b, k) => {
    const others = bases.filter((_, j) => j !== k).map((o) => o.base);
    const region = b.framed ? b.base : growFigureRegion(b.base, items, pageWidth, pageHeight, others);
    const single = b.seedIdxs.length === 1 && !b.framed && !extendsBeyond(b.base, region);
    return {
      seedIdxs: b.seedIdxs,
      region,
      ...(b.framed ? { framed: true as const } : {}),
      ...(single ? { single: true as const } : {}),
    };
  });
}
