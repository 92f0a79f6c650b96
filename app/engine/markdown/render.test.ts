import { describe, expect, it } from "vitest";
import { renderFurnitureAppendix, type FurnitureGroup } from "../layout/running-furniture";
import { renderDocument, type AssemblyPath } from "./render";
import { markdownBlock as block, renderedDocument as rendered } from "./markdown-records.testkit";
import type { MarkdownBlock } from "./types";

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
