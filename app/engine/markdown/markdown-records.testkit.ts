// Synthetic lines for the Markdown assembly tests.
import type { TextItem } from "../extract/types";
import { item, lineOf } from "../layout/layout-records.testkit";
import type { Line } from "../layout/types";
import type { ClassifiedLine, LineKind } from "./types";

/** A one-item line of text with its top at y; fields in `extra` override the built line's. */
export function textLine(text: string, x: number, y: number, fontSize = 10, extra: Partial<Line> = {}): Line {
  return { ...lineOf([item(text, x, y, fontSize)], extra.page ?? 1), ...extra };
}

/** A line built from several items (words, marks), sorted by x. */
export function itemsLine(items: TextItem[], pageNo = 1, extra: Partial<Line> = {}): Line {
  return { ...lineOf(items, pageNo), ...extra };
}

export function entry(l: Line, kind: LineKind = "body"): ClassifiedLine {
  return { l, kind };
}

/** Body lines of text, one under the other, `step` points apart from `y`. */
export function stack(texts: readonly string[], x: number, y: number, step = 14, fontSize = 10, pageNo = 1): Line[] {
  return texts.map((t, i) => textLine(t, x, y + i * step, fontSize, { page: pageNo }));
}
