// Synthetic lines for the layout unit tests, beside the page-record factories they are built from.
import { item, span, page, hRule } from "../extract/records.testkit";
import type { TextItem } from "../extract/types";
import type { Line } from "./types";
import { lineFromRow } from "./rows";

export { item, span, page, hRule };

/** The line of one row of items. */
export function lineOf(items: TextItem[], pageNo = 1): Line {
  const line = lineFromRow(items, pageNo);
  if (!line) throw new Error("empty row");
  return line;
}
