// Geometry shared by figure finding, crop rendering and table assembly: caption labels, rough
// text rows, the caption clamp of a crop, and tables found from their drawn rules.
import type { RuleSegment, TextItem } from "./types";
import { itemBox, maxOf, midY, minOf, minX, median, overlapsAcross, type Box } from "../shared/geometry";
import { EXTRACT_PARAMS } from "./params";
import { charClass } from "../shared/scripts";

/** A text that starts like a figure or table caption. */
export const CAPTION_LABEL_RE = /^\s*(figure|fig|table|tab|图|表|figura|abbildung|abb)\b/i;

/** A rule piece must be at least this long (pt) to count. */
const RULE_MIN_PIECE = 4;
/** A vertical piece starting at most this far (pt) below a line's end continues it. */
const VERTICAL_JOIN_GAP = 6;
/** Horizontal pieces of one height farther apart than this (pt) are rules of different tables. */
const RULE_JOIN_GAP = 18;
const GRID_MIN_WIDTH = 40;
const GRID_MIN_HEIGHT = 20;
const DEFAULT_CAPTION_PAD = 6;

/** Only the text and the box of an item matter here. */
export type BoxedItem = Pick<TextItem, "str" | "x" | "y" | "w" | "h">;

export interface CaptionRow extends Box {
  text: string;
}

export interface CaptionClamp {
  top: number;
  bottom: number;
}

export interface RuledGrid {
  rect: Box;
  rowYs: number[];
  colXs: number[];
  railXs?: number[];
  railYs?: number[];
}

/** The drawn column rules inside a grid, its border rules left out: the rules that part its columns. */
export function innerRailXs(g: Pick<RuledGrid, "rect" | "railXs">): number[] {
  const snap = EXTRACT_PARAMS.ruleSnap;
  return (g.railXs ?? []).filter((x) => x > g.rect.x0 + snap && x < g.rect.x1 - snap);
}

const NOT_LABEL_CORE_RE = new RegExp(`[^0-9${charClass("basicLatin", "latinExtended", "greek", "cjkUnified")}]`, "g");
const LABEL_SHORT_LEN = 24;
const LABEL_MAX_LEN = 64;

/** Short, mostly numeric text: axis labels, tick values. */
export function isLabelLikeText(text: string): boolean {
  const t = text.trim();
  if (!t || CAPTION_LABEL_RE.test(t)) return false;
  const core = t.replace(NOT_LABEL_CORE_RE, "");
  if (!core) return false;
  const digits = (t.match(/[0-9]/g) ?? []).length;
  const d = digits / core.length;
  if (t.length <= LABEL_SHORT_LEN) return d >= 0.5;
  return d >= 0.7 && t.length <= LABEL_MAX_LEN;
}

export function captionTextRows(items: readonly BoxedItem[]): CaptionRow[] {
  const sorted = items.filter((it) => it.str.trim() !== "").sort((a, b) => a.y - b.y || a.x - b.x);
  const rows: CaptionRow[] = [];
  for (const it of sorted) {
    const cy = it.y + it.h / 2;
    const row = rows.find((r) => cy >= r.y0 - 2 && cy <= r.y1 + 2 && it.x >= r.x0 - it.h && it.x <= r.x1 + 3 * it.h);
    if (row) {
      row.x0 = Math.min(row.x0, it.x);
      row.y0 = Math.min(row.y0, it.y);
      row.x1 = Math.max(row.x1, it.x + it.w);
      row.y1 = Math.max(row.y1, it.y + it.h);
      row.text += it.str;
    } else {
      rows.push({ ...itemBox(it), text: it.str });
    }
  }
  return rows;
}

/** A row that reads like running text rather than a label. */
export function isProseRow(row: CaptionRow, pageWidth: number): boolean {
  return row.x1 - row.x0 > pageWidth / 2 || row.text.trim().length > 50;
}

/** A quarter of the way down the row: where a crop may cut into a caption below it. */
export function captionCutY(row: CaptionRow): number {
  return row.y0 + 0.25 * (row.y1 - row.y0);
}

