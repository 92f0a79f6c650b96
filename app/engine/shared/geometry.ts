// Boxes and their sums, extents, edges and centres of positioned records, and the upper median.
// Every helper that runs over a list uses a loop: spreading a page's items into Math.min/Math.max
// overflows the call stack once a page holds a few hundred thousand of them.

/** [x, y, w, h] in points: the form page records and results carry a rectangle in. */
export type Rect = [number, number, number, number];

/** A box in page space: the one shape geometry works on. */
export interface Box {
  x0: number;
  y0: number;
  x1: number;
  y1: number;
}

/** Anything placed in page space by its top-left corner and size (y grows downwards). */
export interface Placed {
  x: number;
  y: number;
  w: number;
  h: number;
}

export const rightEdge = (it: { x: number; w: number }): number => it.x + it.w;
export const bottomEdge = (it: { y: number; h: number }): number => it.y + it.h;
export const centreX = (it: { x: number; w: number }): number => it.x + it.w / 2;
export const centreY = (it: { y: number; h: number }): number => it.y + it.h / 2;
/** Baseline of a text run: its top plus its font size. */
export const baseline = (it: { y: number; fontSize: number }): number => it.y + it.fontSize;

/** Middle of an x-interval. */
export const midX = (c: { x0: number; x1: number }): number => (c.x0 + c.x1) / 2;
/** Middle of a box's y-interval. */
export const midY = (b: { y0: number; y1: number }): number => (b.y0 + b.y1) / 2;

// Boxes of the records' shapes: records keep their own fields, geometry runs on these.
/** The box of a record's [x, y, w, h] rectangle. */
export const boxFromRect = (r: Readonly<Rect>): Box => ({ x0: r[0], y0: r[1], x1: r[0] + r[2], y1: r[1] + r[3] });
/** A box as the [x, y, w, h] rectangle records carry. */
export const rectFromBox = (b: Box): Rect => [b.x0, b.y0, b.x1 - b.x0, b.y1 - b.y0];
/** The box of a text item (anything placed by its top-left corner and size). */
export const itemBox = (it: Placed): Box => ({ x0: it.x, y0: it.y, x1: it.x + it.w, y1: it.y + it.h });
/** The box of a line: x0..x1 across, yTop..yBot down. */
export const lineBox = (l: { x0: number; x1: number; yTop: number; yBot: number }): Box => ({
  x0: l.x0,
  y0: l.yTop,
  x1: l.x1,
  y1: l.yBot,
});

export const boxWidth = (b: Box): number => b.x1 - b.x0;
export const boxHeight = (b: Box): number => b.y1 - b.y0;
/** Area of a box; 0 when it is inverted on either axis. */
export const boxArea = (b: Box): number => Math.max(0, boxWidth(b)) * Math.max(0, boxHeight(b));
/** Length of the boxes' common x-interval; negative by the gap between them. */
export const overlapX = (a: Box, b: Box): number => Math.min(a.x1, b.x1) - Math.max(a.x0, b.x0);
/** Length of the boxes' common y-interval; negative by the gap between them. */
export const overlapY = (a: Box, b: Box): number => Math.min(a.y1, b.y1) - Math.max(a.y0, b.y0);
/** Area the boxes share; 0 when they are apart. */
export const overlapArea = (a: Box, b: Box): number => Math.max(0, overlapX(a, b)) * Math.max(0, overlapY(a, b));
/** The boxes' x-intervals overlap with positive length; edges that touch do not. */
export const overlapsAcross = (a: Box, b: Box): boolean => a.x1 > b.x0 && a.x0 < b.x1;
/** The boxes overlap with positive extent on both axes. */
export const boxesOverlap = (a: Box, b: Box): boolean => overlapsAcross(a, b) && a.y1 > b.y0 && a.y0 < b.y1;
/** The point lies in the box, its edges included. */
export const holdsPoint = (b: Box, x: number, y: number): boolean => x >= b.x0 && x <= b.x1 && y >= b.y0 && y <= b.y1;

/** The part two boxes share; null when it has no area. */
export function intersection(a: Box, b: Box): Box | null {
  const box = {
    x0: Math.max(a.x0, b.x0),
    y0: Math.max(a.y0, b.y0),
    x1: Math.min(a.x1, b.x1),
    y1: Math.min(a.y1, b.y1),
  };
  return box.x0 < box.x1 && box.y0 < box.y1 ? box : null;
}

/** The box around all the boxes; infinite inverted bounds for none. */
export function unionBox(boxes: readonly Box[]): Box {
  return {
    x0: minOf(boxes, (b) => b.x0),
    y0: minOf(boxes, (b) => b.y0),
    x1: maxOf(boxes, (b) => b.x1),
    y1: maxOf(boxes, (b) => b.y1),
  };
}

