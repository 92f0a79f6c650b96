import { isCjkChar } from "../shared/scripts";
// Formulas in PDF text arrive as Unicode (Greek letters, operators, script digits). These helpers
// decide whether a line is a formula, turn Unicode math into TeX and reject TeX that cannot typeset.

export const SUPSUB_CHAR_RE = /[⁰¹²³⁴⁵⁶⁷⁸⁹⁺⁻⁼⁽⁾ⁿⁱ₀₁₂₃₄₅₆₇₈₉₊₋₌₍₎ₐₑₓ]/;
export const MATH_SYMBOL_RE = /[∑∏∫∮√∞∂∇≈≠≤≥∓∈∉⊂⊆⊃⊇∪∩⇒⇐⇔∀∃∄∝≅≡⊕⊗∥⊥∠αβγδεζηθικλμνξπρστυφχψωΓΘΛΞΣΦΨΩ]/;

export const GREEK_TEX_MAP: Readonly<Record<string, string>> = {
  α: "\\alpha",
  β: "\\beta",
  γ: "\\gamma",
  δ: "\\delta",
  ε: "\\epsilon",
  ζ: "\\zeta",
  η: "\\eta",
  θ: "\\theta",
  ι: "\\iota",
  κ: "\\kappa",
  λ: "\\lambda",
  "\u03bc": "\\mu",
  ν: "\\nu",
  ξ: "\\xi",
  π: "\\pi",
  ρ: "\\rho",
  σ: "\\sigma",
  τ: "\\tau",
  υ: "\\upsilon",
  φ: "\\phi",
  χ: "\\chi",
  ψ: "\\psi",
  ω: "\\omega",
  Γ: "\\Gamma",
  Δ: "\\Delta",
  Θ: "\\Theta",
  Λ: "\\Lambda",
  Ξ: "\\Xi",
  Π: "\\Pi",
  Σ: "\\Sigma",
  Φ: "\\Phi",
  Ψ: "\\Psi",
  Ω: "\\Omega",
};

export const OPERATOR_TEX_MAP: Readonly<Record<string, string>> = {
  "\u2211": "\\sum",
  "\u220F": "\\prod",
  "\u222B": "\\int",
  "\u222E": "\\oint",
  "\u221A": "\\sqrt",
  "\u221E": "\\infty",
  "\u2202": "\\partial",
  "\u2207": "\\nabla",
  "\u2206": "\\Delta",
  "\u2248": "\\approx",
  "\u2260": "\\neq",
  "\u2264": "\\leq",
  "\u2265": "\\geq",
  "\u00B1": "\\pm",
  "\u2213": "\\mp",
  "\u00F7": "\\div",
  "\u22C5": "\\cdot",
  "\u00B7": "\\cdot",
  "\u2208": "\\in",
  "\u2209": "\\notin",
  "\u2282": "\\subset",
  "\u2286": "\\subseteq",
  "\u2283": "\\supset",
  "\u2287": "\\supseteq",
  "\u222A": "\\cup",
  "\u2229": "\\cap",
  "\u2192": "\\to",
  "\u2190": "\\leftarrow",
  "\u2194": "\\leftrightarrow",
  "\u00D7": "\\times",
  "\u21D2": "\\Rightarrow",
  "\u21D0": "\\Leftarrow",
  "\u21D4": "\\Leftrightarrow",
  "\u2200": "\\forall",
  "\u2203": "\\exists",
  "\u2204": "\\nexists",
  "\u221D": "\\propto",
  "\u2245": "\\cong",
  "\u2261": "\\equiv",
  "\u2295": "\\oplus",
  "\u2297": "\\otimes",
  "\u2225": "\\parallel",
  "\u22A5": "\\perp",
  "\u2220": "\\angle",
  "\u00B0": "^{\\circ}",
};

export const SUPERSCRIPT_MAP: Readonly<Record<string, string>> = {
  "⁰": "0",
  "¹": "1",
  "²": "2",
  "³": "3",
  "⁴": "4",
  "⁵": "5",
  "⁶": "6",
  "⁷": "7",
  "⁸": "8",
  "⁹": "9",
  "⁺": "+",
  "⁻": "-",
  "⁼": "=",
  "⁽": "(",
  "⁾": ")",
  ⁿ: "n",
  ⁱ: "i",
};

