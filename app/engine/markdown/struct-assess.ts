// Whether a document's tags are worth building the Markdown from.
import type { StructNode } from "../extract/types";
import { nodeText, normalizeRole } from "./struct-nodes";
import { rowCellNodes, tableRowNodes } from "./struct-tables";
import type { StructAssessment, StructPage } from "./types";

const MIN_TEXT_CHARS = 20;
const MAX_DEGENERATE_PARAS = 1;
const MIN_TABLES_TO_JUDGE = 2;
const MAX_BROKEN_SHARE = 0.5;
const DOMINANT_CELL_MIN_CHARS = 150;
const DOMINANT_CELL_SHARE = 0.6;
const STRUCTURAL_ROLES = ["Table", "L", "H1", "H2", "H3"];

function walk(node: StructNode, visit: (n: StructNode) => void): void {
  visit(node);
  for (const c of node.children) walk(c, visit);
}

/** A table with rows of two or more cells whose text is not all in one cell. */
export function tableLooksSound(table: StructNode): boolean {
  const rows = tableRowNodes(table).map((r) => rowCellNodes(r).map((c) => nodeText(c).trim()));
  if (!rows.some((r) => r.length >= 2)) return false;
  const cells = rows.flat();
  const total = cells.reduce((s, c) => s + c.length, 0);
  if (total === 0) return false;
  return !(total > DOMINANT_CELL_MIN_CHARS && cells.some((c) => c.length > DOMINANT_CELL_SHARE * total));
}

export function assessStruct(pages: readonly StructPage[]): StructAssessment {
  const roots = pages.map((p) => p.root).filter((r) => r !== null);
  if (roots.length === 0) return { usable: false, reason: "no struct tree" };
  const counts = new Map<string, number>();
  const tables: StructNode[] = [];
  let chars = 0;
  for (const root of roots) {
    walk(root, (n) => {
      const role = normalizeRole(n.role);
      counts.set(role, (counts.get(role) ?? 0) + 1);
      if (role === "#text") chars += (n.text ?? "").length;
      if (role === "Table") tables.push(n);
    });
  }
  if (chars < MIN_TEXT_CHARS) return { usable: false, reason: "struct tree carries almost no text" };
  const count = (role: string) => counts.get(role) ?? 0;
  const structural = STRUCTURAL_ROLES.reduce((s, r) => s + count(r), 0);
  const paras = count("P");
  if (structural === 0 && paras <= MAX_DEGENERATE_PARAS)
    return { usable: false, reason: "degenerate tags (no real structure)" };
  if (tables.length >= MIN_TABLES_TO_JUDGE) {
    const broken = tables.filter((t) => !tableLooksSound(t)).length;
    if (broken / tables.length > MAX_BROKEN_SHARE)
      return { usable: false, reason: `degenerate tables (${broken}/${tables.length} broken) → heuristic` };
  }
  return { usable: true, reason: `ok: ${structural} structural, ${paras} paras, ${tables.length} table(s)` };
}
