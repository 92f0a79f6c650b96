import { afterAll, beforeAll, describe, expect, it } from "vitest";
import type { PDFDocumentProxy } from "pdfjs-dist";
import * as pdfjs from "pdfjs-dist/legacy/build/pdf.mjs";
// @ts-ignore plain ES module without types
import { FIGURES } from "../../../tests/fixtures/gen/figures.mjs";
// @ts-ignore plain ES module without types
import { CLIPS } from "../../../tests/fixtures/gen/clips.mjs";
import { canvasFontFamily, cropBox, cropRenderScale, trimWhite } from "./crop-render";
import { extractPages } from "./extract-pages";
import { openFixture, vectorCropRequests } from "./fixtures.testkit";
import { IMAGE_OPS, pagePaintedObjects, paintedObjectsFromOpList, vectorFigureRequests } from "./image-export";
import { IMAGE_KIND, luminanceRange, rawPixelsToRgba } from "./image-objects";
import { VT, ops } from "./op-list-builder.testkit";
import { PDF_OPS, type Matrix, type OperatorList } from "./operator-geometry";
import type { ExtractOptions, ExtractResult } from "./types";

/** RGB triples of an opaque RGBA buffer. */
const rgbOf = (rgba: ArrayLike<number> | null) => {
  const out: number[][] = [];
  for (let i = 0; rgba && i < rgba.length; i += 4) out.push([rgba[i], rgba[i + 1], rgba[i + 2]]);
  return out;
};

describe("rawPixelsToRgba", () => {
  it.each([
    [
      "RGBA laid over white by its alpha",
      [255, 0, 0, 255, 0, 0, 0, 0, 0, 0, 0, 128],
      3,
      1,
      IMAGE_KIND.RGBA_32BPP,
      [
        [255, 0, 0],
        [255, 255, 255],
        [127, 127, 127],
      ],
    ],
    [
      "RGB copied",
      [10, 20, 30, 40, 50, 60],
      2,
      1,
      IMAGE_KIND.RGB_24BPP,
      [
        [10, 20, 30],
        [40, 50, 60],
      ],
    ],
    [
      "RGB known by its length alone",
      [10, 20, 30, 40, 50, 60],
      2,
      1,
      undefined,
      [
        [10, 20, 30],
        [40, 50, 60],
      ],
    ],
    [
      "one grey byte per pixel, missing bytes as 0",
      [200],
      2,
      1,
      undefined,
      [
        [200, 200, 200],
        [0, 0, 0],
      ],
    ],
  ])("%s", (_name, data, w, h, kind, expected) => {
    const rgba = rawPixelsToRgba(data, w, h, kind);
    expect(rgbOf(rgba)).toEqual(expected);
    for (let i = 3; rgba && i < rgba.length; i += 4) expect(rgba[i]).toBe(255);
  });

  it("unpacks the library's packed 1-bit grey rows, a set bit white", () => {
    // 10 pixels a row need two bytes; row 0 is 1010101010, row 1 0000000001.
    const data = [0b10101010, 0b10000000, 0b00000000, 0b01000000];
    const grey = rgbOf(rawPixelsToRgba(data, 10, 2, IMAGE_KIND.GRAYSCALE_1BPP)).map((p) => (p[0] === 255 ? 1 : 0));
    expect(grey).toEqual([1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1]);
  });

  it("answers nothing for an empty image", () => {
    expect(rawPixelsToRgba([], 0, 5)).toBeNull();
  });
});

describe("luminanceRange", () => {
  it("measures the spread of (R + G + B) / 3", () => {
    expect(luminanceRange(rawPixelsToRgba([0, 0, 0, 255, 255, 255], 2, 1)!, 2, 1)).toBe(255);
    expect(luminanceRange(rawPixelsToRgba(new Array(300).fill(250), 10, 10)!, 10, 10)).toBe(0);
  });
});

