// Script classes of characters, as one table of code-point ranges. Each entry is written for use
// inside a regular-expression character class, so a pass builds its own class from the ranges
// its rule names (`charClass`) instead of spelling the code points again.

export const SCRIPT_RANGES = {
  /** A-Z and a-z. */
  basicLatin: "A-Za-z",
  /** Latin-1 letters through Latin Extended-B (À-ɏ; the signs × and ÷ lie inside). */
  latinExtended: "\\u00C0-\\u024F",
  /** Latin-1 letters only: À-Ö, Ø-ö, ø-ÿ. */
  latin1Letters: "\\u00C0-\\u00D6\\u00D8-\\u00F6\\u00F8-\\u00FF",
  /** Lower-case Latin-1 and Latin Extended letters as the hyphenation rule counts them (ß-ɏ). */
  latinExtendedLower: "\\u00DF-\\u024F",
  /** Greek and Coptic block. */
  greek: "\\u0370-\\u03FF",
  /** The Greek letters α-ω and Α-Ω only. */
  greekLetters: "\\u03B1-\\u03C9\\u0391-\\u03A9",
  cyrillic: "\\u0400-\\u04FF",
  /** Hiragana and katakana. */
  kana: "\\u3040-\\u30FF",
  /** CJK Extension A. */
  cjkExtensionA: "\\u3400-\\u4DBF",
  /** CJK Unified Ideographs. */
  cjkUnified: "\\u4E00-\\u9FFF",
  /** Extension A through the unified block, the Yijing hexagram symbols between them included. */
  cjkIdeographs: "\\u3400-\\u9FFF",
  /** CJK Compatibility Ideographs. */
  cjkCompatibility: "\\uF900-\\uFAFF",
  hangul: "\\uAC00-\\uD7AF",
  /** Full-width digits ０-９. */
  fullWidthDigits: "\\uFF10-\\uFF19",
  /** Full-width Latin letters Ａ-Ｚ and ａ-ｚ. */
  fullWidthLatin: "\\uFF21-\\uFF3A\\uFF41-\\uFF5A",
} as const;

export type ScriptRange = keyof typeof SCRIPT_RANGES;

/** The character-class body (no brackets) of the named ranges, in order. */
export function charClass(...ranges: readonly ScriptRange[]): string {
  return ranges.map((r) => SCRIPT_RANGES[r]).join("");
}

/** Kana, CJK ideographs and Hangul syllables. */
const CJK_CHAR_RE = new RegExp(`^[${charClass("kana", "cjkIdeographs", "hangul")}]`, "u");
/** One Latin (A-Z, a-z) or Greek letter. */
export const LATIN_OR_GREEK_RE = new RegExp(`^[${charClass("basicLatin", "greek")}]$`);

/** Kana, CJK ideographs and Hangul syllables; reads the first character of `ch`. */
export function isCjkChar(ch: string): boolean {
  return CJK_CHAR_RE.test(ch);
}

/** Both strings are present and CJK (callers pass one character of each). */
export function bothCjk(a: string, b: string): boolean {
  return a !== "" && b !== "" && isCjkChar(a) && isCjkChar(b);
}
