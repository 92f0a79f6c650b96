#!/usr/bin/env node
// Converts a PDF to Markdown with the real engine: the converter facade and the engine's module
// worker, in headless Chromium on a build of the front end served from loopback.
// Usage: node tools/convert.mjs FILE.pdf [-o OUT.md] [--json] [--no-ocr] [--no-images]
//        [--max-pages N] [--password P] [--verbose]
// Prints the Markdown; -o writes OUT.md and its images under images/ beside it; --json prints the
// whole result with image bytes as sizes; --verbose prints the path taken, the tagged assessment's
// reason and the difficulty report on stderr. Progress goes to stderr when it is a terminal.
// Exit status: 0 done, 2 a password failure, 1 anything else, with the engine's message on stderr.
import { spawnSync } from "node:child_process";
import { mkdir, readFile, readdir, stat, writeFile } from "node:fs/promises";
import { dirname, join, resolve } from "node:path";
import { pathToFileURL } from "node:url";
import { parseToolArgs, runMain } from "./lib/cli.mjs";
import { ROOT } from "./lib/engine.mjs";
import { blockOffOrigin, launchBrowser, serveStatic } from "../tests/browser/harness.mjs";

const USAGE =
  "usage: node tools/convert.mjs FILE.pdf [-o OUT.md] [--json] [--no-ocr] [--no-images] [--max-pages N] [--password P] [--verbose]";
const PAGE_DIR = join(ROOT, "tools/convert-page");
const BUILD_DIR = join(ROOT, "build/convert-tool");
const SOURCES = [join(ROOT, "app"), PAGE_DIR, join(ROOT, "vite.config.ts")];
const PASSWORD_CODES = new Set(["PASSWORD_REQUIRED", "PASSWORD_INCORRECT"]);

async function newestMtime(path) {
  const s = await stat(path);
  if (!s.isDirectory()) return s.mtimeMs;
  let newest = s.mtimeMs;
  for (const name of await readdir(path)) {
    if (name === "dist" || name === "node_modules") continue;
    newest = Math.max(newest, await newestMtime(join(path, name)));
  }
  return newest;
}

/** Builds the tool's page when a source is newer than the last build. */
async function ensureBuilt() {
  const built = await stat(join(BUILD_DIR, "index.html")).then(
    (s) => s.mtimeMs,
    () => 0,
  );
  const sources = Math.max(...(await Promise.all(SOURCES.map(newestMtime))));
  if (built > sources) return;
  const r = spawnSync(
    process.execPath,
    [join(ROOT, "node_modules/vite/bin/vite.js"), "build", "-c", join(PAGE_DIR, "vite.config.ts")],
    { cwd: ROOT, encoding: "utf8" },
  );
  if (r.status !== 0) throw new Error(`building the converter page failed:\n${r.stderr || r.stdout}`);
}

function optionsFrom(values) {
  const options = {};
  if (values.password !== undefined) options.password = values.password;
  if (values["no-ocr"]) options.ocr = false;
  if (values["no-images"]) options.extractImages = false;
  if (values["max-pages"] !== undefined) options.maxPages = Number(values["max-pages"]);
  return options;
}

function progressLine(e) {
  const pct = Math.round(e.progress * 100);
  const where = e.totalPages ? ` ${e.page}/${e.totalPages}` : "";
  const stage = e.ocrStage ? ` ${e.ocrStage}` : "";
  return `\r\x1b[K${e.phase}${stage}${where} ${pct}%`;
}

async function writeOutput(out, result) {
  const file = resolve(out);
  await mkdir(dirname(file), { recursive: true });
  await writeFile(file, result.markdown);
  // Each folder is made once and the images are written side by side: one after another, each
  // after its own folder check, they took several times as long.
  const written = result.assets.filter((a) => a.path && a.blob).map((a) => [join(dirname(file), a.path), a.blob]);
  for (const folder of new Set(written.map(([target]) => dirname(target)))) await mkdir(folder, { recursive: true });
  await Promise.all(written.map(([target, blob]) => writeFile(target, blob)));
}

