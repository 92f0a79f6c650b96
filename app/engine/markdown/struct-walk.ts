// The tagged assembly path: Markdown built from each page's structure tree role by role, with TeX
// the page carries as text, the text and images the tags missed, a geometric rebuild of pages
// whose tagged order contradicts their visible lines, and the same document finishing as the
// heuristic path (enumerated items, continued tables, furniture, image numbering, rendering).
import { appendAll, boxFromRect, maxOf, median, minOf, rectFromBox, type Rect, unionBox } from "../shared/geometry";
import type { MathCarrier, PageRecord, StructNode, TextItem } from "../extract/types";
import {
  orderBlocksByGeometry,
  sortBlocksByRows,
  splitBlockLevelEnumItems,
  structTextScrambled,
} from "../layout/block-order";
import { detectDocGutter, detectGutter, type DocumentGutter } from "../layout/gutters";
import { detectColumns } from "../layout/page-regions";
import { dedupeRunningFurniture } from "../layout/running-furniture";
import { collapseWhiteSpace, isBlankItem } from "../shared/text-folding";
import { fixedWidthScriptUnits } from "../shared/scripts";
import { BROWSER_SCRIPT_SHARE, mathTextFromItems } from "../layout/inline-scripts";
import { looksLikeMath } from "../layout/math-tex";
import { buildMarkdown, newStats } from "./build-markdown";
import { displayFormulaTex } from "./emission";
import { escapeBlockStarts } from "./emission-state";
import { finishBlockText, linkAnnotationsToMarkdown } from "./inline-markdown";
import { renderBlock, renderDocument, renderHeading, renderListItem } from "./render";
import { removeStructFurniture } from "./struct-furniture";
import { detachMisparentedListItems, renderList } from "./struct-lists";
import { newNoteLabels, type NoteLabels, takeLabel, takeTaggedNotes } from "./struct-notes";
import { measurePage, noteReferences, taggedPageIsWorse, taggedPageMayBeWorse } from "./struct-page-guard";
import {
  CONTAINER_ROLES,
  joinUnspacedLines,
  nodeBox,
  nodeText,
  normalizeRole,
  scriptedLeafTexts,
  structInlineMarkdown,
  structInlineMarkdownWith,
  textLeaves,
} from "./struct-nodes";
import { mergeContinuedTables, renderTable, splitTableBanners } from "./struct-tables";
import type { AssemblyResult, AssemblyStats, BlockType, FootnoteDefinition, MarkdownBlock, StructPage } from "./types";
import { SHARED_PARAMS } from "../shared/params";
import { LAYOUT_PARAMS } from "../layout/params";

/** A page image as the walk places it. */
export interface PageImage {
  id: string;
  rect: Rect;
}

export const HEADING_NUMBER_RE = /^\s*(\d+(?:\.\d+)*)[.)]?(?:\s|$)/;

const NO_RECT: Rect = [0, 0, 0, 0];
const MIN_COLUMN_ITEMS = 12;
// Multi-line headings.
const HEADING_SIZE_STEP = 1.12;
const SAME_LEVEL_SHARE = 0.93;
const ONE_DOWN_SHARE = 0.78;
const MAX_HEADING_LEVEL = 6;
// Carriers in paragraphs.
const CARRIER_BOX_SLACK = 2;
// Code.
const CODE_PROSE_SHARE = 0.15;
// em: the advance of a monospace character, where no one-line run gives it.
const MONO_ADVANCE_EM = 0.6;
// leads: a step between two lines of code this much larger than the listing's lead holds a blank line.
const BLANK_LINE_STEP_LEADS = 1.6;
// Leftover text.
const LEFTOVER_LINE_MIN_TOL = 2;
const LEFTOVER_LINE_TOL_H = 0.6;
const LEFTOVER_SPACE_H = 0.3;
const LEFTOVER_PARA_GAP_H = 1.6;
// × its height: a smaller one-line leaf whose box overlaps a line by this much is a script of it.
const LEFTOVER_SCRIPT_OVERLAP = 0.5;
// Figures that hold prose.
const PROSE_FIGURE_MIN_CHARS = 200;
const PROSE_FIGURE_MIN_WORDS = 20;
const PROSE_FIGURE_MIN_BREAKS = 2;
const LONG_WORD_RE = /^[A-Za-z][A-Za-z'’-]{3,}$/;
const SENTENCE_BREAK_RE = /[.!?]\s+[A-Z]/g;
const PUNCT_SPACE_RE = /\s+([,.;:!?)])/g;
const FOOTNOTE_REF_RE = /\[\^([^\]\s]+)\]/g;
const COUNTED = ["headings", "tables", "lists", "paras", "formulas", "images", "chars"] as const;

/**
 * The document's Markdown from its pages' structure trees, in ten steps. Marks and shortens the
 * trees.
 */
