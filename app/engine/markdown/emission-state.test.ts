import { describe, expect, it } from "vitest";
import { item, page } from "../layout/layout-records.testkit";
import { flushParagraph, newEmissionState, pushHardBreakPara } from "./emission-state";
import { assemblyContext, itemsLine, textLine } from "./markdown-records.testkit";

describe("pushHardBreakPara", () => {
  it("keeps a line's footnote reference, so the note's definition has a place to show", () => {
    const words = item("Letter Transliteration", 50, 100, 10);
    const mark = item("9", words.x + words.w, 97, 6);
    const header = itemsLine([words, mark], 1);
    const row = textLine("b b b", 50, 114);
    const ctx = assemblyContext([page([], { index: 1 })]);
    ctx.footnotes.footnoteMarks.set(header, new Map([[mark, "[^9]"]]));
    const state = newEmissionState();
    pushHardBreakPara(state, ctx, [header, row]);
    expect(state.blocks.map((b) => b.md)).toEqual(["Letter Transliteration[^9]  \nb b b"]);
  });
});

describe("paragraph lines that open with a block's sign", () => {
  // A hash and a blank at a line's start would make the line a heading in Markdown, a ">" a quotation.
  it.each([
    [
      "a paragraph",
      false,
      ["# \\hfil would be appended to the column."],
      "\\# \\hfil would be appended to the column.",
    ],
    ["a lone hash", false, ["#"], "\\#"],
    ["lines with hard breaks", true, ["a b c", "## d e"], "a b c  \n\\## d e"],
    ["a hash that opens a word", false, ["#include is a directive."], "#include is a directive."],
    ["a prompt", false, ["> ?solve"], "\\> ?solve"],
    [
      "operators at line starts",
      true,
      ["> Greater than", ">= At least", "a > b"],
      "\\> Greater than  \n\\>= At least  \na > b",
    ],
    // The same for a bullet and a line of rules, which would read as a list item, a rule or a
    // heading's underline.
    [
      "operators that are bullets",
      true,
      ["- Minus", "+ Plus", "* Times", "-1 is negative", "+5 dB"],
      "\\- Minus  \n\\+ Plus  \n\\* Times  \n-1 is negative  \n+5 dB",
    ],
    ["rules under a line", true, ["Total", "---", "= = ="], "Total  \n\\---  \n\\= = ="],
  ])("escapes the sign of %s", (_name, hard, texts, md) => {
    const ctx = assemblyContext([page([], { index: 1 })]);
    const lines = texts.map((t, k) => textLine(t, 50, 100 + 14 * k));
    const state = newEmissionState();
    if (hard) pushHardBreakPara(state, ctx, lines);
    else {
      state.pendingParagraph = lines;
      flushParagraph(state, ctx);
    }
    expect(state.blocks.map((b) => b.md)).toEqual([md]);
  });
});
