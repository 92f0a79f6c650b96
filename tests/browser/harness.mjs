// Shared set-up for browser tests: a loopback static server over a built folder and
// Debian's Chromium driven by playwright-core. No browser is ever downloaded.
import { spawnSync } from "node:child_process";
import { createServer } from "node:http";
import { mkdtemp, readFile, rm, stat } from "node:fs/promises";
import { dirname, extname, join, normalize, resolve, sep } from "node:path";
import { fileURLToPath } from "node:url";
import { tmpdir } from "node:os";
import { chromium } from "playwright-core";

export const ROOT = join(dirname(fileURLToPath(import.meta.url)), "../..");
/** Where the test pages are built. */
export const TEST_PAGES = join(ROOT, "build/test-pages");

/**
 * Builds the test pages once: the runner builds them before the files run side by side and says
 * so in the environment; a file run on its own builds them itself.
 */
export function buildTestPages() {
  if (process.env.VLX_TEST_PAGES_BUILT === "1") return { status: 0 };
  const build = spawnSync(
    process.execPath,
    [join(ROOT, "node_modules/vite/bin/vite.js"), "build", "-c", "tests/browser/pages/vite.config.ts"],
    { cwd: ROOT, encoding: "utf8" },
  );
  return { status: build.status, output: build.stderr || build.stdout };
}

export const CHROMIUM = process.env.VLX_CHROMIUM ?? "/usr/bin/chromium";
export const CHROMIUM_ARGS = [
  "--no-sandbox",
  "--disable-gpu",
  "--disable-quic",
  "--disable-background-networking",
  "--disable-component-update",
  "--disable-sync",
  "--no-first-run",
];

const TYPES = {
  ".html": "text/html; charset=utf-8",
  ".js": "text/javascript",
  ".mjs": "text/javascript",
  ".css": "text/css",
  ".json": "application/json",
  ".wasm": "application/wasm",
  ".pdf": "application/pdf",
  ".png": "image/png",
  ".svg": "image/svg+xml",
  ".woff2": "font/woff2",
  ".woff": "font/woff",
  ".ttf": "font/ttf",
  ".pfb": "application/octet-stream",
  ".bcmap": "application/octet-stream",
  ".onnx": "application/octet-stream",
  ".ort": "application/octet-stream",
  ".txt": "text/plain; charset=utf-8",
};

/** Serves `roots` (first match wins) on 127.0.0.1; resolves to { origin, close }. */
export async function serveStatic(roots) {
  const dirs = (Array.isArray(roots) ? roots : [roots]).map((r) => resolve(r));
  const server = createServer(async (req, res) => {
    const path = decodeURIComponent(new URL(req.url ?? "/", "http://x").pathname);
    for (const dir of dirs) {
      let file = normalize(join(dir, path));
      if (file !== dir && !file.startsWith(dir + sep)) break;
      try {
        if ((await stat(file)).isDirectory()) file = join(file, "index.html");
        const body = await readFile(file);
        res.writeHead(200, { "Content-Type": TYPES[extname(file)] ?? "application/octet-stream" });
        res.end(body);
        return;
      } catch {
        /* try the next root */
      }
    }
    res.writeHead(404).end("not found");
  });
  await new Promise((ok) => server.listen(0, "127.0.0.1", ok));
  const { port } = server.address();
  return { origin: `http://127.0.0.1:${port}`, close: () => new Promise((ok) => server.close(ok)) };
}

/** Launches headless Chromium with a fresh profile; `close()` removes the profile too. */
export async function launchBrowser() {
  const profile = await mkdtemp(join(tmpdir(), "vlx-chromium-"));
  const context = await chromium.launchPersistentContext(profile, {
    executablePath: CHROMIUM,
    headless: true,
    args: CHROMIUM_ARGS,
  });
  return {
    context,
    /** the profile folder; its path in a process's command line tells this browser's processes */
    profile,
    async close() {
      await context.close();
      await rm(profile, { recursive: true, force: true });
    },
  };
}

/** Fails every request that leaves `origin`, so a test sees any off-origin fetch as an error. */
export async function blockOffOrigin(context, origin, seen = []) {
  await context.route("**/*", (route) => {
    const url = route.request().url();
    if (url.startsWith(origin + "/") || url.startsWith("data:") || url.startsWith("blob:")) return route.continue();
    seen.push(url);
    return route.abort();
  });
  return seen;
}

/** A picture under the text: enough colour that a recovered page keeps its scan as an image. */
const COLOUR_PICTURE =
  '<div style="margin:0 120px;height:360px;background:linear-gradient(90deg,#d33,#3a3,#36c)"></div>';

/**
 * A PDF whose pages hold only a picture of text, one page per list of lines, printed by Chromium.
 * A `colour` scan carries a coloured picture under its text.
 */
export async function imageOnlyPdf(context, pages, { colour = false } = {}) {
  // Loaded here: the converter tool shares this harness and makes no PDF.
  const { PDFDocument } = await import("pdf-lib");
  const shot = await context.newPage();
  await shot.setViewportSize({ width: 1224, height: 1584 });
  const doc = await PDFDocument.create();
  for (const lines of pages) {
    await shot.setContent(
      `<body style="margin:0;background:#fff"><div style="padding:160px 120px;font:56px/2 sans-serif;color:#111">${lines.map((l) => `<p>${l}</p>`).join("")}</div>${colour ? COLOUR_PICTURE : ""}</body>`,
    );
    const png = await shot.screenshot({ type: "png" });
    doc.addPage([612, 792]).drawImage(await doc.embedPng(png), { x: 0, y: 0, width: 612, height: 792 });
  }
  await shot.close();
  return doc.save();
}

// The host's page API as the page sees it: invoke answers from window.__answers (a value, a
// function of the arguments, or {reject: text}); listeners can be fired with window.__fire.
export function fakeHost({ desktop, theme, storageFails, noWithResolvers }) {
  if (noWithResolvers) delete Promise.withResolvers;
  if (storageFails) {
    Object.defineProperty(window, "localStorage", {
      get() {
        throw new Error("storage blocked");
      },
    });
  } else {
    localStorage.clear();
    if (theme) localStorage.setItem("theme", theme);
  }
  window.__calls = [];
  window.__answers = {};
  window.__listeners = {};
  window.__fire = (name, payload) => (window.__listeners[name] || []).forEach((cb) => cb({ event: name, payload }));
  if (!desktop) return;
  window.__VLX_DESKTOP__ = true;
  window.__VLX_BRIDGE__ = {
    core: {
      invoke(cmd, args) {
        window.__calls.push({ cmd, args });
        const a = window.__answers[cmd];
        if (typeof a === "function") return Promise.resolve().then(() => a(args));
        if (a && typeof a === "object" && "reject" in a) return Promise.reject(a.reject);
        return Promise.resolve(a === undefined ? null : a);
      },
    },
    event: {
      listen(name, cb) {
        (window.__listeners[name] ||= []).push(cb);
        return Promise.resolve(() => {});
      },
    },
  };
}
