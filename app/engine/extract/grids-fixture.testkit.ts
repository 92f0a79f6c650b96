// Opens the generated grids.pdf once per test file and hands out its page records.
import { readFile } from "node:fs/promises";
import { extractPages, loadDoc } from "./index";
import type { PageRecord } from "./types";

const GRIDS_PDF = new URL("../../../tests/fixtures/out/grids.pdf", import.meta.url);

let pages: Promise<PageRecord[]> | undefined;

/** Page 1 a ruled table, page 2 two tables side by side, page 3 a matrix in a ruled table. */
export function gridPages(): Promise<PageRecord[]> {
  pages ??= readFile(GRIDS_PDF)
    .then((bytes) => loadDoc(new Uint8Array(bytes)))
    .then((doc) => extractPages(doc))
    .then((r) => r.pages);
  return pages;
}
