// Cues that a line is set as a heading: centred, bold and short, or centred capitals.
import type { Line } from "../layout/types";
import { CLOSING_PUNCT_END_RE, cjkCount, isAllCapsText, isUnitNumberText, looksLikeCitation } from "../shared/patterns";
import { MARKDOWN_PARAMS } from "./params";

const BOLD_HEADING_RATIO = 0.85;
const BOLD_HEADING_MIN_LEN = 3;
const BOLD_HEADING_MAX_LEN = 80;
const BOLD_HEADING_MAX_WORDS = 12;
const CAPS_HEADING_MAX_LEN = 60;
const CENTRED_MIN_MARGIN = 0.12;
const CENTRED_MARGIN_DIFF = 0.08;

/** Margins of at least 12% of the page width on both sides that differ by less than 8% of it. */
export function isCentredLine(line: Pick<Line, "x0" | "x1">, pageWidth: number | undefined): boolean {
  if (pageWidth === undefined || !(pageWidth > 0)) return false;
  const left = line.x0;
  const right = pageWidth - line.x1;
  if (left < CENTRED_MIN_MARGIN * pageWidth || right < CENTRED_MIN_MARGIN * pageWidth) return false;
  return Math.abs(left - right) < CENTRED_MARGIN_DIFF * pageWidth;
}

export function isBoldHeadingLine(line: Line, d: number): boolean {
  const t = line.text;
  return (
    line.boldRatio >= BOLD_HEADING_RATIO &&
    line.fontSize >= MARKDOWN_PARAMS.bodySizeRatio * d &&
    // A CJK character is a syllable or a word: two of them ("中文") make a heading's length.
    t.length + cjkCount(t) >= BOLD_HEADING_MIN_LEN &&
    t.length < BOLD_HEADING_MAX_LEN &&
    !CLOSING_PUNCT_END_RE.test(t) &&
    t.split(/\s+/).filter((w) => w !== "").length <= BOLD_HEADING_MAX_WORDS
  );
}

export function isCentredCapsHeading(line: Line, d: number, pageWidth: number | undefined): boolean {
  const t = line.text;
  return (
    isAllCapsText(t) &&
    t.length <= CAPS_HEADING_MAX_LEN &&
    line.fontSize >= MARKDOWN_PARAMS.bodySizeRatio * d &&
    !CLOSING_PUNCT_END_RE.test(t) &&
    !looksLikeCitation(t) &&
    !isUnitNumberText(t) &&
    isCentredLine(line, pageWidth)
  );
}
