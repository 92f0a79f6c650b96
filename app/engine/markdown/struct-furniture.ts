// Running headers and footers of tagged text: the first and last lines of text leaves near the top
// and bottom edges that repeat over the pages, taken out of the leaves for the appendix.
import type { StructNode } from "../extract/types";
import { maxOf, type Rect } from "../shared/geometry";
import {
  furnitureTextKey,
  groupRunningFurniture,
  type FurnitureCandidate,
  type FurnitureGroup,
} from "../layout/running-furniture";
import { textLeaves } from "./struct-nodes";
import type { StructPage } from "./types";
import { LAYOUT_PARAMS } from "../layout/params";

interface FurnitureRef {
  leaf: StructNode;
  side: "t" | "b";
  text: string;
}

/**
 * Running header and footer lines of the tagged text, for the appendix. Shortens the text of
 * the leaves that carry them.
 */
export function removeStructFurniture(pages: readonly StructPage[]): FurnitureGroup[] {
  if (pages.length < LAYOUT_PARAMS.furnitureMinPages) return [];
  const candidates: FurnitureCandidate<FurnitureRef>[] = [];
  for (const p of pages) {
    if (!p.root) continue;
    const leaves = textLeaves(p.root).filter((l) => l.box && (l.text ?? "").trim() !== "");
    if (leaves.length === 0) continue;
    const lowest = maxOf(leaves, (l) => (l.box as Rect)[1] + (l.box as Rect)[3]);
    for (const leaf of leaves) {
      const [, top, , h] = leaf.box as Rect;
      const lines = (leaf.text ?? "")
        .split("\n")
        .map((l) => l.trim())
        .filter((l) => l !== "");
      const keyOk = (key: string) => key.length >= 2 && key.length <= LAYOUT_PARAMS.furnitureMaxLen;
      const first = lines[0];
      const firstKey = furnitureTextKey(first);
      if (keyOk(firstKey) && top <= LAYOUT_PARAMS.furnitureEdgePt)
        candidates.push({
          ref: { leaf, side: "t", text: first },
          key: firstKey,
          side: "t",
          dist: top,
          text: first,
          page: p.index,
        });
      const last = lines[lines.length - 1];
      const lastKey = furnitureTextKey(last);
      const dist = lowest - (top + h);
      if (
        (lines.length > 1 || top > LAYOUT_PARAMS.furnitureEdgePt) &&
        keyOk(lastKey) &&
        dist <= LAYOUT_PARAMS.furnitureEdgePt
      )
        candidates.push({
          ref: { leaf, side: "b", text: last },
          key: lastKey,
          side: "b",
          dist,
          text: last,
          page: p.index,
        });
    }
  }
  const { remove, furniture } = groupRunningFurniture(candidates, false);
  for (const { leaf, side, text } of remove) {
    const lines = (leaf.text ?? "").split("\n");
    const matches = lines.map((l, i) => (l.trim() === text ? i : -1)).filter((i) => i >= 0);
    const at = side === "t" ? matches[0] : matches[matches.length - 1];
    if (at === undefined) continue;
    lines.splice(at, 1);
    leaf.text = lines.join("\n").replace(/^\n+|\n+$/g, "");
  }
  return furniture;
}
