// Records of a page found by their vertical extent without scanning the page: a pass that looks,
// for each line or mark, at every record of the page grows with the square of the page's length.
import { firstAbove } from "./sample-cover";

/** Positions of records sorted by top, with the lowest bottom among each and those above it. */
export interface VerticalIndex {
  /** original positions, by top */
  order: number[];
  tops: number[];
  bottoms: number[];
  reach: number[];
  /** positions of records without a finite top and bottom: every query returns them */
  loose: number[];
}

/** Indexes a list by each record's top and bottom (y grows downwards). */
export function verticalIndex<T>(list: readonly T[], top: (v: T) => number, bottom: (v: T) => number): VerticalIndex {
  const tops = list.map(top);
  const bottoms = list.map(bottom);
  const order: number[] = [];
  const loose: number[] = [];
  list.forEach((_, i) => (Number.isFinite(tops[i]) && !Number.isNaN(bottoms[i]) ? order : loose).push(i));
  order.sort((a, b) => tops[a] - tops[b] || a - b);
  const reach: number[] = [];
  let low = -Infinity;
  for (const i of order) reach.push((low = Math.max(low, bottoms[i])));
  return { order, tops: order.map((i) => tops[i]), bottoms: order.map((i) => bottoms[i]), reach, loose };
}

/**
 * The original positions, ascending, of the records with top <= y1 and bottom >= y0. Callers
 * widen the range a little and test each record exactly, so rounding never drops one.
 */
export function positionsMeeting(index: VerticalIndex, y0: number, y1: number): number[] {
  const out = [...index.loose];
  for (let k = firstAbove(index.tops, y1) - 1; k >= 0 && index.reach[k] >= y0; k--) {
    if (index.bottoms[k] >= y0) out.push(index.order[k]);
  }
  return out.sort((a, b) => a - b);
}
