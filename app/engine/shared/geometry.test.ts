import { describe, expect, it } from "vitest";
import { extentOf, maxOf, maxRight, minOf, minX } from "./geometry";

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
