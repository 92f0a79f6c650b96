// Page extraction against the PDF.js floor on a 200-page text document, both from one run:
// the floor opens the file and reads every page's text content and operator list; extraction
// runs `extractPages` with images off. The two alternate a few times and the medians are
// printed, since other work on the machine shifts single timings. Prints figures only.
import { loadEngine } from "../tools/dump-pages.mjs";
import { TEXT_DOC_PAGES as PAGES, median, pdfjsFloor as floor, textDocumentBytes, timed } from "./lib.mjs";

const WARM_PAGES = 5;
const ROUNDS = 3;

async function extraction(engine, bytes, pages) {
  const doc = await engine.loadDoc(bytes);
  await engine.extractPages(doc, pages, { images: false });
  await doc.destroy();
}

export default async function bench() {
  const bytes = await textDocumentBytes();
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
