// Rows, lines and text folding: turns a page's positioned text items into rows and `Line`s,
// and holds the small text and number helpers every layout and assembly pass shares.
import type { Box, TextItem } from "../extract/types";
import type { Interval, Line, LineCell, Row } from "./types";

/** Font size that stands in wherever a median of sizes is 0. */
export const FALLBACK_FONT_SIZE = 10;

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

// Row grouping: an item joins a row when its top is this close to the row's mean top.
const ROW_TOL_MIN = 2;
const ROW_TOL_FS = 0.55;
// Drop caps: one glyph this many times the row's size beside at least 3 regrouped rows.
const DROP_CAP_MIN_ITEMS = 4;
const DROP_CAP_SCALE = 3;
const DROP_CAP_MIN_ROWS = 3;
const DROP_CAP_ROW_SHARE = 0.6;
// Small-row merge (sub- and superscripts printed as rows of their own).
const SMALL_ROW_MAX_ITEMS = 8;
const SMALL_ROW_SIZE_RATIO = 0.78;
const SMALL_ROW_BASELINE_TOL = 0.65;
// Gap units of a line, as multiples of its font size.
const GAP_UNIT = 0.28;
const CELL_GAP_UNITS = 6;
const SPACE_GAP_UNITS = 0.6;
const SCRIPT_SPACE_GAP = 0.168;
// Script glyphs are at most this share of the dominant size.
const SCRIPT_SIZE = 0.8;
// Row coupling inside table rectangles.
const COUPLE_BASELINE_LIMIT = 1.2;

const DROP_CAP_EXCLUDED = new Set([..."()[]{}|/\\√∫∮∑∏⋀⋁⋂⋃⟨⟩⌠⌡〈〉"]);
const CLOSING_PUNCT = new Set([...")]},.;:"]);
const LATIN_OR_GREEK = /^[A-Za-z\u0370-\u03FF]$/;
const SIMPLE_SCRIPT_RE = /^[A-Za-z0-9+\-−=(),.×·]{1,16}$/;
const SIGNED_INT_RE = /^[-−]?\d+$/;
const TRAILING_BASE_RE = /(?<![A-Za-z\u0370-\u03FF])[A-Za-z\u0370-\u03FF]{1,4}$/;
// Two to four letters: a lone letter is a base only when no letter precedes it (TRAILING_BASE_RE).
const SPACED_LETTERS_RE = /^[A-Za-z\u0370-\u03FF](?: [A-Za-z\u0370-\u03FF]){1,3}$/;
const NUMERIC_CHARS_RE = /^[\d.,()%$€£¥\s+\u2013-]+$/;

/** Upper median: the element at index floor(n / 2) of the sorted values; 0 for none. */
export function median(values: readonly number[]): number {
  if (values.length === 0) return 0;
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.floor(sorted.length / 2)];
}

/** Upper median of a multiset given as (value, votes) pairs; 0 for none. */
function weightedMedian(values: readonly number[], votes: readonly number[]): number {
  if (values.length === 0) return 0;
  const order = values.map((_, i) => i).sort((a, b) => values[a] - values[b]);
  let total = 0;
  for (const v of votes) total += v;
  const target = Math.floor(total / 2);
  let seen = 0;
  for (const i of order) {
    seen += votes[i];
    if (seen > target) return values[i];
  }
  return values[order[order.length - 1]];
}

/** Votes of an item in character-weighted medians. */
function charVotes(item: TextItem): number {
  return Math.max(1, item.str.trim().length);
}

/** Character-weighted upper median of the items' font sizes (0 when none). */
function weightedFontSize(items: readonly TextItem[]): number {
  return weightedMedian(
    items.map((it) => it.fontSize),
    items.map(charVotes),
  );
}

function weightedBaseline(items: readonly TextItem[]): number {
  return weightedMedian(items.map(baseline), items.map(charVotes));
}

function baseline(item: TextItem): number {
  return item.y + item.fontSize;
}

function rightEdge(item: TextItem): number {
  return item.x + item.w;
}

/** A median font size with 0 standing for the fallback size. */
export function orFallbackSize(size: number): number {
  return size === 0 ? FALLBACK_FONT_SIZE : size;
}

/** Upper median of the items' font sizes, one vote per item, 10 when 0. */
export function medianFontSize(items: readonly TextItem[]): number {
  return orFallbackSize(median(items.map((it) => it.fontSize)));
}

export function isBlankItem(item: TextItem): boolean {
  return item.str.trim() === "";
}

