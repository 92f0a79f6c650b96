// A list whose levels are marked by drawn shapes (tests/fixtures/gen/order2-nested-bullets.mjs),
// through real extraction and the whole assembly: every item is its own, nested by its mark's indent.
import { describe, expect, it } from "vitest";
import { openFixture } from "../extract/fixtures.testkit";
// @ts-ignore plain ES module without types
import * as nested from "../../../tests/fixtures/gen/order2-nested-bullets.mjs";
import { documentMarkdown } from "./markdown-records.testkit";

describe("lists marked by drawn shapes", () => {
  it("nests a list marked by discs, hollow circles and squares by the marks' indents", async () => {
    const { markdown } = await documentMarkdown(await openFixture(nested.NESTED_BULLETS_FILE as string));
    expect(markdown).toBe(nested.NESTED_BULLETS_MARKDOWN);
  });
});
