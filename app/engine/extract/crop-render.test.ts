import { afterAll, beforeAll, describe, expect, it, vi } from "vitest";
import type { PDFDocumentProxy, PDFPageProxy, PageViewport } from "pdfjs-dist";
// @ts-ignore plain ES module without types
import { IMAGES_SHARED } from "../../../tests/fixtures/gen/images-shared.mjs";
import {
  createPageRender,
  createRenderCanvases,
  cropRegions,
  cropRenderScale,
  renderRegionCrops,
  type CropRequest,
} from "./crop-render";
import { createImageBudget } from "./image-budget";
import { extractPages } from "./extract-pages";
import { openFixture } from "./fixtures.testkit";
import type { ExtractOptions, ImageEntry } from "./types";

/**
 * Offscreen canvases as far as the crops need them, every one remembered. Each crop reads a
 * black block at its top left, so that none is blank.
 */
class FakeCanvas {
  static made: { canvas: FakeCanvas; size: [number, number] }[] = [];
  /** The text painted on the canvas, or on the canvases it was drawn from. */
  texts: string[] = [];
  constructor(
    public width: number,
    public height: number,
  ) {
    FakeCanvas.made.push({ canvas: this, size: [width, height] });
  }
  getContext() {
    const texts = this.texts;
    return {
      fillStyle: "",
      font: "",
      textBaseline: "",
      fillRect() {},
      drawImage(src: unknown) {
        if (src instanceof FakeCanvas) texts.push(...src.texts);
      },
      save() {},
      restore() {},
      translate() {},
      rotate() {},
      scale() {},
      measureText: () => ({ width: 10 }),
      fillText: (str: string) => texts.push(str),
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

describe("text in fonts without data on a shared render", () => {
  beforeAll(() => vi.stubGlobal("OffscreenCanvas", FakeCanvas));
  afterAll(() => vi.unstubAllGlobals());

  const viewportAt = (scale: number) =>
    ({
      scale,
      width: 595 * scale,
      height: 842 * scale,
      rotation: 0,
      transform: [scale, 0, 0, -scale, 0, 842 * scale],
    }) as unknown as PageViewport;
  // "Upper" stands at the top of the page, "Lower" near its foot, both in a font whose data is missing.
  const word = (str: string, top: number) => ({
    str,
    fontName: "f1",
    transform: [10, 0, 0, 10, 100, 842 - top],
    width: 30,
  });
  const page = {
    commonObjs: new Map([["f1", { missingFile: true, name: "Helvetica" }]]),
    getViewport: ({ scale }: { scale: number }) => viewportAt(scale),
    render: () => ({ promise: Promise.resolve() }),
    getTextContent: async () => ({ items: [word("Upper", 100), word("Lower", 700)] }),
  } as unknown as PDFPageProxy;
  const request = (id: string, top: number): CropRequest => ({
    id,
    rect: { x0: 90, y0: top - 20, x1: 200, y1: top + 20 },
    clamp: { top: -Infinity, bottom: Infinity },
  });

  it("each call's crops hold only the text that call repaints, as with a render of their own", async () => {
    const viewport = viewportAt(1);
    const shared = createPageRender(page, viewport, 2200);
    const budget = createImageBudget();
    const cropTexts = async (req: CropRequest) => {
      FakeCanvas.made = [];
      const [entry] = await renderRegionCrops(page, viewport, [req], budget, 2200, false, shared);
      expect(entry?.id).toBe(req.id);
      // The last canvas made holds the crop as encoded.
      return FakeCanvas.made[FakeCanvas.made.length - 1].canvas.texts;
    };
    expect(await cropTexts(request("img-p1-1", 100))).toEqual(["Upper"]);
    expect(await cropTexts(request("img-p1-2", 700))).toEqual(["Lower"]);
    shared.release();
  });
});

/** A page of 595 x 842 pt whose drawing draws nothing. */
const plainViewport = {
  scale: 1,
  width: 595,
  height: 842,
  rotation: 0,
  transform: [1, 0, 0, -1, 0, 842],
} as unknown as PageViewport;
const plainPage = {
  commonObjs: new Map(),
  getViewport: () => plainViewport,
  render: () => ({ promise: Promise.resolve() }),
} as unknown as PDFPageProxy;

describe("the canvas a page render draws on", () => {
  beforeAll(() => vi.stubGlobal("OffscreenCanvas", FakeCanvas));
  afterAll(() => vi.unstubAllGlobals());

  it("is handed from page to page of one size and let go at the end", async () => {
    FakeCanvas.made = [];
    const canvases = createRenderCanvases();
    for (let n = 0; n < 3; n++) {
      const render = createPageRender(plainPage, plainViewport, 2200, canvases);
      await render.canvas();
      render.release();
    }
    expect(FakeCanvas.made).toHaveLength(1);
    canvases.release();
    expect([FakeCanvas.made[0].canvas.width, FakeCanvas.made[0].canvas.height]).toEqual([0, 0]);
  });

  it("is a new one for a page of another size, and the old one goes", async () => {
    FakeCanvas.made = [];
    const canvases = createRenderCanvases();
    const wide = { ...plainViewport, width: 842, height: 595 } as unknown as PageViewport;
    for (const v of [plainViewport, wide]) {
      const render = createPageRender(plainPage, v, 2200, canvases);
      await render.canvas();
      render.release();
    }
    expect(FakeCanvas.made).toHaveLength(2);
    expect([FakeCanvas.made[0].canvas.width, FakeCanvas.made[0].canvas.height]).toEqual([0, 0]);
    canvases.release();
  });
});

describe("cutting crops and encoding them", () => {
  /** A canvas that notes its reads and holds every encode until `release`. */
  class HeldCanvas extends FakeCanvas {
    static log: string[] = [];
    static held: Array<() => void> = [];
    override getContext() {
      const ctx = super.getContext();
      return {
        ...ctx,
        getImageData(x: number, y: number, w: number, h: number) {
          HeldCanvas.log.push("cut");
          return ctx.getImageData(x, y, w, h);
        },
      };
    }
    override convertToBlob() {
      HeldCanvas.log.push("encode");
      return new Promise<Blob>((resolve) =>
        HeldCanvas.held.push(() => resolve(new Blob([new Uint8Array([137, 80, 78, 71])]))),
      );
    }
  }
  beforeAll(() => vi.stubGlobal("OffscreenCanvas", HeldCanvas));
  afterAll(() => vi.unstubAllGlobals());

  const requests = [100, 300, 500].map((top, k): CropRequest => ({
    id: `vec-p1-${k + 1}`,
    rect: { x0: 90, y0: top, x1: 200, y1: top + 40 },
    clamp: { top: -Infinity, bottom: Infinity },
  }));
  const turns = () => new Promise((r) => setTimeout(r, 0));

  it.each<[string, ExtractOptions, string[], number]>([
    ["cannot run out", {}, ["cut", "cut", "cut", "encode", "encode", "encode"], 3],
    ["may run out", { maxImages: 2 }, ["cut", "encode", "cut", "encode"], 2],
  ])("with a budget that %s, cuts and encodes in the order the budget allows", async (_, options, order, made) => {
    HeldCanvas.log = [];
    HeldCanvas.held = [];
    const budget = createImageBudget(options);
    const call = cropRegions(plainPage, plainViewport, requests, budget, 2200, true);
    let cut = false;
    void call.cut.then(() => (cut = true));
    let entries: ImageEntry[] | undefined;
    void call.entries.then((e) => (entries = e));
    await turns();
    // With the first PNG still in the making, the render's pixels are free only when all are cut first.
    expect(HeldCanvas.log).toContain("encode");
    expect(cut).toBe(made === 3);
    while (entries === undefined) {
      HeldCanvas.held.shift()?.();
      await turns();
    }
    expect(cut).toBe(true);
    expect(HeldCanvas.log).toEqual(order);
    expect(entries.map((e) => e.id)).toEqual(requests.slice(0, made).map((r) => r.id));
    expect(budget.count).toBe((options.maxImages ?? Infinity) - made);
  });
});
