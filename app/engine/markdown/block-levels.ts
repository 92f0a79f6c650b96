// Step 11's levels on the heuristic path: a heading's from its size against the body size, a list
// item's from its left edge among the items of its run.
import { NUMBERED_HEADING_RE, ROMAN_HEADING_RE, SECTION_SIGN_RE } from "../shared/patterns";
import type { MarkdownBlock } from "./types";

const LEVEL_1_RATIO = 1.85;
const LEVEL_2_RATIO = 1.4;
const LEVEL_3_RATIO = 1.12;
const LIST_LEVEL_STEP_PT = 12;

/** Heading levels from the size ratio to d; numbered headings go no deeper than 2. Changes the blocks. */
export function assignHeadingLevels(blocks: MarkdownBlock[], d: number): void {
  for (const b of blocks) {
    if (b.type !== "heading") continue;
    if (b.bannerHeading) {
      b.level = 1;
      continue;
    }
    const r = (b.fs ?? d) / d;
    let level = r >= LEVEL_1_RATIO ? 1 : r >= LEVEL_2_RATIO ? 2 : r >= LEVEL_3_RATIO ? 3 : 4;
    const plain = b.md.replace(/\*/g, "");
    if (level > 2 && (SECTION_SIGN_RE.test(plain) || NUMBERED_HEADING_RE.test(plain) || ROMAN_HEADING_RE.test(plain))) {
      level = 2;
    }
    b.level = level;
  }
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
    const positions: number[] = [];
    for (const x of run.map((b) => b.rect[0]).sort((a, b) => a - b)) {
      if (positions.length === 0 || x > positions[positions.length - 1] + LIST_LEVEL_STEP_PT) positions.push(x);
    }
    for (const b of run) {
      const k = positions.findIndex((p) => Math.abs(b.rect[0] - p) <= LIST_LEVEL_STEP_PT);
      b.listLevel = k < 0 ? 0 : k;
    }
    i = j;
  }
}
