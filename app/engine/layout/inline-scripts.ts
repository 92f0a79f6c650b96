// Raised and lowered small glyphs of a line written as TeX: the `mathText` groups and the inline
// `richText` super- and subscripts.
import type { RuleSegment, TextItem } from "../extract/types";
import { dominantFontSize } from "./font-sizes";
import { baseline, median, rightEdge } from "../shared/geometry";
import { LAYOUT_PARAMS } from "./params";
import { charClass, runOnUnspaced } from "../shared/scripts";
import { collapseWhiteSpace, foldTypography, lastChar } from "../shared/text-folding";

const CLOSING_PUNCT = new Set([...")]},.;:"]);
const SIMPLE_SCRIPT_RE = /^[A-Za-z0-9+\-−=(),.×·]{1,16}$/;
const SIGNED_INT_RE = /^[-−]?\d+$/;
const BASE_LETTERS = charClass("basicLatin", "greek");
const TRAILING_BASE_RE = new RegExp(`(?<![${BASE_LETTERS}])[${BASE_LETTERS}]{1,4}$`);
// Two to four letters: a lone letter is a base only when no letter precedes it (TRAILING_BASE_RE).
const SPACED_LETTERS_RE = new RegExp(`^[${BASE_LETTERS}](?: [${BASE_LETTERS}]){1,3}$`);
const CAPITALS_RE = /^[A-Z]+$/;
// What a bracketed term raised to a power may hold: letters, digits, signs and blanks.
const MATH_GROUP_CHARS_RE = /^[\p{L}\d\s+\-−*/=·×.,()[\]]{1,24}$/u;

// × the dominant size: a browser sets sub and sup in the next smaller size, 5/6 of the text. A
// run that large is a script only where it touches its base, the larger glyph before it, or the
// script it goes on from; elsewhere it is text set a little smaller.
export const BROWSER_SCRIPT_SHARE = 0.85;
const SCRIPT_TOUCH_FS = 0.15;
// A fraction bar is a thin level rule (× the pieces' size): the numerator's baseline sits just
// above it, the denominator's below it, both within its span. The bar lies on the math axis, a
// quarter of the surrounding size above the baseline the fraction stands on, and the pieces are
// set a size smaller (70%) than their surroundings.
const BAR_MAX_THICK_FS = 0.15;
const BAR_SPAN_TOL_FS = 0.25;
const NUMERATOR_SLACK_FS = 0.1;
const NUMERATOR_REACH_FS = 1;
const DENOMINATOR_MIN_FS = 0.3;
const DENOMINATOR_REACH_FS = 1.6;
const AXIS_FS = 0.25 / 0.7;

/** Which items are small enough to be sub- or superscripts, in a line of dominant size `d`. */
export function scriptSized(items: readonly TextItem[], d: number): boolean[] {
  const small: boolean[] = [];
  items.forEach((it, i) => {
    const prev = items[i - 1];
    small.push(
      it.fontSize <= LAYOUT_PARAMS.scriptSizeShare * d ||
        (it.fontSize <= BROWSER_SCRIPT_SHARE * d &&
          prev !== undefined &&
          (prev.fontSize > it.fontSize || small[i - 1]) &&
          Math.abs(it.x - rightEdge(prev)) <= SCRIPT_TOUCH_FS * d),
    );
  });
  return small;
}

/** A string written into TeX: braces and underscores escaped unless it already holds TeX. */
function texEscape(s: string): string {
  return s.includes("\\") ? s : s.replace(/[{}_]/g, (c) => "\\" + c);
}

/**
 * The items with every fraction drawn over a bar of `bars` in one item of its TeX, in the place of
 * its first piece; narrower bars first, so a fraction inside another is one piece of it.
 */
