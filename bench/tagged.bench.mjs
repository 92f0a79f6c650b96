// The tagged path against the PDF.js floor on a generated tagged document of 200+ pages, both from
// one run: reading the pages' structure trees, then the assessment, the walk and the coverage guard
// over page records extracted beforehand. Prints figures only.
import { existsSync } from "node:fs";
import { mkdir, readFile } from "node:fs/promises";
import { join } from "node:path";
import { loadEngine } from "../tools/dump-pages.mjs";
import { importTs } from "../tools/lib/engine.mjs";
import { printHtml } from "../tests/fixtures/gen/tagged.mjs";
import { OUT, pdfjsFloor, timed } from "./lib.mjs";

const ROUNDS = 3;
const SECTIONS = 220;
const TAGGED_DOC = join(OUT, `tagged-${SECTIONS}.pdf`);

/** One section per printed page: headings, paragraphs, a nested list and a table. */
function documentHtml() {
  const words = "river survey sample season station reading depth clarity site water".split(" ");
  const sentence = (k) => Array.from({ length: 14 }, (_, i) => words[(k * 7 + i * 3) % words.length]).join(" ") + ".";
  const sections = Array.from({ length: SECTIONS }, (_, s) => {
    const paras = Array.from(
      { length: 5 },
      (_, p) => `<p>${[0, 1, 2, 3].map((k) => sentence(s + p + k)).join(" ")}</p>`,
    );
    const rows = Array.from(
      { length: 6 },
      (_, r) => `<tr><td>Site ${s}-${r}</td><td>${(r * 1.7).toFixed(1)}</td><td>${words[r]}</td></tr>`,
    );
    return `<section style="break-after: page">
      <h2>Section ${s + 1}</h2>${paras.slice(0, 2).join("")}
      <h3>Findings</h3><ul><li>${sentence(s)}<ol><li>${sentence(s + 1)}</li><li>${sentence(s + 2)}</li></ol></li><li>${sentence(s + 3)}</li></ul>
      <table><tr><th>Site</th><th>Depth</th><th>Note</th></tr>${rows.join("")}</table>${paras.slice(2).join("")}
    </section>`;
  });
  return `<!doctype html><html lang="en"><head><meta charset="utf-8"><style>body{font-family:serif;font-size:11pt;font-variant-ligatures:none}</style></head><body><h1>Survey</h1>${sections.join("")}</body></html>`;
}

async function taggedDocumentBytes() {
  await mkdir(OUT, { recursive: true });
  if (!existsSync(TAGGED_DOC)) await printHtml([{ html: documentHtml(), file: TAGGED_DOC, tagged: true }]);
  return new Uint8Array(await readFile(TAGGED_DOC));
}

async function readTrees(engine, bytes) {
  const doc = await engine.loadDoc(bytes);
  for (let n = 1; n <= doc.numPages; n++) {
    const page = await doc.getPage(n);
    await engine.readStructRuns(page, page.getViewport({ scale: 1 }));
    page.cleanup();
  }
  await doc.destroy();
}

export default async function bench() {
  const bytes = await taggedDocumentBytes();
  const engine = await loadEngine();
  const { assessStruct } = await importTs("app/engine/markdown/struct-assess.ts");
  const { buildFromStruct } = await importTs("app/engine/markdown/struct-walk.ts");
  const { coverageReport, snapshotSource } = await importTs("app/engine/layout/coverage.ts");

  const doc = await engine.loadDoc(bytes);
  const { pages } = await engine.extractPages(doc, doc.numPages, { images: false });
  await doc.destroy();
  const source = snapshotSource(pages);
  // The walk marks and shortens the trees it is given; every round starts from fresh copies.
  const fresh = () => pages.map((p) => ({ index: p.index, root: structuredClone(p.struct) }));
  const records = new Map(pages.map((p) => [p.index, p]));
  const carriers = new Map(pages.filter((p) => p.carriers).map((p) => [p.index, p.carriers]));
  const assemble = () => {
    const structPages = fresh();
    if (!assessStruct(structPages).usable) throw new Error("the benchmark document should be well tagged");
    return coverageReport(source, buildFromStruct(structPages, carriers, new Map(), records).markdown);
  };
  await pdfjsFloor(engine, bytes);
  const coverage = assemble();

  const floor = (await timed(() => pdfjsFloor(engine, bytes))) / pages.length;
  let reading = 0;
  let walk = 0;
  for (let r = 0; r < ROUNDS; r++) {
    reading += await timed(() => readTrees(engine, bytes));
    walk += await timed(assemble);
  }
  const per = (ms) => ms / ROUNDS / pages.length;
  const total = per(reading) + per(walk);
  console.log(`tagged document: ${pages.length} pages, coverage ${(coverage.ratio * 100).toFixed(1)}%`);
  console.log(`pdf.js floor (open + text content + operator list): ${floor.toFixed(2)} ms/page`);
  console.log(`structure reading (tree + marked-content text): ${per(reading).toFixed(2)} ms/page`);
  console.log(`assessment + walk + coverage guard: ${per(walk).toFixed(2)} ms/page`);
  console.log(`tagged path: ${total.toFixed(2)} ms/page (${(total / floor).toFixed(2)}x the floor)`);
}
