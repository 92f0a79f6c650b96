// Line patterns and text tests shared by the passes of the Markdown assembly. Each is defined here
// once; a pass that needs one imports it from this module.
import { isCjkChar } from "./scripts";
import { joinLines } from "./text-folding";

/** A cell text that is a number: currency signs, signs, brackets and separators allowed. */
export const NUMERIC_CELL_RE = /^[$€£¥#()+\-.,\s]*\d[\d.,%\-\s/()\]]*$/;
/** The start of a figure or table caption. */
export const FIGURE_CAPTION_RE = /^\s*(figure|fig\.?|table|图|表|figura|abbildung)\s*\.?\s*\d/i;
// A dot leader (four or more dots, dot-like marks or blanks between dots) and the page numbers
// after it: one arabic or roman number, further arabic ones after commas. Page numbers are ASCII,
// full-width, Arabic-Indic or Persian (Extended Arabic-Indic) digits.
const LEADER_DOT = "[.…·・‧]";
const DOT_LEADER = String.raw`${LEADER_DOT}[ \t.…·・‧]{2,}${LEADER_DOT}`;
const PAGE_DIGITS = "0-9０-９٠-٩۰-۹";
/** One of the digits a page number is written in, as a pattern's part. */
export const PAGE_DIGIT = `[${PAGE_DIGITS}]`;
/** A run of the digits a page number is written in. */
export const PAGE_DIGIT_RUN_RE = new RegExp(`${PAGE_DIGIT}+`, "g");
const PAGE_DIGIT_CHAR_RE = new RegExp(`^${PAGE_DIGIT}$`);
/** Whether `ch` is one of the digits a page number is written in. */
export const isPageDigit = (ch: string): boolean => PAGE_DIGIT_CHAR_RE.test(ch);
const PAGE_DIGITS_ONLY_RE = new RegExp(`^${PAGE_DIGIT}{1,4}$`);
/** The digits a page number is written in, at their zero. */
const PAGE_DIGIT_ZEROS = ["0", "０", "٠", "۰"].map((z) => z.codePointAt(0)!);
/** The value of a page number written in one to four page digits, or undefined. */
export function pageDigitsValue(text: string): number | undefined {
  if (!PAGE_DIGITS_ONLY_RE.test(text)) return undefined;
  let value = 0;
  for (const ch of text) {
    const cp = ch.codePointAt(0)!;
    const zero = PAGE_DIGIT_ZEROS.find((z) => cp >= z && cp <= z + 9)!;
    value = value * 10 + (cp - zero);
  }
  return value;
}
const ROMAN_PAGE_RE = /^(?=[ivxlc])(c{0,3})(xc|xl|l?x{0,3})(ix|iv|v?i{0,3})$/;
const ROMAN_VALUES: Record<string, number> = { i: 1, v: 5, x: 10, l: 50, c: 100 };
/** The value of a front-matter page number in lower-case Roman numerals ("xiv"), or undefined. */
export function romanPageValue(text: string): number | undefined {
  if (!ROMAN_PAGE_RE.test(text)) return undefined;
  let value = 0;
  for (let k = 0; k < text.length; k++) {
    const v = ROMAN_VALUES[text[k]];
    value += k + 1 < text.length && v < ROMAN_VALUES[text[k + 1]] ? -v : v;
  }
  return value;
}
const PAGE_NUMBERS = String.raw`(?:${PAGE_DIGIT}{1,4}|[ivxlcdm]{1,7}|[IVXLCDM]{1,7})(?:\s*,\s*${PAGE_DIGIT}{1,4})*`;
/** A title, a dot leader and one or more page numbers. */
export const TOC_LINE_RE = new RegExp(String.raw`^(.*?\S)[ \t]*${DOT_LEADER}[ \t]*(${PAGE_NUMBERS})\s*$`);
/** The entries of a table of contents run together in one text. */
export const TOC_ENTRY_RE = new RegExp(String.raw`(\S[\s\S]*?)[ \t]*${DOT_LEADER}[ \t]*(${PAGE_NUMBERS})`, "g");
/**
 * A contents entry without a leader: a title holding a letter, then after a blank its page number
 * (digits or a lower-case roman numeral); a few stray leader dots or a dash may stand between, and
 * two or more dots may stand right against the number (a leader squeezed by a title that filled the
 * line). A title ending in a comma is an index entry's list of pages.
 */
export const LEADERLESS_TOC_RE = new RegExp(
  String.raw`^(.*?\p{L}(?:.*?[^\s,;—–])?)(?:[ \t.…·・‧—–]*[ \t]|[ \t]*${LEADER_DOT}(?:[ \t]*${LEADER_DOT})+)(${PAGE_DIGIT}{1,4}|[ivxlcdm]{1,7})\s*$`,
  "u",
);
/** A page number alone, as a contents entry without a leader sets it apart from its title. */
export const PAGE_NUMBER_RE = new RegExp(String.raw`^(?:${PAGE_DIGIT}{1,4}|[ivxlcdm]{1,7}|[IVXLCDM]{1,7})$`);
/** The heading of a contents page or of a list of figures or tables. */
export const CONTENTS_HEADING_RE =
  /^(?:(?:table of )?contents|list of (?:figures|tables)|inhalt|inhaltsverzeichnis|table des matières|sommaire|índice|indice|contenidos?|sumário|spis treści|obsah|содержание|оглавление|περιεχόμενα|目\s*[录錄次]|목\s*차|فهرست(?:\s*مطالب)?|فهرس|المحتويات)$/iu;
/** A title and its dot leader (five dots or more, no ellipsis), the page numbers wrapped onto the line after it. */
export const OPEN_LEADER_END_RE = /[^\s.…·・‧][ \t]*(?:[.…·・‧][ \t]*){5,}$/u;
/** Dot leader followed by a page number (or roman numeral) at the end of a row. */
export const DOT_LEADER_RE = new RegExp(String.raw`${DOT_LEADER}[ \t]*${PAGE_NUMBERS}\s*$`);
// A capital of any cased script: Cyrillic and Greek sections are numbered as Latin ones are. A
// title may open with a word of one capital ("1.4.2 A Macro to Draw Rules").
export const NUMBERED_HEADING_RE = /^\s*\d+(\.\d+)*\.?\s+\p{Lu}(?:\p{L}|\s\p{Lu}\p{Ll})/u;
export const ROMAN_HEADING_RE = /^\s*[IVX]{1,5}\.\s+[A-Z]{2}/;
export const SECTION_SIGN_RE = /^\s*§\s*\d+/;
/** A heading's text that opens with a section's number: "2.1 Usage", "IV. RESULTS", "§ 3". */
export const isNumberedHeadingText = (t: string): boolean =>
  NUMBERED_HEADING_RE.test(t) || ROMAN_HEADING_RE.test(t) || SECTION_SIGN_RE.test(t);
export const CITATION_RE =
  /\b(ibid|id\.|op\.\s*cit|loc\.\s*cit|et al|no\.\s*\d|pp?\.\s*\d|vol\.\s*\d|\d{1,4}(st|nd|rd|th)\s+ed|ed\.\)|press[,.)])\b|['"“][^'"“”]{4,}['"”]|\(\d{4}\)|\b(19|20)\d{2}[,):.]|https?:\/\//i;
