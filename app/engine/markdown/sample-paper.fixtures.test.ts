// The built-in sample paper, printed by its own script and read back through real extraction: the
// features it exists to show come out as Markdown (its drawn figure needs a canvas: the browser
// tests see that).
import { describe, expect, it } from "vitest";
import { printSamplePaper } from "../../../scripts/sample/print-sample.mjs";
import { loadDoc } from "../extract/load-doc";
import { documentMarkdown } from "./markdown-records.testkit";

describe("the Markdown of the sample paper", () => {
  it("has its footnotes, table, formula and a link over the address alone", async () => {
    const { markdown } = await documentMarkdown(await loadDoc(await printSamplePaper()), { images: true });
    const blocks = markdown.split("\n\n");
    expect(blocks).toContain("## 1 Introduction");
    expect(markdown).toMatch(/to its bottom\.\[\^1\]/);
    expect(markdown).toMatch(/as bars\.\[\^2\]/);
    expect(blocks.at(-1)).toMatch(
      /^\[\^1\]: The procedure runs on the reader's own machine; nothing is uploaded\.\n\[\^2\]: Pages with full-width/,
    );
    expect(markdown).toContain("| Layout | Pages | Correct | Share |\n| --- | --- | --- | --- |\n| One column |");
    expect(markdown).toMatch(/\$\$S = .*\\tag\{1\}\$\$/);
    expect(markdown).toContain("see [https://example.org/vellix-sample](https://example.org/vellix-sample) for notes.");
  });
});
