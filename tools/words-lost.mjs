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
// Markdown. The page's text is read as the page shows it: text drawn again over itself once, a
// blank run that leaves no word space between glyphs as none, runs drawn left of earlier ones
// before them. On the Markdown side link targets, HTML tags and TeX command names are removed (a
// Greek letter command stands for its letter, an accent for its mark), so syntax is neither loss
// nor a false match.
// A PDF word is also found as two or three consecutive Markdown words joined (the library's text
// lacks some spaces the page shows; for Arabic, as many as a phrase), and a word with the
// footnote mark that follows it; the reverse, words the engine glued, stays loss, but for letters
// the library gives one a word where a page spreads them out ("T h i s"): such a run joined into a
// Markdown word is found.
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
const LINE_END_HYPHEN_RE = /^[-\u2010\u2011\u00AC][ \t]*\n/;
const CJK_TEST_RE = new RegExp(`^[${CJK_CHAR}]$`, "u");
const ARABIC_RE = /\p{Script=Arabic}/u;
const FOOTNOTE_AFTER_WORD_RE = /([\p{L}\p{M}\p{N}]+)[*_]*\[\^[\p{L}\p{N}]+\]/gu;
/** A footnote's text in the Markdown, from its first word. */
const FOOTNOTE_DEF_RE = /^\[\^[^\]]+\]:\s*(\S+)/gmu;
/**
 * A word with the mark of its footnote glued before it, as a footnote's text starts on the page.
 * Marks are written in the digits of the text's script.
 */
const MARK_BEFORE_WORD_RE = /^\p{Nd}{1,3}(\p{L}.*)$/u;
/** Prefix of the set entries that name the first words of footnotes. */
const FOOTNOTE_START = "\u0000footnote:";
/** The digits of a footnote mark the library glues to the word before it. */
const MARK_DIGITS_RE = /\p{Nd}{1,3}$/u;
/** Prefix of the set entries that name words written with a footnote reference after them. */
const FOOTNOTED = "\u0000footnoted:";
/** Words: the longest run of Arabic words the library is known to give as one (a verse line). */
const ARABIC_JOIN_MAX = 32;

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
/**
 * HTML tags, by the names of HTML's own elements: other text in angle brackets ("<sturmname>",
 * a placeholder of a manual) is text the reader sees, and so is an escaped bracket ("\<img>").
 */
const HTML_TAG_RE =
  /(?<!\\)<\/?(?:a|b|i|u|s|p|br|hr|em|strong|code|kbd|sup|sub|span|div|img|table|thead|tbody|tr|td|th|ul|ol|li|pre|details|summary|mark|small|del|ins)\b[^<>]*>/gi;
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

