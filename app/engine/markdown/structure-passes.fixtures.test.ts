// A list whose levels are marked by drawn shapes (tests/fixtures/gen/order2-nested-bullets.mjs),
// through real extraction and the whole assembly: every item is its own, nested by its mark's indent;
// dots drawn at diagrams' corners beside code (tests/fixtures/gen/lists-diagram-dots.mjs) mark no items;
// a sub-item alone at the top of a page (tests/fixtures/gen/lists-page-break.mjs) keeps its bullet;
// two discs make a two-item list inside the text's column but none in the margin
// (tests/fixtures/gen/lists-two-items.mjs); and a slide's triangles of the AMS symbol font mark
// its items and sub-items (tests/fixtures/gen/lists-slide-triangles.mjs); and the marks of lists
// set with a wide hang (tests/fixtures/gen/lists-wide-hang.mjs) are no column of their own; empty
// boxes mark a check list's items (tests/fixtures/gen/lists-check-boxes.mjs).
import { describe, expect, it } from "vitest";
import { openFixture } from "../extract/fixtures.testkit";
// @ts-ignore plain ES module without types
import * as nested from "../../../tests/fixtures/gen/order2-nested-bullets.mjs";
// @ts-ignore plain ES module without types
import * as dots from "../../../tests/fixtures/gen/lists-diagram-dots.mjs";
// @ts-ignore plain ES module without types
import * as pageBreak from "../../../tests/fixtures/gen/lists-page-break.mjs";
// @ts-ignore plain ES module without types
import * as twoItems from "../../../tests/fixtures/gen/lists-two-items.mjs";
// @ts-ignore plain ES module without types
import * as triangles from "../../../tests/fixtures/gen/lists-slide-triangles.mjs";
// @ts-ignore plain ES module without types
import * as wideHang from "../../../tests/fixtures/gen/lists-wide-hang.mjs";
// @ts-ignore plain ES module without types
import * as checkBoxes from "../../../tests/fixtures/gen/lists-check-boxes.mjs";
import { documentMarkdown } from "./markdown-records.testkit";

describe("lists marked by drawn shapes", () => {
  it("nests a list marked by discs, hollow circles and squares by the marks' indents", async () => {
    const { markdown } = await documentMarkdown(await openFixture(nested.NESTED_BULLETS_FILE as string));
    expect(markdown).toBe(nested.NESTED_BULLETS_MARKDOWN);
  });

  it("takes no dot at a diagram's corner for the bullet of the code line beside it", async () => {
    const { markdown } = await documentMarkdown(await openFixture(dots.DIAGRAM_DOTS_FILE as string));
    const paragraphs = markdown.split("\n\n");
    expect(paragraphs.filter((p) => p.startsWith("- "))).toEqual([]);
    const [first, second] = dots.DIAGRAM_CODE as string[][];
    expect(paragraphs.slice(1).join("\n\n")).toBe(["```", ...first, "", ...second, "```"].join("\n"));
  });

  it("keeps the bullet of a sub-item that a page break leaves alone at the top of a page", async () => {
    const { markdown } = await documentMarkdown(await openFixture(pageBreak.PAGE_BREAK_FILE as string));
    expect(markdown).toBe(pageBreak.PAGE_BREAK_MARKDOWN);
  });

  it("makes two discs set into the text a two-item list, and two in the margin none", async () => {
    const { markdown } = await documentMarkdown(await openFixture(twoItems.TWO_ITEMS_FILE as string));
    expect(markdown).toBe(twoItems.TWO_ITEMS_MARKDOWN);
  });

  it("reads a list set with a wide hang item by item, its marks no column of their own", async () => {
    const { markdown } = await documentMarkdown(await openFixture(wideHang.WIDE_HANG_FILE as string));
    const want = wideHang.WIDE_HANG_MARKDOWN as { bullets: string; numbers: string };
    expect(markdown).toBe(`${want.bullets}\n\n${want.numbers}`);
  });

  // Typeset with character maps, and without them as older TeX wrote them.
  it.each([
    [
      "a slide's triangles for its item and sub-item marks",
      triangles.SLIDE_TRIANGLES_FILE,
      triangles.SLIDE_TRIANGLES_MARKDOWN,
    ],
    ["a slide's unmapped triangles", triangles.SLIDE_TRIANGLES_UNMAPPED_FILE, triangles.SLIDE_TRIANGLES_MARKDOWN],
    ["empty boxes for a check list's item marks", checkBoxes.CHECK_BOXES_FILE, checkBoxes.CHECK_BOXES_MARKDOWN],
    ["unmapped empty boxes", checkBoxes.CHECK_BOXES_UNMAPPED_FILE, checkBoxes.CHECK_BOXES_MARKDOWN],
  ] as [string, string, string][])("takes %s", async (_, file, want) => {
    const { markdown } = await documentMarkdown(await openFixture(file));
    expect(markdown).toBe(want);
  });
});
