// Check boxes drawn as vector squares become check-box characters among the text items: a mark
// inside a box becomes ☑ or ☒, and an empty box beside a label gets a ☐ item of its own.
import type { CheckboxBox, TextItem } from "./types";
import { SHARED_PARAMS } from "../shared/params";
import { appendAll } from "../shared/geometry";

export const CROSS_MARK_RE = /^[xX✗✕×]$/;
export const CHECK_MARK_RE = /^[✓✔]$/;
export const CHECKED_BOX = "☑";
export const CROSSED_BOX = "☒";
export const EMPTY_BOX = "☐";
/** Text centres this far outside a box still count as inside it ... */
export const INSIDE_MIN_TOLERANCE = 1.5;
/** ... or this share of the box height, when larger. */
export const INSIDE_TOLERANCE_RATIO = 0.25;
/** A label overlaps the box vertically by at least this share of the smaller height. */
export const LABEL_MIN_OVERLAP = 0.5;
/** A label lies at most this far from the box ... */
export const LABEL_MIN_REACH = 14;
/** ... or this many box widths, when larger. */
export const LABEL_REACH_WIDTHS = 2.5;

function sizeOf(it: TextItem): number {
  return it.fontSize || it.h || SHARED_PARAMS.fallbackFontSize;
}

/** The mark inside the box (null when empty), or undefined when other text fills it. */
function markInside(items: readonly TextItem[], box: CheckboxBox): TextItem | null | undefined {
  const tol = Math.max(INSIDE_MIN_TOLERANCE, INSIDE_TOLERANCE_RATIO * (box.y1 - box.y0));
  let mark: TextItem | null = null;
  for (const it of items) {
    const text = it.str.trim();
    if (!text) continue;
    const cx = it.x + it.w / 2;
    const cy = it.y + sizeOf(it) / 2;
    if (cx < box.x0 - tol || cx > box.x1 + tol || cy < box.y0 - tol || cy > box.y1 + tol) continue;
    if (!CROSS_MARK_RE.test(text) && !CHECK_MARK_RE.test(text)) return undefined;
    mark = it;
  }
  return mark;
}

/** The nearest item beside the box on its line, within reach. */
function labelOf(items: readonly TextItem[], box: CheckboxBox): TextItem | null {
  const W = box.x1 - box.x0;
  const H = box.y1 - box.y0;
  const reach = Math.max(LABEL_MIN_REACH, LABEL_REACH_WIDTHS * W);
  let best: TextItem | null = null;
  let bestDist = Infinity;
  for (const it of items) {
    if (!it.str.trim()) continue;
    const s = sizeOf(it);
    const overlap = Math.min(it.y + s, box.y1) - Math.max(it.y, box.y0);
    if (overlap < LABEL_MIN_OVERLAP * Math.min(s, H)) continue;
    const dist = it.x > box.x1 ? it.x - box.x1 : it.x + it.w < box.x0 ? box.x0 - (it.x + it.w) : 0;
    if (dist <= reach && dist < bestDist) {
      best = it;
      bestDist = dist;
    }
  }
  return best;
}

/** Changes the marks found in boxes and appends a ☐ item for each empty labelled box: mutates `items`. */
export function applyCheckboxSynthesis(items: TextItem[], boxes: readonly CheckboxBox[]): void {
  const added: TextItem[] = [];
  for (const box of boxes) {
    const mark = markInside(items, box);
    if (mark === undefined) continue;
    if (mark) {
      mark.str = CHECK_MARK_RE.test(mark.str.trim()) ? CHECKED_BOX : CROSSED_BOX;
      continue;
    }
    const label = labelOf(items, box);
    if (!label) continue;
    added.push({
      str: EMPTY_BOX,
      x: box.x0,
      y: label.y,
      w: box.x1 - box.x0,
      h: label.h,
      fontSize: label.fontSize || box.y1 - box.y0,
    });
  }
  appendAll(items, added);
}
