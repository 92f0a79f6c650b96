// Notes of tagged pages. Note elements, and lists whose every item ends with a link back into the
// text (the end-of-document notes that web pages and document converters write), become footnote
// definitions when a small number in the page's text names them; that number becomes the
// reference. Labels are unique in the document, as on the heuristic path: a number already used
// takes the next free one.
import type { StructNode } from "../extract/types";
import { median } from "../shared/geometry";
import { collapseWhiteSpace } from "../shared/text-folding";
import { noteDefinition } from "./footnotes";
import { nodeText, normalizeRole, structInlineMarkdown, textLeaves } from "./struct-nodes";
import type { FootnoteDefinition } from "./types";

/** A reference is set at most this share of the size of the text around it. */
const REFERENCE_SIZE_SHARE = 0.85;
const NOTE_ROLES: ReadonlySet<string> = new Set(["Note", "FENote"]);
/** Roles whose text reads as one block: the size a reference is compared with is theirs. */
const TEXT_BLOCK_ROLES: ReadonlySet<string> = new Set(["P", "LI", "LBody", "Caption", "TD", "TH", "BlockQuote"]);
/** The arrow that links a note back to its reference, with its text or emoji presentation. */
const BACKLINK_END_RE = /\s*\u21A9[\uFE0E\uFE0F]?\s*$/;
const REFERENCE_RE = /^\s*(\d{1,3})\s*$/;
const LABEL_NUMBER_RE = /^\s*\(?(\d{1,3})[.)]?\s*$/;
const NOTE_MARKER_RE = /^\s*(\d{1,3})[.)]?\s+/;

/** The labels used so far in the document and the counter that gives new ones. */
export interface NoteLabels {
  used: Set<string>;
  counter: number;
}

export const newNoteLabels = (): NoteLabels => ({ used: new Set(), counter: 0 });

/** The label for `key`: the key itself when it is free, else the next free number. */
export function takeLabel(labels: NoteLabels, key: string): string {
  let label = key;
  if (labels.used.has(label)) {
    do label = String(++labels.counter);
    while (labels.used.has(label));
  }
  labels.used.add(label);
  return label;
}

interface NoteCandidate {
  key: string;
  node: StructNode;
  parent: StructNode;
  /** the note's text without its label */
  text: string;
}

const roleOf = (n: StructNode) => normalizeRole(n.role);
const numberKey = (digits: string) => String(Number(digits));

/** The inline Markdown of a node without its Lbl children, white space collapsed. */
function textWithoutLabel(node: StructNode): string {
  const strip = (n: StructNode): StructNode =>
    n.role === "#text" ? n : { ...n, children: n.children.filter((c) => roleOf(c) !== "Lbl").map(strip) };
  return collapseWhiteSpace(structInlineMarkdown(strip(node)));
}

/** The first Lbl below a node, not looking into nested lists. */
function labelOf(node: StructNode): StructNode | undefined {
  for (const c of node.children) {
    const role = roleOf(c);
    if (role === "Lbl") return c;
    if (role === "L" || c.role === "#text") continue;
    const inner = labelOf(c);
    if (inner) return inner;
  }
  return undefined;
}

/** The note candidates of a tree: note elements and the items of back-linked note lists. */
function noteCandidates(root: StructNode): NoteCandidate[] {
  const out: NoteCandidate[] = [];
  const visit = (node: StructNode) => {
    for (const c of node.children) {
      const role = roleOf(c);
      if (NOTE_ROLES.has(role)) {
        const label = labelOf(c);
        const text = textWithoutLabel(c);
        const m = label ? LABEL_NUMBER_RE.exec(nodeText(label)) : NOTE_MARKER_RE.exec(text);
        if (m) out.push({ key: numberKey(m[1]), node: c, parent: node, text: label ? text : text.slice(m[0].length) });
        continue;
      }
      if (role === "L") {
        const items = c.children.filter((i) => roleOf(i) !== "Caption" && nodeText(i).trim() !== "");
        if (items.length > 0 && items.every((i) => BACKLINK_END_RE.test(nodeText(i)))) {
          items.forEach((item, k) => {
            const label = labelOf(item);
            const m = label ? LABEL_NUMBER_RE.exec(nodeText(label)) : null;
            const text = textWithoutLabel(item).replace(BACKLINK_END_RE, "");
            out.push({ key: m ? numberKey(m[1]) : String(k + 1), node: item, parent: c, text });
          });
          continue;
        }
      }
      if (c.role !== "#text") visit(c);
    }
  };
  visit(root);
  return out;
}

/** The median line size of a block's text leaves other than `except`, or none. */
function blockSize(block: StructNode, except: StructNode): number | undefined {
  const sizes: number[] = [];
  for (const l of textLeaves(block)) {
    if (l === except || REFERENCE_RE.test(l.text ?? "") || (l.text ?? "").trim() === "") continue;
    for (const fs of l.lineFs ?? []) sizes.push(fs);
  }
  return sizes.length > 0 ? median(sizes) : undefined;
}

/** Small number leaves outside the notes whose number names a note, each with its key. */
function references(root: StructNode, keys: ReadonlySet<string>, notes: ReadonlySet<StructNode>) {
  const out: Array<{ leaf: StructNode; key: string }> = [];
  const visit = (node: StructNode, block: StructNode | undefined) => {
    if (notes.has(node)) return;
    if (node.role === "#text") {
      const m = REFERENCE_RE.exec(node.text ?? "");
      const size = node.lineFs?.[0];
      if (!m || !block || size === undefined || !keys.has(numberKey(m[1]))) return;
      const around = blockSize(block, node);
      if (around !== undefined && size <= REFERENCE_SIZE_SHARE * around) out.push({ leaf: node, key: numberKey(m[1]) });
      return;
    }
    const inner = TEXT_BLOCK_ROLES.has(roleOf(node)) || /^H[1-6]$/.test(roleOf(node)) ? node : block;
    for (const c of node.children) visit(c, inner);
  };
  visit(root, undefined);
  return out;
}

/**
 * The footnote definitions of a document's trees, in the order of their first references; notes
 * may stand pages after their references (end-of-document notes). Takes the notes that a
 * reference names out of the trees and writes the references' Markdown into their text leaves.
 */
export function takeTaggedNotes(roots: readonly StructNode[], labels: NoteLabels): FootnoteDefinition[] {
  const perPage = roots.map(noteCandidates);
  const all = perPage.flat();
  if (all.length === 0) return [];
  const keys = new Set(all.map((c) => c.key));
  const notes = new Set(all.map((c) => c.node));
  // A reference names its page's note of that number, else the first one on a later page.
  const noteFor = (page: number, key: string) => {
    for (let p = page; p < perPage.length; p++) {
      const note = perPage[p].find((c) => c.key === key);
      if (note) return note;
    }
    return undefined;
  };
  const labelOfNote = new Map<NoteCandidate, string>();
  const definitions: FootnoteDefinition[] = [];
  roots.forEach((root, page) => {
    for (const { leaf, key } of references(root, keys, notes)) {
      const note = noteFor(page, key);
      if (!note) continue;
      let label = labelOfNote.get(note);
      if (label === undefined) {
        label = takeLabel(labels, key);
        labelOfNote.set(note, label);
        definitions.push(noteDefinition(label, note.text));
        note.parent.children = note.parent.children.filter((c) => c !== note.node);
      }
      const ref = `[^${label}]`;
      leaf.text = (leaf.text ?? "").replace(REFERENCE_RE, (whole, digits: string) => whole.replace(digits, ref));
    }
  });
  return definitions;
}
