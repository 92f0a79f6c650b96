// The tables of a generated document (tests/fixtures/gen/tables.mjs) through real extraction: a
// ruled table with its header line above the top rule and a wrapped cell, continued on the next
// page; a grid whose unruled band hides ten rows, which comes out row by row all the same.
import { describe, expect, it } from "vitest";
import { openFixture } from "../extract/fixtures.testkit";
// @ts-ignore plain ES module without types
import { TABLES_EXPECTED_STOCK, TABLES_FILE } from "../../../tests/fixtures/gen/tables.mjs";
// @ts-ignore plain ES module without types
import * as layoutGen from "../../../tests/fixtures/gen/layout.mjs";
// @ts-ignore plain ES module without types
import * as framed from "../../../tests/fixtures/gen/tables-rule-framed.mjs";
// @ts-ignore plain ES module without types
import * as spanned from "../../../tests/fixtures/gen/tables-spanned-head.mjs";
// @ts-ignore plain ES module without types
import * as captionRule from "../../../tests/fixtures/gen/tables-caption-rule.mjs";
// @ts-ignore plain ES module without types
import * as ruledHeads from "../../../tests/fixtures/gen/tables-ruled-heads.mjs";
// @ts-ignore plain ES module without types
import * as cjkCells from "../../../tests/fixtures/gen/tables-cjk-cells.mjs";
// @ts-ignore plain ES module without types
import * as card from "../../../tests/fixtures/gen/tables-card.mjs";
// @ts-ignore plain ES module without types
import * as headRule from "../../../tests/fixtures/gen/tables-head-rule.mjs";
// @ts-ignore plain ES module without types
import * as centredHead from "../../../tests/fixtures/gen/tables-centred-head.mjs";
import { documentMarkdown, gfmTableShape } from "./markdown-records.testkit";

const tablesMarkdown = async () => documentMarkdown(await openFixture(TABLES_FILE as string));

describe("the tables of a generated document", () => {
  it("gives the stock table once, whole, and the yearly figures row by row, every table a GFM table", async () => {
    const { markdown, blocks, stats } = await tablesMarkdown();
    const tables = blocks.filter((b) => b.type === "table");
    expect(tables.map((t) => t.page)).toEqual([1, 3]);
    expect(tables[0].md).toBe(TABLES_EXPECTED_STOCK);
    expect(gfmTableShape(tables[1].md)).toEqual({ columns: 3, rows: 10 });
    expect(tables[1].md.split("\n")[0]).toBe("| Year | Low | High |");
    for (const t of tables) expect(gfmTableShape(t.md)).not.toBeNull();
    expect(stats.tables).toBe(2);
    // Nothing of the tables is left over as text.
    expect(markdown.match(/cold room/g)).toHaveLength(1);
    expect(markdown).not.toContain("Item Note Price");
  });
});

/** "L01 … L16" in order, as the markers of one paragraph. */
const markerRun = (tag: string, n: number): string =>
  Array.from({ length: n }, (_, i) => `${tag}${String(i + 1).padStart(2, "0")}`).join(" ");

describe("a table across two columns of prose", () => {
  // tests/fixtures/gen/layout.mjs: a title, a table across the text's width, two columns under it
  it.each(["layout-table-over-columns.pdf", "layout-ruled-table-over-columns.pdf"])(
    "gives %s as the title, one table of every column, then the left column's paragraph and the right's",
    async (file) => {
      const { markdown } = await documentMarkdown(await openFixture(file));
      const rows = layoutGen.TABLE_OVER_COLUMNS_ROWS as string[][];
      const n = layoutGen.TABLE_OVER_COLUMNS_LINES as number;
      const blocks = markdown.split("\n\n");
      expect(blocks.slice(0, 2)).toEqual([
        `# ${layoutGen.TABLE_OVER_COLUMNS_TITLE as string}`,
        [
          `| ${rows[0].join(" | ")} |`,
          `| ${rows[0].map(() => "---").join(" | ")} |`,
          ...rows.slice(1).map((r) => `| ${r.join(" | ")} |`),
        ].join("\n"),
      ]);
      const markersOf = (block: string): string => (block.match(/\b[LR]\d\d\b/g) ?? []).join(" ");
      expect(blocks.slice(2).map(markersOf)).toEqual([markerRun("L", n), markerRun("R", n)]);
    },
  );
});

describe("tables framed by horizontal rules alone", () => {
  it("reads a close-set table under a narrower head and a bordered one with wrapped cells; leaves ruled-off prose as text", async () => {
    const { markdown, blocks } = await documentMarkdown(await openFixture(framed.RULE_FRAMED_FILE as string));
    const tables = blocks.filter((b) => b.type === "table");
    expect(tables.filter((b) => b.page === 1).map((b) => b.md)).toEqual(framed.RULE_FRAMED_EXPECTED);
    expect(markdown).toContain(`\n\n${framed.RULE_FRAMED_PROSE as string}`);
    // A caption under the running head's rule, over a table ruled on top and bottom only.
    expect(tables.some((b) => b.md.includes("Tide gauges"))).toBe(false);
    // A framed table under a caption and a rule above it is read below the caption.
    expect(tables.filter((b) => b.page === 3).map((b) => b.md)).toEqual([framed.RULE_FRAMED_EXPECTED[0]]);
    // Two framed tables of one width, one under the other with a caption between them.
    expect(tables.filter((b) => b.page === 4).map((b) => b.md)).toEqual([
      framed.RULE_FRAMED_EXPECTED[0],
      framed.RULE_FRAMED_EXPECTED[0],
    ]);
    // A first column's wrapped line at the rows' own pitch continues its row.
    expect(tables.filter((b) => b.page === 5).map((b) => b.md)).toEqual([framed.RULE_FRAMED_WRAPPED_LEAD]);
  });
});

