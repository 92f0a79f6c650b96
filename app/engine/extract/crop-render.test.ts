import { afterAll, beforeAll, describe, expect, it, vi } from "vitest";
import type { PDFDocumentProxy } from "pdfjs-dist";
// @ts-ignore plain ES module without types
import { IMAGES_SHARED } from "../../../tests/fixtures/gen/images-shared.mjs";
import { cropRenderScale } from "./crop-render";
import { extractPages } from "./extract-pages";
import { openFixture } from "./fixtures.testkit";

/**
 * Offscreen canvases as far as the crops need them, every one remembered. Each crop reads a
 * black block at its top left, so that none is blank.
 */
class FakeCanvas {
  static made: { canvas: FakeCanvas; size: [number, number] }[] = [];
  constructor(
    public width: number,
    public height: number,
  ) {
    FakeCanvas.made.push({ canvas: this, size: [width, height] });
  }
  getContext() {
    return {
      fillStyle: "",
      fillRect() {},
      drawImage() {},
      getImageData(_x: number, _y: number, w: number, h: number) {
        const data = new Uint8ClampedArray(w * h * 4).fill(255);
        data.fill(0, 0, Math.min(data.length, 4 * w * 4));
        return { data, width: w, height: h };
      },
    };
  }
  convertToBlob() {
    return Promise.resolve(new Blob([new Uint8Array([137, 80, 78, 71])]));
  }
}

describe("one render of a page for all its crops", () => {
  let doc: PDFDocumentProxy;
  beforeAll(async () => {
    doc = await openFixture(IMAGES_SHARED.file);
    vi.stubGlobal("OffscreenCanvas", FakeCanvas);
  });
  afterAll(async () => {
    vi.unstubAllGlobals();
    await doc?.destroy();
  });

  it("renders a page with composite raster and vector figures once, and lets the pixels go after", async () => {
    const page = await doc.getPage(1);
    // The library's drawing is not what is counted: each call of it is.
    const render = vi
      .spyOn(Object.getPrototypeOf(page), "render")
      .mockImplementation(() => ({ promise: Promise.resolve() }));
    FakeCanvas.made = [];
    try {
      const { pages } = await extractPages(doc, 1, { images: true });
      const entries = pages[0].images ?? [];
      expect(entries.map((e) => [e.id, e.data !== undefined])).toEqual(
        IMAGES_SHARED.crops.map((id: string) => [id, true]),
      );
      expect(render).toHaveBeenCalledTimes(1);
      const scale = cropRenderScale(595, 842, 2200);
      const pageSize = [Math.ceil(scale * 595), Math.ceil(scale * 842)];
      const full = FakeCanvas.made.filter((m) => m.size[0] === pageSize[0] && m.size[1] === pageSize[1]);
      expect(full).toHaveLength(1);
      expect([full[0].canvas.width, full[0].canvas.height]).toEqual([0, 0]);
    } finally {
      render.mockRestore();
    }
  });
});
