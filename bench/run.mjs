#!/usr/bin/env node
// `npm run bench`: runs every bench/*.bench.mjs in name order. Each prints its own figures.
// Benchmarks print numbers only; nothing here asserts a time. Arguments after the name go to the
// benchmark (`npm run bench roundtrip -- --lost`).
import { readdirSync } from "node:fs";
import { dirname, join } from "node:path";
import { fileURLToPath, pathToFileURL } from "node:url";

const here = dirname(fileURLToPath(import.meta.url));
const [only, ...rest] = process.argv.slice(2);
const files = readdirSync(here)
  .filter((f) => f.endsWith(".bench.mjs") && (!only || f.includes(only)))
  .sort();
if (files.length === 0) console.log("bench: no benchmarks yet");
for (const f of files) {
  console.log(`=== ${f} ===`);
  const mod = await import(pathToFileURL(join(here, f)).href);
  if (typeof mod.default === "function") await mod.default(rest);
}