export function buildFromStruct(
  pages: readonly StructPage[],
  carriersByPage?: ReadonlyMap<number, readonly MathCarrier[]>,
  imagesByPage?: ReadonlyMap<number, readonly PageImage[]>,
  recordsByPage?: ReadonlyMap<number, PageRecord>,
): AssemblyResult {
  const stats: AssemblyStats = { ...newStats(pages.length, []), code: 0, miscastFigureChars: 0 };
  // Step 1: running headers and footers out of the tagged text.
  const structFurniture = removeStructFurniture(pages);
  const docGutter: DocumentGutter | null = recordsByPage ? detectDocGutter([...recordsByPage.values()]) : null;
  let blocks: MarkdownBlock[] = [];
  // Step 2: the notes that the text refers to, out of the trees.
  const labels = newNoteLabels();
  const definitions = takeTaggedNotes(
    pages.flatMap((p) => (p.root ? [p.root] : [])),
    labels,
  );
  const margins = new Map<MarkdownBlock, CodeMargin>();
  // The heuristic reading of the whole document, made once a page needs it, for the per-page guard.
  let heuristic: HeuristicReading | undefined;
  const readAll = () => (heuristic ??= heuristicReading([...(recordsByPage?.values() ?? [])]));
  for (const p of pages) {
    const record = recordsByPage?.get(p.index);
    const before = countsOf(stats);
    const adopt = (record: PageRecord, ours: readonly WalkBlock[]) => {
      const adopted = adoptHeuristicPage(record, readAll(), ours, definitions, blocks, labels);
      appendAll(definitions, adopted.definitions);
      for (const k of COUNTED) stats[k] = before[k] + adopted.stats[k];
      return adopted.blocks;
    };
    // Step 3: the page's tree walked role by role, then the text, formulas and images it left out.
    const carriers = carriersByPage?.get(p.index) ?? [];
    const images = imagesByPage?.get(p.index) ?? [];
    let pageBlocks = p.root ? walkPage(p.index, p.root, stats, carriers, images, columnCuts(record)) : [];
    // Step 4: the page's reading order by position, or the heuristic path's blocks for a page whose
    // tagged text cuts across its lines, with the footnotes that path found there; a page whose
    // tagged result keeps less than the heuristic reading of it takes that reading. A page the tree
    // gives nothing of (an untagged page merged into the file, one that OCR read) is read by
    // position as a whole.
    if (!record) {
      if (p.root) sortBlocksByRows(pageBlocks);
    } else if (pageBlocks.length === 0) {
      pageBlocks = adopt(record, pageBlocks);
    } else if (structTextScrambled(pageBlocks, record, docGutter)) {
      const rebuilt = rebuildPage(record, labels);
      pageBlocks = rebuilt.blocks;
      appendAll(definitions, rebuilt.definitions);
      for (const k of COUNTED) stats[k] = before[k] + rebuilt.stats[k];
    } else {
      orderBlocksByGeometry(pageBlocks, record);
      if (heuristicPageIsBetter(record, pageBlocks, definitions, readAll)) pageBlocks = adopt(record, pageBlocks);
    }
    for (const b of pageBlocks) {
      const block = documentBlock(b);
      if (b.margin) margins.set(block, b.margin);
      blocks.push(block);
    }
  }
  // A listing that goes on at the top of the next page is one listing.
  blocks = joinCodeAcrossPages(blocks, stats, margins);
  // Step 5: requirement-style items run together in one paragraph become list items.
  blocks = splitEnumItems(blocks);
  // Step 6: one table where a table goes on in the next block.
  blocks = mergeContinuedTables(blocks);
  // Step 7: link annotations and bare web addresses, as on the heuristic path.
  addLinks(blocks, recordsByPage);
  // Step 8: running lines that became blocks, for the appendix.
  const blockFurniture = dedupeRunningFurniture(blocks, pages.length);
  // Step 9: image numbering.
  assignImageAssetPaths(blocks);
  // Step 10: the document.
  const markdown = renderDocument(blocks, definitions, [...structFurniture, ...blockFurniture], "tagged");
  return { markdown, blocks, stats };
}

const countsOf = (stats: AssemblyStats) =>
  Object.fromEntries(COUNTED.map((k) => [k, stats[k]])) as Record<(typeof COUNTED)[number], number>;

/** The blocks of one page's tree, with the leftover text, TeX carriers and images after them. */
function walkPage(
  page: number,
  root: StructNode,
  stats: AssemblyStats,
  carriers: readonly MathCarrier[],
  images: readonly PageImage[],
  cuts: number[],
): WalkBlock[] {
  const w: PageWalk = {
    page,
    stats,
    blocks: [],
    used: new Set(),
    carriers,
    usedCarriers: new Set(),
    images,
    takenImages: new Set(),
    cuts,
  };
  walkNode(w, root);
  addLeftovers(w, root);
  addCarriersAndImages(w);
  return w.blocks;
}

const CODE_OPEN = "```\n";
const CODE_CLOSE = "\n```";
const isCodeBlock = (b: MarkdownBlock) => b.type === "para" && b.md.startsWith(CODE_OPEN) && b.md.endsWith(CODE_CLOSE);

/**
 * A code block that ends a page and one that starts the next, joined; the later part keeps its
 * indentation against the earlier part's left edge when it starts indented as a whole.
 */
