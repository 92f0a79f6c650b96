#!/usr/bin/env node
// Prints the page records of a PDF as JSON, from the engine's own extraction code.
// Usage: node tools/dump-pages.mjs FILE.pdf [--password P] [--pages N] [--images]
// Exit status: 0 done, 2 a password failure (its code on stderr), 1 anything else.
import { readFile } from "node:fs/promises";
import { createRequire } from "node:module";
import { pathToFileURL } from "node:url";
import { parseToolArgs, runMain } from "./lib/cli.mjs";
import { importTs } from "./lib/engine.mjs";

const USAGE = "usage: node tools/dump-pages.mjs FILE.pdf [--password P] [--pages N] [--images]";

/** Image bytes are shown by their size. */
function replacer(key, value) {
  if (value instanceof Uint8Array) return { bytes: value.byteLength };
  return value;
}

/** The extraction entry on the legacy PDF.js build, which Node needs. */
export async function loadEngine() {
  const engine = await importTs("app/engine/extract/index.ts");
  const lib = await import("pdfjs-dist/legacy/build/pdf.mjs");
  const dir = createRequire(import.meta.url)
    .resolve("pdfjs-dist/package.json")
    .replace(/package\.json$/, "");
  engine.usePdfjs(lib, { standardFontDataUrl: `${dir}standard_fonts/`, cMapUrl: `${dir}cmaps/` });
  return engine;
}

async function main() {
  const args = parseToolArgs(USAGE, { password: { type: "string" }, images: { type: "boolean" } });
  if (!args) return 1;
  const { values, file, limit } = args;
  const engine = await loadEngine();
  const bytes = await readFile(file);
  let doc;
  try {
    doc = await engine.loadDoc(bytes, values.password);
  } catch (err) {
    if (err?.code === "PASSWORD_REQUIRED" || err?.code === "PASSWORD_INCORRECT") {
      console.error(err.code);
      return 2;
    }
    throw err;
  }
  try {
    const result = await engine.extractPages(doc, limit ?? doc.numPages, { images: values.images === true });
    process.stdout.write(JSON.stringify(result, replacer, 2) + "\n");
  } finally {
    await doc.destroy();
  }
  return 0;
}

if (import.meta.url === pathToFileURL(process.argv[1] ?? "").href) runMain(main);
