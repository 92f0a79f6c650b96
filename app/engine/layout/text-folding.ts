// Typographic folding and the text tests every layout and assembly pass shares: ligatures and
// curly quotes, white space, wrapped-line joining and the numeric-text test.
import type { TextItem } from "../extract/types";
import { bothCjk, charClass } from "./scripts";

export const LIGATURE_MAP: Readonly<Record<string, string>> = {
  "\uFB00": "ff",
  "\uFB01": "fi",
  "\uFB02": "fl",
  "\uFB03": "ffi",
  "\uFB04": "ffl",
  "\uFB05": "ft",
  "\uFB06": "st",
  "\u0132": "IJ",
  "\u0133": "ij",
};

const NUMERIC_CHARS_RE = /^[\d.,()%$€£¥\s+\u2013-]+$/;
const HYPHENATED_LETTER = charClass("basicLatin", "latinExtended");
const SOFT_HYPHEN_END_RE = new RegExp(`[${HYPHENATED_LETTER}]\u00AD$`);
const HARD_HYPHEN_END_RE = new RegExp(`[${HYPHENATED_LETTER}][-\u2010\u2011\u00AC]$`);
const LOWER_START_RE = new RegExp(`^[a-z${charClass("latinExtendedLower")}]`);

export function isBlankItem(item: TextItem): boolean {
  return item.str.trim() === "";
}

const QUOTE_FOLDS: Readonly<Record<string, string>> = {
  "\u2018": "'",
  "\u2019": "'",
  "\u201B": "'",
  "\u201C": '"',
  "\u201D": '"',
  "\u2044": "/",
};
const TYPOGRAPHY_TEST_RE = /[\uFB00-\uFB06\u0132\u0133\u2018\u2019\u201B\u201C\u201D\u2044]/;
const TYPOGRAPHY_RE = new RegExp(TYPOGRAPHY_TEST_RE.source, "g");
const foldChar = (ch: string): string => LIGATURE_MAP[ch] ?? QUOTE_FOLDS[ch];

/** Expands ligatures, straightens curly quotes and makes the fraction slash "/". */
export function foldTypography(text: string): string {
  // Most text holds nothing to fold: one scan answers it, and a fold replaces only what matches.
  if (!TYPOGRAPHY_TEST_RE.test(text)) return text;
  return text.replace(TYPOGRAPHY_RE, foldChar);
}

export function lastChar(s: string): string {
  return s.length === 0 ? "" : s[s.length - 1];
}

export function collapseWhiteSpace(text: string): string {
  return text.replace(/\s+/g, " ").trim();
}

/** Joins the texts of wrapped lines, undoing end-of-line hyphenation before a lower-case start. */
export function joinLines(texts: readonly string[]): string {
  let out: string | null = null;
  for (const raw of texts) {
    const n = raw.replace(/\t/g, " ").trim();
    if (n === "") continue;
    if (out === null) out = n;
    else if (SOFT_HYPHEN_END_RE.test(out)) out = out.slice(0, -1) + n;
    else if (HARD_HYPHEN_END_RE.test(out) && LOWER_START_RE.test(n)) out = out.slice(0, -1) + n;
    else if (bothCjk(lastChar(out), n[0])) out += n;
    else out += " " + n;
  }
  return out === null ? "" : collapseWhiteSpace(out);
}

/** A figure, amount or percentage: digits with only number punctuation, currency and signs. */
export function isNumericText(text: string): boolean {
  const t = text.trim();
  return t !== "" && /\d/.test(t) && NUMERIC_CHARS_RE.test(t);
}