function joinCodeAcrossPages(
  blocks: readonly MarkdownBlock[],
  stats: AssemblyStats,
  margins: ReadonlyMap<MarkdownBlock, CodeMargin>,
): MarkdownBlock[] {
  const out: MarkdownBlock[] = [];
  for (const b of blocks) {
    const prev = out[out.length - 1];
    if (prev && isCodeBlock(prev) && isCodeBlock(b) && b.page === prev.page + 1) {
      const first = margins.get(prev);
      const later = margins.get(b);
      const shift = first && later ? indentOf(later.left - first.left, first.cw) : "";
      const body = b.md
        .slice(CODE_OPEN.length, -CODE_CLOSE.length)
        .split("\n")
        .map((l) => (l === "" ? l : shift + l))
        .join("\n");
      prev.md = prev.md.slice(0, -CODE_CLOSE.length) + "\n" + body + CODE_CLOSE;
      stats.code = (stats.code ?? 1) - 1;
      continue;
    }
    out.push(b);
  }
  return out;
}

/** A page's block as the document keeps it: a figure's alternative text becomes its caption. */
function documentBlock(b: WalkBlock): MarkdownBlock {
  const { alt, margin: _margin, ...rest } = b;
  return { ...rest, lineStart: 0, ...(b.type === "image" && alt ? { caption: alt } : {}) };
}

/** Paragraphs that run several requirement-style items together, split into top-level bullets. */
function splitEnumItems(blocks: readonly MarkdownBlock[]): MarkdownBlock[] {
  const original = new Set(blocks);
  return splitBlockLevelEnumItems(blocks).map((b) => {
    if (original.has(b) || b.type !== "list") return b;
    const { listLevel: _level, marker: _marker, ...rest } = b;
    return { ...rest, md: renderListItem(0, "-", b.md) };
  });
}

/** Where a code block's unindented lines start and the width of one of its characters. */
interface CodeMargin {
  left: number;
  cw: number;
}

/**
 * A block while the walk builds it; `alt` holds a figure's alternative text until the page is
 * done, `margin` a code block's left edge until the document's listings are joined.
 */
interface WalkBlock {
  type: BlockType;
  md: string;
  page: number;
  rect: Rect;
  alt?: string;
  assetId?: string;
  margin?: CodeMargin;
}

/** What the walk of one page reads and changes. */
interface PageWalk {
  page: number;
  stats: AssemblyStats;
  blocks: WalkBlock[];
  used: Set<StructNode>;
  carriers: readonly MathCarrier[];
  usedCarriers: Set<MathCarrier>;
  images: readonly PageImage[];
  takenImages: Set<PageImage>;
  cuts: number[];
}

const roleOf = (n: StructNode) => normalizeRole(n.role);

/** Adds a block made from `node` unless its Markdown is blank; answers whether it did. */
function emit(w: PageWalk, node: StructNode, type: BlockType, md: string, extra: Partial<WalkBlock> = {}): boolean {
  if (md.trim() === "") return false;
  for (const leaf of textLeaves(node)) w.used.add(leaf);
  // A table's cells lie side by side by design: its box stays whole.
  const rect = type === "table" ? nodeBox(node) : startBox(node, w.cuts);
  w.blocks.push({ type, md, page: w.page, rect: rect ?? NO_RECT, ...extra });
  return true;
}

/**
 * The box of a node's text, or, for text that goes on at the top of a later column, the box of
 * its part in the column where it starts: the box around both parts would place the block at the
 * top of the page, above what comes before it.
 */
export function startBox(node: StructNode, cuts: readonly number[]): Rect | undefined {
  const box = nodeBox(node);
  if (cuts.length === 0 || !box) return box;
  const leaves = textLeaves(node).filter((l) => l.box && (l.text ?? "").trim() !== "");
  if (leaves.length === 0) return box;
  const columnOf = (r: Rect) => cuts.filter((c) => c <= r[0] + r[2] / 2).length;
  const first = leaves[0].box as Rect;
  const column = columnOf(first);
  const later = leaves.some((l) => {
    const r = l.box as Rect;
    return columnOf(r) > column && r[1] + r[3] < first[1];
  });
  if (!later) return box;
  const own = leaves.filter((l) => columnOf(l.box as Rect) === column).map((l) => boxFromRect(l.box as Rect));
  return rectFromBox(unionBox(own));
}

function para(w: PageWalk, node: StructNode, md: string, chars: number): void {
  if (!emit(w, node, "para", md)) return;
  w.stats.paras++;
  w.stats.chars += chars;
}

/** Heading pieces of a heading whose one text leaf runs several numbered headings together. */
export function splitMultiLineHeading(node: StructNode): Array<{ text: string; demote: number }> | null {
  const filled = node.children.filter((c) => nodeText(c).trim() !== "");
  if (filled.length !== 1 || filled[0].role !== "#text") return null;
  const leaf = filled[0];
  const sizes = leaf.lineFs ?? [];
  const lines = (leaf.text ?? "")
    .split("\n")
    .map(collapseWhiteSpace)
    .filter((l) => l !== "");
  if (sizes.length < 2 || lines.length !== sizes.length) return null;
  const numberOf = (line: string) => HEADING_NUMBER_RE.exec(line)?.[1];
  const pieces: Array<{ lines: string[]; size: number }> = [{ lines: [lines[0]], size: sizes[0] }];
  for (let i = 1; i < lines.length; i++) {
    const num = numberOf(lines[i]);
    const prevNum = numberOf(lines[i - 1]);
    const lo = Math.min(sizes[i], sizes[i - 1]) || 1;
    const hi = Math.max(sizes[i], sizes[i - 1]);
    const starts =
      num !== undefined &&
      (hi / lo >= HEADING_SIZE_STEP || (prevNum !== undefined && prevNum.split(".").length !== num.split(".").length));
    if (starts) pieces.push({ lines: [lines[i]], size: sizes[i] });
    else pieces[pieces.length - 1].lines.push(lines[i]);
  }
  if (pieces.length < 2) return null;
  const largest = maxOf(pieces, (p) => p.size) || 1;
  return pieces.map((p) => {
    const share = p.size / largest;
    return { text: p.lines.join(" "), demote: share >= SAME_LEVEL_SHARE ? 0 : share >= ONE_DOWN_SHARE ? 1 : 2 };
  });
}

