// The heuristic assembly path: the page records of a whole document become its Markdown, its block
// list and its statistics, in one synchronous pass of thirteen steps.
import type { PageRecord, TextItem } from "../extract/types";
import { detectDocGutter } from "../layout/gutters";
import { appendAll, groupByPage, median } from "../shared/geometry";
import {
  dedupeRunningFurniture,
  detectMarginRail,
  detectRunningHeaders,
  type FurnitureGroup,
  placeBodyVerticalTexts,
  verticalSideTexts,
} from "../layout/running-furniture";
import { detectDocMatrixColumns } from "../layout/special-sheets";
import { buildPageLines } from "../layout/page-lines";
import type { Line } from "../layout/types";
import { splitBlockLevelEnumItems } from "../layout/block-order";
import { firstAbove, firstAtLeast } from "../layout/sample-cover";
import { clippedTextComments, insertComments } from "./clipped-text";
import { placeFigures, prepareFigures } from "./figures";
import { detectFootnotes } from "./footnotes";
import { classifyLines, indexPages, repairHeadings } from "./classify";
import { demoteTitleBlock } from "./title-block";
import { markSparseTables } from "./sparse-tables";
import { markRuledGridTables } from "./ruled-tables";
import { joinTablesAcrossPages, markHeaderRowsOverRuns } from "./table-runs";
import {
  joinMultiLineFormulas,
  markNumberedListings,
  markNumberedRuns,
  markOutdentedHeadingLists,
  markRuledBands,
  markVectorBullets,
} from "./structure-passes";
import { markAlignedWordStarts } from "./aligned-word-starts";
import { markAuthorBlocks } from "./author-blocks";
import { demoteProseTables, markRightSetLines, pageTextColumns, shortLineRuns } from "./text-columns";
import { emitBlocks } from "./emission";
import { assignHeadingLevels, assignListLevels, pageTextEdges } from "./block-levels";
import { finishBlockText, linkAnnotationsToMarkdown } from "./inline-markdown";
import { renderDocument } from "./render";
import type {
  AssemblyContext,
  AssemblyResult,
  AssemblyStats,
  ClassifiedLine,
  FigurePreparation,
  MarkdownBlock,
} from "./types";
import { SHARED_PARAMS } from "../shared/params";

// A page whose lines hold fewer characters than this counts as empty.
const EMPTY_PAGE_CHARS = 5;
// One vote in the body-size median per this many characters of a line.
const BODY_SIZE_CHARS_PER_VOTE = 5;
/** Sizes this close vote as one. */
const BODY_SIZE_TOL = 0.5;
/** A median size holding less than this share of the most-voted size's votes is passed over. */
const BODY_SIZE_MINOR_SHARE = 0.5;
/** A larger size holding as many votes as the body size, to this share either way, is the body's. */
const BODY_SIZE_TIE_SHARE = 0.9;
// A document is set in a monospace face when nearly all of its text is: then no line stands out as
// code. A manual that is half its own source still sets its prose in a text face.
const MONO_DOCUMENT_SHARE = 0.9;
// A page whose text is this bold, over this many lines at least, is set in a bold face throughout.
const BOLD_PAGE_SHARE = 0.9;
const BOLD_PAGE_MIN_LINES = 10;
// A line this much in a monospace face is code, not the prose the body size is read from...
const CODE_LINE_MONO_SHARE = 0.5;
// A line parted into this many cells is a table's row.
const TABLE_ROW_CELLS = 3;
// ...as long as the prose holds this share of the text; below it the monospace text is the body.
const BODY_PROSE_SHARE = 0.2;

/** The document's lines and what the preparation found besides them. */
export interface PreparedDocument {
  lines: Line[];
  emptyPages: number[];
  furniture: FurnitureGroup[];
  ocrPages: Set<number>;
  /** Comment blocks for text drawn outside its clip. */
  comments: MarkdownBlock[];
}

/**
 * Builds the document's Markdown. Prunes the `items` of the page records it is given (furniture and
 * clipped text) but never changes a `TextItem` object: the pages' items are replaced by copies first.
 */
