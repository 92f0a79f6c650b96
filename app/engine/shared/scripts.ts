// Script classes of characters, as one table of code-point ranges. A pass builds the class its
// rule names from these entries, as a regular-expression class (`charClass`) or as numeric
// ranges (`codeRanges`), instead of spelling the code points again.

type Ranges = readonly (readonly [number, number])[];

export const SCRIPT_RANGES = {
  /** A-Z and a-z. */
  basicLatin: [
    [0x41, 0x5a],
    [0x61, 0x7a],
  ],
  /** Latin-1 letters through Latin Extended-B (À-ɏ; the signs × and ÷ lie inside). */
  latinExtended: [[0xc0, 0x24f]],
  /** Latin-1 letters only: À-Ö, Ø-ö, ø-ÿ. */
  latin1Letters: [
    [0xc0, 0xd6],
    [0xd8, 0xf6],
    [0xf8, 0xff],
  ],
  /** Lower-case Latin-1 and Latin Extended letters as the hyphenation rule counts them (ß-ɏ). */
  latinExtendedLower: [[0xdf, 0x24f]],
  /** Greek and Coptic block. */
  greek: [[0x370, 0x3ff]],
  /** Lower-case Greek letters, the accented ones included (ά-ώ). */
  greekLower: [[0x3ac, 0x3ce]],
  /** The Greek letters α-ω and Α-Ω only. */
  greekLetters: [
    [0x3b1, 0x3c9],
    [0x391, 0x3a9],
  ],
  cyrillic: [[0x400, 0x4ff]],
  /** Lower-case Cyrillic letters а-я and ѐ-џ. */
  cyrillicLower: [[0x430, 0x45f]],
  /** Armenian letters, capital and small. */
  armenian: [
    [0x531, 0x556],
    [0x560, 0x588],
  ],
  /** Small Armenian letters. */
  armenianLower: [[0x560, 0x588]],
  /** Hiragana and katakana. */
  kana: [[0x3040, 0x30ff]],
  /** CJK Extension A. */
  cjkExtensionA: [[0x3400, 0x4dbf]],
  /** CJK Unified Ideographs. */
  cjkUnified: [[0x4e00, 0x9fff]],
  /** Extension A through the unified block, the Yijing hexagram symbols between them included. */
  cjkIdeographs: [[0x3400, 0x9fff]],
  /** CJK Compatibility Ideographs. */
  cjkCompatibility: [[0xf900, 0xfaff]],
  hangul: [[0xac00, 0xd7af]],
  /** Letters of the right-to-left scripts: Hebrew, Arabic (its digits left out), Syriac, Thaana, NKo and the presentation forms. */
  rightToLeft: [
    [0x590, 0x5ff],
    [0x600, 0x65f],
    [0x66a, 0x6ef],
    [0x6fa, 0x8ff],
    [0xfb1d, 0xfdff],
    [0xfe70, 0xfefc],
  ],
  /** Arabic-Indic and extended Arabic-Indic digits. */
  arabicDigits: [
    [0x660, 0x669],
    [0x6f0, 0x6f9],
  ],
  /**
   * CJK punctuation (、。「」（），：) of the symbols block and the full-width forms; not the angle
   * brackets 〈 〉, which TeX's fonts map its metavariables' brackets to, nor Hangul's tone marks.
   */
  cjkPunctuation: [
    [0x3001, 0x3007],
    [0x300a, 0x302d],
    [0x3030, 0x303f],
    [0xff01, 0xff0f],
    [0xff1a, 0xff20],
    [0xff3b, 0xff40],
    [0xff5b, 0xff65],
  ],
  /** Full-width digits ０-９. */
  fullWidthDigits: [[0xff10, 0xff19]],
  /** Full-width Latin letters Ａ-Ｚ and ａ-ｚ. */
  fullWidthLatin: [
    [0xff21, 0xff3a],
    [0xff41, 0xff5a],
  ],
} as const satisfies Record<string, Ranges>;

export type ScriptRange = keyof typeof SCRIPT_RANGES;