/** Code text without carriage returns, trailing blanks, or blank lines at its ends. */
export function tidyCodeText(text: string): string {
  const lines = text
    .replace(/\r/g, "")
    .split("\n")
    .map((l) => l.replace(/[ \t]+$/, ""));
  while (lines.length > 0 && lines[0].trim() === "") lines.shift();
  while (lines.length > 0 && lines[lines.length - 1].trim() === "") lines.pop();
  return lines.join("\n").replace(/\n{3,}/g, "\n\n");
}

/** A P that is code with at most a little text around it. */
export function isCodeParagraph(p: StructNode): boolean {
  const code = p.children.filter((c) => roleOf(c) === "Code");
  if (code.length === 0) return false;
  const len = (nodes: StructNode[]) => nodes.reduce((s, n) => s + nodeText(n).trim().length, 0);
  const codeChars = len(code);
  return codeChars > 0 && len(p.children.filter((c) => roleOf(c) !== "Code")) <= CODE_PROSE_SHARE * codeChars;
}

/**
 * A P whose text is all set in a monospaced font, mostly in scripts whose faces differ in width:
 * a CJK face is fixed-pitch in any text.
 */
function isTypedParagraph(p: StructNode): boolean {
  if (roleOf(p) !== "P") return false;
  let wide = 0;
  let other = 0;
  for (const l of textLeaves(p)) {
    const t = (l.text ?? "").replace(/\s+/g, "");
    const n = fixedWidthScriptUnits(t);
    wide += n;
    if (t.length > n && l.mono !== true) return false;
    other += t.length - n;
  }
  return other > wide;
}

/**
 * The children with each run of paragraphs set wholly in a monospaced font, two lines or more, as
 * one Code node: a listing whose every line the tags made a paragraph of its own.
 */
function listingsOfTypedParagraphs(children: readonly StructNode[]): StructNode[] {
  const out: StructNode[] = [];
  for (let i = 0; i < children.length;) {
    let j = i;
    while (j < children.length && isTypedParagraph(children[j])) j++;
    const run = children.slice(i, j);
    const breaks = run.reduce((n, p) => n + (nodeText(p).trim().match(/\n/g)?.length ?? 0), 0);
    if (run.length + breaks >= 2) {
      out.push({ role: "Code", children: run.flatMap((p) => p.children) });
      i = j;
    } else out.push(children[i++]);
  }
  return out;
}

/** Characters of a figure's text when it reads as prose (several sentences of real words). */
export function figureProseChars(figure: StructNode): number {
  const text = collapseWhiteSpace(nodeText(figure));
  if (text.length < PROSE_FIGURE_MIN_CHARS) return 0;
  const longWords = text.split(" ").filter((word) => LONG_WORD_RE.test(word)).length;
  const breaks = [...text.matchAll(SENTENCE_BREAK_RE)].length;
  return longWords >= PROSE_FIGURE_MIN_WORDS && breaks >= PROSE_FIGURE_MIN_BREAKS ? text.length : 0;
}

/** Runs of spaces to one, line breaks to spaces, no space before closing punctuation. */
function tidyParagraph(text: string): string {
  return joinUnspacedLines(text)
    .replace(/[ \t]+/g, " ")
    .replace(/\s*\n\s*/g, " ")
    .replace(PUNCT_SPACE_RE, "$1")
    .trim();
}

const byRows =
  <T>(key: (v: T) => [number, number]) =>
  (a: T, b: T) => {
    const [ya, xa] = key(a);
    const [yb, xb] = key(b);
    return Math.abs(ya - yb) > LAYOUT_PARAMS.rowKeyTol ? ya - yb : xa - xb;
  };

/** A paragraph's text with its scripts and the inline TeX carriers that sit on its lines spliced in. */
function paragraphText(w: PageWalk, node: StructNode): string {
  const box = nodeBox(node);
  const inside = box
    ? w.carriers.filter(
        (c) =>
          !c.display &&
          !w.usedCarriers.has(c) &&
          c.y >= box[1] - CARRIER_BOX_SLACK &&
          c.y <= box[1] + box[3] + CARRIER_BOX_SLACK,
      )
    : [];
  const texts = scriptedLeafTexts(node);
  if (inside.length === 0) return tidyParagraph(structInlineMarkdownWith(node, texts));
  for (const c of inside) w.usedCarriers.add(c);
  const pieces = node.children.map((child) => {
    const b = nodeBox(child);
    return { text: structInlineMarkdownWith(child, texts), x: b ? b[0] : 0, y: b ? b[1] + b[3] : 0 };
  });
  for (const c of inside) pieces.push({ text: ` $${c.tex}$ `, x: c.x, y: c.y });
  pieces.sort(byRows((p) => [p.y, p.x]));
  return tidyParagraph(pieces.map((p) => p.text).join(""));
}

