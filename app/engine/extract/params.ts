// Extraction thresholds that more than one file reads, the layout and assembly passes included.
// A step's own thresholds stay at the top of its module.

export const EXTRACT_PARAMS = {
  /** × the font size: the width of one character where the library reports no width for a run. */
  charWidthEm: 0.5,
  /**
   * × the font size: a wider gap between two runs is a word space (the layout's spacing rule as
   * one number). Extraction reads it to tell where only a blank run shows a word break.
   */
  spaceGapFs: 0.168,
  /** pt: a drawn box at most this thick counts as a rule. */
  ruleMaxThickness: 2.5,
  /** pt: the shortest rule the rule, table and gutter passes take into account. */
  ruleMinLength: 10,
  /** pt: positions of rules closer than this are the same rule or boundary. */
  ruleSnap: 2.5,
} as const;
