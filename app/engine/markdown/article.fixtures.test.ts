// The whole Markdown of a generated two-column article (tests/fixtures/gen/article.mjs), through
// real extraction: exactly the expected text, every pipe table well formed and every formula
// typesetting in KaTeX.
import katex from "katex";
import { describe, expect, it } from "vitest";
import { openFixture } from "../extract/fixtures.testkit";
import { documentMarkdown } from "./markdown-records.testkit";

const prose = (words: string, n: number): string =>
  Array.from({ length: n }, (_, k) => `${words} line ${k + 1} of the notes kept on the bank`).join(" ") + ".";

const EXPECTED = [
  "# Field Notes on River Birds",
  "## 1 Introduction",
  prose("Morning walk", 8),
  "We counted the nests of river birds along two banks of a slow river over three summers, from the first thaw until the last young had flown.[^1]",
  "The survey kept three habits throughout:",
  "- walk the bank at first light",
  "- note every nest by its marker",
  "- count the eggs without touching them",
  "## 2 Methods",
  "Each nest count n follows from the eggs seen and the young ones heard on the same morning:",
  "$$a^{2} + b^{2} = c^{2} \\tag{1}$$",
  "where the sides of the count are summed.",
  prose("Second walk", 6),
  "## 3 Results",
  prose("Evening count", 8),
  "The counts rose in each year of the survey, as the table below sets out for the east bank.",
  ["| Year | Nests | Eggs |", "| --- | --- | --- |", "| 2021 | 14 | 52 |", "| 2022 | 19 | 66 |"].join("\n"),
  "Nests were marked with a numbered stake and a photograph taken from the same spot each year, so that the pictures of one nest line up across the summers when they are laid side by side.",
  "![Figure 1: Nests along the east bank.](images/image-1.png)",
  "*Figure 1: Nests along the east bank.*",
  "The west bank showed the same rise, though it held fewer nests in every year we looked at.",
  "[^1]: Counted from the east bank only.",
].join("\n\n");

/** The runs of lines that start with a bar: each must be a header, a delimiter row and body rows of one width. */
function pipeTables(markdown: string): string[][] {
  const tables: string[][] = [];
  let run: string[] = [];
  for (const line of [...markdown.split("\n"), ""]) {
    if (line.startsWith("|")) run.push(line);
    else if (run.length > 0) {
      tables.push(run);
      run = [];
    }
  }
  return tables;
}

const cellCount = (row: string): number => row.replace(/\\\|/g, "").split("|").length - 2;

describe("the Markdown of a two-column article", () => {
  it("is exactly the expected text, with well-formed tables and formulas", async () => {
    const { markdown } = await documentMarkdown(await openFixture("article.pdf"), { images: true });
    expect(markdown).toBe(EXPECTED);
    for (const table of pipeTables(markdown)) {
      expect(table.length).toBeGreaterThanOrEqual(2);
      expect(table[1]).toMatch(/^\|(\s*:?-{3,}:?\s*\|)+$/);
      const width = cellCount(table[0]);
      for (const row of table) expect(cellCount(row)).toBe(width);
    }
    const formulas = [...markdown.matchAll(/\$\$([^$]+)\$\$|\$([^$\n]+)\$/g)];
    expect(formulas.length).toBeGreaterThan(0);
    for (const m of formulas) {
      expect(() =>
        katex.renderToString(m[1] ?? m[2], { throwOnError: true, displayMode: m[1] !== undefined }),
      ).not.toThrow();
    }
  });
});
