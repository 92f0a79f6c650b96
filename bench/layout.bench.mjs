// Page line layout against the PDF.js floor on a 200-page text document, both from one run:
// the floor opens the file and reads every page's text content and operator list; the layout
// runs the document-wide detectors and `buildPageLines` over page records extracted beforehand.
// Prints figures only.
import { loadEngine } from "../tools/dump-pages.mjs";
import { importTs } from "../tools/lib/engine.mjs";
import { pdfjsFloor, textDocumentBytes, timed } from "./lib.mjs";

const LAYOUT_ROUNDS = 5;

export default async function bench() {
  const bytes = await textDocumentBytes();
  const engine = await loadEngine();
  const { buildPageLines } = await importTs("app/engine/layout/page-lines.ts");
  const { detectDocGutter } = await importTs("app/engine/layout/gutters.ts");
  const { detectDocMatrixColumns } = await importTs("app/engine/layout/special-sheets.ts");

  const doc = await engine.loadDoc(bytes);
  const { pages } = await engine.extractPages(doc, doc.numPages, { images: false });
  await doc.destroy();
  const items = pages.reduce((n, p) => n + p.items.length, 0);

  // the layout's page flags are set in place; every round starts from fresh copies
  const fresh = () => pages.map((p) => ({ ...p }));
  const warm = fresh();
  const warmGutter = detectDocGutter(warm);
  for (const p of warm) buildPageLines(p, warmGutter, detectDocMatrixColumns(warm));
  await pdfjsFloor(engine, bytes);

  const floor = (await timed(() => pdfjsFloor(engine, bytes))) / pages.length;
  let docWide = 0;
  let perPage = 0;
  for (let r = 0; r < LAYOUT_ROUNDS; r++) {
    const recs = fresh();
    let gutter;
    let matrix;
    docWide += await timed(() => {
      gutter = detectDocGutter(recs);
      matrix = detectDocMatrixColumns(recs);
    });
    perPage += await timed(() => {
      for (const p of recs) buildPageLines(p, gutter, matrix);
    });
  }
  const docMs = docWide / LAYOUT_ROUNDS / pages.length;
  const pageMs = perPage / LAYOUT_ROUNDS / pages.length;
  console.log(`document: ${pages.length} pages, ${(items / pages.length).toFixed(0)} items/page`);
  console.log(`pdf.js floor (open + text content + operator list): ${floor.toFixed(2)} ms/page`);
  console.log(`document gutter + matrix columns: ${docMs.toFixed(2)} ms/page`);
  console.log(`buildPageLines: ${pageMs.toFixed(2)} ms/page`);
  console.log(`layout / floor: ${((docMs + pageMs) / floor).toFixed(2)}x`);
}
