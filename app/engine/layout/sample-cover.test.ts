import { describe, expect, it } from "vitest";
import { groupCover, intervalCover } from "./sample-cover";
import type { Interval } from "./types";

const SAMPLES = [0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10];

/** Intervals ending on, between and beyond the samples, empty and reversed ones among them. */
function intervals(): Interval[] {
  const out: Interval[] = [];
  for (let a = -2; a <= 12; a += 0.5) for (let len = -1; len <= 6; len += 1.5) out.push({ x0: a, x1: a + len });
  return out;
}

const holds = (iv: Interval, p: number): boolean => iv.x0 < p && p < iv.x1;

describe("cover counts over sample positions", () => {
  it("counts every interval holding a sample strictly inside it", () => {
    const ivs = intervals();
    const direct = SAMPLES.map((p) => ivs.filter((iv) => holds(iv, p)).length);
    expect(intervalCover(SAMPLES, ivs)).toEqual(direct);
  });

  it("counts a group once however many of its intervals hold the sample", () => {
    const ivs = intervals();
    const groups: Interval[][] = [];
    for (let k = 0; k + 3 <= ivs.length; k += 2) groups.push(ivs.slice(k, k + 3));
    const direct = SAMPLES.map((p) => groups.filter((g) => g.some((iv) => holds(iv, p))).length);
    expect(groupCover(SAMPLES, groups)).toEqual(direct);
  });
});
