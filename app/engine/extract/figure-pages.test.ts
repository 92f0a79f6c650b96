// Pictures written in pieces: tiles that touch are one figure however many there are; photos with
// gutters and the strips of a scanned page keep their own entries; a drawing of many pieces that
// fills its page is one crop, not taken for a page background; a coloured page body behind the
// text is no figure; a small logo with no text on it is a figure.
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import type { PDFDocumentProxy } from "pdfjs-dist";
// @ts-ignore plain ES module without types
import { BACKGROUNDS } from "../../../tests/fixtures/gen/backgrounds.mjs";
// @ts-ignore plain ES module without types
import { TILES } from "../../../tests/fixtures/gen/tiles.mjs";
// @ts-ignore plain ES module without types
import { LETTERHEAD } from "../../../tests/fixtures/gen/words-letterhead.mjs";
import { extractPages } from "./extract-pages";
import { openFixture, vectorCropRequests } from "./fixtures.testkit";

describe("pictures written in pieces", () => {
  let doc: PDFDocumentProxy;
  beforeAll(async () => {
    doc = await openFixture(TILES.file);
  });
  afterAll(async () => {
    await doc?.destroy();
  });

  it("gives one entry for touching tiles and one per photo or strip otherwise", async () => {
    const { pages } = await extractPages(doc, 10, { images: true });
    const images = pages.map((p) => p.images ?? []);
    expect(images[TILES.chart.page - 1]).toEqual([{ id: "img-p1-1", rect: TILES.chart.rect }]);
    expect(images[TILES.gallery.page - 1]).toHaveLength(TILES.gallery.count);
    expect(images[TILES.scan.page - 1]).toHaveLength(TILES.scan.strips);
  });

  it("asks for one crop of a textless drawing that fills its page", async () => {
    const requests = await vectorCropRequests(doc, TILES.logo.page);
    expect(requests.map((r) => r.id)).toEqual([`vec-p${TILES.logo.page}-1`]);
    const { x0, y0, x1, y1 } = requests[0].rect;
    // The ring reaches within a few points of every edge.
    expect(Math.max(x0, y0, TILES.logo.side - x1, TILES.logo.side - y1)).toBeLessThan(6);
  });
});

describe("a coloured page body", () => {
  it("asks for no crop of the page's background and the bullets drawn on it", async () => {
    const doc = await openFixture(BACKGROUNDS.file);
    try {
      expect(await vectorCropRequests(doc, 1)).toEqual([]);
    } finally {
      await doc.destroy();
    }
  });
});

describe("a small drawing with no text on it", () => {
  it("asks for a crop of a letterhead logo of three shapes, and none of a tinted label", async () => {
    const doc = await openFixture(LETTERHEAD.file);
    try {
      const requests = await vectorCropRequests(doc, 1);
      expect(requests).toHaveLength(1);
      const { x0, y0, x1, y1 } = requests[0].rect;
      const logo = LETTERHEAD.logo;
      // The crop holds the logo (and may take the name set under it), nothing of the label.
      expect([x0 <= logo.x0, y0 <= logo.y0, x1 >= logo.x1, y1 >= logo.y1]).toEqual([true, true, true, true]);
      expect(y1).toBeLessThan(LETTERHEAD.label.y0);
    } finally {
      await doc.destroy();
    }
  });
});