export const SUBSCRIPT_MAP: Readonly<Record<string, string>> = {
  "₀": "0",
  "₁": "1",
  "₂": "2",
  "₃": "3",
  "₄": "4",
  "₅": "5",
  "₆": "6",
  "₇": "7",
  "₈": "8",
  "₉": "9",
  "₊": "+",
  "₋": "-",
  "₌": "=",
  "₍": "(",
  "₎": ")",
  ₐ: "a",
  ₑ: "e",
  ₓ: "x",
};

// Characters with a meaning of their own in TeX: `%` would start a comment and swallow the rest of
// the formula, a bare `&` or `#` is an error. `\~` is an accent in TeX (it fails before a space or at
// the end), so the tilde becomes the tilde operator instead.
const TEX_SPECIAL_MAP: Readonly<Record<string, string>> = {
  "%": "\\%",
  "&": "\\&",
  "#": "\\#",
  "~": "\\sim ",
};

// The pieces a large delimiter is drawn from, as fonts map them into the private use area: the
// top piece stands for the delimiter; the others carry nothing TeX can set.
const DELIMITER_PIECE_TEX: Readonly<Record<string, string>> = {
  "\uF8EB": "(",
  "\uF8EE": "[",
  "\uF8F1": "\\{",
  "\uF8F6": ")",
  "\uF8F9": "]",
  "\uF8FC": "\\}",
};
/** A text made only of pieces of large delimiters. */
export const DELIMITER_PIECES_RE = /^[\uF8EB-\uF8FE]+$/;
const DELIMITER_PIECE_RE = /[\uF8EB-\uF8FE]/;

const MAX_MATH_LEN = 200;
const MAX_CJK_SHARE = 0.3;
const MAX_WORDS = 12;
const MAX_SPACE_SHARE = 0.12;
const MAX_LATIN_SHARE = 0.6;
const LONG_WORD_LIMIT_SYMBOLIC = 5;
const LONG_WORD_LIMIT_PLAIN = 3;
const MAX_NUMBER_ROW_SHARE = 0.85;

const UNIT_MU_RE = /[μµ](?=[A-Za-z])/g;
const UNIT_POWER_RE = /(?<=[A-Za-z])[⁰¹²³⁴⁵⁶⁷⁸⁹]/g;
const STRONG_MATH_RE = /[=√∑∏∫∮∂∇∞⁰¹²³⁴⁵⁶⁷⁸⁹⁺⁻⁼⁽⁾ⁿⁱ₀₁₂₃₄₅₆₇₈₉₊₋₌₍₎ₐₑₓαβγδεζηθικλμνξπρστυφχψωΓΘΛΞΣΦΨΩ]/;
const LOWER_WORD_RE = /\b[a-z]{2,}\b/g;
const PROSE_PUNCT_RE = /[.;:](?:\s|$)/;
const LATIN_RE = /[A-Za-z]/g;
const PLAIN_WORD_RE = /^[A-Za-z]{3,}$/;
const LOWER_EDGE_WORD_RE = /^[a-z]{2,}$/;
const PROSE_ESCAPE_RE = /[∑∏∫∮√∞∂∇αβγδλμσθπφ]/;
const NUMBER_ROW_RE = /[\d,×·\s]/g;
const NUMBER_ROW_ESCAPE_RE = /[=√∑∫]/;
// Words of three or more letters in any script (modifier letters such as ⁿ and the mathematical
// alphabets such as 𝑥 left out); the names of functions, also run together with a one-letter
// argument ("cost" for cos t), are a formula's own words.
export const SCRIPT_WORD_RE = /(?:(?![\u{1D400}-\u{1D7FF}])[\p{Ll}\p{Lu}\p{Lt}\p{Lo}]){3,}/gu;
const MATH_FUNCTION_RE =
  /^(?:exp|sin|cos|tan|cot|sec|csc|sinh|cosh|tanh|arcsin|arccos|arctan|log|ln|max|min|sup|inf|lim|det|dim|ker|deg|gcd|lcm|arg|mod|softmax|argmax|argmin|div|grad|curl|rot)[a-zα-ω]?$/i;
