// Layout thresholds that more than one pass reads. A pass's own thresholds stay at the top of its
// module; anything two modules share lives here, so a change reaches every reader at once.

export const LAYOUT = {
  /** Font size that stands in wherever a median of sizes (or a run's own size) is 0. */
  fallbackFontSize: 10,
  /** A gap wider than this many font sizes between two runs is a word space. */
  spaceGapFs: 0.168,
  /** A drawn box at most this thick (pt) counts as a rule. */
  ruleMaxThickness: 2.5,
  /** Shortest rule (pt) the table and gutter passes take into account. */
  ruleMinLength: 10,
} as const;

/** A median font size with 0 standing for the fallback size (10). */
export function fontSizeOr10(size: number): number {
  return size === 0 ? LAYOUT.fallbackFontSize : size;
}
