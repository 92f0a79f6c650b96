// The image benchmark's manual: an own-written 18-page user manual with raster pictures (PNG
// drawn here) and vector figures (inline SVG), printed by Chromium, then the whole manual
// repeated ten times with pdf-lib. Both PDFs are cached under bench/out by the source's hash.
import { spawnSync } from "node:child_process";
import { createHash } from "node:crypto";
import { existsSync } from "node:fs";
import { mkdir, readFile, rm, writeFile } from "node:fs/promises";
import { join, resolve } from "node:path";
import { deflateSync } from "node:zlib";
import { PDFDocument } from "pdf-lib";

export const MANUAL_REPEATS = 10;
const CHAPTERS = 11;

const CRC_TABLE = Array.from({ length: 256 }, (_, n) => {
  let c = n;
  for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
  return c >>> 0;
});

function crc32(bytes) {
  let c = 0xffffffff;
  for (const b of bytes) c = CRC_TABLE[(c ^ b) & 0xff] ^ (c >>> 8);
  return (c ^ 0xffffffff) >>> 0;
}

function chunk(type, data) {
  const head = Buffer.alloc(8);
  head.writeUInt32BE(data.length, 0);
  head.write(type, 4, "ascii");
  const crc = Buffer.alloc(4);
  crc.writeUInt32BE(crc32(Buffer.concat([head.subarray(4), data])), 0);
  return Buffer.concat([head, data, crc]);
}

/** An RGB PNG of a smooth scene (sky, hills, a sun) that differs with `seed`. */
export function scenePng(width, height, seed) {
  const raw = Buffer.alloc((width * 3 + 1) * height);
  const sunX = width * (0.2 + 0.15 * (seed % 5));
  const sunY = height * 0.3;
  for (let y = 0; y < height; y++) {
    const row = y * (width * 3 + 1);
    for (let x = 0; x < width; x++) {
      const hill = height * (0.62 + 0.12 * Math.sin((x / width) * 6.3 + seed));
      const sun = Math.hypot(x - sunX, y - sunY) < height * 0.12;
      let rgb;
      if (sun) rgb = [250, 210, 60];
      else if (y > hill) rgb = [40 + ((x * 7 + seed * 13) % 40), 120 + (y % 50), 50];
      else rgb = [90 + (y * 100) / height, 150 + (y * 60) / height, 235];
      raw.set(rgb, row + 1 + x * 3);
    }
  }
  const ihdr = Buffer.alloc(13);
  ihdr.writeUInt32BE(width, 0);
  ihdr.writeUInt32BE(height, 4);
  ihdr.set([8, 2, 0, 0, 0], 8);
  return Buffer.concat([
    Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]),
    chunk("IHDR", ihdr),
    chunk("IDAT", deflateSync(raw)),
    chunk("IEND", Buffer.alloc(0)),
  ]);
}

function barChart(seed) {
  const bars = Array.from({ length: 8 }, (_, i) => 30 + ((i * 37 + seed * 23) % 110));
  const rects = bars
    .map((h, i) => `<rect x="${50 + i * 40}" y="${170 - h}" width="26" height="${h}" fill="#3a6fb0"/>`)
    .join("");
  const ticks = [0, 50, 100, 150]
    .map((t) => `<text x="40" y="${174 - t}" font-size="11" text-anchor="end">${t}</text>`)
    .join("");
  return `<svg width="380" height="190" viewBox="0 0 380 190">${ticks}<line x1="45" y1="170" x2="370" y2="170" stroke="#000"/>${rects}</svg>`;
}

function diagram(seed) {
  const boxes = ["Open", "Read", "Lay out", "Write"].map((t, i) => {
    const x = 10 + i * 95;
    return `<rect x="${x}" y="40" width="80" height="44" rx="6" fill="#e8eef7" stroke="#2b4a7a" stroke-width="2"/><path d="M${x + 80} 62 L${x + 95} 62" stroke="#2b4a7a" stroke-width="2"/><circle cx="${x + 40}" cy="${110 + (seed % 3) * 4}" r="9" fill="#c0392b"/><text x="${x + 40}" y="67" font-size="13" text-anchor="middle">${t}</text>`;
  });
  return `<svg width="390" height="140" viewBox="0 0 390 140">${boxes.join("")}</svg>`;
}

