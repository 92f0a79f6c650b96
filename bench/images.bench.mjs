// Images: the whole conversion (images on, OCR off) of an own-written 18-page manual repeated
// ten times, through tools/convert.mjs as a user runs it, and again without images, next to a
// Java converter that writes the same document's Markdown and images, run in the same session;
// and the preview pane's longest task on the page's thread while a 17-page document is drawn
// and scrolled through.
// Figures only. Pass --manual FILE.pdf to time another PDF the same way, and --runs N for N
// side-by-side runs with the median and spread of their ratios.
import { spawnSync } from "node:child_process";
import { existsSync } from "node:fs";
import { mkdtemp, readFile, readdir, rm } from "node:fs/promises";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { PDFDocument } from "pdf-lib";
import { fakeHost, launchBrowser, serveStatic, blockOffOrigin } from "../tests/browser/harness.mjs";
import { ROOT } from "../tools/lib/engine.mjs";
import { OUT } from "./lib.mjs";
import { MANUAL_REPEATS, manualPdfs } from "./manual/make-manual.mjs";

const PEER_JAR = join(ROOT, "node_modules/@opendataloader/pdf/lib/opendataloader-pdf-cli.jar");
const PREVIEW_PAGES = 17;
const LONG_TASK_MS = 100;
const APP = join(ROOT, "build/bench-app");

function wallMs(cmd, args) {
  const t0 = performance.now();
  const r = spawnSync(cmd, args, { cwd: ROOT, encoding: "utf8", maxBuffer: 1 << 28 });
  return { ms: performance.now() - t0, status: r.status, error: r.error, stderr: r.stderr };
}

async function countFiles(dir, test) {
  let n = 0;
  for (const e of await readdir(dir, { withFileTypes: true })) {
    if (e.isDirectory()) n += await countFiles(join(dir, e.name), test);
    else if (test(e.name)) n++;
  }
  return n;
}

function javaMissing() {
  const r = spawnSync("java", ["-version"], { encoding: "utf8" });
  return r.error !== undefined || r.status !== 0;
}

/** Ours and the peer on one PDF, one after the other in this run; answers the ratio when both ran. */
async function conversionSideBySide(pdf, label, withText = true) {
  const work = await mkdtemp(join(tmpdir(), "vlx-bench-images-"));
  try {
    const ours = wallMs(process.execPath, ["tools/convert.mjs", pdf, "--no-ocr", "-o", join(work, "ours/out.md")]);
    if (ours.status !== 0) throw new Error(`convert.mjs failed: ${ours.stderr}`);
    const ourImages = await countFiles(join(work, "ours"), (f) => f.endsWith(".png"));
    // The same conversion without images tells what the images themselves cost.
    const text = withText ? wallMs(process.execPath, ["tools/convert.mjs", pdf, "--no-ocr", "--no-images"]) : null;
    console.log(`${label}`);
    console.log(
      `  ours, tools/convert.mjs --no-ocr (browser start included): ${(ours.ms / 1000).toFixed(2)} s, ${ourImages} images`,
    );
    if (text?.status === 0) {
      console.log(
        `  ours without images (--no-images): ${(text.ms / 1000).toFixed(2)} s; the images add ${((ours.ms - text.ms) / 1000).toFixed(2)} s`,
      );
    }
    if (javaMissing()) {
      console.log("  opendataloader: skipped, no java (apt-get install openjdk-17-jre-headless)");
      return;
    }
    if (!existsSync(PEER_JAR)) {
      console.log("  opendataloader: skipped, its npm package @opendataloader/pdf is not installed");
      return;
    }
    const peer = wallMs("java", ["-jar", PEER_JAR, "--format", "markdown", "--no-json", "-o", join(work, "peer"), pdf]);
    if (peer.status !== 0) {
      console.log(`  opendataloader: failed (${peer.error ?? peer.stderr.trim().split("\n").pop()})`);
      return;
    }
    const peerImages = await countFiles(join(work, "peer"), (f) => /\.(png|jpe?g)$/i.test(f));
    console.log(`  opendataloader --format markdown --no-json: ${(peer.ms / 1000).toFixed(2)} s, ${peerImages} images`);
    console.log(`  ratio ours / opendataloader: ${(ours.ms / peer.ms).toFixed(2)}`);
    return ours.ms / peer.ms;
  } finally {
    await rm(work, { recursive: true, force: true });
  }
}

/** The first `pages` pages of a PDF. */
async function firstPages(bytes, pages) {
  const src = await PDFDocument.load(bytes);
  const out = await PDFDocument.create();
  const indices = src.getPageIndices().slice(0, pages);
  for (const p of await out.copyPages(src, indices)) out.addPage(p);
  return Buffer.from(await out.save());
}

