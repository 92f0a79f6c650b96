// Line classification: each line of the document gets one kind (heading, body, table, toc, code,
// formula, list) by the first rule that holds; heading repair then turns back headings that read on
// as sentences, drop capitals, mixed-size table rows, CJK flow and numbered lines that run on.
import { looksLikeMath } from "../layout/math-tex";
import { isTocPage } from "../layout/gutters";
import { maxOf, maxValue, median } from "../shared/geometry";
import type { Line } from "../layout/types";
import type { TextItem } from "../extract/types";
import {
  BULLET_MARKER_RE,
  cjkCodePointCount,
  CONTENTS_HEADING_RE,
  EQUATION_NUMBER_RE,
  FORCED_BODY_RE,
  isAddressOnlyText,
  isAllCapsText,
  isDateText,
  isUnitNumberText,
  leadingNumber,
  LEADERLESS_TOC_RE,
  PAGE_NUMBER_RE,
  leaderlessTocEntry,
  LETTER_OR_DIGIT_RE,
  LIST_MARKER_RE,
  looksLikeCitation,
  LOWER_START_RE,
  isNumberedHeadingText,
  NUMBERED_HEADING_RE,
  ROMAN_HEADING_RE,
  SECTION_SIGN_RE,
  TOC_LINE_RE,
  cjkCount,
  SENTENCE_END_RE,
  SUB_ITEM_MARKER_RE,
} from "../shared/patterns";
import type { ClassifiedLine, LineKind } from "./types";
import { isBoldHeadingLine, isCentredCapsHeading } from "./heading-cues";
import { fixedWidthScriptUnits } from "../shared/scripts";
import { MARKDOWN_PARAMS } from "./params";
import { pageDirection } from "../shared/bidi";
import { continuesWebAddress, isBlankItem } from "../shared/text-folding";