describe("crop geometry", () => {
  it.each([
    ["an A4 page within the default edge", 595, 842, 2200, 2200 / 842],
    ["a small page keeps scale 3", 200, 300, 2200, 3],
    ["a poster page is held to the edge", 2400, 3400, 2200, 2200 / 3400],
  ])("render scale: %s", (_name, w, h, edge, scale) => {
    expect(cropRenderScale(w, h, edge)).toBeCloseTo(scale, 9);
    expect(Math.max(w, h) * cropRenderScale(w, h, edge)).toBeLessThanOrEqual(Math.max(edge, 3 * Math.max(w, h)));
  });

  it.each([
    ["padded by 6 pt", { top: -Infinity, bottom: Infinity }, { x0: 94, y0: 194, x1: 306, y1: 356 }],
    ["held by its caption clamp", { top: 197, bottom: 352.5 }, { x0: 94, y0: 197, x1: 306, y1: 352.5 }],
  ])("crop box %s", (_name, clamp, expected) => {
    expect(cropBox({ x0: 100, y0: 200, x1: 300, y1: 350 }, clamp, 595, 842)).toEqual(expected);
  });

  it("crop box stays on the page", () => {
    expect(cropBox({ x0: 2, y0: 3, x1: 594, y1: 840 }, { top: -Infinity, bottom: Infinity }, 595, 842)).toEqual({
      x0: 0,
      y0: 0,
      x1: 595,
      y1: 842,
    });
  });

  /** A white w x h crop with a black block from (x0, y0) to (x1, y1) exclusive. */
  const cropWithBlock = (w: number, h: number, x0: number, y0: number, x1: number, y1: number) => {
    const px = new Uint8ClampedArray(w * h * 4).fill(255);
    for (let y = y0; y < y1; y++) for (let x = x0; x < x1; x++) px.fill(0, (y * w + x) * 4, (y * w + x) * 4 + 3);
    return px;
  };
  it.each([
    [
      "white margins cut down to the margin",
      cropWithBlock(100, 80, 40, 30, 60, 50),
      100,
      80,
      15,
      { left: 25, top: 15, width: 50, height: 50 },
    ],
    [
      "a margin that reaches the crop's edge",
      cropWithBlock(100, 80, 5, 2, 20, 10),
      100,
      80,
      15,
      { left: 0, top: 0, width: 35, height: 25 },
    ],
    [
      "an all-white crop keeps one row and column",
      new Uint8ClampedArray(40 * 20 * 4).fill(255),
      40,
      20,
      0,
      { left: 39, top: 19, width: 1, height: 1 },
    ],
  ])("trim: %s", (_name, px, w, h, margin, expected) => {
    expect(trimWhite(px, w, h, margin)).toEqual(expected);
  });

  it.each([
    ["Helvetica-Bold", "sans-serif"],
    ["Times-Roman", "serif"],
    ["CourierNewPSMT", "monospace"],
    ["ZapfDingbats", null],
    ["CMMI10", null],
  ])("canvas family of %s", (name, family) => {
    expect(canvasFontFamily(name)).toBe(family);
  });
});

describe("paintedObjectsFromOpList", () => {
  it("places images through the CTM, skips tiny ones and marks paths filled or stroked", () => {
    const list = ops()
      .save()
      .transform(200, 0, 0, 100, 50, 600)
      .op(IMAGE_OPS.paintImageXObject, ["img_p0_1", 10, 10])
      .restore()
      .save()
      .transform(5, 0, 0, 40, 10, 10)
      .op(IMAGE_OPS.paintImageXObject, ["img_p0_2", 10, 10])
      .restore()
      .save()
      .transform(20, 0, 0, 20, 300, 300)
      .op(IMAGE_OPS.paintInlineImageXObject, [{ width: 2, height: 2, data: [0, 0, 0, 0] }])
      .restore()
      .rect(10, 10, 50, 50)
      .fill()
      .rect(100, 100, 50, 50)
      .stroke();
    const { images, paths } = paintedObjectsFromOpList(list, [1, 0, 0, -1, 0, 842]);
    expect(images).toEqual([
      { rect: { x0: 50, y0: 142, x1: 250, y1: 242 }, objId: "img_p0_1" },
      { rect: { x0: 300, y0: 522, x1: 320, y1: 542 }, inline: true, obj: { width: 2, height: 2, data: [0, 0, 0, 0] } },
    ]);
    expect(paths.map((p) => [p.filled, p.stroked])).toEqual([
      [true, false],
      [false, true],
    ]);
  });
});

