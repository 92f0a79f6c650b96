// Text of one table cell from its items: plain text with ^ and _ marks for raised and lowered
// glyphs, or inline TeX when the cell is a small formula.
import type { TextItem } from "../extract/types";
import { LAYOUT_PARAMS } from "./params";
import { charClass, runOnUnspaced } from "../shared/scripts";
import { collapseWhiteSpace, foldTypography } from "../shared/text-folding";
import { median } from "../shared/geometry";

/** Function names that a formula cell may hold without counting as words. */
export const TEX_FUNCTION_NAMES_RE =
  /\b(?:log|ln|exp|sin|cos|tan|sec|csc|cot|sinh|cosh|tanh|max|min|lim|sup|inf|det|dim|arg|gcd|mod)\b/i;
const TEX_FUNCTION_NAMES_ALL_RE = new RegExp(TEX_FUNCTION_NAMES_RE.source, "gi");

const SMALL_GLYPH = 0.8;
const RAISED_BY = 0.1;
const LOWERED_BY = 0.05;
const DIGIT_SCRIPT_SIZE = 0.85;
const DIGIT_RAISED_BY = 0.15;

const baselineOf = (it: TextItem): number => it.y + it.fontSize;

/** Median baseline of the items in body size (all items when none is). */
function cellBaseline(items: readonly TextItem[], fs: number): number {
  const body = items.filter((it) => it.fontSize >= SMALL_GLYPH * fs);
  return median((body.length > 0 ? body : items).map(baselineOf));
}

type Script = "raised" | "lowered" | null;

function scriptOf(it: TextItem, fs: number, baseline: number): Script {
  if (it.fontSize > SMALL_GLYPH * fs) return null;
  const b = baselineOf(it);
  if (baseline - b > RAISED_BY * fs) return "raised";
  if (b - baseline > LOWERED_BY * fs) return "lowered";
  return null;
}

/**
 * Walks a cell's items as its plain text reads them: each item's script, and the text with a raised
 * glyph written "^2" and a lowered one "_i". `marks` replaces items by footnote references.
 */
function readCell(
  items: readonly TextItem[],
  fs: number,
  marks?: ReadonlyMap<TextItem, string>,
): { text: string; scripts: Script[] } {
  const scripts: Script[] = [];
  if (items.length === 0) return { text: "", scripts };
  const baseline = cellBaseline(items, fs);
  let refSize = items[0].fontSize;
  let refBaseline = baselineOf(items[0]);
  let out = "";
  items.forEach((it, i) => {
    const mark = marks?.get(it);
    if (mark !== undefined) {
      out += mark;
      scripts.push(null);
      refSize = it.fontSize;
      refBaseline = baselineOf(it);
      return;
    }
    let script = scriptOf(it, fs, baseline);
    // A small number set high after a number is a power even at body size: 10 followed by 3.
    if (
      script !== "raised" &&
      /^\d+$/.test(it.str.trim()) &&
      /\d$/.test(out) &&
      it.fontSize <= DIGIT_SCRIPT_SIZE * refSize &&
      refBaseline - baselineOf(it) > DIGIT_RAISED_BY * refSize
    ) {
      script = "raised";
    }
    scripts.push(script);
    if (script === "raised") out += "^" + it.str;
    else if (script === "lowered") out += "_" + it.str;
    else {
      if (i > 0) {
        const prev = items[i - 1];
        // Kana and ideographs run on across a gap; a gap next to Hangul is a word space.
        const joined = out !== "" && runOnUnspaced(out[out.length - 1], it.str[0] ?? "");
        if (it.x > prev.x + prev.w + LAYOUT_PARAMS.spaceGapFs * fs && !joined) out += " ";
      }
      out += it.str;
      refSize = it.fontSize;
      refBaseline = baselineOf(it);
    }
  });
  return { text: out, scripts };
}

