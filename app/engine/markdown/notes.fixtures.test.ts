// Footnotes and formulas through real extraction and the whole assembly of the generated documents
// of tests/fixtures/gen/notes.mjs and math.mjs.
import { describe, expect, it } from "vitest";
import { openFixture } from "../extract/fixtures.testkit";
// @ts-ignore plain ES module without types
import * as notes from "../../../tests/fixtures/gen/notes.mjs";
// @ts-ignore plain ES module without types
import * as math from "../../../tests/fixtures/gen/math.mjs";
import { documentMarkdown } from "./markdown-records.testkit";

const markdownOf = async (file: string): Promise<string> => (await documentMarkdown(await openFixture(file))).markdown;

const definitions = (md: string): string[] => md.split("\n").filter((l) => l.startsWith("[^"));

describe("footnotes of generated documents", () => {
  it.each([
    [
      "a web page's notes listed at the end with back-links, referenced from earlier pages",
      notes.NOTES_FIXTURES.browser as string,
      ["sites[^1] once", "yield[^2] rose"],
      (notes.BROWSER_NOTES as string[]).map((n, k) => `[^${k + 1}]: ${n}`),
    ],
    [
      "notes at body size opened by a raised marker, and small notes above the page number",
      notes.NOTES_FIXTURES.marked as string,
      ["daily.[^1] The", "failed.[^2] Otherwise", "year.[^3] They"],
      [...(notes.MARKED_NOTES as string[][]), ...(notes.TEX_NOTES as string[][])].map(([k, n]) => `[^${k}]: ${n}`),
    ],
  ])("finds %s", async (_what, file, references, defs) => {
    const md = await markdownOf(file);
    expect(definitions(md)).toEqual(defs);
    for (const r of references) expect(md).toContain(r);
    expect(md).not.toContain("↩");
  });

  it("takes neither the rows of a matrix nor a running foot in small type for notes", async () => {
    const md = await markdownOf(notes.NOTES_FIXTURES.lookalike as string);
    expect(md).not.toContain("[^");
    expect(md).toContain(notes.LOOKALIKE_FOOT as string);
    for (const row of notes.MATRIX_ROWS as string[]) expect(md).toContain(row);
  });
});

describe("formulas of generated documents", () => {
  it("keeps prose, a setting, a bibliography entry and Greek prose as text, and real formulas as TeX", async () => {
    const md = await markdownOf(math.MATH_FIXTURES.lookalike as string);
    const display = [...md.matchAll(/\$\$([^$]+)\$\$/g)].map((m) => m[1]);
    expect(display).toEqual(["E = mc^{2}", "\\alpha + \\beta = \\gamma"]);
    for (const text of [
      (math.PROSE_LINES as string[])[1],
      math.SETTING_LINE as string,
      ...(math.GREEK_LINES as string[]),
    ]) {
      expect(md).toContain(text);
    }
    expect(md).toContain("lessig2004");
  });

  it("keeps a formula's subscript on its line, and writes the browser's smaller pieces as scripts", async () => {
    const md = await markdownOf(math.MATH_FIXTURES.scripts as string);
    expect(md).toContain("$$a(t) = a_{0}e^{−rt/2}$$");
    expect(md).not.toMatch(/^0$/m);
    expect(md).toContain(`${math.SCRIPTS_LEAD as string}\n\n`);
    expect(md).toContain(`\n\n${math.SCRIPTS_AFTER as string}`);
  });

  it("keeps a ruled table whose cell holds a bracketed matrix as a table, its label out of the formula", async () => {
    const md = await markdownOf("grids.pdf");
    expect(md).toContain("| Rotation | A = $\\begin{bmatrix}1 & 2 \\\\ 3 & 4\\end{bmatrix}$ |");
    expect(md).not.toContain("$$");
  });
});
