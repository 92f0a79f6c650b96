// The app's own page in Chromium, with a fake of the host's page API: the markup's hooks and
// first states, the theme, links handed to the host, the reload keys, the toasts, granted-file
// reads, and a rendered document that requests nothing off the page's origin.
import { after, before, describe, it } from "node:test";
import assert from "node:assert/strict";
import { spawnSync } from "node:child_process";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";
import { blockOffOrigin, fakeHost, launchBrowser, serveStatic } from "./harness.mjs";

const ROOT = join(dirname(fileURLToPath(import.meta.url)), "../..");
const APP = join(ROOT, "build/test-app");
const PAGES = join(ROOT, "build/test-pages-shell");
const VITE = join(ROOT, "node_modules/vite/bin/vite.js");
const CLOUD_TEXT =
  "Couldn't read this file. If it's stored in iCloud or another cloud drive, download it to this computer first, then try again.";

// Each test file builds into folders of its own, so builds running side by side may skip Vite's lock.
function build(args) {
  const r = spawnSync(process.execPath, [VITE, "build", "--bypass-lock", ...args], { cwd: ROOT, encoding: "utf8" });
  assert.equal(r.status, 0, r.stderr || r.stdout);
}

describe("the workspace page", () => {
  let server;
  let browser;
  const offOrigin = [];

  before(async () => {
    build(["--outDir", "../build/test-app", "--emptyOutDir", "--logLevel", "warn"]);
    build(["-c", "tests/browser/pages/vite.config.ts", "--outDir", PAGES, "--logLevel", "warn"]);
    server = await serveStatic([APP, PAGES]);
    browser = await launchBrowser();
    await blockOffOrigin(browser.context, server.origin, offOrigin);
  });

  after(async () => {
    await browser?.close();
    await server?.close();
  });

  async function open(options = {}) {
    const page = await browser.context.newPage();
    const errors = [];
    page.on("pageerror", (e) => errors.push(String(e)));
    page.errors = errors;
    if (options.colorScheme) await page.emulateMedia({ colorScheme: options.colorScheme });
    if (options.viewport) await page.setViewportSize(options.viewport);
    if (options.clock) await page.clock.install();
    await page.addInitScript(fakeHost, {
      desktop: options.desktop === true,
      theme: options.theme,
      storageFails: options.storageFails === true,
      noWithResolvers: options.noWithResolvers === true,
    });
    await page.goto(`${server.origin}/index.html`);
    await page.addScriptTag({ url: "/shell/entry.js", type: "module" });
    await page.waitForFunction(() => window.vlxShell !== undefined);
    return page;
  }

  const calls = (page, cmd) => page.evaluate((c) => window.__calls.filter((x) => x.cmd === c), cmd);

  describe("markup", () => {
    it("starts hidden in the markup and shows only the empty state under the top bar once revealed", async () => {
      const page = await open();
      const source = await page.evaluate(async () => {
        const html = await (await fetch("/index.html")).text();
        const doc = new DOMParser().parseFromString(html, "text/html");
        return { hidden: doc.getElementById("workspace").hasAttribute("hidden"), lang: doc.documentElement.lang };
      });
      assert.deepEqual(source, { hidden: true, lang: "en" });
      const state = await page.evaluate(() => {
        const shown = (el) => el !== null && getComputedStyle(el).display !== "none" && el.getClientRects().length > 0;
        const q = (s) => document.querySelector(s);
        const ws = q("#workspace");
        return {
          workspace: shown(ws),
          toolOpen: document.body.classList.contains("tool-open"),
          bodyScrolls: getComputedStyle(document.body).overflow,
          fixed: [getComputedStyle(ws).position, getComputedStyle(ws).zIndex],
          wsAttrs: [ws.className, ws.getAttribute("role"), ws.getAttribute("aria-label"), ws.dataset.ocrEnabled],
          top: shown(q(".ws-top")),
          empty: shown(q("[data-ws-empty]")),
          hiddenNow: [
            "[data-ws-actions]",
            "[data-ws-body]",
            "[data-ws-fname]",
            "[data-ws-switch]",
            "[data-ws-ocr-badge]",
            "[data-ws-ocr]",
            "[data-ws-ocr-retry]",
            "[data-ws-ocr-dismiss]",
            "[data-ws-pdf-prep]",
            "[data-ws-loading]",
            "[data-ws-error]",
            "[data-ws-password]",
            "[data-ws-password-hint]",
            "[data-ws-password-error]",
          ].filter((s) => !q(s)?.hasAttribute("hidden") || shown(q(s))),
          visibleText: q("[data-ws-work]").innerText.replace(/\s+/g, " ").trim(),
        };
      });
      assert.deepEqual(state, {
        workspace: true,
        toolOpen: true,
        bodyScrolls: "hidden",
        fixed: ["fixed", "200"],
        wsAttrs: ["ws", "region", "PDF to Markdown workspace", "1"],
        top: true,
        empty: true,
        hiddenNow: [],
        visibleText:
          "Drop a PDF here or click to browse — your file stays on your device Choose PDF PDF · up to 100MB No file handy? Try a sample",
      });
      assert.deepEqual(page.errors, []);
      await page.close();
    });

    it("carries the hooks, labels and texts the controller relies on", async () => {
      const page = await open();
      const got = await page.evaluate(() => {
        const q = (s) => document.querySelector(s);
        const label = (s) => q(s)?.getAttribute("aria-label");
        const text = (s) => q(s)?.textContent.trim();
        const zone = q("[data-zone]");
        const file = q("[data-file]");
        const input = q("[data-ws-password-input]");
        return {
          logo: [label("[data-ws-exit].ws-logo"), text(".ws-logo-word"), text(".ws-logo-dot")],
          theme: [
            label("#themeToggle"),
            q("#themeToggle").title,
            !!q("#themeToggle .icon-sun"),
            !!q("#themeToggle .icon-moon"),
          ],
          actions: [text('[data-ws-act="copy"] [data-ws-copy-label]'), text('[data-ws-act="download"]')],
          zone: [
            zone.getAttribute("role"),
            zone.tabIndex,
            label("[data-zone]"),
            text("[data-title]"),
            text("[data-sub]"),
            text("[data-cta]"),
          ],
          file: [file.type, file.accept, file.tabIndex],
          card: [q("#dropC").className, text(".ws-empty-link[data-try-sample]")],
          tabs: [
            label(".ws-tabs"),
            text('[data-ws-tab="pdf"]'),
            q('[data-ws-tab="pdf"]').className,
            q('[data-ws-tab="pdf"]').getAttribute("aria-selected"),
            text('[data-ws-tab="md"]'),
          ],
          panes: [
            q('[data-ws-pane="pdf"]').className,
            label('[data-ws-pane="pdf"]'),
            q('[data-ws-pane="md"]').className,
            label('[data-ws-pane="md"]'),
          ],
          pdfHead: ["[data-ws-docset]", "[data-ws-pageind]", "[data-ws-sync]"].map((s) =>
            q("[data-ws-pdf-head]").contains(q(s)),
          ),
          docset: [!!q("[data-ws-docset] .ws-docsel"), !!q("[data-ws-docset] [data-ws-add]")],
          fname: [
            q("[data-ws-fname]").className,
            !!q("[data-ws-fname-head].fn-head"),
            !!q("[data-ws-fname-tail].fn-tail"),
          ],
          switcher: ["aria-haspopup", "aria-expanded", "aria-label"].map((a) =>
            q("[data-ws-switch-btn]").getAttribute(a),
          ),
          add: [label("[data-ws-add]"), q("[data-ws-add]").title],
          pageind: [q("[data-ws-pageind]").textContent, q("[data-ws-pageind]").getAttribute("aria-live")],
          sync: [
            q("[data-ws-sync]").getAttribute("aria-pressed"),
            label("[data-ws-sync]"),
            text(".ws-sync-label"),
            !!q(".ws-sync-on"),
            !!q(".ws-sync-off"),
          ],
          prep: text("[data-ws-pdf-prep]"),
          scrollers: [!!q("[data-ws-pdf-scroll] [data-ws-pdf-pages]"), !!q("[data-ws-md-scroll] [data-ws-md-body]")],
          views: [
            label(".ws-md-actions > .seg"),
            text('[data-ws-view="rendered"]'),
            q('[data-ws-view="rendered"]').getAttribute("aria-pressed"),
            text('[data-ws-view="raw"]'),
            q('[data-ws-view="raw"]').className,
            q('[data-ws-view="raw"]').getAttribute("aria-pressed"),
          ],
          ocr: [
            q("[data-ws-ocr]").getAttribute("role"),
            text("[data-ws-ocr-retry]"),
            label("[data-ws-ocr-dismiss]"),
            !!q("[data-ws-ocr-bar] > i"),
            !!q(".ws-ocr-ico-success"),
          ],
          badge: [
            q("[data-ws-ocr-badge]").getAttribute("aria-live"),
            !!q(".ws-ocr-badge-ico-ok"),
            !!q(".ws-ocr-badge-ico-warn"),
            !!q("[data-ws-ocr-badge-text]"),
          ],
          loading: [
            q("[data-ws-loading]").getAttribute("role"),
            !!q("[data-ws-load-title]"),
            !!q(".ws-bar > i[data-ws-bar]"),
            q("[data-ws-load-sub]").className,
            q("[data-ws-load-tip]").getAttribute("aria-hidden"),
          ],
          error: [
            q("[data-ws-error]").getAttribute("role"),
            text(".ws-error-title"),
            text("[data-ws-retry]"),
            q("[data-ws-retry]").className,
            text("[data-ws-fb-report]"),
          ],
          password: [
            q("[data-ws-password]").getAttribute("role"),
            q("[data-ws-password]").getAttribute("aria-modal"),
            label("[data-ws-password]"),
            text(".ws-password-title"),
            text(".ws-password-text"),
            text("[data-ws-password-error]"),
            text("[data-ws-password-cancel]"),
            text("[data-ws-password-go]"),
            q("[data-ws-password-go]").type,
          ],
          input: [
            input.type,
            input.placeholder,
            input.autocomplete,
            input.getAttribute("autocapitalize"),
            input.spellcheck,
            input.getAttribute("aria-label"),
          ],
        };
      });
      assert.deepEqual(got, {
        logo: ["Reload Vellix (closes open documents)", "vel·lix", "·"],
        theme: ["Toggle dark mode", "Toggle dark mode", true, true],
        actions: ["Copy", "Download"],
        zone: [
          "button",
          0,
          "Drop a PDF here or click to choose a file",
          "Drop a PDF here",
          "or click to browse — your file stays on your device",
          "Choose PDF",
        ],
        file: ["file", "application/pdf,.pdf", -1],
        card: ["ws-empty-card", "Try a sample"],
        tabs: ["Switch pane", "PDF", "is-on", "true", "Markdown"],
        panes: ["ws-pane ws-pane-pdf is-active", "Original PDF", "ws-pane ws-pane-md", "Markdown output"],
        pdfHead: [true, true, true],
        docset: [true, true],
        fname: ["ws-fname mono", true, true],
        switcher: ["listbox", "false", "Switch document"],
        add: ["Add PDF", "Add PDF"],
        pageind: ["", "polite"],
        sync: ["true", "Synchronized scrolling", "Sync", true, true],
        prep: "Preparing preview…",
        scrollers: [true, true],
        views: ["View", "Preview", "false", "Markdown", "is-on", "true"],
        ocr: ["status", "Retry", "Dismiss", true, true],
        badge: ["polite", true, true, true],
        loading: ["status", true, true, "ws-load-sub mono", "true"],
        error: ["alert", "Something went wrong", "Try another PDF", "tb-btn tb-primary", "Tell me what broke"],
        password: [
          "dialog",
          "true",
          "Enter PDF password",
          "This PDF is password-protected",
          "Enter its password to convert it — your password stays on your device.",
          "That password didn’t work — try again.",
          "Cancel",
          "Unlock",
          "submit",
        ],
        input: ["password", "Password", "off", "off", false, "PDF password"],
      });
      await page.close();
    });

    it("shows both panes from 820 px, only the Markdown pane below, and never the tab list", async () => {
      const page = await open();
      const at = async (width) => {
        await page.setViewportSize({ width, height: 800 });
        return page.evaluate(() => {
          document.querySelector("[data-ws-body]").hidden = false;
          document.querySelector("[data-ws-empty]").hidden = true;
          const shown = (s) => getComputedStyle(document.querySelector(s)).display !== "none";
          return [".ws-pane-pdf", ".ws-seam", ".ws-pane-md", ".ws-tabs"].map(shown);
        });
      };
      assert.deepEqual(await at(819), [false, false, true, false]);
      assert.deepEqual(await at(820), [true, true, true, false]);
      await page.close();
    });

    it("loads its fonts and the math typesetter from its own files", async () => {
      const page = await open();
      const fonts = await page.evaluate(async () => {
        await document.fonts.load("16px Inter");
        await document.fonts.load("600 italic 16px Inter");
        await document.fonts.load("16px 'JetBrains Mono'");
        await new Promise((r) => (window.katex ? r() : addEventListener("load", r)));
        return {
          loaded: [...document.fonts]
            .filter((f) => f.status === "loaded")
            .map((f) => `${f.family} ${f.weight} ${f.style}`),
          katex: typeof window.katex?.renderToString,
          resources: performance.getEntriesByType("resource").map((e) => new URL(e.name).origin),
        };
      });
      assert.ok(fonts.loaded.includes("Inter 400 normal"), fonts.loaded.join());
      assert.ok(fonts.loaded.includes("Inter 600 italic"), fonts.loaded.join());
      assert.ok(fonts.loaded.includes("JetBrains Mono 400 normal"), fonts.loaded.join());
      assert.equal(fonts.katex, "function");
      assert.deepEqual([...new Set(fonts.resources)], [server.origin]);
      await page.close();
    });
  });

  describe("theme", () => {
    const dark = (page) => page.evaluate(() => document.documentElement.classList.contains("dark"));
    const stored = (page) => page.evaluate(() => localStorage.getItem("theme"));

    for (const [name, options, expected] of [
      ["stored dark wins over a light system", { theme: "dark", colorScheme: "light" }, true],
      ["stored light wins over a dark system", { theme: "light", colorScheme: "dark" }, false],
      ["nothing stored follows a dark system", { colorScheme: "dark" }, true],
      ["nothing stored follows a light system", { colorScheme: "light" }, false],
      ["blocked storage leaves the page light", { storageFails: true, colorScheme: "dark" }, false],
    ]) {
      it(`starts: ${name}`, async () => {
        const page = await open(options);
        assert.equal(await dark(page), expected);
        assert.deepEqual(page.errors, []);
        await page.close();
      });
    }

    it("follows the system until the button stores a choice, then keeps it", async () => {
      const page = await open({ colorScheme: "light" });
      // The media change reaches the page as an event: wait for the class to follow, or, where it
      // must stay, for a quiet second; a loaded machine may take longer than that to follow.
      const follows = async (scheme, expected) => {
        await page.emulateMedia({ colorScheme: scheme });
        await page.waitForFunction((d) => document.documentElement.classList.contains("dark") === d, expected);
      };
      const stays = async (scheme) => {
        const before = await dark(page);
        await page.emulateMedia({ colorScheme: scheme });
        await page.waitForTimeout(1000);
        return (await dark(page)) === before;
      };
      await follows("dark", true);
      await page.click("#themeToggle");
      assert.deepEqual([await dark(page), await stored(page)], [false, "light"]);
      assert.equal(await stays("light"), true);
      assert.equal(await stays("dark"), true);
      assert.equal(await dark(page), false);
      await page.evaluate(() => localStorage.removeItem("theme"));
      await follows("light", false);
      await follows("dark", true);
      await page.click("#themeToggle");
      await page.click("#themeToggle");
      assert.deepEqual([await dark(page), await stored(page)], [true, "dark"]);
      await page.close();
    });

    it("keeps the button's choice against the system for the page when the store refuses it", async () => {
      // Blocked storage starts light whatever the system says; the button then turns it dark.
      const page = await open({ storageFails: true, colorScheme: "dark" });
      await page.click("#themeToggle");
      assert.equal(await dark(page), true);
      await page.emulateMedia({ colorScheme: "light" });
      // A quiet second: the media change reaches the page as an event.
      await page.waitForTimeout(1000);
      assert.equal(await dark(page), true);
      assert.deepEqual(page.errors, []);
      await page.close();
    });

    it("shows the sun in the light theme and the moon in the dark one", async () => {
      const page = await open({ theme: "light" });
      const icons = () =>
        page.evaluate(() =>
          [".icon-sun", ".icon-moon"].map((s) => getComputedStyle(document.querySelector(s)).display),
        );
      assert.deepEqual(await icons(), ["block", "none"]);
      await page.click("#themeToggle");
      assert.deepEqual(await icons(), ["none", "block"]);
      await page.close();
    });

    it("tells the host the theme once at start and on every change of the root's classes", async () => {
      const page = await open({ desktop: true, theme: "dark" });
      await page.click("#themeToggle");
      await page.evaluate(() => document.documentElement.classList.add("other"));
      await page.waitForFunction(() => window.__calls.filter((c) => c.cmd === "set_theme").length === 3);
      assert.deepEqual(
        (await calls(page, "set_theme")).map((c) => c.args),
        [{ dark: true }, { dark: false }, { dark: false }],
      );
      await page.close();
    });

    it("asks the host nothing outside the desktop host", async () => {
      const page = await open({ theme: "dark" });
      await page.click("#themeToggle");
      assert.deepEqual(await page.evaluate(() => window.__calls), []);
      await page.close();
    });
  });

  describe("links and keys", () => {
    // Clicks a link put into the Markdown body; answers whether the page cancelled the click.
    const click = (page, href) =>
      page.evaluate((h) => {
        const body = document.querySelector("[data-ws-md-body]");
        body.innerHTML = "";
        const a = document.createElement("a");
        a.href = h;
        a.innerHTML = "<span>go</span>";
        body.append(a);
        let cancelled = null;
        const seen = (e) => {
          cancelled = e.defaultPrevented;
          e.preventDefault();
        };
        window.addEventListener("click", seen);
        a.querySelector("span").click();
        window.removeEventListener("click", seen);
        return cancelled;
      }, href);

    it("hands web and mail links to the host, whatever the scheme's case, and leaves others to the page", async () => {
      const page = await open({ desktop: true });
      const results = [];
      for (const href of [
        "https://example.org/a?b=1",
        "HTTPS://EXAMPLE.ORG/",
        "http://x.y",
        "mailto:a@b.c",
        "#section-2",
        "/docs",
        "ftp://x",
      ]) {
        results.push([href, await click(page, href)]);
      }
      assert.deepEqual(results, [
        ["https://example.org/a?b=1", true],
        ["HTTPS://EXAMPLE.ORG/", true],
        ["http://x.y", true],
        ["mailto:a@b.c", true],
        ["#section-2", false],
        ["/docs", false],
        ["ftp://x", false],
      ]);
      assert.deepEqual(
        (await calls(page, "open_external")).map((c) => c.args.url),
        ["https://example.org/a?b=1", "HTTPS://EXAMPLE.ORG/", "http://x.y", "mailto:a@b.c"],
      );
      assert.equal(new URL(page.url()).pathname, "/index.html");
      await page.close();
    });

    it("leaves links alone outside the desktop host", async () => {
      const page = await open();
      assert.equal(await click(page, "https://example.org/"), false);
      await page.close();
    });

    it("reloads through the host on Ctrl+R only, never with Shift or Alt", async () => {
      const page = await open({ desktop: true });
      for (const combo of ["Control+r", "Control+Shift+R", "Control+Alt+r", "r", "Control+R", "Meta+r"]) {
        await page.keyboard.press(combo);
      }
      assert.equal((await calls(page, "reload_app")).length, 3);
      assert.equal(new URL(page.url()).pathname, "/index.html");
      await page.close();
    });

    it("does nothing on Ctrl+R outside the desktop host", async () => {
      const page = await open();
      const prevented = await page.evaluate(() => {
        const e = new KeyboardEvent("keydown", { key: "r", ctrlKey: true, cancelable: true, bubbles: true });
        document.dispatchEvent(e);
        return e.defaultPrevented;
      });
      assert.equal(prevented, false);
      await page.close();
    });
  });

  describe("toasts", () => {
    it("shows one unsupported toast at a time, worded for the desktop host, and removes it after 7 s", async () => {
      const page = await open({ desktop: true, noWithResolvers: true, clock: true });
      const state = () =>
        page.evaluate(() =>
          [...document.querySelectorAll("[data-unsupported-toast]")].map((t) => [
            t.getAttribute("role"),
            t.textContent,
          ]),
        );
      assert.equal(await page.evaluate(() => window.vlxShell.ensureSupported()), false);
      await page.evaluate(() => window.vlxShell.showUnsupportedToast());
      assert.deepEqual(await state(), [
        ["alert", "This system version isn't supported. Update your system to continue."],
      ]);
      await page.clock.runFor(7000);
      await page.evaluate(() =>
        document.querySelector("[data-unsupported-toast]")?.dispatchEvent(new Event("transitionend")),
      );
      assert.deepEqual(await state(), []);
      await page.close();
    });

    it("words the unsupported toast for a browser outside the desktop host, and passes when the runtime is new enough", async () => {
      const old = await open({ noWithResolvers: true });
      assert.equal(await old.evaluate(() => window.vlxShell.ensureSupported()), false);
      assert.equal(
        await old.textContent("[data-unsupported-toast]"),
        "This browser version isn't supported. Update your browser or device software to continue.",
      );
      await old.close();
      const current = await open();
      assert.equal(await current.evaluate(() => window.vlxShell.ensureSupported()), true);
      assert.equal(await current.$("[data-unsupported-toast]"), null);
      await current.close();
    });

    it("puts a message in a toast as text, replaces an older toast at once, and removes it after 6.5 s", async () => {
      const page = await open({ clock: true });
      await page.evaluate(() => window.vlxShell.showToast("first"));
      await page.evaluate(() => window.vlxShell.showToast('<img src=x onerror="window.__bad=1"> file.pdf'));
      const toasts = () =>
        page.evaluate(() =>
          [...document.querySelectorAll(".ws-toast")].map((t) => [
            t.getAttribute("role"),
            t.textContent,
            t.children.length,
          ]),
        );
      assert.deepEqual(await toasts(), [["status", '<img src=x onerror="window.__bad=1"> file.pdf', 0]]);
      await page.clock.runFor(6000);
      assert.equal(await page.evaluate(() => document.querySelector(".ws-toast").style.opacity), "0");
      await page.clock.runFor(500);
      assert.deepEqual(await toasts(), []);
      assert.equal(await page.evaluate(() => window.__bad), undefined);
      await page.close();
    });
  });

  describe("granted files", () => {
    const record = (id, name = "report.pdf", mime = "application/pdf") => ({
      id,
      name,
      size: 8,
      mime,
      url: `/granted/${id}`,
    });

    // Serves each granted file once, as the host's scheme does; a stalled id never answers.
    async function grants(page) {
      const served = new Set();
      await page.route("**/granted/*", (route) => {
        const id = route.request().url().split("/").pop();
        if (id === "stalled") return;
        if (id === "gone" || served.has(id))
          return route.fulfill({ status: 404, contentType: "text/plain", body: "file grant expired" });
        served.add(id);
        return route.fulfill({ status: 200, contentType: "application/pdf", body: "%PDF-1.4" });
      });
    }

    it("reads a picked file once; a second read is refused with the host's words", async () => {
      const page = await open({ desktop: true });
      await grants(page);
      await page.evaluate((r) => (window.__answers.pick_pdf_file = r), record("0"));
      const result = await page.evaluate(async () => {
        const s = window.vlxShell;
        const first = await s.pickPdf();
        const second = await s.pickPdf().then(
          () => "read again",
          (e) => [e.message, s.friendlyReadError(e)],
        );
        return { first: [first.file.name, first.file.type, first.file.size, first.bytes.byteLength], second };
      });
      assert.deepEqual(result, {
        first: ["report.pdf", "application/pdf", 8, 8],
        second: ["file grant expired", "file grant expired"],
      });
      await page.close();
    });

    it("names a file without name or type document.pdf of type application/pdf", async () => {
      const page = await open({ desktop: true });
      await grants(page);
      await page.evaluate((r) => (window.__answers.grant_dropped_pdf = r), record("1", "", ""));
      const file = await page.evaluate(async () => {
        const { file } = await window.vlxShell.grantDroppedPdf("/tmp/a.pdf");
        return [file.name, file.type];
      });
      assert.deepEqual(file, ["document.pdf", "application/pdf"]);
      assert.deepEqual(
        (await calls(page, "grant_dropped_pdf")).map((c) => c.args),
        [{ path: "/tmp/a.pdf" }],
      );
      await page.close();
    });

    it("passes the host's refusal through, and maps each failure to its user text", async () => {
      const page = await open({ desktop: true });
      await page.evaluate(() => (window.__answers.grant_dropped_pdf = { reject: "That doesn't look like a PDF." }));
      const got = await page.evaluate(async () => {
        const s = window.vlxShell;
        const refusal = await s.grantDroppedPdf("/tmp/a.txt").catch((e) => e);
        return [
          refusal,
          ...[
            refusal,
            "That file is over 100MB. Try a smaller PDF.",
            "file is not available yet: x",
            "",
            undefined,
          ].map(s.friendlyReadError),
          s.friendlyReadError(new Error("read timed out; the file may still be downloading from iCloud")),
        ];
      });
      assert.deepEqual(got, [
        "That doesn't look like a PDF.",
        "That doesn't look like a PDF.",
        "That file is over 100MB. Try a smaller PDF.",
        CLOUD_TEXT,
        "Couldn't read this file. Try another PDF.",
        "Couldn't read this file. Try another PDF.",
        CLOUD_TEXT,
      ]);
      await page.close();
    });

    it("gives up on a read that stalls for 20 s with the time-out message", async () => {
      const page = await open({ desktop: true, clock: true });
      await grants(page);
      await page.evaluate((r) => (window.__answers.pick_pdf_file = r), record("stalled"));
      const requested = page.waitForRequest("**/granted/stalled");
      await page.evaluate(() => {
        window.__outcome = "pending";
        window.vlxShell.pickPdf().then(
          () => (window.__outcome = "read"),
          (e) => (window.__outcome = [e.message, window.vlxShell.friendlyReadError(e)]),
        );
      });
      await requested;
      await page.clock.runFor(19000);
      assert.equal(await page.evaluate(() => window.__outcome), "pending");
      await page.clock.runFor(1000);
      await page.waitForFunction(() => window.__outcome !== "pending");
      assert.deepEqual(await page.evaluate(() => window.__outcome), [
        "read timed out; the file may still be downloading from iCloud",
        CLOUD_TEXT,
      ]);
      await page.close();
    });

    it("takes the pending opens in order, skipping one that cannot be read", async () => {
      const page = await open({ desktop: true });
      await grants(page);
      await page.evaluate(
        (records) => (window.__answers.take_pending_opens = records),
        [record("a", "a.pdf"), record("gone", "b.pdf"), record("c", "c.pdf")],
      );
      const names = await page.evaluate(async () => (await window.vlxShell.takePendingOpens()).map((o) => o.file.name));
      assert.deepEqual(names, ["a.pdf", "c.pdf"]);
      await page.close();
    });

    it("answers empty values and attaches no listener outside the desktop host", async () => {
      const page = await open();
      const got = await page.evaluate(async () => {
        const s = window.vlxShell;
        s.watchDragDrop({ onDrop() {} });
        s.onOpenRequest(() => {});
        s.openExternal("https://example.org");
        return [
          s.isDesktop(),
          await s.pickPdf(),
          await s.grantDroppedPdf("/a.pdf"),
          await s.takePendingOpens(),
          Object.keys(window.__listeners),
        ];
      });
      assert.deepEqual(got, [false, null, null, [], []]);
      await page.close();
    });

    it("hears window drags and open requests from the host", async () => {
      const page = await open({ desktop: true });
      const heard = await page.evaluate(async () => {
        const s = window.vlxShell;
        const heard = [];
        s.watchDragDrop({
          onEnter: () => heard.push("enter"),
          onLeave: () => heard.push("leave"),
          onDrop: (p) => heard.push(p),
        });
        s.onOpenRequest((...args) => heard.push(["open", args.length]));
        await new Promise((r) => setTimeout(r, 0));
        window.__fire("vlx://drag-enter", { paths: [] });
        window.__fire("vlx://drag-leave", null);
        window.__fire("vlx://drag-drop", { paths: ["/a b.pdf", "/c.txt"] });
        window.__fire("vlx://drag-drop", null);
        window.__fire("vlx://open-request", null);
        s.openExternal("mailto:x@y.z");
        return heard;
      });
      assert.deepEqual(heard, ["enter", "leave", "leave", ["/a b.pdf", "/c.txt"], "leave", [], ["open", 0]]);
      assert.deepEqual(
        (await calls(page, "open_external")).map((c) => c.args),
        [{ url: "mailto:x@y.z" }],
      );
      await page.close();
    });
  });

  describe("a rendered document", () => {
    const DOC = [
      "# Remote things",
      "",
      "![logo](https://example.org/logo.png) and ![local](/logo.png) and ![proto](//example.org/p.png)",
      "",
      "![chart](https://example.org/chart.png)",
      "",
      "*Figure 1: remote*",
      "",
      '<img src="https://example.org/raw.png" onerror="window.__bad=1"> <script>window.__bad=2</script>',
      "",
      "See [the site](https://example.org/) and https://example.org/bare and <mailto:a@example.org>.",
      "",
      "$$\\includegraphics{https://example.org/tex.png} \\href{https://example.org}{x}$$",
      "",
      "Inline $x^2$ math and an own image: ![ok](data:image/gif;base64,R0lGODlhAQABAAAAACw=)",
      "",
      "| a | b |",
      "|---|---|",
      "| ![c](https://example.org/cell.png) | 1 |",
    ].join("\n");

    it("requests nothing off the page's origin, and the page refuses any image from elsewhere", async () => {
      const page = await open();
      offOrigin.length = 0;
      const got = await page.evaluate(async (md) => {
        await new Promise((r) => (window.katex ? r() : addEventListener("load", r)));
        const violations = [];
        document.addEventListener("securitypolicyviolation", (e) => violations.push(e.blockedURI));
        document.querySelector("[data-ws-empty]").hidden = true;
        document.querySelector("[data-ws-body]").hidden = false;
        const body = document.querySelector("[data-ws-md-body]");
        body.innerHTML = window.vlxShell.renderMarkdown(md);
        // Markup that no renderer wrote: the page's own policy still stops it.
        const stray = document.createElement("img");
        stray.src = "https://example.org/stray.png";
        body.append(stray);
        await new Promise((r) => setTimeout(r, 800));
        return {
          images: [...body.querySelectorAll("img.md-img")].map((i) => i.getAttribute("src").slice(0, 10)),
          placeholders: [...body.querySelectorAll(".md-img-ph")].map((p) => p.textContent),
          math: [body.querySelectorAll(".md-eq .katex-display").length, body.querySelectorAll("p .katex").length],
          mathLinks: body.querySelectorAll(".katex a, .katex img").length,
          rawShownAsText: body.textContent.includes('<img src="https://example.org/raw.png"'),
          scripts: body.querySelectorAll("script").length,
          bad: window.__bad,
          violations,
        };
      }, DOC);
      assert.deepEqual(got, {
        images: ["data:image"],
        placeholders: ["[image: logo]", "[image: local]", "[image: proto]", "[image: chart]", "[image: c]"],
        math: [1, 1],
        mathLinks: 0,
        rawShownAsText: true,
        scripts: 0,
        bad: undefined,
        violations: ["https://example.org/stray.png"],
      });
      assert.deepEqual(offOrigin, []);
      await page.close();
    });
  });
});