/** Expands ligatures, straightens curly quotes and makes the fraction slash "/". */
export function foldTypography(text: string): string {
  let out = "";
  for (const ch of text) {
    const lig = LIGATURE_MAP[ch];
    if (lig !== undefined) out += lig;
    else if (ch === "\u2018" || ch === "\u2019" || ch === "\u201B") out += "'";
    else if (ch === "\u201C" || ch === "\u201D") out += '"';
    else if (ch === "\u2044") out += "/";
    else out += ch;
  }
  return out;
}

/** Kana, CJK ideographs and Hangul syllables. */
export function isCjkChar(ch: string): boolean {
  const c = ch.codePointAt(0);
  if (c === undefined) return false;
  return (c >= 0x3040 && c <= 0x30ff) || (c >= 0x3400 && c <= 0x9fff) || (c >= 0xac00 && c <= 0xd7af);
}

function bothCjk(a: string, b: string): boolean {
  return a !== "" && b !== "" && isCjkChar(a) && isCjkChar(b);
}

function lastChar(s: string): string {
  return s.length === 0 ? "" : s[s.length - 1];
}

export function collapseWhiteSpace(text: string): string {
  return text.replace(/\s+/g, " ").trim();
}

const SOFT_HYPHEN_END_RE = /[A-Za-z\u00C0-\u024F]\u00AD$/;
const HARD_HYPHEN_END_RE = /[A-Za-z\u00C0-\u024F][-\u2010\u2011\u00AC]$/;
const LOWER_START_RE = /^[a-z\u00DF-\u024F]/;

/** Joins the texts of wrapped lines, undoing end-of-line hyphenation before a lower-case start. */
export function joinLines(texts: readonly string[]): string {
  let out: string | null = null;
  for (const raw of texts) {
    const n = raw.replace(/\t/g, " ").trim();
    if (n === "") continue;
    if (out === null) out = n;
    else if (SOFT_HYPHEN_END_RE.test(out)) out = out.slice(0, -1) + n;
    else if (HARD_HYPHEN_END_RE.test(out) && LOWER_START_RE.test(n)) out = out.slice(0, -1) + n;
    else if (bothCjk(lastChar(out), n[0])) out += n;
    else out += " " + n;
  }
  return out === null ? "" : collapseWhiteSpace(out);
}

/** A figure, amount or percentage: digits with only number punctuation, currency and signs. */
export function isNumericText(text: string): boolean {
  const t = text.trim();
  return t !== "" && /\d/.test(t) && NUMERIC_CHARS_RE.test(t);
}

/** The items' x-intervals, sorted, with overlapping or touching ones merged. */
export function rowBlocks(items: readonly TextItem[]): Interval[] {
  const spans = items.map((it) => ({ x0: it.x, x1: it.x + it.w })).sort((a, b) => a.x0 - b.x0);
  const out: Interval[] = [];
  for (const s of spans) {
    const cur = out[out.length - 1];
    if (cur && s.x0 <= cur.x1) cur.x1 = Math.max(cur.x1, s.x1);
    else out.push({ ...s });
  }
  return out;
}

/** Groups items into rows, top to bottom; with `mergeSmallRows`, folds script rows into their line. */
export function groupRows(items: readonly TextItem[], mergeSmallRows = false): Row[] {
  const kept = items.filter((it) => !isBlankItem(it)).sort((a, b) => a.y - b.y || a.x - b.x);
  if (kept.length === 0) return [];
  let rows = rowsByTop(kept);
  rows = splitDropCaps(rows);
  if (!mergeSmallRows) return rows;
  rows = mergeSmallScriptRows(rows);
  moveRadicals(rows);
  return rows;
}

function rowsByTop(sorted: readonly TextItem[]): Row[] {
  const rows: Row[] = [];
  let row: Row = [];
  let tol = 0;
  let sumY = 0;
  for (const it of sorted) {
    if (row.length > 0 && Math.abs(it.y - sumY / row.length) > tol) {
      rows.push(row);
      row = [];
    }
    if (row.length === 0) {
      tol = Math.max(ROW_TOL_MIN, ROW_TOL_FS * it.fontSize);
      sumY = 0;
    }
    row.push(it);
    sumY += it.y;
  }
  rows.push(row);
  return rows;
}

// A drop cap is so tall that the row tolerance swallows the lines beside it; give it a row of its own.
function splitDropCaps(rows: Row[]): Row[] {
  const out: Row[] = [];
  for (const row of rows) {
    const split = row.length >= DROP_CAP_MIN_ITEMS ? dropCapRows(row) : null;
    if (split) out.push(...split);
    else out.push(row);
  }
  return out;
}