export function buildMarkdown(pages: PageRecord[]): AssemblyResult {
  const { lines, ctx, figures, comments } = classifyDocument(pages);
  const { bodyFontSize, footnotes, stats } = ctx;
  // Step 10: block emission.
  let blocks = emitBlocks(lines, ctx);
  const pageHeights = new Map(pages.map((p) => [p.index, p.height]));
  joinTablesAcrossPages(blocks, pageHeights, ctx);
  // Step 11: heading levels, run-together items, list levels.
  assignHeadingLevels(blocks, bodyFontSize);
  blocks = splitBlockLevelEnumItems(blocks);
  assignListLevels(blocks, pageTextEdges(lines.filter((c) => c.kind === "body").map((c) => c.l)));
  // Step 12: image blocks and their placement.
  blocks = placeFigures(blocks, figures, ctx);
  // Step 13: links, furniture, side texts, comments, rendering.
  linkAnnotationsToMarkdown(blocks, pages);
  for (const b of blocks) finishBlockText(b);
  const furniture = [...ctx.furniture];
  appendAll(furniture, dedupeRunningFurniture(blocks, pages.length, pageHeights));
  const side = verticalSideTexts(pages);
  if (side) furniture.push(side);
  blocks = insertComments(blocks, comments);
  const definitions = footnotes.footnoteDefinitions;
  const markdown = renderDocument(blocks, definitions, furniture);
  // The tagged path takes the definitions of the pages it rebuilds from here.
  return { markdown, blocks, stats, ...(definitions.length > 0 ? { footnoteDefinitions: definitions } : {}) };
}

/** The classified-line list after every pass before emission, and what the later steps need. */
export interface ClassifiedDocument {
  lines: ClassifiedLine[];
  ctx: AssemblyContext;
  figures: FigurePreparation;
  comments: MarkdownBlock[];
}

/** Steps 1 to 9. Prunes the pages' items as `buildMarkdown` does. */
export function classifyDocument(pages: PageRecord[]): ClassifiedDocument {
  // Step 1: preparation.
  const prepared = prepareDocument(pages);
  // Step 2: document measures.
  const bodyFontSize = documentBodyFontSize(prepared.lines);
  const monoDocument = isMonoDocument(prepared.lines);
  plainBoldPages(prepared.lines);
  // Step 3: captions, figure labels and grid tables over images.
  const figures = prepareFigures(pages, prepared.lines, bodyFontSize);
  const stats = newStats(pages.length, prepared.emptyPages);
  for (const t of figures.gridTables) {
    stats.tables++;
    stats.chars += t.md.length;
  }
  const working = prepared.lines.filter((l) => !figures.consumedLines.has(l));
  // Step 4: footnotes.
  const footnotes = detectFootnotes(working, bodyFontSize);
  const body = working.filter((l) => !footnotes.removedLines.has(l));
  const ctx: AssemblyContext = {
    pages,
    pageByIndex: new Map(pages.map((p) => [p.index, p])),
    bodyFontSize,
    monoDocument,
    ocrPages: prepared.ocrPages,
    allLines: prepared.lines,
    footnotes,
    stats,
    columns: new Map(),
    shortLines: new Set(),
    indexPages: new Set(),
    furniture: prepared.furniture,
  };
  // Step 5: classification; step 6: heading repair.
  const pageWidths = new Map(pages.map((p) => [p.index, p.width]));
  const lines = classifyLines(body, { bodyFontSize, monoDocument, pageWidths });
  repairHeadings(lines, bodyFontSize);
  const titleLines = demoteTitleBlock(lines, bodyFontSize);
  markRightSetLines(lines);
  // Step 7: sparse tables; step 8: ruled-grid tables.
  markSparseTables(lines, ctx);
  markRuledGridTables(lines, ctx);
  markHeaderRowsOverRuns(lines);
  // Step 9: structure passes.
  markNumberedListings(lines);
  markNumberedRuns(lines);
  markVectorBullets(lines, pages);
  markOutdentedHeadingLists(lines, bodyFontSize, titleLines);
  joinMultiLineFormulas(lines, pages);
  markRuledBands(lines, footnotes.footnoteMarks);
  markAlignedWordStarts(lines, ctx);
  markAuthorBlocks(lines, ctx);
  ctx.columns = pageTextColumns(lines.filter((c) => !titleLines.has(c.l)));
  ctx.shortLines = shortLineRuns(lines, ctx.columns);
  ctx.indexPages = indexPages(lines);
  for (const l of titleLines) ctx.shortLines.add(l);
  demoteProseTables(lines, ctx.columns);
  return { lines, ctx, figures, comments: prepared.comments };
}

/**
 * Step 1: the OCR page set, furniture pruning, the document gutter and matrix columns, and every
 * page's lines. Replaces each page's `items` with copies, then prunes them.
 */
export function prepareDocument(pages: PageRecord[]): PreparedDocument {
  for (const page of pages) page.items = page.items.map(copyItem);
  const ocrPages = new Set(pages.filter((p) => p.ocrText).map((p) => p.index));
  const comments = clippedTextComments(pages);
  const furniture = [...detectRunningHeaders(pages), ...detectMarginRail(pages)];
  placeBodyVerticalTexts(pages);
  const gutter = detectDocGutter(pages);
  const matrix = detectDocMatrixColumns(pages);
  const lines: Line[] = [];
  const emptyPages: number[] = [];
  for (const page of pages) {
    const pageLines = buildPageLines(page, gutter, matrix);
    let chars = 0;
    for (const l of pageLines) chars += l.text.length;
    if (pageLines.length === 0 || chars < EMPTY_PAGE_CHARS) emptyPages.push(page.index);
    appendAll(lines, pageLines);
  }
  return { lines, emptyPages, furniture, ocrPages, comments };
}