/** A backquote inside a word is the grave accent over the letter after it ("H`an"); elsewhere it is code. */
const GRAVE_IN_WORD_RE = /(?<=\p{L})`(\p{L})/gu;

function normalise(text) {
  const placed = text
    .replace(ACCENT_BEFORE_LETTER_RE, (_, accent, letter) => letter + SPACING_ACCENTS[accent])
    .replace(GRAVE_IN_WORD_RE, (_, letter) => `${letter}\u0300`);
  return fold(placed).normalize("NFKC").toLowerCase();
}

/**
 * Where right-to-left letters meet Latin ones inside a run of letters: no word mixes the two, and
 * the library gives a Latin name set inside Persian text without the spaces around it.
 */
const SCRIPT_SEAM_RE =
  /(?<=[\p{Script=Arabic}\p{Script=Hebrew}]\p{M}*)(?=\p{Script=Latin})|(?<=\p{Script=Latin}\p{M}*)(?=[\p{Script=Arabic}\p{Script=Hebrew}])/gu;

/** The word matches of a text, each run of letters split at its script seams, with their positions. */
function* wordMatches(text) {
  for (const m of text.matchAll(WORD_RE)) {
    let start = 0;
    for (const seam of [...m[0].matchAll(SCRIPT_SEAM_RE)].map((s) => s.index).concat(m[0].length)) {
      const part = [m[0].slice(start, seam)];
      part.index = m.index + start;
      yield part;
      start = seam;
    }
  }
}

/**
 * The words of a plain text, in order, each { word, alt?, broken? }: `alt` is a hyphen-broken word
 * rejoined, `broken` marks the part before the hyphen.
 */
export function splitWords(text) {
  const t = normalise(text);
  const tokens = [];
  let prevEnd = -1;
  for (const m of wordMatches(t)) {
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
    // A hyphen at a line end breaks the word whatever comes first on the next line (margin
    // labels set after the line): its end is looked for among the missing words.
    if (LINE_END_HYPHEN_RE.test(t.slice(prevEnd, prevEnd + 3))) token.broken = true;
  }
  return tokens;
}

/**
 * TeX accents and the combining marks they write. The PDF's text gives an accent over a letter
 * (or a wide one over several) as the accent and the first letter, read as that letter's mark.
 */
const TEX_ACCENTS = {
  hat: "\u0302",
  widehat: "\u0302",
  tilde: "\u0303",
  widetilde: "\u0303",
  bar: "\u0304",
  breve: "\u0306",
  dot: "\u0307",
  ddot: "\u0308",
  mathring: "\u030A",
  acute: "\u0301",
  grave: "\u0300",
  check: "\u030C",
  vec: "\u20D7",
};
const TEX_ACCENT_RE = new RegExp(
  `\\\\(${Object.keys(TEX_ACCENTS).join("|")})\\s*(?:\\{\\s*([A-Za-z])|([A-Za-z]))`,
  "g",
);

/** TeX as its readable letters: accents as marks, Greek commands as their letters, other command names dropped. */
function texText(tex) {
  return tex
    .replace(TEX_ACCENT_RE, (_, name, braced, bare) => (braced ? `{${braced}` : bare) + TEX_ACCENTS[name])
    .replace(/\\([A-Za-z]+)/g, (_, name) => (GREEK[name] ? ` ${GREEK[name]} ` : " "));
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
          .replace(HTML_TAG_RE, " ")
          .replace(/&(#x[0-9a-f]+|#\d+|[a-z]+);/gi, entity)
          // An escaped backquote is a mark of its own, never the accent of the letter after it.
          .replace(/\\`/g, " ")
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
  // A footnote's text starts on the page with its mark ("1Wiki"), where the Markdown writes its
  // own label.
  for (const m of md.matchAll(FOOTNOTE_DEF_RE)) {
    const word = splitWords(m[1])[0];
    if (word) found.add(FOOTNOTE_START + word.word);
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

/**
 * Whether a word is a word of the Markdown with the digits of its footnote mark glued on: the
 * mark may have one to three digits, and the word may end in digits of its own ("gnu99" + "4").
 */
function footnoted(word, found) {
  const digits = MARK_DIGITS_RE.exec(word)?.[0] ?? "";
  for (let k = 1; k <= digits.length; k++) {
    if (word.length > k && found.has(FOOTNOTED + word.slice(0, -k))) return true;
  }
  return false;
}

/** Source words against a set of output words: counts, and the lost words with their counts. */
/** The longest run of one-letter words joined back into one word. */
const MAX_SPREAD_LETTERS = 40;

export function compareWords(tokens, found) {
  const missing = tokens.filter((t) => {
    if (found.has(t.word) || (t.alt !== undefined && found.has(t.alt))) return false;
    if (found.has(FOOTNOTE_START + (MARK_BEFORE_WORD_RE.exec(t.word)?.[1] ?? ""))) return false;
    return ![t.word, t.alt].some((w) => w !== undefined && footnoted(w, found));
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
  // Letters a page spreads out come one a word from the library ("T h i s"): a run of one-letter
  // words that joins into a Markdown word is that word.
  const spread = new Set();
  const oneLetter = (t) => [...t.word].length === 1;
  for (let a = 0; a < tokens.length; a++) {
    if (!oneLetter(tokens[a])) continue;
    let b = a;
    while (b + 1 < tokens.length && oneLetter(tokens[b + 1])) b++;
    for (let p = a; p < b; p++) {
      for (let q = Math.min(b, p + MAX_SPREAD_LETTERS); q > p; q--) {
        const letters = tokens.slice(p, q + 1);
        if (!found.has(letters.map((t) => t.word).join(""))) continue;
        for (const t of letters) spread.add(t);
        p = q;
        break;
      }
    }
    a = b;
  }
  const lost = new Map();
  let lostCount = 0;
  for (const t of missing) {
    if (rejoined.has(t.word) || spread.has(t)) continue;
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
/** How far past the previous run's start a run drawn leftwards may end (its side bearing), in font sizes. */
const ABUT_FS = 0.2;
/** How far off the previous run's baseline a run must lie to be on another line, in font sizes (a raised mark is nearer). */
const OTHER_LINE_FS = 1;
/** The narrowest space a page sets between words (a justified line's shrunk space), in font sizes. */
const WORD_SPACE_FS = 0.15;
/** How far off the end of the glyphs before it a blank run may start and still be their gap, in font sizes. */
const BLANK_SLACK_FS = 0.25;
/** × the font size: a run narrower than this moves nothing. */
const STILL_FS = 0.01;
/** How far a copy of a run may lie from it and still be the same text drawn again, in font sizes. */
const OVERPRINT_FS = 0.35;
/** The share of its width by which a copy may be shifted sideways. */
const OVERPRINT_SHIFT = 0.1;
/** The control characters the engine strips from the library's text (a symbol font's codes). */
// eslint-disable-next-line no-control-regex -- stripping these controls is the point
const CONTROL_CHARS_RE = /[\u0000-\u0008\u000E-\u001F\u007F-\u009F]/g;
const LETTER_RE = /\p{L}/u;
const RTL_RE = /[\p{Script=Arabic}\p{Script=Hebrew}\p{Script=Syriac}\p{Script=Thaana}]/u;

/**
 * A run's extent on its line: a mirrored glyph (the reversed E of the XeTeX logo) is drawn
 * leftwards from its origin; a longer mirrored run is such a glyph with the upright text after it.
 */
function spanOf(item) {
  const [a, , c, d, x, y] = item.transform ?? [];
  if (x === undefined) return null;
  const w = item.width ?? 0;
  const left = a < 0 && [...(item.str ?? "")].length === 1 ? x - w : x;
  return { x: left, right: left + w, y, fs: Math.hypot(c, d) };
}

/**
 * Whether a blank run shows no word space: the library's blank run is no measure of the gap (it
 * is often a fraction of a point wide, or drawn elsewhere), so it parts two words only when the
 * gap between their glyphs is a word space, or when it is as wide as one and fills the gap.
 */
function thinBlank(run, ink, next) {
  if (!ink || !next || Math.abs(next.y - ink.y) >= OTHER_LINE_FS * run.fs) return false;
  // A blank of no width before a glyph of none at the same spot (a final of conjoining Hangul
  // drawn over its syllable) moves nothing.
  const still = (r) => r.right - r.x < STILL_FS * run.fs;
  if (still(run) && still(next) && Math.abs(next.x - run.x) <= BLANK_SLACK_FS * run.fs) return true;
  if (!(next.right > next.x)) return false;
  const unit = WORD_SPACE_FS * run.fs;
  if (next.x - ink.right >= unit) return false;
  return run.right - run.x < unit || Math.abs(run.x - ink.right) > BLANK_SLACK_FS * run.fs;
}

/** Whether a run repeats one already placed at nearly the same spot (a shadow, a glow, fake bold). */
function overprinted(seen, str, x, y, w, fs) {
  const copies = seen.get(str);
  if (!copies) {
    seen.set(str, [{ x, y }]);
    return false;
  }
  if (copies.some((c) => Math.abs(c.y - y) <= OVERPRINT_FS * fs && Math.abs(c.x - x) <= OVERPRINT_SHIFT * w))
    return true;
  copies.push({ x, y });
  return false;
}

/**
 * One page's text from the library's runs, a line break where it marks one, in the order the
 * page is read. A run that ends left of where the line began was drawn elsewhere on the line (a
 * margin label or a line number set after the body text beside it) and goes before the line,
 * so a word broken at the line's end stays whole; one that ends where the previous run starts
 * (glyphs drawn leftwards, as a garbled right-to-left font gives them) goes before that run. One
 * a line or more above or below is on another line (a footer line before a heading): the library
 * gives no space there, so one is put in. Right-to-left runs go leftwards by nature, their marks
 * set at odd places: two of them stay joined in content order. The same text drawn again over
 * itself is read once, and a space run narrower than any word space (a kern before a raised
 * ending) joins its neighbours, as the page shows them.
 */
export function pageText(items) {
  let text = "";
  let prev = null;
  let ink = null;
  let line = null;
  const seen = new Map();
  const runs = items.map(spanOf);
  for (const [k, item] of items.entries()) {
    // The control characters a symbol font's codes give are no text, on the page or for the engine.
    const str = (item.str ?? "").replace(CONTROL_CHARS_RE, "");
    const eol = item.hasEOL ? "\n" : "";
    const run = runs[k];
    if (!str || !run) {
      text += str + eol;
      if (eol) line = null;
      continue;
    }
    const { x, right, y, fs } = run;
    const w = right - x;
    const blank = !str.trim();
    if (blank ? thinBlank(run, ink, runs[k + 1]) : w > 0 && overprinted(seen, str, x, y, w, fs)) {
      text += eol;
      if (eol) line = null;
      continue;
    }
    const rtl = RTL_RE.test(str);
    const size = Math.max(fs, prev?.fs ?? 0);
    // Measured by the smaller type: a subtitle set close under display type is a line of its own.
    const otherLine = prev && Math.abs(y - prev.y) > OTHER_LINE_FS * Math.min(fs, prev.fs);
    let at = text.length;
    let piece = str;
    if (otherLine) {
      if (!/\s$/.test(text)) {
        text += " ";
        at++;
      }
      line = null;
    } else if (prev && line && !blank && !rtl && !prev.rtl && x < prev.x && right <= prev.x + ABUT_FS * size) {
      if (right >= prev.x - JUMP_BACK_FS * size) at = prev.at;
      else if (right <= line.x0 + ABUT_FS * size) {
        at = line.at;
        piece = `${str} `;
      } else piece = ` ${str}`;
    } else if (
      prev &&
      line &&
      rtl &&
      prev.rtl &&
      LETTER_RE.test(str) &&
      x > prev.x &&
      x >= prev.right - JUMP_BACK_FS * size
    ) {
      // Right-to-left words drawn from the left, as some producers set a line: the one drawn
      // right of the other is read before it.
      at = prev.at;
    } else if (prev && !(rtl && prev.rtl) && right < prev.x - JUMP_BACK_FS * size) piece = ` ${str}`;
    text = text.slice(0, at) + piece + text.slice(at) + eol;
    if (piece[0] === " ") at++;
    if (!line) line = { at, x0: x };
    else if (at <= line.at) line = { at, x0: Math.min(x, line.x0) };
    else line.x0 = Math.min(x, line.x0);
    if (eol) line = null;
    prev = { x, right, y, fs, rtl, at };
    if (!blank) ink = run;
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
