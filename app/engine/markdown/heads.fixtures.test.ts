// Headings and lists as a word processor and TeX print them (tests/fixtures/gen/heads-office.mjs),
// through real extraction and the whole assembly: heading levels follow the document's ranks, a
// numbered item is a list item and never a heading, sub-items nest under their parent; an italic
// run-in head (tests/fixtures/gen/heads-runin.mjs) opens its own paragraph; and listings on tinted
// bands or in a frame (tests/fixtures/gen/heads-listings.mjs) stay code in their place; and
// one-line paragraphs a paragraph's space apart (tests/fixtures/gen/heads-one-line-paragraphs.mjs)
// stay apart while a wrapped paragraph joins; a wrapped line that starts with a number
// (tests/fixtures/gen/heads-carried-numbers.mjs) carries on its paragraph, as do the lines of a
// clause set in bold; and a listing's
// numbered lines (tests/fixtures/gen/heads-line-numbers.mjs) are no numbered headings; and the
// prose of a manual that is mostly smaller listings (tests/fixtures/gen/heads-code-majority.mjs)
// is its body, not headings; and the author lines under a title
// (tests/fixtures/gen/heads-title-block.mjs) are text, unless the sections are set like them, and a
// title wrapped on an off-centre text block is one heading, as is a right-hand column's section
// title that wraps one short word (tests/fixtures/gen/heads-column-wrap.mjs); and a justified
// paragraph whose last line is full ends at the blank line under it
// (tests/fixtures/gen/heads-full-last-line.mjs); and CJK headings in Type 3 fonts that set a tenth
// of their size (tests/fixtures/gen/heads-type3-cjk.mjs) are headings at their drawn size.
import { describe, expect, it } from "vitest";
import { openFixture } from "../extract/fixtures.testkit";
// @ts-ignore plain ES module without types
import * as gen from "../../../tests/fixtures/gen/heads-office.mjs";
// @ts-ignore plain ES module without types
import * as runIn from "../../../tests/fixtures/gen/heads-runin.mjs";
// @ts-ignore plain ES module without types
import * as listings from "../../../tests/fixtures/gen/heads-listings.mjs";
// @ts-ignore plain ES module without types
import * as oneLine from "../../../tests/fixtures/gen/heads-one-line-paragraphs.mjs";
// @ts-ignore plain ES module without types
import * as carried from "../../../tests/fixtures/gen/heads-carried-numbers.mjs";
// @ts-ignore plain ES module without types
import * as lineNumbers from "../../../tests/fixtures/gen/heads-line-numbers.mjs";
// @ts-ignore plain ES module without types
import * as codeMajority from "../../../tests/fixtures/gen/heads-code-majority.mjs";
// @ts-ignore plain ES module without types
import * as fullLastLine from "../../../tests/fixtures/gen/heads-full-last-line.mjs";
// @ts-ignore plain ES module without types
import * as columnWrap from "../../../tests/fixtures/gen/heads-column-wrap.mjs";
// @ts-ignore plain ES module without types
import * as titleBlock from "../../../tests/fixtures/gen/heads-title-block.mjs";
// @ts-ignore plain ES module without types
import * as type3 from "../../../tests/fixtures/gen/heads-type3-cjk.mjs";
import { bodyMarkdown, documentMarkdown } from "./markdown-records.testkit";

const CASES: [string, string, string][] = [
  ["a word processor's", gen.OFFICE_FILE as string, gen.OFFICE_MARKDOWN as string],
  ["TeX's", gen.TEX_FILE as string, gen.TEX_MARKDOWN as string],
];

const headingLines = (md: string): string[] =>
  bodyMarkdown(md)
    .split("\n")
    .filter((l) => l.startsWith("#"));
const listLines = (md: string): string[] => md.split("\n").filter((l) => /^\s*(- |\d+\. )/.test(l));