/**
 * A code node's text with each line's indentation rebuilt: the printer draws an indented line as
 * a run that starts further right, without the spaces. Each line gets one space per character
 * width it starts right of the code's leftmost line.
 */
export function codeText(node: StructNode): { text: string; margin?: CodeMargin } {
  const leaves = textLeaves(node);
  // Per leaf, where each of its pieces between line breaks that opens a line of the code starts.
  const starts = new Map<StructNode, Array<LineStart | undefined>>();
  let atLineStart = true;
  for (const l of leaves) {
    const pieces = (l.text ?? "").split("\n");
    const xs = l.lineX ?? [];
    const ys = l.lineY ?? [];
    const first = pieces.length - xs.length;
    starts.set(
      l,
      pieces.map((p, k) =>
        (k > 0 || atLineStart) && k >= first && p.trim() !== "" ? { x: xs[k - first], y: ys[k - first] } : undefined,
      ),
    );
    if (pieces.length > 1 || (l.text ?? "").trim() !== "")
      atLineStart = pieces[pieces.length - 1].trim() === "" && pieces.length > 1;
  }
  const opened = [...starts.values()].flat().filter((s): s is LineStart => s !== undefined);
  const xs = opened.map((s) => s.x);
  const blanks = blankLinesBefore(opened);
  const singles = leaves.filter((l) => l.box && (l.text ?? "").trim() !== "" && !(l.text ?? "").trim().includes("\n"));
  const sizes = leaves.flatMap((l) => l.lineFs ?? []);
  const cw =
    singles.length > 0
      ? median(singles.map((l) => (l.box as Rect)[2] / [...(l.text ?? "").trim()].length))
      : MONO_ADVANCE_EM * median(sizes);
  if (xs.length === 0 || !(cw > 0)) return { text: nodeText(node) };
  const left = Math.min(...xs);
  const text = leaves
    .map((l) => {
      const at = starts.get(l) ?? [];
      return (l.text ?? "")
        .split("\n")
        .map((p, k) => {
          const start = at[k];
          return start === undefined ? p : "\n".repeat(blanks.get(start) ?? 0) + indentOf(start.x - left, cw) + p;
        })
        .join("\n");
    })
    .join("");
  return { text, margin: { left, cw } };
}

/** Where a line of code starts on the page. */
interface LineStart {
  x: number;
  y?: number;
}

/**
 * The blank lines before each line of a listing: the lines step down by the listing's lead, and
 * a blank line, which has no ink, shows as a step of two or more leads. The lead is the smallest
 * step, so a listing needs three lines of its own before any step counts.
 */
function blankLinesBefore(lines: readonly LineStart[]): Map<LineStart, number> {
  const out = new Map<LineStart, number>();
  const steps: Array<{ line: LineStart; step: number }> = [];
  for (let i = 1; i < lines.length; i++) {
    const [a, b] = [lines[i - 1].y, lines[i].y];
    if (a !== undefined && b !== undefined && b > a) steps.push({ line: lines[i], step: b - a });
  }
  if (steps.length < 2) return out;
  const lead = minOf(steps, (s) => s.step);
  for (const { line, step } of steps) {
    const n = Math.round(step / lead) - 1;
    if (n > 0 && step >= BLANK_LINE_STEP_LEADS * lead) out.set(line, n);
  }
  return out;
}

const indentOf = (dx: number, cw: number) => " ".repeat(Math.max(0, Math.round(dx / cw)));

function emitCode(w: PageWalk, node: StructNode): void {
  const { text, margin } = codeText(node);
  const code = tidyCodeText(text);
  if (emit(w, node, "para", "```\n" + code + "\n```", margin ? { margin } : {})) {
    w.stats.code = (w.stats.code ?? 0) + 1;
    w.stats.chars += code.length;
  }
}

function emitTablePart(w: PageWalk, node: StructNode): void {
  const prose: string[] = [];
  const md = renderTable(node, prose);
  if (md !== null) {
    if (emit(w, node, "table", md)) {
      w.stats.tables++;
      w.stats.chars += md.length;
    }
  } else if (prose.length > 0) {
    for (const text of prose) para(w, node, escapeBlockStarts(text), text.length);
  } else para(w, node, escapeBlockStarts(nodeText(node).trim()), 0);
}

function emitList(w: PageWalk, node: StructNode): void {
  const lines = renderList(node, 0);
  if (emit(w, node, "list", lines.join("\n"))) {
    w.stats.lists += lines.length;
    w.stats.chars += lines.join("").length;
  }
}

/** The alternative text of a figure, or of the figure it wraps (an image inside a figure element). */
function figureAlt(node: StructNode): string | undefined {
  if (node.alt !== undefined && node.alt.trim() !== "") return node.alt;
  for (const c of node.children) {
    if (roleOf(c) !== "Figure") continue;
    const inner = figureAlt(c);
    if (inner !== undefined) return inner;
  }
  return undefined;
}

