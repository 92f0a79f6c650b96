// The author block of a first page: names and addresses set side by side. A structure pass marks
// its lines as table lines; the table runs hand such a run here, which writes each group of lines
// as a table of its cells or as a hard-broken paragraph.
import { buildTableGrid } from "../layout/table-inference";
import { renderPipeTable } from "../layout/pipe-tables";
import type { Line } from "../layout/types";
import { countMatches, EMAIL_RE } from "../shared/patterns";
import { emitUnusedPulled, HARD_BREAK, marksOf, pushPara, pushTable } from "./emission-state";
import { lineMarkdownTexts } from "./inline-markdown";
import type { AssemblyContext, ClassifiedLine, EmissionState } from "./types";

const AUTHOR_MIN_ADDRESSES = 2;
// Gap to the next line of the block, × its font size.
const AUTHOR_NEXT_FS = 1.2;
// Marking: a run of two-cell lines.
const AUTHOR_MIN_LINES = 2;
const AUTHOR_MAX_LINES = 6;
// Emission: the longest run of table lines read as authors, and the gap that parts its groups.
const AUTHOR_MAX_RUN = 12;
const AUTHOR_GROUP_FS = 0.8;

/** On page 1, a short run of two-cell lines holding two or more e-mail addresses becomes table lines. */
export function markAuthorBlocks(lines: ClassifiedLine[], _ctx: AssemblyContext): void {
  const eligible = (c: ClassifiedLine): boolean => c.l.page === 1 && c.l.cells.length === 2 && c.kind !== "table";
  let i = 0;
  while (i < lines.length) {
    if (!eligible(lines[i])) {
      i++;
      continue;
    }
    let j = i + 1;
    while (
      j < lines.length &&
      eligible(lines[j]) &&
      lines[j].l.yTop - lines[j - 1].l.yBot < AUTHOR_NEXT_FS * lines[j].l.fontSize
    ) {
      j++;
    }
    const n = j - i;
    const text = lines
      .slice(i, j)
      .map((c) => c.l.text)
      .join(" ");
    if (n >= AUTHOR_MIN_LINES && n <= AUTHOR_MAX_LINES && countMatches(text, EMAIL_RE) >= AUTHOR_MIN_ADDRESSES) {
      for (let k = i; k < j; k++) lines[k].kind = "table";
    }
    i = j;
  }
}

/**
 * The run of table lines from `i` to `end` as the author block of a first page, with the body lines
 * of addresses that follow it; answers the index after the lines taken, or -1 when the run is none.
 * Changes `state`.
 */
export function emitAuthorBlock(
  lines: readonly ClassifiedLine[],
  i: number,
  end: number,
  state: EmissionState,
  ctx: AssemblyContext,
): number {
  const first = lines[i].l;
  if (first.page !== 1 || end - i > AUTHOR_MAX_RUN) return -1;
  const around = [lines[i - 1], lines[end]].filter((c) => c !== undefined && c.l.page === first.page);
  const texts = [...lines.slice(i, end), ...around].map((c) => c.l.text).join(" ");
  if (countMatches(texts, EMAIL_RE) < AUTHOR_MIN_ADDRESSES) return -1;
  let j = end;
  while (
    j < lines.length &&
    lines[j].kind === "body" &&
    lines[j].l.page === first.page &&
    countMatches(lines[j].l.text, EMAIL_RE) >= AUTHOR_MIN_ADDRESSES &&
    lines[j].l.yTop - lines[j - 1].l.yBot < AUTHOR_NEXT_FS * lines[j].l.fontSize
  ) {
    j++;
  }
  const taken = lines.slice(i, j).map((c) => c.l);
  const groups: Line[][] = [];
  for (const l of taken) {
    const group = groups[groups.length - 1];
    const prev = group?.[group.length - 1];
    if (prev && l.yTop - prev.yBot < AUTHOR_GROUP_FS * Math.max(l.fontSize, prev.fontSize)) group.push(l);
    else groups.push([l]);
  }
  emitUnusedPulled(state, ctx);
  for (const group of groups) {
    const grid = group.length >= 2 ? buildTableGrid(group, undefined, marksOf(group, ctx)) : null;
    if (grid) pushTable(state, ctx, renderPipeTable(grid), group);
    else {
      const md = lineMarkdownTexts(group, ctx.footnotes.footnoteMarks).join(HARD_BREAK);
      if (md.trim() !== "") pushPara(state, ctx, md, group);
    }
  }
  return j;
}
