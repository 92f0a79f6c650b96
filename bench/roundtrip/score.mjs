// Scores a converted Markdown against the Markdown source it was printed from, each in [0, 1], or
// undefined when the source has nothing of that kind. Texts are compared as their words (see
// tools/words-lost.mjs), so emphasis, escapes and punctuation do not count.
import { GREEK, markdownText, markdownWords, splitWords } from "../../tools/words-lost.mjs";

const CJK_RE = /^[\p{Script=Han}\p{Script=Hiragana}\p{Script=Katakana}\p{Script=Bopomofo}]$/u;
const MIN_LETTERS = 4;

/** A text as its words, space-separated: the form two texts are compared in. */
export function norm(text) {
  return splitWords(markdownText(text))
    .map((t) => t.word)
    .join(" ");
}

// Operators as they print, so a formula typeset from TeX and one written in Unicode read alike.
const TEX_SYMBOLS = {
  ...GREEK,
  times: "×",
  cdot: "·",
  pm: "±",
  mp: "∓",
  leq: "≤",
  le: "≤",
  geq: "≥",
  ge: "≥",
  neq: "≠",
  ne: "≠",
  approx: "≈",
  equiv: "≡",
  infty: "∞",
  partial: "∂",
  nabla: "∇",
  sum: "∑",
  prod: "∏",
  int: "∫",
  to: "→",
  rightarrow: "→",
  leftarrow: "←",
  in: "∈",
  ldots: "…",
  dots: "…",
};
// The marks round a script in the reading form: a superscript must read as one.
const SCRIPT_OPEN = "\u2045";
const SCRIPT_CLOSE = "\u2046";

/** The group at `i` (braced, or one character) and the index after it. */
function texGroup(tex, i) {
  while (/\s/.test(tex[i] ?? "")) i++;
  if (tex[i] !== "{") return [tex[i] ?? "", i + 1];
  let depth = 0;
  for (let j = i; j < tex.length; j++) {
    if (tex[j] === "\\") j++;
    else if (tex[j] === "{") depth++;
    else if (tex[j] === "}" && --depth === 0) return [tex.slice(i + 1, j), j + 1];
  }
  return [tex.slice(i + 1), tex.length];
}

/**
 * What a reader sees of TeX or of text holding formulas: symbols as they print, fractions and roots
 * written out, scripts marked, without spacing, grouping braces, dollar signs and emphasis.
 */
