// Block emission: one walk over the classified lines that collects paragraphs and writes headings,
// list items, code, formulas and tables of contents as blocks; table lines go to the table runs.
import { isMalformedTex, unicodeToTex } from "../layout/math-tex";
import { appendAll, maxOf, maxValue, median, midX, minOf, minValue, weightedMedian } from "../shared/geometry";
import { breaksWordAcross, collapseWhiteSpace, foldTypography, isBlankItem, joinLines } from "../shared/text-folding";
import { linesRect } from "../layout/table-inference";
import { weightedFontSize } from "../layout/font-sizes";
import type { Line } from "../layout/types";
import { fixedWidthScriptUnits } from "../shared/scripts";
import type { TextItem } from "../extract/types";
import { dollarsMarkdown, emphasisAcrossLines, lineMarkdownTexts } from "./inline-markdown";
import {
  BIBLIOGRAPHY_ENTRY_RE,
  BULLET_MARKER_RE,
  CJK_ENUMERATION_RE,
  CLOSING_PUNCT_END_RE,
  cjkCount,
  countMatches,
  EQUATION_NUMBER_RE,
  isAllCapsText,
  isTocContinuationText,
  leaderlessTocEntry,
  LIST_MARKER_RE,
  OPEN_LEADER_END_RE,
  PAGE_DIGIT,
  looksLikeCitation,
  isNumberedHeadingText,
  parseTocEntries,
  SENTENCE_END_RE,
  LOWER_LATIN1_START_RE,
  LOWER_START_RE,
  SUB_ITEM_MARKER_RE,
  TOC_ENTRY_RE,
  TOC_LINE_RE,
  type TocParse,
} from "../shared/patterns";
import { columnAt, isSetFromRight, readingSpan, usualLineGap } from "./text-columns";
import { flushParagraph, newEmissionState, scriptedText } from "./emission-state";
import { isCentredLine } from "./heading-cues";
import {
  isLeaderlessTocEntry,
  isLoneLineNumber,
  itemsAfterLineNumber,
  leadingNumberItem,
  tocLineText,
} from "./classify";
import { emitTableRun, pullTableHeaderLines } from "./table-runs";
import type { AssemblyContext, ClassifiedLine, EmissionState, MarkdownBlock, TextColumnGeometry } from "./types";