describe("a ruled table whose caption is pulled onto its top rule", () => {
  it("writes the caption before the table and keeps the header cells as they are", async () => {
    const { markdown, blocks } = await documentMarkdown(await openFixture(captionRule.CAPTION_RULE_FILE as string));
    expect(blocks.filter((b) => b.type === "table").map((b) => b.md)).toEqual([captionRule.CAPTION_RULE_EXPECTED]);
    expect(markdown).toContain(`\n\n${captionRule.CAPTION_RULE_CAPTION as string}\n\n| Basin |`);
  });
});

describe("a rule-framed table whose head has a cell over three columns", () => {
  it("reads the spanning cell before each of its columns' sub-headers, its footnote mark once, sub-headers in typewriter type too", async () => {
    const { markdown, blocks } = await documentMarkdown(await openFixture(spanned.SPANNED_HEAD_FILE as string));
    const tables = blocks.filter((b) => b.type === "table");
    expect(tables.map((b) => b.page)).toEqual([1, 2, 3]);
    expect(tables.map((b) => b.md)).toEqual([
      spanned.SPANNED_HEAD_EXPECTED,
      spanned.SPANNED_HEAD_MARKED_EXPECTED,
      spanned.SPANNED_HEAD_EXPECTED,
    ]);
    expect(markdown).toContain(`\n\n${spanned.SPANNED_HEAD_AFTER as string}`);
    expect(markdown).toContain(`\n\n${spanned.SPANNED_HEAD_MARKED_NOTE as string}`);
  });
});

describe("fully ruled tables whose bold header row reads as a heading", () => {
  it("gives a manual's Attribute/Synonyms table, a head with spanning cells and side-by-side tables, each with one header row", async () => {
    const { markdown, blocks } = await documentMarkdown(await openFixture(ruledHeads.RULED_HEADS_FILE as string));
    expect(blocks.filter((b) => b.type === "table").map((b) => b.md)).toEqual(ruledHeads.RULED_HEADS_EXPECTED);
    expect(blocks.filter((b) => b.type === "heading").map((b) => b.md)).toEqual([
      "3.2 Node attributes",
      "3.3 Devices found",
      "3.4 Grades",
    ]);
    expect(markdown).toContain(`\n\n${ruledHeads.RULED_HEADS_AFTER as string}`);
  });
});

describe("ruled cells of Japanese text", () => {
  it("joins the lines a description wraps onto without a space", async () => {
    const { blocks } = await documentMarkdown(await openFixture(cjkCells.CJK_CELLS_FILE as string));
    expect(blocks.filter((b) => b.type === "table").map((b) => b.md)).toEqual([cjkCells.CJK_CELLS_EXPECTED]);
  });
});

describe("a reference card of three panels of ruled key/value tables", () => {
  it("reads panel by panel, each table whole under its title, commands in typewriter type as cells", async () => {
    const { blocks } = await documentMarkdown(await openFixture(card.CARD_FILE as string));
    const kept = blocks.filter((b) => b.type === "table" || b.type === "heading");
    const expected = (card.CARD_TITLES as string[]).flatMap((title, k) => [
      { type: "heading", md: title },
      { type: "table", md: (card.CARD_TABLES as string[])[k] },
    ]);
    expect(kept.map((b) => ({ type: b.type, md: b.md }))).toEqual(expected);
  });
});

describe("a TeX table ruled under its head row only", () => {
  it("gives each body row a row of its own", async () => {
    const { blocks } = await documentMarkdown(await openFixture(headRule.HEAD_RULE_FILE as string));
    const rows = headRule.HEAD_RULE_ROWS as string[][];
    const md = [rows[0], rows[0].map(() => "---"), ...rows.slice(1)].map((r) => `| ${r.join(" | ")} |`).join("\n");
    expect(blocks.map((b) => ({ type: b.type, md: b.md }))).toEqual([
      { type: "para", md: headRule.HEAD_RULE_BEFORE },
      { type: "table", md },
      { type: "para", md: headRule.HEAD_RULE_AFTER },
    ]);
  });
});

describe("a TeX table with a head cell centred over two columns", () => {
  it("keeps the first column's long entry in its column, though it ends close to the next", async () => {
    const { blocks } = await documentMarkdown(await openFixture(centredHead.CENTRED_HEAD_FILE as string));
    const table = blocks.find((b) => b.type === "table");
    const body = (centredHead.CENTRED_HEAD_ROWS as string[][]).slice(1);
    expect(table?.md.split("\n").slice(2)).toEqual(body.map((r) => `| ${r.join(" | ")} |`));
  });
});
