// Thresholds of the Markdown assembly that more than one of its files reads. A pass's own
// thresholds stay at the top of its module.

export const MARKDOWN_PARAMS = {
  /** × the body font size: a line at least this large is set large, as a heading is. */
  headingSizeRatio: 1.18,
  /** × the body font size: a line at least this large is of body size. */
  bodySizeRatio: 0.98,
  /** Share of a line's characters set in a typewriter face for the line to be typed source. */
  codeMonoRatio: 0.9,
} as const;