/** The y limits a crop of `box` must keep to so that text just above or below stays out. */
export function captionClamp(box: Box, items: readonly BoxedItem[], pad = DEFAULT_CAPTION_PAD): CaptionClamp {
  let top = -Infinity;
  let bottom = Infinity;
  for (const row of captionTextRows(items)) {
    if (!overlapsAcross(row, box)) continue;
    const c = midY(row);
    if (c < box.y0 && row.y1 > box.y0 - pad - 3 && row.y1 <= box.y0 + 2) top = Math.max(top, row.y1 + 3);
    const b = CAPTION_LABEL_RE.test(row.text) ? captionCutY(row) : row.y0;
    if (c > box.y1 && b >= box.y1 - 2 && b < box.y1 + pad + 3) bottom = Math.min(bottom, b);
  }
  return { top, bottom };
}

interface HLine {
  y: number;
  x0: number;
  x1: number;
  ends: number[];
}

interface VLine {
  x: number;
  y0: number;
  y1: number;
  ends: number[];
}

function rulePieces(boxes: readonly Box[]): { hs: HLine[]; vs: VLine[] } {
  const hs: HLine[] = [];
  const vs: VLine[] = [];
  for (const b of boxes) {
    const w = b.x1 - b.x0;
    const h = b.y1 - b.y0;
    if (h <= EXTRACT_PARAMS.ruleMaxThickness && w >= RULE_MIN_PIECE)
      hs.push({ y: (b.y0 + b.y1) / 2, x0: b.x0, x1: b.x1, ends: [] });
    else if (w <= EXTRACT_PARAMS.ruleMaxThickness && h >= RULE_MIN_PIECE)
      vs.push({ x: (b.x0 + b.x1) / 2, y0: b.y0, y1: b.y1, ends: [] });
  }
  return { hs, vs };
}

/**
 * Merges horizontal pieces along y. `averageY` moves the line's y to the mean of it and each
 * joining piece; otherwise the line keeps its first piece's y and records every piece's ends. Pieces
 * more than `joinGap` apart along it stay separate lines.
 */
function mergeHorizontal(pieces: readonly HLine[], averageY: boolean, joinGap = Infinity): HLine[] {
  const lines: HLine[] = [];
  const reaches = (line: HLine, p: HLine) => p.x0 <= line.x1 + joinGap && p.x1 >= line.x0 - joinGap;
  for (const p of [...pieces].sort((a, b) => a.y - b.y || a.x0 - b.x0)) {
    const row: HLine[] = [];
    for (let k = lines.length - 1; k >= 0 && Math.abs(p.y - lines[k].y) <= EXTRACT_PARAMS.ruleSnap; k--)
      row.push(lines[k]);
    const last = row.find((line) => reaches(line, p));
    if (last) {
      last.x0 = Math.min(last.x0, p.x0);
      last.x1 = Math.max(last.x1, p.x1);
      if (averageY) last.y = (last.y + p.y) / 2;
      else last.ends.push(p.x0, p.x1);
    } else {
      lines.push({ ...p, ends: averageY ? [] : [p.x0, p.x1] });
    }
  }
  return lines;
}

function mergeVerticalAveraged(pieces: readonly VLine[]): VLine[] {
  const lines: VLine[] = [];
  for (const p of [...pieces].sort((a, b) => a.x - b.x)) {
    const last = lines[lines.length - 1];
    if (last && Math.abs(p.x - last.x) <= EXTRACT_PARAMS.ruleSnap) {
      last.y0 = Math.min(last.y0, p.y0);
      last.y1 = Math.max(last.y1, p.y1);
      last.x = (last.x + p.x) / 2;
    } else {
      lines.push({ ...p, ends: [] });
    }
  }
  return lines;
}

/** Bunches vertical pieces by x, then splits each bunch where its pieces leave a gap along y. */
function mergeVerticalRuns(pieces: readonly VLine[]): VLine[] {
  const sorted = [...pieces].sort((a, b) => a.x - b.x);
  const bunches: VLine[][] = [];
  for (const p of sorted) {
    const bunch = bunches[bunches.length - 1];
    if (bunch && Math.abs(p.x - bunch[0].x) <= EXTRACT_PARAMS.ruleSnap) bunch.push(p);
    else bunches.push([p]);
  }
  const lines: VLine[] = [];
  for (const bunch of bunches) {
    const x = bunch.reduce((s, p) => s + p.x, 0) / bunch.length;
    let cur: VLine | null = null;
    for (const p of [...bunch].sort((a, b) => a.y0 - b.y0)) {
      if (cur && p.y0 <= cur.y1 + VERTICAL_JOIN_GAP) {
        cur.y1 = Math.max(cur.y1, p.y1);
        cur.ends.push(p.y0, p.y1);
      } else {
        cur = { x, y0: p.y0, y1: p.y1, ends: [p.y0, p.y1] };
        lines.push(cur);
      }
    }
  }
  return lines;
}