const TABLE_MIN_CELLS = 3;
const CODE_MONO_RATIO = MARKDOWN_PARAMS.codeMonoRatio;
const CODE_MAX_CJK = 2;
// A listing's lines: one size, its left edge or further in, a line or a blank line apart: a whole
// number of line pitches, give or take this share of one. Steps between lines (× size) that
// measure the pitch.
const LISTING_SIZE_TOL = 0.3;
const LISTING_INDENT_TOL_FS = 0.5;
const LISTING_MAX_BLANK_LINES = 1;
const LISTING_PITCH_TOL = 0.15;
const LISTING_MIN_STEP_FS = 0.9;
const LISTING_MAX_STEP_FS = 2.2;
const WHITE_RUN_RE = /\s+/g;
// A listing's line number: digits alone in one item.
const LINE_NUMBER_ITEM_RE = /^\s*\d{1,5}\s*$/;
// A line number set below this share of its line's text size is no section number.
const LINE_NUMBER_SIZE_SHARE = 0.9;
// Signs of code beside a web address on a monospace line.
const CODE_SIGN_RE = /[{}();=<>[\]]/;
// A web address with the brackets set around it and its trailing stop: "(https://example.org/ )."
const WEB_ADDRESS_RE = /[(<[]?\s*(?:https?:\/\/|\bwww\.)\S*?\s*[)>\]]?(?=[.,;:!?'"]*(?:\s|$))/gi;
const SECTION_MAX_LEN = 80;
const NUMBERED_MAX_LEN = 60;
const NUMBERED_MAX_NUMBER = 100;
const LARGE_MAX_LEN = 90;
// Sentence runs.
const RUN_SIZE_DIFF = 0.5;
const SENTENCE_RUN_GAP_FS = 0.8;
const RUN_END_RE = /[.!?][)"'»”]?$/;
const RTL_RUN_END_RE = /[.!?:؟۔][)"'»”«]?$/;
// Big glyph.
const BIG_GLYPH_TEXT_FS = 1.1;
const BIG_GLYPH_FACTOR = 2;
// Mixed-size row.
const MIXED_MIN_CELL_CHARS = 2;
const MIXED_SMALL_SHARE = 0.75;
const MIXED_SMALL_MAX_CHARS = 12;
// CJK flow.
const CJK_FLOW_EDGE_FS = 1.5;
const CJK_FLOW_GAP_FS = 0.8;
const CJK_FLOW_OVERLAP_FS = 0.5;
const CJK_FLOW_MIN_CHARS = 8;
/** × size: the most space between two lines of one paragraph, and how much wider a pitch may be. */
const RTL_FLOW_GAP_FS = 1;
const RTL_PITCH_TOL_FS = 0.25;
// Numbered lines that run on.
const RUN_ON_P90 = 0.9;
// Body lines a page needs for its right edge to be measured: on fewer, the longest line is the edge.
const RUN_ON_MIN_BODY = 5;
const RUN_ON_SIZE_DIFF = 0.6;
const RUN_ON_GAP_FS = 1.6;
const RUN_ON_EDGE_FS = 1.5;
const RUN_ON_END_RE = /[.!?。！？:：]$/;
// Numbered lines that carry on the line above.
const CARRIED_GAP_FS = 0.8;
const CARRIED_START_FS = 2;
// × the size: white under a line within its paragraph's lead; a heading stands further off.
const LEAD_GAP_FS = 0.5;
// Words a heading line holds at least to read on into a paragraph: "else" over "i ← 1" is none.
const RUN_ON_MIN_WORDS = 4;
/** A line ending in a word broken at its hyphen, and a line going on in lower case. */
const BROKEN_WORD_END_RE = /\p{L}[-\u2010\u00AD]$/u;
const LOWER_WORD_START_RE = /^\p{Ll}/u;
// A contents entry's own number ("13.1.1.2 ", "A.3 "), and how far (× size) its wrapped title's
// next line stands in from it.
const ENTRY_NUMBER_RE = /^(?:\d+(?:\.\d+)*|[A-Z](?:\.\d+)+)\.?\s/;
const ENTRY_HANG_MIN_FS = 0.5;
// Numbered lines in sequence: a plain line number ("24 Zimmer X"), not a section's "2.4".
const LINE_NUMBER_RE = /^\s*(\d+)\s/;
const SEQUENCE_START_FS = 1;
const BARE_NUMBER_START_RE = /^\s*\d+\s+\p{L}/u;

export interface ClassifyOptions {
  /** d, the body font size. */
  bodyFontSize: number;
  monoDocument: boolean;
  /** Page number to page width. */
  pageWidths: ReadonlyMap<number, number>;
  /** Numbered lines that are items of an ordered list (`orderedListItems`), never numbered headings. */
  orderedItems?: ReadonlySet<Line>;
}

// "1. Read the meters": one number and its stop, the way an ordered list's item is marked.
const ORDERED_ITEM_RE = /^\s*(\d+)[.)]\s/;
const ITEM_MAX_BOLD = 0.5;
// How far (× the line's size) the neighbouring item of an ordered list may stand above or below.
const ITEM_NEIGHBOUR_FS = 12;
// Lines that may stand between two items of an ordered list across a page break.
const ITEM_BREAK_MAX_LINES = 4;
// Items of one list start this close (× size): a number of two digits starts one digit further left.
const ITEM_INDENT_TOL_FS = 1;

/** The number of a numbered line set like the body around it (not larger, not bold); none otherwise. */
function orderedItemNumber(l: Line, d: number): number | undefined {
  const m = ORDERED_ITEM_RE.exec(l.text);
  if (!m || l.boldRatio >= ITEM_MAX_BOLD || l.fontSize >= MARKDOWN_PARAMS.headingSizeRatio * d) return undefined;
  return Number(m[1]);
}

/** Two items of one list stand at one indent. */
const sameItemIndent = (a: Line, b: Line): boolean => Math.abs(a.x0 - b.x0) <= ITEM_INDENT_TOL_FS * a.fontSize;

/**
 * Numbered lines set like the body whose list goes on: the item numbered one less stands above it
 * or the one numbered one more below it, near on the same page or a few lines away across a page
 * break. A lone "2. Root systems" between paragraphs stays a numbered heading.
 */
export function orderedListItems(lines: readonly Line[], d: number): Set<Line> {
  const numbered = lines
    .map((l, at) => ({ l, at, n: orderedItemNumber(l, d) }))
    .filter((c): c is { l: Line; at: number; n: number } => c.n !== undefined);
  const out = new Set<Line>();
  if (numbered.length < 2) return out;
  // Across a page break the pages' geometry says nothing of the distance: the neighbour counts
  // when few lines stand between the two in reading order (an item's wrapped lines, a sub-item).
  const near = (a: { l: Line; at: number }, b: { l: Line; at: number }): boolean => {
    if (a.l.page === b.l.page) return Math.abs(a.l.yTop - b.l.yTop) <= ITEM_NEIGHBOUR_FS * b.l.fontSize;
    return Math.abs(a.l.page - b.l.page) === 1 && Math.abs(a.at - b.at) - 1 <= ITEM_BREAK_MAX_LINES;
  };
  // The items of one list stand at one indent: the next number in the other column is another's.
  const follows = (a: { l: Line; n: number }, b: { l: Line; n: number }): boolean =>
    b.n === a.n + 1 && sameItemIndent(a.l, b.l);
  numbered.forEach((c, k) => {
    for (let j = k - 1; j >= 0 && near(numbered[j], c); j--) if (follows(numbered[j], c)) out.add(c.l);
    for (let j = k + 1; j < numbered.length && near(numbered[j], c); j++) if (follows(c, numbered[j])) out.add(c.l);
  });
  // A list goes on with its next number as the next numbered line, on its page or the next,
  // however long its last item ran: the list's items are set alike, so it is one more.
  for (let k = 1; k < numbered.length; k++) {
    const [prev, c] = [numbered[k - 1], numbered[k]];
    if (out.has(prev.l) && c.n === prev.n + 1 && c.l.page - prev.l.page <= 1 && sameItemIndent(prev.l, c.l))
      out.add(c.l);
  }
  return out;
}

// A page number standing apart at the end of a line, as contents entries without leaders set it.
const PAGE_NUMBER_GAP_FS = 3;

/** A title with its page number far to the right: a contents entry, not a heading. */
export function isLeaderlessTocEntry(l: Line): boolean {
  const n = l.cells.length;
  if (n < 2) return false;
  const last = l.cells[n - 1];
  return (
    PAGE_NUMBER_RE.test(last.text.trim()) &&
    /\p{L}/u.test(l.cells[n - 2].text) &&
    last.x0 - l.cells[n - 2].x1 >= PAGE_NUMBER_GAP_FS * l.fontSize
  );
}

/** The line's first inked item when it is a number alone ("12"), as a listing numbers its lines. */
export function leadingNumberItem(l: Line): TextItem | undefined {
  const first = l.items.find((it) => it.str.trim() !== "");
  return first !== undefined && LINE_NUMBER_ITEM_RE.test(first.str) ? first : undefined;
}

/** A listing's empty line: its number and nothing after it. */
export function isLoneLineNumber(l: Line): boolean {
  const number = leadingNumberItem(l);
  return number !== undefined && l.items.every((it) => it === number || it.str.trim() === "");
}

/**
 * The items after a leading number set smaller than the text it numbers: a listing's line number
 * (a section's number is set like its title). Undefined for a line without one.
 */
export function itemsAfterLineNumber(l: Line): TextItem[] | undefined {
  const items = l.items;
  const number = leadingNumberItem(l);
  if (number === undefined || !(number.fontSize > 0)) return undefined;
  // The blank that sets the number apart is in the number's face.
  let k = items.indexOf(number) + 1;
  while (k < items.length && items[k].str.trim() === "" && items[k].fontSize === number.fontSize) k++;
  const rest = items.slice(k);
  const sizes = rest.filter((it) => it.str.trim() !== "" && it.fontSize > 0).map((it) => it.fontSize);
  return sizes.length > 0 && number.fontSize < LINE_NUMBER_SIZE_SHARE * median(sizes) ? rest : undefined;
}

/**
 * The share of a line's characters set in a typewriter face. Listings number their lines in the
 * text face: such a number is no part of the typed source.
 */
export function typedShare(l: Line): number {
  const rest = itemsAfterLineNumber(l);
  if (rest === undefined) return l.monoRatio;
  let chars = 0;
  let mono = 0;
  for (const it of rest) {
    chars += it.str.length;
    if (it.mono) mono += it.str.length - fixedWidthScriptUnits(it.str);
  }
  return Math.max(l.monoRatio, mono / Math.max(1, chars));
}

// A capitalised word: math names its functions in lower case.
const ITEM_WORD_START_RE = /^\p{Lu}\p{Ll}{2,}/u;
// Below this share of bold characters a line is set in the body's weight.
const PLAIN_WEIGHT_MAX_BOLD = 0.5;

// A sentence's end inside a line, before the next one's first word.
const INNER_SENTENCE_END_RE = /\p{Ll}{2}[.!?]\s+\p{Lu}/u;

/**
 * A numbered line in the body's size and weight that ends with a full stop or a colon, or holds a
 * sentence's end, is an item of an ordered list ("1. First proposition.", "3. In your document,
 * start it like this:"): a section's title ends with none, or stands out.
 */
function isPlainNumberedSentence(l: Line, d: number): boolean {
  const t = l.text.trimEnd();
  return (/[.:]$/.test(t) || INNER_SENTENCE_END_RE.test(t)) && isSetLikeBody(l, d);
}

/** A line in the body's weight, set no larger than a heading is. */
function isSetLikeBody(l: Line, d: number): boolean {
  return l.boldRatio < PLAIN_WEIGHT_MAX_BOLD && l.fontSize < MARKDOWN_PARAMS.headingSizeRatio * d;
}

/** A line opening with an ordered item's number or letter ("3.", "b)", "D."), not a bullet. */
function isOrderedItemText(t: string): boolean {
  const m = LIST_MARKER_RE.exec(t);
  return m !== null && !BULLET_MARKER_RE.test(m[1]);
}

// "1. INTRODUCTION": a section's number with its stop, then its title in capitals, no page number after.
const SMALL_CAPS_SECTION_RE = /^\s*\d+(?:\.\d+)*\.\s+[^\d]*\D$/u;

/** A numbered title in capitals, as a section's title in small capitals reads: set smaller than the body. */
function isSmallCapsSectionText(t: string): boolean {
  return isAllCapsText(t) && SMALL_CAPS_SECTION_RE.test(t.trimEnd());
}

// A section's number with a point in it, then a title in a script without capitals (CJK, Hangul,
// Arabic), with none of the stops a sentence holds ("4.4.4 图形控制"), and no leader or page
// number of a contents entry.
const CAPLESS_NUMBERED_TITLE_RE = /^\s*\d+(?:\.\d+)+\.?\s+\p{Lo}(?!.*[.…·]\s*[.…·])[^。，：；！？]*(?<![\d\s])$/u;

/**
 * A numbered title where the script has no capitals to tell it from a sentence opening with a
 * count; one line of one cell, as a running head that sets the chapter beside the section is not.
 */
function isCaplessNumberedTitle(l: Line): boolean {
  return l.cells.length <= 1 && CAPLESS_NUMBERED_TITLE_RE.test(l.text);
}

/** The kind of one line by the first rule that holds. */
const BOLD_SECTION_RATIO = 0.85;
const BOLD_SECTION_SIZE = 0.85;

export function classifyLine(l: Line, o: ClassifyOptions): LineKind {
  const d = o.bodyFontSize;
  const t = l.text;
  const len = t.length;
  if (l.matrixRow) return "table";
  if (l.banner && t.trim() !== "") return "heading";
  if (TOC_LINE_RE.test(t)) return "toc";
  if (l.cells.length >= TABLE_MIN_CELLS && !(EQUATION_NUMBER_RE.test(t) && looksLikeMath(t))) return "table";
  const typed = typedShare(l);
  const mono = typed >= CODE_MONO_RATIO && !o.monoDocument && cjkCount(t) < CODE_MAX_CJK && !isAddressOnlyText(t);
  // A listing's line may hold a web address; a typewriter address alone, wrapped in running text, is body.
  if (FORCED_BODY_RE.test(t) && !(mono && CODE_SIGN_RE.test(t.replace(WEB_ADDRESS_RE, "")))) return "body";
  if (mono) return "code";
  // A title page's date stands large or bold under the title, and heads no section.
  if (isDateText(t)) return "body";
  const bodySized = l.fontSize >= MARKDOWN_PARAMS.bodySizeRatio * d;
  // Journals set numbered section titles in bold a size below the text.
  const boldSmall =
    l.boldRatio >= BOLD_SECTION_RATIO && l.fontSize >= BOLD_SECTION_SIZE * d && !SENTENCE_END_RE.test(t.trim());
  const tocEntry = isLeaderlessTocEntry(l);
  if (
    !tocEntry &&
    itemsAfterLineNumber(l) === undefined &&
    ((SECTION_SIGN_RE.test(t) && len < SECTION_MAX_LEN) ||
      ((NUMBERED_HEADING_RE.test(t) || isCaplessNumberedTitle(l)) &&
        !o.orderedItems?.has(l) &&
        len < NUMBERED_MAX_LEN &&
        leadingNumber(t) < NUMBERED_MAX_NUMBER &&
        (bodySized || isSmallCapsSectionText(t) || boldSmall) &&
        !looksLikeCitation(t)) ||
      (ROMAN_HEADING_RE.test(t) && len < NUMBERED_MAX_LEN && (bodySized || boldSmall) && !looksLikeCitation(t)))
  ) {
    return "heading";
  }
  // Typewriter text is source as typed, TeX's own included: never a formula, even where a
  // typewriter document keeps it as body.
  // An item that opens with a word ("• Resonances: J = (1S)⋆") is no formula.
  const marker = LIST_MARKER_RE.exec(t);
  const wordItem = marker !== null && ITEM_WORD_START_RE.test(t.slice(marker[0].length));
  if (typed < CODE_MONO_RATIO && !wordItem && looksLikeMath(t)) return "formula";
  if (marker) return "list";
  const large = l.fontSize >= MARKDOWN_PARAMS.headingSizeRatio * d;
  if (large && ((len < LARGE_MAX_LEN && isUnitNumberText(t)) || !LETTER_OR_DIGIT_RE.test(t))) return "body";
  if (
    !tocEntry &&
    ((large && len < LARGE_MAX_LEN) || isBoldHeadingLine(l, d) || isCentredCapsHeading(l, d, o.pageWidths.get(l.page)))
  ) {
    return "heading";
  }
  return "body";
}

/**
 * The share of typed characters among those of scripts whose faces differ in width, or undefined
 * for a line without such characters: a CJK face has no typewriter form.
 */
function typedShareBesideWideScripts(l: Line): number | undefined {
  let chars = 0;
  let mono = 0;
  for (const it of l.items) {
    const t = it.str.replace(WHITE_RUN_RE, "");
    const n = t.length - fixedWidthScriptUnits(t);
    chars += n;
    if (it.mono) mono += n;
  }
  return chars === 0 ? undefined : mono / chars;
}

/**
 * The pitch lines of `size` are set at on `page`: the median step from one such line to the next,
 * or undefined where no two follow each other.
 */
function linePitch(lines: readonly ClassifiedLine[], page: number, size: number): number | undefined {
  const steps: number[] = [];
  for (let i = 1; i < lines.length; i++) {
    const [a, b] = [lines[i - 1].l, lines[i].l];
    if (a.page !== page || b.page !== page) continue;
    if (Math.abs(a.fontSize - size) > LISTING_SIZE_TOL || Math.abs(b.fontSize - size) > LISTING_SIZE_TOL) continue;
    const step = b.yTop - a.yTop;
    if (step > LISTING_MIN_STEP_FS * size && step < LISTING_MAX_STEP_FS * size) steps.push(step);
  }
  return steps.length === 0 ? undefined : median(steps);
}

/**
 * `c` is set as the listing line `code` is, the next line above or below it, or the one after a
 * blank line: a whole number of the page's line pitch `pitch` away. Space set around a listing
 * is no whole number of lines.
 */
function inListingOf(c: Line, code: Line, pitch: number): boolean {
  const lines = Math.abs(c.yTop - code.yTop) / pitch;
  return (
    c.page === code.page &&
    Math.abs(c.fontSize - code.fontSize) <= LISTING_SIZE_TOL &&
    c.x0 >= code.x0 - LISTING_INDENT_TOL_FS * code.fontSize &&
    Math.round(lines) >= 1 &&
    Math.round(lines) <= LISTING_MAX_BLANK_LINES + 1 &&
    Math.abs(lines - Math.round(lines)) <= LISTING_PITCH_TOL
  );
}

/**
 * Lines that become code where they stand in a listing, next to one of its lines (set at its
 * pitch): a listing's line that holds CJK text ("Title: はじめての試験問題"), whose CJK characters
 * come from the text's own face, and a typed line whose blanks part it into cells (a matrix that
 * the listing prints, "[1,]    1    3"). A line of CJK text alone must stand between two of its
 * lines. Changes kinds in `lines`.
 */
function markListingLines(lines: ClassifiedLine[], o: ClassifyOptions): void {
  if (o.monoDocument) return;
  const candidates = lines
    .map((c, i) => {
      const typedCells = c.kind === "table" && typedShare(c.l) >= CODE_MONO_RATIO;
      return { c, i, share: typedCells ? 1 : typedShareBesideWideScripts(c.l), typedCells };
    })
    .filter(
      ({ c, share, typedCells }) =>
        typedCells ||
        ((c.kind === "body" || c.kind === "list") &&
          cjkCount(c.l.text) > 0 &&
          (share === undefined || share >= CODE_MONO_RATIO)),
    );
  const pitches = new Map<string, number | undefined>();
  const pitchAt = (l: Line): number | undefined => {
    const key = `${l.page}:${l.fontSize.toFixed(1)}`;
    if (!pitches.has(key)) pitches.set(key, linePitch(lines, l.page, l.fontSize));
    return pitches.get(key);
  };
  const nextToCode = (i: number, j: number): boolean => {
    const code = lines[j];
    if (code?.kind !== "code") return false;
    const pitch = pitchAt(code.l);
    return pitch !== undefined && inListingOf(lines[i].l, code.l, pitch);
  };
  for (let changed = true; changed;) {
    changed = false;
    for (const { c, i, share } of candidates) {
      if (c.kind === "code") continue;
      const inListing =
        share === undefined
          ? nextToCode(i, i - 1) && nextToCode(i, i + 1)
          : nextToCode(i, i - 1) || nextToCode(i, i + 1);
      if (inListing) {
        c.kind = "code";
        changed = true;
      }
    }
  }
}

/**
 * A short typed line set at a heading's size over smaller running text, with no typed line of its
 * size above or below it and no sentence's end, is a title set in the typewriter face (a class's
 * name heading its section), not a listing of one line. Changes kinds in `lines`.
 */
const TYPED_TITLE_WORD_RE = /\p{L}{3}/u;
/** × its size: the least white above a title. */
const TYPED_TITLE_GAP_FS = 0.5;

function markTypedTitles(lines: ClassifiedLine[], o: ClassifyOptions): void {
  const d = o.bodyFontSize;
  const sameListing = (a: ClassifiedLine | undefined, l: Line): boolean =>
    a !== undefined &&
    a.kind === "code" &&
    a.l.page === l.page &&
    Math.abs(a.l.fontSize - l.fontSize) <= LISTING_SIZE_TOL;
  lines.forEach((c, i) => {
    const l = c.l;
    if (c.kind !== "code" || l.fontSize < MARKDOWN_PARAMS.headingSizeRatio * d || l.text.trim().length >= LARGE_MAX_LEN)
      return;
    if (!TYPED_TITLE_WORD_RE.test(l.text) || SENTENCE_END_RE.test(l.text.trim())) return;
    if (sameListing(lines[i - 1], l) || sameListing(lines[i + 1], l)) return;
    const under = lines[i + 1];
    if (under?.kind !== "body" || under.l.page !== l.page || under.l.fontSize >= l.fontSize) return;
    // a title stands apart from the text above it; a line set close under another is part of it
    const above = lines[i - 1]?.l;
    if (above?.page === l.page && l.yTop - above.yBot < TYPED_TITLE_GAP_FS * l.fontSize) return;
    c.kind = "heading";
  });
}

export function classifyLines(lines: readonly Line[], o: ClassifyOptions): ClassifiedLine[] {
  const withItems = { ...o, orderedItems: o.orderedItems ?? orderedListItems(lines, o.bodyFontSize) };
  const out = lines.map((l) => ({ l, kind: classifyLine(l, withItems) }));
  markListingLines(out, o);
  markTypedTitles(out, o);
  markWrappedCapsHeadings(out, o);
  markAddressContinuations(out);
  markSignColumns(out);
  markSubItems(out);
  markTightNumberedTitles(out);
  // A wrapped entry's first line, set like a heading, must not end the contents before the
  // entries without leaders are found; those found may have first lines of their own.
  markWrappedTocEntries(out);
  markLeaderlessTocEntries(out);
  markWrappedTocEntries(out);
  return out;
}

/**
 * A centred line in capitals that ends in a comma right over a centred heading in capitals of its
 * size is that heading's first line: a title wrapped after a comma ("COLLAPSED CORES IN GLOBULAR
 * CLUSTERS," over "GAUGE-BOSON COUPLINGS, AND …"). Alone, the comma makes it no heading.
 */
function markWrappedCapsHeadings(lines: ClassifiedLine[], o: ClassifyOptions): void {
  for (let i = lines.length - 2; i >= 0; i--) {
    const [c, next] = [lines[i], lines[i + 1]];
    const l = c.l;
    const n = next.l;
    if (c.kind !== "body" || next.kind !== "heading" || n.page !== l.page || !l.text.trimEnd().endsWith(",")) continue;
    const width = o.pageWidths.get(l.page);
    const d = o.bodyFontSize;
    if (
      Math.abs(n.fontSize - l.fontSize) <= RUN_ON_SIZE_DIFF &&
      n.yTop > l.yTop &&
      n.yTop - l.yBot < LEAD_GAP_FS * l.fontSize &&
      isCentredCapsHeading(n, d, width) &&
      isCentredCapsHeading({ ...l, text: l.text.trimEnd().slice(0, -1) }, d, width)
    ) {
      c.kind = "heading";
    }
  }
}

/**
 * Whether `next` reads on from the numbered entry line `c` as its title's second line: it hangs
 * under the entry and opens with no number of its own ("13.1.1.2 Version 2.12.25 [… Day (Utah)"
 * over "(https://…)] . . 201"). A sub-entry opens with its number; a title with no number of its
 * own may be a part's, with the entries under it.
 */
function hangsUnderEntry(c: Line, next: Line): boolean {
  return (
    ENTRY_NUMBER_RE.test(c.text.trim()) &&
    !ENTRY_NUMBER_RE.test(next.text.trim()) &&
    next.x0 - c.x0 >= ENTRY_HANG_MIN_FS * c.fontSize
  );
}

/**
 * A line right over a contents entry that reads on from it in lower case ("Appendix A Essential
 * and useful other" over "programs under a Unix-alike . . . 41"), or that the entry hangs under,
 * is that entry's first line, not a heading or text of its own. Changes kinds in `lines`.
 */
function markWrappedTocEntries(lines: ClassifiedLine[]): void {
  for (let i = lines.length - 2; i >= 0; i--) {
    const c = lines[i];
    const next = lines[i + 1];
    if (next.kind !== "toc" || (c.kind !== "heading" && c.kind !== "body") || c.l.banner) continue;
    if (
      next.l.page === c.l.page &&
      (LOWER_WORD_START_RE.test(next.l.text.trim()) || hangsUnderEntry(c.l, next.l)) &&
      next.l.yTop > c.l.yTop &&
      next.l.yTop - c.l.yBot < CARRIED_GAP_FS * c.l.fontSize &&
      Math.abs(next.l.fontSize - c.l.fontSize) <= RUN_ON_SIZE_DIFF
    ) {
      c.kind = "toc";
    }
  }
}

/**
 * A typewriter line that opens with the rest of a web address a body line broke at its end
 * ("…/copyleft/" over "gpl.html and …") carries on that line's paragraph: it is no listing.
 * Changes kinds in `lines`.
 */
function markAddressContinuations(lines: ClassifiedLine[]): void {
  let bodyByPage: Map<number, Line[]> | undefined;
  for (let i = 1; i < lines.length; i++) {
    const prev = lines[i - 1];
    const c = lines[i];
    if (c.kind !== "code" || prev.kind !== "body" || c.l.page !== prev.l.page) continue;
    if (continuesWebAddress(prev.l.text, c.l.text)) c.kind = "body";
    else if (endsWrappedSentence(prev.l, c.l, lines[i + 1])) {
      bodyByPage ??= bodyLinesByPage(lines);
      if (runsToColumnEdge(prev.l, bodyByPage.get(prev.l.page) ?? [])) c.kind = "body";
    }
  }
}

function bodyLinesByPage(lines: readonly ClassifiedLine[]): Map<number, Line[]> {
  const out = new Map<number, Line[]>();
  for (const c of lines) {
    if (c.kind !== "body") continue;
    const list = out.get(c.l.page);
    if (list) list.push(c.l);
    else out.set(c.l.page, [c.l]);
  }
  return out;
}

// × the size: how far short of its column's right edge a line may end and still be full.
const FULL_LINE_EDGE_FS = 3;

/** Whether `l` runs to the right edge of its column, as the body lines that start with it set it. */
function runsToColumnEdge(l: Line, body: readonly Line[]): boolean {
  const tol = WRAPPED_TYPED_EDGE_FS * l.fontSize;
  let right = l.x1;
  for (const o of body) if (Math.abs(o.x0 - l.x0) < tol && o.x1 > right) right = o.x1;
  return l.x1 >= right - FULL_LINE_EDGE_FS * l.fontSize;
}

// × the size: how near under a sentence's line its wrapped typewriter word stands.
const WRAPPED_TYPED_GAP_FS = 0.8;
const WRAPPED_TYPED_EDGE_FS = 1;

/**
 * Whether the typed line `l`, one word alone ("otptest_user/.ssh/id_rsa.pub."), may be the rest
 * of a sentence the body line `prev` above it runs on from: a path or a name in the typewriter
 * face that the line's end broke, where `prev` runs to its column's edge. A listing's line stands
 * under a sentence that ends, or goes on in typed lines under it.
 */
function endsWrappedSentence(prev: Line, l: Line, next: ClassifiedLine | undefined): boolean {
  return (
    !/\s/.test(l.text.trim()) &&
    !SENTENCE_END_RE.test(prev.text.trim()) &&
    l.yTop - prev.yBot < WRAPPED_TYPED_GAP_FS * l.fontSize &&
    Math.abs(l.x0 - prev.x0) < WRAPPED_TYPED_EDGE_FS * l.fontSize &&
    !(next?.kind === "code" && next.l.page === l.page && next.l.yTop - l.yBot < WRAPPED_TYPED_GAP_FS * l.fontSize)
  );
}

// Page numbers of a contents page stand flush at the entries' end: within this share of the line's
// size of the end of as many entries (the line itself counted).
const TOC_EDGE_FS = 0.5;
const MIN_TOC_EDGE_LINES = 3;
// Kinds a leaderless entry may have been given by its look: a bold entry reads as a heading,
// entries split into cells as table rows.
const TOC_ENTRY_KINDS: ReadonlySet<LineKind> = new Set(["body", "heading", "table", "list"]);

/**
 * On a contents page (dot leaders on many rows, or the lines under a "Contents" heading), lines
 * ending in a page number flush right with other entries are contents entries even without a
 * leader. The contents end at the first heading that is no entry. Changes kinds in `lines`.
 */
function markLeaderlessTocEntries(lines: ClassifiedLine[]): void {
  const pages = new Map<number, number[]>();
  lines.forEach((c, i) => {
    const at = pages.get(c.l.page);
    if (at) at.push(i);
    else pages.set(c.l.page, [i]);
  });
  // Contents that run on from the page before, where this page opens with an entry.
  let carried: number | undefined;
  for (const at of pages.values()) {
    const page = lines[at[0]].l.page;
    const tocPage = isTocPage(at.flatMap((i) => lines[i].l.items)) && !isIndexPage(at.map((i) => lines[i].l));
    const first = lines[at[0]];
    const runsOn = carried === page - 1 && (first.kind === "toc" || isLeaderlessTocCandidate(first));
    let inScope = tocPage || runsOn;
    let seenEntry = false;
    const scope: number[] = [];
    for (const [k, i] of at.entries()) {
      const c = lines[i];
      const text = c.l.text.replace(/\s+/g, " ").trim();
      // The contents' own title, alone or with its page number as a running head, is no entry.
      if (CONTENTS_HEADING_RE.test(text) || CONTENTS_HEADING_RE.test(leaderlessTocEntry(text)?.title ?? "")) {
        inScope = true;
        seenEntry = false;
        continue;
      }
      if (!inScope) continue;
      const candidate = isLeaderlessTocCandidate(c, k > 0 ? lines[at[k - 1]].l : undefined);
      if (c.kind === "toc" || candidate) seenEntry = true;
      else if (c.kind === "heading" && seenEntry && !opensWrappedEntry(c.l, lines[at[k + 1]])) {
        inScope = false;
        continue;
      }
      if (c.kind === "toc" || candidate) scope.push(i);
    }
    carried = inScope && seenEntry ? page : undefined;
    // a right-to-left entry sets its page number at the left
    const rtl = scope.map((i) => pageDirection([lines[i].l.text]) === "rtl");
    const ends = scope.map((i, n) => (rtl[n] ? lines[i].l.x0 : lines[i].l.x1));
    const flushWith = (x: number, tol: number): number => ends.filter((e) => Math.abs(e - x) <= tol).length;
    scope.forEach((i, n) => {
      const l = lines[i].l;
      if (lines[i].kind === "toc") return;
      const edge = TOC_EDGE_FS * l.fontSize;
      if (flushWith(ends[n], edge) >= MIN_TOC_EDGE_LINES) lines[i].kind = "toc";
      // A wrapped title's last line that an unbreakable word (a web address) pushed past the edge.
      else if (
        !rtl[n] &&
        i > 0 &&
        lines[i - 1].l.page === l.page &&
        hangsUnderEntry(lines[i - 1].l, l) &&
        ends.some((e) => e < ends[n] && flushWith(e, edge) >= MIN_TOC_EDGE_LINES)
      ) {
        lines[i].kind = "toc";
      }
    });
  }
}

// An index sets several page numbers after an entry; a contents page one.
const PAGE_LIST_END_RE = /\d\s*[,–-]\s*\d{1,4}\s*$/;
const MIN_INDEX_LINES = 3;

/** Dot leaders on many rows, but the entries end in lists of pages: an index, not contents. */
function isIndexPage(lines: readonly Line[]): boolean {
  return lines.filter((l) => PAGE_LIST_END_RE.test(l.text)).length >= MIN_INDEX_LINES;
}

/** The pages that hold an index: dot leaders on many rows, entries ending in lists of pages. */
export function indexPages(lines: readonly ClassifiedLine[]): Set<number> {
  const byPage = new Map<number, Line[]>();
  for (const { l } of lines) {
    const at = byPage.get(l.page);
    if (at) at.push(l);
    else byPage.set(l.page, [l]);
  }
  const out = new Set<number>();
  for (const [page, ls] of byPage) if (isIndexPage(ls) && isTocPage(ls.flatMap((l) => l.items))) out.add(page);
  return out;
}

/**
 * The page number a line's last run holds of its own after a title: an entry whose title fills the
 * line, so its number is set right against it, or shrunk to fit ("…escape=True)91").
 */
function pageNumberRun(l: Line): string | undefined {
  const inked = l.items.filter((it) => !isBlankItem(it));
  const number = inked.at(-1)?.str.trim() ?? "";
  return inked.length >= 2 && PAGE_NUMBER_RE.test(number) && /\p{L}/u.test(inked[inked.length - 2].str)
    ? number
    : undefined;
}

/** A contents line's text with a blank before a page number of its own set right against its title. */
export function tocLineText(l: Line): string {
  const number = pageNumberRun(l);
  if (number === undefined) return l.text;
  const t = l.text.trimEnd();
  return t.endsWith(number) && !/\s$/.test(t.slice(0, -number.length))
    ? `${t.slice(0, -number.length)} ${number}`
    : l.text;
}

/** A numbered line whose entry goes on in the line under it: the contents do not end there. */
function opensWrappedEntry(l: Line, next: ClassifiedLine | undefined): boolean {
  return next !== undefined && (next.kind === "toc" || isLeaderlessTocCandidate(next, l)) && hangsUnderEntry(l, next.l);
}

/**
 * A line that may be a contents entry without a leader. One in lower case is a sentence's end,
 * unless it hangs under the numbered line before it as that entry's wrapped title
 * ("5.1 What is the best font for" over "typesetting quran text? . 18").
 */
function isLeaderlessTocCandidate(c: ClassifiedLine, above?: Line): boolean {
  const t = c.l.text.replace(/\s+/g, " ").trim();
  return (
    TOC_ENTRY_KINDS.has(c.kind) &&
    (!LOWER_START_RE.test(t) || (above !== undefined && above.page === c.l.page && hangsUnderEntry(above, c.l))) &&
    (LEADERLESS_TOC_RE.test(t) || pageNumberRun(c.l) !== undefined)
  );
}

// Nested items: right of their parent's marker by this share of its size, at most this far below the line before.
// A sign set apart before its text: one to four marks, no letter or digit ("!", "%%", "<-").
const SIGN_LABEL_RE = /^[^\p{L}\p{N}\s]{1,4}$/u;
const SIGN_COLUMN_TOL_FS = 1;

/**
 * A bullet set apart before its text, in a column of other signs set apart before theirs ("-",
 * "+", "!" before what each does: a table of operators), is the column's sign, not an item's
 * bullet: the line above or below it starts with such a sign at its edge, its text where this
 * line's text starts. Changes kinds in `lines`.
 */
function markSignColumns(lines: ClassifiedLine[]): void {
  lines.forEach((c, i) => {
    const l = c.l;
    if (c.kind !== "list" || l.cells.length < 2 || !BULLET_MARKER_RE.test(l.cells[0].text)) return;
    const tol = SIGN_COLUMN_TOL_FS * l.fontSize;
    const signRow = (o: ClassifiedLine | undefined): boolean =>
      o !== undefined &&
      o.l.page === l.page &&
      o.l.cells.length >= 2 &&
      SIGN_LABEL_RE.test(o.l.cells[0].text) &&
      !BULLET_MARKER_RE.test(o.l.cells[0].text) &&
      Math.abs(o.l.cells[0].x0 - l.cells[0].x0) < tol &&
      Math.abs(o.l.cells[1].x0 - l.cells[1].x0) < tol;
    if (signRow(lines[i - 1]) || signRow(lines[i + 1])) c.kind = "body";
  });
}

// × the size: numbered titles closer than this one under the other are set as a list.
const TIGHT_TITLE_GAP_FS = 0.6;
const TIGHT_TITLE_MIN_RUN = 3;

/**
 * Three or more numbered titles one right under the other at the text's line pitch ("5 Title
 * page", "5.1 Title", "5.2 Authors") are a list of sections, as contents without page numbers
 * set them: headings stand apart by white above them. Changes kinds in `lines`.
 */
function markTightNumberedTitles(lines: ClassifiedLine[]): void {
  // A row of cells is a table's; a contents entry with its page number is read as contents.
  const titled = (c: ClassifiedLine): boolean =>
    (c.kind === "heading" || c.kind === "list") && c.l.cells.length === 1 && isNumberedHeadingText(c.l.text);
  let i = 0;
  while (i < lines.length) {
    let j = i + 1;
    if (titled(lines[i])) {
      while (
        j < lines.length &&
        titled(lines[j]) &&
        lines[j].l.page === lines[i].l.page &&
        lines[j].l.yTop - lines[j - 1].l.yBot < TIGHT_TITLE_GAP_FS * lines[j].l.fontSize &&
        lines[j].l.yTop > lines[j - 1].l.yTop
      ) {
        j++;
      }
      const run = lines.slice(i, j);
      if (run.length >= TIGHT_TITLE_MIN_RUN && run.some((c) => c.kind === "heading")) {
        for (const c of run) c.kind = "list";
      }
    }
    i = j;
  }
}

const SUB_ITEM_INDENT_FS = 0.6;
const SUB_ITEM_GAP_FS = 2;

/**
 * Body lines opened by a sub-item mark (an en dash, the asterisk operator) that stand indented
 * under a list item, directly or under its other lines or deeper items, are list items too. Changes kinds in `lines`.
 */
function markSubItems(lines: ClassifiedLine[]): void {
  let parent: Line | undefined;
  lines.forEach((c, i) => {
    const l = c.l;
    const prev = lines[i - 1]?.l;
    const near = prev !== undefined && prev.page === l.page && l.yTop - prev.yBot < SUB_ITEM_GAP_FS * l.fontSize;
    const under = parent !== undefined && near && l.x0 > parent.x0 + SUB_ITEM_INDENT_FS * parent.fontSize;
    if (c.kind === "body" && under && SUB_ITEM_MARKER_RE.test(l.text)) c.kind = "list";
    else if (c.kind === "list" && !SUB_ITEM_MARKER_RE.test(l.text)) {
      // A deeper item does not take the place of a shallower one: a dash line may come back to
      // the shallower item's level after it.
      if (parent === undefined || !near || l.x0 < parent.x0) parent = l;
    } else if (!(c.kind === "body" || c.kind === "list") || !under) parent = undefined;
  });
}

const BOX_LABEL_RE = /^\p{L}+:$/u;

/** Turns false headings back into body lines. Changes kinds in `lines`. */
export function repairHeadings(lines: ClassifiedLine[], d: number): void {
  demoteSentenceRuns(lines);
  // One word and a colon ("Note:", "Warning:") labels the box of text under it, no section.
  for (const c of lines) if (c.kind === "heading" && BOX_LABEL_RE.test(c.l.text.trim())) c.kind = "body";
  const bodyRight = new Map<number, number>();
  for (const [page, xs] of bodyRightEdges(lines)) bodyRight.set(page, maxValue(xs));
  lines.forEach((c, i) => {
    const l = c.l;
    if (c.kind !== "heading" || l.banner || l.fontSize < MARKDOWN_PARAMS.headingSizeRatio * d) return;
    if (isNumberedHeadingText(l.text) || TOC_LINE_RE.test(l.text)) return;
    if (
      isBigGlyph(l, d) ||
      isMixedSizeRow(l, d) ||
      isCjkFlow(lines[i - 1], l, bodyRight.get(l.page) ?? 0) ||
      isRtlFlow(lines[i - 2], lines[i - 1], l) ||
      opensRtlParagraph(l, lines[i + 1])
    ) {
      c.kind = "body";
    }
  });
  // A line that finishes the word the line above broke at its hyphen reads on from it.
  lines.forEach((c, i) => {
    const prev = lines[i - 1]?.l;
    const l = c.l;
    if (c.kind !== "heading" || l.banner || prev === undefined || lines[i - 1].kind !== "body") return;
    if (
      prev.page === l.page &&
      BROKEN_WORD_END_RE.test(prev.text) &&
      LOWER_WORD_START_RE.test(l.text) &&
      Math.abs(prev.fontSize - l.fontSize) <= RUN_ON_SIZE_DIFF &&
      l.yTop > prev.yTop &&
      l.yTop - prev.yBot < CARRIED_GAP_FS * l.fontSize &&
      Math.abs(l.x0 - prev.x0) <= CARRIED_START_FS * l.fontSize
    ) {
      c.kind = "body";
    }
  });
  // A full heading line that runs on in lower case into the body line right under it, at the
  // paragraph's lead ("… for backward compatibil-" over "ity. Starts …", the first line of a
  // paragraph set in bold), is that paragraph's first line: a heading has space under it. A
  // heading's later line goes with its first.
  const atLead = (a: Line, b: Line, gap = LEAD_GAP_FS): boolean =>
    b.page === a.page &&
    Math.abs(b.fontSize - a.fontSize) <= RUN_ON_SIZE_DIFF &&
    b.yTop > a.yTop &&
    b.yTop - a.yBot < gap * a.fontSize;
  lines.forEach((c, i) => {
    const l = c.l;
    const next = lines[i + 1];
    if (c.kind !== "heading" || l.banner || next?.kind !== "body" || next.l.page !== l.page) return;
    if (l.fontSize >= MARKDOWN_PARAMS.headingSizeRatio * d || SENTENCE_END_RE.test(l.text.trim())) return;
    // CJK text has neither spaces nor letter case to show it reads on, and more lead between lines
    const cjk = mostlyCjk(l.text) && mostlyCjk(next.l.text);
    if (cjk ? cjkCodePointCount(l.text) < CJK_FLOW_MIN_CHARS : l.text.trim().split(/\s+/).length < RUN_ON_MIN_WORDS) {
      return;
    }
    const above = lines[i - 1];
    if (above?.kind === "heading" && atLead(above.l, l)) return;
    const n = next.l;
    if (
      (cjk || LOWER_WORD_START_RE.test(n.text.trim())) &&
      atLead(l, n, cjk ? CJK_FLOW_GAP_FS : LEAD_GAP_FS) &&
      l.x1 >= n.x1 - RUN_ON_EDGE_FS * l.fontSize
    ) {
      c.kind = "body";
    }
  });
  // Taken over the body lines as the demotions above left them.
  const p90 = new Map<number, number>();
  for (const [page, xs] of bodyRightEdges(lines)) {
    if (xs.length < RUN_ON_MIN_BODY) continue;
    const sorted = [...xs].sort((a, b) => a - b);
    p90.set(page, sorted[Math.floor(RUN_ON_P90 * sorted.length)]);
  }
  for (let i = 0; i < lines.length - 1; i++) {
    const c = lines[i];
    const l = c.l;
    if (c.kind !== "heading" || l.banner || !isNumberedHeadingText(l.text)) continue;
    if (l.fontSize >= MARKDOWN_PARAMS.headingSizeRatio * d || RUN_ON_END_RE.test(l.text)) continue;
    const next = lines[i + 1];
    const edge = p90.get(l.page);
    if (
      next.kind === "body" &&
      next.l.page === l.page &&
      Math.abs(next.l.fontSize - l.fontSize) <= RUN_ON_SIZE_DIFF &&
      next.l.yTop - l.yBot < RUN_ON_GAP_FS * l.fontSize &&
      edge !== undefined &&
      l.x1 >= edge - RUN_ON_EDGE_FS * l.fontSize
    ) {
      c.kind = "body";
    }
  }
  // Lines that carry on the line above ("… discussion 1149-" over "50. Erratum in: …",
  // "… the file from" over "D. Arseneau. When …", the lines of a clause set in bold): that line
  // is a full body line without a sentence end, a line's lead above; a heading or an item has
  // space above it, or follows a paragraph's end or a colon. So do formula lines: a sentence
  // wrapped before its formula's "= 2L/c." goes on, where a display formula stands apart or set in.
  for (let i = 1; i < lines.length; i++) {
    const c = lines[i];
    const l = c.l;
    const heading = c.kind === "heading" && !l.banner;
    if (!heading && c.kind !== "formula" && !(c.kind === "list" && isOrderedItemText(l.text))) continue;
    if (l.fontSize >= MARKDOWN_PARAMS.headingSizeRatio * d) continue;
    const prev = lines[i - 1].l;
    const edge = p90.get(l.page);
    if (
      lines[i - 1].kind === "body" &&
      prev.page === l.page &&
      Math.abs(prev.fontSize - l.fontSize) <= RUN_ON_SIZE_DIFF &&
      l.yTop > prev.yTop &&
      l.yTop - prev.yBot < CARRIED_GAP_FS * l.fontSize &&
      Math.abs(l.x0 - prev.x0) <= CARRIED_START_FS * l.fontSize &&
      !SENTENCE_END_RE.test(prev.text.trim()) &&
      edge !== undefined &&
      prev.x1 >= edge - RUN_ON_EDGE_FS * l.fontSize
    ) {
      c.kind = "body";
    }
  }
  // A numbered line whose number follows the line right above it, or leads into the line right
  // below, counts lines (a listing's line numbers): sections have text between them.
  for (let i = 0; i < lines.length; i++) {
    const c = lines[i];
    const l = c.l;
    if (c.kind !== "heading" || l.banner || !isNumberedHeadingText(l.text)) continue;
    if (l.fontSize >= MARKDOWN_PARAMS.headingSizeRatio * d) continue;
    const n = lineNumber(l);
    if (n === undefined) continue;
    const inSequence = (above: Line | undefined, below: Line | undefined, want: number): boolean =>
      above !== undefined &&
      below !== undefined &&
      above.page === below.page &&
      below.yTop > above.yTop &&
      below.yTop - above.yBot < CARRIED_GAP_FS * l.fontSize &&
      Math.abs(below.x0 - above.x0) <= SEQUENCE_START_FS * l.fontSize &&
      lineNumber(want === n - 1 ? above : below) === want;
    if (inSequence(lines[i - 1]?.l, l, n - 1) || inSequence(l, lines[i + 1]?.l, n + 1)) c.kind = "body";
  }
  // A line under a bare number set like the lines right above and below it, close under the one
  // and over the other at their left edge, is a line of their block (the street of an address): a
  // section's title stands apart from the text around it, or carries its section's point ("14.2").
  for (let i = 1; i + 1 < lines.length; i++) {
    const c = lines[i];
    const l = c.l;
    if (c.kind !== "heading" || l.banner || !BARE_NUMBER_START_RE.test(l.text) || !isSetLikeBody(l, d)) continue;
    const [above, below] = [lines[i - 1], lines[i + 1]];
    const alike = (o: ClassifiedLine): boolean =>
      o.kind === "body" &&
      o.l.page === l.page &&
      isSetLikeBody(o.l, d) &&
      Math.abs(o.l.fontSize - l.fontSize) <= LISTING_SIZE_TOL &&
      Math.abs(o.l.x0 - l.x0) <= SEQUENCE_START_FS * l.fontSize;
    const close = (top: Line, bottom: Line): boolean =>
      bottom.yTop > top.yTop && bottom.yTop - top.yBot < CARRIED_GAP_FS * l.fontSize;
    if (alike(above) && alike(below) && close(above.l, l) && close(l, below.l)) c.kind = "body";
  }
  // Of the numbered lines left, those in the body's size and weight that end with a full stop
  // are items of ordered lists.
  for (const c of lines) {
    if (c.kind !== "heading" || c.l.banner || !isNumberedHeadingText(c.l.text) || !isPlainNumberedSentence(c.l, d)) {
      continue;
    }
    c.kind = LIST_MARKER_RE.test(c.l.text) ? "list" : "body";
  }
}

function lineNumber(l: Line): number | undefined {
  const m = LINE_NUMBER_RE.exec(l.text);
  return m ? Number(m[1]) : undefined;
}

function bodyRightEdges(lines: readonly ClassifiedLine[]): Map<number, number[]> {
  const out = new Map<number, number[]>();
  for (const c of lines) {
    if (c.kind !== "body") continue;
    let list = out.get(c.l.page);
    if (!list) out.set(c.l.page, (list = []));
    list.push(c.l.x1);
  }
  return out;
}

/** Runs of headings that read on as one sentence become body. Changes kinds in `lines`. */
function demoteSentenceRuns(lines: ClassifiedLine[]): void {
  let i = 0;
  while (i < lines.length) {
    if (lines[i].kind !== "heading") {
      i++;
      continue;
    }
    const first = lines[i].l;
    let j = i + 1;
    while (j < lines.length) {
      const c = lines[j];
      const prev = lines[j - 1].l;
      if (
        c.kind !== "heading" ||
        c.l.page !== first.page ||
        Math.abs(c.l.fontSize - first.fontSize) >= RUN_SIZE_DIFF ||
        c.l.yTop - prev.yBot >= SENTENCE_RUN_GAP_FS * c.l.fontSize ||
        // A line above the one before (the reading moved on to another column) reads on from it no more.
        c.l.yTop - prev.yBot < -c.l.fontSize
      ) {
        break;
      }
      j++;
    }
    const run = lines.slice(i, j);
    // A numbered section title may wrap and end as a question does ("1.5 What is … distribution?").
    if (
      run.length >= 2 &&
      !isNumberedHeadingText(first.text) &&
      run.slice(1).some((c) => LOWER_START_RE.test(c.l.text)) &&
      RUN_END_RE.test(run[run.length - 1].l.text)
    ) {
      for (const c of run) c.kind = "body";
    }
    i = j;
  }
}

/** A single oversized glyph, such as a drop capital, lifted the line's median size. */
function isBigGlyph(l: Line, d: number): boolean {
  return l.textFs > 0 && l.textFs <= BIG_GLYPH_TEXT_FS * d && l.fontSize >= BIG_GLYPH_FACTOR * l.textFs;
}

/** A table row whose cells are set in different sizes. */
function isMixedSizeRow(l: Line, d: number): boolean {
  const cells = l.cells.filter((c) => LETTER_OR_DIGIT_RE.test(c.text) && c.text.trim().length >= MIXED_MIN_CELL_CHARS);
  if (cells.length < 2) return false;
  const sized: { size: number; len: number }[] = [];
  for (const cell of cells) {
    const sizes = l.items
      .filter((it) => it.fontSize > 0 && it.x + it.w / 2 >= cell.x0 && it.x + it.w / 2 <= cell.x1)
      .map((it) => it.fontSize);
    if (sizes.length > 0) sized.push({ size: median(sizes), len: cell.text.trim().length });
  }
  if (sized.length < 2) return false;
  const largest = maxOf(sized, (s) => s.size);
  return sized.some(
    (s) =>
      s.size < MARKDOWN_PARAMS.headingSizeRatio * d &&
      s.size < MIXED_SMALL_SHARE * largest &&
      s.len <= MIXED_SMALL_MAX_CHARS,
  );
}

function mostlyCjk(text: string): boolean {
  return cjkCodePointCount(text) > [...text].length / 2;
}

/**
 * A large right-to-left line that ends the paragraph above it, with no letter case to show it:
 * it starts at the right edge where the line above starts, at the paragraph's pitch, and the line
 * above runs as far left as the one over it and does not end a sentence.
 */
function isRtlFlow(above: ClassifiedLine | undefined, prev: ClassifiedLine | undefined, l: Line): boolean {
  if (!above || !prev || above.kind !== "body" || prev.kind !== "body") return false;
  const [a, p] = [above.l, prev.l];
  if (a.page !== l.page || p.page !== l.page || !isRtlText(p.text) || !isRtlText(l.text)) return false;
  const fs = l.fontSize;
  const near = (x: number, y: number): boolean => Math.abs(x - y) <= CJK_FLOW_EDGE_FS * fs;
  // the line follows no further apart than the paragraph's own pitch, whatever lead its face has
  const pitch = p.yTop - a.yTop;
  return (
    Math.abs(p.fontSize - fs) <= RUN_ON_SIZE_DIFF &&
    pitch > 0 &&
    p.yTop - a.yBot < RTL_FLOW_GAP_FS * fs &&
    l.yTop > p.yTop &&
    l.yTop - p.yTop <= pitch + RTL_PITCH_TOL_FS * fs &&
    near(l.x1, p.x1) &&
    near(p.x0, a.x0) &&
    l.x0 > p.x0 + CJK_FLOW_EDGE_FS * fs &&
    !SENTENCE_END_RE.test(p.text.trim())
  );
}

/**
 * A large right-to-left line that opens the paragraph under it: it runs to the left edge the full
 * line right under it runs to, and does not end a sentence.
 */
function opensRtlParagraph(l: Line, next: ClassifiedLine | undefined): boolean {
  if (!next || next.kind !== "body" || next.l.page !== l.page) return false;
  const n = next.l;
  const fs = l.fontSize;
  return (
    isRtlText(l.text) &&
    isRtlText(n.text) &&
    Math.abs(n.fontSize - fs) <= RUN_ON_SIZE_DIFF &&
    n.yTop > l.yTop &&
    n.yTop - l.yBot < RTL_FLOW_GAP_FS * fs &&
    Math.abs(l.x0 - n.x0) <= CJK_FLOW_EDGE_FS * fs &&
    l.x1 <= n.x1 + CJK_FLOW_EDGE_FS * fs &&
    !RTL_RUN_END_RE.test(l.text.trim())
  );
}

function isRtlText(text: string): boolean {
  return pageDirection([text]) === "rtl";
}

/** A large CJK line that continues the body line above it. */
function isCjkFlow(prev: ClassifiedLine | undefined, l: Line, bodyRight: number): boolean {
  if (!prev || prev.kind !== "body" || prev.l.page !== l.page) return false;
  const p = prev.l;
  if (!mostlyCjk(p.text) || !mostlyCjk(l.text) || bodyRight <= 0) return false;
  if (p.x1 < bodyRight - CJK_FLOW_EDGE_FS * p.fontSize) return false;
  const gap = l.yTop - p.yBot;
  const overlap = p.yBot - l.yTop;
  return (
    gap < CJK_FLOW_GAP_FS * l.fontSize &&
    overlap < CJK_FLOW_OVERLAP_FS * l.fontSize &&
    p.text.length >= CJK_FLOW_MIN_CHARS &&
    !SENTENCE_END_RE.test(p.text)
  );
}