export function readingForm(tex) {
  let out = "";
  let i = 0;
  while (i < tex.length) {
    const c = tex[i];
    const name = c === "\\" ? /^[A-Za-z]+/.exec(tex.slice(i + 1))?.[0] : undefined;
    if (name === "frac") {
      const [a, j] = texGroup(tex, i + 5);
      const [b, k] = texGroup(tex, j);
      out += `(${readingForm(a)})/(${readingForm(b)})`;
      i = k;
    } else if (name === "sqrt") {
      const [a, j] = texGroup(tex, i + 5);
      out += `√(${readingForm(a)})`;
      i = j;
    } else if (name !== undefined) {
      out += TEX_SYMBOLS[name] ?? "";
      i += name.length + 1;
    } else if (c === "\\") {
      // An escaped sign is itself; a spacing command, like a dollar, is nothing.
      out += /[{}_%#&*^]/.test(tex[i + 1] ?? "") ? tex[i + 1] : "";
      i += 2;
    } else if (c === "^" || c === "_") {
      const [a, j] = texGroup(tex, i + 1);
      out += c + SCRIPT_OPEN + readingForm(a) + SCRIPT_CLOSE;
      i = j;
    } else {
      if (!/[\s{}$*]/.test(c)) out += c === "\u2212" ? "-" : c;
      i++;
    }
  }
  // Parentheses round one letter or digit add nothing a reader sees.
  return out.replace(/\(([\p{L}\p{N}])\)/gu, "$1");
}

/** The blocks a score reads from Markdown, line by line: ATX headings, list items, pipe tables, fences, footnote definitions, formulas and links; and the text outside code. */
export function readBlocks(md) {
  const out = { headings: [], items: [], tables: [], code: [], footnotes: [], formulas: [], links: [] };
  const prose = [];
  let fence = null;
  let codeLines = [];
  let table = null;
  let listIndents = [];
  for (const line of md.split("\n")) {
    const marker = /^\s*(`{3,}|~{3,})/.exec(line);
    if (fence) {
      if (marker && marker[1][0] === fence[0] && marker[1].length >= fence.length) {
        out.code.push(codeLines.join("\n"));
        fence = null;
      } else codeLines.push(line);
      continue;
    }
    if (marker) {
      fence = marker[1];
      codeLines = [];
      continue;
    }
    prose.push(line);
    if (/^\s*\|/.test(line)) {
      const cells = line
        .trim()
        .replace(/^\||\|$/g, "")
        .split(/(?<!\\)\|/)
        .map((c) => c.trim());
      if (!cells.every((c) => /^:?-+:?$/.test(c))) {
        if (!table) out.tables.push((table = []));
        table.push(...cells.map(norm));
      }
      continue;
    }
    table = null;
    const heading = /^(#{1,6})\s+(.*?)(?:\s+#+)?\s*$/.exec(line);
    const item = /^(\s*)(?:[-*+]|\d+[.)])\s+(.*)$/.exec(line);
    const note = /^\[\^([^\]]+)\]:\s*(.*)$/.exec(line);
    if (heading) out.headings.push({ level: heading[1].length, text: norm(heading[2]) });
    if (item) {
      const indent = item[1].length;
      while (listIndents.length > 0 && listIndents[listIndents.length - 1] >= indent) listIndents.pop();
      out.items.push({ depth: listIndents.length, text: norm(item[2]) });
      listIndents.push(indent);
    } else if (line.trim() !== "" && !/^\s/.test(line)) listIndents = [];
    if (note) out.footnotes.push(norm(note[2]));
  }
  const text = prose.join("\n").replace(/`+[^`\n]*`+/g, " ");
  for (const m of text.matchAll(/\$\$([\s\S]+?)\$\$|\$([^$\n]+?)\$/g)) out.formulas.push(m[1] ?? m[2]);
  out.prose = text;
  for (const m of text.matchAll(/\]\((\S+?)(?:\s+"[^"]*")?\)|<((?:https?|mailto|ftp):[^>\s]+)>/g))
    out.links.push(m[1] ?? m[2]);
  return out;
}

const mean = (xs) => (xs.length === 0 ? undefined : xs.reduce((a, b) => a + b, 0) / xs.length);

/** Levenshtein distance between two word sequences, in one row of memory. */
export function editDistance(a, b) {
  let row = Array.from({ length: b.length + 1 }, (_, j) => j);
  for (let i = 1; i <= a.length; i++) {
    const next = [i];
    for (let j = 1; j <= b.length; j++)
      next[j] = Math.min(row[j] + 1, next[j - 1] + 1, row[j - 1] + (a[i - 1] === b[j - 1] ? 0 : 1));
    row = next;
  }
  return row[b.length];
}

/** Each wanted entry scored against the first unused candidate with the same text: `value(want, got)`. */
function matchByText(wanted, candidates, value) {
  const used = new Set();
  return mean(
    wanted.map((w) => {
      const k = candidates.findIndex((c, i) => !used.has(i) && c.text === w.text);
      if (k < 0) return 0;
      used.add(k);
      return value(w, candidates[k]);
    }),
  );
}

function cellShare(want, got) {
  const left = new Map();
  for (const c of got) left.set(c, (left.get(c) ?? 0) + 1);
  let hit = 0;
  for (const c of want) {
    if ((left.get(c) ?? 0) > 0) {
      hit++;
      left.set(c, left.get(c) - 1);
    }
  }
  return want.length === 0 ? 1 : hit / want.length;
}

// The furniture appendix the engine writes last: what it holds was moved out of the reading, so it
// counts for words found but not for their order.
const APPENDIX_START = "\n---\n\n## Repeated content (headers / footers / watermarks)";

const trimCode = (code) => code.replace(/[ \t]+$/gm, "").replace(/\n+$/, "");

/** The scores of one conversion `out` against its `source`, and the source words it lost. */
export function scoreDocument(source, out) {
  const src = readBlocks(source);
  const got = readBlocks(out);
  const found = markdownWords(out);
  const counted = [
    ...new Set(
      splitWords(markdownText(source))
        .map((t) => t.word)
        .filter((w) => [...w].length >= MIN_LETTERS || CJK_RE.test(w)),
    ),
  ];
  const lostWords = counted.filter((w) => !found.has(w));
  const a = splitWords(markdownText(source)).map((t) => t.word);
  const b = splitWords(markdownText(out.split(APPENDIX_START)[0])).map((t) => t.word);
  const gotCode = new Set(got.code.map(trimCode));
  // A formula counts where its reading form stands inside one output block, as TeX or as text. A
  // lone letter or sign is an italic variable, which a reader does not tell from an italic word.
  const wantTex = src.formulas.map(readingForm).filter((f) => [...f].length >= 2);
  const gotBlocks = got.prose.split(/\n\s*\n/).map(readingForm);
  return {
    words: counted.length === 0 ? undefined : 1 - lostWords.length / counted.length,
    order: 1 - editDistance(a, b) / Math.max(a.length, b.length, 1),
    headings: matchByText(src.headings, got.headings, (w, g) => (w.level === g.level ? 1 : 0.5)),
    lists: matchByText(src.items, got.items, (w, g) => (w.depth === g.depth ? 1 : 0.5)),
    tables: mean(src.tables.map((t) => Math.max(0, ...got.tables.map((g) => cellShare(t, g))))),
    code: mean(src.code.map((c) => (gotCode.has(trimCode(c)) ? 1 : 0))),
    links: mean(src.links.map((u) => (out.includes(u) ? 1 : 0))),
    footnotes: mean(src.footnotes.map((f) => (got.footnotes.some((g) => g.includes(f)) ? 1 : 0))),
    formulas: mean(wantTex.map((f) => (gotBlocks.some((b) => b.includes(f)) ? 1 : 0))),
    lostWords,
  };
}