function touches(h: HLine, v: VLine): boolean {
  return (
    v.x >= h.x0 - EXTRACT_PARAMS.ruleSnap &&
    v.x <= h.x1 + EXTRACT_PARAMS.ruleSnap &&
    h.y >= v.y0 - EXTRACT_PARAMS.ruleSnap &&
    h.y <= v.y1 + EXTRACT_PARAMS.ruleSnap
  );
}

interface RuleGroup {
  hs: HLine[];
  vs: VLine[];
}

/** Groups touching horizontal and vertical lines (union-find), in order of their first member. */
function groupTouching(hs: readonly HLine[], vs: readonly VLine[]): RuleGroup[] {
  const parent = Array.from({ length: hs.length + vs.length }, (_, i) => i);
  const find = (i: number): number => {
    while (parent[i] !== i) {
      parent[i] = parent[parent[i]];
      i = parent[i];
    }
    return i;
  };
  hs.forEach((h, i) =>
    vs.forEach((v, j) => {
      if (!touches(h, v)) return;
      const a = find(i);
      const b = find(hs.length + j);
      if (a !== b) parent[Math.max(a, b)] = Math.min(a, b);
    }),
  );
  const groups = new Map<number, RuleGroup>();
  const groupOf = (i: number): RuleGroup => {
    const root = find(i);
    let g = groups.get(root);
    if (!g) groups.set(root, (g = { hs: [], vs: [] }));
    return g;
  };
  hs.forEach((h, i) => groupOf(i).hs.push(h));
  vs.forEach((v, j) => groupOf(hs.length + j).vs.push(v));
  return [...groups.entries()].sort((a, b) => a[0] - b[0]).map((e) => e[1]);
}

/** Ascending values with each one within the snap distance of the last kept one dropped. */
function distinctAscending(values: readonly number[]): number[] {
  const out: number[] = [];
  for (const v of [...values].sort((a, b) => a - b)) {
    if (out.length === 0 || v - out[out.length - 1] > EXTRACT_PARAMS.ruleSnap) out.push(v);
  }
  return out;
}

function gridFrom(rowYs: number[], colXs: number[]): RuledGrid | null {
  const rect = { x0: colXs[0], y0: rowYs[0], x1: colXs[colXs.length - 1], y1: rowYs[rowYs.length - 1] };
  if (rect.x1 - rect.x0 < GRID_MIN_WIDTH || rect.y1 - rect.y0 < GRID_MIN_HEIGHT) return null;
  return { rect, rowYs, colXs };
}

const byTop = (a: RuledGrid, b: RuledGrid) => a.rect.y0 - b.rect.y0;

/** Grids of thin rectangles or rule segments; the page size, when passed, is not needed. */
export function findRuledGrids(boxes: readonly Box[], _pageWidth?: number, _pageHeight?: number): RuledGrid[] {
  const pieces = rulePieces(boxes);
  if (pieces.hs.length < 2 || pieces.vs.length < 2) return [];
  const hs = mergeHorizontal(pieces.hs, true).filter((l) => l.x1 - l.x0 >= EXTRACT_PARAMS.ruleMinLength);
  const vs = mergeVerticalAveraged(pieces.vs).filter((l) => l.y1 - l.y0 >= EXTRACT_PARAMS.ruleMinLength);
  if (hs.length < 2 || vs.length < 2) return [];
  const grids: RuledGrid[] = [];
  for (const g of groupTouching(hs, vs)) {
    if (g.hs.length < 2 || g.vs.length < 2) continue;
    const rowYs = distinctAscending(g.hs.map((h) => h.y));
    const colXs = distinctAscending(g.vs.map((v) => v.x));
    if (rowYs.length < 2 || colXs.length < 2) continue;
    const grid = gridFrom(rowYs, colXs);
    if (grid) grids.push(grid);
  }
  return grids.sort(byTop);
}

