// Reading a tagged-structure tree: normalised roles, the text and box of a node, and the inline
// Markdown of its strong, emphasised and code spans.
import type { StructNode } from "../extract/types";
import { boxFromRect, rectFromBox, unionBox, type Rect } from "../shared/geometry";
import { runOnUnspaced } from "../shared/scripts";

/** Roles walked through without a block of their own. */
export const CONTAINER_ROLES: ReadonlySet<string> = new Set([
  "Document",
  "Sect",
  "Part",
  "Art",
  "Div",
  "NonStruct",
  "Root",
  "Aside",
  "Figure-Caption",
]);

const HEADING_ROLE_RE = /^H[1-6]$/;
const EDGE_SPACE_RE = /^(\s*)([\s\S]*?)(\s*)$/;

/** The role as this path compares it: "H" and "Title" are level-1 headings. */
export function normalizeRole(role: string): string {
  const r = role.trim();
  if (HEADING_ROLE_RE.test(r)) return r;
  if (r === "H" || r === "Title") return "H1";
  return r === "" ? "Span" : r;
}

export const isTextLeaf = (node: StructNode): boolean => node.role === "#text";

/** The node's text leaves in document order (the node itself when it is one). */
export function textLeaves(node: StructNode, out: StructNode[] = []): StructNode[] {
  if (isTextLeaf(node)) out.push(node);
  else for (const c of node.children) textLeaves(c, out);
  return out;
}

/** Union of the boxes of the node's text leaves; undefined when none has a box. */
export function nodeBox(node: StructNode): Rect | undefined {
  let box: Rect | undefined;
  for (const leaf of textLeaves(node)) {
    if (leaf.box) box = box ? rectFromBox(unionBox([boxFromRect(box), boxFromRect(leaf.box)])) : leaf.box;
  }
  return box;
}

export function nodeText(node: StructNode): string {
  return textLeaves(node)
    .map((l) => l.text ?? "")
    .join("");
}

/** Wraps content in marks, leaving its edge white space outside; white space alone stays bare. */
function wrap(content: string, mark: string): string {
  if (content.trim() === "") return content;
  const [, lead, core, trail] = EDGE_SPACE_RE.exec(content) as RegExpExecArray;
  return `${lead}${mark}${core}${mark}${trail}`;
}

const LINE_BREAK_RE = /(\S)[ \t]*\n\s*(?=(\S))/g;

/**
 * Line breaks between two characters of a script written without spaces (Chinese, Japanese)
 * taken out: everywhere else a line break reads as a word space.
 */
export function joinUnspacedLines(text: string): string {
  if (!text.includes("\n")) return text;
  return text.replace(LINE_BREAK_RE, (m, a: string, b: string) => (runOnUnspaced(a, b) ? a : m));
}

/** The node's text with strong, emphasised and code spans marked. */
export function structInlineMarkdown(node: StructNode): string {
  if (isTextLeaf(node)) return joinUnspacedLines(node.text ?? "");
  const content = joinUnspacedLines(node.children.map(structInlineMarkdown).join(""));
  switch (node.role) {
    case "Strong":
      return wrap(content, "**");
    case "Em":
      return wrap(content, "*");
    case "Code":
      // The word space before a code span is read into its text: it stays outside the marks.
      return wrap(content, "`");
    default:
      return content;
  }
}