function withFractions(items: readonly TextItem[], bars: readonly RuleSegment[]): { items: TextItem[]; made: boolean } {
  let out = [...items];
  let made = false;
  const thin = bars.filter((s) => s.x1 > s.x0).sort((a, b) => a.x1 - a.x0 - (b.x1 - b.x0));
  for (const bar of thin) {
    const spanned = out.filter(
      (it) =>
        it.str.trim() !== "" &&
        it.x >= bar.x0 - BAR_SPAN_TOL_FS * it.fontSize &&
        rightEdge(it) <= bar.x1 + BAR_SPAN_TOL_FS * it.fontSize,
    );
    // The pieces' own scripts stand further off the bar than they do: reaches go by the largest piece.
    const near = spanned.filter(
      (it) =>
        baseline(it) >= bar.y0 - NUMERATOR_REACH_FS * it.fontSize &&
        baseline(it) <= bar.y1 + DENOMINATOR_REACH_FS * it.fontSize,
    );
    const size = Math.max(0, ...near.map((it) => it.fontSize));
    const num = spanned.filter((it) => {
      const rise = bar.y0 - baseline(it);
      return rise >= -NUMERATOR_SLACK_FS * size && rise <= NUMERATOR_REACH_FS * size;
    });
    const den = spanned.filter((it) => {
      const drop = baseline(it) - bar.y1;
      return !num.includes(it) && drop >= DENOMINATOR_MIN_FS * it.fontSize && drop <= DENOMINATOR_REACH_FS * size;
    });
    if (num.length === 0 || den.length === 0 || bar.y1 - bar.y0 > BAR_MAX_THICK_FS * size) continue;
    // A bar is as wide as its wider piece: a longer rule (a grid, a table's) is no fraction's.
    const pieces = [...num, ...den];
    const tol = BAR_SPAN_TOL_FS * size;
    if (Math.min(...pieces.map((it) => it.x)) > bar.x0 + tol || Math.max(...pieces.map(rightEdge)) < bar.x1 - tol) {
      continue;
    }
    const tex = (g: TextItem[]): string => scriptedText([...g].sort((p, q) => p.x - q.x)).text.trim();
    const fraction: TextItem = {
      str: `\\frac{${tex(num)}}{${tex(den)}}`,
      x: Math.min(bar.x0, ...pieces.map((it) => it.x)),
      y: (bar.y0 + bar.y1) / 2 + AXIS_FS * size - size,
      w: bar.x1 - bar.x0,
      h: size,
      fontSize: size,
    };
    const at = out.findIndex((it) => pieces.includes(it));
    out = out.filter((it) => !pieces.includes(it));
    out.splice(at, 0, fraction);
    made = true;
  }
  return { items: out, made };
}

/**
 * The text with `_{...}` and `^{...}` groups for lowered and raised small glyphs, or absent. With
 * the page's level rules, a fraction set over one of them is written as one.
 */
export function mathTextFromItems(items: readonly TextItem[], bars?: readonly RuleSegment[]): string | undefined {
  if (items.length < 2) return undefined;
  const f = bars !== undefined && bars.length > 0 ? withFractions(items, bars) : { items: [...items], made: false };
  const r = scriptedText(f.items, dominantFontSize(items));
  return r.wroteGroup || f.made ? r.text : undefined;
}

