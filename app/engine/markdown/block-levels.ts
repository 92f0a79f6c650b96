// Step 11's levels on the heuristic path: a heading's from its style's rank among the document's
// heading styles, a list item's from its left edge among the items of its run.
import { isNumberedHeadingText } from "../shared/patterns";
import type { MarkdownBlock } from "./types";

const LEVEL_1_RATIO = 1.85;
const LEVEL_2_RATIO = 1.4;
const LEVEL_3_RATIO = 1.12;
const DEEPEST_LEVEL = 4;
// Heading sizes this close (pt, or share of the larger) are one style, as emission merges them.
const STYLE_SIZE_TOL = 0.6;
const STYLE_SIZE_TOL_SHARE = 0.06;
const LIST_LEVEL_STEP_PT = 12;

interface HeadingStyle {
  fs: number;
  bold: boolean;
}

/**
 * Heading levels. With two or more heading styles the levels follow the document's own ranks,
 * largest first and bold above regular at one size, so that a title outranks its sections and
 * headings of one style share a level whatever their text. A single style has no ranks to follow:
 * its level comes from its size against d (numbered headings no deeper than 2), but a lone large
 * heading that opens the document is its title. Changes the blocks.
 */
export function assignHeadingLevels(blocks: MarkdownBlock[], d: number): void {
  const headings = blocks.filter((b) => b.type === "heading" && !b.bannerHeading);
  for (const b of blocks) if (b.type === "heading" && b.bannerHeading) b.level = 1;
  const styles = headingStyles(headings.map((b) => ({ fs: b.fs ?? d, bold: b.bold === true })));
  if (styles.length >= 2) {
    const rankOf = (b: MarkdownBlock): number =>
      styles.findIndex((s) => sameStyle(s, { fs: b.fs ?? d, bold: b.bold === true }));
    const ranks = headings.map(rankOf);
    const levels = nestedLevels(ranks, styles.length);
    headings.forEach((b, k) => (b.level = Math.min(DEEPEST_LEVEL, ranks[k] < 0 ? 0 : levels[ranks[k]])));
    deepenUnderNumberedParents(headings);
    return;
  }
  // One heading that opens the document on its first page, set large and without a section's
  // number, is its title.
  const opening = blocks.find((b) => b.type !== "comment" && b.type !== "image");
  for (const b of headings) {
    const r = (b.fs ?? d) / d;
    const plain = b.md.replace(/\*/g, "");
    const numbered = isNumberedHeadingText(plain);
    if (headings.length === 1 && b === opening && b.page === 1 && r >= LEVEL_2_RATIO && !numbered) {
      b.level = 1;
      continue;
    }
    let level = r >= LEVEL_1_RATIO ? 1 : r >= LEVEL_2_RATIO ? 2 : r >= LEVEL_3_RATIO ? 3 : DEEPEST_LEVEL;
    if (level > 2 && numbered) level = 2;
    b.level = level;
  }
  deepenUnderNumberedParents(headings);
}

// A section's number: digits with stops between, and a stop or a space after.
const SECTION_NUMBER_RE = /^(\d{1,3}(?:\.\d{1,3})*)(?:\.|\s)/;

/**
 * A numbered heading stands below the heading its number extends ("3.1" under "3."), whatever its
 * style: a section set in a face that measures larger than its chapter's (an italic subsection
 * under sections in small capitals) ranks above it by size alone. Changes the blocks.
 */
function deepenUnderNumberedParents(headings: readonly MarkdownBlock[]): void {
  const byNumber = new Map<string, MarkdownBlock>();
  for (const b of headings) {
    const m = SECTION_NUMBER_RE.exec(b.md.replace(/[*_]/g, "").trim());
    if (!m) continue;
    const number = m[1];
    const parent = byNumber.get(number.slice(0, Math.max(0, number.lastIndexOf("."))));
    if (parent?.level !== undefined && b.level !== undefined && b.level <= parent.level) {
      b.level = Math.min(DEEPEST_LEVEL, parent.level + 1);
    }
    byNumber.set(number, b);
  }
}

/**
 * The level of each style rank (0 highest), given the ranks of the headings in reading order. A
 * style sits one level below the lowest-ranked style whose section it stands in, at its deepest
 * such place: styles that never stand inside one another's sections share a level (a document's
 * sections set in several scripts' faces, which measure apart), while a style that anywhere stands
 * inside a section of a higher one stays below it everywhere.
 */
