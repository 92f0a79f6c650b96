// Records of the Markdown assembly: classified lines, footnote state, blocks, results, and the
// context and emission state that the passes of `buildMarkdown` share.
import type { PageRecord, StructNode, TextItem } from "../extract/types";
import type { FurnitureGroup } from "../layout/running-furniture";
import type { Line } from "../layout/types";
import type { Rect } from "../shared/geometry";

export type LineKind = "body" | "heading" | "table" | "toc" | "code" | "formula" | "list";

/** One entry of the classified-line list; a pass may change `kind` or put another line in `l`. */
export interface ClassifiedLine {
  l: Line;
  kind: LineKind;
}

/** Per body line, the items that become footnote references and the marker text that replaces each. */
export type FootnoteMarks = Map<Line, Map<TextItem, string>>;

export interface FootnoteDefinition {
  label: string;
  /** The whole definition line "[^{label}]: {text}". */
  def: string;
}

/** What footnote detection leaves for the later passes. */
export interface FootnoteState {
  /** Footnote text and separator rules taken out of the body. */
  removedLines: Set<Line>;
  footnoteMarks: FootnoteMarks;
  /** In the order their first references were met. */
  footnoteDefinitions: FootnoteDefinition[];
}

export type BlockType = "para" | "heading" | "list" | "table" | "formula" | "image" | "comment";

/** One block of the document, in reading order. */
export interface MarkdownBlock {
  type: BlockType;
  /**
   * Unrendered for headings (no "#" marks), list items (no indent or marker) and images (no caption
   * line); the rendered form is in the result's `markdown`.
   */
  md: string;
  page: number;
  rect: Rect;
  /** 0-based number of the block's first line in the result's `markdown`. */
  lineStart: number;
  /** Heading level, 1 to 4 on the heuristic path. */
  level?: number;
  /** Heading font size (median of its lines). */
  fs?: number;
  /** A heading taken from a coloured banner. */
  bannerHeading?: true;
  /** A heading set mostly in a bold face: it ranks above a regular heading of its size. */
  bold?: true;
  listLevel?: number;
  /** A list item set from the right: its indent is measured from its right edge. */
  fromRight?: true;
  /** Marker of an ordered item as found ("3.", "b)"); absent for bullets. */
  marker?: string;
  /** Left edge of the column a paragraph's reading came from after a move into a column further right. */
  wrapFromCol?: number;
  assetId?: string;
  assetPath?: string;
  caption?: string;
  figureLabels?: string;
  widthRatio?: number;
}

export interface AssemblyStats {
  pages: number;
  headings: number;
  tables: number;
  lists: number;
  paras: number;
  formulas: number;
  images: number;
  chars: number;
  /** Pages that gave no line or fewer than 5 characters. */
  emptyPages: number[];
  /** Tagged path only: code blocks. */
  code?: number;
  /** Tagged path only: characters of figures that read as prose. */
  miscastFigureChars?: number;
}

export interface AssemblyResult {
  markdown: string;
  blocks: MarkdownBlock[];
  stats: AssemblyStats;
  /** The footnote definitions the Markdown ends with, when there are any. */
  footnoteDefinitions?: FootnoteDefinition[];
}

export interface ReconcileOutcome {
  markdown: string;
  blocks: MarkdownBlock[];
  removed: number;
  demoted: number;
}

/** One text column of a page, as the paragraph rules measure it. */
export interface TextColumnGeometry {
  /** The most frequent left edge. */
  left: number;
  /** The 90th-percentile right edge. */
  right: number;
  /** The usual gap between lines. */
  leadBase: number;
  /** A quarter of the font size: the width unit of the tolerances. */
  spaceW: number;
  /** Most lines reach the right edge. */
  justified?: true;
  /** One line alone reaches the right edge: its end, not an edge the column's lines are set to. */
  soleRight?: true;
}

/** What the caption, label and image-grid step leaves for classification and for image placement. */
export interface FigurePreparation {
  /** Lines taken by captions, figure labels and grid tables over images. */
  consumedLines: Set<Line>;
  /** Image id to caption text. */
  captions: Map<string, string>;
  /** Image id to its label lines. */
  labels: Map<string, Line[]>;
  /** Images covered by a grid table; they give no image block. */
  suppressed: Set<string>;
  /** Tables found over raster images, placed with the figures. */
  gridTables: MarkdownBlock[];
}

/** Document-wide inputs every pass after line building reads; one per `buildMarkdown` call. */
export interface AssemblyContext {
  pages: readonly PageRecord[];
  pageByIndex: ReadonlyMap<number, PageRecord>;
  /** d: the document's body font size. */
  bodyFontSize: number;
  monoDocument: boolean;
  ocrPages: ReadonlySet<number>;
  /** Every line as built from the pages, those consumed later included. */
  allLines: readonly Line[];
  footnotes: FootnoteState;
  stats: AssemblyStats;
  /** Per page, its text columns (possibly none). */
  columns: Map<number, TextColumnGeometry[]>;
  /** Lines set apart as one paragraph each. */
  shortLines: Set<Line>;
  /** Pages of an index: an entry ends at its last page number. */
  indexPages: ReadonlySet<number>;
  /** Furniture taken out of the body, for the appendix. */
  furniture: FurnitureGroup[];
}

/** A ruled grid that passed as a table, before tables cut by a page break are joined. */
export interface RuledTableCandidate {
  page: number;
  /** Top of the table. */
  y0: number;
  /** The final column boundaries. */
  colXs: number[];
  /** Cell texts, row by row. */
  rows: string[][];
  /** The first row is data. */
  headerless: boolean;
  /** The first line inside the grid. */
  first: ClassifiedLine;
  rect: Rect;
}

/** The state of the block emission walk, shared with the table runs. */
export interface EmissionState {
  blocks: MarkdownBlock[];
  /** Lines of the paragraph being collected. */
  pendingParagraph: Line[];
  /** Left edge of the column a paragraph read from before it moved right; cleared by the next paragraph. */
  wrapFromCol?: number;
  /** Lines taken from the end of the paragraph as header rows of the next table. */
  pulledHeaderLines: Line[];
  /** Lines taken from the end of the paragraph as leading data rows of the next table. */
  pulledDataLines: Line[];
}

/** One page as the tagged path reads it: root null on an untagged page or one that OCR replaced. */
export interface StructPage {
  index: number;
  root: StructNode | null;
}

export interface StructAssessment {
  usable: boolean;
  reason: string;
}