function dropCapRows(row: Row): Row[] | null {
  const m = orFallbackSize(weightedFontSize(row));
  const tall = row.filter((it) => it.fontSize >= DROP_CAP_SCALE * m);
  if (tall.length !== 1) return null;
  const glyph = tall[0];
  const chars = [...glyph.str.trim()];
  if (chars.length !== 1 || DROP_CAP_EXCLUDED.has(chars[0]) || isBracketPiece(chars[0])) return null;
  const regrouped = groupRows(row.filter((it) => it !== glyph));
  if (regrouped.length < DROP_CAP_MIN_ROWS) return null;
  const lo = glyph.y - 0.2 * glyph.h;
  const hi = glyph.y + 1.2 * glyph.h;
  const beside = regrouped.filter((r) => {
    const top = minY(r);
    return top >= lo && top <= hi;
  }).length;
  if (beside < DROP_CAP_ROW_SHARE * regrouped.length) return null;
  const all = [[glyph], ...regrouped];
  return all
    .map((r) => ({ r, top: minY(r) }))
    .sort((a, b) => a.top - b.top)
    .map((e) => e.r);
}

// Pieces of tall brackets, braces and integral signs.
function isBracketPiece(ch: string): boolean {
  const c = ch.codePointAt(0) ?? 0;
  return (c >= 0x239b && c <= 0x23bf) || (c >= 0x23d0 && c <= 0x23e1);
}

function minY(row: readonly TextItem[]): number {
  let y = Infinity;
  for (const it of row) y = Math.min(y, it.y);
  return y;
}

function minX(row: readonly TextItem[]): number {
  let x = Infinity;
  for (const it of row) x = Math.min(x, it.x);
  return x;
}

function maxRight(row: readonly TextItem[]): number {
  let x = -Infinity;
  for (const it of row) x = Math.max(x, rightEdge(it));
  return x;
}

function mergeSmallScriptRows(input: Row[]): Row[] {
  const rows = input.map((r) => [...r]);
  let r = 0;
  while (r < rows.length) {
    const row = rows[r];
    if (row.length <= SMALL_ROW_MAX_ITEMS) {
      const s = orFallbackSize(weightedFontSize(row));
      const b = weightedBaseline(row);
      const target = [r - 1, r + 1].find((n) => n >= 0 && n < rows.length && smallRowFits(row, s, b, rows[n]));
      if (target !== undefined) {
        rows[target].push(...row);
        rows.splice(r, 1);
        continue;
      }
    }
    r++;
  }
  return rows;
}

function smallRowFits(row: Row, s: number, b: number, neighbour: Row): boolean {
  const k = orFallbackSize(weightedFontSize(neighbour));
  if (s > SMALL_ROW_SIZE_RATIO * k) return false;
  if (Math.abs(b - weightedBaseline(neighbour)) > SMALL_ROW_BASELINE_TOL * k) return false;
  const lo = minX(neighbour) - k;
  const hi = maxRight(neighbour) + k;
  return row.every((it) => it.x >= lo && rightEdge(it) <= hi);
}

// A radical sign set lower than its row belongs to the radicand's row below.
function moveRadicals(rows: Row[]): void {
  for (let r = 0; r + 1 < rows.length; r++) {
    const row = rows[r];
    const radicals = row.filter((it) => it.str.trim() === "√");
    if (radicals.length === 0) continue;
    const next = rows[r + 1];
    const s = orFallbackSize(weightedFontSize(row));
    const b = weightedBaseline(row);
    const drop = weightedBaseline(next) - b;
    if (drop < 0.3 * s || drop > 1.5 * s) continue;
    for (const rad of radicals) {
      if (baseline(rad) - b < 0.2 * s) continue;
      const reach = rightEdge(rad) + 1.5 * s;
      const hasRadicand = next.some((it) => it.x >= rad.x && it.x <= reach && LATIN_OR_GREEK.test(it.str.trim()));
      if (!hasRadicand) continue;
      row.splice(row.indexOf(rad), 1);
      next.push(rad);
    }
  }
}

/** The largest size holding at least 30% of the characters; else the median size; 10 when 0. */
export function dominantFontSize(items: readonly TextItem[]): number {
  const sizes: number[] = [];
  const weights: number[] = [];
  let total = 0;
  for (const it of items) {
    const v = charVotes(it);
    total += v;
    const b = sizes.findIndex((s) => Math.abs(s - it.fontSize) < 0.5);
    if (b >= 0) weights[b] += v;
    else {
      sizes.push(it.fontSize);
      weights.push(v);
    }
  }
  let best: number | null = null;
  sizes.forEach((s, i) => {
    if (weights[i] >= 0.3 * total && (best === null || s > best)) best = s;
  });
  if (best !== null) return best;
  return orFallbackSize(median(items.map((it) => it.fontSize)));
}

