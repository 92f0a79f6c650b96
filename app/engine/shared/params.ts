// Thresholds live in one record per floor: a pass's own stay at the top of its module, one that
// several files read goes into the params.ts of the lowest floor that reads it (this one, when the
// shared floor reads it too), so a change reaches every reader at once.

export const SHARED_PARAMS = {
  /** pt: the font size, and so the line height, that stands in where a record has none (0, or a median of none). */
  fallbackFontSize: 10,
} as const;

/** A font size with 0 standing for the fallback size; a NaN stays NaN. */
export function fontSizeOr10(size: number): number {
  return size === 0 ? SHARED_PARAMS.fallbackFontSize : size;
}

/**
 * A size with 0 or NaN standing for the fallback size (`size || 10`): the figure and ruled-table
 * passes read line heights and sizes that no producer is known to keep clear of NaN, and there a
 * NaN has always fallen back.
 */
export function sizeOr10(size: number): number {
  return size || SHARED_PARAMS.fallbackFontSize;
}
