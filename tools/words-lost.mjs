#!/usr/bin/env node
// Counts the words of a PDF's own text that appear nowhere in its Markdown: the measure of silent
// loss. The PDF's words are what the library gives (`getTextContent` of every page); the Markdown
// is the engine's whole output, furniture appendix included (converted here, or read from --md).
// Usage: node tools/words-lost.mjs FILE.pdf... [--md FILE.md] [--json]
//
// Words: runs of letters, marks and digits of any script, after the engine's typographic folding
// (ligatures, curly quotes), NFKC (mathematical alphanumerics, full-width forms) and lower case;
// each Han, kana or bopomofo character is a word of its own, as those scripts put no space between
// words. Everything else (punctuation, Markdown syntax, table pipes) separates words. A PDF word
// broken by a hyphen at a line end also counts as found when the two parts joined are in the
// Markdown. On the Markdown side link targets, HTML tags and TeX command names are removed (a
// Greek letter command stands for its letter), so syntax is neither loss nor a false match.
// A PDF word is also found as two or three consecutive Markdown words joined (the library's text
// lacks some spaces the page shows; for Arabic, as many as a phrase), and a word with the
// footnote mark that follows it; the reverse, words the engine glued, stays loss.
// Comparison: as sets. A word is lost when it occurs nowhere in the Markdown; repeated running
// heads and page numbers are written once in the appendix by design, so counting occurrences
// would report every repeat as loss, while a set still names every word the output lacks.
// Exit status: 0 done (loss is a figure, not a failure), 1 an error.
import { readFile } from "node:fs/promises";
import { parseArgs } from "node:util";
import { pathToFileURL } from "node:url";
import { runMain } from "./lib/cli.mjs";
import { importTs } from "./lib/engine.mjs";

const USAGE = "usage: node tools/words-lost.mjs FILE.pdf... [--md FILE.md] [--json]";

const CJK_CHAR = "\\p{Script=Han}\\p{Script=Hiragana}\\p{Script=Katakana}\\p{Script=Bopomofo}";
const WORD_RE = new RegExp(`[${CJK_CHAR}]|(?:(?![${CJK_CHAR}])[\\p{L}\\p{M}\\p{N}])+`, "gu");
/** What between two PDF words marks one word broken at a line end (or by a soft hyphen). */
const BREAK_HYPHEN_RE = /^\s*[-\u00AD\u2010\u2011\u00AC]\s*$/;
const CJK_TEST_RE = new RegExp(`^[${CJK_CHAR}]$`, "u");
const ARABIC_RE = /\p{Script=Arabic}/u;
const FOOTNOTE_AFTER_WORD_RE = /([\p{L}\p{M}\p{N}]+)[*_]*\[\^[\p{L}\p{N}]+\]/gu;
/** A word glued to a footnote mark: letters, then the mark's digits. */
const MARKED_WORD_RE = /^(.*\p{L}[\p{M}]*)\d{1,3}$/u;
/** Prefix of the set entries that name words written with a footnote reference after them. */
const FOOTNOTED = "\u0000footnoted:";
/** Words: the longest run of Arabic words the library is known to give as one (a verse line). */
const ARABIC_JOIN_MAX = 16;

export const GREEK = {
  alpha: "α",
  beta: "β",
  gamma: "γ",
  delta: "δ",
  epsilon: "ε",
  varepsilon: "ε",
  zeta: "ζ",
  eta: "η",
  theta: "θ",
  vartheta: "ϑ",
  iota: "ι",
  kappa: "κ",
  lambda: "λ",
  mu: "μ",
  nu: "ν",
  xi: "ξ",
  pi: "π",
  varpi: "ϖ",
  rho: "ρ",
  varrho: "ϱ",
  sigma: "σ",
  varsigma: "ς",
  tau: "τ",
  upsilon: "υ",
  phi: "ϕ",
  varphi: "φ",
  chi: "χ",
  psi: "ψ",
  omega: "ω",
  Gamma: "Γ",
  Delta: "Δ",
  Theta: "Θ",
  Lambda: "Λ",
  Xi: "Ξ",
  Pi: "Π",
  Sigma: "Σ",
  Upsilon: "Υ",
  Phi: "Φ",
  Psi: "Ψ",
  Omega: "Ω",
  ell: "ℓ",
  hbar: "ħ",
};
const ENTITIES = { amp: "&", lt: "<", gt: ">", quot: '"', apos: "'", nbsp: " " };

