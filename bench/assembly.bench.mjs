// Markdown assembly against the PDF.js floor on the 200-page text document, both from one run:
// the preparation (furniture, gutter, matrix columns and page lines), the classification,
// footnote, table and structure passes after it, and the whole `buildMarkdown`, each over page
// records extracted beforehand. Then `buildMarkdown` over one tall page of mixed content at several
// line counts, so how the time grows with the lines of one page shows. Prints figures only.
import { loadEngine } from "../tools/dump-pages.mjs";
import { importTs } from "../tools/lib/engine.mjs";
import { pdfjsFloor, textDocumentBytes, timed } from "./lib.mjs";

const ROUNDS = 3;
const LARGE_PAGE_LINES = [5_000, 10_000, 20_000, 40_000];

export default async function bench() {
  const bytes = await textDocumentBytes();
  const engine = await loadEngine();
  const { buildMarkdown, classifyDocument, prepareDocument } = await importTs("app/engine/markdown/build-markdown.ts");
  const { tallPage } = await importTs("app/engine/markdown/large-page.testkit.ts");

  const doc = await engine.loadDoc(bytes);
  const { pages } = await engine.extractPages(doc, doc.numPages, { images: false });
  await doc.destroy();

  // The assembly prunes the records it is given; every round starts from fresh copies.
  const fresh = () => pages.map((p) => ({ ...p, items: [...p.items] }));
  buildMarkdown(fresh());
  await pdfjsFloor(engine, bytes);

  const floor = (await timed(() => pdfjsFloor(engine, bytes))) / pages.length;
  let prep = 0;
  let classified = 0;
  let whole = 0;
  for (let r = 0; r < ROUNDS; r++) {
    let recs = fresh();
    prep += await timed(() => prepareDocument(recs));
    recs = fresh();
    classified += await timed(() => classifyDocument(recs));
    recs = fresh();
    whole += await timed(() => buildMarkdown(recs));
  }
  const per = (ms) => ms / ROUNDS / pages.length;
  const passes = Math.max(0, per(classified) - per(prep));
  console.log(`document: ${pages.length} pages`);
  console.log(`pdf.js floor (open + text content + operator list): ${floor.toFixed(2)} ms/page`);
  console.log(`preparation (furniture, gutter, matrix, page lines): ${per(prep).toFixed(2)} ms/page`);
  console.log(`classification, footnote, table and structure passes: ${passes.toFixed(2)} ms/page`);
  console.log(`passes / floor: ${(passes / floor).toFixed(2)}x`);
  console.log(`buildMarkdown: ${per(whole).toFixed(2)} ms/page (${(per(whole) / floor).toFixed(2)}x the floor)`);

  console.log("one tall page (headings, paragraphs, lists, tables, code, figures, links):");
  let prevMs = 0;
  let prevLines = 0;
  for (const lines of LARGE_PAGE_LINES) {
    const page = tallPage(lines);
    const ms = await timed(() => buildMarkdown([page]));
    const growth = prevMs > 0 ? `, ${(ms / prevMs).toFixed(2)}x the time for ${lines / prevLines}x the lines` : "";
    console.log(
      `  ${lines} lines: ${ms.toFixed(0)} ms (${((ms / lines) * 1000).toFixed(0)} ms per 1000 lines${growth})`,
    );
    prevMs = ms;
    prevLines = lines;
  }
}
