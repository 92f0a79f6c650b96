// Records produced by page extraction and read by layout, assembly and the conversion service.
// Every position is in PDF points in the page's view at scale 1: origin top left, y downwards.
// Optional fields are absent when they do not apply, never null, false or empty
// (a flag is present only with the value true).
import type { PDFPageProxy, PageViewport } from "pdfjs-dist";
import type { Box, Rect } from "../shared/geometry";
import type { PageRender } from "./crop-render";

/** One positioned text run; also the shape of synthesized and OCR items. */
export interface TextItem {
  str: string;
  /** x of the run's origin on the baseline. */
  x: number;
  /** top of the run: baseline minus fontSize. */
  y: number;
  w: number;
  h: number;
  fontSize: number;
  bold?: true;
  italic?: true;
  mono?: true;
}

/** A run whose direction is closer to vertical; x and y are its origin point, not its top. */
export interface VerticalTextItem {
  str: string;
  x: number;
  y: number;
  w: number;
  h: number;
  fontSize: number;
  /** the run reads downwards (turned clockwise); absent for runs that read upwards */
  downward?: true;
}

export interface LinkEntry {
  url: string;
  rect: Rect;
}

/** Wide filled band; color is RGB 0..255. */
export interface BackgroundBand {
  rect: Rect;
  color: [number, number, number];
}

export interface RuleSegment {
  x0: number;
  y0: number;
  x1: number;
  y1: number;
  /** painted by a fill operation */
  filled: boolean;
  /** made from a stroked line path */
  strokeLine?: true;
  /** a side of a closed stroked path */
  boxSeg?: true;
}

/** A square drawn as a stroked outline, a candidate check box. */
export type CheckboxBox = Box;

export interface RuleScanResult {
  segs: RuleSegment[];
  ink: Box[];
  checkboxes: CheckboxBox[];
}

/** Small filled shape; cx/cy is its centre. */
export interface BulletMark {
  cx: number;
  cy: number;
  w: number;
  h: number;
}

/** Text drawn wholly outside the clip of its form. */
export interface ClippedRun {
  rect: Rect;
  str: string;
}

/** One exported (or placeholder) figure of a page. */
export interface ImageEntry {
  /** "img-p{page}-{n}" (raster) or "vec-p{page}-{n}" (vector) */
  id: string;
  rect: Rect;
  data?: Uint8Array;
  mime?: "image/png";
  droppedForBudget?: true;
}

/** Node of a page's normalised tagged-structure tree. */
export interface StructNode {
  /** structure type; "#text" for text leaves */
  role: string;
  children: StructNode[];
  alt?: string;
  /** text leaves only */
  text?: string;
  box?: Rect;
  lineFs?: number[];
  /** x where each line of `text` starts (its last lines, when the text opens with a line break) */
  lineX?: number[];
  /** the top of each line that `lineX` gives the start of, in the same order */
  lineY?: number[];
  /** text leaves only: set when all of the leaf's text is set in a monospaced font */
  mono?: true;
}

/** TeX written in dollar signs outside marked content. */
export interface MathCarrier {
  tex: string;
  display: boolean;
  /** x and baseline of the run holding the opening dollar sign */
  x: number;
  y: number;
}

export interface PageRecord {
  /** page number, from 1 */
  index: number;
  width: number;
  height: number;
  items: TextItem[];
  /** present only when images were asked for */
  images?: ImageEntry[];
  links?: LinkEntry[];
  struct: StructNode | null;
  carriers?: MathCarrier[];
  hasTextInk: boolean;
  bgRects?: BackgroundBand[];
  bulletMarks?: BulletMark[];
  ruleSegs?: RuleSegment[];
  figureInk?: Box[];
  verticalItems?: VerticalTextItem[];
  clippedRuns?: ClippedRun[];
  /** set by OCR when it replaced the items */
  ocrText?: true;
  /**
   * set when the page was read turned clockwise by this many quarter turns (by OCR, or because
   * its text is set sideways): every position and the page's size are in that view
   */
  viewTurns?: 1 | 2 | 3;
  /** set by layout analysis for key/value pages */
  kvSheet?: true;
}

export interface ExtractOptions {
  /** export figures; default false */
  images?: boolean;
  /** longest side of an exported PNG in pixels; default DEFAULT_MAX_IMAGE_EDGE */
  maxImageEdge?: number;
  /** images that may be exported; 0 means no image bytes at all; null or absent: no limit */
  maxImages?: number | null;
  /** total PNG bytes for one call; default DEFAULT_MAX_IMAGE_BYTES */
  maxImageBytes?: number;
  /** called after each page is done */
  onPage?: (page: number, pageCount: number) => void;
  /**
   * Finds the boxes of tables set as text on a page, which vector figures keep out of. Tables of
   * text are the layout stage's knowledge, so its finder is handed in; absent, none are sought.
   */
  textTables?: TextTableFinder;
}

export type TextTableFinder = (items: readonly TextItem[], width: number, height: number) => Box[];

/** One per extractPages call; an export is allowed while bytes > 0 and count > 0. */
export interface ImageBudget {
  bytes: number;
  count: number;
  dropped: number;
}

/** Code point (the font's character code) to replacement character. */
export type SymbolMap = ReadonlyMap<number, string>;

/** Per font, cached for one page. */
export interface FontFlags {
  bold: boolean;
  italic: boolean;
  mono: boolean;
  sym: SymbolMap | null;
}

/** A show operation drawn with letter spacing. */
export interface LetterSpacedRun {
  str: string;
  x: number;
  /** top of the run in page space */
  y: number;
  fs: number;
}

export interface ExtractResult {
  pages: PageRecord[];
  imagesDroppedForBudget: number;
}

/** What a figure step is given for one page. */
export interface ImageStepInput {
  page: PDFPageProxy;
  viewport: PageViewport;
  pageNumber: number;
  items: TextItem[];
  budget: ImageBudget;
  maxImageEdge: number;
  textTables?: TextTableFinder;
  /** The page's one render that all its crops are cut from; without it each step renders its own. */
  pageRender?: PageRender;
}
