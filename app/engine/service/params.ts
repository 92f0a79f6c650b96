// Thresholds of the conversion service that more than one of its files reads. A module's own
// thresholds stay at its top.

export const SERVICE_PARAMS = {
  /** ms: the longest wait for one page's extraction; damaged files can keep the library busy for minutes. */
  pageTimeLimitMs: 60000,
  /** count: the pages the difficulty rating reads of a document. */
  detectMaxPages: 8,
} as const;
