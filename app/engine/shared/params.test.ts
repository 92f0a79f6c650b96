import { describe, expect, it } from "vitest";
import { fontSizeOr10, sizeOr10 } from "./params";

describe("the fallback size", () => {
  it.each([
    [12, 12, 12],
    [0, 10, 10],
    [-0, 10, 10],
    [NaN, NaN, 10],
  ])("stands in for %s: %s where only 0 falls back, %s where NaN does too", (size, zeroOnly, falsy) => {
    expect(fontSizeOr10(size)).toBe(zeroOnly);
    expect(sizeOr10(size)).toBe(falsy);
  });
});
