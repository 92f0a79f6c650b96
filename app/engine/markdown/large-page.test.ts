// A page with more lines than a call can take as spread arguments (about 200 K in Node 20): every
// assembly pass must run over its lines with loops. Correctness, not speed: the figures are in
// the assembly benchmark.
import { describe, expect, it } from "vitest";
import { buildMarkdown } from "./build-markdown";
import { LARGE_PAGE_SECTION, tallPage } from "./large-page.testkit";

const LINES = 300_000;
// Generous, so a busy machine does not fail it.
const SLOW = 900_000;

describe("a page of 300 K lines", () => {
  it(
    "goes through the Markdown assembly whole",
    () => {
      const sections = Math.ceil(LINES / LARGE_PAGE_SECTION);
      const { markdown, stats } = buildMarkdown([tallPage(LINES)]);
      // The sections outrank the body-size capitals heading of each section.
      expect(markdown).toContain(`\n# ${sections} Section ${sections}\n`);
      expect(stats.headings).toBeGreaterThanOrEqual(sections);
      expect(stats.tables).toBe(sections);
      expect(stats.images).toBe(sections);
    },
    SLOW,
  );
});
