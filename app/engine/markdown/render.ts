// The one writer of both assembly paths: headings, list items, the heuristic path's blocks and the
// document, with each block's first line number, the footnote definitions and the appendix.
import { renderFurnitureAppendix, type FurnitureGroup } from "../layout/running-furniture";
import type { FootnoteDefinition, MarkdownBlock } from "./types";

// One nesting level of a Markdown list.
const LIST_INDENT = "    ";

/** Which assembly path a document comes from: the two write their blocks and endings apart. */
export type AssemblyPath = "heuristic" | "tagged";

/** A heading line, its level in "#" marks. */
export function renderHeading(level: number, text: string): string {
  return `${"#".repeat(level)} ${text}`;
}

/** A list item line, indented by its nesting level. */
export function renderListItem(level: number, marker: string, text: string): string {
  return `${LIST_INDENT.repeat(level)}${marker} ${text}`;
}

/** The block as it stands in the Markdown; bullets are written "-". */
export function renderBlock(b: MarkdownBlock): string {
  switch (b.type) {
    case "heading":
      return renderHeading(b.level ?? 2, b.md);
    case "list":
      return renderListItem(b.listLevel ?? 0, b.marker ?? "-", b.md);
    case "image":
      return b.caption !== undefined ? `${b.md}\n\n*${b.caption}*` : b.md;
    default:
      return b.md;
  }
}

/**
 * The document's Markdown; sets every block's `lineStart`. The heuristic path's blocks hold their
 * bare text, written here by `renderBlock`, and its document ends on its last line. The tagged
 * path's blocks are written as the walk makes them (headings, whole lists, images without a caption
 * line), and its body and each part after it end with a line break.
 */
export function renderDocument(
  blocks: MarkdownBlock[],
  definitions: readonly FootnoteDefinition[],
  furniture: readonly FurnitureGroup[],
  path: AssemblyPath = "heuristic",
): string {
  let line = 0;
  const parts: string[] = [];
  for (const b of blocks) {
    const text = path === "tagged" ? b.md : renderBlock(b);
    b.lineStart = line;
    line += text.split("\n").length + 1;
    parts.push(text);
  }
  const tails: string[] = [];
  if (definitions.length > 0) tails.push(definitions.map((f) => f.def).join("\n"));
  const appendix = renderFurnitureAppendix(furniture);
  if (appendix !== "") tails.push(appendix);
  let markdown = parts.join("\n\n");
  if (path === "tagged") return [markdown, ...tails].map((part) => `${part}\n`).join("\n");
  for (const t of tails) markdown = markdown === "" ? t : `${markdown}\n\n${t}`;
  return markdown;
}