describe("headings and lists as producers print them", () => {
  it.each(CASES)("ranks %s headings by their styles, title first", async (_name, file, want) => {
    const { markdown } = await documentMarkdown(await openFixture(file));
    expect(headingLines(markdown)).toEqual(headingLines(want));
  });

  it.each(CASES)("keeps %s numbered and nested items as list items", async (_name, file, want) => {
    const { markdown } = await documentMarkdown(await openFixture(file));
    expect(listLines(markdown)).toEqual(listLines(want));
  });

  it.each(CASES)("gives %s document whole", async (_name, file, want) => {
    const { markdown } = await documentMarkdown(await openFixture(file));
    expect(markdown).toBe(want);
  });

  it("starts a paragraph at an italic run-in head set under a sentence's end", async () => {
    const { markdown } = await documentMarkdown(await openFixture(runIn.RUNIN_FILE as string));
    expect(markdown).toBe(runIn.RUNIN_MARKDOWN);
  });

  it("keeps listings on tinted bands and in a frame as code and body in reading order", async () => {
    const { markdown } = await documentMarkdown(await openFixture(listings.LISTINGS_FILE as string));
    expect(markdown).toBe(listings.LISTINGS_MARKDOWN);
  });

  it("keeps one-line paragraphs set at equal spaces apart and joins a wrapped one", async () => {
    const { markdown } = await documentMarkdown(await openFixture(oneLine.ONE_LINE_FILE as string));
    expect(markdown).toBe(oneLine.ONE_LINE_MARKDOWN);
  });

  it.each<[string, string, string]>([
    ["that starts with a number", carried.CARRIED_FILE, carried.CARRIED_MARKDOWN],
    ["of a clause set in bold", carried.CARRIED_BOLD_FILE, carried.CARRIED_BOLD_MARKDOWN],
  ])("carries a wrapped line %s on in its paragraph, never as a heading", async (_name, file, want) => {
    const { markdown } = await documentMarkdown(await openFixture(file));
    expect(markdown).toBe(want);
  });

  it("ends a justified paragraph whose last line is full at the blank line under it", async () => {
    const markdown = bodyMarkdown(
      (await documentMarkdown(await openFixture(fullLastLine.FULL_LAST_LINE_FILE))).markdown,
    );
    expect(markdown.split("\n\n")).toEqual(fullLastLine.FULL_LAST_LINE_PARAGRAPHS);
  });

  it("keeps a right-hand column's section title whole when its short last line passes for centred", async () => {
    const { markdown } = await documentMarkdown(await openFixture(columnWrap.COLUMN_WRAP_FILE as string));
    expect(headingLines(markdown)).toEqual(columnWrap.COLUMN_WRAP_HEADINGS);
  });

  it("reads a listing's numbered lines as text, not as numbered headings", async () => {
    const { markdown } = await documentMarkdown(await openFixture(lineNumbers.LINE_NUMBERS_FILE as string));
    expect(headingLines(markdown)).toEqual(lineNumbers.LINE_NUMBERS_HEADINGS);
  });

  it.each<[string, string, boolean]>([
    ["a manual that is mostly smaller listings", codeMajority.CODE_MAJORITY_FILE, true],
    ["a document set wholly in the typewriter face", codeMajority.CODE_ALL_MONO_FILE, false],
  ])(
    "reads the prose of %s as its body, and its listing as code only where it stands out",
    async (_n, file, fenced) => {
      const { markdown } = await documentMarkdown(await openFixture(file));
      expect(headingLines(markdown)).toEqual(codeMajority.CODE_MAJORITY_HEADINGS);
      const paragraphs = markdown.split("\n\n");
      for (const p of codeMajority.CODE_MAJORITY_PARAGRAPHS as string[]) expect(paragraphs).toContain(p);
      const fence = ["```", ...(codeMajority.CODE_MAJORITY_SOURCE as string[]), "```"].join("\n");
      expect(paragraphs.includes(fence)).toBe(fenced);
    },
  );

  it.each<[string, string, string[], string[]]>([
    ["bold sections", titleBlock.TITLE_BLOCK_FILE, titleBlock.TITLE_BLOCK_HEADINGS, titleBlock.TITLE_BLOCK_PARAGRAPHS],
    [
      "sections set like them",
      titleBlock.TITLE_BLOCK_PLAIN_FILE,
      titleBlock.TITLE_BLOCK_PLAIN_HEADINGS,
      titleBlock.TITLE_BLOCK_PLAIN_PARAGRAPHS,
    ],
    [
      "sections in that face, left-aligned",
      titleBlock.TITLE_BLOCK_LEFT_FILE,
      titleBlock.TITLE_BLOCK_LEFT_HEADINGS,
      titleBlock.TITLE_BLOCK_PARAGRAPHS,
    ],
    [
      "a small address, numbered plain sections",
      titleBlock.TITLE_BLOCK_SMALL_FILE,
      titleBlock.TITLE_BLOCK_SMALL_HEADINGS,
      titleBlock.TITLE_BLOCK_SMALL_PARAGRAPHS,
    ],
    [
      "a long title wrapped on a text block off the page's middle",
      titleBlock.TITLE_BLOCK_OFFSET_FILE,
      titleBlock.TITLE_BLOCK_OFFSET_HEADINGS,
      titleBlock.TITLE_BLOCK_PARAGRAPHS,
    ],
  ])(
    "reads a title page: the title one heading, the lines under it text unless the sections are set like them: %s",
    async (_n, file, headings, paragraphs) => {
      const { markdown } = await documentMarkdown(await openFixture(file));
      expect(headingLines(markdown)).toEqual(headings);
      for (const p of paragraphs) expect(markdown.split("\n\n")).toContain(p);
    },
  );
});

describe("CJK headings in Type 3 fonts", () => {
  it("sizes them by their full-width advance, so they are headings over their paragraphs", async () => {
    const { markdown } = await documentMarkdown(await openFixture(type3.TYPE3_CJK_FIXTURE));
    const sections = type3.TYPE3_CJK_SECTIONS as { heading: string; body: string }[];
    expect(headingLines(markdown)).toEqual(sections.map((s) => `# ${s.heading}`));
    for (const s of sections) expect(markdown.split("\n\n")).toContain(s.body);
  });
});
