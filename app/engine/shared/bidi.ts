// Reading order of lines that hold right-to-left script. The library gives each text run in
// logical order already; what is left is the order of a line's runs, which the page shows
// visually. A line takes its base direction from its first strong character, as a paragraph does
// in Unicode's bidirectional algorithm, and left-to-right runs inside a right-to-left line (Latin
// words, numbers) keep their own order. Reversing right-to-left text turns each paired bracket
// round, so wherever a reversal happens the brackets it reversed are mirrored back, as the
// bidirectional algorithm mirrors them when it draws the text.
import { charClass } from "./scripts";

export type Direction = "ltr" | "rtl";
/** The class of one run: right-to-left letters, left-to-right letters, a number, or neutral. */
type RunClass = "R" | "L" | "EN" | "N";

const RTL_CHAR_RE = new RegExp(`[${charClass("rightToLeft")}]`, "u");
const RTL_START_RE = new RegExp(`^[${charClass("rightToLeft")}]`, "u");
const LTR_LETTER_RE = new RegExp(`(?![${charClass("rightToLeft")}])\\p{L}`, "u");
const STRONG_CHAR_RE = /\p{L}/gu;
const DIGIT_RE = new RegExp(`[0-9${charClass("arabicDigits")}]`);
/** Marks that end a sentence or a clause, Arabic ones included: no line's text opens with one. */
const SENTENCE_END_START_RE = /^[.,;:!?\u060C\u061B\u061F]/;
/** A bullet drawn as a run of its own: it opens a list item, it does not close one. */
const BULLET_RUN_RE = /^[•◦▪·‧‣]$/;

/** Paired brackets with Unicode's Bidi_Mirrored property, each next to its mirror image. */
const MIRROR_PAIRS = "()[]{}<>«»‹›⁅⁆⁽⁾₍₎⌈⌉⌊⌋〈〉⟨⟩⟦⟧⟪⟫⦃⦄⦅⦆〈〉《》「」『』【】〔〕〖〗〘〙〚〛";
const MIRROR = new Map<string, string>();
for (let i = 0; i < MIRROR_PAIRS.length; i += 2) {
  MIRROR.set(MIRROR_PAIRS[i], MIRROR_PAIRS[i + 1]);
  MIRROR.set(MIRROR_PAIRS[i + 1], MIRROR_PAIRS[i]);
}
/**
 * Characters that make the PDF library reorder a run (its right-to-left letters and Arabic
 * digits); a run without one is left as the page gave it.
 */
const LIBRARY_REORDERS_RE =
  /[\u0590-\u05F4\u0600-\u0605\u0608\u060B\u060D\u061B-\u064A\u0660-\u0669\u066B-\u066F\u0671-\u06D5\u06DD\u06E5\u06E6\u06EE\u06EF\u06FA-\u08AC\uFB50-\uFDFF\uFE70-\uFEFF]/;

/** Whether the text holds a right-to-left letter: lines without one keep the left-to-right order. */
export function hasRtlChar(text: string): boolean {
  return RTL_CHAR_RE.test(text);
}

function firstStrong(texts: readonly string[]): Direction | undefined {
  for (const t of texts) {
    const m = t.match(/\p{L}/u);
    if (m) return RTL_START_RE.test(m[0]) ? "rtl" : "ltr";
  }
  return undefined;
}

/** Right-to-left letters and all letters of the texts. */
function letterCounts(texts: readonly string[]): { rtl: number; all: number } {
  let rtl = 0;
  let all = 0;
  for (const t of texts) {
    for (const [ch] of t.matchAll(STRONG_CHAR_RE)) {
      all++;
      if (RTL_START_RE.test(ch)) rtl++;
    }
  }
  return { rtl, all };
}

/**
 * The paragraph direction of a page from its texts: right to left when most of its letters are
 * right-to-left. A left-to-right page quoting a right-to-left phrase stays left to right.
 */
export function pageDirection(texts: readonly string[]): Direction {
  if (!texts.some(hasRtlChar)) return "ltr";
  const { rtl, all } = letterCounts(texts);
  return rtl * 2 > all ? "rtl" : "ltr";
}

/**
 * Base direction of a line whose runs are given left to right on the page. Read either way, the
 * first strong character must agree with the reading: when exactly one reading agrees it wins;
 * when both or neither do, the script of most letters decides. On a right-to-left page
 * (`paragraph`), a line whose first strong character is Latin but whose letters are mostly
 * right-to-left (a wrapped line opening with a list marker, a formula or a command name), or
 * that both readings fit (an e-mail address and its label), is read right to left, as the page's
 * paragraphs are.
 */
