// Coverage check on generated documents of growing length: the indexed search against one plain
// substring search of the whole Markdown per source item (kept here only to compare with, and
// only up to PLAIN_SEARCH_MAX_PAGES: it grows quadratically). The memory figure comes from a child
// process (coverage-memory.mjs) so that nothing else of the run is counted.
import { execFileSync } from "node:child_process";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";
import { importTs } from "../tools/lib/engine.mjs";

const PAGE_COUNTS = [100, 500, 2000];
const PLAIN_SEARCH_MAX_PAGES = 500;
const ITEMS_PER_PAGE = 45;
const WORDS = (
  "the model reads every page of the document and writes its text in reading order with headings " +
  "lists tables formulas footnotes figures captions links layer token input output vector matrix"
).split(" ");

function random(seed) {
  let s = seed >>> 0;
  return () => {
    s = (Math.imul(s, 1664525) + 1013904223) >>> 0;
    return s / 4294967296;
  };
}

/** Source items of `pages` pages and a Markdown that lost about one item in ten. */
export function syntheticDocument(pages) {
  const r = random(pages);
  const source = [];
  const paragraphs = [];
  for (let p = 1; p <= pages; p++) {
    for (let i = 0; i < ITEMS_PER_PAGE; i++) {
      const n = 6 + Math.floor(r() * 8);
      const words = Array.from({ length: n }, () => WORDS[Math.floor(r() * WORDS.length)]);
      const str = (i % 15 === 0 ? `${1 + (i % 9)}. ` : "") + words.join(" ") + ` ${p}.${i}`;
      source.push({ page: p, str, rect: [72, 60 + i * 15, 450, 11] });
      const roll = r();
      if (roll < 0.88) paragraphs.push(str);
      else if (roll < 0.92) paragraphs.push(str.replace(/^\d+\. /, "- "));
    }
  }
  return { source, markdown: paragraphs.join("\n\n") };
}

function naiveReport(cov, listMarker, source, markdown) {
  const mdKey = cov.coverageKey(markdown);
  let counted = 0;
  let covered = 0;
  let ordinalOnly = 0;
  const samples = [];
  for (const item of source) {
    const key = cov.coverageKey(item.str);
    if (key.length < 3) continue;
    counted++;
    if (mdKey.includes(key)) {
      covered++;
      continue;
    }
    const unmarked = cov.coverageKey(item.str.replace(listMarker, ""));
    if (unmarked.length >= 2 && unmarked !== key && mdKey.includes(unmarked)) {
      ordinalOnly++;
      continue;
    }
    if (samples.length < 50) samples.push({ page: item.page, text: item.str.trim().slice(0, 120), rect: item.rect });
  }
  const lost = counted - covered - ordinalOnly;
  const ratio = counted === 0 ? 1 : (covered + ordinalOnly) / counted;
  const strictRatio = counted === 0 ? 1 : covered / counted;
  return { counted, covered, ordinalOnly, lost, ratio, strictRatio, samples };
}

function timed(fn) {
  const t0 = performance.now();
  const result = fn();
  return { result, ms: performance.now() - t0 };
}

function memoryBeyondInput(pages) {
  const script = join(dirname(fileURLToPath(import.meta.url)), "coverage-memory.mjs");
  const out = execFileSync(process.execPath, ["--expose-gc", script, String(pages)], { encoding: "utf8" });
  return JSON.parse(out);
}

export default async function () {
  const cov = await importTs("app/engine/layout/coverage.ts");
  const { LIST_MARKER_RE } = await importTs("app/engine/shared/patterns.ts");
  for (const pages of PAGE_COUNTS) {
    const { source, markdown } = syntheticDocument(pages);
    const indexed = timed(() => cov.coverageReport(source, markdown));
    // What any search pays first: the keys of the Markdown and of every item.
    const keys = timed(() => [cov.coverageKey(markdown), ...source.map((it) => cov.coverageKey(it.str))]);
    let plain = "";
    if (pages <= PLAIN_SEARCH_MAX_PAGES) {
      const naive = timed(() => naiveReport(cov, LIST_MARKER_RE, source, markdown));
      const same = JSON.stringify(naive.result) === JSON.stringify(indexed.result);
      plain = `plain search ${naive.ms.toFixed(0)} ms (results ${same ? "identical" : "DIFFER"}), `;
      if (!same) process.exitCode = 1;
    }
    const mem = memoryBeyondInput(pages);
    console.log(
      `coverage ${pages} pages, ${source.length} items, ${markdown.length} chars: ` +
        `${plain}indexed ${indexed.ms.toFixed(0)} ms (keys alone ${keys.ms.toFixed(0)} ms), ` +
        `ratio ${indexed.result.ratio.toFixed(4)}, memory beyond the input ${mem.mib.toFixed(1)} MiB`,
    );
  }
}
