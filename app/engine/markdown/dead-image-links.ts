// Image links whose image could not be exported: dropped from an assembled result, or turned into a
// paragraph of their alternative text when it says something, with the lines of later blocks moved.
import type { MarkdownBlock, ReconcileOutcome } from "./types";

const IMAGE_ALT_RE = /^!\[([^\]]*)\]\(/;
const PLACEHOLDER_ALT_RE = /^image-\d+$/;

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
