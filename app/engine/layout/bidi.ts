// Reading order of lines that hold right-to-left script. The library gives each text run in
// logical order already; what is left is the order of a line's runs, which the page shows
// visually. A line takes its base direction from its first strong character, as a paragraph does
// in Unicode's bidirectional algorithm, and left-to-right runs inside a right-to-left line (Latin
// words, numbers) keep their own order.
import { charClass } from "./scripts";

export type Direction = "ltr" | "rtl";
/** The class of one run: right-to-left letters, left-to-right letters, a number, or neutral. */
type RunClass = "R" | "L" | "EN" | "N";

const RTL_CHAR_RE = new RegExp(`[${charClass("rightToLeft")}]`, "u");
const RTL_START_RE = new RegExp(`^[${charClass("rightToLeft")}]`, "u");
const LTR_LETTER_RE = new RegExp(`(?![${charClass("rightToLeft")}])\\p{L}`, "u");
const STRONG_CHAR_RE = /\p{L}/gu;
const DIGIT_RE = new RegExp(`[0-9${charClass("arabicDigits")}]`);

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

/**
 * Base direction of a line whose runs are given left to right on the page. Read either way, the
 * first strong character must agree with the reading: when exactly one reading agrees it wins;
 * when both or neither do, the script of most letters decides.
 */
export function lineBaseDirection(runs: readonly string[]): Direction {
  if (!runs.some(hasRtlChar)) return "ltr";
  const ltrFits = firstStrong(runs) === "ltr";
  const rtlFits = firstStrong([...runs].reverse()) === "rtl";
  if (ltrFits !== rtlFits) return ltrFits ? "ltr" : "rtl";
  let rtl = 0;
  let all = 0;
  for (const t of runs) {
    for (const [ch] of t.matchAll(STRONG_CHAR_RE)) {
      all++;
      if (RTL_START_RE.test(ch)) rtl++;
    }
  }
  return rtl * 2 > all ? "rtl" : "ltr";
}

function runClass(text: string): RunClass {
  if (hasRtlChar(text)) return "R";
  if (LTR_LETTER_RE.test(text)) return "L";
  if (DIGIT_RE.test(text)) return "EN";
  return "N";
}

/**
 * The reading order of a line's runs, given left to right on the page, as indices into them.
 * The runs against the base direction (left-to-right words and numbers in a right-to-left line,
 * right-to-left words in a left-to-right one) form embedded stretches, neutrals between two of
 * them included, that are read in their own direction; the line as a whole is read in its base
 * direction. The characters of a run are never reordered.
 */
export function logicalRunOrder(runs: readonly string[], base: Direction): number[] {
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
  const inDirection = (s: number[], dir: Direction): number[] => (dir === "rtl" ? [...s].reverse() : s);
  const other: Direction = base === "rtl" ? "ltr" : "rtl";
  const ordered = base === "rtl" ? [...stretches].reverse() : stretches;
  return ordered.flatMap((s) => inDirection(s, embedded[s[0]] ? other : base));
}
