// PDF.js inside the engine's real module worker in Chromium: its own parsing worker behind a
// port, fonts loaded from the app's files, pages extracted and rendered with glyphs.
import { after, before, describe, it } from "node:test";
import assert from "node:assert/strict";
import { TEST_PAGES as PAGES, blockOffOrigin, buildTestPages, launchBrowser, serveStatic } from "./harness.mjs";
import { FIXTURE_DIR } from "../fixtures/make-fixtures.mjs";
import { EXTRACT_FIXTURES as FX, USER_PASSWORD } from "../fixtures/gen/extract.mjs";

describe("extraction in the engine's module worker", () => {
  let server;
  let browser;
  let page;
  const requests = [];
  const offOrigin = [];
  const consoleErrors = [];

  before(async () => {
    const build = buildTestPages();
    assert.equal(build.status, 0, build.output);
    server = await serveStatic([PAGES, FIXTURE_DIR]);
    browser = await launchBrowser();
    await blockOffOrigin(browser.context, server.origin, offOrigin);
    browser.context.on("request", (r) => requests.push(r.url()));
    page = await browser.context.newPage();
    page.on("console", (m) => m.type() === "error" && consoleErrors.push(m.text()));
    await page.goto(`${server.origin}/extract/index.html`);
    await page.waitForFunction(() => typeof window.extractInWorker === "function");
  });

  after(async () => {
    await browser?.close();
    await server?.close();
  });

  const extract = (file, password) => page.evaluate(([f, p]) => window.extractInWorker(`/${f}`, p), [file, password]);

  it("extracts and renders a page with standard fonts through its own parsing worker", async () => {
    const result = await extract(FX.fonts);
    assert.equal(result.error, undefined, JSON.stringify(result.error));
    assert.equal(result.ownPort, true, "the parsing worker should run behind its own port");
    assert.equal(result.warmed, true, "the warm-up should end once the parsing worker is ready");
    assert.equal(result.workerAlive, true);
    const items = result.pages[0].items;
    const heading = items.find((i) => i.str === "A bold heading line");
    assert.deepEqual([heading?.bold, heading?.fontSize], [true, 18]);
    assert.equal(items.find((i) => i.str === "monospaced code()")?.mono, true);
    assert.ok(result.ink > 0.001, `rendered page has ink (${result.ink})`);
    assert.ok(
      requests.some((u) => u.includes("/vendor/pdfjs/standard_fonts/")),
      "standard fonts come from the app's files",
    );
    const messages = await page.evaluate(() => window.workerMessages.map((m) => m?.kind ?? JSON.stringify(m)));
    assert.deepEqual(messages, ["result"], "the engine worker posts nothing but its answer");
  });

  it("reports password failures by their code", async () => {
    const missing = await extract(FX.encrypted);
    assert.deepEqual(missing.error, {
      name: "PdfPasswordRequiredError",
      message: "This PDF needs a password to open.",
      code: "PASSWORD_REQUIRED",
    });
    const opened = await extract(FX.encrypted, USER_PASSWORD);
    assert.equal(opened.error, undefined);
    assert.equal(opened.pages.length, 1);
  });

  it("asks for nothing off its own origin", () => {
    assert.deepEqual(offOrigin, []);
    assert.deepEqual(consoleErrors, []);
  });
});