function emitFigure(w: PageWalk, node: StructNode): void {
  const entry = w.images.find((im) => !w.takenImages.has(im));
  const d = collapseWhiteSpace(figureAlt(node) ?? nodeText(node));
  if (!entry && d === "") return;
  if (entry) w.takenImages.add(entry);
  for (const leaf of textLeaves(node)) w.used.add(leaf);
  w.blocks.push({
    type: "image",
    md: `![${d}]()`,
    page: w.page,
    rect: entry?.rect ?? nodeBox(node) ?? NO_RECT,
    alt: d,
    ...(entry ? { assetId: entry.id } : {}),
  });
  w.stats.images++;
  w.stats.miscastFigureChars = (w.stats.miscastFigureChars ?? 0) + figureProseChars(node);
}

function walkNode(w: PageWalk, node: StructNode): void {
  const role = roleOf(node);
  if (role === "#text") return;
  if (CONTAINER_ROLES.has(role)) {
    for (const c of listingsOfTypedParagraphs(node.children)) walkNode(w, c);
    return;
  }
  const heading = /^H([1-6])$/.exec(role);
  if (heading) {
    const level = Number(heading[1]);
    const pieces = splitMultiLineHeading(node);
    const parts = pieces ?? [
      { text: collapseWhiteSpace(structInlineMarkdownWith(node, scriptedLeafTexts(node))), demote: 0 },
    ];
    for (const p of parts) {
      if (p.text === "") continue;
      if (emit(w, node, "heading", renderHeading(Math.min(MAX_HEADING_LEVEL, level + p.demote), p.text))) {
        w.stats.headings++;
        w.stats.chars += p.text.length;
      }
    }
    return;
  }
  switch (role) {
    case "Table": {
      const segments = splitTableBanners(node);
      if (!segments) {
        emitTablePart(w, node);
        return;
      }
      for (const s of segments) {
        if (s.kind === "table") emitTablePart(w, s.node);
        else {
          const text = collapseWhiteSpace(structInlineMarkdown(s.node));
          if (text !== "") para(w, s.node, `**${text}**`, text.length);
        }
      }
      return;
    }
    case "L":
      for (const detached of detachMisparentedListItems(node, w.cuts)) emitList(w, detached);
      emitList(w, node);
      return;
    case "BlockQuote": {
      const text = collapseWhiteSpace(structInlineMarkdown(node));
      para(w, node, `> ${text}`, text.length);
      return;
    }
    case "Figure":
      emitFigure(w, node);
      return;
    case "Code":
      emitCode(w, node);
      return;
    case "P": {
      if (isCodeParagraph(node)) {
        emitCode(w, node);
        return;
      }
      const figures = node.children.filter((c) => roleOf(c) === "Figure");
      for (const f of figures) emitFigure(w, f);
      const rest = figures.length > 0 ? { ...node, children: node.children.filter((c) => !figures.includes(c)) } : node;
      const text = paragraphText(w, rest);
      para(w, rest, escapeBlockStarts(text), text.length);
      return;
    }
    case "Caption": {
      const text = collapseWhiteSpace(structInlineMarkdown(node));
      if (text !== "") para(w, node, `*${text}*`, text.length);
      return;
    }
    default:
      if (node.children.length > 0) for (const c of listingsOfTypedParagraphs(node.children)) walkNode(w, c);
      else {
        const text = nodeText(node).trim();
        para(w, node, escapeBlockStarts(text), text.length);
      }
  }
}

interface LeftoverLine {
  pieces: LeftoverPiece[];
  x0: number;
  x1: number;
  top: number;
  h: number;
  /** the bottom and the largest type size of its one-line pieces */
  bottom: number;
  fs: number;
}

/** A leaf's text on a leftover line, from x to x1, with the leaf's top, height and type size. */
interface LeftoverPiece {
  text: string;
  x: number;
  x1: number;
  y: number;
  h: number;
  fs: number;
}

/**
 * A leaf joins its line in x order: a script set lower than its base sorts after the whole line
 * and would otherwise land at the end of the formula. A leaf of several lines goes at the end.
 */
function addPiece(line: LeftoverLine, piece: LeftoverPiece): void {
  const at = piece.text.trim().includes("\n") ? -1 : line.pieces.findIndex((p) => p.x > piece.x);
  if (at < 0) line.pieces.push(piece);
  else line.pieces.splice(at, 0, piece);
}

/** The line's text: a space where a piece starts clearly right of the one before it. */
function leftoverLineText(line: LeftoverLine): string {
  return line.pieces
    .map((p, i) => (i > 0 && p.x > line.pieces[i - 1].x1 + LEFTOVER_SPACE_H * p.h ? " " : "") + p.text)
    .join("");
}

/**
 * A loose formula's subscript lies further below the line's top, which its highest superscript
 * may set, than the line tolerance: a smaller piece whose box lies mostly within the line's is
 * one of its scripts.
 */
function isScriptOfLine(line: LeftoverLine, piece: LeftoverPiece): boolean {
  if (piece.fs > BROWSER_SCRIPT_SHARE * line.fs) return false;
  const overlap = Math.min(piece.y + piece.h, line.bottom) - Math.max(piece.y, line.top);
  return overlap >= LEFTOVER_SCRIPT_OVERLAP * piece.h;
}

