// Tagged lists as Markdown list lines: labels from Lbl nodes or from a label-shaped first word,
// nesting by indent, and items tagged into a list they stand apart from on the page.
import { appendAll, maxOf, minOf } from "../shared/geometry";
import type { StructNode } from "../extract/types";
import { collapseWhiteSpace } from "../shared/text-folding";
import { renderListItem } from "./render";
import {
  nodeBox,
  nodeText,
  normalizeRole,
  scriptedLeafTexts,
  structInlineMarkdown,
  structInlineMarkdownWith,
} from "./struct-nodes";
import { SHARED_PARAMS } from "../shared/params";

/** An ordered label: "1.", "b)", "iv.". */
export const LIST_LABEL_RE = /^\s*(\d+|[a-zA-Z]|[ivxIVX]+)\s*[.)]\s*$/;
/** A label written as the first word of an item: "(a)", "a)", "1.", "12)". */
export const INLINE_LABEL_RE = /^\(?(?:[a-zA-Z]|\d{1,3})[).]$/;
/** A leading bullet or ordered marker; a number followed by a digit ("1.5") is none. */
const LIST_MARKER_STRIP_RE = /^\s*([•·▪◦‣●○∙]|(?:\d+|[a-zA-Z]|[ivxIVX]+)\s*[.)](?!\s*\d))\s*/;
const LABEL_TEXT_RE = /[\p{L}\p{N}]/u;
const FIRST_LINE_HEIGHTS = 0.6;
const MISPARENT_MIN_RISE = 4;

export function stripListMarker(text: string): string {
  const stripped = text.replace(LIST_MARKER_STRIP_RE, "").trim();
  return stripped === "" ? text.trim() : stripped;
}

const roleOf = (n: StructNode) => normalizeRole(n.role);

/** The child of a list body that carries the item's label as its first word, with its text. */
export function inlineListLabel(body: StructNode): { node: StructNode; text: string } | null {
  const boxed = body.children
    .filter((c) => roleOf(c) !== "L" && roleOf(c) !== "Lbl")
    .map((node) => ({ node, box: nodeBox(node) }))
    .filter((c) => c.box !== undefined) as Array<{ node: StructNode; box: [number, number, number, number] }>;
  if (boxed.length < 2) return null;
  const height = maxOf(boxed, (c) => c.box[3]) || SHARED_PARAMS.fallbackFontSize;
  const top = minOf(boxed, (c) => c.box[1]);
  const firstLine = boxed.filter((c) => c.box[1] - top <= FIRST_LINE_HEIGHTS * height);
  if (firstLine.length < 2) return null;
  const leftmost = firstLine.reduce((a, b) => (b.box[0] < a.box[0] ? b : a));
  const text = nodeText(leftmost.node).trim();
  return INLINE_LABEL_RE.test(text) ? { node: leftmost.node, text } : null;
}

/** The Markdown lines of a list and its nested lists. */
export function renderList(list: StructNode, depth = 0): string[] {
  const lines: string[] = [];
  let counter = 1;
  for (const child of list.children) {
    if (roleOf(child) !== "LI") {
      const text = structInlineMarkdown(child).trim();
      if (text !== "") lines.push(renderListItem(depth, "-", text));
      continue;
    }
    const lbl = child.children.find((c) => roleOf(c) === "Lbl");
    const label = lbl ? nodeText(lbl).trim() : "";
    const body = child.children.find((c) => roleOf(c) === "LBody") ?? child;
    const inline = label === "" ? inlineListLabel(body) : null;
    let marker = "-";
    if (LIST_LABEL_RE.test(label)) marker = `${counter++}.`;
    // A bullet is the marker; a label of words (a description list's term, "(a)") is text.
    const term = marker === "-" && LABEL_TEXT_RE.test(label) ? `${label} ` : "";
    const parts = body.children.filter((c) => roleOf(c) !== "L" && roleOf(c) !== "Lbl" && c !== inline?.node);
    // Scripts are rebuilt over the item's own text, as in a paragraph.
    const scripted = scriptedLeafTexts({ ...body, children: parts });
    const text = collapseWhiteSpace(stripListMarker(parts.map((c) => structInlineMarkdownWith(c, scripted)).join("")));
    lines.push(renderListItem(depth, marker, `${term}${inline ? `${inline.text} ` : ""}${text}`));
    for (const nested of body.children.filter((c) => roleOf(c) === "L"))
      appendAll(lines, renderList(nested, depth + 1));
  }
  return lines;
}

const columnOf = (x: number, cuts: readonly number[]) => cuts.filter((c) => c <= x).length;

/**
 * Items placed on the page above their list's start, in the same column, each as a list of its
 * own. Removes the detached items from `list`.
 */
export function detachMisparentedListItems(list: StructNode, cuts: readonly number[]): StructNode[] {
  if (roleOf(list) !== "L") return [];
  const firstLi = list.children.findIndex((c) => roleOf(c) === "LI");
  const before = firstLi < 0 ? list.children : list.children.slice(0, firstLi);
  const anchor =
    before.map(nodeBox).find((b) => b !== undefined) ?? (firstLi >= 0 ? nodeBox(list.children[firstLi]) : undefined);
  if (!anchor) return [];
  const column = columnOf(anchor[0] + anchor[2] / 2, cuts);
  const detached: StructNode[] = [];
  list.children = list.children.filter((c) => {
    if (roleOf(c) !== "LI") return true;
    const box = nodeBox(c);
    if (!box || columnOf(box[0] + box[2] / 2, cuts) !== column) return true;
    if (box[1] >= anchor[1] - Math.max(MISPARENT_MIN_RISE, box[3] / 2)) return true;
    detached.push({ role: "L", children: [c] });
    return false;
  });
  return detached;
}
