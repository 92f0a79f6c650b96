// Contents pages set without dot leaders (tests/fixtures/gen/contents-pages.mjs), through real
// extraction and the whole assembly: every entry comes out as "title — page", none as a table row,
// a heading or bold text, a contents page in two columns reads column by column, and a title
// wrapped over two lines is one entry.
import { describe, expect, it } from "vitest";
import { openFixture } from "../extract/fixtures.testkit";
// @ts-ignore plain ES module without types
import * as gen from "../../../tests/fixtures/gen/contents-pages.mjs";
import { documentMarkdown } from "./markdown-records.testkit";

const files = gen.CONTENTS_FILES as Record<string, string>;
const wanted = gen.CONTENTS_MARKDOWN as Record<string, string[]>;

describe("contents pages without leaders", () => {
  it.each([
    ["bold section entries between entries with leaders", "article"],
    ["two narrow columns, short leaders or none", "narrow"],
    ["no leaders at all, under a Contents heading", "monograph"],
    ["titles wrapped over two lines, one at a hyphen", "wrapped"],
    ["two columns, the page numbers past a channel wider than the gutter", "columns"],
    ["bold entries without leaders over a section in two columns", "overColumns"],
  ])("gives each entry as title and page: %s", async (_name, key) => {
    const { markdown } = await documentMarkdown(await openFixture(files[key]));
    expect(markdown.split("\n\n")).toEqual(wanted[key]);
  });
});
