// Real extraction of the generated one-column documents (tests/fixtures/gen/order-one-column.mjs):
// a white channel down the middle of a page that divides no columns is no gutter, nor is one
// between two columns of a table.
import { describe, expect, it } from "vitest";
import { extractPages } from "../extract/index";
import { openFixture } from "../extract/fixtures.testkit";
import { detectDocGutter } from "./gutters";
import { buildPageLines } from "./page-lines";
import { detectDocMatrixColumns } from "./special-sheets";
// @ts-ignore plain ES module without types
import * as gen from "../../../tests/fixtures/gen/order-one-column.mjs";

async function lineTexts(file: string): Promise<string[]> {
  const doc = await openFixture(file);
  try {
    const { pages } = await extractPages(doc, doc.numPages);
    return buildPageLines(pages[0], detectDocGutter(pages), detectDocMatrixColumns(pages)).map((l) => l.text);
  } finally {
    await doc.destroy();
  }
}

const markers = (tag: string, n: number): string[] =>
  Array.from({ length: n }, (_, i) => `${tag}${String(i + 1).padStart(2, "0")}`);

describe("one-column pages with a white channel down the middle", () => {
  it("reads lines that run across the channel in order, the display formula with its subscripts", async () => {
    const texts = await lineTexts(gen.ONE_COLUMN_FILES.crossedChannel);
    const lines = gen.PARAGRAPHS * gen.PARAGRAPH_LINES;
    const order = texts.map((t) => (/^P\d\d\b/.test(t) ? t.slice(0, 3) : t));
    const body = markers("P", lines);
    expect(order).toEqual([
      "Damping in a Narrow Basin",
      ...body.slice(0, gen.PARAGRAPH_LINES),
      "a(t) = a0e-rt/2 + b1t2",
      ...body.slice(gen.PARAGRAPH_LINES),
    ]);
  });

  it("keeps each date set flush right on its entry's row", async () => {
    const texts = await lineTexts(gen.ONE_COLUMN_FILES.flushDates);
    const entries: Array<[string, string]> = gen.ENTRIES;
    expect(texts).toEqual(
      entries.flatMap(([label, date], i) => [
        `${label} ${date}`,
        expect.stringMatching(new RegExp(`^D${String(i + 1).padStart(2, "0")} `)),
      ]),
    );
  });

  it("reads a table whose columns stand apart at the middle row by row, between its paragraphs", async () => {
    const texts = await lineTexts(gen.ONE_COLUMN_FILES.tableChannel);
    const stations: string[][] = gen.STATIONS;
    const order = texts.map((t) => (/^[ABC]\d\d\b/.test(t) ? t.slice(0, 3) : t));
    expect(order).toEqual([
      ...markers("A", gen.TABLE_PARAGRAPH_LINES),
      ...markers("B", gen.TABLE_PARAGRAPH_LINES),
      gen.TABLE_HEADER.join(" "),
      ...stations.flatMap(([station, location, a, b]) => {
        const [first, second] = location.split("/");
        return [`${station} ${first} ${a} ${b}`, ...(second ? [second] : [])];
      }),
      ...markers("C", gen.TABLE_PARAGRAPH_LINES),
    ]);
  });
});
