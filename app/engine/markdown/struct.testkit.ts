// Hand-built structure trees for the tagged-path tests.
import type { StructNode } from "../extract/types";
import type { StructPage } from "./types";
import type { Rect } from "../shared/geometry";

/** A text leaf; `box` [x, y, w, h] and one line size per line when given. */
export function leaf(text: string, box?: Rect, lineFs?: number[]): StructNode {
  const node: StructNode = { role: "#text", children: [], text };
  if (box) {
    node.box = box;
    node.lineFs = lineFs ?? [box[3]];
  }
  return node;
}

export function el(role: string, ...children: StructNode[]): StructNode {
  return { role, children };
}

/** A cell of `role` holding `text` between x0 and x1 on the row at y. */
export function cell(text: string, x0?: number, x1?: number, y = 100, role = "TD"): StructNode {
  return el(role, leaf(text, x0 === undefined || x1 === undefined ? undefined : [x0, y, x1 - x0, 10]));
}

/** Column edges used by the table tests: four columns of 100 pt from x = 50. */
export const COLS: ReadonlyArray<readonly [number, number]> = [
  [50, 140],
  [150, 240],
  [250, 340],
  [350, 440],
];

/** A row whose cells sit under the given columns (by index) at y. */
export function row(texts: readonly string[], cols: readonly number[] = texts.map((_, i) => i), y = 100, role = "TD") {
  return el("TR", ...texts.map((t, i) => cell(t, COLS[cols[i]][0], COLS[cols[i]][1], y, role)));
}

export function table(...rows: StructNode[]): StructNode {
  return el("Table", ...rows);
}

/** A tagged page whose tree is a Document of the given children. */
export function structPage(index: number, ...children: StructNode[]): StructPage {
  return { index, root: el("Document", ...children) };
}