export const NUMBERED_REFERENCE_RE = /^\s*\d+\s+[A-Z][^,，"“']{0,40}[,，"“']/;
export const FORCED_BODY_RE = /arxiv:|doi:|https?:\/\/|\bwww\.[^\s]+|©|copyright|preprint/i;
export const EQUATION_NUMBER_RE = /\(\s*\d+(\.\d+)*\s*\)\s*$/;
export const BIBLIOGRAPHY_ENTRY_RE = /^\[\d{1,3}\]\s+\p{Lu}/u;
export const CJK_ENUMERATION_RE =
  /^([一二三四五六七八九十]{1,3}、|[（(][一二三四五六七八九十]{1,3}[)）]|[①-⑳]|[０-９]{1,2}[\u3000\s])/;
/**
 * A bullet, a number or one letter with "." or ")", then white space; group 1 is the marker. "‧" is
 * the bullet as CJK fonts name it (xelatex's itemize with a CJK main font); the triangles are the
 * bullets of slide classes and of many office templates, the white square that of check lists. A
 * ballot box ("☐", as a drawn form box reads) is a form's field and stays in the text.
 */
// Nested items number with their parents' numbers ("1.1.", "1.1.2."; with a parenthesis such a
// number is more often a version that a line wrap put first, "3.10)"). Cyrillic and Greek lists
// letter their items with a parenthesis ("а)", "β)"); with a full stop such a letter opens prose
// too (Russian "в." for a century).
export const LIST_MARKER_RE =
  /^\s*([••\-*▪◦·‧▶▸►‣□]|\d+[.)]|\d+(?:\.\d+)+\.|[a-z][.)]|[\p{Script=Cyrillic}\p{Script=Greek}]\))\s+/iu;