describe("paintedObjectsFromOpList: only painted paths are drawings", () => {
  const { clip, eoClip, endPath } = pdfjs.OPS;
  // A page-sized clip (`re W n`), as browsers and Ghostscript wrap every page, then what follows it.
  const clipped = (clipOp: number, ...after: number[]) => {
    const list = ops().rect(28, 28, 539, 786).op(clipOp).op(endPath);
    for (const fn of after) list.op(fn);
    return list;
  };
  it.each([
    ["a clip ended unpainted", clipped(eoClip), []],
    ["a non-zero clip ended unpainted", clipped(clip), []],
    ["a clip painted by a shading", clipped(clip, PDF_OPS.shadingFill), [[true, false]]],
    ["a clip that is also filled", ops().rect(28, 28, 539, 786).op(clip).fill(), [[true, false]]],
    ["a path ended unpainted", ops().rect(50, 50, 100, 100).op(endPath), []],
    [
      "a path the library split around a transform, then stroked once",
      ops()
        .rect(50, 50, 10, 10)
        .transform(1, 0, 0, 1, 0, 0)
        .lines([
          [70, 50],
          [90, 50],
        ])
        .stroke(),
      [
        [false, true],
        [false, true],
      ],
    ],
  ])("%s", (_name, list, painted) => {
    expect(paintedObjectsFromOpList(list, VT).paths.map((p) => [p.filled, p.stroked])).toEqual(painted);
  });

  it("measures a path of curves by its curves, not by its first point alone", () => {
    const list = ops().circle(100, 100, 20).stroke();
    expect(paintedObjectsFromOpList(list, VT).paths).toEqual([
      { x0: 80, y0: 722, x1: 120, y1: 762, filled: false, stroked: true },
    ]);
  });

  it("keeps painted paths after a clip", () => {
    const list = clipped(eoClip).rect(60, 60, 4, 4).fill().rect(80, 80, 40, 40).stroke();
    expect(paintedObjectsFromOpList(list, VT).paths).toEqual([
      { x0: 60, y0: 778, x1: 64, y1: 782, filled: true, stroked: false },
      { x0: 80, y0: 722, x1: 120, y1: 762, filled: false, stroked: true },
    ]);
  });
});

describe("paintedObjectsFromOpList in the page's view", () => {
  // A 200 x 100 pt image drawn at user (50, 600).
  const list = ops().save().transform(200, 0, 0, 100, 50, 600).op(IMAGE_OPS.paintImageXObject, ["img", 1, 1]).restore();
  it.each([
    ["a plain page", [1, 0, 0, -1, 0, 842], { x0: 50, y0: 142, x1: 250, y1: 242 }],
    ["a crop box starting at (40, 500)", [1, 0, 0, -1, -40, 800], { x0: 10, y0: 100, x1: 210, y1: 200 }],
    ["a page turned by 90 degrees", [0, 1, 1, 0, 0, 0], { x0: 600, y0: 50, x1: 700, y1: 250 }],
  ])("places the image as %s shows it", (_name, vt, rect) => {
    expect(paintedObjectsFromOpList(list, vt as Matrix).images[0].rect).toEqual(rect);
    // Read once per list, the objects stay those of the view they were asked for.
    const plain = pagePaintedObjects(list, [1, 0, 0, -1, 0, 842]);
    expect(pagePaintedObjects(list, [1, 0, 0, -1, 0, 842])).toBe(plain);
    expect(pagePaintedObjects(list, vt as Matrix).images[0].rect).toEqual(rect);
  });
});