function copyItem(item: TextItem): TextItem {
  return { ...item };
}

/**
 * The upper median of the lines' font sizes, each line voting once per five characters of text.
 * A median that falls on a size few lines are set in, between a large share of small print
 * (tables, notes) and the prose, is no body size: the size that holds most votes is.
 */
function voteMedian(lines: readonly Line[]): number {
  const votes: number[] = [];
  for (const l of lines) {
    const n = Math.max(1, Math.round(l.text.length / BODY_SIZE_CHARS_PER_VOTE));
    for (let k = 0; k < n; k++) votes.push(l.fontSize);
  }
  const m = median(votes);
  const sorted = votes.sort((a, b) => a - b);
  const near = (size: number): number =>
    firstAtLeast(sorted, size + BODY_SIZE_TOL) - firstAbove(sorted, size - BODY_SIZE_TOL);
  let top = m;
  let topVotes = near(m);
  for (let k = 0; k < sorted.length; k++) {
    if (k > 0 && sorted[k] === sorted[k - 1]) continue;
    const n = near(sorted[k]);
    if (n > topVotes) [top, topVotes] = [sorted[k], n];
  }
  let body = near(m) < BODY_SIZE_MINOR_SHARE * topVotes ? top : m;
  // Two sizes voted about as much: the smaller is the small print (tables, references, notes)
  // that runs as long as the prose here.
  const bodyVotes = near(body);
  for (let k = 0; k < sorted.length; k++) {
    const size = sorted[k];
    if ((k > 0 && size === sorted[k - 1]) || size <= body + BODY_SIZE_TOL) continue;
    const votes = near(size);
    if (votes >= BODY_SIZE_TIE_SHARE * bodyVotes && BODY_SIZE_TIE_SHARE * votes <= bodyVotes) body = size;
  }
  return body;
}

/**
 * d: the upper median of line font sizes, each line voting once per five characters of text.
 * Code and table rows set smaller than the prose do not vote while the prose holds a fair share of
 * the text: a manual that is mostly listings in a smaller face, or a paper that is mostly tables,
 * would otherwise take its prose for headings.
 */
export function documentBodyFontSize(lines: readonly Line[]): number {
  if (lines.length === 0) return SHARED_PARAMS.fallbackFontSize;
  const isSetApart = (l: Line): boolean =>
    (l.monoRatio || 0) >= CODE_LINE_MONO_SHARE || l.cells.length >= TABLE_ROW_CELLS;
  const prose = lines.filter((l) => !isSetApart(l));
  const chars = (ls: readonly Line[]): number => ls.reduce((n, l) => n + l.text.length, 0);
  if (prose.length === 0 || chars(prose) < BODY_PROSE_SHARE * chars(lines)) return voteMedian(lines);
  const proseSize = voteMedian(prose);
  return voteMedian(lines.filter((l) => !isSetApart(l) || l.fontSize >= proseSize));
}

/**
 * A page set in a bold face throughout (a play's dialogue, a notice) has no weight to stand out
 * by: its bold is the body's, neither emphasis nor a heading's cue. Clears the weight of such
 * pages' lines and items.
 */
export function plainBoldPages(lines: readonly Line[]): void {
  for (const ls of groupByPage(lines).values()) {
    if (ls.length < BOLD_PAGE_MIN_LINES) continue;
    let bold = 0;
    let total = 0;
    for (const l of ls) {
      bold += l.boldRatio * l.text.length;
      total += l.text.length;
    }
    if (bold < BOLD_PAGE_SHARE * total) continue;
    for (const l of ls) {
      l.boldRatio = 0;
      for (const it of l.items) delete it.bold;
    }
  }
}

/** Nearly all of the document's text is set in a monospace font. */
export function isMonoDocument(lines: readonly Line[]): boolean {
  let mono = 0;
  let total = 0;
  for (const l of lines) {
    mono += (l.monoRatio || 0) * l.text.length;
    total += l.text.length;
  }
  return mono / Math.max(1, total) > MONO_DOCUMENT_SHARE;
}

export function newStats(pages: number, emptyPages: number[]): AssemblyStats {
  return { pages, headings: 0, tables: 0, lists: 0, paras: 0, formulas: 0, images: 0, chars: 0, emptyPages };
}