/** The items' text with their script groups, and whether it holds any. */
function scriptedText(items: readonly TextItem[], size?: number): { text: string; wroteGroup: boolean } {
  if (items.length === 0) return { text: "", wroteGroup: false };
  const d = size ?? dominantFontSize(items);
  const small = scriptSized(items, d);
  const normal = items.filter((it, i) => it.fontSize >= LAYOUT_PARAMS.scriptSizeShare * d && !small[i]);
  let b = median((normal.length > 0 ? normal : items).map(baseline));
  if (b === 0) b = baseline(items[0]);
  let out = "";
  let right = 0;
  let lowered = "";
  let raised = "";
  let wroteGroup = false;
  const flush = (): void => {
    if (lowered !== "") out += `_{${lowered}}`;
    if (raised !== "") out += `^{${raised}}`;
    if (lowered !== "" || raised !== "") wroteGroup = true;
    lowered = "";
    raised = "";
  };
  items.forEach((it, i) => {
    const bl = baseline(it);
    if (small[i] && (b - bl > 0.1 * d || bl - b > 0.05 * d)) {
      if (b - bl > 0.1 * d) raised += texEscape(it.str);
      else lowered += texEscape(it.str);
      right = i === 0 ? rightEdge(it) : Math.max(right, rightEdge(it));
      return;
    }
    flush();
    if (i > 0 && it.x > right + LAYOUT_PARAMS.spaceGapFs * d && !runOnUnspaced(lastChar(out), it.str[0] ?? ""))
      out += " ";
    out += texEscape(it.str);
    right = rightEdge(it);
  });
  flush();
  return { text: foldTypography(collapseWhiteSpace(out)), wroteGroup };
}

/**
 * The text with inline TeX for super- and subscripts, or absent when nothing changed. `size` is
 * the line's dominant size when the items are only a piece of the line.
 */