/** Text the walk did not place, joined into lines and paragraphs by position. */
function addLeftovers(w: PageWalk, root: StructNode): void {
  const leaves = textLeaves(root)
    .filter((l) => !w.used.has(l) && l.box && (l.text ?? "").trim() !== "")
    .sort(byRows((l) => [(l.box as Rect)[1], (l.box as Rect)[0]]));
  const lines: LeftoverLine[] = [];
  for (const leaf of leaves) {
    const [x, y, bw, bh] = leaf.box as Rect;
    const h = bh || SHARED_PARAMS.fallbackFontSize;
    const piece = { text: leaf.text ?? "", x, x1: x + bw, y, h, fs: leaf.lineFs?.[0] ?? h };
    const oneLine = !piece.text.trim().includes("\n");
    const line = lines[lines.length - 1];
    if (
      line &&
      (Math.abs(y - line.top) <= Math.max(LEFTOVER_LINE_MIN_TOL, LEFTOVER_LINE_TOL_H * h) ||
        (oneLine && isScriptOfLine(line, piece)))
    ) {
      addPiece(line, piece);
      line.x0 = Math.min(line.x0, x);
      line.x1 = Math.max(line.x1, x + bw);
      if (oneLine) {
        line.bottom = Math.max(line.bottom, y + h);
        line.fs = Math.max(line.fs, piece.fs);
      }
    } else lines.push({ pieces: [piece], x0: x, x1: x + bw, top: y, h, bottom: y + h, fs: oneLine ? piece.fs : 0 });
  }
  const paragraphs: LeftoverLine[][] = [];
  lines.forEach((line, i) => {
    const prev = lines[i - 1];
    if (!prev || line.top - prev.top > LEFTOVER_PARA_GAP_H * prev.h) paragraphs.push([line]);
    else paragraphs[paragraphs.length - 1].push(line);
  });
  for (const p of paragraphs) {
    const text = collapseWhiteSpace(joinUnspacedLines(p.map(leftoverLineText).join("\n")));
    if (text === "") continue;
    const x0 = minOf(p, (l) => l.x0);
    const x1 = maxOf(p, (l) => l.x1);
    const last = p[p.length - 1];
    const rect: Rect = [x0, p[0].top, x1 - x0, last.top + last.h - p[0].top];
    const formula = p.length === 1 ? leftoverFormula(p[0], text) : undefined;
    if (formula !== undefined) {
      w.blocks.push({ type: "formula", md: `$$${formula}$$`, page: w.page, rect });
      w.stats.formulas++;
      w.stats.chars += formula.length;
      continue;
    }
    w.blocks.push({ type: "para", md: text, page: w.page, rect });
    w.stats.paras++;
    w.stats.chars += text.length;
  }
}

/**
 * The TeX of a leftover line that is a formula, by the heuristic path's test and writing: a
 * display formula set by a browser is tagged as loose spans outside any paragraph. Its raised and
 * lowered smaller pieces become scripts; an equation number becomes its tag.
 */
function leftoverFormula(line: LeftoverLine, text: string): string | undefined {
  if (line.pieces.some((p) => p.text.trim().includes("\n")) || !looksLikeMath(text)) return undefined;
  const items: TextItem[] = line.pieces.map((p) => ({
    str: p.text.trim(),
    x: p.x,
    y: p.y,
    w: p.x1 - p.x,
    h: p.h,
    fontSize: p.fs,
  }));
  const formula = displayFormulaTex(text, mathTextFromItems(items));
  return formula && formula.tex + formula.tag;
}

function addCarriersAndImages(w: PageWalk): void {
  const formula = (c: MathCarrier, md: string) => {
    w.blocks.push({ type: "formula", md, page: w.page, rect: [c.x, c.y, 0, 0] });
    w.stats.formulas++;
    w.stats.chars += c.tex.length;
  };
  for (const c of w.carriers) if (c.display) formula(c, `$$${c.tex}$$`);
  for (const c of w.carriers) if (!c.display && !w.usedCarriers.has(c)) formula(c, `$${c.tex}$`);
  for (const im of w.images) {
    // Rendered crops of drawn figures stand only for a figure that claims them.
    if (w.takenImages.has(im) || im.id.startsWith("vec-")) continue;
    w.blocks.push({ type: "image", md: "![image]()", page: w.page, rect: im.rect, assetId: im.id });
    w.stats.images++;
  }
}

function columnCuts(record: PageRecord | undefined): number[] {
  if (!record) return [];
  const items = record.items.filter((it) => !isBlankItem(it));
  if (items.length < MIN_COLUMN_ITEMS) return [];
  const cuts = detectColumns(items, record.width, record.height, record.ruleSegs);
  if (cuts.length >= 2) return cuts;
  const g = detectGutter(items, record.width, record.height);
  return g ? [g.x] : [];
}

/**
 * The page's blocks from the heuristic path, headings and list items written as its renderer writes
 * them; an image keeps its caption with the block, as the walk's figures do. The page's footnotes
 * come along, each label that the document already uses renamed to a free one.
 */
function rebuildPage(
  record: PageRecord,
  labels: NoteLabels,
): { blocks: WalkBlock[]; stats: AssemblyStats; definitions: FootnoteDefinition[] } {
  const result = buildMarkdown([record]);
  return { ...takeHeuristicBlocks(result.blocks, result.footnoteDefinitions ?? [], labels), stats: result.stats };
}

