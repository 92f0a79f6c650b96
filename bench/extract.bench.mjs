// Page extraction against the PDF.js floor on a 200-page text document, both from one run:
// the floor opens the file and reads every page's text content and operator list; extraction
// runs `extractPages` with images off. The two alternate a few times and the medians are
// printed, since other work on the machine shifts single timings. Prints figures only.
import { existsSync } from "node:fs";
import { mkdir, readFile } from "node:fs/promises";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";
import { writeTextDocument } from "../tests/fixtures/gen/extract.mjs";
import { loadEngine } from "../tools/dump-pages.mjs";

const OUT = join(dirname(fileURLToPath(import.meta.url)), "out");
const FILE = join(OUT, "text-200.pdf");
const PAGES = 200;
const WARM_PAGES = 5;
const ROUNDS = 3;

async function floor(engine, bytes, pages) {
  const doc = await engine.loadDoc(bytes);
  for (let n = 1; n <= pages; n++) {
    const page = await doc.getPage(n);
    await page.getTextContent();
    await page.getOperatorList();
    page.cleanup();
  }
  await doc.destroy();
}

async function extraction(engine, bytes, pages) {
  const doc = await engine.loadDoc(bytes);
  await engine.extractPages(doc, pages, { images: false });
  await doc.destroy();
}

function median(values) {
  return [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
}

async function timed(fn) {
  const t0 = performance.now();
  await fn();
  return performance.now() - t0;
}

export default async function bench() {
  await mkdir(OUT, { recursive: true });
  if (!existsSync(FILE)) await writeTextDocument(FILE, { pages: PAGES, lines: 50, columns: 2 });
  const bytes = new Uint8Array(await readFile(FILE));
  const engine = await loadEngine();
  await engine.warmPdf();
  await floor(engine, bytes, WARM_PAGES);
  await extraction(engine, bytes, WARM_PAGES);
  const floors = [];
  const extractions = [];
  for (let r = 0; r < ROUNDS; r++) {
    floors.push((await timed(() => floor(engine, bytes, PAGES))) / PAGES);
    extractions.push((await timed(() => extraction(engine, bytes, PAGES))) / PAGES);
  }
  const floorMs = median(floors);
  const extractMs = median(extractions);
  console.log(`pdf.js floor (open + text content + operator list): ${floorMs.toFixed(2)} ms/page`);
  console.log(`extractPages, images off: ${extractMs.toFixed(2)} ms/page`);
  console.log(`ratio: ${(extractMs / floorMs).toFixed(2)}x`);
}