/** Removes text drawn twice at nearly the same place (fake bold, shadows); items sorted by x. */
export function dropOverprintedItems(items: readonly TextItem[]): TextItem[] {
  if (items.length < 2) return [...items];
  const kept: TextItem[] = [];
  const refs: { item: TextItem; key: string }[] = [];
  for (const it of items) {
    const key = it.str.replace(/\s+/g, "").toLowerCase();
    if (it.w <= 0 || key === "") {
      kept.push(it);
      continue;
    }
    const yTol = 0.35 * orFallbackSize(it.fontSize);
    let overlap = 0;
    let keys = "";
    for (const ref of refs) {
      const a = ref.item.fontSize;
      const b = it.fontSize;
      if (a > 0 && b > 0 && Math.abs(a - b) > 0.1 * b) continue;
      if (Math.abs(ref.item.y - it.y) > yTol) continue;
      overlap += Math.max(0, Math.min(rightEdge(ref.item), rightEdge(it)) - Math.max(ref.item.x, it.x));
      keys += ref.key;
    }
    if (overlap >= 0.9 * it.w && keys.includes(key)) continue;
    kept.push(it);
    refs.push({ item: it, key });
  }
  return kept.length === 0 ? [...items] : kept;
}

/** A string written into TeX: braces and underscores escaped unless it already holds TeX. */
function texEscape(s: string): string {
  return s.includes("\\") ? s : s.replace(/[{}_]/g, (c) => "\\" + c);
}

/** The text with `_{...}` and `^{...}` groups for lowered and raised small glyphs, or absent. */
export function mathTextFromItems(items: readonly TextItem[]): string | undefined {
  if (items.length < 2) return undefined;
  const d = dominantFontSize(items);
  const normal = items.filter((it) => it.fontSize >= SCRIPT_SIZE * d);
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
    if (it.fontSize <= SCRIPT_SIZE * d && (b - bl > 0.1 * d || bl - b > 0.05 * d)) {
      if (b - bl > 0.1 * d) raised += texEscape(it.str);
      else lowered += texEscape(it.str);
      right = i === 0 ? rightEdge(it) : Math.max(right, rightEdge(it));
      return;
    }
    flush();
    if (i > 0 && it.x > right + SCRIPT_SPACE_GAP * d && !bothCjk(lastChar(out), it.str[0] ?? "")) out += " ";
    out += texEscape(it.str);
    right = rightEdge(it);
  });
  flush();
  return wroteGroup ? foldTypography(collapseWhiteSpace(out)) : undefined;
}

/** The text with inline TeX for super- and subscripts, or absent when nothing changed. */
export function richTextFromItems(
  items: readonly TextItem[],
  replacements?: ReadonlyMap<TextItem, string>,
): string | undefined {
  if (items.length < 2) return undefined;
  const d = dominantFontSize(items);
  const normal = items.filter((it) => it.fontSize >= SCRIPT_SIZE * d);
  if (normal.length === 0 || normal.length === items.length) return undefined;
  const b = median(normal.map(baseline));
  const isScript = (it: TextItem): boolean => it.fontSize <= SCRIPT_SIZE * d && Math.abs(baseline(it) - b) > 0.05 * d;
  const spaceGap = SCRIPT_SPACE_GAP * d;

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
        !bothCjk(lastChar(out), it.str[0] ?? "") &&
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
    const r = renderScriptRun(out, lastPlain, run, gap, b, d);
    out = r.out;
    changed ||= r.changed;
    lastPlain = "";
    right = rightEdge(run[run.length - 1]);
    i = j;
  }
  return changed ? foldTypography(collapseWhiteSpace(out)) : undefined;
}

function renderScriptRun(
  out: string,
  lastPlain: string,
  run: readonly TextItem[],
  gap: number,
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
  const spaceGap = SCRIPT_SPACE_GAP * d;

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
  const anyScript = R !== "" || L !== "";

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
  if (base !== "" && simple(R) && simple(L) && anyScript && !(/^\d+$/.test(R) && L === "" && base.length >= 2)) {
    let tex = "$" + base;
    if (lowered.length > 0) tex += `_{${group(lowered)}}`;
    if (raised.length > 0) tex += `^{${group(raised)}}`;
    return { out: out.slice(0, out.length - baseLen) + tex + "$", changed: true };
  }
  return { out: out + run.map((it) => it.str).join(""), changed: false };
}

