// The last stages of the heuristic path: heading and list levels, clipped-text comments, rendering
// of the blocks with their first line numbers, the footnote definitions and the appendix; and the
// removal of dead image links from an assembled result.
import type { PageRecord } from "../extract/types";
import { appendAll } from "../shared/geometry";
import { collapseWhiteSpace } from "../shared/text-folding";
import { renderFurnitureAppendix, type FurnitureGroup } from "../layout/running-furniture";
import { NUMBERED_HEADING_RE, ROMAN_HEADING_RE, SECTION_SIGN_RE } from "../shared/patterns";
import type { FootnoteDefinition, MarkdownBlock, ReconcileOutcome } from "./types";
import { MARKDOWN_PARAMS } from "./params";

const LEVEL_1_RATIO = 1.85;
const LEVEL_2_RATIO = 1.4;
const LEVEL_3_RATIO = 1.12;
const LIST_LEVEL_STEP_PT = 12;
const CLIP_PAD_PT = 2;
const IMAGE_ALT_RE = /^!\[([^\]]*)\]\(/;
const PLACEHOLDER_ALT_RE = /^image-\d+$/;

/** Heading levels from the size ratio to d; numbered headings go no deeper than 2. Changes the blocks. */
export function assignHeadingLevels(blocks: MarkdownBlock[], d: number): void {
  for (const b of blocks) {
    if (b.type !== "heading") continue;
    if (b.bannerHeading) {
      b.level = 1;
      continue;
    }
    const r = (b.fs ?? d) / d;
    let level = r >= LEVEL_1_RATIO ? 1 : r >= LEVEL_2_RATIO ? 2 : r >= LEVEL_3_RATIO ? 3 : 4;
    const plain = b.md.replace(/\*/g, "");
    if (level > 2 && (SECTION_SIGN_RE.test(plain) || NUMBERED_HEADING_RE.test(plain) || ROMAN_HEADING_RE.test(plain))) {
      level = 2;
    }
    b.level = level;
  }
}

/** Indent levels of each run of consecutive list items, from their left edges. Changes the blocks. */
export function assignListLevels(blocks: MarkdownBlock[]): void {
  let i = 0;
  while (i < blocks.length) {
    if (blocks[i].type !== "list") {
      i++;
      continue;
    }
    let j = i;
    while (j < blocks.length && blocks[j].type === "list") j++;
    const run = blocks.slice(i, j);
    const positions: number[] = [];
    for (const x of run.map((b) => b.rect[0]).sort((a, b) => a - b)) {
      if (positions.length === 0 || x > positions[positions.length - 1] + LIST_LEVEL_STEP_PT) positions.push(x);
    }
    for (const b of run) {
      const k = positions.findIndex((p) => Math.abs(b.rect[0] - p) <= LIST_LEVEL_STEP_PT);
      b.listLevel = k < 0 ? 0 : k;
    }
    i = j;
  }
}

/** Comments for text drawn outside its clip; removes the covered items from the page records. */
export function clippedTextComments(pages: PageRecord[]): MarkdownBlock[] {
  const out: MarkdownBlock[] = [];
  for (const page of pages) {
    const runs = page.clippedRuns;
    if (!runs || runs.length === 0 || page.ocrText) continue;
    page.items = page.items.filter((it) => {
      const cx = it.x + it.w / 2;
      const cy = it.y + it.h / 2;
      return !runs.some(
        ({ rect: [x, y, w, h] }) =>
          cx >= x - CLIP_PAD_PT && cx <= x + w + CLIP_PAD_PT && cy >= y - CLIP_PAD_PT && cy <= y + h + CLIP_PAD_PT,
      );
    });
    for (const run of runs) {
      if (run.str.trim() === "") continue;
      const text = collapseWhiteSpace(run.str.replace(/-{2,}/g, "–").replace(/[<>]/g, " "));
      out.push({
        type: "comment",
        md: `<!-- clipped (not rendered in source PDF): ${text} -->`,
        page: page.index,
        rect: [...run.rect],
        lineStart: 0,
      });
    }
  }
  return out;
}

/** Each comment goes before the first block on a later page or lower on its page. */
export function insertComments(blocks: readonly MarkdownBlock[], comments: readonly MarkdownBlock[]): MarkdownBlock[] {
  if (comments.length === 0) return [...blocks];
  // The blocks so far reach furthest (latest page, then lowest top) at `reach`; the first block
  // after a comment is the first at which that reach passes it, found by a binary search.
  const reach: Array<[number, number]> = [];
  let far: [number, number] = [-Infinity, -Infinity];
  for (const b of blocks) {
    if (b.type !== "comment" && (b.page > far[0] || (b.page === far[0] && b.rect[1] > far[1])))
      far = [b.page, b.rect[1]];
    reach.push(far);
  }
  const placed = (k: [number, number]) => k.every((v) => !Number.isNaN(v));
  if (!blocks.every((b) => b.type === "comment" || placed([b.page, b.rect[1]])))
    return insertEachComment(blocks, comments);
  const at = new Map<number, MarkdownBlock[]>();
  for (const c of comments) {
    if (!placed([c.page, c.rect[1]])) return insertEachComment(blocks, comments);
    let lo = 0;
    let hi = blocks.length;
    while (lo < hi) {
      const mid = (lo + hi) >>> 1;
      const [page, top] = reach[mid];
      if (page > c.page || (page === c.page && top > c.rect[1])) hi = mid;
      else lo = mid + 1;
    }
    const list = at.get(lo);
    if (list) list.push(c);
    else at.set(lo, [c]);
  }
  const out: MarkdownBlock[] = [];
  blocks.forEach((b, i) => {
    appendAll(out, at.get(i) ?? []);
    out.push(b);
  });
  appendAll(out, at.get(blocks.length) ?? []);
  return out;
}

/** The same placement by searching the blocks for each comment, where a page or top is not a number. */
function insertEachComment(blocks: readonly MarkdownBlock[], comments: readonly MarkdownBlock[]): MarkdownBlock[] {
  const out = [...blocks];
  for (const c of comments) {
    const at = out.findIndex(
      (b) => b.type !== "comment" && (b.page > c.page || (b.page === c.page && b.rect[1] > c.rect[1])),
    );
    if (at < 0) out.push(c);
    else out.splice(at, 0, c);
  }
  return out;
}

/** The block as it stands in the Markdown. */
export function renderBlock(b: MarkdownBlock): string {
  switch (b.type) {
    case "heading":
      return `${"#".repeat(b.level ?? 2)} ${b.md}`;
    case "list":
      return `${MARKDOWN_PARAMS.listIndent.repeat(b.listLevel ?? 0)}${b.marker ?? "-"} ${b.md}`;
    case "image":
      return b.caption !== undefined ? `${b.md}\n\n*${b.caption}*` : b.md;
    default:
      return b.md;
  }
}

/** The document's Markdown; sets every block's `lineStart`. */
export function renderDocument(
  blocks: MarkdownBlock[],
  definitions: readonly FootnoteDefinition[],
  furniture: readonly FurnitureGroup[],
): string {
  let line = 0;
  const parts: string[] = [];
  for (const b of blocks) {
    const text = renderBlock(b);
    b.lineStart = line;
    line += text.split("\n").length + 1;
    parts.push(text);
  }
  let markdown = parts.join("\n\n");
  const append = (text: string): void => {
    markdown = markdown === "" ? text : `${markdown}\n\n${text}`;
  };
  if (definitions.length > 0) append(definitions.map((f) => f.def).join("\n"));
  const appendix = renderFurnitureAppendix(furniture);
  if (appendix !== "") append(appendix);
  return markdown;
}

/**
 * Drops dead image blocks and their lines, or demotes them to a paragraph of their alt text when it
 * says something. Changes the blocks it keeps in place.
 */
export function reconcileDeadImageLinks(
  markdown: string,
  blocks: readonly MarkdownBlock[],
  isDead: (block: MarkdownBlock) => boolean,
): ReconcileOutcome {
  const lines = markdown.split("\n");
  const marked = new Set<number>();
  const kept: MarkdownBlock[] = [];
  let removed = 0;
  let demoted = 0;
  const lineOf = (b: MarkdownBlock): number | undefined =>
    Number.isInteger(b.lineStart) && b.lineStart >= 0 && b.lineStart < lines.length ? b.lineStart : undefined;
  // The "*caption*" line under an image link, with the empty line between them.
  const captionLines = (b: MarkdownBlock, at: number | undefined): number[] =>
    at !== undefined && b.caption !== undefined && lines[at + 1] === "" && lines[at + 2] === `*${b.caption}*`
      ? [at + 1, at + 2]
      : [];
  for (const b of blocks) {
    if (b.type !== "image" || !isDead(b)) {
      kept.push(b);
      continue;
    }
    const alt = (IMAGE_ALT_RE.exec(b.md)?.[1] ?? "").trim();
    const at = lineOf(b);
    const caption = captionLines(b, at);
    if (alt !== "" && !PLACEHOLDER_ALT_RE.test(alt)) {
      b.type = "para";
      b.md = alt;
      delete b.assetId;
      delete b.assetPath;
      delete b.caption;
      delete b.widthRatio;
      delete b.figureLabels;
      if (at !== undefined) lines[at] = alt;
      for (const k of caption) marked.add(k);
      kept.push(b);
      demoted++;
      continue;
    }
    removed++;
    if (at === undefined) continue;
    marked.add(at);
    for (const k of caption) marked.add(k);
    const end = caption.length > 0 ? caption[caption.length - 1] : at;
    if (lines[end + 1] === "" && end + 1 < lines.length) marked.add(end + 1);
    else if (at > 0 && lines[at - 1] === "") marked.add(at - 1);
  }
  if (marked.size === 0) return { markdown: lines.join("\n"), blocks: kept, removed, demoted };
  const newIndex: number[] = [];
  const out: string[] = [];
  lines.forEach((text, k) => {
    newIndex.push(out.length);
    if (!marked.has(k)) out.push(text);
  });
  for (const b of kept) {
    if (Number.isInteger(b.lineStart) && b.lineStart >= 0 && b.lineStart < lines.length) {
      b.lineStart = marked.has(b.lineStart) ? out.length : newIndex[b.lineStart];
    }
  }
  return { markdown: out.join("\n"), blocks: kept, removed, demoted };
}
