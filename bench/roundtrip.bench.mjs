// The round trip: Markdown sources written here (bench/roundtrip/src) printed to PDF by the
// everyday producers, converted by the real engine (in Chromium, OCR off) and scored against their
// source. A table per producer, a row per source, each score in [0, 1] ("–": the source has none):
//   words     share of the source's distinct words of 4+ letters (and CJK characters) found in the output
//   order     1 − word-level Levenshtein distance / the longer word sequence, source against output
//   headings  per source heading: 1 an output heading of the same text and level, 0.5 another level
//   lists     per source list item: 1 an output item of the same text and nesting depth, 0.5 another depth
//   tables    per source table: the share of its cell texts found in the best-matching output table
//   code      share of fenced blocks found as an output fence with the same content (trailing space aside)
//   links     share of source URLs present in the output
//   notes     share of footnote texts found inside an output footnote definition
//   math      share of TeX formulas between $…$ or $$…$$ found as an output formula (white space aside)
// `lost` counts the lost words; `of pdf` how many of them the PDF's own text (as the library gives
// it) does not hold either: those the producer lost, which no reading of the text layer brings back.
// `npm run bench roundtrip -- --lost` also lists the lost words. PDFs are cached in
// bench/out/roundtrip by source hash; each conversion's Markdown is written beside its PDF.
import { readdir, readFile, writeFile } from "node:fs/promises";
import { basename, join } from "node:path";
import { fileURLToPath } from "node:url";
import { openConverter } from "../tools/convert.mjs";
import { loadEngine } from "../tools/dump-pages.mjs";
import { loadFolding, markdownWords, pdfText } from "../tools/words-lost.mjs";
import { OUT } from "./lib.mjs";
import { PRODUCERS, missingPackages, printSource } from "./roundtrip/producers.mjs";
import { scoreDocument } from "./roundtrip/score.mjs";

const SOURCES = fileURLToPath(new URL("./roundtrip/src/", import.meta.url));
const ROUNDTRIP_OUT = join(OUT, "roundtrip");
const COLUMNS = ["words", "order", "headings", "lists", "tables", "code", "links", "footnotes", "formulas"];
const HEADS = ["words", "order", "heads", "lists", "tables", "code", "links", "notes", "math"];

const lostCells = (r) => `${String(r.scores.lostWords.length).padStart(4)}  ${String(r.notInPdf.length).padStart(6)}`;
const cell = (v) => (v === undefined ? "–" : v.toFixed(2)).padStart(6);

function printTable(producer, rows, showLost) {
  console.log(`\n${producer.label} (${producer.name})`);
  const nameWidth = Math.max(8, ...rows.map((r) => r.name.length));
  console.log(`${"source".padEnd(nameWidth)} ${HEADS.map((h) => h.padStart(6)).join(" ")}  lost  of pdf`);
  for (const r of rows) {
    if (r.skipped) console.log(`${r.name.padEnd(nameWidth)} skipped: ${r.skipped}`);
    else console.log(`${r.name.padEnd(nameWidth)} ${COLUMNS.map((c) => cell(r.scores[c])).join(" ")}  ${lostCells(r)}`);
    if (showLost && r.scores?.lostWords.length) {
      const byProducer = new Set(r.notInPdf);
      const byUs = r.scores.lostWords.filter((w) => !byProducer.has(w));
      if (byUs.length) console.log(`${"".padEnd(nameWidth)}   lost: ${byUs.join(", ")}`);
      if (byProducer.size) console.log(`${"".padEnd(nameWidth)}   not in the PDF's text: ${r.notInPdf.join(", ")}`);
    }
  }
  const scored = rows.filter((r) => r.scores);
  const avg = COLUMNS.map((c) => {
    const xs = scored.map((r) => r.scores[c]).filter((v) => v !== undefined);
    return xs.length === 0 ? undefined : xs.reduce((a, b) => a + b, 0) / xs.length;
  });
  const total = {
    scores: { lostWords: scored.flatMap((r) => r.scores.lostWords) },
    notInPdf: scored.flatMap((r) => r.notInPdf),
  };
  console.log(`${"average".padEnd(nameWidth)} ${avg.map(cell).join(" ")}  ${lostCells(total)}`);
}

export default async function bench(args = []) {
  const showLost = args.includes("--lost");
  const names = (await readdir(SOURCES)).filter((f) => f.endsWith(".md")).sort();
  const sources = await Promise.all(
    names.map(async (f) => ({ name: basename(f, ".md"), text: await readFile(join(SOURCES, f), "utf8") })),
  );
  await loadFolding();
  const ready = [];
  for (const producer of PRODUCERS) {
    const missing = missingPackages(producer);
    if (missing.length > 0) console.log(`${producer.label}: skipped, install ${[...new Set(missing)].join(" ")}`);
    else ready.push(producer);
  }
  if (ready.length === 0) return;
  let printed = 0;
  const jobs = [];
  for (const producer of ready) {
    for (const src of sources) {
      const skipped = producer.skip(src.text);
      if (skipped) {
        jobs.push({ producer, src, skipped });
        continue;
      }
      try {
        const r = await printSource(producer, src.name, src.text, ROUNDTRIP_OUT);
        if (r.printed) printed++;
        jobs.push({ producer, src, pdf: r.pdf });
      } catch (err) {
        jobs.push({ producer, src, skipped: `printing failed: ${err.message.split("\n")[0]}` });
      }
    }
  }
  console.log(`${sources.length} sources, ${jobs.filter((j) => j.pdf).length} PDFs (${printed} printed now)`);
  const converter = await openConverter();
  const engine = await loadEngine();
  const rows = new Map(ready.map((p) => [p.name, []]));
  try {
    for (const job of jobs) {
      const row = { name: job.src.name };
      if (job.skipped) row.skipped = job.skipped;
      else {
        const bytes = new Uint8Array(await readFile(job.pdf));
        const answer = await converter.convert(bytes.slice(), { ocr: false });
        if (answer.error) row.skipped = `conversion failed: ${answer.error.message}`;
        else {
          await writeFile(job.pdf.replace(/\.pdf$/, ".md"), answer.result.markdown);
          row.scores = scoreDocument(job.src.text, answer.result.markdown);
          const inPdf = markdownWords(await pdfText(engine, bytes));
          row.notInPdf = row.scores.lostWords.filter((w) => !inPdf.has(w));
        }
      }
      rows.get(job.producer.name).push(row);
    }
  } finally {
    await converter.close();
  }
  for (const producer of ready) printTable(producer, rows.get(producer.name), showLost);
}
