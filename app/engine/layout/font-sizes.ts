// Font-size measures of a set of text runs: plain and character-weighted medians and the dominant size.
import type { TextItem } from "../extract/types";
import { baseline, median } from "../shared/geometry";
import { fontSizeOr10 } from "../shared/params";

/** Upper median of a multiset given as (value, votes) pairs; 0 for none. */
function weightedMedian(values: readonly number[], votes: readonly number[]): number {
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

/** Votes of an item in character-weighted medians. */
function charVotes(item: TextItem): number {
  return Math.max(1, item.str.trim().length);
}

/** Character-weighted upper median of the items' font sizes (0 when none). */
export function weightedFontSize(items: readonly TextItem[]): number {
  return weightedMedian(
    items.map((it) => it.fontSize),
    items.map(charVotes),
  );
}

export function weightedBaseline(items: readonly TextItem[]): number {
  return weightedMedian(items.map(baseline), items.map(charVotes));
}

/** Upper median of the items' font sizes, one vote per item, 10 when 0. */
export function medianFontSize(items: readonly TextItem[]): number {
  return fontSizeOr10(median(items.map((it) => it.fontSize)));
}

/** The largest size holding at least 30% of the characters; else the median size; 10 when 0. */
export function dominantFontSize(items: readonly TextItem[]): number {
  const sizes: number[] = [];
  const weights: number[] = [];
  let total = 0;
  for (const it of items) {
    const v = charVotes(it);
    total += v;
    const b = sizes.findIndex((s) => Math.abs(s - it.fontSize) < 0.5);
    if (b >= 0) weights[b] += v;
    else {
      sizes.push(it.fontSize);
      weights.push(v);
    }
  }
  let best: number | null = null;
  sizes.forEach((s, i) => {
    if (weights[i] >= 0.3 * total && (best === null || s > best)) best = s;
  });
  if (best !== null) return best;
  return fontSizeOr10(median(items.map((it) => it.fontSize)));
}
