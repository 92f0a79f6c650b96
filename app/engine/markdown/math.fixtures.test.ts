// TeX's own ways of setting text through real extraction and the whole assembly of the generated
// documents of tests/fixtures/gen/math-tex.mjs, math-display-operators.mjs, math-fractions.mjs,
// math-bound-rows.mjs, math-accents.mjs, math-brace-pieces.mjs and math-side-limits.mjs.
import { describe, expect, it } from "vitest";
import { openFixture } from "../extract/fixtures.testkit";
// @ts-ignore plain ES module without types
import * as mathTex from "../../../tests/fixtures/gen/math-tex.mjs";
// @ts-ignore plain ES module without types
import * as operators from "../../../tests/fixtures/gen/math-display-operators.mjs";
// @ts-ignore plain ES module without types
import * as fractions from "../../../tests/fixtures/gen/math-fractions.mjs";
// @ts-ignore plain ES module without types
import * as boundRows from "../../../tests/fixtures/gen/math-bound-rows.mjs";
// @ts-ignore plain ES module without types
import * as accents from "../../../tests/fixtures/gen/math-accents.mjs";
// @ts-ignore plain ES module without types
import * as bracePieces from "../../../tests/fixtures/gen/math-brace-pieces.mjs";
// @ts-ignore plain ES module without types
import * as sideLimits from "../../../tests/fixtures/gen/math-side-limits.mjs";
import { documentMarkdown } from "./markdown-records.testkit";

const displayFormulas = (md: string): string[] => [...md.matchAll(/\$\$[^$]+\$\$/g)].map((m) => m[0]);
const markdownOf = async (file: string): Promise<string> => (await documentMarkdown(await openFixture(file))).markdown;

describe("TeX-set documents", () => {
  it("reads the TeX logos as words and keeps real superscripts and the footnote mark", async () => {
    const md = await markdownOf(mathTex.MATH_TEX_FIXTURES.logo as string);
    expect(md).toContain(mathTex.LOGO_SENTENCE as string);
    for (const s of mathTex.LOGO_SCRIPTS as string[]) expect(md).toContain(s);
    expect(md).toContain("pier.[^1]");
  });

  it("keeps a typewriter manual's TeX source as typed, none of it a formula", async () => {
    const md = await markdownOf(mathTex.MATH_TEX_FIXTURES.source as string);
    for (const line of mathTex.SOURCE_LINES as string[]) expect(md).toContain(line);
    expect(md).not.toContain("$");
  });

  it("writes the dollars of a typed formula as text", async () => {
    const md = await markdownOf(mathTex.MATH_TEX_FIXTURES.typed as string);
    const typed = mathTex.TYPED_LINE as string;
    expect(md).toContain(`\n\n${typed.replace(/\$/g, "\\$")}\n\n`);
  });

  it("writes display operators with their limits in the formula, not as lines of their own", async () => {
    const md = await markdownOf(operators.DISPLAY_OPERATORS_FILE as string);
    expect(displayFormulas(md)).toEqual(operators.DISPLAY_FORMULAS);
    expect(md).toContain(`${operators.PROSE as string}\n\n`);
  });

  it.each([
    [
      "small fractions drawn over a bar as fractions, not as scripts or run-on text",
      fractions.FRACTIONS_FILE,
      fractions.FRACTION_FORMULAS,
    ],
    [
      "an integral's limits set beside it once, apart from the fraction after them",
      sideLimits.SIDE_LIMITS_FILE,
      sideLimits.SIDE_LIMIT_FORMULAS,
    ],
    [
      "no scripts, fractions or lines of a brace drawn in pieces beside the rows",
      bracePieces.BRACE_PIECES_FILE,
      bracePieces.SYSTEM_ROWS,
    ],
  ])("writes %s", async (_, file: string, formulas: string[]) => {
    expect(displayFormulas(await markdownOf(file))).toEqual(formulas);
  });

  it("keeps rows of bounds under an equation as rows, not as the equation's limits", async () => {
    const md = await markdownOf(boundRows.BOUND_ROWS_FILE as string);
    expect(displayFormulas(md)).toContain(boundRows.EQUATION_ROW);
    for (const [lower, upper] of boundRows.BOUND_ROWS as string[][]) {
      expect(md).toMatch(
        new RegExp(`${lower.replace(/\./g, "\\.")} < \\$?Z_\\{\\d\\}\\$? < ${upper.replace(/\./g, "\\.")}`),
      );
    }
  });

  it("writes a math accent after the first letter it covers, a wide one too", async () => {
    const md = await markdownOf(accents.ACCENTS_FILE as string);
    for (const word of accents.ACCENTED as string[]) expect(md).toContain(word);
  });
});
