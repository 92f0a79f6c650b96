// Code listings through real extraction and the whole assembly (tests/fixtures/gen/code-listings.mjs):
// each comes back as one fence holding its characters, blanks and indentation exactly.
import { describe, expect, it } from "vitest";
import { openFixture } from "../extract/fixtures.testkit";
// @ts-ignore plain ES module without types
import * as gen from "../../../tests/fixtures/gen/code-listings.mjs";
// @ts-ignore plain ES module without types
import * as numbered from "../../../tests/fixtures/gen/code-line-numbers.mjs";
import { bodyMarkdown, documentMarkdown } from "./markdown-records.testkit";

const listings = gen.CODE_LISTINGS as Record<string, { code: string }>;
const texListings: Record<string, string> = {
  [gen.CODE_TEX_FIXTURE as string]: gen.CODE_TEX_LISTING as string,
  [gen.CODE_TEX_TERMINAL_FIXTURE as string]: gen.CODE_TEX_TERMINAL_LISTING as string,
};
const listingOf = (file: string): string => texListings[file] ?? listings[file].code;

describe("code listings of generated documents", () => {
  it.each([
    ["a narrow monospace face keeps its indentation and the blanks before an aligned comment", "code-python.pdf"],
    ["a web address and a blank line stay inside the one fence, unlinked", "code-xml.pdf"],
    ["a framed listing whose tokens are separate runs keeps its spacing", "code-framed.pdf"],
    ["a shell session without code punctuation is still a listing", "code-shell.pdf"],
    [
      "glyphs spaced out to a wider pitch by TeX's listings come back without blanks between them",
      gen.CODE_TEX_FIXTURE,
    ],
    ["a framed terminal session by TeX's listings keeps only its own blanks", gen.CODE_TEX_TERMINAL_FIXTURE],
  ])("%s", async (_name, file: string) => {
    const { markdown } = await documentMarkdown(await openFixture(file));
    // TeX's page number goes to the appendix.
    expect(bodyMarkdown(markdown)).toBe(
      [gen.CODE_PROSE_BEFORE, "```\n" + listingOf(file) + "\n```", gen.CODE_PROSE_AFTER].join("\n\n"),
    );
  });
});

describe("side-by-side fixed-pitch views (tests/fixtures/gen/layout.mjs)", () => {
  it("gives each side its own fence, each from its own left edge", async () => {
    const { markdown } = await documentMarkdown(await openFixture("layout-regions.pdf"));
    const fences = [...markdown.matchAll(/```\n([\s\S]*?)\n```/g)].map((m) => m[1].split("\n"));
    expect(fences.map((f) => f.map((l) => l.slice(0, 4)))).toEqual([
      ["W01 ", "W02 ", "W03 ", "W04 ", "W05 ", "W06 "],
      ["E01 ", "E02 ", "E03 ", "E04 ", "E05 ", "E06 "],
    ]);
  });
});

describe("listings numbered in the text face (tests/fixtures/gen/code-line-numbers.mjs)", () => {
  const listing = numbered.NUMBERED_LISTING as string[];
  it.each<[string, string, number, string[]]>([
    ["by TeX's listings package", numbered.NUMBERED_TEX_FILE as string, 1, listing],
    [
      "by TeX's listings package, with an empty line numbered alone",
      numbered.NUMBERED_TEX_BLANK_FILE as string,
      1,
      numbered.NUMBERED_BLANK_LISTING as string[],
    ],
    [
      "in TeX Gyre's Courier, whose widths do not tell the text library it is fixed-pitch",
      numbered.NUMBERED_CURSOR_FILE as string,
      1,
      listing,
    ],
    [
      "of a documented source, numbered in small digits the library calls fixed-pitch",
      numbered.NUMBERED_DOC_FILE as string,
      numbered.NUMBERED_DOC_FIRST as number,
      listing,
    ],
    [
      "of a documented source, with an empty line numbered alone",
      numbered.NUMBERED_DOC_BLANK_FILE as string,
      numbered.NUMBERED_DOC_FIRST as number,
      numbered.NUMBERED_BLANK_LISTING as string[],
    ],
  ])(
    "a typewriter listing %s is one fence, its short lines and its equation-like line included",
    async (_name, file, first, lines) => {
      const { markdown } = await documentMarkdown(await openFixture(file));
      const fences = [...markdown.matchAll(/```\n([\s\S]*?)\n```/g)].map((m) => m[1]);
      expect(fences).toHaveLength(1);
      // Each line is its number, the blanks that reach the code's first column, and the code.
      const rows = fences[0].split("\n").map((l) => /^(\d+)( +|$)(.*)$/.exec(l) ?? ["", "", "", l]);
      const pad = Math.min(...rows.filter((r) => r[3] !== "").map((r) => r[2].length));
      expect(rows.map((r) => [r[1], r[2].slice(pad) + r[3]])).toEqual(lines.map((l, k) => [String(first + k), l]));
      expect(markdown).not.toContain("$$");
    },
  );

  // A line after prose reads like a numbered heading; a padded line lines up with the next lines' text.
  it.each([
    ["a numbered heading", /^#/m],
    ["a table whose first column is the line numbers", /\|/],
  ])("a proportional listing between prose keeps its numbered lines as text, not as %s", async (_name, wrong) => {
    const { markdown } = await documentMarkdown(await openFixture(numbered.NUMBERED_PROSE_FILE as string));
    expect(markdown).not.toMatch(wrong);
  });

  it("a proportional listing between prose keeps every line's words in order", async () => {
    const { markdown } = await documentMarkdown(await openFixture(numbered.NUMBERED_PROSE_FILE as string));
    const words = (s: string): string => s.replace(/\s+/g, " ");
    for (const line of numbered.NUMBERED_PROSE_TEXTS as string[]) expect(words(markdown)).toContain(words(line));
  });
});