/** A list item's mark and nothing else: a bullet, or a number or letter with "." or ")". */
export function isListMarkText(text: string): boolean {
  const t = text.trim();
  return LIST_MARKER_RE.exec(`${t} `)?.[0].trim() === t;
}
/**
 * The marks producers set before nested items (an en dash, the asterisk operator), then white
 * space. They open prose lines too, so they mark an item only under another item.
 */
export const SUB_ITEM_MARKER_RE = /^\s*([\u2013\u2217])\s+/;
/** A marker that is a bullet rather than an ordered-list number or letter. */
export const BULLET_MARKER_RE = /^[••\-*▪◦·‧▶▸►‣□]$/;
export const UNIT_RE = /(ppm|ppb|μg|µg|mg|kg|cm|mm|km|nm|μm|µm|°c|°f|khz|mhz|ghz|hz|kpa|hpa|pa|db|m[23]?|%)\b/gi;
/** A bracketed list of names sharing one domain: "{ann, bob}@example.org". */
export const GROUPED_EMAIL_RE =
  /(?:\{[^{}[\]()]{1,80}\}|\[[^{}[\]()]{1,80}\]|\([^{}[\]()]{1,80}\))@[\w-]+(?:\.[\w-]+)+/g;
export const EMAIL_RE = /[\w.+-]+@[\w-]+(?:\.[\w-]+)+/g;
/** A sentence end, possibly followed by a closing quote or bracket. */
export const SENTENCE_END_RE = /[.!?。！？:：][)"'»”』」）]?$/;
/** Starts with a lower-case letter (Latin-1 and Latin Extended-A/B included). */
export const LOWER_START_RE = /^[a-zß-ɏ]/;
/** Starts with a lower-case letter of Latin-1 (ß to ÿ). */
export const LOWER_LATIN1_START_RE = /^[a-zß-ÿ]/;
/** The percentage of a cell; group 1 is its number. */
export const PERCENT_RE = /(-?\d+(?:\.\d+)?)\s*%/;
/** A number of one or two digits and nothing else. */
export const SMALL_NUMBER_RE = /^\d{1,2}$/;
/** A run of white space, for replacing every run. */
export const WHITE_SPACE_RUN_RE = /\s+/gu;
/** Closing punctuation that keeps a line from being a heading. */
export const CLOSING_PUNCT_END_RE = /[.,;:、，。；：]$/;
/** A letter or digit of any script. */
export const LETTER_OR_DIGIT_RE = /[\p{L}\p{N}]/u;

const CJK_CLASS_RE = /[぀-ヿ㐀-鿿가-힯]/g;
const CAPS_LETTER_RE = /[^A-Za-zÀ-ɏ]/g;
const TOC_CONTINUATION_END_RE = /[.!?。！？][)"'»”』」）]?$/;
// " v. " standing as a word between blanks (a case name); a word boundary after the dot would need a letter there.
const VERSUS_RE = /(?:^|\s)v\.(?:\s|$)/;
const LIST_END_RE = /[,;]\s*$/;
const UNIT_FILLER_RE = /[\d.,]+|[<>=≤≥~–—-]/g;
const ANY_LETTER_RE = /\p{L}/gu;
const ADDRESS_FILLER_RE = /[\s,;·•]/g;
const LEADING_NUMBER_RE = /^\s*(\d+)/;

// Heading tests.
const CAPS_MIN_LETTERS = 3;
const UNIT_TEXT_MAX_LEN = 30;
const UNIT_TEXT_MAX_LETTERS = 3;
const ADDRESS_LEFTOVER_MAX = 6;
const TOC_CONTINUATION_MAX_LEN = 120;

export interface TocEntry {
  title: string;
  page: string;
}

export interface TocParse {
  entries: TocEntry[];
  leftover: string[];
}

/** Entries of a table of contents and the texts between them. */
export function parseTocEntries(texts: readonly string[]): TocParse {
  // Joined as a paragraph's lines are, so a title broken at a line's hyphen is whole again.
  const joined = joinLines(texts);
  const entries: TocEntry[] = [];
  const leftover: string[] = [];
  const keep = (s: string): void => {
    const t = s.trim();
    if (t !== "") leftover.push(t);
  };
  let last = 0;
  for (const m of joined.matchAll(TOC_ENTRY_RE)) {
    keep(joined.slice(last, m.index));
    entries.push({ title: m[1].trim(), page: m[2].replace(/\s+/g, "").replace(/,/g, ", ") });
    last = m.index + m[0].length;
  }
  keep(joined.slice(last));
  return { entries, leftover };
}