// Greek letters with a tonos or breathing are spelling, never notation.
const ACCENTED_GREEK_WORD_RE =
  /\p{L}*[\u0386\u0388-\u038A\u038C\u038E-\u0390\u03AA-\u03B0\u03CA-\u03CE\u1F00-\u1FFF]\p{L}*/u;
// A setting: a key of a word and its braced or quoted value ("year={2002},"), as bibliographies
// and option lists write them, after a listing's line number maybe.
const SETTING_LINE_RE = /^(?:\p{N}+\s+)?\p{L}[\p{L}\p{N}_-]{2,}\s*=\s*(?:\{[^{}]*\}|"[^"]*")\s*,?$/u;
// A mail or web address is a name, never notation.
const ADDRESS_RE = /[\w.+-]+@[\w-]+(?:\.[\w-]+)*\.\p{L}{2,}|\b(?:https?|ftp):\/\/\S/u;
// Words of two letters and more in any script.
const SHORT_WORD_RE = /(?:(?![\u{1D400}-\u{1D7FF}])[\p{Ll}\p{Lu}\p{Lt}\p{Lo}]){2,}/gu;
const MIN_LEAD_WORD_LETTERS = 4;
const MIN_PROSE_WORDS = 2;
const MIN_WORD_DISTINCT_LETTERS = 3;
const MAX_PROSE_LETTER_SHARE = 0.5;
const MIN_LONE_WORD_LETTERS = 4;
const MAX_LONE_WORD_SHARE = 0.8;

function count(text: string, re: RegExp): number {
  return text.match(re)?.length ?? 0;
}

/** Whether one line of text is a formula rather than prose, a unit or a row of numbers. */
export function looksLikeMath(text: string): boolean {
  const t = text.trim();
  if (t.length < 2 || t.length > MAX_MATH_LEN) return false;

  // Mostly CJK, or holding a CJK word (two such characters in a row): prose with a formula in it.
  let cjk = 0;
  let cjkWord = false;
  let prevCjk = false;
  for (const ch of t) {
    const c = isCjkChar(ch);
    if (c) cjk++;
    if (c && prevCjk) cjkWord = true;
    prevCjk = c;
  }
  const visible = t.replace(/\s/g, "").length;
  if (cjkWord || (cjk >= 2 && cjk > MAX_CJK_SHARE * visible)) return false;

  // μm and m² are units, not formulas.
  const reduced = t.replace(UNIT_MU_RE, "").replace(UNIT_POWER_RE, "");
  const scripted = SUPSUB_CHAR_RE.test(reduced);
  const symbolic = scripted || MATH_SYMBOL_RE.test(reduced);
  if (!symbolic && !t.includes("=")) return false;
  if (!STRONG_MATH_RE.test(t) && count(t, LOWER_WORD_RE) >= 2) return false;

  const words = t.split(/\s+/);
  if (words.length > MAX_WORDS && count(t, /\s/g) > MAX_SPACE_SHARE * t.length) return false;
  if (PROSE_PUNCT_RE.test(t) && count(t, LATIN_RE) > MAX_LATIN_SHARE * t.length && !scripted) {
    return false;
  }

  const longWords = words.filter((w) => PLAIN_WORD_RE.test(w)).length;
  const limit = symbolic ? LONG_WORD_LIMIT_SYMBOLIC : LONG_WORD_LIMIT_PLAIN;
  if (longWords >= limit) {
    const first = words[0];
    const last = words[words.length - 1];
    if (words.length >= 4 && LOWER_EDGE_WORD_RE.test(first) && LOWER_EDGE_WORD_RE.test(last)) {
      return false;
    }
    if (!scripted && !PROSE_ESCAPE_RE.test(reduced)) return false;
  }
  if (count(t, NUMBER_ROW_RE) > MAX_NUMBER_ROW_SHARE * t.length && !scripted && !NUMBER_ROW_ESCAPE_RE.test(t)) {
    return false;
  }
  // A formula is mostly symbols, variables and scripts: a line whose words carry half its letters
  // and more is prose, a setting or a Greek sentence, whatever symbols it holds.
  // Runs of few distinct letters ("uux", "xxy") are products of variables, not words.
  const words3 = (t.match(SCRIPT_WORD_RE) ?? []).filter(
    (w) => !MATH_FUNCTION_RE.test(w) && new Set(w.toLowerCase()).size >= MIN_WORD_DISTINCT_LETTERS,
  );
  const wordLetters = words3.reduce((n, w) => n + w.length, 0);
  if (words3.length >= MIN_PROSE_WORDS && wordLetters >= MAX_PROSE_LETTER_SHARE * visible) return false;
  if ((ACCENTED_GREEK_WORD_RE.exec(t)?.[0].length ?? 0) >= 2) return false;
  if (SETTING_LINE_RE.test(t) || ADDRESS_RE.test(t)) return false;
  // Short words with a long one among them that carry nearly all the letters ("To achieve ∫"):
  // a sentence beside a symbol; products of variables ("dx dy") hold no long word.
  const shortWords = (t.match(SHORT_WORD_RE) ?? []).filter((w) => !MATH_FUNCTION_RE.test(w));
  const shortLetters = shortWords.reduce((n, w) => n + w.length, 0);
  if (
    shortWords.length >= MIN_PROSE_WORDS &&
    shortWords.some(
      (w) => w.length >= MIN_LEAD_WORD_LETTERS && new Set(w.toLowerCase()).size >= MIN_WORD_DISTINCT_LETTERS,
    ) &&
    shortLetters >= MAX_LONE_WORD_SHARE * visible
  ) {
    return false;
  }
  if (words3.length === 1 && wordLetters >= MIN_LONE_WORD_LETTERS && wordLetters >= MAX_LONE_WORD_SHARE * visible) {
    return false;
  }
  return true;
}

