import { describe, expect, it } from "vitest";
import { assignHeadingLevels } from "./block-levels";
import { markdownBlock } from "./markdown-records.testkit";

/** A heading of the size, bold when the size is given as a string ending in "b". */
const heading = (style: string) =>
  markdownBlock("heading", style, {
    fs: parseFloat(style),
    ...(style.endsWith("b") ? { bold: true as const } : {}),
  });

describe("assignHeadingLevels", () => {
  // Styles as size and weight, in reading order; the body is 12 pt.
  it.each<[string, string[], number[]]>([
    ["a title over sections and subsections", ["24b", "18b", "14b", "14b", "18b", "14b"], [1, 2, 3, 3, 2, 3]],
    // Sections in three scripts' faces measure apart (and one face's weight is unknown) but
    // none stands inside another's section.
    ["sections whose faces measure apart", ["24b", "16", "18.6", "18b"], [1, 2, 2, 2]],
    ["a subsection style set once under the title", ["24b", "14b", "18b", "14b"], [1, 3, 2, 3]],
    ["a small heading standing only under the title", ["24b", "12b", "18b", "14b"], [1, 2, 2, 3]],
  ])("ranks %s", (_name, styles, want) => {
    const blocks = styles.map(heading);
    assignHeadingLevels(blocks, 12);
    expect(blocks.map((b) => b.level)).toEqual(want);
  });

  // One style: levels from its size against the body, but a lone heading that opens the document
  // is its title. "p" is a paragraph.
  it.each<[string, string[], number[]]>([
    ["a lone large heading that opens the document", ["20", "p"], [1]],
    ["a lone heading after a paragraph", ["p", "20", "p"], [2]],
    ["a lone heading that opens the document at a section's size", ["15", "p"], [3]],
    ["one style set twice", ["20", "p", "20"], [2, 2]],
  ])("gives %s its level", (_name, styles, want) => {
    const blocks = styles.map((s) => (s === "p" ? markdownBlock("para", "text") : heading(s)));
    assignHeadingLevels(blocks, 12);
    expect(blocks.filter((b) => b.type === "heading").map((b) => b.level)).toEqual(want);
  });

  // [text, size]: sections in small capitals measure smaller than their italic subsections.
  it.each<[string, [string, number][], number[]]>([
    [
      "a subsection in a face larger than its section's",
      [
        ["ABSTRACT", 10],
        ["1. INTRODUCTION", 9],
        ["3. RESULTS", 9],
        ["3.1. Formalism", 10],
      ],
      [1, 2, 2, 3],
    ],
    [
      "a heading whose number extends no heading before it",
      [
        ["3.1 Scope", 14],
        ["4 Results", 12],
      ],
      [1, 2],
    ],
  ])("levels %s by its number", (_name, list, want) => {
    const blocks = list.map(([text, fs]) => markdownBlock("heading", text, { fs }));
    assignHeadingLevels(blocks, 9);
    expect(blocks.map((b) => b.level)).toEqual(want);
  });

  it("reads a lone heading that opens a later page, as a page read alone does, by its size", () => {
    const blocks = [{ ...heading("20"), page: 4 }, markdownBlock("para", "text", { page: 4 })];
    assignHeadingLevels(blocks, 12);
    expect(blocks[0].level).toBe(2);
  });
});
