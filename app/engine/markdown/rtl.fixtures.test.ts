// Right-to-left text as printers set it (tests/fixtures/gen/rtl-ltr-layout.mjs), through real
// extraction and the whole assembly.
import { describe, expect, it } from "vitest";
import { openFixture } from "../extract/fixtures.testkit";
// @ts-ignore plain ES module without types
import * as ltrLayout from "../../../tests/fixtures/gen/rtl-ltr-layout.mjs";
import { documentMarkdown } from "./markdown-records.testkit";

describe("right-to-left text in documents", () => {
  it("reads Hebrew set in left-to-right paragraphs: full stops end their sentences, bullets open list items", async () => {
    const { markdown } = await documentMarkdown(await openFixture(ltrLayout.RTL_LTR_LAYOUT_FIXTURE as string));
    expect(markdown).toBe(ltrLayout.RTL_LTR_LAYOUT_MARKDOWN);
  });
});