// Readers of a record's [x, y, w, h] rectangle for passes that order or weigh records by it. They
// take the record's own width and height: a box made from it may round x1 - x0 otherwise.
export const rectLeft = (r: Rect): number => r[0];
export const rectRight = (r: Rect): number => r[0] + r[2];
export const rectTop = (r: Rect): number => r[1];
export const rectBottom = (r: Rect): number => r[1] + r[3];
export const rectCentreX = (r: Rect): number => r[0] + r[2] / 2;
export const rectCentreY = (r: Rect): number => r[1] + r[3] / 2;
export const rectArea = (r: Rect): number => r[2] * r[3];

/** Smallest of `f` over the list; Infinity for an empty list, as Math.min() gives. */
export function minOf<T>(list: readonly T[], f: (v: T) => number): number {
  let m = Infinity;
  for (const v of list) m = Math.min(m, f(v));
  return m;
}

/** Largest of `f` over the list; -Infinity for an empty list, as Math.max() gives. */
export function maxOf<T>(list: readonly T[], f: (v: T) => number): number {
  let m = -Infinity;
  for (const v of list) m = Math.max(m, f(v));
  return m;
}

/** Smallest value; Infinity for none. */
export function minValue(values: readonly number[]): number {
  let m = Infinity;
  for (const v of values) m = Math.min(m, v);
  return m;
}

/** Largest value; -Infinity for none. */
export function maxValue(values: readonly number[]): number {
  let m = -Infinity;
  for (const v of values) m = Math.max(m, v);
  return m;
}

/** Smallest and largest value; [Infinity, -Infinity] for none. */
export function rangeOf(values: readonly number[]): [number, number] {
  return [minValue(values), maxValue(values)];
}

export const minX = (items: readonly { x: number }[]): number => minOf(items, (it) => it.x);
export const minY = (items: readonly { y: number }[]): number => minOf(items, (it) => it.y);
export const maxRight = (items: readonly { x: number; w: number }[]): number => maxOf(items, rightEdge);
export const maxBottom = (items: readonly { y: number; h: number }[]): number => maxOf(items, bottomEdge);

/** The box around all the records; infinite bounds for an empty list. */
export function extentOf(items: readonly Placed[]): Box {
  let x0 = Infinity;
  let y0 = Infinity;
  let x1 = -Infinity;
  let y1 = -Infinity;
  for (const it of items) {
    x0 = Math.min(x0, it.x);
    y0 = Math.min(y0, it.y);
    x1 = Math.max(x1, it.x + it.w);
    y1 = Math.max(y1, it.y + it.h);
  }
  return { x0, y0, x1, y1 };
}

/** The values by their page, each page's in the order given. */
export function groupByPage<T extends { readonly page: number }>(values: readonly T[]): Map<number, T[]> {
  const out = new Map<number, T[]>();
  for (const v of values) {
    const list = out.get(v.page);
    if (list) list.push(v);
    else out.set(v.page, [v]);
  }
  return out;
}

/** Appends every element of `source` to `target` (changes `target`); a loop, as push(...source) overflows too. */
export function appendAll<T>(target: T[], source: readonly T[]): void {
  for (const v of source) target.push(v);
}

/** Replaces target[start..end) with `source` (changes `target`); splice(start, n, ...source) overflows too. */
export function replaceRange<T>(target: T[], start: number, end: number, source: readonly T[]): void {
  const tail = target.slice(end);
  target.length = start;
  appendAll(target, source);
  appendAll(target, tail);
}

/** The element at index floor(q * n) of the sorted values (q in [0, 1)); 0 for none. */
export function quantile(values: readonly number[], q: number): number {
  if (values.length === 0) return 0;
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.min(sorted.length - 1, Math.floor(q * sorted.length))];
}

/** Upper median: the element at index floor(n / 2) of the sorted values; 0 for none. */
export function median(values: readonly number[]): number {
  return quantile(values, 0.5);
}

/** Upper median of a multiset given as (value, votes) pairs; 0 for none. */
export function weightedMedian(values: readonly number[], votes: readonly number[]): number {
  if (values.length === 0) return 0;
  const order = values.map((_, i) => i).sort((a, b) => values[a] - values[b]);
  let total = 0;
  for (const v of votes) total += v;
  const target = Math.floor(total / 2);
  let seen = 0;
  for (const i of order) {
    seen += votes[i];
    if (seen > target) return values[i];
  }
  return values[order[order.length - 1]];
}

/** Quarter turns clockwise. */
export type QuarterTurns = 0 | 1 | 2 | 3;

/** A rectangle of a `width` × `height` view in that view turned by `turns` quarter turns clockwise. */
export function turnRect(rect: Rect, turns: QuarterTurns, width: number, height: number): Rect {
  const [x, y, w, h] = rect;
  switch (turns) {
    case 1:
      return [height - y - h, x, h, w];
    case 2:
      return [width - x - w, height - y - h, w, h];
    case 3:
      return [y, width - x - w, h, w];
    default:
      return [x, y, w, h];
  }
}
