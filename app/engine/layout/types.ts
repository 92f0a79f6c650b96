// Records shared by the layout passes and the Markdown assembly that reads their lines.
import type { TextItem } from "../extract/types";
import type { Rect } from "../shared/geometry";

/** A list of items that share one text line of a page. */
export type Row = TextItem[];

/** A horizontal extent in page points. */
export interface Interval {
  x0: number;
  x1: number;
}

/** One stretch of a line between two wide gaps. */
export interface LineCell {
  /** Trimmed and folded. */
  text: string;
  x0: number;
  x1: number;
}

/**
 * One text line of a page. Later passes add the optional fields in place; absent means false or none.
 * A line refers to the caller's items, never to copies.
 */
export interface Line {
  /** 1-based page number; 0 for throw-away lines built by detectors. */
  page: number;
  yTop: number;
  yBot: number;
  x0: number;
  x1: number;
  /** Upper median of the items' sizes, one vote per item. */
  fontSize: number;
  /** Upper median of the items' sizes weighted by their trimmed lengths. */
  textFs: number;
  /** Never empty. */
  text: string;
  /** At least one. */
  cells: LineCell[];
  boldRatio: number;
  monoRatio: number;
  /** The text with `_{...}` / `^{...}` groups for lowered and raised small glyphs. */
  mathText?: string;
  /** Sorted by x, overprinted duplicates removed. */
  items: TextItem[];
  /** The text with inline TeX for super- and subscripts, only when it differs from `text`. */
  richText?: string;

  /** Sits on a coloured banner band in the upper half of the page. */
  banner?: true;
  /** A row of a matrix or label sheet: its cells are table cells. */
  matrixRow?: true;
  /** The row absorbed the row below it inside a table rectangle. */
  coupled?: true;
  /** First line of one side of a local side-by-side region. */
  regionStart?: true;
  /** A margin note or label, read out of the margin: no edge of the page's text. */
  marginNote?: true;
  /** "{page}:{band}" for lines inside a ruled full-width band of a page split at its gutter. */
  ruledBandId?: string;

  // Set by the sparse-table and ruled-table passes of the Markdown assembly.
  sparseSegs?: Interval[];
  sparseHeaderNames?: string[];
  /** A line whose words went into `sparseHeaderNames`; it takes no row of its own. */
  sparseSubHeader?: Line;
  sparseRunStart?: true;
  /** Continues the band row above in every column. */
  bandCont?: true;
  /** A finished pipe table, on the first line of a ruled table. */
  boxedTableMd?: string;
  /** [x, y, w, h] of that table. */
  boxedTableRect?: Rect;
  /** A line consumed by a boxed table. */
  boxedTableEaten?: true;
  /** A one-cell line continuing the wrapped text of one cell of the table row above. */
  wrapCont?: true;
  /** A list item's drawn bullet: the outer edge of its mark, before where the text starts (left of it; right of it in a right-to-left item). */
  bulletX?: number;
}

/** Banner lines of a page and the items they consumed. */
export interface BannerSplit {
  lines: Line[];
  used: Set<TextItem>;
}

/** A column of labels at the left of a block of text, over part of the page height. */
export interface NarrowBand {
  boundary: number;
  yTop: number;
  yBot: number;
}

/** A page's body items and the items of the notes in its margins, one list per margin. */
export interface MarginNoteSplit {
  body: TextItem[];
  notes: TextItem[][];
  /** Items of the notes that are labels set flush right beside what they name. */
  labels?: ReadonlySet<TextItem>;
  /** The body's left and right edges. */
  left: number;
  right: number;
  fontSize: number;
}