interface Cluster {
  value: number;
  count: number;
}

function clusterValues(values: readonly number[]): Cluster[] {
  const out: Cluster[] = [];
  for (const v of [...values].sort((a, b) => a - b)) {
    const last = out[out.length - 1];
    if (last && Math.abs(v - last.value) <= EXTRACT_PARAMS.ruleSnap) {
      last.value = (last.value * last.count + v) / (last.count + 1);
      last.count += 1;
    } else {
      out.push({ value: v, count: 1 });
    }
  }
  return out;
}

/** A in order, then each value of B farther than the snap distance from all kept; ascending. */
function mergeBoundaries(a: readonly number[], b: readonly number[]): number[] {
  const out = [...a].sort((p, q) => p - q);
  for (const v of b) if (out.every((u) => Math.abs(u - v) > EXTRACT_PARAMS.ruleSnap)) out.push(v);
  return out.sort((p, q) => p - q);
}

/** Grids with their drawn rails, also where inner rows are marked only by cuts in the verticals. */
export function findRuledGridsFromSegments(
  segs: readonly (RuleSegment | Box)[],
  _pageWidth?: number,
  _pageHeight?: number,
): RuledGrid[] {
  const pieces = rulePieces(segs);
  if (pieces.hs.length < 2 || pieces.vs.length === 0) return [];
  // Rules of one height that lie far apart along it belong to different tables.
  const hs = mergeHorizontal(pieces.hs, false, RULE_JOIN_GAP).filter(
    (l) => l.x1 - l.x0 >= EXTRACT_PARAMS.ruleMinLength,
  );
  const vs = mergeVerticalRuns(pieces.vs).filter((l) => l.y1 - l.y0 >= EXTRACT_PARAMS.ruleMinLength);
  if (vs.length === 0) return [];
  const qualifying = groupTouching(hs, vs).filter((g) => g.hs.length >= 3 && g.vs.length >= 1);
  const taken = new Set<HLine>(qualifying.flatMap((g) => g.hs));
  const grids: RuledGrid[] = [];
  for (const g of qualifying) {
    const ys = g.hs.map((h) => h.y).sort((a, b) => a - b);
    const first = ys[0];
    const last = ys[ys.length - 1];
    const left = Math.min(
      minOf(g.hs, (h) => h.x0),
      minX(g.vs),
    );
    const right = Math.max(
      maxOf(g.hs, (h) => h.x1),
      maxOf(g.vs, (v) => v.x),
    );
    const gap = median(ys.slice(1).map((y, i) => y - ys[i]));
    const extra: number[] = [];
    for (const h of hs) {
      if (taken.has(h)) continue;
      const overlap = Math.min(h.x1, right) - Math.max(h.x0, left);
      if (overlap < 0.6 * (right - left)) continue;
      const above = first - h.y;
      const below = h.y - last;
      if (
        (above > EXTRACT_PARAMS.ruleSnap && above <= 1.2 * gap) ||
        (below > EXTRACT_PARAMS.ruleSnap && below <= 1.2 * gap)
      ) {
        extra.push(h.y);
        taken.add(h);
      }
    }
    const endRows = clusterValues(g.vs.flatMap((v) => v.ends))
      .filter(
        (c) => c.count >= 2 && c.value > first + EXTRACT_PARAMS.ruleSnap && c.value < last - EXTRACT_PARAMS.ruleSnap,
      )
      .map((c) => c.value);
    // A table ruled between its rows only ends where its column rules end.
    const ruled = mergeBoundaries(ys, extra);
    const open = (overhang: number) => overhang > EXTRACT_PARAMS.ruleSnap && overhang <= 3 * gap;
    const ends: number[] = [];
    const vTop = minOf(g.vs, (v) => v.y0);
    const vBottom = maxOf(g.vs, (v) => v.y1);
    if (open(ruled[0] - vTop)) ends.push(vTop);
    if (open(vBottom - ruled[ruled.length - 1])) ends.push(vBottom);
    const railYs = mergeBoundaries(ruled, ends);
    const rowYs = mergeBoundaries(railYs, endRows);
    const railXs = clusterValues(g.vs.map((v) => v.x)).map((c) => c.value);
    const endCols = clusterValues(g.hs.flatMap((h) => h.ends))
      .filter((c) => c.count >= 3)
      .map((c) => c.value);
    const colXs = mergeBoundaries(railXs, endCols);
    if (rowYs.length < 3 || colXs.length < 3) continue;
    const grid = gridFrom(rowYs, colXs);
    if (grid) grids.push({ ...grid, railXs, railYs });
  }
  return grids.sort(byTop);
}