/** The longest task on the page's thread while the preview draws every page of `pdf` in turn. */
async function previewLongestTask(pdf) {
  const build = spawnSync(
    process.execPath,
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
  if (build.status !== 0) throw new Error(build.stderr || build.stdout);
  const server = await serveStatic([APP]);
  const browser = await launchBrowser();
  try {
    await blockOffOrigin(browser.context, server.origin);
    const page = await browser.context.newPage();
    await page.setViewportSize({ width: 1280, height: 860 });
    await page.addInitScript(fakeHost, { desktop: false });
    await page.addInitScript(() => {
      window.__longTasks = [];
      new PerformanceObserver((list) => {
        for (const e of list.getEntries()) window.__longTasks.push(e.duration);
      }).observe({ type: "longtask", buffered: true });
    });
    await page.goto(`${server.origin}/index.html`);
    await page.waitForFunction(() => window.vxWorkspace !== undefined);
    await page.setInputFiles("input[data-file]", { name: "manual.pdf", mimeType: "application/pdf", buffer: pdf });
    await page.waitForSelector(".ws-pdf-page canvas.ws-pdf-canvas", { timeout: 120000 });
    await page.waitForSelector(".ws-pdf-page[data-text-rendered='1']", { timeout: 60000 });
    await page.evaluate(() => new Promise((r) => setTimeout(r, 1000)));
    const opening = await page.evaluate(() => window.__longTasks.splice(0));
    // From here on the page's thread runs only the preview, drawing one page after another.
    const pages = await page.evaluate(() => document.querySelectorAll(".ws-pdf-page").length);
    for (let n = 1; n <= pages; n++) {
      await page.evaluate((k) => document.querySelector(`.ws-pdf-page[data-page="${k}"]`).scrollIntoView(), n);
      await page.waitForSelector(`.ws-pdf-page[data-page="${n}"] canvas.ws-pdf-canvas`, { timeout: 60000 });
      await page.waitForSelector(`.ws-pdf-page[data-page="${n}"][data-text-rendered="1"]`, { timeout: 60000 });
    }
    await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => setTimeout(r, 300))));
    const tasks = await page.evaluate(() => window.__longTasks);
    const longest = tasks.length ? Math.max(...tasks) : 0;
    const over = tasks.filter((t) => t > LONG_TASK_MS).length;
    console.log(`preview of a ${pages}-page document, every page drawn in turn, in Chromium`);
    const openLongest = opening.length ? Math.max(...opening) : 0;
    console.log(
      `  while the document opened (conversion, panes, first pages): longest task ${openLongest.toFixed(0)} ms`,
    );
    console.log(
      `  scrolling through: longest task on the page's thread: ${longest.toFixed(0)} ms; tasks over ${LONG_TASK_MS} ms: ${over}`,
    );
  } finally {
    await browser.close();
    await server.close();
  }
}

/** `runs` side-by-side runs, ours and the peer alternating, with the spread of their ratios. */
async function repeatedSideBySide(pdf, label, runs) {
  const ratios = [];
  for (let k = 1; k <= runs; k++) {
    const ratio = await conversionSideBySide(pdf, runs > 1 ? `${label}, run ${k} of ${runs}` : label, k === 1);
    if (ratio !== undefined) ratios.push(ratio);
  }
  if (ratios.length < 2) return;
  const sorted = [...ratios].sort((a, b) => a - b);
  const mid = sorted.length / 2;
  const median = sorted.length % 2 ? sorted[Math.floor(mid)] : (sorted[mid - 1] + sorted[mid]) / 2;
  console.log(`  ratios: ${ratios.map((r) => r.toFixed(2)).join(" ")}`);
  console.log(
    `  median ${median.toFixed(2)}, from ${sorted[0].toFixed(2)} to ${sorted.at(-1).toFixed(2)}; ${ratios.filter((r) => r <= 1).length} of ${ratios.length} at most 1.00`,
  );
}

export default async function (args = []) {
  const at = args.indexOf("--manual");
  const runsAt = args.indexOf("--runs");
  const runs = runsAt >= 0 ? Math.max(1, Number.parseInt(args[runsAt + 1], 10) || 1) : 1;
  if (at >= 0 && args[at + 1]) {
    await repeatedSideBySide(args[at + 1], args[at + 1], runs);
    return;
  }
  const { single, repeated } = await manualPdfs(OUT);
  await repeatedSideBySide(
    repeated,
    `the 18-page manual repeated ${MANUAL_REPEATS} times (raster and vector figures)`,
    runs,
  );
  await previewLongestTask(await firstPages(await readFile(single), PREVIEW_PAGES));
}
