// The conversion engine in its real module worker in Chromium, reached through the page's
// converter facade: text and encrypted documents, damaged files, warm-up, and OCR of an
// image-only page with the real models, with nothing requested off the page's origin.
import { after, before, describe, it } from "node:test";
import assert from "node:assert/strict";
import { mkdtemp, readFile, rm, writeFile } from "node:fs/promises";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { TEST_PAGES, blockOffOrigin, buildTestPages, imageOnlyPdf, launchBrowser, serveStatic } from "./harness.mjs";
import { FIXTURE_DIR } from "../fixtures/make-fixtures.mjs";
import { EXTRACT_FIXTURES, USER_PASSWORD } from "../fixtures/gen/extract.mjs";
import { SERVICE_FIXTURES as FX, SERVICE_TEXT } from "../fixtures/gen/service.mjs";
import { CJK_FIXTURE, CJK_LINES } from "../fixtures/gen/cjk.mjs";
import { OCR_FIXTURES, UNMAPPED_TEXT } from "../fixtures/gen/ocr-scans.mjs";

const MANUAL_SOURCE = new URL("../../bench/roundtrip/src/manual.md", import.meta.url);
const wordsOf = (text) => text.toLowerCase().match(/[a-z0-9]+/g) ?? [];

/** Share of the printed words of a Markdown source found as whole words in `markdown`. */
function wholeWordShare(source, markdown) {
  const printed = source.replace(/\]\([^)]*\)/g, "]").replace(/^```.*$/gm, "");
  const left = new Map();
  for (const w of wordsOf(markdown.replace(/\\/g, ""))) left.set(w, (left.get(w) ?? 0) + 1);
  const words = wordsOf(printed);
  let whole = 0;
  for (const w of words) {
    if (!left.get(w)) continue;
    left.set(w, left.get(w) - 1);
    whole++;
  }
  return whole / words.length;
}

const SCANNED_LINES = ["Scanned pages become text", "The quick brown fox jumps over the lazy dog"];
/** The messages a conversion of a bad file may end in. */
const FIXED_MESSAGES = [
  "This PDF looks corrupted or is not a real PDF, so it could not be read.",
  "This PDF is empty (0 bytes).",
];

describe("conversion engine in its module worker", () => {
  let server;
  let browser;
  let page;
  let scratch;
  const requests = [];
  const offOrigin = [];

  before(async () => {
    const build = buildTestPages();
    assert.equal(build.status, 0, build.output);
    browser = await launchBrowser();
    scratch = await mkdtemp(join(tmpdir(), "vlx-engine-"));
    await writeFile(join(scratch, "scanned.pdf"), await imageOnlyPdf(browser.context, [SCANNED_LINES]));
    server = await serveStatic([TEST_PAGES, FIXTURE_DIR, scratch]);
    await blockOffOrigin(browser.context, server.origin, offOrigin);
    browser.context.on("request", (r) => requests.push(r.url()));
    page = await browser.context.newPage();
    await page.goto(`${server.origin}/engine/index.html`);
    await page.waitForFunction(() => typeof window.convertUrl === "function");
  });

  after(async () => {
    await browser?.close();
    await server?.close();
    if (scratch) await rm(scratch, { recursive: true, force: true });
  });

  const convert = (file, options) => page.evaluate(([f, o]) => window.convertUrl(`/${f}`, o), [file, options]);

  it("warms once and reports warm only afterwards", async () => {
    assert.deepEqual(await page.evaluate(() => window.warm()), { before: false, after: true, same: true });
  });

  it("converts a text document with progress in order", async () => {
    const out = await convert(FX.text);
    assert.equal(out.error, undefined, JSON.stringify(out.error));
    assert.ok(out.result.markdown.includes(SERVICE_TEXT.heading), out.result.markdown);
    assert.ok(out.result.markdown.includes("Markdown through the engine worker"));
    assert.deepEqual(
      out.events.map((e) => e.phase),
      ["load", "extract", "extract", "extract", "analyze", "build", "done"],
    );
    assert.deepEqual([out.result.stats.pages, out.result.stats.totalPages], [2, 2]);
    assert.equal(out.result.difficulty.level, "easy");
    assert.ok(out.result.blocks.length > 0);
    assert.equal(out.inputIntact, true, "the caller's bytes stay usable");
  });

  it("runs two conversions side by side without mixing them up", async () => {
    const [a, b] = await page.evaluate(
      ([x, y]) => Promise.all([window.convertUrl(`/${x}`, {}), window.convertUrl(`/${y}`, { maxPages: 1 })]),
      [FX.text, FX.text],
    );
    assert.deepEqual([a.result.stats.pages, b.result.stats.pages], [2, 1]);
    assert.equal(b.result.warnings.at(-1), "Only the first 1 of 2 pages were converted (page cap).");
  });

  it("asks for a password by code, then converts with it", async () => {
    const missing = await convert(EXTRACT_FIXTURES.encrypted);
    assert.deepEqual(missing.error, { message: "This PDF needs a password to open.", code: "PASSWORD_REQUIRED" });
    const wrong = await convert(EXTRACT_FIXTURES.encrypted, { password: "nope" });
    assert.equal(wrong.error?.code, "PASSWORD_INCORRECT");
    const opened = await convert(EXTRACT_FIXTURES.encrypted, { password: USER_PASSWORD });
    assert.equal(opened.error, undefined);
  });

  for (const [name, file] of [
    ["not a PDF", EXTRACT_FIXTURES.notPdf],
    ["empty bytes", FX.empty],
    ["a truncated file", FX.truncated],
    ["a damaged cross-reference table", FX.badXref],
    ["a page tree that contains itself", FX.pageCycle],
  ]) {
    it(`${name} ends in a fixed message or a result, and the next conversion works`, async () => {
      const out = await convert(file);
      if (out.error) {
        assert.ok(FIXED_MESSAGES.includes(out.error.message), out.error.message);
        assert.match(out.error.code, /^PDF_/);
      } else {
        assert.equal(typeof out.result.markdown, "string");
      }
      const next = await convert(FX.text);
      assert.equal(next.error, undefined, JSON.stringify(next.error));
    });
  }

  it("keeps the Han, Kana and Hangul text of CID fonts without a Unicode map, from the app's character maps", async () => {
    const out = await convert(CJK_FIXTURE, { ocr: false });
    assert.equal(out.error, undefined, JSON.stringify(out.error));
    const { markdown, difficulty } = out.result;
    // Line joins between words are not what this shows: each word is looked for on its own.
    for (const word of Object.values(CJK_LINES).flatMap((line) => line.split(" "))) {
      assert.ok(markdown.includes(word), `"${word}" in ${markdown}`);
    }
    assert.deepEqual(difficulty.needsOcrPages, []);
    assert.ok(requests.some((u) => /\/vendor\/pdfjs\/cmaps\/UniGB-UCS2-H\.bcmap$/.test(u)));
  });

  it("rates difficulty on its own", async () => {
    const report = await page.evaluate((f) => window.detectUrl(`/${f}`), "scanned.pdf");
    assert.deepEqual(report.needsOcrPages, [1]);
    assert.equal(report.level, "hard");
  });

  it("leaves a scanned page to a later pass when OCR is off", async () => {
    const out = await convert("scanned.pdf", { ocr: false });
    assert.equal(
      out.events.some((e) => e.phase === "ocr"),
      false,
    );
    assert.deepEqual(out.result.difficulty.needsOcrPages, [1]);
    assert.deepEqual(out.result.warnings, ["Page(s) 1 are scanned / image-only; in-browser OCR was not run on them."]);
  });

  it("recovers the words of an image-only page with the real models", async () => {
    const out = await convert("scanned.pdf");
    assert.equal(out.error, undefined, JSON.stringify(out.error));
    const { result } = out;
    assert.equal(result.ocrEngineError, undefined, "the OCR engine starts");
    assert.deepEqual(result.stats.ocrPages, [1]);
    assert.equal(result.warnings[0], "Recovered text from 1 scanned page(s) using in-browser OCR (page 1).");
    // the models often drop the spaces between words; the words themselves must be there
    const squeezed = result.markdown.replace(/\s+/g, "").toLowerCase();
    for (const word of ["scanned", "pages", "become", "text", "quick", "brown", "fox", "jumps", "lazy", "dog"]) {
      assert.ok(squeezed.includes(word), `"${word}" in ${result.markdown}`);
    }
    assert.deepEqual(result.difficulty.needsOcrPages, []);
    assert.deepEqual(
      out.events.filter((e) => e.phase === "ocr").map((e) => e.ocrStage),
      ["prepare", "recognize"],
    );
    assert.equal(out.partials.length, 1);
    assert.ok(requests.some((u) => u.endsWith("/vendor/ort/ort-wasm-simd-threaded.wasm")));
    assert.ok(requests.some((u) => u.endsWith("/vendor/ocr/recognition/ch_PP-OCRv4_rec_infer.onnx")));
  });

  it("reads a 200 dpi grey scan of a manual with its words apart", async () => {
    const out = await convert(OCR_FIXTURES.manualScan);
    assert.equal(out.error, undefined, JSON.stringify(out.error));
    assert.deepEqual(out.result.stats.ocrPages, [1, 2]);
    const share = wholeWordShare(await readFile(MANUAL_SOURCE, "utf8"), out.result.markdown);
    assert.ok(share >= 0.97, `${(share * 100).toFixed(1)}% of the words whole in ${out.result.markdown}`);
  });

  it("offers OCR for a report drawn as outlines and reads it back without the pictures of its text", async () => {
    const off = await convert(OCR_FIXTURES.outlinedReport, { ocr: false });
    assert.deepEqual(off.result.difficulty.needsOcrPages, [1, 2]);
    const out = await convert(OCR_FIXTURES.outlinedReport);
    assert.deepEqual(out.result.stats.ocrPages, [1, 2]);
    const { markdown } = out.result;
    assert.ok(markdown.includes("The harbour water programme completed its third quarter"), markdown);
    assert.ok(!markdown.startsWith("![") && !/## Summary\s+!\[/.test(markdown), markdown);
  });

  it("flags a paper whose fonts map every glyph to a symbol and reads it with OCR", async () => {
    const off = await convert(OCR_FIXTURES.unmappedPaper, { ocr: false });
    assert.deepEqual(off.result.difficulty.needsOcrPages, [1]);
    assert.ok(!off.result.difficulty.reasons.includes("Clean text-based document."));
    const out = await convert(OCR_FIXTURES.unmappedPaper);
    assert.ok(out.result.markdown.includes(`# ${UNMAPPED_TEXT.heading}`), out.result.markdown);
    assert.ok(
      out.result.markdown.includes("grazing trials show that soil carbon responds slowly to changes in"),
      out.result.markdown,
    );
  });

  for (const [what, fixture] of [
    ["a Russian page", OCR_FIXTURES.russianScan],
    ["a few large Persian words", OCR_FIXTURES.persianScan],
  ]) {
    it(`keeps the image of a scan in a script the models cannot read, and says so: ${what}`, async () => {
      const out = await convert(fixture);
      const { markdown, warnings, difficulty } = out.result;
      assert.deepEqual(difficulty.needsOcrPages, [1]);
      assert.ok(
        warnings.includes("Page(s) 1 seem to be in a script the OCR models cannot read; their page images were kept."),
        JSON.stringify(warnings),
      );
      assert.equal(markdown.trim(), "![image-1](images/image-1.png)");
    });
  }

  it("leaves a page holding only its running head to its own text", async () => {
    const out = await convert(OCR_FIXTURES.runningHead);
    const { result } = out;
    assert.deepEqual(result.difficulty.needsOcrPages, []);
    assert.equal(result.stats.ocrPages, undefined);
    assert.deepEqual(result.warnings, []);
    assert.ok(!/^#+ .*Field Notes/m.test(result.markdown), result.markdown);
  });

  it("converts text documents as before once OCR has run in the worker", async () => {
    const out = await convert(FX.text);
    assert.equal(out.error, undefined, JSON.stringify(out.error));
    assert.ok(out.result.markdown.includes(SERVICE_TEXT.heading));
  });

  it("asks for nothing off its own origin", () => {
    assert.deepEqual(offOrigin, []);
  });
});