const TOC_PULL_FS = 0.5;
const CAPS_LINE_MAX_LEN = 40;
// Label-and-number lines.
const GROUP_GAP_FS = 3;
const LABEL_NUMBER_MAX_LEN = 12;
// Size change between lines of a paragraph, × d.
const TEXT_FS_STEP = 0.08;
const TEXT_FS_STEP_OCR = 0.2;
// Soft breaks inside one column.
const NEGATIVE_GAP_FS = -0.3;
const INDENT_CJK_FS = 1.5;
const INDENT_FS = 0.8;
const INDENT_MAX_FS = 4.5;
const FULL_LINE_SPACES = 1.5;
const JUSTIFIED_GAP_LEADS = 1.6;
const FULL_GAP_LEADS = 3.5;
const FULL_GAP_MIN_FS = 0.35;
const RAGGED_GAP_LEADS = 1.8;
const FREE_GAP_MEDIANS = 1.6;
const FREE_GAP_MIN_FS = 1.4;
const FREE_GAP_MAX_FS = 3;
const FOOTNOTE_NUMBER_END_RE = /[\s,;·•]*\d{1,3}$/;
// An index entry ends in its last page number; a list of pages that wraps ends its line in a comma.
const INDEX_ENTRY_END_RE = new RegExp(String.raw`${PAGE_DIGIT}\s*$`);
// Two or more spaced dots at a line's end.
const LEADER_END_RE = /[.…·][ \t]+[.…·][ \t]*$/u;
// The letter heading a group of an index's entries.
const INDEX_GROUP_RE = /^\s*\p{Lu}\s*$/u;
// Headings.
const HEADING_GAP_FS = 1.4;
const HEADING_ALIGN_FS = 2;
const HEADING_EDGE_FS = 0.3;
// × the heading's size: how far apart two lines' centres may stand and be centred on one axis.
const HEADING_AXIS_FS = 0.5;
// A section's number before its title: "2.7 ", "A.2 " (an appendix's), "IV. ", "§ 3 ".
const SECTION_NUMBER_PREFIX_RE = /^\s*(?:\d+(?:\.\d+)*\.?|[A-Z](?:\.\d+)+\.?|[IVX]{1,5}\.|§\s*\d+)\s+/;
const HEADING_SIZE_TOL = 0.6;
const HEADING_SIZE_TOL_SHARE = 0.06;
const HUGE_HEADING_D = 2.5;
const HUGE_HEADING_GAP_FS = 0.6;
// Share of bold characters that makes a heading bold for its level.
const BOLD_HEADING_SHARE = 0.5;
// List items.
const LIST_GAP_FS = 2;
const LIST_INDENT_MIN_FS = 0.6;
const LIST_INDENT_MAX_FS = 4;
const LIST_SIZE_D = 0.12;
// How far (× size) left of the edge the first of an item's wrapped lines sets the others may start.
const LIST_HANG_TOL_FS = 0.5;
// Code.
const CODE_PUNCT_RE = /[{}();=<>[\]]|\/\/|->|:=/g;
const CODE_MIN_MARKS_MULTI = 2;
const CODE_MIN_MARKS_SINGLE = 3;
// Three lines stacked one under the other are a listing by their shape alone: shell sessions hold
// little punctuation. Lines set apart by blank lines (a column of terms) are not.
const CODE_SHAPE_MIN_STACKED = 2;
// The character pitch of a face whose items cannot be measured, × font size.
const CODE_PITCH_FS = 0.6;
// Measures of the grid disagree when they range over more than 15 % of their median (at least
// three measures).
const GRID_SPREAD_SHARE = 0.15;
const GRID_SPREAD_MIN_VALUES = 3;
// Runs whose size differs from the listing's by more than this share are no measure of its grid.
const GRID_SIZE_SHARE = 0.05;
// The font size of a line that has none, in pt.
const DEFAULT_CODE_FS = 10;
// The narrowest pitch taken as measured, × font size.
const CODE_MIN_PITCH_FS = 0.2;
// The column width is searched from 0.95 to 1.1 times the glyph pitch.
const COLUMN_FIT_MIN = 0.95;
const COLUMN_FIT_MAX = 1.1;
const COLUMN_FIT_STEPS = 60;
const COLUMN_FIT_EPS = 1e-6;
// A gap between items of half a column or more is a blank, × column width.
const CODE_GAP_CELLS = 0.5;
const CODE_BLANK_GAP_FS = 1.2;
// Formulas.
const RICH_MATH_RE = /[\^_]\{|\\frac|\\sqrt/;

/** Cells with a letter or digit and two characters, grouped where a wide gap separates them. */
function cellGroups(l: Line): { groups: number; cells: string[] } {
  const cells = l.cells.filter((c) => /[\p{L}\p{N}]/u.test(c.text) && c.text.trim().length >= 2);
  let groups = 0;
  let prevEnd: number | null = null;
  for (const c of cells) {
    if (prevEnd === null || c.x0 - prevEnd >= GROUP_GAP_FS * l.fontSize) groups++;
    prevEnd = c.x1;
  }
  return { groups, cells: cells.map((c) => c.text.trim()) };
}

function isLabelNumberLine(l: Line): boolean {
  const { groups, cells } = cellGroups(l);
  if (groups < 2 || cjkCount(l.text) >= 2 || cells.length < 2) return false;
  const last = cells[cells.length - 1];
  return last.length >= 1 && last.length <= LABEL_NUMBER_MAX_LEN && /\d/.test(last);
}

// × the size: how far apart the parts of two entry rows may start and still be one column's.
const ENTRY_ALIGN_FS = 1;

/**
 * Two lines each set as one token and its text, both parts starting where the other line's do
 * ("+  Plus, unary or binary" over "!  Unary not"): rows of a table of entries, each its own. A
 * text of words says so; two columns of single words are a word list, read as it stands.
 */
function areEntryRows(l: Line, v: Line): boolean {
  // Chinese and Japanese prose has no word spaces to tell a text of words by: a margin label
  // beside a paragraph's lines would split it.
  if (l.cells.length !== 2 || v.cells.length !== 2 || cjkCount(l.text) >= 2) return false;
  const tol = ENTRY_ALIGN_FS * l.fontSize;
  return (
    [l, v].every((r) => !/\s/.test(r.cells[0].text.trim())) &&
    [l, v].some((r) => /\s/.test(r.cells[1].text.trim())) &&
    Math.abs(l.cells[0].x0 - v.cells[0].x0) < tol &&
    Math.abs(l.cells[1].x0 - v.cells[1].x0) < tol
  );
}

const endsSentence = (text: string): boolean => SENTENCE_END_RE.test(text);

/** Every inked item of the line is italic: after a sentence end, a run-in head that opens a paragraph. */
function isItalicLine(l: Line): boolean {
  const inked = l.items.filter((it) => it.str.trim() !== "");
  return inked.length > 0 && inked.every((it) => it.italic === true);
}

// × the size: a line this close under another, overlapping it, is the next line of its block.
const UNDER_GAP_FS = 0.6;

/** Whether `l` stands right under `v` and across the same stretch; a line of another column stands beside it. */
function setUnder(v: Line, l: Line): boolean {
  const gap = l.yTop - v.yBot;
  const a = readingSpan(v);
  const b = readingSpan(l);
  const overlap = Math.min(a.x1, b.x1) - Math.max(a.x0, b.x0);
  return (
    v.page === l.page &&
    gap >= 0 &&
    gap <= UNDER_GAP_FS * l.fontSize &&
    overlap >= 0.5 * Math.min(a.x1 - a.x0, b.x1 - b.x0)
  );
}

/** Whether the paragraph must end before x, by the hard rules; reports a move into a column further right. */
function hardBreak(x: ClassifiedLine, v: Line, first: Line, ctx: AssemblyContext): { brk: boolean; wrapFrom?: number } {
  const l = x.l;
  const d = ctx.bodyFontSize;
  if (l.page !== v.page && (endsSentence(v.text) || !LOWER_LATIN1_START_RE.test(l.text))) return { brk: true };
  if (ctx.shortLines.has(l) || ctx.shortLines.has(v)) return { brk: true };
  const cols = ctx.columns.get(l.page);
  // A paragraph is set one way: a line set the other way starts another.
  if (isSetFromRight(l) !== isSetFromRight(v)) return { brk: true };
  if (cols && cols.length >= 2 && v.page === l.page) {
    const cv = columnAt(cols, readingSpan(v).x0);
    const cx = columnAt(cols, readingSpan(l).x0);
    // A word broken at a line's end goes on in the line under it, whatever column its edge falls in.
    const brokenWord = setUnder(v, l) && breaksWordAcross(v.text.trim(), l.text.trim());
    if (cv && cx && cv !== cx && !brokenWord)
      return cv.left < cx.left ? { brk: true, wrapFrom: cv.left } : { brk: true };
  }
  if (l.regionStart) return { brk: true };
  if (
    v.page === l.page &&
    !isAllCapsText(l.text) &&
    cjkCount(v.text) < 2 &&
    isAllCapsText(v.text) &&
    v.text.length <= CAPS_LINE_MAX_LEN &&
    !endsSentence(v.text)
  ) {
    return { brk: true };
  }
  // A label and its value stand alone, unless the label part is the rest of the sentence above
  // ("…cause the typeset material to" over "extend beyond the edge of the galley.  Default: 0pt").
  const readsOn = !endsSentence(v.text) && LOWER_LATIN1_START_RE.test(l.text);
  if ((isLabelNumberLine(l) && !readsOn) || isLabelNumberLine(v)) return { brk: true };
  // An entry's text may wrap under itself before the next entry.
  if (v.page === l.page && (areEntryRows(l, v) || (first.page === l.page && areEntryRows(l, first)))) {
    return { brk: true };
  }
  // Contents entries set without leaders stand one to a paragraph, as those with leaders do; so
  // does one whose page numbers wrap onto the line after its leader.
  if (isLeaderlessTocEntry(l) || isLeaderlessTocEntry(v) || OPEN_LEADER_END_RE.test(l.text)) return { brk: true };
  // Index entries and the letters over their groups stand one to a paragraph, as contents entries do.
  if (ctx.indexPages.has(v.page) && (INDEX_ENTRY_END_RE.test(v.text) || INDEX_GROUP_RE.test(v.text))) {
    return { brk: true };
  }
  if (x.kind !== "body") return { brk: true };
  if (BIBLIOGRAPHY_ENTRY_RE.test(l.text)) return { brk: true };
  const step = (ctx.ocrPages.has(l.page) ? TEXT_FS_STEP_OCR : TEXT_FS_STEP) * d;
  if (Math.abs(l.textFs - v.textFs) > step && !runsOnInProse(v, l, step)) return { brk: true };
  if (CJK_ENUMERATION_RE.test(l.text)) return { brk: true };
  if (endsSentence(v.text) && isItalicLine(l) && !isItalicLine(v)) return { brk: true };
  return { brk: false };
}

// A hanging indent, × the size: how far a paragraph's later lines may hang in from its first.
const HANG_MIN_FS = 0.5;
const HANG_MAX_FS = 4;
const HANG_TOL_FS = 0.3;

// × the size: a line that ends this far short of the paragraph's widest ends its entry.
const HANG_SHORT_FS = 3;
// × the size: the shortest first line of an entry where the page measures no column.
const HANG_FIRST_MIN_FS = 25;

/**
 * Whether `l` goes back to the edge the paragraph's first line starts at, under lines that all
 * hang in from it, after one that ends a sentence or stops short: entries set with a hanging
 * indent (a reference list), `l` the next one's start. A term set out in the margin, its text run
 * on under it, and lines numbered in the margin have the same shape, their sentences running on.
 */
function opensNextHangingEntry(
  l: Line,
  pending: readonly Line[],
  vEnds: boolean,
  col: TextColumnGeometry | undefined,
): boolean {
  if (pending.length < 2 || pending.some((p) => p.page !== l.page)) return false;
  const f = l.fontSize;
  const v = pending[pending.length - 1];
  // An entry's first line wraps: it runs to the column's edge, or where no column is measured,
  // is as long as a column's lines. Pieces of a formula set one under the other are not.
  const first = readingSpan(pending[0]);
  if (col ? first.x1 < col.right - HANG_SHORT_FS * f : first.x1 - first.x0 < HANG_FIRST_MIN_FS * f) return false;
  if (!vEnds && v.x1 > maxOf(pending, (p) => p.x1) - HANG_SHORT_FS * f) return false;
  if (itemsAfterLineNumber(l) !== undefined) return false;
  const edge = readingSpan(pending[0]).x0;
  const hang = readingSpan(pending[1]).x0;
  return (
    Math.abs(readingSpan(l).x0 - edge) < HANG_TOL_FS * f &&
    hang - edge > HANG_MIN_FS * f &&
    hang - edge < HANG_MAX_FS * f &&
    pending.slice(2).every((p) => Math.abs(readingSpan(p).x0 - hang) < HANG_TOL_FS * f)
  );
}

/**
 * Whether a sentence runs on from `v` into `l` in text of one size, though typewriter words set
 * smaller in either line change its measured size: `v` ends in running text, not a typed command.
 */
function runsOnInProse(v: Line, l: Line, step: number): boolean {
  if (endsSentence(v.text) || l.monoRatio === 1 || v.monoRatio === 1) return false;
  const last = v.items.findLast((it) => !isBlankItem(it));
  return last !== undefined && !last.mono && Math.abs(proseFs(l) - proseFs(v)) <= step;
}

/**
 * The size of a line's text outside its typewriter runs: a document may scale its typewriter face
 * down to match its text face, so a line mostly of names and commands is of its paragraph's size.
 */
function proseFs(l: Line): number {
  if (l.monoRatio === 0) return l.textFs;
  const inked = l.items.filter((it) => !isBlankItem(it));
  const prose = inked.filter((it) => !it.mono);
  if (prose.length === 0) return l.textFs;
  const fs = weightedFontSize(prose);
  return weightedFontSize(inked.filter((it) => it.mono)) < fs ? fs : l.textFs;
}

/** Whether a line of the same column and kind still starts a new paragraph. */
function softBreak(l: Line, pending: readonly Line[], ctx: AssemblyContext): boolean {
  const v = pending[pending.length - 1];
  const f = l.fontSize;
  const g = l.yTop - v.yBot;
  const ls = readingSpan(l);
  const col = columnAt(ctx.columns.get(l.page), ls.x0);
  const indent = ls.x0 - (col ? col.left : minOf(pending, (p) => readingSpan(p).x0));
  const t = (cjkCount(l.text) >= 2 ? INDENT_CJK_FS : INDENT_FS) * f;
  // on an index page, dots at a line's end are an entry's leader, its pages on the line under it
  let vEnds = endsSentence(v.text) && !(ctx.indexPages.has(v.page) && LEADER_END_RE.test(v.text));
  if (!vEnds && ctx.footnotes.footnoteMarks.has(v)) {
    const stripped = v.text.replace(FOOTNOTE_NUMBER_END_RE, "");
    vEnds = stripped.length < v.text.length && endsSentence(stripped);
  }
  const indented = g > NEGATIVE_GAP_FS * f && vEnds && indent > t && indent < INDENT_MAX_FS * f;
  if (indented || opensNextHangingEntry(l, pending, vEnds, col)) return true;
  if (col) {
    const full =
      cellGroups(v).groups < 2 &&
      cellGroups(l).groups < 2 &&
      col.soleRight === undefined &&
      readingSpan(v).x1 >= col.right - FULL_LINE_SPACES * col.spaceW;
    // A full line ends its paragraph only across a blank line's worth of white, in a justified
    // column too, where every line is full.
    if (full) return g > FULL_GAP_LEADS * Math.max(col.leadBase, FULL_GAP_MIN_FS * f);
    if (col.justified) return g > JUSTIFIED_GAP_LEADS * col.leadBase;
    return g > RAGGED_GAP_LEADS * col.leadBase;
  }
  const m = usualLineGap(pending, f);
  return g > Math.min(Math.max(FREE_GAP_MEDIANS * m, FREE_GAP_MIN_FS * f), FREE_GAP_MAX_FS * f);
}

function isTocPullable(v: Line, x: Line): boolean {
  return v.page === x.page && v.yBot - x.yTop <= TOC_PULL_FS * x.fontSize && isTocContinuationText(v.text);
}

/** The classified lines become blocks, in reading order. */
export function emitBlocks(lines: readonly ClassifiedLine[], ctx: AssemblyContext): MarkdownBlock[] {
  const state = newEmissionState();
  let i = 0;
  while (i < lines.length) {
    const x = lines[i];
    const l = x.l;
    if (l.boxedTableEaten) {
      i++;
      continue;
    }
    if (l.boxedTableMd !== undefined) {
      flushParagraph(state, ctx);
      state.blocks.push({
        type: "table",
        md: l.boxedTableMd,
        page: l.page,
        rect: l.boxedTableRect ?? linesRect([l]),
        lineStart: 0,
      });
      ctx.stats.tables++;
      ctx.stats.chars += l.boxedTableMd.length;
      i++;
      continue;
    }
    if (state.pendingParagraph.length > 0 && x.kind === "table" && !l.matrixRow) {
      pullTableHeaderLines(lines, i, state, ctx);
    }
    const pending = state.pendingParagraph;
    const v = pending[pending.length - 1];
    if (v === undefined) flushParagraph(state, ctx);
    else if (!(x.kind === "toc" && isTocPullable(v, l))) {
      const hard = hardBreak(x, v, pending[0], ctx);
      if (hard.brk) {
        flushParagraph(state, ctx);
        if (hard.wrapFrom !== undefined) state.wrapFromCol = hard.wrapFrom;
      } else if (softBreak(l, pending, ctx)) flushParagraph(state, ctx);
    }
    i = emitKind(lines, i, state, ctx);
  }
  flushParagraph(state, ctx);
  return state.blocks;
}

/** Handles the line at `i` by its kind; answers the index of the next line to look at. Changes `state`. */
function emitKind(lines: readonly ClassifiedLine[], i: number, state: EmissionState, ctx: AssemblyContext): number {
  switch (lines[i].kind) {
    case "heading":
      return emitHeading(lines, i, state, ctx);
    case "list":
      return emitListItem(lines, i, state, ctx);
    case "table":
      return emitTableRun(lines, i, state, ctx);
    case "code":
      return emitCode(lines, i, state, ctx);
    case "formula":
      emitFormula(lines[i].l, state, ctx);
      return i + 1;
    case "toc":
      return emitToc(lines, i, state, ctx);
    default:
      state.pendingParagraph.push(lines[i].l);
      return i + 1;
  }
}

/**
 * How far a numbered heading's title starts right of its number, estimated from the line's width
 * per character: a heading may hang its wrapped lines under its title (0 without a number).
 */
function sectionNumberWidth(l: Line): number {
  const m = SECTION_NUMBER_PREFIX_RE.exec(l.text);
  return m ? ((l.x1 - l.x0) * m[0].length) / Math.max(1, l.text.length) : 0;
}

const titleKey = (text: string): string => text.replace(/\s+/g, " ").trim().toLowerCase();
const contentsTitles = new WeakMap<readonly ClassifiedLine[], ReadonlySet<string>>();

/** The titles the document's contents list, one line an entry, as keys; read once per document. */
function listedTitles(lines: readonly ClassifiedLine[]): ReadonlySet<string> {
  let titles = contentsTitles.get(lines);
  if (!titles) {
    const found = new Set<string>();
    for (const c of lines) {
      if (c.kind !== "toc") continue;
      const title = TOC_LINE_RE.exec(c.l.text)?.[1] ?? leaderlessTocEntry(c.l.text)?.title;
      if (title !== undefined) found.add(titleKey(title));
    }
    contentsTitles.set(lines, (titles = found));
  }
  return titles;
}

/** Whether the contents list the heading taken so far and the next line as two entries. */
function listedApart(lines: readonly ClassifiedLine[], taken: readonly Line[], next: Line): boolean {
  const titles = listedTitles(lines);
  return titles.size > 0 && titles.has(titleKey(next.text)) && titles.has(titleKey(taken.map((t) => t.text).join(" ")));
}

/** A heading block from the line at `i` and the lines that continue it; answers the next index. Changes `state` and `ctx.stats`. */
function emitHeading(lines: readonly ClassifiedLine[], i: number, state: EmissionState, ctx: AssemblyContext): number {
  const x = lines[i].l;
  const d = ctx.bodyFontSize;
  const width = ctx.pageByIndex.get(x.page)?.width;
  const centred = isCentredLine(x, width);
  const hang = sectionNumberWidth(x);
  const taken = [x];
  let j = i + 1;
  while (!x.banner && j < lines.length) {
    const c = lines[j];
    const n = c.l;
    const last = taken[taken.length - 1];
    const gap = n.yTop - last.yBot;
    if (n.page !== x.page || gap >= HEADING_GAP_FS * last.fontSize || gap < -last.fontSize) break;
    if (isNumberedHeadingText(n.text)) break;
    if (n.banner) break;
    // A first line that fills a measure with even margins passes for centred; a wrapped line
    // under it that starts at its very edge, or under its title right of its number, goes on
    // left-aligned. A last line shorter than a left heading's first, at its very edge, is
    // left-aligned too, though in a right-hand column it may pass for centred on the page; so is
    // a line hung under a left heading's title, though it fills the measure as if centred.
    const sameEdge = Math.abs(n.x0 - x.x0) <= HEADING_EDGE_FS * x.fontSize;
    const near = (at: number): boolean => Math.abs(n.x0 - at) <= HEADING_ALIGN_FS * x.fontSize;
    const hangs = hang > 0 && near(x.x0 + hang);
    // A title centred in a text block that stands off the page's middle (a wide inner margin)
    // wraps on the block's axis, not the page's.
    const sameAxis = Math.abs(midX(n) - midX(last)) <= HEADING_AXIS_FS * x.fontSize;
    const aligned = centred
      ? isCentredLine(n, width) || sameEdge || hangs
      : (sameEdge && n.x1 - n.x0 < x.x1 - x.x0) || hangs || (!isCentredLine(n, width) && near(x.x0)) || sameAxis;
    if (!aligned) break;
    // The contents list both as entries of their own: two headings, not one heading's lines.
    if (listedApart(lines, taken, n)) break;
    const sameSize =
      c.kind === "heading" &&
      Math.abs(n.fontSize - x.fontSize) <= Math.max(HEADING_SIZE_TOL, HEADING_SIZE_TOL_SHARE * x.fontSize);
    const huge =
      c.kind === "heading" &&
      x.fontSize >= HUGE_HEADING_D * d &&
      n.fontSize >= HUGE_HEADING_D * d &&
      gap < HUGE_HEADING_GAP_FS * last.fontSize;
    const capsUnder =
      centred &&
      c.kind === "body" &&
      isAllCapsText(n.text) &&
      !CLOSING_PUNCT_END_RE.test(n.text) &&
      !looksLikeCitation(n.text) &&
      n.fontSize - x.fontSize <= HEADING_SIZE_TOL;
    if (!sameSize && !huge && !capsUnder) break;
    taken.push(n);
    j++;
  }
  // A heading breaks no word at a line's end: lines that a body line under them finishes a word
  // of are a paragraph's first lines, set bold.
  const next = lines[j]?.l;
  const end = taken[taken.length - 1];
  if (
    !x.banner &&
    lines[j]?.kind === "body" &&
    next.page === x.page &&
    next.yTop - end.yBot < HEADING_GAP_FS * end.fontSize &&
    breaksWordAcross(end.text.trim(), next.text.trim())
  ) {
    appendAll(state.pendingParagraph, taken);
    return j;
  }
  // A literal dollar in a heading would open a formula in Markdown readers, as in a paragraph.
  // Joined as paragraph lines are, so a word broken at a line's hyphen is whole again.
  const md = dollarsMarkdown(collapseWhiteSpace(joinLines(taken.map((t) => scriptedText(t, ctx)))));
  const fs = median(taken.map((t) => t.fontSize));
  const block: MarkdownBlock = {
    type: "heading",
    md,
    page: x.page,
    rect: linesRect(taken),
    lineStart: 0,
    level: 2,
    fs: fs === 0 ? x.fontSize : fs,
  };
  if (x.banner) block.bannerHeading = true;
  if (median(taken.map((t) => t.boldRatio)) >= BOLD_HEADING_SHARE) block.bold = true;
  state.blocks.push(block);
  ctx.stats.headings++;
  ctx.stats.chars += md.length;
  return j;
}

/**
 * Where an item's text starts after its marker: the next run's x, or the share of the run the
 * marker opens that the marker's characters take; none when the runs hold no such place.
 */
function textAfterMarkerX0(l: Line, marker: string): number | undefined {
  let want = marker.replace(/\s/g, "").length;
  if (want === 0) return undefined;
  for (let k = 0; k < l.items.length; k++) {
    const it = l.items[k];
    for (let c = 0; c < it.str.length; c++) {
      if (/\s/.test(it.str[c]) || --want > 0) continue;
      let t = c + 1;
      while (t < it.str.length && /\s/.test(it.str[t])) t++;
      if (t < it.str.length) return it.x + (it.w * t) / it.str.length;
      const next = l.items.slice(k + 1).find((o) => !isBlankItem(o));
      return next?.x;
    }
  }
  return undefined;
}

// × the size: the white above a line an item wraps to, at most; a paragraph's leading.
const WRAP_GAP_FS = 0.6;

/**
 * Whether `n`, right under the item line `last`, goes on with the item `x` whose bullet stands at the
 * paragraphs' indent and whose text wraps back to the column's left edge: `last` runs to the
 * column's right edge and `n` starts at its left, left of the bullet, where the item's first line
 * goes on in lower case or a broken word ends; once the item wraps so (`wrapX`), each line under
 * a full one at that edge is the item's. A paragraph after the list opens under a short line.
 */
function wrapsToColumnEdge(x: Line, last: Line, n: Line, wrapX: number | undefined, ctx: AssemblyContext): boolean {
  const marker = LIST_MARKER_RE.exec(x.text)?.[1] ?? "";
  if (n.page !== x.page || last.page !== x.page || !BULLET_MARKER_RE.test(marker) || isSetFromRight(x)) return false;
  const col = columnAt(ctx.columns.get(n.page), readingSpan(n).x0);
  const tol = LIST_HANG_TOL_FS * x.fontSize;
  const nx = readingSpan(n).x0;
  if (
    col === undefined ||
    Math.abs(nx - col.left) > tol ||
    nx > readingSpan(x).x0 - tol ||
    n.yTop - last.yBot > WRAP_GAP_FS * x.fontSize ||
    readingSpan(last).x1 < col.right - FULL_LINE_SPACES * col.spaceW
  )
    return false;
  if (wrapX !== undefined) return Math.abs(nx - wrapX) <= tol;
  return last === x && (LOWER_START_RE.test(n.text) || breaksWordAcross(last.text.trim(), n.text.trim()));
}

// × the size: how far left of a numbered line the line under it starts, and how near under it.
const RUN_IN_BACK_FS = 0.5;
const RUN_IN_GAP_FS = 1;

/**
 * Whether the list line at `i`, opened by a number or letter ("a. Syntax The argument of \cite
 * may be a single"), runs to its column's edge and its sentence goes on in lower case in the line
 * right under it, back left of the number: a paragraph's indented first line with a run-in head,
 * no item, whose text would hang at its own edge.
 */
function opensRunInParagraph(lines: readonly ClassifiedLine[], i: number, ctx: AssemblyContext): boolean {
  const l = lines[i].l;
  const next = lines[i + 1];
  if (next?.kind !== "body" || next.l.page !== l.page) return false;
  const m = LIST_MARKER_RE.exec(l.text);
  if (!m || BULLET_MARKER_RE.test(m[1]) || endsSentence(l.text.trim())) return false;
  const col = columnAt(ctx.columns.get(l.page), readingSpan(next.l).x0);
  const n = next.l;
  return (
    col !== undefined &&
    readingSpan(l).x1 >= col.right - FULL_LINE_SPACES * col.spaceW &&
    readingSpan(n).x0 < readingSpan(l).x0 - RUN_IN_BACK_FS * l.fontSize &&
    n.yTop - l.yBot < RUN_IN_GAP_FS * l.fontSize &&
    LOWER_START_RE.test(n.text)
  );
}

/** A list item from the line at `i` and its continuation lines; answers the next index. Changes `state` and `ctx.stats`. */
function emitListItem(lines: readonly ClassifiedLine[], i: number, state: EmissionState, ctx: AssemblyContext): number {
  const x = lines[i].l;
  if (opensRunInParagraph(lines, i, ctx)) {
    flushParagraph(state, ctx);
    state.pendingParagraph.push(x);
    return i + 1;
  }
  const m = LIST_MARKER_RE.exec(x.text);
  const cont: Line[] = [];
  const marker = (m ?? SUB_ITEM_MARKER_RE.exec(x.text))?.[0] ?? "";
  const textX0 = isSetFromRight(x) ? undefined : textAfterMarkerX0(x, marker);
  const leftOf = (l: Line): number | undefined => columnAt(ctx.columns.get(l.page), readingSpan(l).x0)?.left;
  // How far the lines of the page the item goes on to stand right of its first page's.
  let dx = 0;
  // The column's left edge, once the item's text wraps back to it past its bullet.
  let wrapX: number | undefined;
  let j = i + 1;
  while (j < lines.length) {
    const c = lines[j];
    const n = c.l;
    const last = cont[cont.length - 1] ?? x;
    if (c.kind !== "body") break;
    if (n.page !== last.page) {
      // An item broken mid-sentence by the page's end goes on at the top of the next page.
      const [from, to] = [leftOf(last), leftOf(n)];
      if (
        n.page !== last.page + 1 ||
        last.page !== x.page ||
        from === undefined ||
        to === undefined ||
        endsSentence(last.text.trim()) ||
        !LOWER_LATIN1_START_RE.test(n.text)
      ) {
        break;
      }
      dx = to - from;
    } else if (n.yTop - last.yBot >= LIST_GAP_FS * n.fontSize) {
      break;
    } else if (n.page !== x.page && endsSentence(last.text.trim()) && !LOWER_LATIN1_START_RE.test(n.text)) {
      // on the page it goes on to, the item's sentence is carried over, no more
      break;
    }
    const nx = readingSpan(n).x0 - (n.page === x.page ? 0 : dx);
    // A word broken at the item's line end goes on in the line under it, back at the bullet's
    // edge too, as an item set without a hanging indent wraps.
    const finishesWord =
      n.page === last.page &&
      breaksWordAcross(last.text.trim(), n.text.trim()) &&
      Math.abs(nx - readingSpan(x).x0) < LIST_HANG_TOL_FS * x.fontSize;
    const wraps = wrapsToColumnEdge(x, last, n, wrapX, ctx);
    if (wraps) wrapX ??= readingSpan(n).x0;
    if (
      !finishesWord &&
      !wraps &&
      (nx < readingSpan(x).x0 + LIST_INDENT_MIN_FS * x.fontSize ||
        nx > readingSpan(x).x0 + LIST_INDENT_MAX_FS * x.fontSize ||
        Math.abs(n.fontSize - x.fontSize) > LIST_SIZE_D * ctx.bodyFontSize ||
        // The item's lines hang at the edge its text starts at (a display or a sub-item may stand
        // further in); a line left of it starts the paragraph after the list.
        (cont.length > 0 && nx < (textX0 ?? readingSpan(cont[0]).x0) - LIST_HANG_TOL_FS * x.fontSize))
    ) {
      break;
    }
    cont.push(n);
    j++;
  }
  // A line back at the body's edge, left of the marker, that goes on in lower case continues the
  // line above it: that line and those after the last sentence end before it open the paragraph
  // after the list, their first line indented as far as the item's text.
  const after = lines[j];
  if (
    cont.length > 0 &&
    after?.kind === "body" &&
    after.l.page === x.page &&
    after.l.yTop - cont[cont.length - 1].yBot < LIST_GAP_FS * after.l.fontSize &&
    readingSpan(after.l).x0 < readingSpan(x).x0 - LIST_HANG_TOL_FS * x.fontSize &&
    LOWER_LATIN1_START_RE.test(after.l.text)
  ) {
    const opens = cont.findLastIndex(
      (l, k) => endsSentence((cont[k - 1] ?? x).text.trim()) && !LOWER_LATIN1_START_RE.test(l.text),
    );
    if (opens >= 0) {
      j -= cont.length - opens;
      cont.length = opens;
    }
  }
  // Its scripts as the paragraph's lines write them.
  const first = scriptedText(x, ctx)
    .replace(m ? LIST_MARKER_RE : SUB_ITEM_MARKER_RE, "")
    .trim();
  const md = joinLines(emphasisAcrossLines([first, ...lineMarkdownTexts(cont, ctx.footnotes.footnoteMarks)]));
  const rect = linesRect([x, ...cont]);
  // An item that wraps back to the column's edge stands where its first line does, as its level does.
  if (wrapX !== undefined) rect.splice(0, 3, x.x0, rect[1], rect[0] + rect[2] - x.x0);
  // The item's box holds its drawn bullet, so items marked by a drawing and by text line up.
  if (x.bulletX !== undefined && x.bulletX < rect[0])
    rect.splice(0, 3, x.bulletX, rect[1], rect[2] + rect[0] - x.bulletX);
  else if (x.bulletX !== undefined && x.bulletX > rect[0] + rect[2]) rect[2] = x.bulletX - rect[0];
  const block: MarkdownBlock = { type: "list", md, page: x.page, rect, lineStart: 0 };
  if (m && !BULLET_MARKER_RE.test(m[1])) block.marker = m[1];
  if (isSetFromRight(x)) block.fromRight = true;
  state.blocks.push(block);
  ctx.stats.lists++;
  ctx.stats.chars += md.length;
  return j;
}

/** A code block from the run of code lines at `i`; answers the next index. Changes `state` and `ctx.stats`. */
function emitCode(lines: readonly ClassifiedLine[], i: number, state: EmissionState, ctx: AssemblyContext): number {
  const page = lines[i].l.page;
  let j = i + 1;
  // A listing broken by a page break goes on at the top of the next page; the other side of a
  // side-by-side region is a listing of its own.
  while (
    j < lines.length &&
    lines[j].kind === "code" &&
    !lines[j].l.regionStart &&
    (lines[j].l.page === lines[j - 1].l.page || lines[j].l.page === lines[j - 1].l.page + 1)
  ) {
    j++;
  }
  const run = lines.slice(i, j).map((c) => c.l);
  const marks = countMatches(run.map((l) => l.text).join("\n"), CODE_PUNCT_RE);
  if (
    !isStackedListing(run) &&
    !isDisplayedLines(run, lines[i - 1], lines[j]) &&
    marks < (run.length >= 2 ? CODE_MIN_MARKS_MULTI : CODE_MIN_MARKS_SINGLE)
  ) {
    appendAll(state.pendingParagraph, run);
    return j;
  }
  const margins = pageMargins(lines);
  const numbered = numberedLines(run);
  const code = numbered?.map((n) => n.code) ?? run;
  const grid = monoGrid(code, margins);
  const left = pageLefts(code, grid, margins);
  const numberWidth = Math.max(0, ...(numbered ?? []).map((n) => n.number.length));
  const out: string[] = [];
  run.forEach((l, k) => {
    const prev = run[k - 1];
    // Measured at the code's size: a line that is its small number alone stands lower in its row.
    const size = Math.max(l.fontSize, prev?.fontSize ?? 0);
    if (prev && prev.page === l.page && l.yTop - prev.yBot > CODE_BLANK_GAP_FS * size) out.push("");
    const c = code[k];
    const text = c.items.length === 0 ? "" : codeLineText(c, left.get(c.page) ?? c.x0, grid);
    out.push(numbered ? `${numbered[k].number.padStart(numberWidth)} ${text}`.trimEnd() : text);
  });
  const body = out.join("\n");
  // The block stands where the listing starts; a part on the next page has its own coordinates.
  const rect = linesRect(run.filter((l) => l.page === page));
  state.blocks.push({ type: "para", md: "```\n" + body + "\n```", page, rect, lineStart: 0 });
  ctx.stats.paras++;
  ctx.stats.chars += body.length;
  return j;
}

/**
 * A listing whose every line starts with its number set smaller than the code: each line's number
 * and the line without it. The code's columns are counted from the code's own left edge, since
 * the numbers, in another size or face, span no whole number of the code's columns.
 */
function numberedLines(run: readonly Line[]): Array<{ number: string; code: Line }> | undefined {
  const out: Array<{ number: string; code: Line }> = [];
  for (const l of run) {
    const number = leadingNumberItem(l)?.str.trim();
    // An empty line of the listing is its number alone: no code, and no left edge to measure.
    if (number !== undefined && isLoneLineNumber(l)) {
      out.push({ number, code: { ...l, items: [], text: "", x0: Infinity } });
      continue;
    }
    const rest = itemsAfterLineNumber(l);
    const inked = rest?.filter((it) => it.str.trim() !== "") ?? [];
    if (number === undefined || rest === undefined || inked.length === 0) return undefined;
    const text = collapseWhiteSpace(foldTypography(rest.map((it) => it.str).join(""))).trim();
    out.push({ number, code: { ...l, items: rest, text, x0: minOf(inked, (it) => it.x) } });
  }
  return out;
}

// × the size: a line displayed apart stands this far right of the lines on either side of it.
const DISPLAY_INDENT_FS = 2;
const DISPLAYED_WORD_RE = /[\p{L}\p{N}]{2}/u;

/**
 * Typed lines set out on their own, indented past the running text above and below them on their
 * page (commands shown between two parts of a sentence): a listing, however plain.
 */
function isDisplayedLines(
  run: readonly Line[],
  above: ClassifiedLine | undefined,
  below: ClassifiedLine | undefined,
): boolean {
  // between two lines of running text, not among table rows or cells
  const prose = (c: ClassifiedLine | undefined): c is ClassifiedLine => c?.kind === "body" && c.l.cells.length <= 1;
  if (!prose(above) || !prose(below)) return false;
  const [before, after] = [above.l, below.l];
  // Text beside it on its rows makes it cells, not a display.
  if (before.yBot > run[0].yTop || after.yTop < run[run.length - 1].yBot) return false;
  return run.every((l) => {
    // a stray mark on a line of its own (a quote set low) is no command
    if (!DISPLAYED_WORD_RE.test(l.text)) return false;
    const indent = DISPLAY_INDENT_FS * l.fontSize;
    // short of the text's right edge: a label set flush right is no display
    const within = l.x1 <= Math.max(before.x1, after.x1) - indent;
    return within && [before, after].every((o) => o.page === l.page && l.x0 - o.x0 >= indent);
  });
}

/** Whether at least two of the lines follow the line before without a blank line between. */
function isStackedListing(run: readonly Line[]): boolean {
  let stacked = 0;
  for (let k = 1; k < run.length; k++) {
    const gap = run[k].yTop - run[k - 1].yBot;
    if (run[k].page === run[k - 1].page && gap <= CODE_BLANK_GAP_FS * run[k].fontSize) stacked++;
  }
  return stacked >= CODE_SHAPE_MIN_STACKED;
}

/**
 * The character grid of a listing, as shares of the font size: `glyph` the width of one glyph,
 * `pitch` the distance from one character to the next. Both are measured, since faces differ
 * (0.6 em, 0.525 em) and some typesetters space the glyphs of a listing out to a wider pitch.
 */
interface MonoGrid {
  glyph: number;
  /** From glyph to glyph inside one item. */
  pitch: number;
  /** From column to column across items, fitted to where the items start; × font size. */
  column: number;
  /** The pitch was measured on items without blanks, so blanks that take no room can be told. */
  measured: boolean;
  /** The measures agree: the face sets its characters on one grid. */
  regular: boolean;
}

/** Whether measures of one width disagree: they range over more than a share of their median. */
function isSpread(values: readonly number[]): boolean {
  if (values.length < GRID_SPREAD_MIN_VALUES) return false;
  return maxValue(values) - minValue(values) > GRID_SPREAD_SHARE * median(values);
}

const isBlankFree = (s: string): boolean => !/\s/.test(s);

function monoGrid(run: readonly Line[], margins: ReadonlyMap<number, number>): MonoGrid {
  // The monospace face's own items: line numbers beside a listing are often set in another face.
  const all = run.flatMap((l) => l.items).filter((it) => it.w > 0 && it.fontSize > 0 && it.str.trim() !== "");
  const typed = all.some((it) => it.mono) ? all.filter((it) => it.mono) : all;
  // ... and at the listing's own size: numbers set smaller in a face the library calls monospace
  // (TeX's digits) have a pitch of their own, which would take the blanks out of the code.
  const size = weightedFontSize(typed);
  // CJK characters take two columns of the grid, or a face of their own: they measure no pitch.
  const items = typed.filter((it) => Math.abs(it.fontSize - size) <= GRID_SIZE_SHARE * size && cjkCount(it.str) === 0);
  const solid = items.filter((it) => isBlankFree(it.str));
  const singles = solid.filter((it) => [...it.str].length === 1).map((it) => it.w / it.fontSize);
  const glyph = singles.length > 0 ? median(singles) : undefined;
  const long = solid.filter((it) => [...it.str].length >= 2);
  const pitches = long.map((it) => {
    const n = [...it.str].length;
    const w = it.w / it.fontSize;
    return glyph === undefined ? w / n : (w - glyph) / (n - 1);
  });
  const measured = pitches.length > 0;
  // Items that hold blanks measure the pitch too when none is without.
  const loose = items.map((it) => it.w / (it.fontSize * [...it.str].length));
  // A long item measures the pitch best: a single glyph of another width (an angle bracket of the
  // symbol face) skews a short one's measure most.
  const votes = long.map((it) => [...it.str].length - 1);
  const found = measured ? weightedMedian(pitches, votes) : loose.length > 0 ? median(loose) : (glyph ?? CODE_PITCH_FS);
  // Glyphs wider than their pitch (overprints, odd widths) measure nothing usable.
  const usable = Number.isFinite(found) && found >= CODE_MIN_PITCH_FS;
  const pitch = usable ? found : CODE_PITCH_FS;
  // A face called monospace whose glyphs differ in width has no grid to put the characters on.
  const regular = usable && !isSpread(pitches) && !isSpread(singles);
  const grid = {
    glyph: usable ? (glyph ?? pitch) : pitch,
    pitch,
    column: pitch,
    measured: regular && measured,
    regular,
  };
  return regular ? { ...grid, column: fittedColumn(run, grid, margins) } : grid;
}

/**
 * The column width that puts the items' starts nearest to whole columns, searched near the glyph
 * pitch: typesetters that space glyphs out place words on a grid slightly wider than the items say.
 */
function fittedColumn(run: readonly Line[], grid: MonoGrid, margins: ReadonlyMap<number, number>): number {
  const left = pageLefts(run, grid, margins);
  const offsets: number[] = [];
  for (const l of run) {
    const from = left.get(l.page) ?? l.x0;
    for (const it of l.items) {
      const b = itemBody(it, grid);
      if (b.str !== "" && b.x > from) offsets.push((b.x - from) / it.fontSize);
    }
  }
  let best = grid.pitch;
  let bestCost = Infinity;
  for (let k = 0; k <= COLUMN_FIT_STEPS; k++) {
    const p = grid.pitch * (COLUMN_FIT_MIN + ((COLUMN_FIT_MAX - COLUMN_FIT_MIN) * k) / COLUMN_FIT_STEPS);
    let cost = 0;
    for (const o of offsets) cost += (o / p - Math.round(o / p)) ** 2;
    // Ties go to the pitch the items measure.
    if (
      cost < bestCost - COLUMN_FIT_EPS ||
      (Math.abs(cost - bestCost) <= COLUMN_FIT_EPS && Math.abs(p - grid.pitch) < Math.abs(best - grid.pitch))
    ) {
      best = p;
      bestCost = Math.min(cost, bestCost);
    }
  }
  return best;
}

/**
 * An item's string without its leading blanks, and the x where that rest starts. Blanks inside it
 * that take no room on the grid are dropped: a text library reads glyphs spaced out to a wide
 * pitch as words with blanks between them.
 */
function itemBody(it: TextItem, grid: MonoGrid): { x: number; str: string } {
  let str = foldTypography(it.str);
  if (grid.measured && it.w > 0 && it.fontSize > 0 && /\S\s+\S/.test(str)) {
    // The width the item would have with its blanks and without them: the nearer one holds.
    const width = (n: number): number => (n - 1) * grid.pitch + grid.glyph;
    const w = it.w / it.fontSize;
    const solid = nonBlank(str);
    if (Math.abs(w - width([...solid].length)) < Math.abs(w - width([...str.trim()].length))) {
      const lead = str.length - str.trimStart().length;
      str = str.slice(0, lead) + solid;
    }
  }
  const body = str.trimStart();
  return { x: it.x + [...str.slice(0, str.length - body.length)].length * grid.pitch * it.fontSize, str: body };
}

// Once per list of lines: a document may hold many listings.
const marginsByList = new WeakMap<readonly ClassifiedLine[], Map<number, number>>();

/** The smallest left edge of the lines of each page, margin notes aside. */
function pageMargins(lines: readonly ClassifiedLine[]): ReadonlyMap<number, number> {
  let margins = marginsByList.get(lines);
  if (!margins) {
    margins = new Map();
    for (const c of lines)
      if (!c.l.marginNote) margins.set(c.l.page, Math.min(margins.get(c.l.page) ?? Infinity, c.l.x0));
    marginsByList.set(lines, margins);
  }
  return margins;
}

/**
 * Where the listing's columns start on each of its pages: where they start on its first page,
 * moved by the difference of the pages' text margins (facing pages have different margins), so
 * that a part on the next page keeps its indentation.
 */
function pageLefts(run: readonly Line[], grid: MonoGrid, margins: ReadonlyMap<number, number>): Map<number, number> {
  const first = run[0].page;
  const start = minOf(
    run.filter((l) => l.page === first),
    (l) => codeLineStart(l, grid),
  );
  const left = new Map<number, number>();
  for (const l of run) {
    if (left.has(l.page)) continue;
    const shift = (margins.get(l.page) ?? 0) - (margins.get(first) ?? 0);
    left.set(l.page, l.page === first ? start : start + shift);
  }
  return left;
}

function codeLineStart(l: Line, grid: MonoGrid): number {
  for (const it of l.items) {
    const b = itemBody(it, grid);
    if (b.str !== "") return b.x;
  }
  return l.x0;
}

const nonBlank = (s: string): string => s.replace(/\s+/g, "");

/** Columns a text takes on a listing's grid: a CJK or full-width character is as wide as two. */
const gridColumns = (s: string): number => [...s].length + [...s].filter((ch) => fixedWidthScriptUnits(ch) > 0).length;

/**
 * One line of a listing with its characters on the face's grid, so that indentation and the blanks
 * inside the line (aligned comments, padded columns) come back as they were typed.
 */
function codeLineText(l: Line, left: number, grid: MonoGrid): string {
  if (!grid.regular) return codeLineAsText(l, left, grid);
  let out = "";
  let column = 0;
  let end: number | undefined;
  // CJK characters are set in a face of their own, off the grid: past one, blanks are measured
  // from the gap to the item before.
  let offGrid = false;
  for (const it of l.items) {
    const b = itemBody(it, grid);
    if (b.str === "") continue;
    // Items of size 0 occur; they sit on the line's grid.
    const cell = grid.column * (it.fontSize > 0 ? it.fontSize : l.fontSize > 0 ? l.fontSize : DEFAULT_CODE_FS);
    let at =
      offGrid && end !== undefined
        ? column + Math.max(0, Math.round((b.x - end) / cell))
        : Math.max(0, Math.round((b.x - left) / cell));
    // A visible gap after the item before keeps a blank, off the grid too (line numbers in another face).
    if (end !== undefined && b.x - end > CODE_GAP_CELLS * cell) at = Math.max(at, column + 1);
    end = it.x + it.w;
    if (cjkCount(b.str) > 0) offGrid = true;
    if (at > column) {
      out += " ".repeat(at - column);
      column = at;
    }
    out += b.str;
    column += gridColumns(b.str);
  }
  out = out.trimEnd();
  // Items that do not spell the line's text (overprints, odd runs): its text at its indentation.
  return out === "" || nonBlank(out) !== nonBlank(l.text) ? codeLineAsText(l, left, grid) : out;
}

/** The line's own text after as many blanks as its indentation spans. */
function codeLineAsText(l: Line, left: number, grid: MonoGrid): string {
  const cell = grid.column * (l.fontSize > 0 ? l.fontSize : DEFAULT_CODE_FS);
  return " ".repeat(Math.max(0, Math.round((l.x0 - left) / cell))) + l.text;
}

/**
 * The TeX of a display formula and its equation-number tag (or ""), from a line's text and its
 * rebuilt scripts, fractions and roots (`mathText`), which win when it holds any; undefined when
 * the TeX would be malformed.
 */
export function displayFormulaTex(
  text: string,
  mathText: string | undefined,
): { tex: string; tag: string } | undefined {
  const rich = mathText !== undefined && RICH_MATH_RE.test(mathText);
  const source = rich ? (mathText as string) : text;
  const num = EQUATION_NUMBER_RE.exec(source);
  let body = (num ? source.slice(0, num.index) : source).trim();
  if (body === "") body = source;
  if (!rich) body = body.replace(/[{}_]/g, (c) => "\\" + c);
  const tex = unicodeToTex(body);
  if (isMalformedTex(tex)) return undefined;
  return { tex, tag: num ? ` \\tag{${num[0].replace(/[()\s]/g, "")}}` : "" };
}

/** A display formula block from one line. Changes `state` and `ctx.stats`. */
function emitFormula(l: Line, state: EmissionState, ctx: AssemblyContext): void {
  const formula = displayFormulaTex(l.text, l.mathText);
  const rect = linesRect([l]);
  if (!formula) {
    state.blocks.push({ type: "para", md: l.text, page: l.page, rect, lineStart: 0 });
    ctx.stats.paras++;
    ctx.stats.chars += l.text.length;
    return;
  }
  state.blocks.push({ type: "formula", md: `$$${formula.tex}${formula.tag}$$`, page: l.page, rect, lineStart: 0 });
  ctx.stats.formulas++;
  ctx.stats.chars += formula.tex.length;
}

/**
 * The entries of contents lines and the texts between them. A contents line that does not end in
 * a leader ends in an entry without one (its title before its page number), after any entries
 * with leaders that the line holds first.
 */
function tocEntriesOf(all: readonly Line[], tocLines: ReadonlySet<Line>): TocParse {
  const out: TocParse = { entries: [], leftover: [] };
  let run: string[] = [];
  const parseRun = (): void => {
    const p = parseTocEntries(run);
    appendAll(out.entries, p.entries);
    appendAll(out.leftover, p.leftover);
    run = [];
  };
  // The run's last texts that are contents lines ending in no entry: a wrapped title's first lines.
  let opening = 0;
  for (const l of all) {
    if (!tocLines.has(l) || TOC_LINE_RE.test(l.text)) {
      run.push(l.text);
      opening = 0;
      continue;
    }
    const text = tocLineText(l);
    const led = [...text.matchAll(TOC_ENTRY_RE)].at(-1);
    const cut = led ? led.index + led[0].length : 0;
    const e = leaderlessTocEntry(text.slice(cut));
    if (cut > 0) run.push(text.slice(0, e ? cut : undefined));
    if (e) {
      const first = cut === 0 ? run.splice(run.length - opening) : [];
      parseRun();
      out.entries.push(first.length > 0 ? { ...e, title: joinLines([...first, e.title]) } : e);
      opening = 0;
    } else if (cut === 0) {
      run.push(text);
      opening++;
    } else opening = 0;
  }
  parseRun();
  return out;
}

/** Table-of-contents lines from `i` on; answers the next index. Changes `state` and `ctx.stats`. */
function emitToc(lines: readonly ClassifiedLine[], i: number, state: EmissionState, ctx: AssemblyContext): number {
  const x = lines[i].l;
  const pending = state.pendingParagraph;
  let back = pending.length;
  while (back > 0 && isTocPullable(pending[back - 1], x)) back--;
  const pulled = pending.splice(back);
  // What stays of the paragraph comes before the contents, as on the page.
  flushParagraph(state, ctx);
  const taken: Line[] = [];
  let j = i;
  while (j < lines.length && lines[j].l.page === x.page) {
    const c = lines[j];
    if (c.kind === "toc") {
      taken.push(c.l);
      j++;
      continue;
    }
    if (c.kind !== "body" || !isTocContinuationText(c.l.text)) break;
    let k = j;
    while (
      k < lines.length &&
      lines[k].l.page === x.page &&
      lines[k].kind === "body" &&
      isTocContinuationText(lines[k].l.text)
    ) {
      k++;
    }
    if (k >= lines.length || lines[k].kind !== "toc" || lines[k].l.page !== x.page) break;
    appendAll(
      taken,
      lines.slice(j, k).map((c2) => c2.l),
    );
    j = k;
  }
  const all = [...pulled, ...taken];
  const { entries, leftover } = tocEntriesOf(
    all,
    new Set(
      lines
        .slice(i, j)
        .filter((c) => c.kind === "toc")
        .map((c) => c.l),
    ),
  );
  if (entries.length === 0 && leftover.length === 0) {
    appendAll(state.pendingParagraph, all);
    return j;
  }
  const rect = linesRect(all);
  const add = (md: string): void => {
    state.blocks.push({ type: "para", md, page: x.page, rect, lineStart: 0 });
    ctx.stats.paras++;
    ctx.stats.chars += md.length;
  };
  for (const t of leftover) add(t);
  for (const e of entries) add(`${e.title} — ${e.page}`);
  return j;
}