let fold = (text) => text;
/** Sets the typographic folding the word functions apply; they fold nothing until it is set. */
export function useFolding(foldTypography) {
  fold = foldTypography;
}

/** Sets the engine's own folding (ligatures, quotes), loaded from its TypeScript source. */
export async function loadFolding() {
  useFolding((await importTs("app/engine/shared/text-folding.ts")).foldTypography);
}

function entity(whole, name) {
  if (name[0] !== "#") return ENTITIES[name.toLowerCase()] ?? whole;
  const hex = name[1] === "x" || name[1] === "X";
  return String.fromCodePoint(parseInt(name.slice(hex ? 2 : 1), hex ? 16 : 10));
}

/**
 * Spacing accents and the combining marks they stand for. TeX sets an accented letter its font
 * lacks as the accent, then the letter under it; the library gives the accent first ("zus¨atz"),
 * where the page and the engine show one letter. The backquote is left alone: it is code as often.
 */
const SPACING_ACCENTS = {
  "\u00A8": "\u0308",
  "\u00B4": "\u0301",
  "\u02C6": "\u0302",
  "\u02DC": "\u0303",
  "\u02C7": "\u030C",
  "\u02D8": "\u0306",
  "\u00AF": "\u0304",
  "\u02DA": "\u030A",
  "\u02DD": "\u030B",
  "\u02D9": "\u0307",
};
const ACCENT_BEFORE_LETTER_RE = new RegExp(`([${Object.keys(SPACING_ACCENTS).join("")}])(\\p{L})`, "gu");

function normalise(text) {
  const placed = text.replace(ACCENT_BEFORE_LETTER_RE, (_, accent, letter) => letter + SPACING_ACCENTS[accent]);
  return fold(placed).normalize("NFKC").toLowerCase();
}

/**
 * The words of a plain text, in order, each { word, alt?, broken? }: `alt` is a hyphen-broken word
 * rejoined, `broken` marks the part before the hyphen.
 */
export function splitWords(text) {
  const t = normalise(text);
  const tokens = [];
  let prevEnd = -1;
  for (const m of t.matchAll(WORD_RE)) {
    const token = { word: m[0] };
    const prev = tokens[tokens.length - 1];
    if (prev && BREAK_HYPHEN_RE.test(t.slice(prevEnd, m.index)) && !CJK_TEST_RE.test(m[0])) {
      const joined = prev.word + m[0];
      prev.alt = joined;
      prev.broken = true;
      token.alt = joined;
    }
    tokens.push(token);
    prevEnd = m.index + m[0].length;
  }
  return tokens;
}

/** TeX as its readable letters: Greek commands as their letters, other command names dropped. */
function texText(tex) {
  return tex.replace(/\\([A-Za-z]+)/g, (_, name) => (GREEK[name] ? ` ${GREEK[name]} ` : " "));
}

function inlineText(line) {
  // Code spans are kept whole: a `$` or a backslash inside one is text, not TeX or an escape.
  return line
    .split(/(`+[^`]*`+)/)
    .map((part, k) => {
      if (k % 2 === 1) return part;
      return (
        part
          // A dollar behind a backslash is text, as the renderer reads it.
          .replace(/(?<!\\)\$\$([^$]*)\$\$|(?<!\\)\$([^$\n]+?)(?<!\\)\$/g, (_, a, b) => texText(a ?? b))
          .replace(/!?\[([^\]]*)\]\((?:[^()\s]|\([^()]*\))*(?:\s+"[^"]*")?\)/g, "$1")
          .replace(/<((?:https?|mailto|ftp):[^>\s]+)>/g, " $1 ")
          .replace(/<\/?[A-Za-z][^>]*>/g, " ")
          .replace(/&(#x[0-9a-f]+|#\d+|[a-z]+);/gi, entity)
          .replace(/\\([!-/:-@[-`{-~])/g, "$1")
      );
    })
    .join("");
}