describe("figures of generated pages in Node", () => {
  let doc: PDFDocumentProxy;
  const run = async (options: ExtractOptions): Promise<ExtractResult> => extractPages(doc, 10, options);
  beforeAll(async () => {
    doc = await openFixture(FIGURES.file);
  });
  afterAll(async () => {
    await doc?.destroy();
  });

  it("lists every raster figure; without offscreen canvases none has bytes or the budget flag", async () => {
    const { pages, imagesDroppedForBudget } = await run({ images: true });
    expect(pages.map((p) => p.images)).toEqual([
      [{ id: "img-p1-1", rect: FIGURES.photo.rect }],
      [{ id: "img-p2-1", rect: [60, 300, 410, 150] }],
      [],
      [{ id: "img-p4-1", rect: [150, 200, 192, 192] }],
      [{ id: "img-p5-1", rect: [442, 150, 100, 200] }],
      [{ id: "img-p6-1", rect: [150, 300, 200, 200] }],
      [{ id: "img-p7-1", rect: [90, 200, 420, 320] }],
      [{ id: "img-p8-1", rect: [50, 100, 200, 150] }],
      [{ id: "img-p9-1", rect: [150, 300, 200, 200] }],
    ]);
    expect(imagesDroppedForBudget).toBe(0);
  });

  it("with maxImages 0 every raster figure is a budget placeholder and counted", async () => {
    const { pages, imagesDroppedForBudget } = await run({ images: true, maxImages: 0 });
    const entries = pages.flatMap((p) => p.images ?? []);
    expect(entries).toHaveLength(8);
    expect(entries.every((e) => e.droppedForBudget === true && !("data" in e))).toBe(true);
    expect(imagesDroppedForBudget).toBe(8);
  });

  it("leaves images out of the records when they were not asked for", async () => {
    const { pages } = await run({});
    expect(pages.some((p) => "images" in p)).toBe(false);
  });

  it("asks for one crop of the bar chart, grown over its tick values and not into its caption", async () => {
    const page = await doc.getPage(FIGURES.chart.page);
    const viewport = page.getViewport({ scale: 1 });
    const content = await page.getTextContent();
    const items = content.items.flatMap((it) =>
      "str" in it && it.str.trim()
        ? [{ str: it.str, x: it.transform[4], y: 842 - it.transform[5] - 8, w: it.width, h: 8, fontSize: 8 }]
        : [],
    );
    const opList = (await page.getOperatorList()) as OperatorList;
    const requests = vectorFigureRequests(
      opList,
      {
        items,
        pageNumber: 3,
        width: viewport.width,
        height: viewport.height,
        viewportTransform: viewport.transform as Matrix,
      },
      [],
    );
    expect(requests.map((r) => r.id)).toEqual(["vec-p3-1"]);
    const { rect } = requests[0];
    // The bars span x 120..330 and y 270..400; the tick values stand left of them from x 96.
    expect(rect).toEqual({ x0: 96, y0: 270, x1: 330, y1: 400 });
    expect(requests[0].clamp).toEqual({ top: -Infinity, bottom: Infinity });
  });
});

describe("vector figures of clips.pdf", () => {
  let doc: PDFDocumentProxy;
  beforeAll(async () => {
    doc = await openFixture(CLIPS.file);
  });
  afterAll(async () => {
    await doc?.destroy();
  });

  /** The ids and rects of the crops page `n` asks for. */
  const requestsOf = async (n: number) => (await vectorCropRequests(doc, n)).map((r) => [r.id, r.rect]);

  it("asks for no crop of a report wrapped in a page-sized clip", async () => {
    expect(await requestsOf(CLIPS.report.page)).toEqual([]);
  });

  it.each([
    ["the shaded box", CLIPS.shaded.page, CLIPS.shaded.box],
    ["the framed listing over its shaded bands", CLIPS.listing.page, CLIPS.listing.box],
  ])("still cuts %s as a picture", async (_name, n, [x, y, w, h]) => {
    expect(await requestsOf(n)).toEqual([[`vec-p${n}-1`, { x0: x, y0: y, x1: x + w, y1: y + h }]]);
  });
});
