// Where the unit tests find the generated documents, a way to open one, and the crops a page of
// one asks for.
import { readFile } from "node:fs/promises";
import { fileURLToPath } from "node:url";
import type { PDFDocumentProxy } from "pdfjs-dist";
import { extractPages } from "./extract-pages";
import { vectorFigureRequests } from "./image-export";
import { loadDoc } from "./load-doc";
import type { Matrix, OperatorList } from "./operator-geometry";

export const FIXTURE_DIR = fileURLToPath(new URL("../../../tests/fixtures/out/", import.meta.url));

export function fixtureBytes(name: string): Promise<Uint8Array> {
  return readFile(FIXTURE_DIR + name).then((b) => new Uint8Array(b));
}

export async function openFixture(name: string, password?: string) {
  return loadDoc(await fixtureBytes(name), password);
}

/** The vector crops page `n` asks for, over the page's own text items. */
export async function vectorCropRequests(doc: PDFDocumentProxy, n: number) {
  const { pages } = await extractPages(doc, n, {});
  const page = await doc.getPage(n);
  const viewport = page.getViewport({ scale: 1 });
  const opList = (await page.getOperatorList()) as OperatorList;
  const input = {
    items: pages[n - 1].items,
    pageNumber: n,
    width: viewport.width,
    height: viewport.height,
    viewportTransform: viewport.transform as Matrix,
  };
  return vectorFigureRequests(opList, input, []);
}
