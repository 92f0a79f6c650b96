// Quarter turns between a page's own view and the turned view its text was read in (an OCR
// reading taken turned, a page set sideways). Layout runs in the turned view, where the text
// stands upright; what the preview is shown (block and image boxes) goes back to the page's own view.
import type { PageRecord } from "../extract/types";
import { type QuarterTurns, type Rect, turnRect } from "../shared/geometry";

/** A rectangle of a page record, in the page's own view: records read in a turned view are turned back. */
export function ownViewRect(rect: Rect, page: Pick<PageRecord, "viewTurns" | "width" | "height"> | undefined): Rect {
  const turns = page?.viewTurns;
  if (!page || turns === undefined) return rect;
  return turnRect(rect, ((4 - turns) % 4) as QuarterTurns, page.width, page.height);
}
