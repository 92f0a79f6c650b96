// Code listings through real extraction and the whole assembly (tests/fixtures/gen/code-listings.mjs):
// each comes back as one fence holding its characters, blanks and indentation exactly.
import { describe, expect, it } from "vitest";
import { openFixture } from "../extract/fixtures.testkit";
// @ts-ignore plain ES module without types
import * as gen from "../../../tests/fixtures/gen/code-listings.mjs";
import { documentMarkdown } from "./markdown-records.testkit";

const listings = gen.CODE_LISTINGS as Record<string, { code: string }>;

describe("code listings of generated documents", () => {
  it.each([
    ["a narrow monospace face keeps its indentation and the blanks before an aligned comment", "code-python.pdf"],
    ["a web address and a blank line stay inside the one fence, unlinked", "code-xml.pdf"],
    ["a framed listing whose tokens are separate runs keeps its spacing", "code-framed.pdf"],
    ["a shell session without code punctuation is still a listing", "code-shell.pdf"],
  ])("%s", async (_name, file) => {
    const { markdown } = await documentMarkdown(await openFixture(file));
    expect(markdown).toBe(
      [gen.CODE_PROSE_BEFORE, "```\n" + listings[file].code + "\n```", gen.CODE_PROSE_AFTER].join("\n\n"),
    );
  });
});
