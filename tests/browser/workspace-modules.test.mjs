// The workspace's export, OCR pass, badge, switcher and layout modules on the app's own page and
// style sheet, wired over a state of the test's own and a converter the test drives.
import { after, before, describe, it } from "node:test";
import assert from "node:assert/strict";
import { spawnSync } from "node:child_process";
import { readFileSync } from "node:fs";
import { readFile } from "node:fs/promises";
import { join } from "node:path";
import { unzipSync, strFromU8 } from "fflate";
import { ROOT, TEST_PAGES, buildTestPages, launchBrowser, serveStatic } from "./harness.mjs";

const APP = join(ROOT, "build/test-app-kit");
const VITE = join(ROOT, "node_modules/vite/bin/vite.js");

/**
 * Runs in the page: a state, hosts for every module, and a converter whose calls the test ends.
 * The strip, pass and switcher the kit then holds are instances made over that state.
 */
function wireKit() {
  const modules = window.vlxKit;
  const kit = { ...modules };
  window.vlxKit = kit;
  const q = (s) => document.querySelector(s);
  const ws = q("#workspace");
  ws.hidden = false;
  q("[data-ws-empty]").hidden = true;
  q("[data-ws-body]").hidden = false;
  q("[data-ws-actions]").hidden = false;
  const doc = (id, fileName, fields = {}) => {
    const result = {
      markdown: `# ${fileName}\n\nText of ${id}.\n`,
      blocks: [{ type: "heading", md: `# ${fileName}`, page: 1, bbox: [0, 0, 1, 1], line: 0, confidence: 1 }],
      assets: [],
      stats: { pages: 1, totalPages: 1, emptyPages: [], elapsedMs: 1 },
      warnings: [],
      difficulty: { level: "easy", score: 0, needsOcrPages: [], reasons: ["text"] },
      ...fields,
    };
    return { id, fileName, file: new Blob([id]), result, difficulty: result.difficulty };
  };
  const state = {
    documents: [],
    activeId: null,
    shownResult: null,
    liveOcrDocId: null,
    exportFileName: "document.pdf",
    generation: 0,
    syncEnabled: true,
    lastNarrow: false,
  };
  const calls = [];
  const log = { rendered: [], applied: [], built: [], torn: 0, measured: 0, panes: [], activated: [] };
  const badgeEl = q("[data-ws-ocr-badge]");
  const mdBody = q("[data-ws-md-body]");
  const applyResult = (result) => {
    kit.badge.setBadgeFor(badgeEl, result);
    mdBody.textContent = result.markdown;
    log.applied.push(result.markdown);
  };
  let previewBuilt = false;
  const activate = (id) => {
    const d = state.documents.find((x) => x.id === id);
    state.activeId = id;
    state.shownResult = d.result;
    state.exportFileName = d.fileName;
    state.generation++;
    kit.strip.hideOcrStrip();
    kit.pass.setOcrSuccessDismissed(false);
    kit.switcher.updateDocset();
    applyResult(d.result);
    log.activated.push(id);
  };
  kit.strip = modules.strip.createOcrStrip(q("[data-ws-ocr]"));
  kit.pass = modules.pass.createOcrPass({
    state,
    strip: kit.strip,
    convert: (file, options, onProgress) =>
      new Promise((resolve, reject) => calls.push({ options, onProgress, resolve, reject })),
    renderLive() {
      mdBody.textContent = state.shownResult.markdown;
      log.rendered.push(state.shownResult.markdown);
    },
    applyResult,
    isNarrow: () => matchMedia("(max-width: 819.98px)").matches,
  });
  kit.pass.wireOcrControls(q("[data-ws-ocr]"));
  const el = (s) => q(s);
  kit.switcher = modules.switcher.createSwitcher({
    state,
    els: {
      root: ws,
      fname: el("[data-ws-fname]"),
      fnameHead: el("[data-ws-fname-head]"),
      fnameTail: el("[data-ws-fname-tail]"),
      switcher: el("[data-ws-switch]"),
      switchBtn: el("[data-ws-switch-btn]"),
      switchHead: el("[data-ws-switch-head]"),
      switchTail: el("[data-ws-switch-tail]"),
    },
    activate,
  });
  kit.switcher.wireSwitcher();
  const layoutHost = {
    state,
    els: {
      docset: el("[data-ws-docset]"),
      pdfHead: el("[data-ws-pdf-head]"),
      mdHead: el(".ws-md-head"),
      badge: badgeEl,
      ocrStrip: el("[data-ws-ocr]"),
    },
    strip: kit.strip,
    pass: kit.pass,
    isNarrow: () => matchMedia("(max-width: 819.98px)").matches,
    updateSyncButton: () => {},
    setActivePane: (p) => log.panes.push(p),
    teardownPreview: () => {
      previewBuilt = false;
      log.torn++;
    },
    previewBuilt: () => previewBuilt,
    buildPreview: async (token) => {
      previewBuilt = true;
      log.built.push(token);
    },
    measurePreview: () => log.measured++,
  };
  state.lastNarrow = layoutHost.isNarrow();
  window.addEventListener("resize", () => kit.layout.onBreakpointChange(layoutHost));
  kit.exporter.wireExport(
    {
      copy: el('[data-ws-act="copy"]'),
      copyLabel: el("[data-ws-copy-label]"),
      download: el('[data-ws-act="download"]'),
    },
    () => (state.shownResult ? { result: state.shownResult, fileName: state.exportFileName } : null),
  );
  const add = (d) => {
    state.documents.push(d);
    activate(d.id);
    previewBuilt = true;
  };
  Object.assign(window, {
    kitState: state,
    kitCalls: calls,
    kitLog: log,
    kitDoc: doc,
    kitAdd: add,
    kitActivate: activate,
  });
}

