// Thresholds of the conversion service that more than one of its files reads. A module's own
// thresholds stay at its top.

export const SERVICE_PARAMS = {
  /** ms: the longest wait for one page's extraction; damaged files can keep the library busy for minutes. */
  pageTimeLimitMs: 60000,
  /** count: the pages the difficulty rating reads of a document. */
  detectMaxPages: 8,
  /** fraction of the whole progress: where the OCR step's share starts, which the runner's table shows. */
  ocrProgressFrom: 0.8,
  /** fraction of the whole progress: the OCR step's share, moved through page by page. */
  ocrProgressSpan: 0.07,
} as const;