const hex = (c: number): string => "\\u" + c.toString(16).toUpperCase().padStart(4, "0");

/** The named ranges as [first, last] code points, in order. */
export function codeRanges(...names: readonly ScriptRange[]): [number, number][] {
  return names.flatMap((n) => SCRIPT_RANGES[n].map(([a, b]): [number, number] => [a, b]));
}

/** The character-class body (no brackets) of the named ranges, in order. */
export function charClass(...names: readonly ScriptRange[]): string {
  return codeRanges(...names)
    .map(([a, b]) => `${hex(a)}-${hex(b)}`)
    .join("");
}

/** Kana, CJK ideographs and Hangul syllables. */
const CJK_CHAR_RE = new RegExp(`^[${charClass("kana", "cjkIdeographs", "hangul")}]`, "u");
/** One Latin (A-Z, a-z) or Greek letter. */
export const LATIN_OR_GREEK_RE = new RegExp(`^[${charClass("basicLatin", "greek")}]$`);

/** Kana, CJK ideographs and Hangul syllables; reads the first character of `ch`. */
export function isCjkChar(ch: string): boolean {
  return CJK_CHAR_RE.test(ch);
}

// CJK symbols and punctuation, and the full-width and half-width forms; not the angle brackets
// 〈 〉, which TeX's fonts map its metavariables' brackets to.
const WIDE_FORM_RE = /^[\u3000-\u3007\u300a-\u303f\uff00-\uffef]/;

/**
 * UTF-16 units of the text's characters that every face sets at one width (kana, CJK ideographs,
 * Hangul, full-width forms): a CJK font is fixed-pitch for them, which says nothing of a typewriter
 * face.
 */
export function fixedWidthScriptUnits(text: string): number {
  let n = 0;
  for (const ch of text) if (isCjkChar(ch) || WIDE_FORM_RE.test(ch)) n += ch.length;
  return n;
}

/** Both strings are present and CJK (callers pass one character of each). */
export function bothCjk(a: string, b: string): boolean {
  return a !== "" && b !== "" && isCjkChar(a) && isCjkChar(b);
}

const HANGUL_RE = new RegExp(`^[${charClass("hangul")}]`);

/**
 * Two CJK characters that meet with no space between them, whatever the gap or line break: kana
 * and ideographs. Korean is written with spaces between words, so a gap or break next to a
 * Hangul syllable is a word space.
 */
export function runOnUnspaced(a: string, b: string): boolean {
  return bothCjk(a, b) && !HANGUL_RE.test(a) && !HANGUL_RE.test(b);
}

const UNSPACED_CLASS = charClass("kana", "cjkIdeographs", "cjkCompatibility", "cjkPunctuation");
const SPACE_IN_UNSPACED_RE = new RegExp(`([${UNSPACED_CLASS}]) +(?=[${UNSPACED_CLASS}])`, "gu");
const CJK_LETTER_CLASS = charClass("kana", "cjkIdeographs", "cjkCompatibility");
const CJK_LETTER_PAIR_RE = new RegExp(`[${CJK_LETTER_CLASS}]( *)(?=[${CJK_LETTER_CLASS}])`, "gu");
// Fewer spread pairs may be a word set apart on purpose.
const MIN_SPREAD_PAIRS = 2;

/**
 * The text without the spaces the library sets between kana, ideographs and CJK punctuation where
 * a justified line spreads them out ("起 初 ， 美 国" for "起初，美国"): Chinese and Japanese put no
 * space there. The glue is spread evenly, so every two letters of the text stand apart; a space
 * among letters set close ("第1节 简要说明", "孙麟 教授") is the author's and is kept.
 */
export function dropSpacesInUnspacedScripts(text: string): string {
  if (!text.includes(" ")) return text;
  let spread = 0;
  for (const m of text.matchAll(CJK_LETTER_PAIR_RE)) {
    if (m[1] === "") return text;
    spread++;
  }
  return spread >= MIN_SPREAD_PAIRS ? text.replace(SPACE_IN_UNSPACED_RE, "$1") : text;
}
