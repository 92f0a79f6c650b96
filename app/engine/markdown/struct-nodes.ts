// Reading a tagged-structure tree: normalised roles, the text and box of a node, and the inline
// Markdown of its strong, emphasised and code spans, its super- and subscripts as inline TeX.
import type { StructNode, TextItem } from "../extract/types";
import { boxFromRect, rectFromBox, unionBox, type Rect } from "../shared/geometry";
import { runOnUnspaced } from "../shared/scripts";
import { breaksWordAcross } from "../shared/text-folding";
import { dominantFontSize } from "../layout/font-sizes";
import { BROWSER_SCRIPT_SHARE, richTextFromItems } from "../layout/inline-scripts";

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
const INLINE_FORMULA_RE = /^\$[^$]+\$$/;
// Below a line's baseline or above it by more than this × the paragraph's size, a run is on
// another line.
const SCRIPT_ROW_FS = 1;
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
 * taken out, and so are those after a word broken at its hyphen, with the hyphen, as a
 * paragraph's lines are joined: everywhere else a line break reads as a word space.
 */
export function joinUnspacedLines(text: string): string {
  if (!text.includes("\n")) return text;
  return text.replace(LINE_BREAK_RE, (m, a: string, b: string, at: number) => {
    if (breaksWordAcross(text.slice(Math.max(0, at - 1), at + 1), b)) return "";
    return runOnUnspaced(a, b) ? a : m;
  });
}

const NO_TEXTS: ReadonlyMap<StructNode, string> = new Map();

/** The node's text with strong, emphasised and code spans marked. */
export function structInlineMarkdown(node: StructNode): string {
  return structInlineMarkdownWith(node, NO_TEXTS);
}

/**
 * The node's text with strong, emphasised and code spans marked; `texts` holds leaf texts that
 * replace the leaves' own (`scriptedLeafTexts`). A span that is one formula is not marked: the
 * formula's letters set in italics are its own type, not emphasis.
 */
export function structInlineMarkdownWith(node: StructNode, texts: ReadonlyMap<StructNode, string>): string {
  if (isTextLeaf(node)) return joinUnspacedLines(texts.get(node) ?? node.text ?? "");
  const content = joinUnspacedLines(node.children.map((c) => structInlineMarkdownWith(c, texts)).join(""));
  const formula = INLINE_FORMULA_RE.test(content.trim());
  switch (node.role) {
    case "Strong":
      return formula ? content : wrap(content, "**");
    case "Em":
      return formula ? content : wrap(content, "*");
    case "Code":
      // The word space before a code span is read into its text: it stays outside the marks.
      return wrap(content, "`");
    default:
      return content;
  }
}

/** One line of a leaf's text, with where it starts when the leaf records it. */
interface LeafLine {
  text: string;
  x?: number;
  top?: number;
  fs?: number;
}

function leafLines(leaf: StructNode): LeafLine[] {
  const pieces = (leaf.text ?? "").split("\n");
  const xs = leaf.lineX ?? [];
  const ys = leaf.lineY ?? [];
  const sizes = leaf.lineFs ?? [];
  if (xs.length === 0 && pieces.length === 1 && leaf.box)
    return [{ text: pieces[0], x: leaf.box[0], top: leaf.box[1], fs: sizes[0] ?? leaf.box[3] }];
  const first = pieces.length - xs.length;
  return pieces.map((text, k) =>
    k >= first
      ? { text, x: xs[k - first], top: ys[k - first], fs: sizes[k - first] ?? sizes[sizes.length - 1] }
      : { text },
  );
}

const asItem = (str: string, x: number, y: number, w: number, fs: number): TextItem => ({
  str,
  x,
  y,
  w,
  h: fs,
  fontSize: fs,
});

/**
 * Leaf texts with the node's super- and subscripts written as inline TeX, as the untagged
 * reading writes them: a browser tags each smaller raised or lowered run as a leaf of its own
 * after the leaf whose last line holds its base. The base leaf's text takes the TeX, the script
 * leaves give up theirs. Leaves without a change are not in the map.
 */
export function scriptedLeafTexts(node: StructNode): Map<StructNode, string> {
  const out = new Map<StructNode, string>();
  const leaves = textLeaves(node).filter((l) => (l.text ?? "") !== "");
  const lines = leaves.flatMap(leafLines).filter((l) => l.fs !== undefined && l.text.trim() !== "");
  if (lines.length < 2) return out;
  const d = dominantFontSize(lines.map((l) => asItem(l.text, 0, 0, 0, l.fs as number)));
  const scriptOf = (leaf: StructNode): TextItem | undefined => {
    const text = (leaf.text ?? "").trim();
    const fs = leaf.lineFs?.[0] ?? leaf.box?.[3];
    if (!leaf.box || text === "" || text.includes("\n") || fs === undefined) return undefined;
    if (fs > BROWSER_SCRIPT_SHARE * d) return undefined;
    return asItem(text, leaf.box[0], leaf.box[1], leaf.box[2], fs);
  };
  for (let i = 1; i < leaves.length; i++) {
    const base = leaves[i - 1];
    const last = leafLines(base).pop() as LeafLine;
    if (scriptOf(leaves[i]) === undefined || scriptOf(base) !== undefined) continue;
    if (last.x === undefined || last.top === undefined || last.fs === undefined || last.text.trim() === "") continue;
    const bl = last.top + last.fs;
    const run: TextItem[] = [];
    for (let j = i; j < leaves.length; j++) {
      const s = scriptOf(leaves[j]);
      if (!s || Math.abs(s.y + s.fontSize - bl) > SCRIPT_ROW_FS * d) break;
      run.push(s);
    }
    if (run.length === 0) continue;
    // A one-line base ends where its box does; a longer one's last line is taken to touch the script.
    const right = base.box && !(base.text ?? "").trim().includes("\n") ? base.box[0] + base.box[2] : run[0].x;
    const str = last.text.trimStart();
    const rich = richTextFromItems(
      [asItem(str, last.x, last.top, Math.max(0, right - last.x), last.fs), ...run],
      undefined,
      d,
    );
    if (rich === undefined) continue;
    const text = base.text ?? "";
    out.set(base, text.slice(0, text.length - str.length) + rich);
    for (let j = i; j < i + run.length; j++) out.set(leaves[j], /\s*$/.exec(leaves[j].text ?? "")?.[0] ?? "");
    i += run.length;
  }
  return out;
}