/** Unicode math text as TeX, without `$` delimiters. */
export function unicodeToTex(text: string): string {
  const chars = Array.from(text.normalize("NFC"));
  let out = "";
  for (let i = 0; i < chars.length; i++) {
    const ch = chars[i];
    const op = OPERATOR_TEX_MAP[ch] ?? GREEK_TEX_MAP[ch];
    if (op !== undefined) {
      out += op + " ";
      continue;
    }
    const scriptMap = ch in SUPERSCRIPT_MAP ? SUPERSCRIPT_MAP : ch in SUBSCRIPT_MAP ? SUBSCRIPT_MAP : null;
    if (scriptMap) {
      let run = "";
      while (i < chars.length && chars[i] in scriptMap) run += scriptMap[chars[i++]];
      i--;
      out += (scriptMap === SUPERSCRIPT_MAP ? "^{" : "_{") + run + "}";
      continue;
    }
    if (DELIMITER_PIECE_RE.test(ch)) {
      out += (DELIMITER_PIECE_TEX[ch] ?? "") + " ";
      continue;
    }
    const special = TEX_SPECIAL_MAP[ch];
    // Text that already carries an escaped `\%` keeps it as it is.
    out += special !== undefined && !out.endsWith("\\") ? special : ch;
  }
  return out.replace(/\s+/g, " ").trim();
}

const SQRT_WITHOUT_ARG_RE = /\\sqrt\s*(?:[)\]}.,+\-*/=]|$)/;
const FRAC_WITHOUT_ARG_RE = /\\frac(?!\s*\{)/;
const TEX_COMMAND_RE = /\\[A-Za-z]+/g;
const TEX_STRUCTURE_RE = /[(){}[\]^_+\-*/=\\\s,.]/g;
const OPERAND_TAKING_RE = /\\(?:sqrt|frac|sum|int|prod)/;

/** True when the TeX would not typeset (a root or fraction without argument) or has no operands. */
export function isMalformedTex(tex: string): boolean {
  if (SQRT_WITHOUT_ARG_RE.test(tex) || FRAC_WITHOUT_ARG_RE.test(tex)) return true;
  const operands = tex.replace(TEX_COMMAND_RE, "").replace(TEX_STRUCTURE_RE, "");
  return operands === "" && OPERAND_TAKING_RE.test(tex);
}
