// Figure export in the engine's real module worker in Chromium, where offscreen canvases exist:
// raster figures from their own pixels, composite and vector figures from page renders, the
// image budget, the longest side, rotation and 1-bit images; and, through the whole engine, what
// becomes of text drawn among paths that are no figure.
import { after, before, describe, it } from "node:test";
import assert from "node:assert/strict";
import { TEST_PAGES, blockOffOrigin, buildTestPages, launchBrowser, serveStatic } from "./harness.mjs";
import { FIXTURE_DIR } from "../fixtures/make-fixtures.mjs";
import { FIGURES } from "../fixtures/gen/figures.mjs";
import { CLIPS } from "../fixtures/gen/clips.mjs";
import { IMAGES_LONE } from "../fixtures/gen/images-lone.mjs";
import { IMAGES_CLIPPED } from "../fixtures/gen/images-clipped.mjs";
import { IMAGES_SHARED } from "../fixtures/gen/images-shared.mjs";

const WHITE = 230;
const BLACK = 25;

describe("figure export in the engine's module worker", () => {
  let server;
  let browser;
  let page;
  const offOrigin = [];
  const consoleErrors = [];

  before(async () => {
    const build = buildTestPages();
    assert.equal(build.status, 0, build.output);
    server = await serveStatic([TEST_PAGES, FIXTURE_DIR]);
    browser = await launchBrowser();
    await blockOffOrigin(browser.context, server.origin, offOrigin);
    page = await browser.context.newPage();
    page.on("console", (m) => m.type() === "error" && consoleErrors.push(m.text()));
    await page.goto(`${server.origin}/figures/index.html`);
    await page.waitForFunction(() => typeof window.figuresInWorker === "function");
  });

  after(async () => {
    await browser?.close();
    await server?.close();
  });

  const run = async (request) => {
    const result = await page.evaluate((r) => window.figuresInWorker(r), request);
    assert.equal(result.error, undefined, result.error);
    return result;
  };
  const figures = (options) => run({ file: `/${FIGURES.file}`, options });
  const entryOf = (result, pageNumber) => result.pages[pageNumber - 1];

  describe("with the default budget", () => {
    let result;
    before(async () => {
      result = await figures({ images: true });
    });

    it("exports a lone photo from its own pixels", () => {
      const [photo] = entryOf(result, FIGURES.photo.page);
      assert.deepEqual(
        [photo.id, photo.rect, photo.mime, photo.image.png, photo.image.width, photo.image.height],
        ["img-p1-1", FIGURES.photo.rect, "image/png", "PNG", ...FIGURES.photo.px],
      );
    });

    for (const [name, pageNumber, id, near] of [
      ["two photos side by side as one crop", FIGURES.pair.page, "img-p2-1", [60, 300, 410, 150]],
      ["four photos in a frame as one crop of the frame", FIGURES.panel.page, "img-p7-1", [90, 200, 420, 320]],
    ]) {
      it(`cuts ${name}`, () => {
        const entries = entryOf(result, pageNumber);
        assert.equal(entries.length, 1);
        const [e] = entries;
        assert.equal(e.id, id);
        assert.equal(e.image?.png, "PNG", "the crop has PNG bytes");
        assert.equal(e.droppedForBudget, undefined);
        // The crop holds the region and keeps at most the pad of white around it.
        const [x, y, w, h] = e.rect;
        const [nx, ny, nw, nh] = near;
        const within = (v, lo) => v <= lo + 0.5 && v >= lo - 6.5;
        const outside = (v, hi) => v >= hi - 0.5 && v <= hi + 6.5;
        assert.ok(
          within(x, nx) && within(y, ny) && outside(x + w, nx + nw) && outside(y + h, ny + nh),
          `rect ${e.rect}`,
        );
        assert.ok(Math.min(...e.image.grid.flat()) < 200, "the crop shows the photos");
      });
    }

    it("cuts the bar chart as a vector figure with its tick values, without its caption", () => {
      const [chart] = entryOf(result, FIGURES.chart.page);
      assert.equal(chart.id, "vec-p3-1");
      assert.equal(chart.image?.png, "PNG");
      const [x, y, w, h] = chart.rect;
      assert.ok(x <= 96 && x + w >= 330 && y <= 270, `rect ${chart.rect} holds the bars and ticks`);
      assert.ok(y + h < 412 + 2.5, `rect ${chart.rect} stops above the caption`);
    });

    it("keeps a 1-bit checkerboard sharp", () => {
      const [bits] = entryOf(result, FIGURES.bits.page);
      assert.deepEqual([bits.image.width, bits.image.height], [FIGURES.bits.px, FIGURES.bits.px]);
      bits.image.grid.forEach((row, r) =>
        row.forEach((lum, c) => {
          const white = (r + c) % 2 === 0;
          assert.ok(white ? lum > WHITE : lum < BLACK, `cell ${r},${c} is ${white ? "white" : "black"} (${lum})`);
        }),
      );
    });

    it("turns the image of a page rotated by 90 degrees clockwise", () => {
      const [turned] = entryOf(result, FIGURES.turned.page);
      const [w, h] = FIGURES.turned.px;
      assert.deepEqual([turned.image.width, turned.image.height], [h, w]);
      const rowMeans = turned.image.grid.map((row) => row.reduce((a, b) => a + b, 0) / row.length);
      assert.ok(
        rowMeans.slice(0, 4).every((m) => m < BLACK) && rowMeans.slice(4).every((m) => m > WHITE),
        `${rowMeans}`,
      );
    });

    it("shows a white shape given only by its transparency on a grey ground", () => {
      const [masked] = entryOf(result, FIGURES.masked.page);
      assert.equal(masked.image?.png, "PNG");
      const lums = masked.image.grid.flat();
      assert.ok(
        lums.some((l) => l > WHITE),
        "the shape stays white",
      );
      assert.ok(
        lums.some((l) => Math.abs(l - 0xcf) < 12),
        "the ground around it is grey",
      );
    });

    it("leaves a plain white image without bytes and without the budget flag", () => {
      assert.deepEqual(entryOf(result, FIGURES.blank.page), [{ id: "img-p6-1", rect: [150, 300, 200, 200] }]);
      assert.equal(result.imagesDroppedForBudget, 0);
    });
  });

  for (const [name, options, made, dropped] of [
    ["two images", { images: true, maxImages: 2 }, ["img-p1-1", "img-p2-1"], 6],
    ["one byte", { images: true, maxImageBytes: 1 }, ["img-p1-1"], 7],
    ["no images", { images: true, maxImages: 0 }, [], 8],
  ]) {
    it(`a budget of ${name} exports only what it pays for and counts the placeholders`, async () => {
      const result = await figures(options);
      const entries = result.pages.flat();
      assert.deepEqual(
        entries.filter((e) => e.image).map((e) => e.id),
        made,
      );
      const placeholders = entries.filter((e) => e.droppedForBudget);
      assert.equal(placeholders.length, dropped);
      assert.equal(result.imagesDroppedForBudget, dropped);
      assert.ok(
        entries.every((e) => !e.id.startsWith("vec-")),
        "no vector figure once the budget is spent",
      );
      assert.ok(placeholders.every((e) => e.image === undefined && e.mime === undefined));
    });
  }

  it("holds every PNG, crops included, to the longest side", async () => {
    const result = await figures({ images: true, maxImageEdge: 50 });
    const images = result.pages.flat().filter((e) => e.image);
    assert.ok(images.length >= 5);
    for (const e of images)
      assert.ok(Math.max(e.image.width, e.image.height) <= 50, `${e.id}: ${e.image.width}x${e.image.height}`);
    const [photo] = entryOf(result, FIGURES.photo.page);
    assert.deepEqual([photo.image.width, photo.image.height], [50, 38]);
  });

  describe("a lone picture whose region grows", () => {
    let result;
    before(async () => {
      result = await run({ file: `/${IMAGES_LONE.file}`, options: { images: true } });
    });

    it("exports the picture from its own pixels when the region widened to its caption over white", () => {
      const [e] = entryOf(result, IMAGES_LONE.caption.page);
      assert.deepEqual(
        [e.id, e.rect, e.image?.width, e.image?.height],
        ["img-p1-1", IMAGES_LONE.rect, ...IMAGES_LONE.px],
      );
    });

    it("still cuts the picture with the label it took in", () => {
      const [e] = entryOf(result, IMAGES_LONE.labelled.page);
      const [x, , w] = IMAGES_LONE.rect;
      assert.equal(e.image?.png, "PNG");
      assert.ok(e.rect[0] + e.rect[2] > x + w + 20, `rect ${e.rect} holds the label`);
    });
  });

  it("cuts a chart drawn inside an even-odd clip to its own box with its bars showing", async () => {
    const result = await run({ file: `/${IMAGES_CLIPPED.file}`, options: { images: true } });
    const [chart] = entryOf(result, 1);
    assert.equal(chart?.id, "vec-p1-1");
    assert.equal(chart.image?.png, "PNG");
    const blue = chart.image.grid.flat().filter((l) => Math.abs(l - IMAGES_CLIPPED.barLuminance) < 25);
    assert.ok(blue.length >= 8, `the crop shows the bars: ${chart.image.grid}`);
  });

  // Each page's render draws on the canvas the page before it used: its crops must hold the
  // pixels of a render on a fresh canvas.
  for (const file of [FIGURES.file, IMAGES_SHARED.file, IMAGES_CLIPPED.file]) {
    it(`cuts every figure of ${file} with the pixels of a render of its own`, async () => {
      const { crops } = await run({ file: `/${file}`, options: { images: true }, againstWholeRender: true });
      const all = crops.flat();
      assert.ok(all.length > 0, "the document has crops to compare");
      assert.deepEqual(
        all.filter((c) => c.differ > 0),
        [],
      );
    });
  }

  // The crops are cut on a helper thread from its own copy of the document, and lone pictures are
  // drawn and encoded on another from a copy of their bitmaps: every byte, and the budget's
  // spending, must be what making them on the engine's thread gives.
  for (const [file, options] of [
    [FIGURES.file, { images: true }],
    [FIGURES.file, { images: true, maxImages: 3 }],
    [FIGURES.file, { images: true, maxImageEdge: 50 }],
    [IMAGES_SHARED.file, { images: true }],
    [IMAGES_CLIPPED.file, { images: true }],
  ]) {
    it(`makes the images of ${file} (${JSON.stringify(options)}) on the helpers byte for byte as on the engine's thread`, async () => {
      const made = (here) => run({ file: `/${file}`, options, digests: { here } });
      const [here, helper] = [await made(true), await made(false)];
      assert.deepEqual(here.helperAnswers, { crops: 0, pictures: 0 });
      assert.ok(helper.helperAnswers.crops > 0, "the helper cut the crops");
      assert.ok(
        here.pages.flat().some((e) => e?.sha256 && e.id.startsWith("vec-")),
        "the document has crops",
      );
      if (file === FIGURES.file) assert.ok(helper.helperAnswers.pictures > 0, "the helper made the lone pictures");
      assert.deepEqual(helper.pages, here.pages);
      assert.equal(helper.imagesDroppedForBudget, here.imagesDroppedForBudget);
    });
  }

  it("unpacks the library's raw 1-bit grey rows", async () => {
    // 16 x 2 pixels: row 0 is 1111 0000 0000 1111, row 1 eight black then eight white.
    const { png } = await run({ raw: { width: 16, height: 2, kind: 1, data: [0xf0, 0x0f, 0x00, 0xff] } });
    assert.equal(png.mime, "image/png");
    const bw = png.image.grid.map((row) => row.map((l) => (l > WHITE ? 1 : l < BLACK ? 0 : -1)).join(""));
    assert.deepEqual(bw, [...Array(4).fill("11000011"), ...Array(4).fill("00001111")]);
  });

  describe("text among drawings, converted through the engine", () => {
    let markdown;
    let blocks;
    before(async () => {
      const engine = await browser.context.newPage();
      engine.on("console", (m) => m.type() === "error" && consoleErrors.push(m.text()));
      await engine.goto(`${server.origin}/engine/index.html`);
      await engine.waitForFunction(() => typeof window.convertUrl === "function");
      const out = await engine.evaluate((f) => window.convertUrl(f, { ocr: false }), `/${CLIPS.file}`);
      assert.equal(out.error, undefined, out.error?.message);
      ({ markdown, blocks } = out.result);
      await engine.close();
    });
    const squeezed = () => markdown.replace(/!\[[^\]]*\]\([^)]*\)/g, "").replace(/\s+/g, " ");

    it("gives a report wrapped in a page-sized clip no picture and keeps every line", () => {
      const { page: n, title, table, bullets, numbered } = CLIPS.report;
      assert.deepEqual(
        blocks.filter((b) => b.page === n && b.type === "image"),
        [],
      );
      for (const t of [title, ...table.map((r) => r.join(" | ")), ...bullets, ...numbered])
        assert.ok(squeezed().includes(t), `"${t}" in ${markdown}`);
    });

    it("keeps the text of a shaded box and of a framed listing in the body, beside their pictures", () => {
      const { shaded, listing } = CLIPS;
      for (const n of [shaded.page, listing.page])
        assert.equal(blocks.filter((b) => b.page === n && b.type === "image").length, 1, `page ${n} keeps its picture`);
      for (const t of [shaded.heading, ...shaded.lines, ...listing.lines.map((l) => l.trim())])
        assert.ok(squeezed().includes(t), `"${t}" in ${markdown}`);
    });

    it("still cuts the chart with its ticks and title in the picture, not in the body", () => {
      const { page: n, caption, title } = CLIPS.chart;
      const figure = blocks.filter((b) => b.page === n && b.type === "image");
      assert.equal(figure.length, 1);
      assert.match(figure[0].md, new RegExp(`^!\\[${caption} ${title}\\]\\(images/image-\\d\\.png\\)$`));
      assert.deepEqual(
        blocks.filter((b) => b.page === n && b.type !== "image"),
        [],
      );
    });
  });

  it("asks for nothing off its own origin", () => {
    assert.deepEqual(offOrigin, []);
    assert.deepEqual(consoleErrors, []);
  });
});
