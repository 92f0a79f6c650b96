// Layout thresholds that more than one file reads, the Markdown assembly included. A pass's own
// thresholds stay at the top of its module.

import { EXTRACT_PARAMS } from "../extract/params";

export const LAYOUT_PARAMS = {
  /** × the line's font size: the unit of the spacing rule, in which the gaps between a line's runs are read. */
  gapUnitFs: 0.28,
  /** gap units: a wider gap parts two cells of a line (a tab where the line's text is rebuilt). */
  cellGapUnits: 6,
  /** gap units: a wider gap is a space between words. */
  wordGapUnits: 0.6,
  /**
   * × the font size: a wider gap between two runs is a word space, for the passes that join runs
   * themselves (cells, scripts, link texts). The spacing rule's word gap as one number; its product
   * of the two above would round differently.
   */
  spaceGapFs: EXTRACT_PARAMS.spaceGapFs,
  /** pt: a search in a vertical index is widened by this, so rounding never drops a record its exact test takes. */
  searchSlack: 1,
  /** fraction of the page width: a run or block crosses a column boundary when it reaches this far past both sides. */
  crossingMarginShare: 0.012,
  /** pt: blocks whose tops lie this close are one row, read left to right. */
  rowKeyTol: 4,
  /**
   * × the dominant font size: a run at most this large may be a sub- or superscript, one at least
   * this large is of normal size.
   */
  scriptSizeShare: 0.8,
  /** count: a running header or footer repeats on at least this many pages. */
  furnitureMinPages: 4,
  /** characters: the longest key a running header or footer has. */
  furnitureMaxLen: 90,
  /** pt: the farthest a running header or footer lies from the top or bottom of its page. */
  furnitureEdgePt: 90,
  /** percent: the least a row of a percentage breakdown shows to close it (its total). */
  closingPercentMin: 99,
  /** percent: the most a row of a percentage breakdown shows to close it. */
  closingPercentMax: 101,
} as const;
