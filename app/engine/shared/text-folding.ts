// Typographic folding and the text tests every layout and assembly pass shares: ligatures and
// curly quotes, white space, wrapped-line joining and the numeric-text test.
import { charClass, runOnUnspaced } from "./scripts";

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
// Latin, Greek, Cyrillic and Armenian are hyphenated alike: a line-end hyphen before a lower-case
// start is a break. Armenian sets its own hyphen sign (U+058A).
const HYPHENATED_LETTER = charClass("basicLatin", "latinExtended", "greek", "cyrillic", "armenian");
const HYPHEN_LOWER_START_RE = new RegExp(
  `^[a-z${charClass("latinExtendedLower", "greekLower", "cyrillicLower", "armenianLower")}]`,
);
const SOFT_HYPHEN_END_RE = new RegExp(`[${HYPHENATED_LETTER}]\u00AD$`);
const HARD_HYPHEN_END_RE = new RegExp(`[${HYPHENATED_LETTER}][-\u2010\u2011\u00AC\u058A]$`);

export function isBlankItem(item: { readonly str: string }): boolean {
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
// Arabic presentation forms: the shaped glyphs some printers map their text to, where the text is
// the plain letters (a search or a copy of the Markdown finds nothing otherwise).
const PRESENTATION_FORMS = "\uFB50-\uFDFF\uFE70-\uFEFE";
// Kangxi radicals: CJK fonts draw a radical and its ideograph with one glyph, and some printers
// map the glyph back to the radical, so "文" reads as "⽂", which no search finds.
const KANGXI_RADICALS = "\u2F00-\u2FD5";
const TYPOGRAPHY_TEST_RE = new RegExp(
  `[\uFB00-\uFB06\u0132\u0133\u2018\u2019\u201B\u201C\u201D\u2044${PRESENTATION_FORMS}${KANGXI_RADICALS}]`,
);
const TYPOGRAPHY_RE = new RegExp(TYPOGRAPHY_TEST_RE.source, "g");
const foldChar = (ch: string): string => LIGATURE_MAP[ch] ?? QUOTE_FOLDS[ch] ?? ch.normalize("NFKC");

/**
 * Expands ligatures, straightens curly quotes, makes the fraction slash "/", Arabic presentation
 * forms letters and Kangxi radicals their ideographs.
 */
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

/** The last two code units of the text the parts make, which the hyphen tests read. */
function endOfParts(parts: readonly string[]): string {
  let end = "";
  for (let k = parts.length - 1; k >= 0 && end.length < 2; k--) end = parts[k] + end;
  return end.slice(-2);
}

// A web address that a line end broke after one of its marks (TeX's url breaks after "/", "."
// and "-" and adds no hyphen), and the rest of it that opens the next line.
const BROKEN_ADDRESS_END_RE = /(?:(?:https?:\/\/|www\.)\S*[/.\-_:?&=#~%]|https?:)$/;
const ADDRESS_REST_RE = /^[\w\-.~%/?#&=+:@]+$/;
const ADDRESS_MARK_RE = /[/?#=&]|\.\w/;
const ADDRESS_START_RE = /:\/\/|^www\./;
const SCHEME_END_RE = /(?:^|[(<"'])https?:\/\/$/;
const ADDRESS_SCHEME_START_RE = /:\/\//;

/**
 * Whether `next` opens with the rest of a web address that `prev` ends with: a piece with the
 * marks of an address ("records/2020.csv", "gpl.html"), not a word and not an address of its own.
 */
export function continuesWebAddress(prev: string, next: string): boolean {
  const tail = /\S+$/.exec(prev)?.[0] ?? "";
  const head = /^\S+/.exec(next)?.[0] ?? "";
  const rest = head.replace(/[.,;:!?)\]]+$/, "");
  // A scheme alone has all of its address to come, "www." or not.
  if (SCHEME_END_RE.test(tail)) return !ADDRESS_SCHEME_START_RE.test(head) && ADDRESS_REST_RE.test(rest);
  if (!BROKEN_ADDRESS_END_RE.test(tail) || ADDRESS_START_RE.test(head)) return false;
  // Words are not hyphenated inside an address: a hyphen at its break is its own, and the piece
  // after it is the address going on, marks or none ("…/to-use-t2a-" "encoded-fonts").
  return ADDRESS_REST_RE.test(rest) && (ADDRESS_MARK_RE.test(rest) || tail.endsWith("-"));
}

/** Whether a line ending in `end` breaks a word at its hyphen that the line `next` finishes. */
export function breaksWordAcross(end: string, next: string): boolean {
  return SOFT_HYPHEN_END_RE.test(end) || (HARD_HYPHEN_END_RE.test(end) && HYPHEN_LOWER_START_RE.test(next));
}

/**
 * Whether the hyphen of such a break is the word's own: a compound, one of whose other parts
 * holds a hyphen too ("state-of-the-" "art", "--compare-" "versions", "auto-" "multiple-choice"),
 * is broken only at its hyphens, never hyphenated inside a part. `end` is the line's last word.
 */
export function breaksAtOwnHyphen(end: string, next: string): boolean {
  if (!HARD_HYPHEN_END_RE.test(end) || !HYPHEN_LOWER_START_RE.test(next)) return false;
  const before = end.slice(0, -1).split(/\s/).pop() ?? "";
  const after = next.split(/\s/)[0];
  // Russian and Bulgarian typesetting hyphenates the parts of a compound too
  if (/\p{Script=Cyrillic}/u.test(before + after)) return false;
  return /[-\u2010\u2011]/.test(before) || /\p{L}[-\u2010\u2011]\p{L}/u.test(after);
}

/**
 * Joins the texts of wrapped lines, undoing end-of-line hyphenation before a lower-case start
 * and putting a web address broken at a line end back together.
 */
export function joinLines(texts: readonly string[]): string {
  // Parts joined once at the end: a paragraph can hold thousands of lines, and testing or slicing
  // the whole text so far for each line would grow with the square of its length.
  const parts: string[] = [];
  for (const raw of texts) {
    const n = raw.replace(/\t/g, " ").trim();
    if (n === "") continue;
    if (parts.length === 0) {
      parts.push(n);
      continue;
    }
    if (continuesWebAddress(parts[parts.length - 1], n)) {
      parts.push(n);
      continue;
    }
    const end = endOfParts(parts);
    if (breaksAtOwnHyphen(parts[parts.length - 1], n)) {
      parts.push(n);
      continue;
    }
    const hyphenated = breaksWordAcross(end, n);
    if (hyphenated) parts[parts.length - 1] = parts[parts.length - 1].slice(0, -1);
    parts.push(hyphenated || runOnUnspaced(lastChar(end), n[0]) ? n : " " + n);
  }
  return parts.length === 0 ? "" : collapseWhiteSpace(parts.join(""));
}

/** A figure, amount or percentage: digits with only number punctuation, currency and signs. */
export function isNumericText(text: string): boolean {
  const t = text.trim();
  return t !== "" && /\d/.test(t) && NUMERIC_CHARS_RE.test(t);
}
