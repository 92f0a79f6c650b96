// Markdown text to HTML for the rendered view: the engine's own dialect, block by block, with
// the source line of each block in `data-srcline` and the footnotes gathered at the end.
import type { RenderedFootnote } from "./types";
import { escapeHtml } from "./escape";
import { highlightFence } from "./highlight";
import { renderInline } from "./inline";
import { BULLET_ITEM_RE, HEADING_RE, isBlank, numberedItem, splitLines } from "./line-syntax";
import { texSourceSpan, typesetTex } from "./math";

export { MAX_LIST_NUMBER, isListNumber } from "./line-syntax";
export { escapeHtml, renderInline, texSourceSpan } from "./inline";
export { highlightCode, highlightFence, resolveLanguage } from "./highlight";
export { renderSourceView } from "./source-view";
export type { RenderedFootnote } from "./types";

export const FOOTNOTE_DEF_RE = /^\s*\[\^([\w*†‡§¶-]+)\]:\s*(.*)$/;
export const NUMERIC_CELL_RE = /^[-+]?[\d.,]+%?$|^—$|^-$/;

const MAX_LIST_LEVEL = 8;
const LIST_INDENT = 4;
const COMMENT_OPEN_RE = /^\s*<!--/;
const COMMENT_CLOSE = "-->";
const FENCE_OPEN_RE = /^\s*```+\s*(.*)$/;
const FENCE_CLOSE_RE = /^\s*```/;
const DISPLAY_MATH_LINE_RE = /^\$\$(.+?)\$\$$/;
const RULE_RE = /^\s*([-*_])\s*(\1\s*){2,}$/;
const QUOTE_RE = /^\s*>/;
const QUOTE_MARKER_RE = /^\s*>\s?/;
const TABLE_SEPARATOR_RE = /^\s*\|?\s*:?-{1,}:?\s*(\|\s*:?-{1,}:?\s*)+\|?\s*$/;
const CELL_BREAK_RE = /<br\s*\/?>/i;
const UNESCAPED_BAR_RE = /(?<!\\)\|/;
const FIGURE_RE = /^\s*!\[[^\]]*\]\([^)]*\)\s*$/;
const CAPTION_RE = /^\*[^*]+\*$|^_[^_]+_$/;
const HEADING_START_RE = /^(#{1,6})\s+/;
const HARD_BREAK_RE = / {2,}$/;
const ZERO_WIDTH_SPACE = "\u200B";
const BACK_LINK = "\u21A9\uFE0E";

export function isTableSeparator(line: string): boolean {
  return TABLE_SEPARATOR_RE.test(line);
}

/**
 * The cells of a table row. The engine writes a bar inside a cell as "\|", so an escaped bar
 * stays in its cell (as a plain bar) instead of cutting the row one cell too many.
 */
export function splitTableRow(line: string): string[] {
  let row = line.trim();
  if (row.startsWith("|")) row = row.slice(1);
  if (row.endsWith("|") && !row.endsWith("\\|")) row = row.slice(0, -1);
  return row.split(UNESCAPED_BAR_RE).map((c) => c.trim().replaceAll("\\|", "|"));
}

export function renderCell(text: string): string {
  if (!CELL_BREAK_RE.test(text)) return renderInline(text);
  return text
    .split(new RegExp(CELL_BREAK_RE.source, "gi"))
    .map((piece) => renderInline(piece.trim()))
    .join("<br>");
}

const isListItem = (line: string) => BULLET_ITEM_RE.test(line) || numberedItem(line) !== undefined;

/** Whether a line ends a paragraph by starting a block of its own. */
export function startsBlock(line: string, nextLine: string | undefined): boolean {
  return (
    HEADING_START_RE.test(line) ||
    FENCE_CLOSE_RE.test(line) ||
    QUOTE_RE.test(line) ||
    isListItem(line) ||
    line.trim() === "$$" ||
    (line.includes("|") && nextLine !== undefined && isTableSeparator(nextLine))
  );
}

function displayMath(tex: string, srcline: number): string {
  const typeset = typesetTex(tex, true);
  if (typeset === undefined)
    return `<pre class="md-pre" data-srcline="${srcline}"><code>${escapeHtml(tex)}</code></pre>`;
  return `<div class="md-eq" data-srcline="${srcline}">${typeset}${texSourceSpan(tex, true)}</div>`;
}

function codeBlock(code: string, info: string, srcline: number): string {
  const { lang, html } = highlightFence(code, info);
  const lines = html
    .split("\n")
    .map((piece) => `<span class="cl">${piece || ZERO_WIDTH_SPACE}</span>`)
    .join("");
  const open = lang ? `<code class="language-${escapeHtml(lang)}">` : "<code>";
  return `<pre class="md-pre" data-srcline="${srcline}">${open}${lines}</code></pre>`;
}

function tableCell(tag: "th" | "td", text: string): string {
  const cls = NUMERIC_CELL_RE.test(text) ? ' class="num"' : "";
  return `<${tag}${cls}>${renderCell(text)}</${tag}>`;
}

const tableRow = (tag: "th" | "td", line: string) =>
  `<tr>${splitTableRow(line)
    .map((c) => tableCell(tag, c))
    .join("")}</tr>`;

function listLevel(indent: string): number {
  const width = indent.replace(/\t/g, " ".repeat(LIST_INDENT)).length;
  return Math.min(MAX_LIST_LEVEL, Math.ceil(width / LIST_INDENT));
}

/** The footnotes section for these definitions; empty for none. */
export function footnotesSection(list: readonly RenderedFootnote[]): string {
  if (list.length === 0) return "";
  const notes = list.map(({ label, html }) => {
    const l = escapeHtml(label);
    const back = `<a class="md-fn-back" href="#fnref-${l}" aria-label="back to reference">${BACK_LINK}</a>`;
    return `<div class="md-fn" id="fn-${l}"><span class="md-fn-num">${l}.</span><span class="md-fn-text">${html} ${back}</span></div>`;
  });
  return `<hr class="md-fn-sep" /><section class="md-footnotes" aria-label="Footnotes">${notes.join("")}</section>`;
}

/** Calls `visit` for each line with whether it stands inside a fenced code block (fence lines count as inside). */
function forEachLineWithFence(lines: readonly string[], visit: (line: string, inCode: boolean) => void): void {
  let inCode = false;
  for (const line of lines) {
    if (inCode) {
      if (FENCE_CLOSE_RE.test(line)) inCode = false;
      visit(line, true);
    } else if (FENCE_OPEN_RE.test(line)) {
      inCode = true;
      visit(line, true);
    } else visit(line, false);
  }
}

/**
 * Every footnote definition line of the text, in order. Lines inside fenced code are code, not
 * definitions: the code block shows them, so listing them as notes too would show them twice.
 */
export function collectFootnotes(text: string): RenderedFootnote[] {
  const out: RenderedFootnote[] = [];
  forEachLineWithFence(splitLines(text), (line, inCode) => {
    const m = inCode ? null : FOOTNOTE_DEF_RE.exec(line);
    if (m) out.push({ label: m[1], html: renderInline(m[2]) });
  });
  return out;
}

/** The text without its footnote definition lines, except those inside fenced code, which stay code. */
export function withoutFootnoteDefinitions(text: string): string {
  const kept: string[] = [];
  forEachLineWithFence(splitLines(text), (line, inCode) => {
    if (inCode || !FOOTNOTE_DEF_RE.test(line)) kept.push(line);
  });
  return kept.join("\n");
}

export function renderMarkdown(text: string): string {
  const lines = splitLines(text);
  const blocks: string[] = [];
  const notes: RenderedFootnote[] = [];
  let i = 0;
  while (i < lines.length) {
    const line = lines[i];
    const start = i;
    const trimmed = line.trim();
    let m: RegExpExecArray | null | undefined;
    if (isBlank(line)) {
      i++;
    } else if ((m = FOOTNOTE_DEF_RE.exec(line))) {
      notes.push({ label: m[1], html: renderInline(m[2]) });
      i++;
    } else if (COMMENT_OPEN_RE.test(line)) {
      i++;
      if (!line.includes(COMMENT_CLOSE)) {
        while (i < lines.length && !lines[i].includes(COMMENT_CLOSE)) i++;
        i++;
      }
    } else if ((m = FENCE_OPEN_RE.exec(line))) {
      i++;
      const code: string[] = [];
      while (i < lines.length && !FENCE_CLOSE_RE.test(lines[i])) code.push(lines[i++]);
      i++;
      blocks.push(codeBlock(code.join("\n"), m[1], start));
    } else if (trimmed === "$$") {
      i++;
      const tex: string[] = [];
      while (i < lines.length && lines[i].trim() !== "$$") tex.push(lines[i++]);
      i++;
      blocks.push(displayMath(tex.join("\n").trim(), start));
    } else if ((m = DISPLAY_MATH_LINE_RE.exec(trimmed)) && !m[1].includes("$$")) {
      i++;
      blocks.push(displayMath(m[1].trim(), start));
    } else if ((m = HEADING_RE.exec(line))) {
      i++;
      const level = m[1].length;
      blocks.push(
        `<h${level} class="md-h md-h${level}" data-srcline="${start}">${renderInline(m[2].trim())}</h${level}>`,
      );
    } else if (RULE_RE.test(line)) {
      i++;
      blocks.push(`<hr class="md-hr" data-srcline="${start}" />`);
    } else if (QUOTE_RE.test(line)) {
      const parts: string[] = [];
      while (i < lines.length && QUOTE_RE.test(lines[i])) parts.push(lines[i++].replace(QUOTE_MARKER_RE, ""));
      blocks.push(`<blockquote class="md-quote" data-srcline="${start}">${renderInline(parts.join(" "))}</blockquote>`);
    } else if (line.includes("|") && i + 1 < lines.length && isTableSeparator(lines[i + 1])) {
      const head = tableRow("th", line);
      i += 2;
      const rows: string[] = [];
      while (i < lines.length && lines[i].includes("|") && !isBlank(lines[i])) rows.push(tableRow("td", lines[i++]));
      blocks.push(
        `<div class="md-table-wrap"><table class="md-table" data-srcline="${start}"><thead>${head}</thead>` +
          `<tbody>${rows.join("")}</tbody></table></div>`,
      );
    } else if (isListItem(line)) {
      const list = renderList(lines, start);
      blocks.push(list.html);
      i = list.next;
    } else if (FIGURE_RE.test(line)) {
      i++;
      let j = i;
      while (j < lines.length && isBlank(lines[j])) j++;
      const caption = j < lines.length && CAPTION_RE.test(lines[j].trim()) ? lines[j].trim() : undefined;
      let html = renderInline(trimmed);
      if (caption !== undefined) {
        html += `<figcaption class="md-figcap">${renderInline(caption)}</figcaption>`;
        i = j + 1;
      }
      blocks.push(`<figure class="md-figure" data-srcline="${start}">${html}</figure>`);
    } else {
      i = renderParagraph(lines, start, blocks);
    }
  }
  const section = footnotesSection(notes);
  return blocks.join("\n") + (section && blocks.length ? "\n" : "") + section;
}

/** The list that starts at `start`, and the index of the first line after it. */
function renderList(lines: readonly string[], start: number): { html: string; next: number } {
  const numbered = !BULLET_ITEM_RE.test(lines[start]);
  const items: string[] = [];
  let i = start;
  let first = 0;
  for (; i < lines.length; i++) {
    const m = numbered ? numberedItem(lines[i]) : BULLET_ITEM_RE.exec(lines[i]);
    if (!m) break;
    if (i === start && numbered) first = Number(m[2]);
    const level = listLevel(m[1]);
    const open = level > 0 ? `<li class="md-list-lvl-${level}">` : "<li>";
    items.push(`${open}${renderInline(m[3])}</li>`);
  }
  if (!numbered) return { html: `<ul class="md-list" data-srcline="${start}">${items.join("")}</ul>`, next: i };
  const startAttr = first === 1 ? "" : ` start="${first}"`;
  return { html: `<ol class="md-list" data-srcline="${start}"${startAttr}>${items.join("")}</ol>`, next: i };
}

// Adds one paragraph to blocks; returns the index of the first line after it.
function renderParagraph(lines: readonly string[], start: number, blocks: string[]): number {
  let end = start + 1;
  while (end < lines.length && !isBlank(lines[end]) && !startsBlock(lines[end], lines[end + 1])) end++;
  let joined = "";
  for (let k = start; k < end; k++) {
    const line = lines[k];
    const last = k === end - 1;
    if (!last && HARD_BREAK_RE.test(line)) joined += line.trimEnd() + "\n";
    else joined += line.trim() + (last ? "" : " ");
  }
  const html = renderInline(joined).replace(/\n/g, "<br>");
  blocks.push(`<p class="render" data-srcline="${start}">${html}</p>`);
  return end;
}