/** The title and page number of a contents entry set without a leader. */
export function leaderlessTocEntry(text: string): TocEntry | undefined {
  const m = LEADERLESS_TOC_RE.exec(text.replace(/[ \t]+/g, " ").trim());
  return m ? { title: m[1], page: m[2] } : undefined;
}

export function looksLikeCitation(text: string): boolean {
  return CITATION_RE.test(text) || NUMBERED_REFERENCE_RE.test(text);
}

/**
 * A short text of a number with units, such as "12 mg/kg", "≥ 30 %" or "4,095 人". A CJK character
 * is a syllable or a word: it counts as two letters, so a counter of one is a unit and a title of
 * two ("3.4 起動") is not.
 */
export function isUnitNumberText(text: string): boolean {
  const t = text.trim();
  if (t === "" || t.length > UNIT_TEXT_MAX_LEN || !/\d/.test(t)) return false;
  const rest = t.replace(UNIT_RE, " ").replace(UNIT_FILLER_RE, " ");
  return (rest.match(ANY_LETTER_RE)?.length ?? 0) + cjkCount(rest) < UNIT_TEXT_MAX_LETTERS;
}

// A date alone, as a title page sets it under the title: "September 3, 2017", "Oct. 10, 2008",
// "Monday 21 October 2019", "11th December 2001", "13. Juni 2013", "2022-11-10", "10.11.2022".
// A year of the last five centuries, after a day and a word of three letters or more (the
// month), either way round. Chinese, Japanese and Korean write year, month and day each with its
// sign: "2016 年 5 月 25 日", "2016년 5월 25일".
const DATE_YEAR = String.raw`(?:1[5-9]|20)\d\d`;
const DATE_TEXT_RE = new RegExp(
  String.raw`^(?:\p{L}+,?\s+)?(?:\p{L}{3,}\.?\s+\d{1,2}(?:st|nd|rd|th)?,?|\d{1,2}(?:st|nd|rd|th|\.)?\s+\p{L}{3,}\.?,?)\s+${DATE_YEAR}$` +
    String.raw`|^${DATE_YEAR}[-/.]\d{1,2}[-/.]\d{1,2}$|^\d{1,2}[./]\d{1,2}[./]${DATE_YEAR}$` +
    String.raw`|^${DATE_YEAR}\s*[年년]\s*\d{1,2}\s*[月월](?:\s*\d{1,2}\s*[日일])?$`,
  "u",
);

/** Whether a text is a date and nothing else. */
export function isDateText(text: string): boolean {
  return DATE_TEXT_RE.test(text.replace(/\s+/g, " ").trim());
}

/** A text that is little more than e-mail addresses. */
export function isAddressOnlyText(text: string): boolean {
  let removed = false;
  const rest = text
    .replace(GROUPED_EMAIL_RE, () => {
      removed = true;
      return " ";
    })
    .replace(EMAIL_RE, () => {
      removed = true;
      return " ";
    });
  return removed && rest.replace(ADDRESS_FILLER_RE, "").length < ADDRESS_LEFTOVER_MAX;
}

/** The integer of the leading digits; 0 when there are none. */
export function leadingNumber(text: string): number {
  const m = LEADING_NUMBER_RE.exec(text);
  return m ? Number(m[1]) : 0;
}

export function cjkCount(text: string): number {
  return text.match(CJK_CLASS_RE)?.length ?? 0;
}

/** Code points of the text for which `isCjkChar` holds. */
export function cjkCodePointCount(text: string): number {
  let n = 0;
  for (const ch of text) if (isCjkChar(ch)) n++;
  return n;
}

export function isAllCapsText(text: string): boolean {
  const letters = text.replace(CAPS_LETTER_RE, "");
  if (cjkCount(text) >= Math.max(1, letters.length)) return false;
  return letters.length >= CAPS_MIN_LETTERS && letters === letters.toUpperCase() && /[A-Z]/.test(letters);
}

/** A line that may continue a table-of-contents title. */
export function isTocContinuationText(text: string): boolean {
  const t = text.trim();
  if (t === "" || t.length > TOC_CONTINUATION_MAX_LEN || TOC_CONTINUATION_END_RE.test(t)) return false;
  return VERSUS_RE.test(t) || LIST_END_RE.test(t) || isAllCapsText(t);
}

/** Matches of a global pattern in a text. */
export function countMatches(text: string, re: RegExp): number {
  return text.match(re)?.length ?? 0;
}
