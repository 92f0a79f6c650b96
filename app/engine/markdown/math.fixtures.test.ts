// TeX's own ways of setting text through real extraction and the whole assembly of the generated
// documents of tests/fixtures/gen/math-tex.mjs.
import { describe, expect, it } from "vitest";
import { openFixture } from "../extract/fixtures.testkit";
// @ts-ignore plain ES module without types
import * as mathTex from "../../../tests/fixtures/gen/math-tex.mjs";
import { documentMarkdown } from "./markdown-records.testkit";

const markdownOf = async (file: string): Promise<string> => (await documentMarkdown(await openFixture(file))).markdown;

describe("TeX-set documents", () => {
  it("reads the TeX logos as words and keeps real superscripts and the footnote mark", async () => {
    const md = await markdownOf(mathTex.MATH_TEX_FIXTURES.logo as string);
    expect(md).toContain(mathTex.LOGO_SENTENCE as string);
    for (const s of mathTex.LOGO_SCRIPTS as string[]) expect(md).toContain(s);
    expect(md).toContain("pier.[^1]");
  });
});