function nestedLevels(ranks: readonly number[], count: number): number[] {
  const parents: Set<number>[] = Array.from({ length: count }, () => new Set<number>());
  const open: number[] = [];
  for (const r of ranks) {
    if (r < 0) continue;
    while (open.length > 0 && open[open.length - 1] >= r) open.pop();
    parents[r].add(open.length > 0 ? open[open.length - 1] : -1);
    open.push(r);
  }
  const levels: number[] = [];
  for (let r = 0; r < count; r++) {
    // Parents rank higher, so their levels are known.
    const above = [...parents[r]].map((p) => (p < 0 ? 0 : levels[p]));
    levels.push(above.length > 0 ? Math.max(...above) + 1 : r + 1);
  }
  return levels;
}

const sizeTolerance = (fs: number): number => Math.max(STYLE_SIZE_TOL, STYLE_SIZE_TOL_SHARE * fs);

/** The first style of each size group, in rank order. */
function headingStyles(all: readonly HeadingStyle[]): HeadingStyle[] {
  const sorted = [...all].sort((a, b) => b.fs - a.fs);
  const out: HeadingStyle[] = [];
  let groupTop: number | undefined;
  for (const s of sorted) {
    if (groupTop === undefined || groupTop - s.fs > sizeTolerance(groupTop)) groupTop = s.fs;
    const style = { fs: groupTop, bold: s.bold };
    if (!out.some((o) => o.fs === style.fs && o.bold === style.bold)) out.push(style);
  }
  // Bold before regular within one size group.
  return out.sort((a, b) => b.fs - a.fs || Number(b.bold) - Number(a.bold));
}

function sameStyle(rank: HeadingStyle, s: HeadingStyle): boolean {
  return rank.bold === s.bold && s.fs <= rank.fs && rank.fs - s.fs <= sizeTolerance(rank.fs);
}

/** A page's text block: where most of its lines start and end. */
export interface PageTextEdges {
  left: number;
  right: number;
}

/** Edges of one text block agree this closely (pt) when a facing page moves it. */
const FACING_SHIFT_TOL_PT = 2;

/** Each page's most common line start and end, to the point; pages with fewer than 3 lines have none. */
export function pageTextEdges(lines: readonly { page: number; x0: number; x1: number }[]): Map<number, PageTextEdges> {
  const byPage = new Map<number, { x0: number[]; x1: number[] }>();
  for (const l of lines) {
    let e = byPage.get(l.page);
    if (!e) byPage.set(l.page, (e = { x0: [], x1: [] }));
    e.x0.push(Math.round(l.x0));
    e.x1.push(Math.round(l.x1));
  }
  const mode = (xs: number[]): number => {
    const counts = new Map<number, number>();
    for (const x of xs) counts.set(x, (counts.get(x) ?? 0) + 1);
    return [...counts].reduce((best, c) => (c[1] > best[1] ? c : best))[0];
  };
  const out = new Map<number, PageTextEdges>();
  for (const [page, e] of byPage) if (e.x0.length >= 3) out.set(page, { left: mode(e.x0), right: mode(e.x1) });
  return out;
}

/**
 * Indent levels of each run of consecutive list items, from their left edges. A run that goes on
 * on a facing page whose text block stands elsewhere (both its edges moved alike) is measured with
 * that page's items moved back. Changes the blocks.
 */
export function assignListLevels(blocks: MarkdownBlock[], edges: ReadonlyMap<number, PageTextEdges> = new Map()): void {
  let i = 0;
  while (i < blocks.length) {
    if (blocks[i].type !== "list") {
      i++;
      continue;
    }
    let j = i;
    while (j < blocks.length && blocks[j].type === "list") j++;
    const run = blocks.slice(i, j);
    // An item's indent is measured from where its line starts: the right edge in a right-to-left list.
    const home = edges.get(run[0].page);
    const shift = (page: number): number => {
      const e = edges.get(page);
      if (!home || !e) return 0;
      const [dl, dr] = [e.left - home.left, e.right - home.right];
      return Math.abs(dl - dr) <= FACING_SHIFT_TOL_PT ? (dl + dr) / 2 : 0;
    };
    const start = (b: MarkdownBlock): number =>
      (b.fromRight ? -(b.rect[0] + b.rect[2]) : b.rect[0]) - (b.fromRight ? -1 : 1) * shift(b.page);
    const positions: number[] = [];
    for (const x of run.map(start).sort((a, b) => a - b)) {
      if (positions.length === 0 || x > positions[positions.length - 1] + LIST_LEVEL_STEP_PT) positions.push(x);
    }
    for (const b of run) {
      const k = positions.findIndex((p) => Math.abs(start(b) - p) <= LIST_LEVEL_STEP_PT);
      b.listLevel = k < 0 ? 0 : k;
    }
    i = j;
  }
}
