// Unruled tables of generated documents (tests/fixtures/gen/tables-*.mjs) through real extraction.
import { describe, expect, it } from "vitest";
import { openFixture } from "../extract/fixtures.testkit";
// @ts-ignore plain ES module without types
import * as wrapped from "../../../tests/fixtures/gen/tables-wrapped.mjs";
// @ts-ignore plain ES module without types
import * as hangul from "../../../tests/fixtures/gen/tables-hangul.mjs";
// @ts-ignore plain ES module without types
import * as headed from "../../../tests/fixtures/gen/tables-header-rows.mjs";
// @ts-ignore plain ES module without types
import * as grouped from "../../../tests/fixtures/gen/tables-digit-groups.mjs";
// @ts-ignore plain ES module without types
import * as centred from "../../../tests/fixtures/gen/tables-centred-cells.mjs";
// @ts-ignore plain ES module without types
import * as cyrillic from "../../../tests/fixtures/gen/tables-cyrillic.mjs";
// @ts-ignore plain ES module without types
import * as sparseNote from "../../../tests/fixtures/gen/tables-sparse-note.mjs";
// @ts-ignore plain ES module without types
import * as pageBreak from "../../../tests/fixtures/gen/tables-page-break.mjs";
import { documentMarkdown } from "./markdown-records.testkit";

describe("unruled tables of generated documents", () => {
  it.each([
    ["rows set well apart", wrapped.WRAPPED_CELLS_FILE],
    ["office leading, rows a little further apart than a cell's lines", wrapped.WRAPPED_CLOSE_FILE],
  ])("joins the lines a cell wraps onto in that cell, whichever its column: %s", async (_, file: string) => {
    const { markdown, blocks } = await documentMarkdown(await openFixture(file));
    expect(blocks.filter((b) => b.type === "table").map((b) => b.md)).toEqual([wrapped.WRAPPED_CELLS_EXPECTED]);
    expect(markdown).toContain(`\n\n${wrapped.WRAPPED_CELLS_AFTER as string}`);
  });

  it("folds a description's lines around the command centred beside it into one row, at one even pitch", async () => {
    const { markdown, blocks } = await documentMarkdown(await openFixture(centred.CENTRED_CELLS_FILE as string));
    expect(blocks.filter((b) => b.type === "table").map((b) => b.md)).toEqual(centred.CENTRED_CELLS_EXPECTED);
    expect(markdown).toContain(`\n\n${centred.CENTRED_CELLS_AFTER as string}`);
  });

  it("keeps a figure whose thousands are set apart by a space in one cell", async () => {
    const { markdown, blocks } = await documentMarkdown(await openFixture(grouped.DIGIT_GROUPS_FILE as string));
    expect(blocks.filter((b) => b.type === "table").map((b) => b.md)).toEqual([grouped.DIGIT_GROUPS_EXPECTED]);
    expect(markdown).toContain(`\n\n${grouped.DIGIT_GROUPS_AFTER as string}`);
  });

  it("takes the bold header row over the figures as the header and the close-set last row as a row", async () => {
    const { markdown, blocks } = await documentMarkdown(await openFixture(headed.HEADER_ROWS_FILE as string));
    expect(blocks.filter((b) => b.type === "heading").map((b) => b.md)).toEqual([headed.HEADER_ROWS_HEADING as string]);
    expect(blocks.filter((b) => b.type === "table").map((b) => b.md)).toEqual([headed.HEADER_ROWS_EXPECTED]);
    expect(markdown).toContain(`\n\n${headed.HEADER_ROWS_AFTER as string}`);
  });

  it("gives each word group of a header line set off its columns one column", async () => {
    const { blocks } = await documentMarkdown(await openFixture(headed.SHIFTED_HEADER_FILE as string));
    expect(blocks.filter((b) => b.type === "table").map((b) => b.md)).toEqual([headed.SHIFTED_HEADER_EXPECTED]);
  });

  it("ends a sparse timetable at its last row, leaving the short paragraph a paragraph gap under it as text", async () => {
    const { markdown, blocks } = await documentMarkdown(await openFixture(sparseNote.SPARSE_NOTE_FILE as string));
    expect(blocks.filter((b) => b.type === "table").map((b) => b.md)).toEqual([sparseNote.SPARSE_NOTE_EXPECTED]);
    for (const p of sparseNote.SPARSE_NOTE_PARAGRAPHS as string[]) expect(markdown).toContain(`\n\n${p}`);
  });

  it("reads a table of Russian words, its header row and a cell's wrapped line of words alone included", async () => {
    const { markdown, blocks } = await documentMarkdown(await openFixture(cyrillic.CYRILLIC_TABLE_FILE as string));
    expect(blocks.filter((b) => b.type === "table").map((b) => b.md)).toEqual([cyrillic.CYRILLIC_TABLE_EXPECTED]);
    expect(markdown).toContain(`${cyrillic.CYRILLIC_TABLE_BEFORE as string}\n\n`);
    expect(markdown).toContain(`\n\n${cyrillic.CYRILLIC_TABLE_AFTER as string}`);
  });

  it("keeps the word space between Hangul words of a cell", async () => {
    const { blocks } = await documentMarkdown(await openFixture(hangul.HANGUL_TABLE_FILE as string));
    expect(blocks.filter((b) => b.type === "table").map((b) => b.md)).toEqual([hangul.HANGUL_TABLE_EXPECTED]);
  });

  it("reads a table that a page break cuts, its head printed again on the next page, as one table", async () => {
    const { markdown, blocks } = await documentMarkdown(await openFixture(pageBreak.PAGE_BREAK_FILE as string));
    expect(blocks.filter((b) => b.type === "table").map((b) => b.md)).toEqual([pageBreak.PAGE_BREAK_EXPECTED]);
    expect(markdown).toContain(`\n\n${pageBreak.PAGE_BREAK_AFTER as string}`);
  });
});
