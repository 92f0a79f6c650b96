import { describe, expect, it } from "vitest";
import { page } from "../layout/layout-records.testkit";
import { emitBlocks } from "./emission";
import { assemblyContext, entry, textLine } from "./markdown-records.testkit";

describe("heading lines one under the other", () => {
  // An empty section's title over the next section's, both left-aligned at one size; the
  // contents on the page above list what the document calls its sections.
  it.each<[string, string[], string[]]>([
    [
      "are two headings when the contents list each",
      ["Introduction 1", "New or improved commands 1"],
      ["Introduction", "New or improved commands"],
    ],
    [
      "are one heading when the contents list them as one title",
      ["Introduction New or improved commands 1"],
      ["Introduction New or improved commands"],
    ],
    ["are one heading without contents", [], ["Introduction New or improved commands"]],
  ])("%s", (_name, contents, want) => {
    const toc = contents.map((t, k) => entry(textLine(t, 50, 80 + 14 * k), "toc"));
    const heads = [
      entry(textLine("Introduction", 50, 300, 12), "heading"),
      entry(textLine("New or improved commands", 50, 318, 12), "heading"),
    ];
    const blocks = emitBlocks([...toc, ...heads], assemblyContext([page([], { index: 1 })]));
    expect(blocks.filter((b) => b.type === "heading").map((b) => b.md.replace(/^#+ /, ""))).toEqual(want);
  });
});