/** Plain cell text: a raised glyph is written "^2", a lowered one "_i"; `marks` replace items by footnote references. */
export function cellTextFromItems(
  items: readonly TextItem[],
  fs: number,
  marks?: ReadonlyMap<TextItem, string>,
): string {
  return foldTypography(collapseWhiteSpace(readCell(items, fs, marks).text));
}

const LETTER = charClass("basicLatin", "greekLetters");
const FORMULA_FORBIDDEN_RE = /[$\\{}[\]|]/;
const FORMULA_CHARSET_RE = new RegExp(`^[\\s${LETTER}0-9()·×/+\\-−=,.^_*]*$`);
const LATIN_WORD_RE = /[A-Za-z]{4,}/;
// One letter followed by a parenthesised argument list, as in f(x).
const LETTER_CALL_RE = new RegExp(`^[${LETTER}]\\(`);
const LEADING_OPERATOR_RE = /^\s*[·×*/+=,]/;
const WORD_POWER_RE = new RegExp(`[${LETTER}]{2,}\\^\\d`);
const SCRIPT_TOKEN_RE = new RegExp(`[_^](?:\\{[^{}]*\\}|[${LETTER}0-9])`, "g");
const LETTER_RUN_RE = new RegExp(`[${LETTER}]{2,}`, "g");
const FUNCTION_CALL_RE = new RegExp(`^[${LETTER}]\\([^()]*\\)$`);

/** Whether a cell's text is a small formula (x^2 + y, a·b, f(x, y)) rather than words or numbers. */
export function isFormulaCell(text: string): boolean {
  if (text === "" || FORMULA_FORBIDDEN_RE.test(text)) return false;
  const rest = text.replace(TEX_FUNCTION_NAMES_ALL_RE, "");
  if (LATIN_WORD_RE.test(rest)) return false;
  if (!FORMULA_CHARSET_RE.test(text)) return false;
  if (LEADING_OPERATOR_RE.test(text)) return false;
  if (WORD_POWER_RE.test(text) && !/[·×*+_]/.test(text) && !LETTER_CALL_RE.test(text)) return false;
  const words = rest.replace(SCRIPT_TOKEN_RE, "").match(LETTER_RUN_RE) ?? [];
  if (words.length >= 3 && !/[=+·×^]/.test(text)) return false;
  return /[\^_·×*+]/.test(text) || FUNCTION_CALL_RE.test(text);
}

const TEX_CHAR_MAP: Record<string, string> = {
  "·": " \\cdot ",
  "×": " \\times ",
  "−": "-",
  "%": "\\%",
  "&": "\\&",
  "#": "\\#",
  "~": "\\~",
};

const texText = (s: string): string => foldTypography(s).replace(/[·×−%&#~]/g, (c) => TEX_CHAR_MAP[c]);

const TEX_OPERATOR_RE = /(?<![\\A-Za-z])(log|ln|exp|sin|cos|tan|max|min|lim|det)(?![A-Za-z])/g;

/** A formula cell as inline TeX: "$x^{2} + y$". */
export function cellTex(items: readonly TextItem[], fs: number): string {
  // The scripts the plain text found, so that a power it wrote as "10^3" stays a power here.
  const { scripts } = readCell(items, fs);
  let out = "";
  for (let i = 0; i < items.length;) {
    const it = items[i];
    const script = scripts[i];
    if (script) {
      let j = i;
      let joined = "";
      while (j < items.length && scripts[j] === script) joined += texText(items[j++].str);
      if (out === "") out = "{}";
      out += (script === "raised" ? "^{" : "_{") + joined + "}";
      i = j;
      continue;
    }
    if (i > 0) {
      const prev = items[i - 1];
      if (it.x > prev.x + prev.w + LAYOUT_PARAMS.spaceGapFs * fs && !out.endsWith(" ")) out += " ";
    }
    out += texText(it.str);
    i++;
  }
  return "$" + collapseWhiteSpace(out.replace(TEX_OPERATOR_RE, "\\$1")) + "$";
}
