// The raw view: the Markdown text itself, one span per line, with its structure marked.
import { escapeHtml } from "./escape";
import { highlightCode, resolveLanguage } from "./highlight";
import { isKnownLanguage } from "./languages";
import { BULLET_ITEM_RE, HEADING_RE, isBlank, numberedItem, splitLines } from "./line-syntax";

// Tildes fence here too, and any fence line closes an open fence.
const FENCE_LINE_RE = /^(\s*)(```+|~~~+)(.*)$/;
const EMPTY_LINE = "&nbsp;";

const mark = (text: string) => `<span class="tok-mark">${escapeHtml(text)}</span>`;

function listLine(line: string): string | undefined {
  const m = BULLET_ITEM_RE.exec(line) ?? numberedItem(line);
  if (!m) return undefined;
  const marker = m[0].slice(m[1].length, m[0].length - m[3].length).trimEnd();
  return escapeHtml(m[1]) + mark(marker + " ") + escapeHtml(m[3]);
}

/** The raw view's HTML; `lineToBlock` gives a line's result-block index for `data-blk`. */
export function renderSourceView(text: string, lineToBlock?: readonly (number | undefined)[]): string {
  let fenceOpen = false;
  let fenceLanguage = "";
  return splitLines(text)
    .map((line, n) => {
      let content: string;
      const fence = FENCE_LINE_RE.exec(line);
      const heading = HEADING_RE.exec(line);
      if (fence) {
        content = escapeHtml(fence[1]) + mark(fence[2]);
        if (fenceOpen) fenceOpen = false;
        else {
          fenceOpen = true;
          fenceLanguage = resolveLanguage(fence[3]);
          if (fence[3]) content += `<span class="tok-meta">${escapeHtml(fence[3])}</span>`;
        }
      } else if (fenceOpen) {
        if (line === "") content = EMPTY_LINE;
        else content = isKnownLanguage(fenceLanguage) ? highlightCode(line, fenceLanguage) : escapeHtml(line);
      } else if (isBlank(line)) content = EMPTY_LINE;
      else if (heading) content = mark(heading[1] + " ") + `<span class="tok-h">${escapeHtml(heading[2])}</span>`;
      else if (line.trim() === "$$") content = '<span class="tok-punct">$$</span>';
      else if (line.includes("|")) content = `<span class="tok-meta">${escapeHtml(line)}</span>`;
      else content = listLine(line) ?? escapeHtml(line);
      const blk = lineToBlock?.[n];
      return blk === undefined
        ? `<span class="line">${content}</span>`
        : `<span class="line" data-blk="${blk}">${content}</span>`;
    })
    .join("");
}
