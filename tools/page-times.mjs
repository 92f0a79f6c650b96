#!/usr/bin/env node
// Times whole conversions, page by page, with the real engine as the app runs it (the converter
// facade and its module worker in headless Chromium, OCR on the pages that want it): per file
// the pages, the wall time, the slowest page and whether any page passed the page time limit.
// Figures only, nothing asserted.
// Usage: node tools/page-times.mjs PATH... [--jobs N] [--no-ocr] [--out FILE.jsonl] [--top N]
// PATH is a PDF (also .pdf.gz) or a folder searched for them. --out appends one JSON record per
// file and skips the files it already holds, so a long run can be resumed.
import { appendFile, readFile, readdir, stat } from "node:fs/promises";
import { join, resolve } from "node:path";
import { gunzipSync } from "node:zlib";
import { parseArgs } from "node:util";
import { runMain } from "./lib/cli.mjs";
import { importTs } from "./lib/engine.mjs";
import { openConverter } from "./convert.mjs";

const USAGE = "usage: node tools/page-times.mjs PATH... [--jobs N] [--no-ocr] [--out FILE.jsonl] [--top N]";
/** A conversion that reports nothing for this many page time limits has stopped for good. */
const STALL_LIMITS = 3;

async function pdfFiles(path) {
  const s = await stat(path);
  if (!s.isDirectory()) return [path];
  const out = [];
  for (const name of (await readdir(path)).sort()) {
    const full = join(path, name);
    const t = await stat(full).catch(() => undefined);
    if (t?.isDirectory()) out.push(...(await pdfFiles(full)));
    else if (t && /\.pdf(\.gz)?$/i.test(name)) out.push(full);
  }
  return out;
}

/**
 * Per page, from the events' arrival times: extraction ends one page at each "extract" event;
 * an OCR page runs from its "recognize" event to the next event (its partial Markdown, built
 * after it as the app asks for one, is left out, as the page time limit leaves it out).
 */
function pageTimes(events) {
  const pages = new Map();
  let extractFrom;
  const ocrBatch = [];
  for (let i = 0; i < events.length; i++) {
    const { e, t } = events[i];
    if (e.phase === "extract") {
      if (extractFrom !== undefined && e.page > 0) pages.set(e.page, t - extractFrom);
      extractFrom = t;
    }
    // a page's partial Markdown comes as its event once more
    const again = i > 0 && events[i - 1].e.ocrStage === "recognize" && events[i - 1].e.page === e.page;
    if (e.phase === "ocr" && e.ocrStage === "recognize" && !again) {
      ocrBatch.push({ k: e.page, ms: (events[i + 1]?.t ?? t) - t });
    }
  }
  return { pages, ocrBatch };
}

async function timeOne(converter, file, options, limitMs) {
  const raw = await readFile(file);
  const pdf = /\.gz$/i.test(file) ? gunzipSync(raw) : raw;
  const events = [];
  let last = Date.now();
  const onEvent = (e) => {
    last = Date.now();
    events.push({ e, t: last });
  };
  const t0 = Date.now();
  let stalled = false;
  let watch;
  const stall = new Promise((res) => {
    watch = setInterval(() => {
      if (Date.now() - last > STALL_LIMITS * limitMs) {
        stalled = true;
        res({ error: { message: `no progress for ${STALL_LIMITS * limitMs} ms` } });
      }
    }, 1000);
  });
  const answer = await Promise.race([converter.convert(pdf, options, { onEvent }), stall]);
  clearInterval(watch);
  const wallMs = Date.now() - t0;
  const { pages, ocrBatch } = pageTimes(events);
  let slowest = { page: "", ms: 0 };
  for (const [page, ms] of pages) if (ms > slowest.ms) slowest = { page: `p${page} read`, ms };
  // The OCR batch counts its pages 1..n, not by page number.
  for (const { k, ms } of ocrBatch) if (ms > slowest.ms) slowest = { page: `ocr ${k}/${ocrBatch.length}`, ms };
  const build = events.find((x) => x.e.phase === "build");
  const done = events.find((x) => x.e.phase === "done");
  const warnings = answer.result?.warnings ?? [];
  const limitWarned = warnings.some((w) => /time limit/.test(w));
  return {
    file,
    pages: answer.result?.stats?.pages ?? pages.size,
    wallMs,
    slowestPage: slowest.page,
    slowestMs: slowest.ms,
    buildMs: build && done ? done.t - build.t : 0,
    ocrRead: ocrBatch.length,
    overLimit:
      slowest.ms > limitMs || limitWarned || /time limit|timed out|no progress/i.test(answer.error?.message ?? ""),
    ...(answer.error ? { error: answer.error.message } : {}),
    ...(stalled ? { stalled: true } : {}),
  };
}

