import { describe, expect, it } from "vitest";
import { reconcileDeadImageLinks } from "./dead-image-links";
import { markdownBlock as block, renderedDocument as rendered } from "./markdown-records.testkit";
import type { MarkdownBlock } from "./types";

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
