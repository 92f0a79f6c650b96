// The tagged path's per-page guard: a page whose tagged result keeps clearly less of the page's own
// text, or less of its structure, than the heuristic reading of the same page takes that reading.
// Both readings are measured alike and need no ground truth: which of the page's text items reach
// the page's Markdown, and how many headings, list items, tables, links and note references it has.
import type { PageRecord } from "../extract/types";
import { coverageReport, snapshotSource } from "../layout/coverage";
import { finishBlockText, linkAnnotationsToMarkdown } from "./inline-markdown";
import type { BlockType, FootnoteDefinition, MarkdownBlock } from "./types";

/** A page's blocks as final Markdown (headings with their marks, lists with their markers). */
export interface GuardBlock {
  type: BlockType;
  md: string;
  page: number;
  rect: [number, number, number, number];
}

/** One reading of a page: its blocks and the document's footnote definitions they may refer to. */
export interface PageReading {
  blocks: readonly GuardBlock[];
  definitions: readonly FootnoteDefinition[];
}

const STRUCTURE_KINDS = ["headings", "items", "tables", "links", "notes"] as const;
type StructureKind = (typeof STRUCTURE_KINDS)[number];

/** What a reading keeps of its page. */
export interface PageMeasure {
  /** the page's text items long enough to test */
  counted: number;
  /** of those, the ones found in the reading */
  covered: number;
  structure: Record<StructureKind, number>;
}

// A reading is clearly behind on text when the other finds this many more of the page's items,
// and at least this share of them: a running head or a page number either path keeps never tips it.
const COVERAGE_GAP_MIN_ITEMS = 3;
const COVERAGE_GAP_SHARE = 0.1;
// A tagged page without any structure misses some when the heuristic reading finds this many
// headings, items, tables, links or note references: one bold line taken for a heading never
// tips it. A page with some tagged structure keeps it: its tags were made with care.
const MISSING_STRUCTURE_MIN = 2;

const LIST_ITEM_LINE_RE = /^\s*(?:[-*+]|\d+[.)])\s/;
const LINK_RE = /(?<!!)\[[^\]\n]*\]\([^)\s]+\)|<https?:[^>\s]+>/g;
const NOTE_REF_RE = /\[\^([^\]\s]+)\](?!:)/g;

/** The labels of the note references in the blocks' Markdown. */
export function noteReferences(blocks: readonly { md: string }[]): Set<string> {
  const out = new Set<string>();
  for (const b of blocks) for (const m of b.md.matchAll(NOTE_REF_RE)) out.add(m[1]);
  return out;
}

/**
 * The page's measure under one reading. Links are measured as the document's finishing writes
 * them, on copies of the blocks; the definitions count with the page that refers to them.
 */
export function measurePage(record: PageRecord, reading: PageReading): PageMeasure {
  const blocks: MarkdownBlock[] = reading.blocks.map((b) => ({ ...b, lineStart: 0 }));
  linkAnnotationsToMarkdown(blocks, [record]);
  for (const b of blocks) finishBlockText(b);
  const refs = noteReferences(blocks);
  const defs = reading.definitions.filter((d) => refs.has(d.label)).map((d) => d.def);
  const { counted, covered } = coverageReport(
    snapshotSource([record]),
    [...blocks.map((b) => b.md), ...defs].join("\n\n"),
  );
  const structure: Record<StructureKind, number> = { headings: 0, items: 0, tables: 0, links: 0, notes: refs.size };
  for (const b of blocks) {
    if (b.type === "heading") structure.headings++;
    else if (b.type === "table") structure.tables++;
    else if (b.type === "list") structure.items += b.md.split("\n").filter((l) => LIST_ITEM_LINE_RE.test(l)).length;
    if (b.type !== "image" && !b.md.startsWith("```")) structure.links += b.md.match(LINK_RE)?.length ?? 0;
  }
  return { counted, covered, structure };
}

/** Structure `a` has of kinds `b` has none of. */
function missingStructure(a: PageMeasure, b: PageMeasure): number {
  let n = 0;
  for (const k of STRUCTURE_KINDS) if (b.structure[k] === 0) n += a.structure[k];
  return n;
}

const clearGapOf = (m: PageMeasure) => Math.max(COVERAGE_GAP_MIN_ITEMS, COVERAGE_GAP_SHARE * m.counted);
const hasStructure = (m: PageMeasure) => STRUCTURE_KINDS.some((k) => m.structure[k] > 0);

/**
 * Whether a heuristic reading could beat the tagged page at all: only when the tagged page misses
 * clearly many of its items, or holds no structure. Other pages need no heuristic reading.
 */
export function taggedPageMayBeWorse(tagged: PageMeasure): boolean {
  return tagged.counted - tagged.covered >= clearGapOf(tagged) || !hasStructure(tagged);
}

/**
 * Whether the tagged reading of a page is worse than the heuristic one: clearly behind on the
 * page's text, unless the heuristic reading misses structure the tagged one has; or without any
 * structure where the heuristic reading finds some, unless clearly ahead on text.
 */
export function taggedPageIsWorse(tagged: PageMeasure, heuristic: PageMeasure): boolean {
  const clearGap = clearGapOf(tagged);
  const textGap = heuristic.covered - tagged.covered;
  if (textGap >= clearGap && missingStructure(tagged, heuristic) < MISSING_STRUCTURE_MIN) return true;
  return !hasStructure(tagged) && missingStructure(heuristic, tagged) >= MISSING_STRUCTURE_MIN && -textGap < clearGap;
}
