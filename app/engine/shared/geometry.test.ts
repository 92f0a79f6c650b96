import { describe, expect, it } from "vitest";
import {
  boxArea,
  boxesOverlap,
  boxFromRect,
  extentOf,
  holdsPoint,
  intersection,
  itemBox,
  lineBox,
  maxOf,
  maxRight,
  minOf,
  minX,
  overlapArea,
  overlapsAcross,
  overlapX,
  overlapY,
  rectFromBox,
  unionBox,
  type Box,
  type Rect,
} from "./geometry";

describe("extents", () => {
  it("run over lists far longer than a spread argument list may be", () => {
    const n = 300_000;
    const items = Array.from({ length: n }, (_, i) => ({ x: i % 500, y: i / 10, w: 3, h: 2 }));
    expect(minX(items)).toBe(0);
    expect(maxRight(items)).toBe(502);
    expect(extentOf(items)).toEqual({ x0: 0, y0: 0, x1: 502, y1: (n - 1) / 10 + 2 });
  });

  it("give the bounds Math.min and Math.max give for an empty list", () => {
    expect(minOf([], (v: number) => v)).toBe(Infinity);
    expect(maxOf([], (v: number) => v)).toBe(-Infinity);
    expect(extentOf([])).toEqual({ x0: Infinity, y0: Infinity, x1: -Infinity, y1: -Infinity });
  });
});

describe("boxes", () => {
  const box = (x0: number, y0: number, x1: number, y1: number): Box => ({ x0, y0, x1, y1 });
  const a = box(0, 0, 10, 10);

  it.each([
    ["overlapping", box(5, 5, 15, 20), 25, box(5, 5, 10, 10), true],
    ["inside", box(2, 3, 4, 5), 4, box(2, 3, 4, 5), true],
    ["touching at an edge", box(10, 0, 20, 10), 0, null, false],
    ["apart on one axis only", box(2, 12, 4, 20), 0, null, false],
    ["apart on both axes", box(20, 20, 30, 30), 0, null, false],
  ])("%s: shared area, common part and overlap", (_name, b, area, common, overlaps) => {
    expect(overlapArea(a, b)).toBe(area);
    expect(overlapArea(b, a)).toBe(area);
    expect(intersection(a, b)).toEqual(common);
    expect(boxesOverlap(a, b)).toBe(overlaps);
    expect(boxesOverlap(b, a)).toBe(overlaps);
  });

  it.each([
    ["a box", box(1, 2, 4, 7), 15],
    ["a box of no height", box(1, 2, 4, 2), 0],
    ["a box inverted on x", box(4, 2, 1, 7), 0],
    ["a box inverted on both axes", box(4, 7, 1, 2), 0],
  ])("the area of %s is never negative", (_name, b, area) => expect(boxArea(b)).toBe(area));

  it.each([
    ["a corner", 0, 10, true],
    ["an edge", 10, 5, true],
    ["the inside", 5, 5, true],
    ["just outside", 10.001, 5, false],
  ])("a box holds a point on %s", (_name, x, y, held) => expect(holdsPoint(a, x, y)).toBe(held));

  it("overlap across ignores the height and is strict", () => {
    expect(overlapsAcross(a, box(9, 50, 12, 60))).toBe(true);
    expect(overlapsAcross(a, box(10, 0, 12, 10))).toBe(false);
    expect(overlapX(a, box(12, 0, 20, 10))).toBe(-2);
    expect(overlapY(a, box(0, 4, 10, 20))).toBe(6);
  });

  it("the union of boxes bounds them all; of none it is inverted and infinite", () => {
    expect(unionBox([box(5, 1, 6, 2), box(0, 3, 2, 9), box(1, 0, 3, 4)])).toEqual(box(0, 0, 6, 9));
    expect(unionBox([])).toEqual(box(Infinity, Infinity, -Infinity, -Infinity));
  });

  it("boxes of the records' shapes", () => {
    const rect: Rect = [10, 20, 30, 40];
    expect(boxFromRect(rect)).toEqual(box(10, 20, 40, 60));
    expect(rectFromBox(boxFromRect(rect))).toEqual(rect);
    expect(itemBox({ x: 1, y: 2, w: 3, h: 4 })).toEqual(box(1, 2, 4, 6));
    expect(lineBox({ x0: 1, x1: 5, yTop: 2, yBot: 9 })).toEqual(box(1, 2, 5, 9));
  });
});
