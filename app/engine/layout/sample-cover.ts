// Binary searches over ascending positions, and how many groups of open intervals hold each of a
// list of sample positions. The count is a sweep over the intervals: filtering every interval
// for each sample costs samples × intervals, and a dense page holds hundreds of thousands.
import type { Interval } from "./types";

/** The index of the first value above v in ascending values; their length when there is none. */
export function firstAbove(sorted: readonly number[], v: number): number {
  let lo = 0;
  let hi = sorted.length;
  while (lo < hi) {
    const mid = (lo + hi) >>> 1;
    if (sorted[mid] > v) hi = mid;
    else lo = mid + 1;
  }
  return lo;
}

/** The index of the first value at least v in ascending values; their length when there is none. */
export function firstAtLeast(sorted: readonly number[], v: number): number {
  let lo = 0;
  let hi = sorted.length;
  while (lo < hi) {
    const mid = (lo + hi) >>> 1;
    if (sorted[mid] >= v) hi = mid;
    else lo = mid + 1;
  }
  return lo;
}

/** For each sample (ascending), how many of the intervals hold it (x0 < p < x1). */
export function intervalCover(samples: readonly number[], intervals: Iterable<Interval>): number[] {
  const diff = new Array<number>(samples.length + 1).fill(0);
  for (const iv of intervals) {
    const lo = firstAbove(samples, iv.x0);
    const hi = firstAtLeast(samples, iv.x1);
    if (lo < hi) {
      diff[lo]++;
      diff[hi]--;
    }
  }
  return runningSums(diff, samples.length);
}

/**
 * For each sample (ascending), how many groups hold it; a group holds p when one of its intervals
 * has x0 < p < x1, and counts once however many of them do.
 */
export function groupCover(samples: readonly number[], groups: Iterable<readonly Interval[]>): number[] {
  const diff = new Array<number>(samples.length + 1).fill(0);
  const ranges: Array<[number, number]> = [];
  for (const group of groups) {
    ranges.length = 0;
    for (const iv of group) {
      const lo = firstAbove(samples, iv.x0);
      const hi = firstAtLeast(samples, iv.x1);
      if (lo < hi) ranges.push([lo, hi]);
    }
    if (ranges.length > 1) ranges.sort((a, b) => a[0] - b[0]);
    let start = -1;
    let end = -1;
    for (const [lo, hi] of ranges) {
      if (lo > end) {
        if (end > start) {
          diff[start]++;
          diff[end]--;
        }
        start = lo;
        end = hi;
      } else end = Math.max(end, hi);
    }
    if (end > start) {
      diff[start]++;
      diff[end]--;
    }
  }
  return runningSums(diff, samples.length);
}

function runningSums(diff: readonly number[], n: number): number[] {
  const out: number[] = [];
  let run = 0;
  for (let i = 0; i < n; i++) out.push((run += diff[i]));
  return out;
}
