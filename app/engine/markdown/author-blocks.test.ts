import { describe, expect, it } from "vitest";
import { page } from "../layout/layout-records.testkit";
import { emitBlocks } from "./emission";
import { assemblyContext, cellsLine, entry, textLine } from "./markdown-records.testkit";
import { markAuthorBlocks } from "./author-blocks";
import type { ClassifiedLine, LineKind } from "./types";

type Cells = [string, number][];

const kinds = (lines: readonly ClassifiedLine[]): LineKind[] => lines.map((c) => c.kind);
const row = (cells: Cells, y: number, kind: LineKind = "table", fontSize = 10, pageNo = 1): ClassifiedLine =>
  entry(cellsLine(cells, y, fontSize, pageNo), kind);
const blocksOf = (lines: ClassifiedLine[]) => emitBlocks(lines, assemblyContext([page([])]));

describe("markAuthorBlocks", () => {
  const pair = (a: string, b: string, y: number, pageNo = 1): ClassifiedLine =>
    entry(
      cellsLine(
        [
          [a, 50],
          [b, 300],
        ],
        y,
        10,
        pageNo,
      ),
    );

  it.each([
    [
      "two lines with two addresses on page 1",
      [pair("Ann Lee", "Bo Chan", 100), pair("ann@uni.edu", "bo@lab.org", 112)],
      "table",
    ],
    [
      "the same lines on page 2",
      [pair("Ann Lee", "Bo Chan", 100, 2), pair("ann@uni.edu", "bo@lab.org", 112, 2)],
      "body",
    ],
    ["two lines with one address", [pair("Ann Lee", "Bo Chan", 100), pair("ann@uni.edu", "Lab", 112)], "body"],
  ])("%s", (_name, lines, kind) => {
    markAuthorBlocks(lines, assemblyContext([page([])]));
    expect(kinds(lines)).toEqual([kind, kind]);
  });

  it("leaves a single-cell line alone", () => {
    const lines = [entry(textLine("ann@uni.edu bo@lab.org", 50, 100))];
    markAuthorBlocks(lines, assemblyContext([page([])]));
    expect(lines[0].kind).toBe("body");
  });
});

describe("author block emission", () => {
  it.each([
    [
      "two author lines of two cells with two addresses each",
      [
        [
          ["Ann Lee", 50],
          ["Bo Chan", 300],
        ],
        [
          ["ann@uni.edu", 50],
          ["bo@lab.org", 300],
        ],
      ] as Cells[],
      ["table"],
    ],
    [
      "an author line with the addresses under it in one cell",
      [
        [
          ["Ann Lee", 50],
          ["Dept of Birds", 300],
        ],
        [["ann@uni.edu bo@lab.org", 50]],
      ] as Cells[],
      ["para"],
    ],
  ])("on page 1, %s", (_name, spec, types) => {
    const lines = spec.map((c, k) => row(c, 100 + 12 * k, k === 0 || c.length > 1 ? "table" : "body"));
    const blocks = blocksOf(lines);
    expect(blocks.map((b) => b.type)).toEqual(types);
    if (types[0] === "para") expect(blocks[0].md).toBe("Ann Lee Dept of Birds  \nann@uni.edu bo@lab.org");
  });
});
