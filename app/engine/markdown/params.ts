// Thresholds of the Markdown assembly that more than one of its files reads, and the list indent
// its renderers share. A pass's own thresholds stay at the top of its module.

export const MARKDOWN_PARAMS = {
  /** × the body font size: a line at least this large is set large, as a heading is. */
  headingSizeRatio: 1.18,
  /** × the body font size: a line at least this large is of body size. */
  bodySizeRatio: 0.98,
  /** × the line's font size: each further line of an author block starts less than this below the one before. */
  authorNextFs: 1.2,
  /** count: an author block holds at least this many e-mail addresses. */
  authorMinAddresses: 2,
  /** four spaces: the indent of one nesting level of a Markdown list, as the renderer reads it. */
  listIndent: "    ",
} as const;