export function lineBaseDirection(runs: readonly string[], paragraph: Direction = "ltr"): Direction {
  if (!runs.some(hasRtlChar)) return "ltr";
  const base = strongBaseDirection(runs, paragraph);
  // A printer that sets right-to-left text in a left-to-right paragraph puts the full stop right
  // of a sentence's last line and the bullet left of an item's text: the neutrals at the line's
  // ends show the paragraph's direction where the letters cannot.
  if (!misplacesEndMarks(runs, base)) return base;
  const other: Direction = base === "rtl" ? "ltr" : "rtl";
  return misplacesEndMarks(runs, other) ? base : other;
}

function strongBaseDirection(runs: readonly string[], paragraph: Direction): Direction {
  const ltrFits = firstStrong(runs) === "ltr";
  const rtlFits = firstStrong([...runs].reverse()) === "rtl";
  const { rtl, all } = letterCounts(runs);
  const mostlyRtl = rtl * 2 > all;
  if (ltrFits !== rtlFits) return rtlFits || (paragraph === "rtl" && mostlyRtl) ? "rtl" : "ltr";
  // Both readings fit: the page settles it. Neither fits: no reading is clearly the line's own.
  return (ltrFits && paragraph === "rtl") || mostlyRtl ? "rtl" : "ltr";
}

/**
 * Whether the line read in `base` opens with a run of the marks that end a sentence or ends with a
 * bullet run. Marks inside a letter run are left alone: the library already put them in order.
 */
function misplacesEndMarks(runs: readonly string[], base: Direction): boolean {
  const texts = logicalRunTexts(runs, base)
    .map((t) => t.trim())
    .filter((t) => t !== "");
  if (texts.length < 2) return false;
  const first = texts[0];
  return (runClass(first) === "N" && SENTENCE_END_START_RE.test(first)) || BULLET_RUN_RE.test(texts[texts.length - 1]);
}

/** A character's side for mirroring: right-to-left letter or Arabic digit, other letter, digit, or neutral. */
function charSide(ch: string): RunClass {
  if (RTL_START_RE.test(ch) || /[\u0660-\u0669]/.test(ch)) return "R";
  if (LTR_LETTER_RE.test(ch)) return "L";
  if (/[0-9\u06F0-\u06F9]/.test(ch)) return "EN";
  return "N";
}

/** The text with every paired bracket turned to its mirror image. */
export function mirrorBrackets(text: string): string {
  let out = "";
  for (const ch of text) out += MIRROR.get(ch) ?? ch;
  return out;
}

/**
 * The text of a run as the PDF library gives it, with the brackets that its reordering reversed
 * mirrored back. The library reorders a run holding right-to-left letters by the bidirectional
 * algorithm from the run's direction (`dir`), without mirroring: a bracket was reversed when it
 * lies at a right-to-left level, that is when the nearest letters or digits on both sides are
 * right-to-left (digits count so, unless a left-to-right letter comes before them), or when they
 * disagree in a right-to-left run. Runs without right-to-left letters come back unchanged.
 */
export function mirrorReorderedBrackets(text: string, dir: Direction): string {
  if (!LIBRARY_REORDERS_RE.test(text) || ![...text].some((ch) => MIRROR.has(ch))) return text;
  const chars = [...text];
  const sides: RunClass[] = [];
  let lastLetter: RunClass = dir === "rtl" ? "R" : "L";
  for (const ch of chars) {
    let side = charSide(ch);
    if (side === "EN") side = lastLetter === "L" ? "L" : "R";
    else if (side !== "N") lastLetter = side;
    sides.push(side);
  }
  const edge: RunClass = dir === "rtl" ? "R" : "L";
  const strongAt = (from: number, step: number): RunClass => {
    for (let j = from; j >= 0 && j < sides.length; j += step) if (sides[j] !== "N") return sides[j];
    return edge;
  };
  return chars
    .map((ch, i) => {
      const mirror = MIRROR.get(ch);
      if (mirror === undefined) return ch;
      const before = strongAt(i - 1, -1);
      const level = before === strongAt(i + 1, 1) ? before : edge;
      return level === "R" ? mirror : ch;
    })
    .join("");
}