const shown = (page, sel) =>
  page.evaluate((s) => {
    const e = document.querySelector(s);
    return e !== null && !e.hidden && getComputedStyle(e).display !== "none" && e.getClientRects().length > 0;
  }, sel);
const text = (page, sel) => page.evaluate((s) => document.querySelector(s)?.textContent ?? null, sel);
const stripState = (page) =>
  page.evaluate(() => {
    const s = document.querySelector("[data-ws-ocr]");
    return {
      hidden: s.hidden,
      classes: [...s.classList].filter((c) => c.startsWith("is-")),
      text: s.querySelector("[data-ws-ocr-text]").textContent,
      retry: !s.querySelector("[data-ws-ocr-retry]").hidden,
      dismiss: !s.querySelector("[data-ws-ocr-dismiss]").hidden,
    };
  });

describe("workspace modules on the app's page", () => {
  let server;
  let browser;
  let controllerScript;

  before(async () => {
    const app = spawnSync(
      process.execPath,
      [VITE, "build", "--bypass-lock", "--outDir", APP, "--emptyOutDir", "--logLevel", "warn"],
      {
        cwd: ROOT,
        encoding: "utf8",
      },
    );
    assert.equal(app.status, 0, app.stderr || app.stdout);
    const pages = buildTestPages();
    assert.equal(pages.status, 0, pages.output);
    controllerScript = /<script type="module"[^>]*src="([^"]+)"/.exec(readFileSync(join(APP, "index.html"), "utf8"))[1];
    server = await serveStatic([APP, TEST_PAGES]);
    browser = await launchBrowser();
  });

  after(async () => {
    await browser?.close();
    await server?.close();
  });

  const CLOCK_START = new Date("2026-01-01T00:00:00Z");
  let clockInstalled = false;
  let pauses = 0;

  async function open({ viewport = { width: 1200, height: 800 }, clock = false } = {}) {
    const page = await browser.context.newPage();
    const errors = [];
    page.on("pageerror", (e) => errors.push(String(e)));
    page.errors = errors;
    await page.setViewportSize(viewport);
    // The clock belongs to the whole browser context: paused for a test that moves time itself,
    // flowing again for the others.
    if (clock) {
      if (!clockInstalled) await page.clock.install({ time: CLOCK_START });
      clockInstalled = true;
      pauses += 1;
      await page.clock.pauseAt(new Date(CLOCK_START.getTime() + pauses * 3600000));
    } else if (clockInstalled) {
      await page.clock.resume();
    }
    // The page's own controller stays out: its copies of these modules would answer the same
    // buttons, menu keys and strip as the kit's, each key moving the menu's focus twice.
    await page.route(`${server.origin}${controllerScript}`, (route) =>
      route.fulfill({ contentType: "text/javascript", body: "" }),
    );
    await page.goto(`${server.origin}/index.html`);
    await page.addScriptTag({ url: "/workspace-kit/entry.js", type: "module" });
    await page.waitForFunction(() => window.vlxKit !== undefined);
    await page.evaluate(wireKit);
    return page;
  }

  describe("export", () => {
    it("copies the shown Markdown, shows Copied for 1800 ms from each click, and does nothing with nothing shown", async () => {
      const page = await open({ clock: true });
      await browser.context.grantPermissions(["clipboard-read", "clipboard-write"], { origin: server.origin });
      await page.click('[data-ws-act="copy"]');
      assert.equal(await text(page, "[data-ws-copy-label]"), "Copy");
      // The clipboard answers the page in its own time, which the paused clock does not hold: each
      // copy is awaited before the clock moves, or a late one would set its label after a reset.
      await page.evaluate(() => {
        const clip = navigator.clipboard;
        const write = clip.writeText.bind(clip);
        window.copiesDone = 0;
        clip.writeText = (t) => write(t).then(() => void window.copiesDone++);
      });
      await page.evaluate(() =>
        window.kitAdd(window.kitDoc("a", "Notes.pdf", { markdown: "Ærø *one*\n\n| a | b |\n" })),
      );
      await page.click('[data-ws-act="copy"]');
      await page.waitForFunction(() => document.querySelector("[data-ws-copy-label]").textContent === "Copied");
      assert.equal(await page.evaluate(() => navigator.clipboard.readText()), "Ærø *one*\n\n| a | b |\n");
      assert.equal(
        await page.evaluate(() => document.querySelector('[data-ws-act="copy"]').className),
        "ws-action is-done",
      );
      await page.clock.runFor(1000);
      await page.click('[data-ws-act="copy"]');
      await page.waitForFunction(() => window.copiesDone === 2);
      await page.clock.runFor(799);
      assert.equal(await text(page, "[data-ws-copy-label]"), "Copied");
      await page.clock.runFor(2);
      assert.equal(await text(page, "[data-ws-copy-label]"), "Copy");
      assert.equal(await page.evaluate(() => document.querySelector('[data-ws-act="copy"]').className), "ws-action");
      assert.deepEqual(page.errors, []);
      await page.close();
    });

    for (const [what, commandResult, label] of [
      ["takes the text", "true", "Copied"],
      ["is refused", "false", "Press Ctrl+C"],
      ["throws", "throw", "Press Ctrl+C"],
    ]) {
      it(`falls back to the copy command when the clipboard refuses; the command ${what}`, async () => {
        const page = await open({ clock: true });
        const copied = await page.evaluate((outcome) => {
          const seen = [];
          Object.defineProperty(navigator, "clipboard", {
            value: { writeText: () => Promise.reject(new DOMException("denied", "NotAllowedError")) },
          });
          document.execCommand = (cmd) => {
            const area = document.activeElement;
            seen.push([cmd, area.tagName, area.value, area.selectionEnd - area.selectionStart]);
            if (outcome === "throw") throw new Error("no copy");
            return outcome === "true";
          };
          window.kitAdd(window.kitDoc("a", "a.pdf", { markdown: "fallback text" }));
          window.__seen = seen;
          return seen;
        }, commandResult);
        assert.deepEqual(copied, []);
        await page.click('[data-ws-act="copy"]');
        await page.waitForFunction((l) => document.querySelector("[data-ws-copy-label]").textContent === l, label);
        assert.deepEqual(await page.evaluate(() => window.__seen), [["copy", "TEXTAREA", "fallback text", 13]]);
        assert.equal(await page.evaluate(() => document.querySelectorAll("textarea").length), 0);
        await page.clock.runFor(1800);
        assert.equal(await text(page, "[data-ws-copy-label]"), "Copy");
        await page.close();
      });
    }

    async function download(page) {
      const [file] = await Promise.all([page.waitForEvent("download"), page.click('[data-ws-act="download"]')]);
      return { name: file.suggestedFilename(), bytes: new Uint8Array(await readFile(await file.path())) };
    }

    it("downloads a result without image bytes as .md named after the file", async () => {
      const page = await open();
      await page.evaluate(() =>
        window.kitAdd(
          window.kitDoc("a", "Scan 2024.PDF", {
            markdown: "# Scan\n",
            assets: [{ id: "img-p1-1", type: "image", page: 1, path: "images/image-1.png", bbox: [0, 0, 1, 1] }],
          }),
        ),
      );
      const got = await download(page);
      assert.equal(got.name, "Scan 2024.md");
      assert.equal(strFromU8(got.bytes), "# Scan\n");
      await page.close();
    });

    it("downloads a result with images as a .zip: the Markdown first, then the images, stored", async () => {
      const page = await open();
      await page.evaluate(() => {
        const png = (n) => new Uint8Array([137, 80, 78, 71, 13, 10, 26, 10, n, n, n]);
        window.kitAdd(
          window.kitDoc("a", ".pdf", {
            markdown: "![a](images/image-1.png)\n![b](images/image-2.png)\n",
            assets: [
              {
                id: "i1",
                type: "image",
                page: 1,
                path: "images/image-1.png",
                blob: png(1),
                mime: "image/png",
                bbox: [0, 0, 1, 1],
              },
              {
                id: "i2",
                type: "image",
                page: 2,
                path: "images/image-2.png",
                blob: png(2),
                mime: "image/png",
                bbox: [0, 0, 1, 1],
              },
            ],
          }),
        );
      });
      const got = await download(page);
      assert.equal(got.name, "document.zip");
      const view = new DataView(got.bytes.buffer);
      const names = [];
      for (let at = 0; view.getUint32(at, true) === 0x04034b50;) {
        const size = view.getUint32(at + 18, true);
        const nameLen = view.getUint16(at + 26, true);
        names.push([strFromU8(got.bytes.subarray(at + 30, at + 30 + nameLen)), view.getUint16(at + 8, true)]);
        at += 30 + nameLen + view.getUint16(at + 28, true) + size;
      }
      assert.deepEqual(names, [
        ["document.md", 0],
        ["images/image-1.png", 0],
        ["images/image-2.png", 0],
      ]);
      const files = unzipSync(got.bytes);
      assert.equal(strFromU8(files["document.md"]), "![a](images/image-1.png)\n![b](images/image-2.png)\n");
      assert.deepEqual([...files["images/image-2.png"]], [137, 80, 78, 71, 13, 10, 26, 10, 2, 2, 2]);
      await page.close();
    });
  });

  describe("OCR pass and badge", () => {
    it("counts pages 1/5 to 5/5, shows live text, then the final result; the wide strip goes after 450 ms", async () => {
      const page = await open({ clock: true });
      await page.evaluate(() => {
        const d = window.kitDoc("s", "scan.pdf", {
          difficulty: { level: "hard", score: 1, needsOcrPages: [1, 2, 3, 4, 5], reasons: ["scan"] },
        });
        window.kitAdd(d);
        void window.vlxKit.pass.queueOcrPass("s");
      });
      assert.equal(await text(page, "[data-ws-ocr-badge-text]"), "Scanned");
      assert.deepEqual(await stripState(page), {
        hidden: false,
        classes: [],
        text: "Preparing scanned text...",
        retry: false,
        dismiss: false,
      });
      const texts = [];
      for (let u = 1; u <= 5; u++) {
        await page.evaluate((n) => {
          const lines = Array.from({ length: n }, (_, i) => `page ${i + 1}`).join("\n\n");
          window.kitCalls[0].onProgress({
            phase: "ocr",
            progress: n / 5,
            ocrStage: "recognize",
            page: n,
            totalPages: 5,
            partialMarkdown: lines,
          });
        }, u);
        texts.push(await text(page, "[data-ws-ocr-text]"));
      }
      assert.deepEqual(
        texts,
        [1, 2, 3, 4, 5].map((n) => `Reading scanned text... ${n}/5`),
      );
      const live = await page.evaluate(() => ({
        shown: window.kitState.shownResult.markdown,
        blocks: window.kitState.shownResult.blocks.length,
        stored: window.kitState.documents[0].result.markdown,
        live: window.kitState.liveOcrDocId,
        bar: document.querySelector("[data-ws-ocr-bar] i").style.width,
      }));
      assert.deepEqual(live, {
        shown: "page 1\n\npage 2\n\npage 3\n\npage 4\n\npage 5",
        blocks: 0,
        stored: "# scan.pdf\n\nText of s.\n",
        live: "s",
        bar: "100%",
      });
      await page.evaluate(() => {
        const r = window.kitDoc("s", "scan.pdf").result;
        r.markdown = "recognised";
        r.stats.ocrPages = [1, 2, 3, 4, 5];
        window.kitCalls[0].resolve(r);
      });
      await page.waitForFunction(() => window.kitState.shownResult.markdown === "recognised");
      assert.equal(await text(page, "[data-ws-ocr-badge-text]"), "Scanned text unlocked");
      assert.equal(await page.evaluate(() => window.kitState.liveOcrDocId), null);
      await page.clock.runFor(449);
      assert.equal((await stripState(page)).hidden, false);
      await page.clock.runFor(2);
      assert.equal((await stripState(page)).hidden, true);
      assert.deepEqual(page.errors, []);
      await page.close();
    });

    it("keeps the stored result when the engine fails, offers Retry, and queues Retry once", async () => {
      const page = await open();
      await page.evaluate(() => {
        window.kitAdd(
          window.kitDoc("s", "scan.pdf", {
            difficulty: { level: "hard", score: 1, needsOcrPages: [2], reasons: ["x"] },
          }),
        );
        void window.vlxKit.pass.queueOcrPass("s");
      });
      await page.waitForFunction(() => window.kitCalls.length === 1);
      await page.evaluate(() => {
        window.kitCalls[0].onProgress({
          phase: "ocr",
          progress: 0.5,
          ocrStage: "recognize",
          page: 1,
          totalPages: 1,
          partialMarkdown: "half",
        });
      });
      assert.equal(await text(page, "[data-ws-ocr-text]"), "Reading scanned text...");
      assert.equal(await text(page, "[data-ws-md-body]"), "half");
      await page.evaluate(() => window.kitCalls[0].reject(new Error("OCR engine failed to start")));
      await page.waitForFunction(() => document.querySelector("[data-ws-ocr]").classList.contains("is-error"));
      assert.deepEqual(await stripState(page), {
        hidden: false,
        classes: ["is-error"],
        text: "OCR couldn't start. Scanned pages were kept as images.",
        retry: true,
        dismiss: false,
      });
      assert.equal(await shown(page, "[data-ws-ocr-bar]"), false);
      assert.equal(await text(page, "[data-ws-md-body]"), "# scan.pdf\n\nText of s.\n");
      assert.equal(
        await page.evaluate(() => window.kitState.shownResult === window.kitState.documents[0].result),
        true,
      );
      await page.click("[data-ws-ocr-retry]");
      // A second press while that pass is queued or running.
      await page.evaluate(() => document.querySelector("[data-ws-ocr-retry]").click());
      await page.evaluate(() => new Promise((r) => setTimeout(r, 20)));
      assert.equal(await page.evaluate(() => window.kitCalls.length), 2);
      assert.equal((await stripState(page)).text, "Preparing scanned text...");
      await page.evaluate(() => {
        const r = window.kitDoc("s", "scan.pdf", {
          difficulty: { level: "hard", score: 1, needsOcrPages: [3, 7], reasons: ["x"] },
        }).result;
        r.stats.ocrPages = [5];
        window.kitCalls[1].resolve(r);
      });
      await page.waitForFunction(() => document.querySelector("[data-ws-ocr]").classList.contains("is-warning"));
      assert.equal((await stripState(page)).text, "Some scanned text wasn't read. Page images were kept.");
      const badge = await page.evaluate(() => {
        const b = document.querySelector("[data-ws-ocr-badge]");
        return [b.className, b.getAttribute("aria-label"), b.title, b.hidden];
      });
      assert.deepEqual(badge, [
        "ws-ocr-badge mono is-warn",
        "2 pages kept as images",
        "Pages 3, 7 are image-only and couldn't be read — the rest converted fine.",
        false,
      ]);
      await page.close();
    });

    it("runs a second document's pass after the first; the first pass's strip goes when the second is shown", async () => {
      const page = await open();
      await page.evaluate(() => {
        const scanned = { difficulty: { level: "hard", score: 1, needsOcrPages: [1], reasons: ["x"] } };
        window.kitAdd(window.kitDoc("a", "a.pdf", scanned));
        void window.vlxKit.pass.queueOcrPass("a");
        window.kitAdd(window.kitDoc("b", "b.pdf", scanned));
        void window.vlxKit.pass.queueOcrPass("b");
      });
      assert.equal(await page.evaluate(() => window.kitCalls.length), 1);
      assert.equal((await stripState(page)).hidden, true);
      await page.evaluate(() =>
        window.kitCalls[0].onProgress({
          phase: "ocr",
          progress: 1,
          ocrStage: "recognize",
          page: 1,
          totalPages: 1,
          partialMarkdown: "a text",
        }),
      );
      assert.equal(await text(page, "[data-ws-md-body]"), "# b.pdf\n\nText of b.\n");
      await page.evaluate(() => window.kitCalls[0].resolve(window.kitDoc("a", "a.pdf").result));
      await page.waitForFunction(() => window.kitCalls.length === 2);
      assert.equal((await stripState(page)).text, "Preparing scanned text...");
      await page.close();
    });
  });

  describe("switcher and layout", () => {
    it("names one document, then switches between several with the keyboard and tags scanned ones", async () => {
      const page = await open();
      await page.evaluate(() => window.kitAdd(window.kitDoc("a", "A very long annual report for 2025.pdf")));
      assert.equal(await shown(page, "[data-ws-fname]"), true);
      assert.equal(await shown(page, "[data-ws-switch]"), false);
      assert.deepEqual(
        await page.evaluate(() => [
          document.querySelector("[data-ws-fname-head]").textContent,
          document.querySelector("[data-ws-fname-tail]").textContent,
          document.querySelector("[data-ws-fname]").title,
        ]),
        ["A very long annual report fo", "r 2025.pdf", "A very long annual report for 2025.pdf"],
      );
      await page.evaluate(() => {
        window.kitAdd(
          window.kitDoc("b", "scan.pdf", {
            difficulty: { level: "hard", score: 1, needsOcrPages: [], reasons: ["x"] },
          }),
        );
        window.kitAdd(window.kitDoc("c", "c.pdf"));
      });
      assert.equal(await shown(page, "[data-ws-fname]"), false);
      assert.equal(await text(page, "[data-ws-switch-tail]"), "c.pdf");
      await page.focus("[data-ws-switch-btn]");
      await page.keyboard.press("ArrowDown");
      const menu = await page.evaluate(() => {
        const m = document.querySelector("#workspace > [data-ws-switch-menu]");
        return {
          role: m.getAttribute("role"),
          expanded: document.querySelector("[data-ws-switch-btn]").getAttribute("aria-expanded"),
          options: [...m.querySelectorAll(".ws-switch-opt")].map((o) => [
            o.innerText.replace(/\s+/g, " ").trim(),
            o.getAttribute("aria-selected"),
            getComputedStyle(o, "::before").visibility,
          ]),
          focused: document.activeElement.textContent,
        };
      });
      assert.deepEqual(menu, {
        role: "listbox",
        expanded: "true",
        options: [
          ["A very long annual report for 2025.pdf", "false", "hidden"],
          ["scan.pdf SCANNED", "false", "hidden"],
          ["c.pdf", "true", "visible"],
        ],
        focused: "c.pdf",
      });
      const focusedAfter = async (key) => {
        await page.keyboard.press(key);
        return page.evaluate(() => document.activeElement.querySelector(".ws-switch-opt-name")?.textContent);
      };
      assert.equal(await focusedAfter("ArrowDown"), "c.pdf");
      assert.equal(await focusedAfter("Home"), "A very long annual report for 2025.pdf");
      assert.equal(await focusedAfter("ArrowUp"), "A very long annual report for 2025.pdf");
      assert.equal(await focusedAfter("End"), "c.pdf");
      assert.equal(await focusedAfter("ArrowUp"), "scan.pdf");
      await page.keyboard.press("Enter");
      assert.deepEqual(
        await page.evaluate(() => [
          window.kitState.activeId,
          document.activeElement.hasAttribute("data-ws-switch-btn"),
        ]),
        ["b", true],
      );
      assert.equal(await shown(page, "[data-ws-switch-menu]"), false);
      await page.keyboard.press("ArrowDown");
      await page.keyboard.press("Escape");
      assert.equal(await shown(page, "[data-ws-switch-menu]"), false);
      await page.click("[data-ws-switch-btn]");
      await page.click(".ws-switch-opt.is-active");
      assert.deepEqual(await page.evaluate(() => window.kitLog.activated), ["a", "b", "c", "b"]);
      assert.deepEqual(page.errors, []);
      await page.close();
    });

    for (const theme of ["light", "dark"]) {
      it(`reads a split name as written and tells one file opened twice apart, in menu items like the page's (${theme})`, async () => {
        const page = await open();
        await page.evaluate((dark) => {
          document.documentElement.classList.toggle("dark", dark);
          // A space of the name right at the split must stay; none may be added there.
          window.kitAdd(window.kitDoc("a", "asymptote-faq-latex.pdf"));
        }, theme === "dark");
        const gap = (head, tail) =>
          page.evaluate(
            ([h, t]) => {
              const a = document.querySelector(h);
              const b = document.querySelector(t);
              return Math.round(b.getBoundingClientRect().left - a.getBoundingClientRect().right);
            },
            [head, tail],
          );
        assert.equal(await gap("[data-ws-fname-head]", "[data-ws-fname-tail]"), 0);
        await page.evaluate(() => {
          window.kitAdd(window.kitDoc("b", "b.pdf"));
          window.kitAdd(window.kitDoc("c", "asymptote-faq-latex.pdf"));
        });
        assert.equal(await gap("[data-ws-switch-head]", "[data-ws-switch-tail]"), 0);
        await page.evaluate(() => window.kitAdd(window.kitDoc("d", "Annual report 2025 final.pdf")));
        const spaced = await page.evaluate(() => {
          const head = document.querySelector("[data-ws-switch-head]").getBoundingClientRect();
          const tail = document.querySelector("[data-ws-switch-tail]");
          const range = document.createRange();
          range.selectNodeContents(tail);
          // The tail's own first glyph is its space: the tail's text starts where its box does.
          return { text: tail.textContent, starts: Math.round(range.getBoundingClientRect().left - head.right) };
        });
        assert.deepEqual(spaced, { text: " final.pdf", starts: 0 });
        await page.click("[data-ws-switch-btn]");
        const menu = await page.evaluate(() => {
          const options = [...document.querySelectorAll("[data-ws-switch-menu] .ws-switch-opt")];
          const button = document.querySelector("[data-ws-add]");
          const look = (el) => {
            const c = getComputedStyle(el);
            return [c.borderTopStyle === "none" || c.borderTopWidth === "0px", c.color, c.fontFamily];
          };
          return {
            entries: options.map((o) => o.innerText.replace(/\s+/g, " ").trim()),
            // No raised grey button: no border, the menu's own background, the page's ink and type.
            looks: options.map((o) => [
              ...look(o),
              getComputedStyle(o).backgroundColor === "rgba(0, 0, 0, 0)" || o.classList.contains("is-active"),
            ]),
            page: [true, getComputedStyle(button).color, getComputedStyle(document.body).fontFamily, true],
          };
        });
        assert.deepEqual(menu.entries, [
          "asymptote-faq-latex.pdf",
          "b.pdf",
          "asymptote-faq-latex.pdf (2)",
          "Annual report 2025 final.pdf",
        ]);
        for (const look of menu.looks) assert.deepEqual(look, menu.page);
        assert.deepEqual(page.errors, []);
        await page.close();
      });
    }

    it("places the menu inside the viewport and closes it on a scroll or a press outside", async () => {
      const page = await open({ viewport: { width: 900, height: 700 } });
      await page.evaluate(() => {
        window.kitAdd(window.kitDoc("a", "a.pdf"));
        window.kitAdd(window.kitDoc("b", "b".repeat(80) + ".pdf"));
        const btn = document.querySelector("[data-ws-switch-btn]");
        btn.style.position = "fixed";
        btn.style.left = "860px";
        btn.style.top = "100px";
        btn.style.width = "30px";
      });
      await page.click("[data-ws-switch-btn]");
      const box = await page.evaluate(() => {
        const r = document.querySelector("[data-ws-switch-menu]").getBoundingClientRect();
        return { right: Math.round(r.right), top: Math.round(r.top), viewport: document.documentElement.clientWidth };
      });
      assert.equal(box.right, box.viewport - 10);
      assert.equal(
        box.top,
        Math.round(
          100 +
            (await page.evaluate(() => document.querySelector("[data-ws-switch-btn]").getBoundingClientRect().height)),
        ) + 6,
      );
      await page.evaluate(() => {
        const s = document.querySelector("[data-ws-md-scroll]");
        s.append(Object.assign(document.createElement("div"), { style: "height:5000px" }));
        s.scrollTop = 200;
      });
      await page.waitForFunction(() => document.querySelector("[data-ws-switch-menu]").hidden);
      await page.click("[data-ws-switch-btn]");
      await page.mouse.click(5, 600);
      assert.equal(await shown(page, "[data-ws-switch-menu]"), false);
      await page.close();
    });

    it("moves the document set between the pane heads and rebuilds the preview when the width crosses 820 px", async () => {
      const page = await open({ viewport: { width: 1000, height: 700 } });
      await page.evaluate(() => {
        window.kitAdd(window.kitDoc("a", "a.pdf"));
        window.kitState.syncEnabled = false;
      });
      const where = () =>
        page.evaluate(() =>
          document.querySelector("[data-ws-docset]").parentElement.matches("[data-ws-pdf-head]") ? "pdf" : "md",
        );
      await page.setViewportSize({ width: 1100, height: 700 });
      await page.waitForFunction(() => window.kitLog.measured > 0);
      assert.equal(await where(), "pdf");
      await page.setViewportSize({ width: 819, height: 700 });
      await page.waitForFunction(() => window.kitState.lastNarrow === true);
      assert.equal(await where(), "md");
      assert.equal(
        await page.evaluate(() => document.querySelector(".ws-md-head").firstElementChild.matches("[data-ws-docset]")),
        true,
      );
      assert.equal(await shown(page, '[data-ws-pane="pdf"]'), false);
      assert.equal(await shown(page, "[data-ws-add]"), true);
      const narrow = await page.evaluate(() => ({
        ...window.kitLog,
        sync: window.kitState.syncEnabled,
        gen: window.kitState.generation,
      }));
      assert.equal(narrow.torn, 1);
      assert.equal(narrow.sync, false);
      assert.deepEqual(narrow.panes, ["md"]);
      await page.setViewportSize({ width: 820, height: 700 });
      await page.waitForFunction(() => window.kitState.lastNarrow === false);
      const wide = await page.evaluate(() => ({
        ...window.kitLog,
        sync: window.kitState.syncEnabled,
        gen: window.kitState.generation,
      }));
      assert.equal(await where(), "pdf");
      assert.deepEqual(wide.panes, ["md", "pdf"]);
      assert.deepEqual(wide.built, [narrow.gen + 1]);
      assert.equal(wide.gen, narrow.gen + 1);
      assert.equal(wide.sync, true);
      await page.close();
    });

    it("brings the success strip into the narrow layout only for a fully read document, unless dismissed", async () => {
      const page = await open({ viewport: { width: 1000, height: 700 } });
      const cross = async (width, narrow) => {
        await page.setViewportSize({ width, height: 700 });
        await page.waitForFunction((n) => window.kitState.lastNarrow === n, narrow);
      };
      await page.evaluate(() => {
        const d = window.kitDoc("r", "read.pdf", {
          difficulty: { level: "hard", score: 1, needsOcrPages: [], reasons: ["x"] },
        });
        d.result.stats.ocrPages = [1];
        window.kitAdd(d);
      });
      await cross(700, true);
      assert.deepEqual(await stripState(page), {
        hidden: false,
        classes: ["is-success"],
        text: "Scanned text unlocked",
        retry: false,
        dismiss: true,
      });
      await cross(1000, false);
      assert.equal((await stripState(page)).hidden, true);
      await cross(700, true);
      await page.click("[data-ws-ocr-dismiss]");
      assert.equal((await stripState(page)).hidden, true);
      await cross(1000, false);
      await cross(700, true);
      assert.equal((await stripState(page)).hidden, true);
      await cross(1000, false);
      await page.evaluate(() => window.kitAdd(window.kitDoc("p", "plain.pdf")));
      await cross(700, true);
      assert.equal((await stripState(page)).hidden, true);
      await page.close();
    });
  });
});