/** The readable text of Markdown: fenced code as it is, the rest without its syntax. */
export function markdownText(md) {
  const out = [];
  let fence = null;
  let display = null;
  for (const line of md.split("\n")) {
    const marker = /^\s*(`{3,}|~{3,})/.exec(line);
    if (fence) {
      if (marker && marker[1][0] === fence[0] && marker[1].length >= fence.length) fence = null;
      else out.push(line);
      continue;
    }
    if (marker) {
      fence = marker[1];
      continue;
    }
    // Display formulas may span lines: collected and read as TeX once closed.
    if (display !== null) {
      const close = line.indexOf("$$");
      if (close < 0) {
        display += `\n${line}`;
        continue;
      }
      out.push(texText(display + line.slice(0, close)), inlineText(line.slice(close + 2)));
      display = null;
      continue;
    }
    const open = line.indexOf("$$");
    if (open >= 0 && line.indexOf("$$", open + 2) < 0) {
      out.push(inlineText(line.slice(0, open)));
      display = line.slice(open + 2);
      continue;
    }
    out.push(inlineText(line));
  }
  if (display !== null) out.push(texText(display));
  return out.join("\n");
}

/**
 * The distinct words of Markdown, as a set, with each run of two or three consecutive words also
 * joined into one: the library gives some PDF words without the space the page shows ("thefull",
 * a footnote mark before its first word), which are not lost when the Markdown has them apart.
 * Arabic set with its vowel marks comes from the library with no word spaces at all, whole
 * phrases as one word: runs of up to ARABIC_JOIN_MAX Arabic words are joined too.
 */
export function markdownWords(md) {
  const words = splitWords(markdownText(md)).map((t) => t.word);
  const found = new Set(words);
  // The library gives a footnote mark glued to the word before it ("specified4"), where the
  // Markdown writes a reference under a label of its own ("specified[^6]").
  for (const m of md.matchAll(FOOTNOTE_AFTER_WORD_RE)) {
    const word = splitWords(m[1]).at(-1);
    if (word) found.add(FOOTNOTED + word.word);
  }
  for (let k = 0; k + 1 < words.length; k++) {
    found.add(words[k] + words[k + 1]);
    if (k + 2 < words.length) found.add(words[k] + words[k + 1] + words[k + 2]);
    if (!ARABIC_RE.test(words[k])) continue;
    let joined = words[k];
    for (let j = k + 1; j < Math.min(words.length, k + ARABIC_JOIN_MAX) && ARABIC_RE.test(words[j]); j++) {
      joined += words[j];
      found.add(joined);
    }
  }
  return found;
}

/** Source words against a set of output words: counts, and the lost words with their counts. */
export function compareWords(tokens, found) {
  const missing = tokens.filter((t) => {
    if (found.has(t.word) || (t.alt !== undefined && found.has(t.alt))) return false;
    const marked = MARKED_WORD_RE.exec(t.word);
    return !(marked && found.has(FOOTNOTED + marked[1]));
  });
  // A word broken at the foot of a page goes on after the next page's running head, so its two
  // parts are not neighbours in the library's text: a missing first part and a missing word that
  // join into a Markdown word are both found.
  const heads = [...new Set(missing.filter((t) => t.broken).map((t) => t.word))];
  const rejoined = new Set();
  for (const t of missing) {
    for (const h of heads) {
      if (h !== t.word && found.has(h + t.word)) rejoined.add(h).add(t.word);
    }
  }
  const lost = new Map();
  let lostCount = 0;
  for (const t of missing) {
    if (rejoined.has(t.word)) continue;
    lostCount++;
    lost.set(t.word, (lost.get(t.word) ?? 0) + 1);
  }
  const distinct = new Set(tokens.map((t) => t.word)).size;
  return {
    words: tokens.length,
    distinct,
    lost: lostCount,
    lostWords: [...lost].map(([word, count]) => ({ word, count })),
  };
}

/** How far left of the previous run's start a run must end to be a jump, in font sizes. */
const JUMP_BACK_FS = 0.5;
/** How far off the previous run's baseline a run must lie to be on another line, in font sizes (a raised mark is nearer). */
const OTHER_LINE_FS = 1;
const RTL_RE = /[\p{Script=Arabic}\p{Script=Hebrew}\p{Script=Syriac}\p{Script=Thaana}]/u;

/**
 * One page's text from the library's runs, in content order, a line break where it marks one. A
 * run that ends well left of where the previous one starts was drawn elsewhere on the line (a
 * margin label or a line number set after the body text beside it), and one a line or more
 * above or below is on another line (a footer line before a heading): the library gives no
 * space there, so one is put in. Right-to-left runs go leftwards by nature, their marks set at odd
 * places: two of them stay joined.
 */
export function pageText(items) {
  let text = "";
  let prev = null;
  for (const item of items) {
    const str = item.str ?? "";
    const [, , c, d, x, y] = item.transform ?? [];
    if (!str || x === undefined) {
      text += str + (item.hasEOL ? "\n" : "");
      continue;
    }
    const fs = Math.hypot(c, d);
    const rtl = RTL_RE.test(str);
    const size = Math.max(fs, prev?.fs ?? 0);
    if (prev && Math.abs(y - prev.y) > OTHER_LINE_FS * size) text += " ";
    else if (prev && !(rtl && prev.rtl) && x + (item.width ?? 0) < prev.x - JUMP_BACK_FS * size) text += " ";
    text += str + (item.hasEOL ? "\n" : "");
    prev = { x, y, fs, rtl };
  }
  return text;
}

/** The page texts of a PDF as the library gives them, a line break where it marks one. */
export async function pdfText(engine, bytes) {
  const doc = await engine.loadDoc(bytes);
  const pages = [];
  try {
    for (let n = 1; n <= doc.numPages; n++) {
      const page = await doc.getPage(n);
      const content = await page.getTextContent();
      pages.push(pageText(content.items));
      page.cleanup();
    }
  } finally {
    await doc.destroy();
  }
  return pages.join("\n");
}

function report(file, r) {
  const lines = [`${file}: ${r.words} words (${r.distinct} distinct), ${r.lost} lost (${r.lostWords.length} distinct)`];
  if (r.error) lines.push(`  error: ${r.error}`);
  if (r.lostWords.length > 0)
    lines.push(`  lost: ${r.lostWords.map((w) => (w.count > 1 ? `${w.word} ×${w.count}` : w.word)).join(", ")}`);
  return lines.join("\n");
}

async function main() {
  let parsed;
  try {
    parsed = parseArgs({ allowPositionals: true, options: { md: { type: "string" }, json: { type: "boolean" } } });
  } catch (err) {
    console.error(`${err.message}\n${USAGE}`);
    return 1;
  }
  const { values, positionals: files } = parsed;
  if (files.length === 0 || (values.md !== undefined && files.length !== 1)) {
    console.error(files.length === 0 ? USAGE : `--md goes with one PDF\n${USAGE}`);
    return 1;
  }
  await loadFolding();
  const { loadEngine } = await import("./dump-pages.mjs");
  const engine = await loadEngine();
  let converter;
  const results = [];
  try {
    for (const file of files) {
      const bytes = await readFile(file);
      let md;
      let error;
      if (values.md !== undefined) md = await readFile(values.md, "utf8");
      else {
        if (!converter) converter = await (await import("./convert.mjs")).openConverter();
        const answer = await converter.convert(bytes, { ocr: false });
        if (answer.error) error = answer.error.message;
        md = answer.result?.markdown ?? "";
      }
      const r = { file, ...compareWords(splitWords(await pdfText(engine, new Uint8Array(bytes))), markdownWords(md)) };
      if (error) r.error = error;
      results.push(r);
      if (!values.json) process.stdout.write(report(file, r) + "\n");
    }
  } finally {
    await converter?.close();
  }
  if (values.json) process.stdout.write(JSON.stringify(results, null, 2) + "\n");
  return 0;
}

if (import.meta.url === pathToFileURL(process.argv[1] ?? "").href) runMain(main);
