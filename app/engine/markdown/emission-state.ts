// The state of the block emission walk and the writes every emitter shares: the paragraph being
// collected becomes a block, tables and paragraphs join the blocks with their counts, and lines
// pulled for a table that none took go back as a paragraph.
import { joinLines } from "../shared/text-folding";
import { linesRect } from "../layout/table-inference";
import type { Line } from "../layout/types";
import { emphasisAcrossLines, footnoteMarkedText, lineMarkdownTexts } from "./inline-markdown";
import { isQuotationText } from "./quotations";
import type { AssemblyContext, EmissionState, FootnoteMarks, MarkdownBlock } from "./types";

/** Ends a line inside a paragraph. */
export const HARD_BREAK = "  \n";

/**
 * A line's text with its scripts and its footnote references: a note's definition has no place
 * to show without the reference.
 */
export function scriptedText(l: Line, ctx: AssemblyContext): string {
  const marks = ctx.footnotes.footnoteMarks.get(l);
  return (marks && footnoteMarkedText(l, marks)) ?? l.richText ?? l.text;
}

// A paragraph's line that opens with a hash and a blank ("# \hfil would be appended") would read
// as a heading in Markdown, one that opens with ">" (a prompt: "> ?solve") as a quotation, one
// that opens with a bullet sign ("+ Plus", "* Multiplication") as a list item, a line of rules
// as a rule or a heading's underline: the sign is escaped. A number with a point is left as it
// stands: such a line is mostly an item that reads as one.
const BLOCK_START_RE = /^(?=#{1,6}(?:[ \t]|$)|>|[-+*](?:[ \t]|$)|([-*_=])(?:[ \t]*\1){2,}[ \t]*$)/gm;
export const escapeBlockStarts = (md: string): string => md.replace(BLOCK_START_RE, "\\");

export function newEmissionState(): EmissionState {
  return { blocks: [], pendingParagraph: [], pulledHeaderLines: [], pulledDataLines: [] };
}

/** The paragraph being collected becomes a block (quoted when it is a quotation). Changes `state`. */
export function flushParagraph(state: EmissionState, ctx: AssemblyContext): void {
  const lines = state.pendingParagraph;
  if (lines.length === 0) return;
  state.pendingParagraph = [];
  let text = escapeBlockStarts(joinLines(emphasisAcrossLines(lineMarkdownTexts(lines, ctx.footnotes.footnoteMarks))));
  if (text === "") return;
  if (isQuotationText(text)) text = text.replace(/^/gm, "> ");
  const block: MarkdownBlock = { type: "para", md: text, page: lines[0].page, rect: linesRect(lines), lineStart: 0 };
  if (state.wrapFromCol !== undefined) {
    block.wrapFromCol = state.wrapFromCol;
    delete state.wrapFromCol;
  }
  state.blocks.push(block);
  ctx.stats.paras++;
  ctx.stats.chars += text.length;
}

export function pushTable(
  state: EmissionState,
  ctx: AssemblyContext,
  md: string,
  from: readonly Line[],
  rect = linesRect(from),
) {
  state.blocks.push({ type: "table", md, page: from[0].page, rect, lineStart: 0 });
  ctx.stats.tables++;
  for (const l of from) ctx.stats.chars += l.text.length;
}

export function pushPara(
  state: EmissionState,
  ctx: AssemblyContext,
  md: string,
  from: readonly Line[],
  counted = true,
) {
  state.blocks.push({
    type: "para",
    md: escapeBlockStarts(md),
    page: from[0].page,
    rect: linesRect(from),
    lineStart: 0,
  });
  ctx.stats.paras++;
  if (counted) ctx.stats.chars += md.length;
}

/** Lines as one paragraph with a hard line break after each. */
export function pushHardBreakPara(state: EmissionState, ctx: AssemblyContext, from: readonly Line[]): void {
  const md = from.map((l) => scriptedText(l, ctx)).join(HARD_BREAK);
  if (md.trim() !== "") pushPara(state, ctx, md, from);
}

/**
 * Pulled lines no table took stay where they were printed: a paragraph just before the table,
 * never text that reappears after it. Changes `state`.
 */
export function emitUnusedPulled(state: EmissionState, ctx: AssemblyContext): void {
  const unused = [...state.pulledHeaderLines, ...state.pulledDataLines];
  state.pulledHeaderLines = [];
  state.pulledDataLines = [];
  if (unused.length > 0) pushHardBreakPara(state, ctx, unused);
}

/** Footnote marks of the given lines, for the grid of their cells. */
export function marksOf(
  lines: readonly Line[],
  ctx: AssemblyContext,
  carried?: ReadonlyMap<Line, Line>,
): FootnoteMarks {
  const all = ctx.footnotes.footnoteMarks;
  const out: FootnoteMarks = new Map();
  for (const l of lines) {
    const m = all.get(carried?.get(l) ?? l);
    if (m) out.set(l, m);
  }
  return out;
}