function verboseReport(trace, difficulty) {
  const lines = [`path: ${trace.path}${trace.fallback ? ` (tagged result replaced: ${trace.fallback})` : ""}`];
  lines.push(`tagged assessment: ${trace.structReason}`);
  lines.push(
    `difficulty: ${difficulty.level} score=${difficulty.score.toFixed(2)} needsOcr=[${difficulty.needsOcrPages.join(",")}]`,
  );
  for (const reason of difficulty.reasons) lines.push(`  ${reason}`);
  return lines.join("\n");
}

async function main() {
  const args = parseToolArgs(USAGE, {
    o: { type: "string", short: "o" },
    json: { type: "boolean" },
    "no-ocr": { type: "boolean" },
    "no-images": { type: "boolean" },
    "max-pages": { type: "string" },
    password: { type: "string" },
    verbose: { type: "boolean" },
  });
  if (!args) return 1;
  const { values, file } = args;
  const maxPages = values["max-pages"];
  if (maxPages !== undefined && !(Number.isInteger(Number(maxPages)) && Number(maxPages) > 0)) {
    console.error(`--max-pages wants a positive whole number, not "${maxPages}"`);
    return 1;
  }
  const pdf = await readFile(file);
  const converter = await openConverter({ verbose: !!values.verbose });
  try {
    const answer = await converter.convert(pdf, optionsFrom(values), { progress: process.stderr.isTTY });
    if (answer.error) {
      console.error(answer.error.message);
      return PASSWORD_CODES.has(answer.error.code) ? 2 : 1;
    }
    const { result } = answer;
    if (values.verbose && answer.trace) console.error(verboseReport(answer.trace, result.difficulty));
    for (const w of result.warnings) console.error(`warning: ${w}`);
    if (values.o) await writeOutput(values.o, result);
    if (values.json) {
      const assets = result.assets.map((a) => (a.blob ? { ...a, blob: a.blob.byteLength } : a));
      process.stdout.write(JSON.stringify({ ...result, assets }, null, 2) + "\n");
    } else if (!values.o) {
      process.stdout.write(result.markdown.endsWith("\n") ? result.markdown : `${result.markdown}\n`);
    }
    return 0;
  } finally {
    await converter.close();
  }
}

/**
 * The real engine in one headless browser, for as many conversions as the caller makes: each
 * `convert(pdf, options)` answers { result } or { error }, with image bytes as a Uint8Array. The
 * benchmarks convert many files through one, which saves a browser start per file.
 */
export async function openConverter({ verbose = false } = {}) {
  await ensureBuilt();
  const server = await serveStatic([BUILD_DIR]);
  const browser = await launchBrowser();
  let current = new Uint8Array();
  let showProgress = false;
  let eventHook;
  try {
    await blockOffOrigin(browser.context, server.origin);
    await browser.context.route(`${server.origin}/input.pdf`, (route) =>
      route.fulfill({ status: 200, contentType: "application/pdf", body: Buffer.from(current) }),
    );
    const page = await browser.context.newPage();
    await page.exposeFunction("vlxProgress", (e) => {
      if (showProgress) process.stderr.write(progressLine(e));
      eventHook?.(e);
    });
    if (verbose) page.on("console", (m) => console.error(`[page] ${m.text()}`));
    await page.goto(`${server.origin}/index.html`);
    await page.waitForFunction(() => typeof window.convertInput === "function");
    return {
      /** `onEvent` sees every progress event as it arrives (the timing tool stamps them). */
      async convert(pdf, options = {}, { progress = false, onEvent } = {}) {
        current = pdf;
        showProgress = progress;
        eventHook = onEvent;
        const answer = await page.evaluate(([o, t]) => window.convertInput(o, t, true), [options, verbose]);
        if (progress) process.stderr.write("\r\x1b[K");
        return answer;
      },
      async close() {
        await browser.close();
        await server.close();
      },
    };
  } catch (err) {
    await browser.close();
    await server.close();
    throw err;
  }
}

if (import.meta.url === pathToFileURL(process.argv[1] ?? "").href) runMain(main);
