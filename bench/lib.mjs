// What the benchmarks share: the generated 200-page text document and the PDF.js floor.
import { existsSync } from "node:fs";
import { mkdir, readFile } from "node:fs/promises";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";
import { writeTextDocument } from "../tests/fixtures/gen/extract.mjs";

export const OUT = join(dirname(fileURLToPath(import.meta.url)), "out");
export const TEXT_DOC_PAGES = 200;
const TEXT_DOC = join(OUT, "text-200.pdf");

/** The bytes of the benchmark text document, generated on first use and reused after. */
export async function textDocumentBytes() {
  await mkdir(OUT, { recursive: true });
  if (!existsSync(TEXT_DOC)) await writeTextDocument(TEXT_DOC, { pages: TEXT_DOC_PAGES, lines: 50, columns: 2 });
  return new Uint8Array(await readFile(TEXT_DOC));
}

/** The least any extraction must do: open, then every page's text content and operator list. */
export async function pdfjsFloor(engine, bytes, pages) {
  const doc = await engine.loadDoc(bytes);
  const count = pages ?? doc.numPages;
  for (let n = 1; n <= count; n++) {
    const page = await doc.getPage(n);
    await page.getTextContent();
    await page.getOperatorList();
    page.cleanup();
  }
  await doc.destroy();
}

/** Milliseconds that `fn` took (awaited when it returns a promise). */
export async function timed(fn) {
  const t0 = performance.now();
  await fn();
  return performance.now() - t0;
}

export function median(values) {
  return [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
}
