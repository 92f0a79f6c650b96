// Font-size measures of a set of text runs: plain and character-weighted medians and the dominant size.
import type { TextItem } from "../extract/types";
import { baseline, median, weightedMedian } from "../shared/geometry";
import { fontSizeOr10 } from "../shared/params";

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
