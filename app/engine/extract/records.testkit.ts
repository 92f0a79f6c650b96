// Synthetic page records for unit tests: text runs, pages and rules, one factory per record.
import type { PageRecord, RuleSegment, TextItem } from "./types";

/** A text run with its top at y; 0.5 × size wide per character unless `extra` gives a width. */
export function item(str: string, x: number, y: number, fontSize = 10, extra: Partial<TextItem> = {}): TextItem {
  return { str, x, y, w: str.length * fontSize * 0.5, h: fontSize, fontSize, ...extra };
}

/** A run of an exact width. */
export function span(
  str: string,
  x: number,
  y: number,
  w: number,
  fontSize = 10,
  extra: Partial<TextItem> = {},
): TextItem {
  return { str, x, y, w, h: fontSize, fontSize, ...extra };
}

/** A US-letter page (612 × 792 pt), page 1 unless `extra` says otherwise. */
export function page(items: TextItem[], extra: Partial<PageRecord> = {}): PageRecord {
  return { index: 1, width: 612, height: 792, items, struct: null, hasTextInk: false, ...extra };
}

/** A horizontal rule at mid-line y from x0 to x1, half a point thick. */
export function hRule(y: number, x0: number, x1: number, extra: Partial<RuleSegment> = {}): RuleSegment {
  return { x0, y0: y - 0.25, x1, y1: y + 0.25, filled: true, ...extra };
}
