import { describe, expect, it } from "vitest";
import { renderFurnitureAppendix, type FurnitureGroup } from "../layout/running-furniture";
import { reconcileDeadImageLinks, renderDocument, type AssemblyPath } from "./render";
import type { MarkdownBlock } from "./types";

const block = (type: MarkdownBlock["type"], md: string, extra: Partial<MarkdownBlock> = {}): MarkdownBlock => ({
  type,
  md,
  page: 1,
  rect: [0, 0, 10, 10],
  lineStart: 0,
  ...extra,
});

/** A rendered document of the blocks, as the assembly leaves it. */
function rendered(blocks: MarkdownBlock[]): { markdown: string; blocks: MarkdownBlock[] } {
  return { markdown: renderDocument(blocks, [], []), blocks };
}

describe("renderDocument", () => {
  it("renders an image with its caption over three lines and moves the next block by four", () => {
    const { markdown, blocks } = rendered([
      block("image", "![Figure 1](images/image-1.png)", { caption: "Figure 1" }),
      block("para", "After."),
    ]);
    expect(markdown).toBe("![Figure 1](images/image-1.png)\n\n*Figure 1*\n\nAfter.");
    expect(blocks.map((b) => b.lineStart)).toEqual([0, 4]);
  });

  it("indents list items by level and starts with the definitions when there are no blocks", () => {
    const { markdown } = rendered([
      block("list", "top"),
      block("list", "inner", { listLevel: 1, marker: "b)" }),
      block("heading", "Title", { level: 3 }),
    ]);
    expect(markdown).toBe("- top\n\n    b) inner\n\n### Title");
    expect(renderDocument([], [{ label: "1", def: "[^1]: Note." }], [])).toBe("[^1]: Note.");
  });

  const header: FurnitureGroup[] = [{ kind: "header", pages: [1, 2, 3], texts: ["Annual Report"] }];
  const appendix = renderFurnitureAppendix(header);
  it.each<[string, AssemblyPath, MarkdownBlock[], FurnitureGroup[], string]>([
    ["the heuristic path ends on its last line", "heuristic", [block("para", "a")], header, `a\n\n${appendix}`],
    [
      "the tagged path ends body and appendix with a line break",
      "tagged",
      [block("para", "a")],
      header,
      `a\n\n${appendix}\n`,
    ],
    ["the heuristic path starts with the appendix without blocks", "heuristic", [], header, appendix],
    ["the tagged path keeps its empty body's line break", "tagged", [], header, `\n\n${appendix}\n`],
    [
      "the tagged path writes a heading block as it stands",
      "tagged",
      [block("heading", "## Title", { level: 3 })],
      [],
      "## Title\n",
    ],
  ])("%s", (_name, path, blocks, furniture, markdown) => {
    expect(renderDocument(blocks, [], furniture, path)).toBe(markdown);
  });
});

describe("reconcileDeadImageLinks", () => {
  const dead = (b: MarkdownBlock): boolean => b.assetId === "dead";

  it("drops a dead image without caption with one empty line and moves later blocks up", () => {
    const doc = rendered([
      block("para", "Before."),
      block("image", "![image-1](images/image-1.png)", { assetId: "dead", assetPath: "images/image-1.png" }),
      block("para", "After."),
    ]);
    const out = reconcileDeadImageLinks(doc.markdown, doc.blocks, dead);
    expect(out.markdown).toBe("Before.\n\nAfter.");
    expect(out.blocks.map((b) => [b.md, b.lineStart])).toEqual([
      ["Before.", 0],
      ["After.", 2],
    ]);
    expect([out.removed, out.demoted]).toEqual([1, 0]);
  });

  it("demotes a dead image with a caption to one paragraph of it, without the caption line", () => {
    const doc = rendered([
      block("image", "![Figure 2: Results](images/image-1.png)", {
        assetId: "dead",
        assetPath: "images/image-1.png",
        caption: "Figure 2: Results",
        widthRatio: 0.5,
      }),
      block("para", "After."),
    ]);
    const out = reconcileDeadImageLinks(doc.markdown, doc.blocks, dead);
    expect(out.markdown).toBe("Figure 2: Results\n\nAfter.");
    expect(out.blocks).toEqual([
      { type: "para", md: "Figure 2: Results", page: 1, rect: [0, 0, 10, 10], lineStart: 0 },
      block("para", "After.", { lineStart: 2 }),
    ]);
    expect(out.demoted).toBe(1);
  });

  it("leaves the document alone when no image is dead", () => {
    const doc = rendered([block("image", "![x](images/image-1.png)", { assetId: "live" }), block("para", "After.")]);
    const out = reconcileDeadImageLinks(doc.markdown, doc.blocks, dead);
    expect(out).toEqual({ markdown: doc.markdown, blocks: doc.blocks, removed: 0, demoted: 0 });
  });
});
