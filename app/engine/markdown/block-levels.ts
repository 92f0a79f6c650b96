// Step 11's levels on the heuristic path: a heading's from its style's rank among the document's
// heading styles, a list item's from its left edge among the items of its run.
import { NUMBERED_HEADING_RE, ROMAN_HEADING_RE, SECTION_SIGN_RE } from "../shared/patterns";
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
 * its level comes from its size against d (numbered headings no deeper than 2). Changes the blocks.
 */
export function assignHeadingLevels(blocks: MarkdownBlock[], d: number): void {
  const headings = blocks.filter((b) => b.type === "heading" && !b.bannerHeading);
  for (const b of blocks) if (b.type === "heading" && b.bannerHeading) b.level = 1;
  const styles = headingStyles(headings.map((b) => ({ fs: b.fs ?? d, bold: b.bold === true })));
  if (styles.length >= 2) {
    for (const b of headings) {
      const rank = styles.findIndex((s) => sameStyle(s, { fs: b.fs ?? d, bold: b.bold === true }));
      b.level = Math.min(DEEPEST_LEVEL, rank + 1);
    }
    return;
  }
  for (const b of headings) {
    const r = (b.fs ?? d) / d;
    let level = r >= LEVEL_1_RATIO ? 1 : r >= LEVEL_2_RATIO ? 2 : r >= LEVEL_3_RATIO ? 3 : DEEPEST_LEVEL;
    const plain = b.md.replace(/\*/g, "");
    if (level > 2 && (SECTION_SIGN_RE.test(plain) || NUMBERED_HEADING_RE.test(plain) || ROMAN_HEADING_RE.test(plain))) {
      level = 2;
    }
    b.level = level;
  }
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
    // An item's indent is measured from where its line starts: the right edge in a right-to-left list.
    const start = (b: MarkdownBlock): number => (b.fromRight ? -(b.rect[0] + b.rect[2]) : b.rect[0]);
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
