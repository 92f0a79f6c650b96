// Quarter turns between a page's own view and the turned view an OCR reading was taken in. Layout
// runs in the turned view, where the text stands upright; what the preview is shown (block and
// image boxes) goes back to the page's own view.
import type { PageRecord } from "../extract/types";
import type { Rect } from "../shared/geometry";

export type QuarterTurns = 0 | 1 | 2 | 3;

/** A rectangle of a `width` × `height` view in that view turned by `turns` quarter turns clockwise. */
export function turnRect(rect: Rect, turns: QuarterTurns, width: number, height: number): Rect {
  const [x, y, w, h] = rect;
  switch (turns) {
    case 1:
      return [height - y - h, x, h, w];
    case 2:
      return [width - x - w, height - y - h, w, h];
    case 3:
      return [y, width - x - w, h, w];
    default:
      return [x, y, w, h];
  }
}

/** A rectangle of a page record, in the page's own view: records read in a turned view are turned back. */
export function ownViewRect(rect: Rect, page: Pick<PageRecord, "ocrTurns" | "width" | "height"> | undefined): Rect {
  const turns = page?.ocrTurns;
  if (!page || turns === undefined) return rect;
  return turnRect(rect, ((4 - turns) % 4) as QuarterTurns, page.width, page.height);
}