export function richTextFromItems(
  items: readonly TextItem[],
  replacements?: ReadonlyMap<TextItem, string>,
  size?: number,
): string | undefined {
  if (items.length < 2) return undefined;
  const d = size ?? dominantFontSize(items);
  const small = new Map(scriptSized(items, d).map((s, i) => [items[i], s]));
  const normal = items.filter((it) => it.fontSize >= LAYOUT_PARAMS.scriptSizeShare * d && !small.get(it));
  if (normal.length === 0 || normal.length === items.length) return undefined;
  const b = median(normal.map(baseline));
  const isScript = (it: TextItem): boolean => small.get(it) === true && Math.abs(baseline(it) - b) > 0.05 * d;
  const spaceGap = LAYOUT_PARAMS.spaceGapFs * d;

  let out = "";
  let right: number | null = null;
  let lastPlain = "";
  let changed = false;
  let i = 0;
  while (i < items.length) {
    const it = items[i];
    const replacement = replacements?.get(it);
    if (replacement !== undefined) {
      out += replacement;
      lastPlain = "";
      changed = true;
      right = rightEdge(it);
      i++;
      continue;
    }
    if (!isScript(it)) {
      const gap = right === null ? 0 : it.x - right;
      const first = it.str.trimStart()[0] ?? "";
      if (
        out !== "" &&
        gap > spaceGap &&
        !runOnUnspaced(lastChar(out), it.str[0] ?? "") &&
        !CLOSING_PUNCT.has(first) &&
        !/[([{]$/.test(out)
      ) {
        out += " ";
      }
      out += it.str;
      lastPlain = it.str;
      right = rightEdge(it);
      i++;
      continue;
    }
    let j = i;
    while (j < items.length && isScript(items[j]) && replacements?.get(items[j]) === undefined) j++;
    const run = items.slice(i, j);
    const gap = right === null ? 0 : run[0].x - right;
    const after = items[j];
    const next = after !== undefined && after.x - rightEdge(run[run.length - 1]) <= spaceGap ? after.str : "";
    const r = renderScriptRun(out, lastPlain, run, gap, next, b, d);
    out = r.out;
    changed ||= r.changed;
    lastPlain = "";
    right = rightEdge(run[run.length - 1]);
    i = j;
  }
  return changed ? foldTypography(collapseWhiteSpace(out)) : undefined;
}

/**
 * The bracketed term that ends `out` when it reads as math: single letters among digits, signs
 * and blanks, as in "(v + 7)" or "[x−1]". Bracketed prose ("(see Fig. 2)", "(2010)") is none.
 */
function trailingMathGroup(out: string): string | undefined {
  const close = out[out.length - 1];
  const open = close === ")" ? "(" : close === "]" ? "[" : undefined;
  if (open === undefined) return undefined;
  let depth = 0;
  for (let k = out.length - 1; k >= 0; k--) {
    if (out[k] === close) depth++;
    else if (out[k] === open && --depth === 0) {
      const inner = out.slice(k + 1, -1);
      const ok = MATH_GROUP_CHARS_RE.test(inner) && /\p{L}/u.test(inner) && !/\p{L}{2}/u.test(inner);
      return ok ? out.slice(k) : undefined;
    }
  }
  return undefined;
}

function renderScriptRun(
  out: string,
  lastPlain: string,
  run: readonly TextItem[],
  gap: number,
  next: string,
  b: number,
  d: number,
): { out: string; changed: boolean } {
  const radicals = run.filter((it) => it.str.includes("√"));
  const rest = run.filter((it) => !it.str.includes("√"));
  const raised = rest.filter((it) => b - baseline(it) > 0.05 * d);
  const lowered = rest.filter((it) => baseline(it) - b > 0.05 * d);
  const R = raised.map((it) => it.str).join("");
  const L = lowered.map((it) => it.str).join("");
  const simple = (s: string): boolean => s === "" || SIMPLE_SCRIPT_RE.test(s);
  const group = (g: readonly TextItem[]): string =>
    mathTextFromItems([...g].sort((p, q) => p.x - q.x)) ?? g.map((it) => it.str).join("");
  const spaceGap = LAYOUT_PARAMS.spaceGapFs * d;

  let base = "";
  let baseLen = 0;
  if (lastPlain !== "" && SPACED_LETTERS_RE.test(lastPlain) && out.endsWith(lastPlain)) {
    base = lastPlain.replace(/ /g, "");
    baseLen = lastPlain.length;
  } else {
    const m = TRAILING_BASE_RE.exec(out);
    if (m) {
      base = m[0];
      baseLen = m[0].length;
    }
  }
  // A bracketed term raised to a power, "(v + 7)²", its script set right against the bracket.
  const bracketed = base === "" && gap <= spaceGap ? trailingMathGroup(out) : undefined;
  if (bracketed !== undefined) {
    base = bracketed;
    baseLen = bracketed.length;
  }
  const anyScript = R !== "" || L !== "";
  // A raised capital that capitals touch on both sides is a letter of one word set as a logo (the
  // TeX family's raised small A), not an exponent: `next` is the text that follows without a gap.
  if (L === "" && CAPITALS_RE.test(R) && /[A-Z]$/.test(base) && /^[A-Z]/.test(next)) {
    return { out: out + R, changed: false };
  }

  if (radicals.length > 0 && simple(R) && simple(L) && anyScript) {
    const sep = out !== "" && gap > spaceGap && !out.endsWith(" ") ? " " : "";
    const rs = group(raised);
    const ls = group(lowered);
    const tex = R !== "" && L !== "" ? `\\frac{${rs}}{\\sqrt{${ls}}}` : R !== "" ? `\\sqrt{${rs}}` : `\\sqrt{${ls}}`;
    return { out: out + sep + "$" + tex + "$", changed: true };
  }
  if (base === "" && SIGNED_INT_RE.test(R) && L === "" && /\d$/.test(out) && gap <= spaceGap) {
    const digits = /\d+$/.exec(out)![0];
    return { out: out.slice(0, -digits.length) + "$" + digits + `^{${group(raised)}}` + "$", changed: true };
  }
  // A digit raised after a word is a mark (a footnote's), after a bracketed term an exponent.
  const wordMark = /^\d+$/.test(R) && L === "" && base.length >= 2 && bracketed === undefined;
  if (base !== "" && simple(R) && simple(L) && anyScript && !wordMark) {
    let tex = "$" + base;
    if (lowered.length > 0) tex += `_{${group(lowered)}}`;
    if (raised.length > 0) tex += `^{${group(raised)}}`;
    return { out: out.slice(0, out.length - baseLen) + tex + "$", changed: true };
  }
  return { out: out + run.map((it) => it.str).join(""), changed: false };
}
