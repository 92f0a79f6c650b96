// Inline Markdown of the heuristic path: footnote references in place of raised marks, emphasis
// rebuilt from font flags, link annotations as Markdown links and bare web addresses as autolinks.
import { LAYOUT_PARAMS } from "../layout/params";
import type { PageRecord, TextItem } from "../extract/types";
import { richTextFromItems } from "../layout/inline-scripts";
import { readRow } from "../layout/rows";
import { hasRtlChar } from "../shared/bidi";
import { charClass, runOnUnspaced } from "../shared/scripts";
import { collapseWhiteSpace, foldTypography } from "../shared/text-folding";
import type { Line } from "../layout/types";
import {
  boxesOverlap,
  boxFromRect,
  itemBox,
  overlapsAcross,
  rectBottom,
  rectTop,
  type Box,
  type Rect,
} from "../shared/geometry";
import { positionsMeeting, verticalIndex, type VerticalIndex } from "../layout/vertical-index";
import type { FootnoteMarks, MarkdownBlock, BlockType } from "./types";

const MIN_LINK_TEXT = 2;

// An address may hold bracketed parts of its own ("…/Pioneer_Day_(Utah)"), never a bracket
// left open: the bracket round it is the text's.
const AUTOLINK_RE = /\bhttps?:\/\/(?:[^\s<>()*]|\([^\s<>()*]*\))*(?:[^\s<>().,;:'"*]|\([^\s<>()*]*\))/g;
const WEB_ADDRESS_RE = /https?:\/\//;
// A link's text holds no bracket: one before it is the text's own ("[2010 June [Ocean Day](…)").
const MARKDOWN_LINK_RE = /\[[^[\]]*\]\([^)]*\)/g;
const LINK_AT_END_RE = /\[([^[\]]*)\]\(([^)]*)\)(\s*)$/;
const ANGLE_AUTOLINK_RE = /<https?:\/\/[^>]*>/g;
const SET_ASIDE = "\uE000";
const SET_ASIDE_RE = /\uE000(\d+)\uE000/g;
const WORD_CHAR_RE = new RegExp(
  `[0-9${charClass("basicLatin", "latinExtended", "greek", "kana", "cjkIdeographs", "hangul")}]`,
);
const WHITE_RE = /\s/;
const PUNCT_RE = /[\p{P}\p{S}]/u;
// Targets written as links; anything else (javascript:, file:, data: ...) stays plain text.
const LINK_SCHEME_RE = /^(?:https?|mailto):/i;
const TARGET_ESCAPES: Readonly<Record<string, string>> = { " ": "%20", "(": "%28", ")": "%29" };
/** The block types whose text takes links. */
const CODE_SPAN_RE = /`[^`\n]+`/g;
// An address spelled in a link's text, with the punctuation around it; long enough to be one.
const ADDRESS_PUNCT_RE = /^([("'<[]*)(.*?)([)"'>\].,;:]*)$/;
const MIN_SPELLED_ADDRESS = 6;
const LINE_END_HYPHEN_RE = /\p{L}[-\u2010]$/u;
const LETTER_RE = /\p{L}/u;
const CLOSING_MARK_RE = /[)"'>\]]/;
const TAG_START_RE = /<(?!br\s*\/?>|!--)(?=\/?[A-Za-z][A-Za-z0-9-]*(?:[\s/>]|$)|[!?])/gm;
export const LINKABLE_TYPES: ReadonlySet<BlockType> = new Set<BlockType>(["para", "list", "heading"]);
const CODE_FENCE = "```";
// What the layout's rebuilt scripts and roots put between dollar signs; any other dollar is literal.
const TEX_SPAN_BODY_RE = /[\^_]\{|\\[A-Za-z]/;

const byX = (a: TextItem, b: TextItem): number => a.x - b.x;
/** A character of a script written without spaces between words (Hangul has them). */
const isUnspacedChar = (ch: string): boolean => runOnUnspaced(ch, ch);
/** Whether `ch` starts a word after `before` with no space between: at and after each such character. */
const unspacedWordStart = (before: string, ch: string): boolean =>
  isUnspacedChar(ch) || (isUnspacedChar(before) && WORD_CHAR_RE.test(ch));

function lastChar(s: string): string {
  return s.length === 0 ? "" : s[s.length - 1];
}

/** What the spacing rule puts between the previous item and this one: "", " " or "\t". */
function gapText(prev: TextItem | null, item: TextItem, fontSize: number, before: string): string {
  if (prev === null) return "";
  const u = LAYOUT_PARAMS.gapUnitFs * fontSize;
  const gap = item.x - (prev.x + prev.w);
  if (gap > LAYOUT_PARAMS.cellGapUnits * u) return "\t";
  if (gap > LAYOUT_PARAMS.wordGapUnits * u) {
    const first = item.str[0] ?? "";
    return runOnUnspaced(before, first) ? "" : " ";
  }
  return "";
}

function tidy(text: string): string {
  return foldTypography(collapseWhiteSpace(text));
}

/** The line's text with footnote references in place of its marked items; none when the rebuild disagrees. */
export function footnoteMarkedText(line: Line, marks: ReadonlyMap<TextItem, string>): string | undefined {
  if (line.items.length === 0 || line.text.includes("[^")) return undefined;
  if (line.items.some((it) => hasRtlChar(it.str))) return bidiMarkedText(line, marks);
  const items = [...line.items].sort(byX);
  let plain = "";
  let marked = "";
  let prev: TextItem | null = null;
  for (const it of items) {
    const gap = gapText(prev, it, line.fontSize, lastChar(plain));
    plain += gap + it.str;
    marked += gap + (marks.get(it) ?? it.str);
    prev = it;
  }
  if (tidy(plain) !== line.text) return undefined;
  return richTextFromItems(items, marks) ?? tidy(marked);
}

/**
 * A line holding right-to-left script is read in its own order, which the marks' references must
 * not change: the row is read again with each mark standing in place, either way its page may
 * run, and the reading that gives the line's text places the references.
 */
function bidiMarkedText(line: Line, marks: ReadonlyMap<TextItem, string>): string | undefined {
  for (const paragraph of ["rtl", "ltr"] as const) {
    if (readRow(line.items, line.fontSize, paragraph).text === line.text) {
      return readRow(line.items, line.fontSize, paragraph, marks).text;
    }
  }
  return undefined;
}

interface StyledChar {
  ch: string;
  bold: boolean;
  italic: boolean;
}

/** The line's text with emphasis from its items' bold and italic flags; none when nothing changes. */
export function boldItalicMarkdown(line: Line): string | undefined {
  if (line.items.length === 0 || line.richText !== undefined || line.mathText !== undefined) return undefined;
  if (!line.items.some((it) => it.bold || it.italic) || line.text.includes("*")) return undefined;
  const raw: StyledChar[] = [];
  let prev: TextItem | null = null;
  for (const it of [...line.items].sort(byX)) {
    const gap = gapText(prev, it, line.fontSize, raw.length > 0 ? raw[raw.length - 1].ch : "");
    if (gap !== "") raw.push({ ch: gap, bold: false, italic: false });
    for (const c of it.str) {
      for (const f of foldTypography(c)) raw.push({ ch: f, bold: it.bold === true, italic: it.italic === true });
    }
    prev = it;
  }
  const chars: StyledChar[] = [];
  for (const c of raw) {
    if (WHITE_RE.test(c.ch)) {
      if (chars.length > 0 && chars[chars.length - 1].ch !== " ") chars.push({ ch: " ", bold: false, italic: false });
    } else chars.push(c);
  }
  if (chars.length > 0 && chars[chars.length - 1].ch === " ") chars.pop();
  if (chars.map((c) => c.ch).join("") !== line.text) return undefined;

  // A word takes the style of its first letter or digit, so punctuation follows its word. Scripts
  // written without spaces (Chinese, Japanese) give no word bounds: each of their characters
  // starts a word of its own, and so does a letter after one.
  for (let i = 0; i < chars.length;) {
    if (chars[i].ch === " ") {
      i++;
      continue;
    }
    let j = i + 1;
    while (j < chars.length && chars[j].ch !== " " && !unspacedWordStart(chars[j - 1].ch, chars[j].ch)) j++;
    const lead = chars.slice(i, j).find((c) => WORD_CHAR_RE.test(c.ch));
    if (lead) for (let k = i; k < j; k++) chars[k] = { ch: chars[k].ch, bold: lead.bold, italic: lead.italic };
    i = j;
  }
  const styleOf = (c: StyledChar): number => (c.bold ? 2 : 0) + (c.italic ? 1 : 0);
  const styles = chars.map((c, i) => {
    if (c.ch !== " ") return styleOf(c);
    const before = chars[i - 1];
    const after = chars[i + 1];
    return before && after && styleOf(before) === styleOf(after) ? styleOf(before) : 0;
  });
  unstyleTouchingPunctuation(chars, styles);
  const wrap = ["", "*", "**", "***"];
  let out = "";
  for (let i = 0; i < chars.length;) {
    let j = i;
    while (j < chars.length && styles[j] === styles[i]) j++;
    const text = chars
      .slice(i, j)
      .map((c) => c.ch)
      .join("");
    out += wrap[styles[i]] + text + wrap[styles[i]];
    i = j;
  }
  return out === line.text ? undefined : out;
}

/**
 * An emphasis mark between punctuation and a letter, with no space there, neither opens nor
 * closes in Markdown; text without word spaces puts it there. Such punctuation at the edge of a
 * styled run is left out of the run, until the mark stands between two punctuation characters.
 * Changes `styles` in place.
 */
function unstyleTouchingPunctuation(chars: readonly StyledChar[], styles: number[]): void {
  const touches = (k: number) => k >= 0 && k < chars.length && chars[k].ch !== " " && !PUNCT_RE.test(chars[k].ch);
  for (let i = 0; i < chars.length;) {
    let j = i;
    while (j < chars.length && styles[j] === styles[i]) j++;
    if (styles[i] !== 0) {
      let a = i;
      let b = j;
      while (a < b && PUNCT_RE.test(chars[a].ch) && touches(a - 1)) styles[a++] = 0;
      while (b > a && PUNCT_RE.test(chars[b - 1].ch) && touches(b)) styles[--b] = 0;
    }
    i = j;
  }
}

/** One Markdown text per line: footnote references, else emphasis, else rich text, else the text. */
export function lineMarkdownTexts(lines: readonly Line[], marks: FootnoteMarks): string[] {
  return lines.map((line) => {
    const lineMarks = marks.get(line);
    const marked = lineMarks ? footnoteMarkedText(line, lineMarks) : undefined;
    // Dollars set only in typewriter type are source as typed, not formula marks.
    if (hasOnlyTypedDollars(line)) return dollarsMarkdown(marked ?? boldItalicMarkdown(line) ?? line.text, true);
    return dollarsMarkdown(marked ?? boldItalicMarkdown(line) ?? line.richText ?? line.text);
  });
}

const EMPHASIS_END_RE = /\S(\*{1,3})$/;
const EMPHASIS_START_RE = /^(\*{1,3})\S/;

/**
 * Lines' Markdown texts with a run of emphasis that goes on over a line break written as one run:
 * "**a clause set**" over "**in bold.**" reads "**a clause set" over "in bold.**", so that joined
 * they are one bold run, and a word broken at the line's hyphen inside it is whole again.
 */
export function emphasisAcrossLines(texts: readonly string[]): string[] {
  const out = [...texts];
  for (let i = 1; i < out.length; i++) {
    const end = EMPHASIS_END_RE.exec(out[i - 1].trimEnd());
    const start = EMPHASIS_START_RE.exec(out[i].trimStart());
    if (end === null || start === null || end[1] !== start[1]) continue;
    out[i - 1] = out[i - 1].trimEnd().slice(0, -end[1].length);
    out[i] = out[i].trimStart().slice(start[1].length);
  }
  return out;
}

const count = (text: string, ch: string): number => text.split(ch).length - 1;

/** Whether the line has dollars and every one of them is set in a typewriter face. */
function hasOnlyTypedDollars(line: Line): boolean {
  const all = count(line.text, "$");
  return all > 0 && line.items.reduce((n, it) => n + (it.mono ? count(it.str, "$") : 0), 0) === all;
}

/**
 * Literal dollar signs (prices, shell prompts) escaped so that Markdown readers do not take the text
 * between two of them for TeX; formulas that touch (`$k_{0}$$r_{0}$`, read as a display opener) are
 * joined into one inline formula. In `typed` text every dollar is literal.
 */
export function dollarsMarkdown(text: string, typed = false): string {
  if (!text.includes("$")) return text;
  let out = "";
  let lastSpanEnd = -1;
  let i = 0;
  while (i < text.length) {
    const c = text[i];
    if (c === "\\" && i + 1 < text.length) {
      out += text.slice(i, i + 2);
      i += 2;
      continue;
    }
    if (c !== "$") {
      out += c;
      i++;
      continue;
    }
    const close = text.indexOf("$", i + 1);
    const body = close > i + 1 ? text.slice(i + 1, close) : "";
    if (!typed && body !== "" && TEX_SPAN_BODY_RE.test(body) && body.trim() === body) {
      // A formula right after another one continues it.
      out = lastSpanEnd === out.length ? `${out.slice(0, -1)}${body}$` : `${out}$${body}$`;
      lastSpanEnd = out.length;
      i = close + 1;
      continue;
    }
    out += "\\$";
    i++;
  }
  return out;
}

/** A fenced code block: a "para" block whose text is a listing. */
export const isCodeBlock = (b: MarkdownBlock): boolean => b.type === "para" && b.md.startsWith(CODE_FENCE);

/** Whether a block's text takes links: a listing keeps its characters exactly, addresses included. */
export const isLinkableBlock = (b: MarkdownBlock): boolean => LINKABLE_TYPES.has(b.type) && !isCodeBlock(b);

/**
 * Text in angle brackets that has a tag's shape ("<filename>", "</b>", "<top of typeblock>", a
 * placeholder of a manual) is raw HTML to a Markdown reader, which shows nothing of it: its
 * bracket is escaped. Code spans and links keep their characters; the line breaks of table cells
 * and the comments the engine writes are its own HTML.
 */
export function escapeTagStarts(text: string): string {
  if (!text.includes("<")) return text;
  const aside: string[] = [];
  const setAside = (m: string): string => `${SET_ASIDE}${aside.push(m) - 1}${SET_ASIDE}`;
  const hidden = text.replace(CODE_SPAN_RE, setAside).replace(MARKDOWN_LINK_RE, setAside);
  return hidden.replace(TAG_START_RE, "\\<").replace(SET_ASIDE_RE, (_, i: string) => aside[Number(i)]);
}

/**
 * Text as the document's finishing writes it: tag-shaped text escaped, then addresses linked, in
 * that order, so the links' own brackets stay.
 */
export const finishedText = (text: string): string => autolinkUrls(escapeTagStarts(text));

/** A block's text as the document's finishing writes it; a table's cells take no links. */
export function finishBlockText(b: MarkdownBlock): void {
  if (isLinkableBlock(b)) b.md = finishedText(b.md);
  else if (b.type === "table") b.md = escapeTagStarts(b.md);
}

/** Bare web addresses wrapped in angle brackets; existing links and autolinks are left alone. */
export function autolinkUrls(text: string): string {
  if (!WEB_ADDRESS_RE.test(text)) return text;
  const aside: string[] = [];
  const setAside = (m: string): string => `${SET_ASIDE}${aside.push(m) - 1}${SET_ASIDE}`;
  const hidden = text.replace(MARKDOWN_LINK_RE, setAside).replace(ANGLE_AUTOLINK_RE, setAside);
  return hidden.replace(AUTOLINK_RE, (m) => `<${m}>`).replace(SET_ASIDE_RE, (_, i: string) => aside[Number(i)]);
}

/** The link target as written into Markdown, or none when it must not become a link. */
export function markdownLinkTarget(url: string): string | undefined {
  const t = url.trim();
  if (!(LINK_SCHEME_RE.test(t) || (t.startsWith("#") && t.length > 1))) return undefined;
  return t.replace(/[ ()]/g, (c) => TARGET_ESCAPES[c]);
}

/**
 * The words of an item under a link's span: an item often holds a whole line, of which the link
 * covers a few words. Glyph positions are not known, so each character gets an equal share of the
 * item's width, and a word is under the link when its middle is.
 */
function wordsUnder(it: TextItem, x0: number, x1: number): string {
  if (it.x >= x0 && it.x + it.w <= x1) return it.str;
  const perChar = it.w / Math.max(1, it.str.length);
  const words: string[] = [];
  for (const m of it.str.matchAll(/\S+/g)) {
    const mid = it.x + (m.index + m[0].length / 2) * perChar;
    if (mid >= x0 && mid <= x1) words.push(m[0]);
  }
  return words.join(" ");
}

/** The words under the rectangle of the items whose middle height lies in it, left to right. */
function linkText(items: readonly TextItem[], centres: VerticalIndex, rect: Rect): string {
  const box = boxFromRect(rect);
  const inside = positionsMeeting(centres, box.y0 - LAYOUT_PARAMS.searchSlack, box.y1 + LAYOUT_PARAMS.searchSlack)
    .map((k) => items[k])
    .filter((it) => {
      const cy = it.y + it.h / 2;
      return overlapsAcross(itemBox(it), box) && cy >= box.y0 && cy <= box.y1;
    })
    .sort(byX);
  let text = "";
  let prev: TextItem | null = null;
  for (const it of inside) {
    const part = wordsUnder(it, box.x0, box.x1);
    if (part === "") continue;
    if (prev && it.x - (prev.x + prev.w) > LAYOUT_PARAMS.spaceGapFs * it.fontSize) text += " ";
    text += part;
    prev = it;
  }
  return collapseWhiteSpace(foldTypography(text));
}

const BRACKET_PAIRS: Readonly<Record<string, string>> = { "(": ")", "[": "]" };

const addressKey = (s: string, scheme = true): string => {
  const t = s.toLowerCase().replace(/\/$/, "");
  return scheme ? t : t.replace(/^(?:https?:\/\/|mailto:)/, "");
};

/**
 * A link whose text spells its own address has that address for its text: the words the
 * rectangle's edge took in beside a bare address ("is in http://…") stay outside the link, and
 * the blanks of an address broken over lines ("https:// www.…", "cho ice.net") go, in brackets
 * too. Other text is whole.
 */
function spelledAddress(text: string, url: string): [string, string, string] {
  const words = text.split(" ");
  if (words.length < 2 || url.length < MIN_SPELLED_ADDRESS) return ["", text, ""];
  for (let i = 0; i < words.length; i++) {
    for (let j = words.length; j > i; j--) {
      const m = ADDRESS_PUNCT_RE.exec(words.slice(i, j).join(""));
      // The whole text may spell the address without its scheme; a part of it spells all of it.
      const whole = i === 0 && j === words.length;
      if (!m || addressKey(m[2], !whole) !== addressKey(url, !whole)) continue;
      const lead = words.slice(0, i).join(" ");
      const tail = words.slice(j).join(" ");
      // Words beside an address in brackets ("GNU (https://…)") are its link's own text, the
      // address spelled whole in it; a sentence's stop after a bare one is not.
      if (!whole && (m[1] !== "" || CLOSING_MARK_RE.test(m[3]))) {
        return ["", [lead, m[0], tail].filter((t) => t !== "").join(" "), ""];
      }
      return [`${lead}${lead ? " " : ""}${m[1]}`, m[2], `${m[3]}${tail ? " " : ""}${tail}`];
    }
  }
  return ["", text, ""];
}

/**
 * A link's text as what goes before the link, the link's own text and what goes after it: a
 * bracket at either end that the text does not close or open stays outside. The end words are
 * taken whole, and a bracket round the link ("[… Day (http://…)]") belongs to the text around it;
 * left inside, a square one would end the Markdown link's text early.
 */
function bracketsOutside(text: string): [string, string, string] {
  let [a, b] = [0, text.length];
  for (let changed = true; changed && a < b;) {
    changed = false;
    const t = text.slice(a, b);
    for (const [open, close] of Object.entries(BRACKET_PAIRS)) {
      if (t.endsWith(close) && count(t, close) > count(t, open)) b = a + t.slice(0, -1).trimEnd().length;
      else if (t.startsWith(open) && count(t, open) > count(t, close)) a = b - t.slice(1).trimStart().length;
      else continue;
      changed = true;
      break;
    }
  }
  return [text.slice(0, a), text.slice(a, b), text.slice(b)];
}

/**
 * Where `text` stands in `md` outside the Markdown links it already has, or -1: its first free
 * copy from the `nth` copy a reader sees on (a link's address is not seen), else its first free
 * copy.
 */
function indexOutsideLinks(
  md: string,
  text: string,
  nth: number,
  accept: (end: number) => boolean = () => true,
): number {
  const linkMatches = [...md.matchAll(MARKDOWN_LINK_RE)];
  // A code span shows its text as it is: a link inside it would print as brackets.
  const taken = [...linkMatches, ...md.matchAll(CODE_SPAN_RE)].map((m) => [m.index, m.index + m[0].length]);
  const addresses = linkMatches.map((m) => [m.index + m[0].indexOf("]("), m.index + m[0].length]);
  let first = -1;
  let seen = 0;
  for (let at = md.indexOf(text); at >= 0; at = md.indexOf(text, at + 1)) {
    const end = at + text.length;
    if (addresses.some(([a, b]) => at < b && end > a)) continue;
    const free = !taken.some(([a, b]) => at < b && end > a) && accept(end);
    if (free && seen >= nth) return at;
    if (free && first < 0) first = at;
    seen++;
  }
  return first;
}

/**
 * Where a link's text stands in `md`, and that text as `md` has it: the part of a link broken
 * with a word over two lines ends in the line's hyphen, which the joined text no longer has; it
 * stands where the word goes on.
 */
function linkTextIn(md: string, text: string, nth: number): { at: number; shown: string } {
  const at = indexOutsideLinks(md, text, nth);
  if (at >= 0 || !LINE_END_HYPHEN_RE.test(text)) return { at, shown: text };
  const shown = text.slice(0, -1);
  return { at: indexOutsideLinks(md, shown, nth, (end) => LETTER_RE.test(md[end] ?? "")), shown };
}

/** The part of an item's text drawn left of `x`. */
function textLeftOf(it: TextItem, x: number): string {
  if (it.x + it.w <= x) return it.str;
  const perChar = it.w / Math.max(1, it.str.length);
  return it.str.slice(0, Math.max(0, Math.round((x - it.x) / perChar)));
}

/**
 * How many copies of a link's text its block shows before the link: in the block's items above
 * the link's line and left of it on that line, read line by line. A text that a block holds more
 * than once (the "R of "R Core" and of "R for Windows") is linked where the link lies.
 * Right-to-left text is read from the other side, so there the first copy is taken.
 */
function copiesBefore(items: readonly TextItem[], centres: VerticalIndex, block: Box, link: Box, text: string): number {
  const before: { it: TextItem; str: string; cy: number }[] = [];
  for (const k of positionsMeeting(centres, block.y0, link.y1)) {
    const it = items[k];
    const cx = it.x + it.w / 2;
    const cy = it.y + it.h / 2;
    if (cx < block.x0 || cx > block.x1 || cy < block.y0 || cy > block.y1 || cy > link.y1) continue;
    if (cy < link.y0) before.push({ it, str: it.str, cy });
    else if (it.x < link.x0) before.push({ it, str: textLeftOf(it, link.x0), cy });
  }
  before.sort((a, b) => a.cy - b.cy);
  const lines: (typeof before)[] = [];
  for (const part of before) {
    const line = lines.at(-1);
    if (line && part.cy - line[0].cy <= part.it.h / 2) line.push(part);
    else lines.push([part]);
  }
  let shown = "";
  for (const line of lines) {
    let prev: TextItem | null = null;
    for (const { it, str } of line.sort((a, b) => byX(a.it, b.it))) {
      if (!prev || it.x - (prev.x + prev.w) > LAYOUT_PARAMS.spaceGapFs * it.fontSize) shown += " ";
      shown += str;
      prev = it;
    }
  }
  shown = collapseWhiteSpace(foldTypography(shown));
  if (hasRtlChar(shown) || hasRtlChar(text)) return 0;
  let n = 0;
  for (let at = shown.indexOf(text); at >= 0; at = shown.indexOf(text, at + 1)) n++;
  return n;
}

/**
 * Turns the pages' link annotations into Markdown links in the first block that shows their text.
 * Changes the `md` of the blocks in place.
 */
export function linkAnnotationsToMarkdown(blocks: MarkdownBlock[], pages: readonly PageRecord[]): void {
  const byPage = new Map<number, MarkdownBlock[]>();
  for (const b of blocks) {
    if (!isLinkableBlock(b)) continue;
    let list = byPage.get(b.page);
    if (!list) byPage.set(b.page, (list = []));
    list.push(b);
  }
  for (const page of pages) {
    if (!page.links || page.links.length === 0) continue;
    const onPage = byPage.get(page.index) ?? [];
    // A page can hold thousands of links: each looks only at the items and blocks at its height.
    const centres = verticalIndex(
      page.items,
      (it) => it.y + it.h / 2,
      (it) => it.y + it.h / 2,
    );
    const blockIndex = verticalIndex(
      onPage,
      (b) => rectTop(b.rect),
      (b) => rectBottom(b.rect),
    );
    for (const link of page.links) {
      const text = linkText(page.items, centres, link.rect);
      if (text.length < MIN_LINK_TEXT) continue;
      const url = markdownLinkTarget(link.url);
      // Other schemes (javascript:, file:, data: ...) keep their text plain.
      if (url === undefined) continue;
      // A block may hold several links; text already inside one is not linked again.
      let at = -1;
      let shown = text;
      const linkBox = boxFromRect(link.rect);
      const target = positionsMeeting(
        blockIndex,
        linkBox.y0 - LAYOUT_PARAMS.searchSlack,
        linkBox.y1 + LAYOUT_PARAMS.searchSlack,
      )
        .map((k) => onPage[k])
        .find((b) => {
          const blockBox = boxFromRect(b.rect);
          if (!boxesOverlap(blockBox, linkBox)) return false;
          ({ at, shown } = linkTextIn(b.md, text, copiesBefore(page.items, centres, blockBox, linkBox, text)));
          return at >= 0;
        });
      if (!target) continue;
      let before = target.md.slice(0, at);
      const after = target.md.slice(at + shown.length);
      // An address broken over two lines has an annotation per line: the parts make one link.
      const prev = LINK_AT_END_RE.exec(before);
      let whole = shown;
      if (prev && prev[2] === url) {
        before = before.slice(0, prev.index);
        whole = `${prev[1]}${prev[3]}${shown}`;
      }
      const [outerLead, address, outerTail] = spelledAddress(whole, link.url);
      const [lead, own, tail] = bracketsOutside(address);
      target.md =
        own === ""
          ? `${before}${whole}${after}`
          : `${before}${outerLead}${lead}[${own}](${url})${tail}${outerTail}${after}`;
    }
  }
}