const PARAGRAPH = [
  "The converter reads every page of a document, rebuilds its reading order and writes Markdown that keeps",
  "headings, lists, tables and figures. Each step is described here with the settings that change it, the",
  "messages it may show and what to do when a result looks wrong. Work through the steps in order the first",
  "time; later you can jump straight to the section you need from the table of contents.",
].join(" ");

/** The manual's HTML: chapters of prose, a list, a table and two figures each (raster and vector). */
export function manualHtml() {
  const parts = [
    "<!doctype html><html><head><meta charset='utf-8'><title>Field Guide</title><style>",
    "body{font-family:'DejaVu Serif',serif;font-size:11pt;line-height:1.4;margin:0 18mm}",
    "h1{font-size:20pt}h2{font-size:15pt;margin-top:1.2em}figure{margin:1em auto;text-align:center}",
    "figcaption{font-size:9.5pt;margin-top:.4em}table{border-collapse:collapse;margin:.6em 0}",
    "td,th{border:1px solid #888;padding:2px 8px}h2{break-before:auto}",
    "</style></head><body><h1>Field Guide to the Converter</h1>",
  ];
  let figure = 0;
  for (let c = 1; c <= CHAPTERS; c++) {
    parts.push(`<h2>${c}. Chapter ${c}: working with step ${c}</h2>`);
    for (let p = 0; p < 3; p++) parts.push(`<p>${PARAGRAPH}</p>`);
    const png = scenePng(320 + c * 20, 180 + c * 10, c).toString("base64");
    figure++;
    parts.push(
      `<figure><img src="data:image/png;base64,${png}" style="width:${240 + c * 8}px"><figcaption>Figure ${figure}: The view after step ${c}, as the window shows it</figcaption></figure>`,
    );
    parts.push(`<p>${PARAGRAPH}</p><ul><li>Check the page count.</li><li>Look at the figures.</li>`);
    parts.push(`<li>Compare the headings with the table of contents.</li></ul>`);
    parts.push("<table><tr><th>Setting</th><th>Default</th><th>Effect</th></tr>");
    for (let r = 1; r <= 4; r++)
      parts.push(`<tr><td>option ${c}.${r}</td><td>${r * 10}</td><td>changes step ${c}</td></tr>`);
    parts.push("</table>");
    figure++;
    parts.push(
      `<figure>${c % 2 ? barChart(c) : diagram(c)}<figcaption>Figure ${figure}: ${c % 2 ? "Pages per second by setting" : "The four stages of step " + c}</figcaption></figure>`,
    );
    for (let p = 0; p < 2; p++) parts.push(`<p>${PARAGRAPH}</p>`);
  }
  parts.push("</body></html>");
  return parts.join("\n");
}

/** Paths of the manual and of its tenfold repeat, printed when the source changed. */
export async function manualPdfs(outDir) {
  const html = manualHtml();
  const hash = createHash("sha256").update(html).digest("hex").slice(0, 12);
  const dir = resolve(outDir, `manual-${hash}`);
  const single = join(dir, "manual.pdf");
  const repeated = join(dir, `manual-x${MANUAL_REPEATS}.pdf`);
  if (existsSync(repeated)) return { single, repeated };
  await rm(dir, { recursive: true, force: true });
  await mkdir(dir, { recursive: true });
  const source = join(dir, "manual.html");
  await writeFile(source, html);
  const r = spawnSync(
    "chromium",
    [
      "--headless",
      "--no-sandbox",
      "--disable-gpu",
      "--disable-background-networking",
      "--no-pdf-header-footer",
      `--print-to-pdf=${single}`,
      `file://${source}`,
    ],
    { encoding: "utf8" },
  );
  if (!existsSync(single)) throw new Error(`printing the manual failed: ${r.stderr}`);
  await writeFile(repeated, await repeatPdf(await readFile(single), MANUAL_REPEATS));
  return { single, repeated };
}

/** The document's pages `times` times over, as one PDF. */
export async function repeatPdf(bytes, times) {
  const src = await PDFDocument.load(bytes);
  const out = await PDFDocument.create();
  for (let k = 0; k < times; k++) {
    for (const p of await out.copyPages(src, src.getPageIndices())) out.addPage(p);
  }
  return Buffer.from(await out.save());
}