/**
 * A table framed by horizontal rules alone: a rule on top, one under the header and one at the
 * bottom (more between rows), no vertical rule touching them.
 */
export interface RuleFrame {
  rect: Box;
  /** The rules' y, ascending: the first band is the header. */
  rowYs: number[];
  /** Column boundaries where every rule is cut, outer edges included (just the edges when none). */
  colXs: number[];
}

const FRAME_MIN_RULES = 3;
// Rules of one frame span the same width, or nearly so about one centre: a table's head may be
// set narrower than its body and centred over it.
const FRAME_SPAN_SHARE = 0.7;

/**
 * A rule drawn without a break (its pieces, if cut, meet end to end): fraction bars side by side
 * at one height merge into one line with gaps.
 */
function isUnbroken(h: HLine): boolean {
  const pieces: [number, number][] = [];
  for (let k = 0; k + 1 < h.ends.length; k += 2) pieces.push([h.ends[k], h.ends[k + 1]]);
  pieces.sort((a, b) => a[0] - b[0]);
  let reach = pieces[0]?.[1] ?? h.x1;
  for (const [x0, x1] of pieces.slice(1)) {
    if (x0 > reach + EXTRACT_PARAMS.ruleSnap) return false;
    reach = Math.max(reach, x1);
  }
  return true;
}

/** Frames of three or more horizontal rules of about one width that no vertical rule touches. */
export function findRuleFrames(segs: readonly (RuleSegment | Box)[]): RuleFrame[] {
  const pieces = rulePieces(segs);
  if (pieces.hs.length < FRAME_MIN_RULES) return [];
  const hs = mergeHorizontal(pieces.hs, false).filter((l) => l.x1 - l.x0 >= GRID_MIN_WIDTH);
  const vs = mergeVerticalRuns(pieces.vs).filter((l) => l.y1 - l.y0 >= EXTRACT_PARAMS.ruleMinLength);
  const free = hs.filter((h) => isUnbroken(h) && !vs.some((v) => touches(h, v)));
  const frames: HLine[][] = [];
  let cur: HLine[] = [];
  const close = () => {
    if (cur.length >= FRAME_MIN_RULES) frames.push(cur);
    cur = [];
  };
  for (const h of free) {
    const first = cur[0];
    if (first) {
      const overlap = Math.min(h.x1, first.x1) - Math.max(h.x0, first.x0);
      // A rule beside the frame (another column) neither joins nor ends it.
      if (overlap <= 0) continue;
      const agrees =
        overlap >= FRAME_SPAN_SHARE * Math.max(h.x1 - h.x0, first.x1 - first.x0) &&
        ((Math.abs(h.x0 - first.x0) <= EXTRACT_PARAMS.ruleSnap &&
          Math.abs(h.x1 - first.x1) <= EXTRACT_PARAMS.ruleSnap) ||
          Math.abs(h.x0 + h.x1 - first.x0 - first.x1) <= 2 * EXTRACT_PARAMS.ruleSnap);
      if (agrees) {
        cur.push(h);
        continue;
      }
      close();
    }
    cur = [h];
  }
  close();
  return frames.map((rules) => {
    const x0 = minOf(rules, (h) => h.x0);
    const x1 = maxOf(rules, (h) => h.x1);
    const rowYs = rules.map((h) => h.y);
    // Where a rule is cut inside its own extent; a narrower rule's outer ends are no column.
    const cuts = rules.flatMap((h) =>
      h.ends.filter((e) => e > h.x0 + EXTRACT_PARAMS.ruleSnap && e < h.x1 - EXTRACT_PARAMS.ruleSnap),
    );
    const inner = clusterValues(cuts)
      .filter((c) => c.count >= FRAME_MIN_RULES)
      .map((c) => c.value);
    return { rect: { x0, y0: rowYs[0], x1, y1: rowYs[rowYs.length - 1] }, rowYs, colXs: [x0, ...inner, x1] };
  });
}