/** Builds one `Line` from a row of items, or null when it holds no text. */
export function lineFromRow(row: readonly TextItem[], page: number): Line | null {
  if (row.length === 0) return null;
  const items = dropOverprintedItems([...row].sort((a, b) => a.x - b.x));
  let fontSize = median(items.map((it) => it.fontSize));
  if (fontSize === 0) fontSize = items[0].fontSize;
  let textFs = weightedFontSize(items);
  if (textFs === 0) textFs = fontSize;
  const g = GAP_UNIT * fontSize;

  const cells: LineCell[] = [];
  let lineText = "";
  let cellText = "";
  let cellX0 = items[0].x;
  let prevRight = 0;
  items.forEach((it, i) => {
    if (i > 0) {
      const gap = it.x - prevRight;
      if (gap > CELL_GAP_UNITS * g) {
        cells.push({ text: cellText.trim(), x0: cellX0, x1: prevRight });
        cellText = "";
        cellX0 = it.x;
        lineText += " ";
      } else if (gap > SPACE_GAP_UNITS * g && !bothCjk(lastChar(cellText), it.str[0] ?? "")) {
        cellText += " ";
        lineText += " ";
      }
    }
    cellText += it.str;
    lineText += it.str;
    prevRight = rightEdge(it);
  });
  cells.push({ text: cellText.trim(), x0: cellX0, x1: prevRight });
  for (const c of cells) c.text = foldTypography(c.text);

  const text = foldTypography(collapseWhiteSpace(lineText));
  if (text === "") return null;

  let yTop = Infinity;
  let yBot = -Infinity;
  let x1 = -Infinity;
  let chars = 0;
  let boldChars = 0;
  let monoChars = 0;
  for (const it of items) {
    yTop = Math.min(yTop, it.y);
    yBot = Math.max(yBot, it.y + it.h);
    x1 = Math.max(x1, rightEdge(it));
    chars += it.str.length;
    if (it.bold) boldChars += it.str.length;
    if (it.mono) monoChars += it.str.length;
  }
  const denom = chars === 0 ? 1 : chars;
  const line: Line = {
    page,
    yTop,
    yBot,
    x0: items[0].x,
    x1,
    fontSize,
    textFs,
    text,
    cells,
    boldRatio: boldChars / denom,
    monoRatio: monoChars / denom,
    items,
  };
  const mathText = mathTextFromItems(items);
  if (mathText !== undefined) line.mathText = mathText;
  const richText = richTextFromItems(items);
  if (richText !== undefined && richText !== text) line.richText = richText;
  return line;
}

function rowBaseline(row: readonly TextItem[]): number {
  return median(row.map(baseline));
}

function rowInside(row: readonly TextItem[], rect: Box): boolean {
  const bl = rowBaseline(row);
  return bl >= rect.y0 - 1 && bl <= rect.y1 + 1 && minX(row) < rect.x1 && maxRight(row) > rect.x0;
}

/** Joins a row label printed slightly lower than the values of its row, inside table rectangles. */
export function coupleTableRows(rows: readonly Row[], rects: readonly Box[]): { rows: Row[]; coupled: boolean[] } {
  if (rects.length === 0 || rows.length < 2) return { rows: [...rows], coupled: rows.map(() => false) };
  const out: Row[] = [];
  const coupled: boolean[] = [];
  for (const row of rows) {
    const prev = out[out.length - 1];
    if (prev && row.length > 0 && rects.some((rc) => rowInside(prev, rc) && rowInside(row, rc))) {
      const drop = rowBaseline(row) - rowBaseline(prev);
      const limit = COUPLE_BASELINE_LIMIT * Math.max(medianFontSize(row), medianFontSize(prev));
      if (maxRight(row) <= minX(prev) && drop > 0 && drop < limit) {
        prev.push(...row);
        coupled[coupled.length - 1] = true;
        continue;
      }
    }
    out.push([...row]);
    coupled.push(false);
  }
  return { rows: out, coupled };
}

/** Rows to lines in row order (callers that need it sort by `yTop`). */
export function rowsToLines(items: readonly TextItem[], page: number, tableRects?: readonly Box[]): Line[] {
  let rows = groupRows(items, true);
  let coupled: boolean[] = rows.map(() => false);
  if (tableRects && tableRects.length > 0) ({ rows, coupled } = coupleTableRows(rows, tableRects));
  const out: Line[] = [];
  rows.forEach((row, i) => {
    const line = lineFromRow(row, page);
    if (!line) return;
    if (coupled[i]) line.coupled = true;
    out.push(line);
  });
  return out;
}

/** Lines sorted top to bottom (a copy). */
export function byTop(lines: readonly Line[]): Line[] {
  return [...lines].sort((a, b) => a.yTop - b.yTop);
}