function runClass(text: string): RunClass {
  if (hasRtlChar(text)) return "R";
  if (LTR_LETTER_RE.test(text)) return "L";
  if (DIGIT_RE.test(text)) return "EN";
  return "N";
}

/**
 * The reading order of a line's runs, given left to right on the page, as indices into them,
 * each with the direction it is read in.
 * The runs against the base direction (left-to-right words and numbers in a right-to-left line,
 * right-to-left words in a left-to-right one) form embedded stretches, neutrals between two of
 * them included, that are read in their own direction; the line as a whole is read in its base
 * direction.
 */
function readingOrder(runs: readonly string[], base: Direction): Array<{ index: number; dir: Direction }> {
  const classes = runs.map(runClass);
  const embedded = classes.map((c) => (base === "rtl" ? c === "L" || c === "EN" : c === "R"));
  // A neutral takes the embedded direction only between two embedded runs.
  classes.forEach((c, i) => {
    if (c !== "N") return;
    let before = i - 1;
    while (before >= 0 && classes[before] === "N") before--;
    let after = i + 1;
    while (after < classes.length && classes[after] === "N") after++;
    embedded[i] = before >= 0 && after < classes.length && embedded[before] && embedded[after];
  });
  // Stretches in visual order, each kept left to right or reversed.
  const stretches: number[][] = [];
  runs.forEach((_, i) => {
    const last = stretches[stretches.length - 1];
    if (last && embedded[last[0]] === embedded[i]) last.push(i);
    else stretches.push([i]);
  });
  const other: Direction = base === "rtl" ? "ltr" : "rtl";
  const ordered = base === "rtl" ? [...stretches].reverse() : stretches;
  return ordered.flatMap((s) => {
    const dir = embedded[s[0]] ? other : base;
    return (dir === "rtl" ? [...s].reverse() : s).map((index) => ({ index, dir }));
  });
}

/** The reading order of a line's runs, given left to right on the page, as indices into them. */
export function logicalRunOrder(runs: readonly string[], base: Direction): number[] {
  return readingOrder(runs, base).map((r) => r.index);
}

/**
 * A number's brackets that have no partner inside it, split off its ends ("(1" gives "(" and
 * "1"): in a right-to-left line they belong to the line around the number, as the list markers
 * "1)" and "(2" of right-to-left pages show. A bracket whose partner lies in the runs beyond the
 * number, before the next right-to-left run, closes a left-to-right stretch ("A(0;" … "2)") and
 * stays.
 */
function splitNumberBrackets(runs: readonly string[], i: number): string[] {
  const run = runs[i];
  if (runClass(run) !== "EN") return [run];
  const chars = [...run];
  const partnerIn = (texts: readonly string[], ch: string): boolean => {
    const partner = MIRROR.get(ch) as string;
    for (const t of texts) {
      if (runClass(t) === "R") return false;
      if (t.includes(partner)) return true;
    }
    return false;
  };
  const after = runs.slice(i + 1);
  const before = runs.slice(0, i).reverse();
  let start = 0;
  while (
    start < chars.length &&
    MIRROR.has(chars[start]) &&
    !partnerIn([chars.slice(start + 1).join(""), ...after], chars[start])
  )
    start++;
  let end = chars.length;
  while (
    end > start &&
    MIRROR.has(chars[end - 1]) &&
    !partnerIn([chars.slice(start, end - 1).join(""), ...before], chars[end - 1])
  )
    end--;
  if (start === 0 && end === chars.length) return [run];
  const parts = [chars.slice(0, start), chars.slice(start, end), chars.slice(end)].map((p) => p.join(""));
  return parts.filter((p) => p !== "");
}

/**
 * The texts of a line's runs, given left to right on the page, in reading order. A run the PDF
 * library left as the page shows it (neutrals: spaces, punctuation, brackets) is reversed and
 * its brackets mirrored where it is read right to left; the characters of letter and number
 * runs are kept as given.
 */
export function logicalRunTexts(runs: readonly string[], base: Direction): string[] {
  const split = base === "rtl" ? runs.flatMap((_, i) => splitNumberBrackets(runs, i)) : [...runs];
  return readingOrder(split, base).map(({ index, dir }) => {
    const text = split[index];
    if (dir === "ltr" || runClass(text) !== "N") return text;
    return mirrorBrackets([...text].reverse().join(""));
  });
}
