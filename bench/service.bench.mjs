// The conversion service in Chromium, through the converter facade and the engine's module
// worker: the whole conversion of the 200-page text document next to the PDF.js floor of the
// same run, the same on a generated document of figures and tables, and OCR of a generated image-only document next to the kit's raw time on the same
// renders, with the first OCR start, and the peak memory of a 300-page conversion. Prints
// figures only.
import { spawnSync } from "node:child_process";
import { readFile, readdir } from "node:fs/promises";
import { join } from "node:path";
import { PDFDocument } from "pdf-lib";
import { blockOffOrigin, launchBrowser, serveStatic } from "../tests/browser/harness.mjs";
import { ROOT } from "../tools/lib/engine.mjs";
import { OUT, textDocumentBytes } from "./lib.mjs";
import { writeTextDocument } from "../tests/fixtures/gen/extract.mjs";
import { FIGURES } from "../tests/fixtures/gen/figures.mjs";
import { TABLES_FILE } from "../tests/fixtures/gen/tables.mjs";

const OCR_PAGES = 3;
const MEMORY_DOC_PAGES = 300;
const SAMPLE_MS = 200;

/** Resident memory of every process of the browser whose profile is `profile`, in bytes. */
async function browserRss(profile) {
  let total = 0;
  for (const pid of await readdir("/proc")) {
    if (!/^\d+$/.test(pid)) continue;
    try {
      const cmd = await readFile(`/proc/${pid}/cmdline`, "utf8");
      if (!cmd.includes(profile)) continue;
      const rss = /VmRSS:\s+(\d+) kB/.exec(await readFile(`/proc/${pid}/status`, "utf8"));
      if (rss) total += Number(rss[1]) * 1024;
    } catch {
      /* the process ended while it was read */
    }
  }
  return total;
}
const BUILD_DIR = join(ROOT, "build/convert-tool");
const FIXTURES = join(ROOT, "tests/fixtures/out");

/** The generated figures and tables documents, one after the other, as one PDF. */
async function figuresAndTablesDocument() {
  const doc = await PDFDocument.create();
  for (const file of [FIGURES.file, TABLES_FILE]) {
    const src = await PDFDocument.load(await readFile(join(FIXTURES, file)));
    for (const p of await doc.copyPages(src, src.getPageIndices())) doc.addPage(p);
  }
  return Buffer.from(await doc.save());
}

/** The floor and the whole conversion (images on, OCR off) of the document `page` serves. */
async function floorAndWhole(page, label) {
  await convertMs(page, { ocr: false, maxPages: 5 });
  const floor = await page.evaluate(() => window.pdfFloor());
  const whole = await convertMs(page, { ocr: false });
  const perFloor = floor.ms / floor.pages;
  const perPage = whole / floor.pages;
  console.log(`${label}: ${floor.pages} pages, in Chromium`);
  console.log(`  pdf.js floor (open + text content + operator list): ${perFloor.toFixed(2)} ms/page`);
  console.log(
    `  whole conversion through the worker: ${perPage.toFixed(2)} ms/page (${(perPage / perFloor).toFixed(2)}x the floor)`,
  );
}

async function imageOnlyDocument(context) {
  const shot = await context.newPage();
  await shot.setViewportSize({ width: 1224, height: 1584 });
  const doc = await PDFDocument.create();
  for (let n = 1; n <= OCR_PAGES; n++) {
    const para = `Page ${n} of a scanned report. The quick brown fox jumps over the lazy dog while the clocks strike ${n + 10}. `;
    await shot.setContent(
      `<body style="margin:0;background:#fff"><div style="padding:120px;font:28px/1.6 serif">${`<p>${para}</p>`.repeat(4)}</div></body>`,
    );
    const png = await doc.embedPng(await shot.screenshot({ type: "png" }));
    doc.addPage([612, 792]).drawImage(png, { x: 0, y: 0, width: 612, height: 792 });
  }
  await shot.close();
  return Buffer.from(await doc.save());
}

/** A fresh page over `bytes` served as /input.pdf. */
async function pageFor(browser, origin, bytes) {
  const page = await browser.context.newPage();
  await page.route(`${origin}/input.pdf`, (route) =>
    route.fulfill({ status: 200, contentType: "application/pdf", body: bytes }),
  );
  await page.goto(`${origin}/index.html`);
  await page.waitForFunction(() => typeof window.convertInput === "function");
  return page;
}

async function convertMs(page, options) {
  return page.evaluate(async (o) => {
    const t0 = performance.now();
    const out = await window.convertInput(o, false);
    if (out.error) throw new Error(out.error.message);
    return performance.now() - t0;
  }, options);
}

export default async function bench() {
  const build = spawnSync(
    process.execPath,
    [join(ROOT, "node_modules/vite/bin/vite.js"), "build", "-c", join(ROOT, "tools/convert-page/vite.config.ts")],
    { cwd: ROOT, encoding: "utf8" },
  );
  if (build.status !== 0) throw new Error(build.stderr || build.stdout);
  const server = await serveStatic([BUILD_DIR]);
  const browser = await launchBrowser();
  try {
    await blockOffOrigin(browser.context, server.origin);
    const text = Buffer.from(await textDocumentBytes());
    const page = await pageFor(browser, server.origin, text);
    await floorAndWhole(page, "text document");
    await page.close();
    const mixed = await pageFor(browser, server.origin, await figuresAndTablesDocument());
    await floorAndWhole(mixed, "figures and tables document");
    await mixed.close();

    const bigPath = join(OUT, `text-${MEMORY_DOC_PAGES}.pdf`);
    await writeTextDocument(bigPath, { pages: MEMORY_DOC_PAGES, lines: 50, columns: 2 });
    const big = await pageFor(browser, server.origin, await readFile(bigPath));
    const idle = await browserRss(browser.profile);
    let peak = idle;
    const sampler = setInterval(async () => {
      peak = Math.max(peak, await browserRss(browser.profile));
    }, SAMPLE_MS);
    await convertMs(big, { ocr: false });
    clearInterval(sampler);
    const mib = (b) => (b / 1048576).toFixed(0);
    console.log(
      `${MEMORY_DOC_PAGES}-page conversion: peak resident memory of Chromium's processes ${mib(peak)} MiB (${mib(idle)} MiB before)`,
    );
    await big.close();

    const scanned = await imageOnlyDocument(browser.context);
    const raw = await (await pageFor(browser, server.origin, scanned)).evaluate(() => window.ocrRaw());
    const ocrPage = await pageFor(browser, server.origin, scanned);
    const ocr = await convertMs(ocrPage, {});
    console.log(`OCR document: ${raw.pages} image-only pages`);
    console.log(`first OCR start (models loaded, sessions made): ${(raw.startMs / 1000).toFixed(2)} s`);
    console.log(`OCR kit alone on the same renders: ${(raw.readMs / raw.pages).toFixed(0)} ms/page`);
    console.log(
      `whole conversion with OCR through the worker, engine start included: ${(ocr / raw.pages).toFixed(0)} ms/page (${(ocr / (raw.startMs + raw.readMs)).toFixed(2)}x start + kit)`,
    );
  } finally {
    await browser.close();
    await server.close();
  }
}
