import { describe, expect, it } from "vitest";
import type { StructNode } from "../extract/types";
import { el, leaf, row, structPage, table } from "./struct.testkit";
import { assessStruct } from "./struct-assess";

const p = (text = "A sentence of ordinary body text.") => el("P", leaf(text));
const page = (...children: StructNode[]) => structPage(1, ...children);
const sound = () => table(row(["Name", "Size"]), row(["a", "1"]));
const oneColumn = () => table(el("TR", el("TD", leaf("lonely cell"))));

describe("assessStruct", () => {
  it.each<[string, Array<{ index: number; root: StructNode | null }>, boolean, string]>([
    ["no page has a tree", [{ index: 1, root: null }], false, "no struct tree"],
    ["19 characters of text", [page(el("H1", leaf("x".repeat(19))))], false, "struct tree carries almost no text"],
    ["one P and nothing else", [page(p())], false, "degenerate tags (no real structure)"],
    [
      "only H4 headings and one P",
      [page(el("H4", leaf("Small heading")), p())],
      false,
      "degenerate tags (no real structure)",
    ],
    ["two P nodes", [page(p(), p())], true, "ok: 0 structural, 2 paras, 0 table(s)"],
    [
      "two of three tables broken",
      [page(sound(), oneColumn(), oneColumn())],
      false,
      "degenerate tables (2/3 broken) → heuristic",
    ],
    [
      "one broken table alone",
      [page(oneColumn(), el("H1", leaf("A heading long enough")))],
      true,
      "ok: 2 structural, 0 paras, 1 table(s)",
    ],
    [
      "headings, a list and a table",
      [
        page(el("Title", leaf("Report")), el("H2", leaf("Part")), el("L", el("LI", leaf("one item"))), sound(), p()),
        { index: 2, root: null },
      ],
      true,
      "ok: 4 structural, 1 paras, 1 table(s)",
    ],
  ])("%s", (_name, pages, usable, reason) => {
    expect(assessStruct(pages)).toEqual({ usable, reason });
  });

  it("counts a table whose text sits in one big cell as broken", () => {
    const big = table(row(["x".repeat(141), "y"]), row(["", "z".repeat(9)]));
    expect(assessStruct([page(big, big, sound())]).reason).toBe("degenerate tables (2/3 broken) → heuristic");
  });
});