const sec = (ms) => (ms / 1000).toFixed(1).padStart(7);

function line(r) {
  const slow = r.slowestPage ? `${sec(r.slowestMs).trim()}s ${r.slowestPage}` : "-";
  const flags = [r.overLimit ? "OVER-LIMIT" : "", r.error ? `error: ${r.error}` : ""].filter(Boolean).join(" ");
  const build = `build ${sec(r.buildMs).trim()}s`;
  return `${String(r.pages).padStart(5)} ${sec(r.wallMs)}s  slowest ${slow.padEnd(18)} ${build.padEnd(12)} ocr ${String(r.ocrRead).padStart(2)}  ${r.file}${flags ? `  ${flags}` : ""}`;
}

function summary(records, top, limitMs) {
  const out = [];
  const pages = records.reduce((s, r) => s + r.pages, 0);
  const wall = records.reduce((s, r) => s + r.wallMs, 0);
  out.push(
    `\n${records.length} files, ${pages} pages, ${sec(wall).trim()} s of conversion, ${(wall / Math.max(1, pages)) | 0} ms/page on average`,
  );
  const over = records.filter((r) => r.overLimit);
  out.push(`files with a page past the ${limitMs / 1000} s page limit: ${over.length}`);
  for (const r of over) out.push(`  ${line(r)}`);
  const errors = records.filter((r) => r.error && !r.overLimit);
  out.push(`files that ended in an error: ${errors.length}`);
  for (const r of errors.slice(0, top)) out.push(`  ${line(r)}`);
  out.push(`slowest pages:`);
  for (const r of [...records].sort((a, b) => b.slowestMs - a.slowestMs).slice(0, top)) out.push(`  ${line(r)}`);
  out.push(`slowest files per page (wall / pages):`);
  const perPage = (r) => r.wallMs / Math.max(1, r.pages);
  for (const r of [...records].sort((a, b) => perPage(b) - perPage(a)).slice(0, top))
    out.push(`  ${(perPage(r) | 0).toString().padStart(6)} ms/page ${line(r)}`);
  return out.join("\n");
}

async function main() {
  let parsed;
  try {
    parsed = parseArgs({
      allowPositionals: true,
      options: {
        jobs: { type: "string", default: "2" },
        "no-ocr": { type: "boolean" },
        out: { type: "string" },
        top: { type: "string", default: "15" },
      },
    });
  } catch (err) {
    console.error(`${err.message}\n${USAGE}`);
    return 1;
  }
  const { values, positionals } = parsed;
  const jobs = Number(values.jobs);
  if (positionals.length === 0 || !(Number.isInteger(jobs) && jobs > 0)) {
    console.error(USAGE);
    return 1;
  }
  const { SERVICE_PARAMS } = await importTs("app/engine/service/params.ts");
  const limitMs = SERVICE_PARAMS.pageTimeLimitMs;
  const files = [];
  for (const p of positionals) files.push(...(await pdfFiles(resolve(p))));
  const records = [];
  if (values.out) {
    const old = await readFile(values.out, "utf8").catch(() => "");
    for (const l of old.split("\n").filter(Boolean)) records.push(JSON.parse(l));
  }
  const seen = new Set(records.map((r) => r.file));
  const todo = files.filter((f) => !seen.has(f));
  const options = values["no-ocr"] ? { ocr: false } : {};
  console.error(`${todo.length} of ${files.length} files to time, ${jobs} at a time`);

  async function worker() {
    let converter = await openConverter();
    try {
      while (todo.length > 0) {
        const file = todo.shift();
        const r = await timeOne(converter, file, options, limitMs).catch((err) => ({
          file,
          pages: 0,
          wallMs: 0,
          slowestPage: "",
          slowestMs: 0,
          buildMs: 0,
          ocrRead: 0,
          overLimit: false,
          error: err?.message ?? String(err),
          stalled: true,
        }));
        records.push(r);
        process.stdout.write(`${line(r)}\n`);
        if (values.out) await appendFile(values.out, `${JSON.stringify(r)}\n`);
        if (r.stalled) {
          // the stuck conversion holds its page: start afresh
          await converter.close().catch(() => undefined);
          converter = await openConverter();
        }
      }
    } finally {
      await converter.close().catch(() => undefined);
    }
  }
  await Promise.all(Array.from({ length: jobs }, worker));
  process.stdout.write(`${summary(records, Number(values.top) || 15, limitMs)}\n`);
  return 0;
}

if (import.meta.url === `file://${process.argv[1]}`) runMain(main);
