#!/usr/bin/env node
// Prints the lines of each page in reading order, as the engine's page line layout builds them.
// Usage: node tools/page-lines.mjs FILE.pdf [--pages N] [--json] [--furniture] [--kinds]
// Per page a line "=== page N ===", then one line per text line, its cells joined with " | ";
// with --json, the `Line` records of every page (items left out) as JSON.
// With --furniture, running headers, footers and margin rails are taken out first, as the
// Markdown assembly does, and the furniture groups and the appendix text follow the lines.
// With --kinds, the lines as the Markdown assembly classifies them ("[heading] ...", after the
// footnote, table and structure passes), then the footnote definitions it found.
import { readFile } from "node:fs/promises";
import { loadEngine as loadExtraction } from "./dump-pages.mjs";
import { parseToolArgs, runMain } from "./lib/cli.mjs";
import { importTs } from "./lib/engine.mjs";

const USAGE = "usage: node tools/page-lines.mjs FILE.pdf [--pages N] [--json] [--furniture] [--kinds]";

async function loadEngine() {
  const extract = await loadExtraction();
  const layout = await importTs("app/engine/layout/page-lines.ts");
  const gutters = await importTs("app/engine/layout/gutters.ts");
  const sheets = await importTs("app/engine/layout/special-sheets.ts");
  const furniture = await importTs("app/engine/layout/running-furniture.ts");
  const assembly = await importTs("app/engine/markdown/build-markdown.ts");
  return { ...extract, ...layout, ...gutters, ...sheets, ...furniture, ...assembly };
}

/** The page stage of the furniture detectors; prunes the pages' items. */
function pruneFurniture(engine, pages) {
  const groups = [...engine.detectRunningHeaders(pages), ...engine.detectMarginRail(pages)];
  engine.placeBodyVerticalTexts(pages);
  const side = engine.verticalSideTexts(pages);
  return side ? [...groups, side] : groups;
}

/** The document-wide inputs of the layout, then every page's lines. */
function pageLines(engine, pages) {
  const gutter = engine.detectDocGutter(pages);
  const matrix = engine.detectDocMatrixColumns(pages);
  return pages.map((page) => ({ page: page.index, lines: engine.buildPageLines(page, gutter, matrix) }));
}

/** The classified lines page by page, then the footnote definitions. */
function kindLines(engine, pages) {
  const { lines, ctx } = engine.classifyDocument(pages);
  const out = [];
  let page = null;
  for (const { l, kind } of lines) {
    if (l.page !== page) out.push(`=== page ${(page = l.page)} ===`);
    out.push(`[${kind}] ${lineText(l)}`);
  }
  out.push("=== footnotes ===", ...ctx.footnotes.footnoteDefinitions.map((f) => f.def));
  return out;
}

function lineText(line) {
  return line.cells.map((c) => c.text).join(" | ");
}

async function main() {
  const args = parseToolArgs(USAGE, {
    json: { type: "boolean" },
    furniture: { type: "boolean" },
    kinds: { type: "boolean" },
  });
  if (!args) return 1;
  const { values, file, limit } = args;
  const engine = await loadEngine();
  const doc = await engine.loadDoc(await readFile(file));
  let result;
  let furniture;
  let kinds;
  try {
    const { pages } = await engine.extractPages(doc, limit ?? doc.numPages);
    if (values.kinds) kinds = kindLines(engine, pages);
    else if (values.furniture) furniture = pruneFurniture(engine, pages);
    if (!kinds) result = pageLines(engine, pages);
  } finally {
    await doc.destroy();
  }
  if (kinds) {
    process.stdout.write(kinds.join("\n") + "\n");
    return 0;
  }
  if (values.json) {
    const omitItems = (key, value) => (key === "items" ? undefined : value);
    const json = furniture ? { pages: result, furniture } : result;
    process.stdout.write(JSON.stringify(json, omitItems, 2) + "\n");
    return 0;
  }
  const out = [];
  for (const { page, lines } of result) {
    out.push(`=== page ${page} ===`);
    for (const line of lines) out.push(lineText(line));
  }
  if (furniture) {
    out.push("=== furniture ===");
    for (const g of furniture) out.push(`${g.kind} ${engine.pageRangeLabel(g.pages)}: ${g.texts.join(" · ")}`);
    out.push("=== appendix ===", engine.renderFurnitureAppendix(furniture));
  }
  process.stdout.write(out.join("\n") + "\n");
  return 0;
}

runMain(main);
