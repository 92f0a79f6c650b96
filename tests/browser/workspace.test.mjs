// The workspace in Chromium on the built app, with the real engine worker and PDF.js preview:
// intake, the open flow with its overlays and password dialog, the panes, sync, locate and the
// sample. The host's page API is a fake where desktop mode is needed.
import { after, before, describe, it } from "node:test";
import assert from "node:assert/strict";
import { spawnSync } from "node:child_process";
import { mkdirSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { PDFDocument, StandardFonts, degrees } from "pdf-lib";
import { makeFixtures, FIXTURE_DIR } from "../fixtures/make-fixtures.mjs";
import { EXTRACT_FIXTURES, USER_PASSWORD } from "../fixtures/gen/extract.mjs";
import { TAGGED_FIXTURES } from "../fixtures/gen/tagged.mjs";
import { CODE_LISTINGS } from "../fixtures/gen/code-listings.mjs";
import { ROOT, blockOffOrigin, fakeHost, imageOnlyPdf, launchBrowser, serveStatic } from "./harness.mjs";

const APP = join(ROOT, "build/test-app-workspace");
const FILES = join(ROOT, "build/test-workspace-files");
const WAIT = { timeout: 60000 };
// The OCR pass reads every page with the real models on one thread, slower still under load.
const OCR_WAIT = { timeout: 600000 };
const SCANNED_NAMES = ["Alpha", "Bravo", "Charlie", "Delta", "Echo"];
const SCANNED_PAGES = SCANNED_NAMES.map((name) => [
  `Scanned page ${name}`,
  "The quick brown fox jumps over the lazy dog",
]);

// Two pages of short headed sections, whose raw and rendered views differ in height, then one
// scanned page for the OCR pass.
async function mixedPdf(context) {
  const doc = await PDFDocument.create();
  const font = await doc.embedFont(StandardFonts.Helvetica);
  const bold = await doc.embedFont(StandardFonts.HelveticaBold);
  for (let p = 1; p <= 2; p++) {
    const page = doc.addPage([612, 792]);
    for (let k = 0; k < 10; k++) {
      const y = 730 - k * 68;
      page.drawText(`Topic ${p}.${k + 1}`, { x: 72, y, size: 18, font: bold });
      page.drawText(`A short note on topic ${p}.${k + 1} for the reader.`, { x: 72, y: y - 26, size: 11, font });
    }
  }
  const scanned = await PDFDocument.load(await imageOnlyPdf(context, [SCANNED_PAGES[0]]));
  for (const page of await doc.copyPages(scanned, [0])) doc.addPage(page);
  return doc.save();
}

// The engine worker's replies, held from the first live page of an OCR pass until the test lets
// them through, so that the test acts between two steps of the pass.
function holdOcrReplies() {
  const hold = { live: false, held: [] };
  window.__ocrHold = hold;
  hold.release = () => {
    hold.live = false;
    hold.armed = false;
    for (const deliver of hold.held.splice(0)) deliver();
  };
  const add = Worker.prototype.addEventListener;
  Worker.prototype.addEventListener = function (type, listener, options) {
    if (type !== "message") return add.call(this, type, listener, options);
    const wrapped = (e) => {
      const reply = e.data;
      const engine = typeof reply?.id === "number" && typeof reply?.type === "string";
      if (engine && hold.live) return void hold.held.push(() => listener.call(this, e));
      listener.call(this, e);
      if (engine && reply.type === "progress" && reply.event?.partialMarkdown !== undefined) hold.live = true;
    };
    return add.call(this, type, wrapped, options);
  };
}

// A document of `pages` pages with a heading, paragraphs and a footnote on each; page 2 rotated.
async function textPdf(pages, { rotate = false } = {}) {
  const doc = await PDFDocument.create();
  const font = await doc.embedFont(StandardFonts.Helvetica);
  const bold = await doc.embedFont(StandardFonts.HelveticaBold);
  for (let p = 1; p <= pages; p++) {
    const page = doc.addPage([612, 792]);
    if (rotate && p === 2) page.setRotation(degrees(90));
    page.drawText(`Section ${p}`, { x: 72, y: 720, size: 18, font: bold });
    for (let l = 0; l < 30; l++) {
      page.drawText(`Line ${l} of page ${p} carries some ordinary words for the reader.`, {
        x: 72,
        y: 690 - l * 18,
        size: 11,
        font,
      });
    }
  }
  return doc.save();
}

// Two paragraphs of four lines each, 11 pt on 14 pt, under a heading.
async function paragraphsPdf() {
  const doc = await PDFDocument.create();
  const font = await doc.embedFont(StandardFonts.Helvetica);
  const page = doc.addPage([612, 792]);
  page.drawText("Heading of the page", { x: 72, y: 720, size: 18, font });
  for (const [p, top] of [
    ["First", 690],
    ["Second", 610],
  ]) {
    for (let l = 0; l < 4; l++) {
      const words = `${p} paragraph line ${l} with enough words to read as running text.`;
      page.drawText(words, { x: 72, y: top - l * 14, size: 11, font });
    }
  }
  return doc.save();
}

const grant = (name) => ({ id: name, name, size: 1, mime: "application/pdf", url: `/files/${name}` });

describe("the workspace", () => {
  let server;
  let browser;

  before(async () => {
    const build = spawnSync(
      process.execPath,
      // Each test file builds into a folder of its own, so builds running side by side may skip Vite's lock.
      [
        join(ROOT, "node_modules/vite/bin/vite.js"),
        "build",
        "--bypass-lock",
        "--outDir",
        APP,
        "--emptyOutDir",
        "--logLevel",
        "warn",
      ],
      { cwd: ROOT, encoding: "utf8" },
    );
    assert.equal(build.status, 0, build.stderr || build.stdout);
    await makeFixtures();
    mkdirSync(join(FILES, "files"), { recursive: true });
    writeFileSync(join(FILES, "files/three.pdf"), await textPdf(3, { rotate: true }));
    for (const n of ["a", "b", "c", "d"]) writeFileSync(join(FILES, `files/${n}.pdf`), await textPdf(1));
    writeFileSync(join(FILES, "files/paragraphs.pdf"), await paragraphsPdf());
    server = await serveStatic([APP, FILES, FIXTURE_DIR]);
    browser = await launchBrowser();
    writeFileSync(join(FILES, "files/scanned.pdf"), await imageOnlyPdf(browser.context, SCANNED_PAGES));
    writeFileSync(join(FILES, "files/mixed.pdf"), await mixedPdf(browser.context));
    await blockOffOrigin(browser.context, server.origin);
  });

  after(async () => {
    await browser?.close();
    await server?.close();
  });

  async function open({ desktop = false, viewport = { width: 1280, height: 860 }, clock = false, hold = false } = {}) {
    const page = await browser.context.newPage();
    page.errors = [];
    page.on("pageerror", (e) => page.errors.push(String(e)));
    await page.setViewportSize(viewport);
    if (clock) await page.clock.install();
    await page.addInitScript(fakeHost, { desktop });
    if (hold) await page.addInitScript(holdOcrReplies);
    await page.goto(`${server.origin}/index.html`);
    await page.waitForFunction(() => window.vxWorkspace !== undefined);
    return page;
  }

  const shown = (page, selector) =>
    page.evaluate((s) => {
      const el = document.querySelector(s);
      return el !== null && !el.hidden && el.getClientRects().length > 0;
    }, selector);

  async function chooseFile(page, name, bytes, type = "application/pdf") {
    await page.setInputFiles("input[data-file]", { name, mimeType: type, buffer: Buffer.from(bytes) });
  }

  async function fetchBytes(name) {
    return Buffer.from(await (await fetch(`${server.origin}/files/${name}`)).arrayBuffer());
  }

  // Opens a served file and waits until it is shown with its preview, when the next open is taken.
  async function openShown(page, name) {
    await chooseFile(page, name, await fetchBytes(name));
    await page.waitForFunction(
      (n) => {
        const q = (s) => document.querySelector(s);
        const named = q("[data-ws-switch]").hidden ? q("[data-ws-fname]").title : q("[data-ws-switch-btn]").title;
        return named === n && q(".ws-pdf-page canvas") !== null;
      },
      name,
      WAIT,
    );
  }

  it("converts a chosen file and shows its Markdown beside a lazily drawn preview with a text layer", async () => {
    const page = await open();
    await chooseFile(page, "three.pdf", await fetchBytes("three.pdf"));
    await page.waitForSelector("[data-ws-body]:not([hidden])", WAIT);
    await page.waitForSelector(".ws-pdf-page canvas.ws-pdf-canvas", WAIT);
    await page.waitForSelector(".ws-pdf-page[data-text-rendered='1'] .ws-pdf-textlayer span", WAIT);
    const got = await page.evaluate(() => ({
      raw: document.querySelector("[data-ws-md-body]").className,
      text: document.querySelector("[data-ws-md-body]").textContent.includes("Section 1"),
      tagged: document.querySelectorAll("[data-ws-md-body] [data-blk]").length > 0,
      pages: [...document.querySelectorAll(".ws-pdf-page")].map((p) => [
        p.dataset.page,
        Math.round(Number(p.dataset.pw)),
        Math.round(Number(p.dataset.ph)),
      ]),
      indicator: document.querySelector("[data-ws-pageind]").textContent,
      fname: document.querySelector("[data-ws-fname]").title,
      overlays: ["[data-ws-loading]", "[data-ws-error]", "[data-ws-password]"].map(
        (s) => document.querySelector(s).hidden,
      ),
    }));
    assert.equal(got.raw, "ws-md-body ws-md-raw");
    assert.ok(got.text && got.tagged);
    // The rotated page takes the rotated size.
    assert.deepEqual(got.pages, [
      ["1", 612, 792],
      ["2", 792, 612],
      ["3", 612, 792],
    ]);
    assert.equal(got.indicator, "Page 1 / 3");
    assert.equal(got.fname, "three.pdf");
    assert.deepEqual(got.overlays, [true, true, true]);

    // The rendered view tags each block's elements too.
    await page.click('[data-ws-view="rendered"]');
    const rendered = await page.evaluate(() => ({
      cls: document.querySelector("[data-ws-md-body]").className,
      heading: !!document.querySelector("[data-ws-md-body] [data-blk] "),
      pressed: document.querySelector('[data-ws-view="rendered"]').getAttribute("aria-pressed"),
    }));
    assert.deepEqual(rendered, { cls: "ws-md-body ws-md-rendered", heading: true, pressed: "true" });

    // Scrolling to the end releases the first page to its snapshot; coming back draws it again.
    await page.evaluate(() => {
      const s = document.querySelector("[data-ws-pdf-scroll]");
      s.style.height = "300px";
      s.style.flex = "none";
    });
    await page.evaluate(() => (document.querySelector("[data-ws-pdf-scroll]").scrollTop = 1e6));
    await page.waitForFunction(
      () => {
        const first = document.querySelector('.ws-pdf-page[data-page="1"]');
        return !first.querySelector("canvas") && first.style.backgroundImage.startsWith('url("data:image/jpeg');
      },
      undefined,
      WAIT,
    );
    assert.match(await page.textContent("[data-ws-pageind]"), /^Page 3 \/ 3$/);
    await page.evaluate(() => (document.querySelector("[data-ws-pdf-scroll]").scrollTop = 0));
    await page.waitForFunction(
      () => {
        const first = document.querySelector('.ws-pdf-page[data-page="1"]');
        return (
          first.querySelector("canvas") &&
          first.style.backgroundImage === "" &&
          first.querySelector(".ws-pdf-textlayer")
        );
      },
      undefined,
      WAIT,
    );
    assert.deepEqual(page.errors, []);
    await page.close();
  });

  it("shows a scanned document with its badge, then reads it with the real models, live and then with blocks", async () => {
    const page = await open();
    // What the user sees, recorded at each change: the strip's text, the badge, and the pane's text.
    await page.evaluate(() => {
      const q = (s) => document.querySelector(s);
      const seen = { strip: [], badges: [], panes: [] };
      window.__seen = seen;
      const strip = q("[data-ws-ocr]");
      const badge = q("[data-ws-ocr-badge]");
      const body = q("[data-ws-md-body]");
      const last = (list) => list[list.length - 1];
      const look = () => {
        const text = strip.querySelector("[data-ws-ocr-text]").textContent;
        if (!strip.hidden && text !== last(seen.strip)) seen.strip.push(text);
        const b = [badge.className, badge.getAttribute("aria-label"), badge.title].join(" | ");
        if (!badge.hidden && b !== last(seen.badges)) seen.badges.push(b);
        seen.panes.push({
          running: !strip.hidden && ![...strip.classList].some((c) => c.startsWith("is-")),
          strip: text,
          blocks: body.querySelectorAll("[data-blk]").length,
          text: body.textContent.replace(/\s+/g, "").toLowerCase(),
        });
      };
      new MutationObserver(look).observe(q('[data-ws-pane="md"]'), {
        subtree: true,
        childList: true,
        characterData: true,
        attributes: true,
        attributeFilter: ["hidden", "class"],
      });
    });
    await chooseFile(page, "scanned.pdf", await fetchBytes("scanned.pdf"));
    await page.waitForSelector("[data-ws-body]:not([hidden])", WAIT);
    await page.waitForFunction(
      () => document.querySelector("[data-ws-ocr-badge]").classList.contains("is-ok"),
      undefined,
      OCR_WAIT,
    );
    // In the wide layout the strip goes shortly after a pass that read every page.
    await page.waitForSelector("[data-ws-ocr][hidden]", { state: "attached", ...WAIT });
    const seen = await page.evaluate(() => window.__seen);
    assert.deepEqual(seen.badges, [
      "ws-ocr-badge mono is-neutral | Scanned | This looks like a scanned PDF — text extraction is limited. We show what we could read; we don't fake the rest.",
      "ws-ocr-badge mono is-ok | Scanned text unlocked | OCR recovered text from scanned pages on your device.",
    ]);
    assert.deepEqual(seen.strip, [
      "Preparing scanned text...",
      ...SCANNED_NAMES.map((_, i) => `Reading scanned text... ${i + 1}/5`),
    ]);
    const names = SCANNED_NAMES.map((n) => n.toLowerCase());
    // The pane follows the pass page by page with text that has no blocks, until the result ties them.
    const read = seen.panes.filter((p) => p.text.includes(names[0]));
    const tied = read.findIndex((p) => p.blocks > 0);
    const live = read.slice(0, tied);
    assert.ok(live.length > 0, "live text shown while the pass runs");
    assert.ok(
      live.every((p) => p.running && p.blocks === 0),
      "live text carries no block ties",
    );
    assert.ok(
      live.some((p) => !p.text.includes(names[4])),
      "the first page's text is shown before the last is read",
    );
    assert.ok(read.slice(tied).every((p) => p.blocks > 0));
    const final = seen.panes[seen.panes.length - 1];
    assert.ok(final.blocks > 0, "the finished result ties its blocks");
    for (const n of names) assert.ok(final.text.includes(n), `${n} in ${final.text}`);
    assert.deepEqual(page.errors, []);
    await page.close();
  });

  it("re-anchors the view switch on a document shown again during its pass, before the pass's next page", async () => {
    // The narrow layout: no preview, so the view switch anchors on the block at the top.
    const page = await open({ viewport: { width: 700, height: 640 }, hold: true });
    await chooseFile(page, "a.pdf", await fetchBytes("a.pdf"));
    await page.waitForSelector("[data-ws-body]:not([hidden])", WAIT);
    await chooseFile(page, "mixed.pdf", await fetchBytes("mixed.pdf"));
    await page.waitForFunction(() => window.__ocrHold.live, undefined, OCR_WAIT);
    assert.equal(await page.evaluate(() => document.querySelectorAll("[data-ws-md-body] [data-blk]").length), 0);
    const choose = async (name) => {
      await page.click("[data-ws-switch-btn]");
      await page.click(`.ws-switch-opt:has-text("${name}")`);
    };
    await choose("a.pdf");
    await choose("mixed.pdf");
    const firstVisible = () =>
      page.evaluate(() => {
        const top = document.querySelector("[data-ws-md-scroll]").getBoundingClientRect().top;
        const el = [...document.querySelectorAll("[data-ws-md-body] [data-blk]")].find(
          (e) => e.getBoundingClientRect().bottom > top + 1,
        );
        return el?.getAttribute("data-blk");
      });
    const noted = await page.evaluate(() => {
      const scroller = document.querySelector("[data-ws-md-scroll]");
      const el = [...document.querySelectorAll("[data-ws-md-body] [data-blk]")].find((e) =>
        e.textContent.includes("Topic 1.6"),
      );
      scroller.scrollTop += el.getBoundingClientRect().top - scroller.getBoundingClientRect().top;
      return el.getAttribute("data-blk");
    });
    assert.equal(await firstVisible(), noted);
    await page.click('[data-ws-view="rendered"]');
    await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
    assert.equal(await firstVisible(), noted);
    await page.evaluate(() => window.__ocrHold.release());
    await page.waitForFunction(
      () => document.querySelector("[data-ws-ocr-badge]").classList.contains("is-ok"),
      undefined,
      OCR_WAIT,
    );
    assert.deepEqual(page.errors, []);
    await page.close();
  });

  it("locates a clicked block in the preview and scrolls the panes together", async () => {
    const page = await open();
    await chooseFile(page, "three.pdf", await fetchBytes("three.pdf"));
    await page.waitForSelector(".ws-pdf-page canvas", WAIT);
    await page.evaluate(() => {
      const el = [...document.querySelectorAll("[data-ws-md-body] [data-blk]")].find((e) =>
        e.textContent.includes("Line 5 of page 3"),
      );
      el.scrollIntoView();
      el.click();
    });
    await page.waitForSelector(".ws-pdf-page .ws-pdf-hl", WAIT);
    const located = await page.evaluate(() => ({
      marked: document.querySelectorAll(".blk-located").length,
      boxes: document.querySelectorAll(".ws-pdf-hl").length,
      page: document.querySelector(".ws-pdf-hl").closest(".ws-pdf-page").dataset.page,
    }));
    assert.deepEqual(located, { marked: 1, boxes: 1, page: "3" });
    await page.waitForFunction(() => document.querySelector("[data-ws-pdf-scroll]").scrollTop > 500, undefined, WAIT);
    // After the locate hold, scrolling the Markdown pane to the top brings the preview back up.
    await page.waitForTimeout(1000);
    await page.evaluate(() => {
      document.querySelector("[data-ws-md-scroll]").scrollTop = 0;
    });
    await page.waitForFunction(() => document.querySelector("[data-ws-pdf-scroll]").scrollTop < 300, undefined, WAIT);
    // With sync off the other pane stays where it is.
    await page.click("[data-ws-sync]");
    assert.equal(await page.getAttribute("[data-ws-sync]", "aria-pressed"), "false");
    const pdfTop = () => page.evaluate(() => document.querySelector("[data-ws-pdf-scroll]").scrollTop);
    const before = await pdfTop();
    await page.evaluate(() => (document.querySelector("[data-ws-md-scroll]").scrollTop = 400));
    await page.waitForTimeout(300);
    assert.equal(await pdfTop(), before);
    await page.close();
  });

  // The ink rows of the located page's canvas across the box's width, in CSS pixels from the
  // page's top: the lines as drawn, against which the box is measured.
  function locatedLines() {
    const box = document.querySelector(".ws-pdf-hl");
    const page = box.closest(".ws-pdf-page");
    const canvas = page.querySelector("canvas");
    const p = page.getBoundingClientRect();
    const b = box.getBoundingClientRect();
    const k = canvas.width / p.width;
    const data = canvas.getContext("2d").getImageData(0, 0, canvas.width, canvas.height).data;
    const [x0, x1] = [Math.floor((b.left - p.left) * k), Math.ceil((b.right - p.left) * k)];
    const runs = [];
    let start = -1;
    for (let y = 0; y <= canvas.height; y++) {
      let ink = false;
      for (let x = x0; y < canvas.height && x < x1 && !ink; x++) ink = data[(y * canvas.width + x) * 4] < 128;
      if (ink && start < 0) start = y;
      if (!ink && start >= 0) {
        runs.push([start / k, y / k]);
        start = -1;
      }
    }
    return { top: b.top - p.top, bottom: b.bottom - p.top, runs };
  }

  for (const [path, file, text, lines] of [
    ["heuristic", "files/paragraphs.pdf", "Second paragraph line 0", 4],
    ["tagged", TAGGED_FIXTURES.report, "Samples were", 1],
  ]) {
    it(`draws the locate box over the clicked block's own lines (${path} path)`, async () => {
      const page = await open();
      const bytes = Buffer.from(await (await fetch(`${server.origin}/${file}`)).arrayBuffer());
      await chooseFile(page, "located.pdf", bytes);
      await page.waitForSelector(".ws-pdf-page[data-page='1'] canvas", WAIT);
      await page.evaluate((t) => {
        const el = [...document.querySelectorAll("[data-ws-md-body] [data-blk]")].find((e) =>
          e.textContent.includes(t),
        );
        el.click();
      }, text);
      await page.waitForSelector(".ws-pdf-hl", WAIT);
      const got = await page.evaluate(locatedLines);
      const inside = got.runs.filter(([a, b]) => b > got.top && a < got.bottom);
      // Every line the box touches lies wholly inside it, and they are the block's lines.
      assert.deepEqual(
        inside.map(([a, b]) => a >= got.top - 1 && b <= got.bottom + 1),
        Array(lines).fill(true),
        JSON.stringify(got),
      );
      await page.close();
    });
  }

  it("follows a footnote and its back link, and shows it in a popover", async () => {
    const page = await open();
    const md = "# Notes\n\nA claim[^1] stands here.\n\n" + "Filler paragraph.\n\n".repeat(60) + "[^1]: The note text.";
    await page.evaluate((markdown) => {
      // A result in the pane, as an activation shows one, without the engine.
      const blocks = [
        { type: "heading", md: "# Notes", page: 1, bbox: [72, 72, 200, 20], line: 0, confidence: 1 },
        { type: "para", md: "", page: 1, bbox: [72, 100, 200, 20], line: 2, confidence: 1 },
      ];
      window.__testResult = { markdown, blocks, assets: [] };
    }, md);
    const file = await textPdfBytes();
    await chooseFile(page, "a.pdf", file);
    await page.waitForSelector("[data-ws-body]:not([hidden])", WAIT);
    await page.click('[data-ws-view="rendered"]');
    // The pane's own footnote markup comes from the renderer; put one in by hand.
    await page.evaluate((markdown) => {
      const body = document.querySelector("[data-ws-md-body]");
      body.innerHTML =
        '<p data-blk="0">A claim<sup class="md-fnref" id="fnref-1"><a href="#fn-1">1</a></sup> stands here.</p>' +
        '<div style="height:3000px"></div>' +
        '<section class="md-footnotes"><div class="md-fn" id="fn-1"><span class="md-fn-num">1.</span>' +
        '<span class="md-fn-text">The note text. <a class="md-fn-back" href="#fnref-1">↩</a></span></div></section>';
      void markdown;
    }, md);
    const scroller = "[data-ws-md-scroll]";
    // The view switch scrolls the pane a frame later, and any scroll hides the popover: let that
    // scroll land and bring the reference back into view before hovering it.
    await page.evaluate(async (s) => {
      const frames = () => new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done)));
      await frames();
      document.querySelector(s).scrollTop = 0;
      await frames();
    }, scroller);
    await page.hover("sup.md-fnref a");
    await page.waitForSelector(".md-fn-pop:not([hidden])", WAIT);
    assert.equal(await page.textContent(".md-fn-pop"), "1.The note text. ");
    await page.click("sup.md-fnref a");
    await page.waitForFunction((s) => document.querySelector(s).scrollTop > 2000, scroller, WAIT);
    await page.waitForSelector("#fn-1.fn-flash", WAIT);
    await page.click(".md-fn-back");
    await page.waitForFunction((s) => document.querySelector(s).scrollTop === 0, scroller, WAIT);
    assert.equal(await page.evaluate(() => location.hash), "");
    await page.close();
  });

  it("shows a listing's note definition and long line inside its code block in the rendered view", async () => {
    const page = await open({ viewport: { width: 1100, height: 860 } });
    const bytes = Buffer.from(await (await fetch(`${server.origin}/code-markdown.pdf`)).arrayBuffer());
    await chooseFile(page, "listing.pdf", bytes);
    await page.waitForSelector("[data-ws-body]:not([hidden])", WAIT);
    await page.click('[data-ws-view="rendered"]');
    await page.waitForSelector("[data-ws-md-body] pre.md-pre", WAIT);
    const got = await page.evaluate(() => {
      const pre = document.querySelector("[data-ws-md-body] pre.md-pre");
      const lines = [...pre.querySelectorAll("span.cl")];
      const note = lines.find((l) => l.textContent.startsWith("[^1]:"));
      // The empty line is one line high.
      const lead = lines[1].getBoundingClientRect().height;
      return {
        lines: lines.map((l) => l.textContent),
        notes: document.querySelectorAll("[data-ws-md-body] .md-footnotes").length,
        overflow: pre.scrollWidth - pre.clientWidth,
        wrapped: note ? note.getBoundingClientRect().height > 1.5 * lead : false,
      };
    });
    const listing = CODE_LISTINGS["code-markdown.pdf"].code.split("\n").map((l) => (l === "" ? "\u200b" : l));
    assert.deepEqual(got.lines, listing);
    assert.equal(got.notes, 0);
    // The long line wraps inside the block: the block does not scroll sideways.
    assert.ok(got.overflow <= 0 && got.wrapped, JSON.stringify(got));
    await page.close();
  });

  it("keeps the converted documents reachable when an open fails, and puts back the one shown before", async () => {
    const page = await open();
    for (const name of ["a.pdf", "b.pdf"]) await openShown(page, name);
    const damaged = await (await fetch(`${server.origin}/${EXTRACT_FIXTURES.notPdf}`)).arrayBuffer();
    await chooseFile(page, "damaged.pdf", damaged);
    await page.waitForSelector("[data-ws-error]:not([hidden])", WAIT);
    assert.equal(
      await page.textContent("[data-ws-error-msg]"),
      "We couldn't read that PDF — it looks corrupted or isn't a real PDF.",
    );
    // Nothing is shown under the overlay, so there is nothing to copy or download.
    assert.equal(await shown(page, "[data-ws-actions]"), false);
    await page.click("[data-ws-retry]");
    await page.waitForSelector("[data-ws-body]:not([hidden])", WAIT);
    await page.waitForSelector(".ws-pdf-page canvas", WAIT);
    const after = await page.evaluate(() => ({
      name: document.querySelector("[data-ws-switch-btn]").title,
      switcher: !document.querySelector("[data-ws-switch]").hidden,
      actions: !document.querySelector("[data-ws-actions]").hidden,
      empty: !document.querySelector("[data-ws-empty]").hidden,
      text: document.querySelector("[data-ws-md-body]").textContent.includes("Section 1"),
    }));
    assert.deepEqual(after, { name: "b.pdf", switcher: true, actions: true, empty: false, text: true });
    await page.click("[data-ws-switch-btn]");
    assert.deepEqual(
      await page.evaluate(() =>
        [...document.querySelectorAll(".ws-switch-opt .ws-switch-opt-name")].map((o) => o.textContent),
      ),
      ["a.pdf", "b.pdf"],
    );
    assert.deepEqual(page.errors, []);
    await page.close();
  });

  it("leaves a pane where it is when the other pane's echo of a synchronised scroll arrives late", async () => {
    const page = await open();
    await chooseFile(page, "three.pdf", await fetchBytes("three.pdf"));
    await page.waitForSelector(".ws-pdf-page canvas", WAIT);
    // A Markdown pane that scrolls past the preview's end, so that the preview stops at its own.
    await page.evaluate(() => {
      const md = document.querySelector("[data-ws-md-scroll]");
      md.querySelector("[data-ws-md-body]").append(
        Object.assign(document.createElement("div"), { style: "height:4000px" }),
      );
      md.scrollTop = md.scrollHeight;
    });
    await page.waitForFunction(
      () => {
        const pdf = document.querySelector("[data-ws-pdf-scroll]");
        return pdf.scrollTop > 0 && pdf.scrollTop >= pdf.scrollHeight - pdf.clientHeight - 1;
      },
      undefined,
      WAIT,
    );
    // Past the leader's hold, as a busy page delivers it: the preview's scroll event for the
    // offset the sync gave it.
    await page.waitForTimeout(400);
    const moved = await page.evaluate(async () => {
      const md = document.querySelector("[data-ws-md-scroll]");
      const before = md.scrollTop;
      document.querySelector("[data-ws-pdf-scroll]").dispatchEvent(new Event("scroll"));
      for (let i = 0; i < 3; i++) await new Promise((r) => requestAnimationFrame(r));
      return md.scrollTop - before;
    });
    assert.equal(moved, 0);
    await page.close();
  });

  // Every text of the surfaces on screen against the colour under it (the backgrounds of it and
  // its ancestors laid over one another), as the WCAG contrast ratio.
  function lowContrast(surface) {
    const rgba = (css) => {
      const m = /rgba?\(([^)]+)\)/.exec(css);
      if (!m) return null;
      const p = m[1]
        .split(/[\s,/]+/)
        .filter(Boolean)
        .map(Number);
      return [p[0], p[1], p[2], p.length > 3 ? p[3] : 1];
    };
    const over = (top, base) => base.map((v, i) => v * (1 - top[3]) + top[i] * top[3]);
    const under = (el) => {
      const layers = [];
      for (let e = el; e; e = e.parentElement) {
        const c = rgba(getComputedStyle(e).backgroundColor);
        if (c && c[3] > 0) layers.push(c);
        if (c && c[3] >= 1) break;
      }
      return layers.reverse().reduce((base, c) => over(c, base), [255, 255, 255]);
    };
    const lum = (rgb) => {
      const [r, g, b] = rgb.map((v) => {
        const c = v / 255;
        return c <= 0.03928 ? c / 12.92 : ((c + 0.055) / 1.055) ** 2.4;
      });
      return 0.2126 * r + 0.7152 * g + 0.0722 * b;
    };
    const low = [];
    const root = document.querySelector(surface);
    for (const el of [root, ...root.querySelectorAll("*")]) {
      const own = [...el.childNodes].some((n) => n.nodeType === 3 && n.textContent.trim() !== "");
      if (!own || el.getClientRects().length === 0 || getComputedStyle(el).visibility !== "visible") continue;
      const bg = under(el);
      const fg = over(rgba(getComputedStyle(el).color), bg);
      const [a, b] = [lum(fg), lum(bg)].sort((x, y) => y - x);
      const ratio = (a + 0.05) / (b + 0.05);
      if (ratio < 4.5) low.push(`${surface} "${el.textContent.trim().slice(0, 30)}" ${ratio.toFixed(2)}`);
    }
    return low;
  }

  for (const theme of ["light", "dark"]) {
    it(`keeps the text of every surface readable in the ${theme} theme`, async () => {
      const page = await open({ desktop: true });
      await page.evaluate((dark) => document.documentElement.classList.toggle("dark", dark), theme === "dark");
      for (const name of ["a.pdf", "b.pdf"]) await openShown(page, name);
      const low = [];
      const measure = async (...surfaces) => {
        for (const surface of surfaces) low.push(...(await page.evaluate(lowContrast, surface)));
      };
      await measure(".ws-top", "[data-ws-pane='pdf'] .ws-pane-head", "[data-ws-pane='md']");
      await page.click('[data-ws-view="rendered"]');
      await page.evaluate(() => {
        document.querySelector("[data-ws-md-body]").innerHTML =
          '<p data-blk="0">A claim<sup class="md-fnref" id="fnref-1"><a href="#fn-1">1</a></sup> with <a href="https://example.org/">a link</a>.</p>' +
          '<section class="md-footnotes"><div class="md-fn" id="fn-1"><span class="md-fn-num">1.</span>' +
          '<span class="md-fn-text">The note text. <a class="md-fn-back" href="#fnref-1">↩</a></span></div></section>';
      });
      await measure("[data-ws-pane='md']");
      await page.hover("sup.md-fnref a");
      await page.waitForSelector(".md-fn-pop:not([hidden])", WAIT);
      await measure(".md-fn-pop");
      await page.click("[data-ws-switch-btn]");
      await measure("[data-ws-switch-menu]");
      await page.keyboard.press("Escape");
      await page.evaluate(() => {
        window.__answers.take_pending_opens = [
          { name: "huge.pdf", error: "That file is over 100MB. Try a smaller PDF." },
        ];
        window.__fire("vlx://open-request");
      });
      await page.waitForSelector(".ws-toast", WAIT);
      await measure(".ws-toast");
      // The badge and the OCR strip in each of their states.
      for (const state of ["is-ok", "is-warn", "is-neutral"]) {
        await page.evaluate((cls) => {
          const badge = document.querySelector("[data-ws-ocr-badge]");
          badge.hidden = false;
          badge.className = `ws-ocr-badge mono ${cls}`;
          badge.querySelector("[data-ws-ocr-badge-text]").textContent = "2 scanned pages";
        }, state);
        await measure("[data-ws-ocr-badge]");
      }
      for (const state of ["", "is-error", "is-warning", "is-success"]) {
        await page.evaluate((cls) => {
          const strip = document.querySelector("[data-ws-ocr]");
          strip.hidden = false;
          strip.className = `ws-ocr ${cls}`;
          strip.querySelector("[data-ws-ocr-text]").textContent = "Reading scanned page 1 of 2";
          strip.querySelector("[data-ws-ocr-retry]").hidden = cls !== "is-error";
        }, state);
        await measure("[data-ws-ocr]");
      }
      // The overlays as the open flow shows them, one at a time over the work area.
      for (const overlay of ["[data-ws-loading]", "[data-ws-password]"]) {
        await page.evaluate((o) => {
          document.querySelector(o).hidden = false;
          document.querySelector("[data-ws-load-title]").textContent = "Reading the pages";
          document.querySelector("[data-ws-load-sub]").textContent = "Reading 3 pages · 40%";
          document.querySelector("[data-ws-load-tip]").style.opacity = "1";
          document.querySelector("[data-ws-load-tip]").textContent = "Working through each page";
        }, overlay);
        await measure(overlay);
        await page.evaluate((o) => (document.querySelector(o).hidden = true), overlay);
      }
      await chooseFile(page, "damaged.pdf", Buffer.from("%PDF-1.4 nothing here"));
      await page.waitForSelector("[data-ws-error]:not([hidden])", WAIT);
      await measure("[data-ws-error]");
      assert.deepEqual(low, []);
      await page.close();
    });
  }

  async function textPdfBytes() {
    return fetchBytes("a.pdf");
  }

  for (const [what, file, expected] of [
    [
      "an empty file",
      { name: "empty.pdf", type: "application/pdf", size: 0 },
      "That PDF appears to be empty (0 bytes). Try another file.",
    ],
    [
      "a file over 100MB",
      { name: "big.pdf", type: "application/pdf", size: 104857601 },
      "That file is over 100MB. Try a smaller PDF.",
    ],
    [
      "a damaged PDF",
      { name: "bad.pdf", type: "application/pdf", text: "%PDF-1.4 nothing here" },
      "We couldn't read that PDF — it looks corrupted or isn't a real PDF.",
    ],
  ]) {
    it(`shows the error overlay for ${what}`, async () => {
      const page = await open();
      await page.evaluate((f) => {
        const parts = f.text !== undefined ? [f.text] : [new Uint8Array(f.size)];
        window.vxWorkspace.open(new File(parts, f.name, { type: f.type }));
      }, file);
      await page.waitForSelector("[data-ws-error]:not([hidden])", WAIT);
      assert.equal(await page.textContent("[data-ws-error-msg]"), expected);
      await page.click("[data-ws-retry]");
      assert.ok(await shown(page, "[data-ws-empty]"));
      await page.close();
    });
  }

  it("turns the drop zone red for a file that is not a PDF", async () => {
    const page = await open({ clock: true });
    await chooseFile(page, "notes.txt", Buffer.from("plain text"), "text/plain");
    assert.equal(await page.textContent("[data-title]"), "This isn't a PDF");
    assert.ok(await page.evaluate(() => document.querySelector("[data-zone]").classList.contains("zone-error")));
    await page.clock.runFor(2300);
    assert.equal(await page.textContent("[data-title]"), "Drop a PDF here");
    await page.close();
  });

  it("asks for a password, says when it was wrong, ignores an empty submit and converts with the right one", async () => {
    const page = await open();
    const bytes = await (await fetch(`${server.origin}/${EXTRACT_FIXTURES.encrypted}`)).arrayBuffer();
    await chooseFile(page, "locked.pdf", bytes);
    await page.waitForSelector("[data-ws-password]:not([hidden])", WAIT);
    assert.ok(!(await shown(page, "[data-ws-password-error]")));
    assert.ok(!(await shown(page, "[data-ws-password-hint]")));
    await page.click("[data-ws-password-go]");
    assert.ok(await shown(page, "[data-ws-password]"));
    await page.fill("[data-ws-password-input]", "wrong");
    await page.press("[data-ws-password-input]", "Enter");
    await page.waitForSelector("[data-ws-password-error]:not([hidden])", WAIT);
    await page.fill("[data-ws-password-input]", USER_PASSWORD);
    await page.click("[data-ws-password-go]");
    // The dialog gives way to the loading overlay while the conversion runs.
    assert.ok(!(await shown(page, "[data-ws-password]")));
    await page.waitForSelector("[data-ws-body]:not([hidden])", WAIT);
    await page.waitForSelector(".ws-pdf-page canvas", WAIT);
    await page.close();
  });

  it("puts back the document shown before when a password prompt is cancelled", async () => {
    const page = await open();
    await chooseFile(page, "a.pdf", await fetchBytes("a.pdf"));
    await page.waitForSelector(".ws-pdf-page canvas", WAIT);
    const bytes = await (await fetch(`${server.origin}/${EXTRACT_FIXTURES.encrypted}`)).arrayBuffer();
    await page.evaluate(
      (b) =>
        window.vxWorkspace.open(new File([new Uint8Array(b)], "locked.pdf", { type: "application/pdf" }), {
          passwordHint: "open sesame",
        }),
      [...new Uint8Array(bytes)],
    );
    await page.waitForSelector("[data-ws-password]:not([hidden])", WAIT);
    assert.equal(await page.textContent("[data-ws-password-hint]"), "Sample password: open sesame");
    await page.click("[data-ws-password-cancel]");
    await page.waitForSelector("[data-ws-body]:not([hidden])", WAIT);
    assert.equal(await page.getAttribute("[data-ws-fname]", "title"), "a.pdf");
    assert.ok(!(await shown(page, "[data-ws-password]")));
    await page.close();
  });

  it("opens handed-over files in order, keeps one that arrives mid-conversion, and names an unreadable one", async () => {
    const page = await open({ desktop: true });
    await page.evaluate(() => {
      window.__seen = [];
      // One open document is named in the file name field, several on the switcher's button.
      const fname = document.querySelector("[data-ws-fname]");
      const button = document.querySelector("[data-ws-switch-btn]");
      const observer = new MutationObserver(() => {
        const t = fname.hidden ? button.title : fname.title;
        if (t && window.__seen[window.__seen.length - 1] !== t) window.__seen.push(t);
      });
      for (const el of [fname, button]) observer.observe(el, { attributes: true });
    });
    await page.evaluate(
      (records) => {
        let round = 0;
        window.__answers.take_pending_opens = () => (round++ === 0 ? records.first : records.second);
        window.__fire("vlx://open-request");
        // A second hand-over while the first conversion runs.
        setTimeout(() => window.__fire("vlx://open-request"), 50);
      },
      {
        first: [grant("a.pdf"), grant("b.pdf"), { ...grant("gone.pdf"), url: "/files/gone.pdf" }],
        second: [grant("c.pdf"), { name: "huge.pdf", error: "That file is over 100MB. Try a smaller PDF." }],
      },
    );
    await page.waitForFunction(() => window.__seen.length >= 3, undefined, WAIT);
    assert.deepEqual(await page.evaluate(() => window.__seen), ["a.pdf", "b.pdf", "c.pdf"]);
    await page.close();
  });

  it("shows a toast naming a handed-over file that cannot be read", async () => {
    const page = await open({ desktop: true });
    await page.evaluate(() => {
      window.__toasts = [];
      new MutationObserver((records) => {
        for (const r of records)
          for (const n of r.addedNodes) if (n.classList?.contains("ws-toast")) window.__toasts.push(n.textContent);
      }).observe(document.body, { childList: true });
      window.__answers.take_pending_opens = [
        { id: "1", name: "gone.pdf", size: 1, mime: "application/pdf", url: "/files/gone.pdf" },
        { name: "huge.pdf", error: "That file is over 100MB. Try a smaller PDF." },
      ];
      window.__fire("vlx://open-request");
    });
    await page.waitForFunction(() => window.__toasts.length >= 2, undefined, WAIT);
    const toasts = await page.evaluate(() => window.__toasts);
    assert.ok(toasts.some((t) => t.startsWith("Couldn't open “gone.pdf”: ")));
    assert.ok(toasts.includes("Couldn't open “huge.pdf”: That file is over 100MB. Try a smaller PDF."));
    await page.close();
  });

  it("opens the first PDF of a window drop and only the latest of a drop and a pick", async () => {
    const page = await open({ desktop: true });
    await page.evaluate(() => {
      // The drop's grant is answered only after the pick's: a fixed delay lost the race on a loaded
      // machine, where the dropped file's open covered the button before the click.
      let answerDrop = () => {};
      window.__answers.grant_dropped_pdf = () =>
        new Promise((r) => {
          answerDrop = () => r({ id: "1", name: "a.pdf", size: 1, mime: "application/pdf", url: "/files/a.pdf" });
        });
      window.__answers.pick_pdf_file = () => {
        setTimeout(() => answerDrop(), 0);
        return { id: "2", name: "b.pdf", size: 1, mime: "application/pdf", url: "/files/b.pdf" };
      };
      window.__fire("vlx://drag-drop", { paths: ["/x/notes.txt", "/x/A.PDF"] });
    });
    await page.click("[data-cta]");
    await page.waitForSelector("[data-ws-body]:not([hidden])", WAIT);
    // The dropped file's late answer is dropped: the pick came after it.
    await page.waitForTimeout(1500);
    const calls = await page.evaluate(() => window.__calls.filter((c) => c.cmd === "grant_dropped_pdf"));
    assert.deepEqual(calls[0].args, { path: "/x/A.PDF" });
    assert.equal(await page.getAttribute("[data-ws-fname]", "title"), "b.pdf");
    await page.close();
  });

  it("converts the sample end to end under its own title", async () => {
    const page = await open();
    await page.evaluate(() => {
      window.__bars = [];
      new MutationObserver(() => window.__bars.push(document.querySelector("[data-ws-bar]").style.width)).observe(
        document.querySelector("[data-ws-bar]"),
        { attributes: true },
      );
    });
    await page.click("[data-try-sample]");
    await page.waitForSelector("[data-ws-body]:not([hidden])", WAIT);
    assert.equal(await page.getAttribute("[data-ws-fname]", "title"), "reading-order-in-printed-papers.pdf");
    const text = await page.textContent("[data-ws-md-body]");
    assert.match(text, /Reading Order in Printed Papers/);
    assert.match(text, /\$\$S = /);
    assert.match(text, /!\[Figure 1: Share of pages read in the right order\.\]\(images\/image-1\.png\)/);
    const bars = await page.evaluate(() => window.__bars);
    assert.ok(bars.includes("40%"), bars.join(","));
    await page.close();
  });

  it("tells a stalled sample download apart from a failed one", async () => {
    const page = await open({ clock: true });
    await page.route("**/sample-attention.pdf", () => {});
    await page.click("[data-try-sample]");
    await page.clock.runFor(21000);
    await page.waitForSelector("[data-ws-error]:not([hidden])", WAIT);
    assert.equal(
      await page.textContent("[data-ws-error-msg]"),
      "The sample is taking too long to load — your connection looks slow. Try again, or upload your own PDF.",
    );
    await page.unroute("**/sample-attention.pdf");
    await page.route("**/sample-attention.pdf", (route) => route.fulfill({ status: 500, body: "no" }));
    await page.click("[data-ws-retry]");
    await page.click("[data-try-sample]");
    await page.waitForFunction(
      () => document.querySelector("[data-ws-error-msg]").textContent.startsWith("We couldn't load"),
      undefined,
      WAIT,
    );
    await page.close();
  });

  it("asks before the logo's reload discards open documents", async () => {
    const page = await open();
    await chooseFile(page, "a.pdf", await fetchBytes("a.pdf"));
    await page.waitForSelector("[data-ws-body]:not([hidden])", WAIT);
    const dialogs = [];
    page.once("dialog", (d) => {
      dialogs.push(d.message());
      void d.dismiss();
    });
    await page.click("[data-ws-exit]");
    assert.equal(dialogs.length, 1);
    assert.ok(await shown(page, "[data-ws-body]"));
    assert.equal(await page.getAttribute("[data-ws-exit]", "aria-label"), "Reload Vellix (closes open documents)");
    await page.close();
  });
});
