// Unruled tables of generated documents (tests/fixtures/gen/tables-*.mjs) through real extraction.
import { describe, expect, it } from "vitest";
import { openFixture } from "../extract/fixtures.testkit";
// @ts-ignore plain ES module without types
import * as wrapped from "../../../tests/fixtures/gen/tables-wrapped.mjs";
import { documentMarkdown } from "./markdown-records.testkit";

describe("unruled tables of generated documents", () => {
  it("joins the lines a cell wraps onto in that cell, whichever its column", async () => {
    const { markdown, blocks } = await documentMarkdown(await openFixture(wrapped.WRAPPED_CELLS_FILE as string));
    expect(blocks.filter((b) => b.type === "table").map((b) => b.md)).toEqual([wrapped.WRAPPED_CELLS_EXPECTED]);
    expect(markdown).toContain(`\n\n${wrapped.WRAPPED_CELLS_AFTER as string}`);
  });
});
