// Text drawn outside its clip, which the page never shows: taken out of the page records and kept as
// comments, each placed before the first block printed after it.
import type { PageRecord } from "../extract/types";
import { appendAll } from "../shared/geometry";
import { collapseWhiteSpace } from "../shared/text-folding";
import type { MarkdownBlock } from "./types";

const CLIP_PAD_PT = 2;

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