/** Heuristic blocks as this path's blocks, with their definitions under free labels. */
function takeHeuristicBlocks(
  source: readonly MarkdownBlock[],
  notes: readonly FootnoteDefinition[],
  labels: NoteLabels,
): { blocks: WalkBlock[]; definitions: FootnoteDefinition[] } {
  const renamed = new Map<string, string>();
  const definitions = notes.map((d) => {
    const label = takeLabel(labels, d.label);
    renamed.set(d.label, label);
    return label === d.label ? d : { label, def: `[^${label}]` + d.def.slice(`[^${d.label}]`.length) };
  });
  const relabel = (md: string) =>
    md.replace(FOOTNOTE_REF_RE, (ref, label: string) => {
      const to = renamed.get(label);
      return to === undefined ? ref : `[^${to}]`;
    });
  const blocks = source.map((b): WalkBlock => ({
    type: b.type,
    md: relabel(b.type === "heading" || b.type === "list" ? renderBlock(b) : b.md),
    page: b.page,
    rect: b.rect,
    ...(b.caption !== undefined ? { alt: b.caption } : {}),
    ...(b.assetId !== undefined ? { assetId: b.assetId } : {}),
  }));
  return { blocks, definitions };
}

/** The heuristic path's reading of the document: its blocks by page and its footnotes. */
interface HeuristicReading {
  byPage: Map<number, MarkdownBlock[]>;
  definitions: FootnoteDefinition[];
}

/**
 * The whole document read by the heuristic path, so that what it takes for running furniture is
 * furniture here too. It runs over copies of the page records: it prunes their items, and the
 * walk of the later pages still reads them.
 */
function heuristicReading(records: readonly PageRecord[]): HeuristicReading {
  const result = buildMarkdown(records.map((r) => ({ ...r })));
  const byPage = new Map<number, MarkdownBlock[]>();
  for (const b of result.blocks) {
    const list = byPage.get(b.page);
    if (list) list.push(b);
    else byPage.set(b.page, [b]);
  }
  return { byPage, definitions: result.footnoteDefinitions ?? [] };
}

/**
 * Whether the heuristic reading of the page keeps more of it than its tagged blocks do. The
 * document's heuristic reading is made only when a page could lose to it.
 */
function heuristicPageIsBetter(
  record: PageRecord,
  ours: readonly WalkBlock[],
  definitions: readonly FootnoteDefinition[],
  readAll: () => HeuristicReading,
): boolean {
  const tagged = measurePage(record, { blocks: ours, definitions });
  if (!taggedPageMayBeWorse(tagged)) return false;
  const heuristic = readAll();
  const theirs = takeHeuristicBlocks(heuristic.byPage.get(record.index) ?? [], [], newNoteLabels()).blocks;
  return taggedPageIsWorse(tagged, measurePage(record, { blocks: theirs, definitions: heuristic.definitions }));
}

/**
 * The heuristic reading of one page in place of its tagged blocks. The notes that only those
 * tagged blocks referred to go, and their labels are free again; the page's heuristic notes come
 * along under free labels.
 */
function adoptHeuristicPage(
  record: PageRecord,
  heuristic: HeuristicReading,
  ours: readonly WalkBlock[],
  definitions: FootnoteDefinition[],
  earlier: readonly MarkdownBlock[],
  labels: NoteLabels,
): { blocks: WalkBlock[]; stats: Record<(typeof COUNTED)[number], number>; definitions: FootnoteDefinition[] } {
  const stillReferred = noteReferences(earlier);
  for (const label of noteReferences(ours)) {
    if (stillReferred.has(label)) continue;
    const at = definitions.findIndex((d) => d.label === label);
    if (at >= 0) definitions.splice(at, 1);
    labels.used.delete(label);
  }
  const theirs = heuristic.byPage.get(record.index) ?? [];
  const refs = noteReferences(theirs);
  const taken = takeHeuristicBlocks(
    theirs,
    heuristic.definitions.filter((d) => refs.has(d.label)),
    labels,
  );
  const { blocks } = taken;
  const count = (type: BlockType) => blocks.filter((b) => b.type === type).length;
  const stats = {
    headings: count("heading"),
    tables: count("table"),
    lists: blocks.filter((b) => b.type === "list").reduce((n, b) => n + b.md.split("\n").length, 0),
    paras: count("para"),
    formulas: count("formula"),
    images: count("image"),
    chars: blocks.reduce((n, b) => n + (b.type === "image" ? 0 : b.md.length), 0),
  };
  return { blocks, stats, definitions: taken.definitions };
}

/** Link annotations over the blocks' text become Markdown links; web addresses outside code become autolinks. */
function addLinks(blocks: MarkdownBlock[], recordsByPage: ReadonlyMap<number, PageRecord> | undefined): void {
  if (recordsByPage) linkAnnotationsToMarkdown(blocks, [...recordsByPage.values()]);
  for (const b of blocks) finishBlockText(b);
}

/** Numbers the image blocks that have an asset and points their Markdown at it. */
function assignImageAssetPaths(blocks: MarkdownBlock[]): void {
  let n = 0;
  for (const b of blocks) {
    if (b.type !== "image" || b.assetId === undefined) continue;
    n++;
    b.assetPath = `images/image-${n}.png`;
    const alt = (b.caption ?? `image-${n}`).replace(/[[\]]/g, "");
    b.md = `![${alt}](${b.assetPath})`;
  }
}
