#!/usr/bin/env node
// Prints the page records of a PDF as JSON, from the engine's own extraction code.
// Usage: node tools/dump-pages.mjs FILE.pdf [--password P] [--pages N] [--images]
// Exit status: 0 done, 2 a password failure (its code on stderr), 1 anything else.
import { readFile } from "node:fs/promises";
import { createRequire } from "node:module";
import { pathToFileURL } from "node:url";
import { parseArgs } from "node:util";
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
  const fonts = createRequire(import.meta.url).resolve("pdfjs-dist/package.json").replace(/package\.json$/, "standard_fonts/");
  engine.usePdfjs(lib, { standardFontDataUrl: fonts });
  return engine;
}

async function main() {
  // The library logs its warnings with console.log; keep stdout for the JSON alone.
  console.log = (...args) => console.error(...args);
  let parsed;
  try {
    parsed = parseArgs({
      allowPositionals: true,
      options: { password: { type: "string" }, pages: { type: "string" }, images: { type: "boolean" } },
    });
  } catch (err) {
    console.error(`${err.message}\n${USAGE}`);
    return 1;
  }
  const { values, positionals } = parsed;
  if (positionals.length !== 1) {
    console.error(USAGE);
    return 1;
  }
  const limit = values.pages === undefined ? undefined : Number(values.pages);
  if (limit !== undefined && !(Number.isInteger(limit) && limit > 0)) {
    console.error(`--pages wants a positive whole number, not "${values.pages}"`);
    return 1;
  }
  const engine = await loadEngine();
  const bytes = await readFile(positionals[0]);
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

if (import.meta.url === pathToFileURL(process.argv[1] ?? "").href) {
  main().then(
    (code) => process.exit(code),
    (err) => {
      console.error(err?.message ?? String(err));
      process.exit(1);
    },
  );
}
