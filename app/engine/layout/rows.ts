// Rows and lines: turns a page's positioned text items into rows and then into `Line`s.
import type { TextItem } from "../extract/types";
import { medianFontSize, weightedBaseline, weightedFontSize } from "./font-sizes";
import { appendAll, baseline, maxRight, median, minX, minY, rightEdge, type Box } from "../shared/geometry";
import { type Direction, hasRtlChar, lineBaseDirection, logicalRunTexts } from "../shared/bidi";
import { mathTextFromItems, richTextFromItems } from "./inline-scripts";
import { fontSizeOr10 } from "../shared/params";
import { fixedWidthScriptUnits, LATIN_OR_GREEK_RE, runOnUnspaced } from "../shared/scripts";
import { collapseWhiteSpace, foldTypography, isBlankItem, lastChar } from "../shared/text-folding";
import type { Interval, Line, LineCell, Row } from "./types";
import { positionsMeeting, verticalIndex, type VerticalIndex } from "./vertical-index";
import { LAYOUT_PARAMS } from "./params";

// Row grouping: an item joins a row when its top is this close to the row's mean top.
const ROW_TOL_MIN = 2;
const ROW_TOL_FS = 0.55;
// Items overlapping by this share of the narrower one's width are stacked, not side by side.
const STACK_OVERLAP = 0.5;
const STACK_SIZE_RATIO = 1.5;
// Drop caps: one glyph this many times the row's size beside at least 3 regrouped rows.
const DROP_CAP_MIN_ITEMS = 4;
const DROP_CAP_SCALE = 3;
const DROP_CAP_MIN_ROWS = 3;
const DROP_CAP_ROW_SHARE = 0.6;
// Small-row merge (sub- and superscripts printed as rows of their own).
const SMALL_ROW_MAX_ITEMS = 8;
const SMALL_ROW_SIZE_RATIO = 0.78;
// A browser sets its scripts at five sixths of the size: a row that large is a script only where
// it starts on the right edge of a glyph of its neighbour, its base.
const BROWSER_SCRIPT_SIZE_RATIO = 0.84;
const SCRIPT_BASE_GAP = 0.15;
const SMALL_ROW_BASELINE_TOL = 0.65;
// Runs within this ratio of a size are of that size; a line's pitch is at least this many sizes.
const OWN_SIZE_TOL = 1.15;
const OWN_LINE_PITCH_FS = 1.2;
const TERM_MIN_LETTERS = 4;
// Row coupling inside table rectangles.
const COUPLE_BASELINE_LIMIT = 1.2;

const DROP_CAP_EXCLUDED = new Set([..."()[]{}|/\\√∫∮∑∏⋀⋁⋂⋃⟨⟩⌠⌡〈〉"]);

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
  let firstFs = 0;
  let lowBl = Infinity;
  let highBl = -Infinity;
  let sumY = 0;
  for (const it of sorted) {
    const stacked =
      row.length > 0 && firstFs <= STACK_SIZE_RATIO * it.fontSize && stacksUnder(it, row, tol, lowBl, highBl);
    if (row.length > 0 && (Math.abs(it.y - sumY / row.length) > tol || stacked)) {
      rows.push(row);
      row = [];
    }
    if (row.length === 0) {
      firstFs = it.fontSize;
      lowBl = Infinity;
      highBl = -Infinity;
      tol = Math.max(ROW_TOL_MIN, ROW_TOL_FS * it.fontSize);
      sumY = 0;
    }
    row.push(it);
    sumY += it.y;
    lowBl = Math.min(lowBl, baseline(it));
    highBl = Math.max(highBl, baseline(it));
  }
  rows.push(row);
  return rows;
}

// The row's mean top drifts as items join, so tightly spaced rows can chain into one; an item
// printed over or under one of the row's items, on another baseline, belongs to another row. A
// row opened by a much taller glyph (a drop cap, a large brace) holds its stacked lines on purpose.
function stacksUnder(it: TextItem, row: Row, tol: number, lowBl: number, highBl: number): boolean {
  const bl = baseline(it);
  // Most rows share one baseline: nothing in them can lie that far above or below.
  if (bl - lowBl <= tol && highBl - bl <= tol) return false;
  return row.some((r) => {
    const overlap = Math.min(rightEdge(it), rightEdge(r)) - Math.max(it.x, r.x);
    return overlap > STACK_OVERLAP * Math.min(it.w, r.w) && Math.abs(bl - baseline(r)) > tol;
  });
}

// A drop cap is so tall that the row tolerance swallows the lines beside it; give it a row of its own.
function splitDropCaps(rows: Row[]): Row[] {
  const out: Row[] = [];
  for (const row of rows) {
    const split = row.length >= DROP_CAP_MIN_ITEMS ? dropCapRows(row) : null;
    if (split) appendAll(out, split);
    else out.push(row);
  }
  return out;
}

function dropCapRows(row: Row): Row[] | null {
  const m = fontSizeOr10(weightedFontSize(row));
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

function mergeSmallScriptRows(input: Row[]): Row[] {
  const rows = input.map((r) => [...r]);
  // Rows kept so far: a row merged away leaves its neighbours adjacent, as removing it would.
  const out: Row[] = [];
  for (let r = 0; r < rows.length; r++) {
    const row = rows[r];
    const s = fontSizeOr10(weightedFontSize(row));
    const b = weightedBaseline(row);
    const target = [out[out.length - 1], rows[r + 1]].find(
      (n) =>
        n !== undefined && (row.length <= SMALL_ROW_MAX_ITEMS || eachSetOnBase(row, n)) && smallRowFits(row, s, b, n),
    );
    if (target !== undefined) appendAll(target, row);
    else out.push(row);
  }
  return out;
}

// A line holding many scripts (a chemist's formulas) gives them a long row of their own; such a
// row is the line's only where each of its pieces starts at the right edge of a larger glyph.
function eachSetOnBase(row: Row, neighbour: Row): boolean {
  const k = fontSizeOr10(weightedFontSize(neighbour));
  return row.every((it) =>
    neighbour.some((n) => n.fontSize > it.fontSize && Math.abs(it.x - rightEdge(n)) <= SCRIPT_BASE_GAP * k),
  );
}

function smallRowFits(row: Row, s: number, b: number, neighbour: Row): boolean {
  const k = fontSizeOr10(weightedFontSize(neighbour));
  if (s > BROWSER_SCRIPT_SIZE_RATIO * k) return false;
  const nb = weightedBaseline(neighbour);
  if (Math.abs(b - nb) > SMALL_ROW_BASELINE_TOL * k) return false;
  // A script reaches above its base's baseline; a row wholly under it is a line of smaller type
  // set close under display type (a subtitle under a title).
  if (Math.min(...row.map((it) => it.y)) >= nb) return false;
  const lo = minX(neighbour) - k;
  const hi = maxRight(neighbour) + k;
  if (!row.every((it) => it.x >= lo && rightEdge(it) <= hi)) return false;
  if (row.some((it) => stacksOnOwnSize(it, neighbour))) return false;
  if (s <= SMALL_ROW_SIZE_RATIO * k) return true;
  const start = minX(row);
  return neighbour.some((it) => it.fontSize > s && Math.abs(start - rightEdge(it)) <= SCRIPT_BASE_GAP * k);
}

// A row set a line's pitch under (or over) a run of its own size is the next line of a tight column
// of terms that shares its row with taller text beside it, not that run's script. Scripts stacked
// on each other lie closer; limits share a larger operator over them.
function stacksOnOwnSize(it: TextItem, neighbour: Row): boolean {
  if (!isTerm(it)) return false;
  const over = neighbour.filter(
    (n) => Math.min(rightEdge(it), rightEdge(n)) - Math.max(it.x, n.x) > STACK_OVERLAP * Math.min(it.w, n.w),
  );
  const fs = it.fontSize;
  if (over.some((n) => n.fontSize > OWN_SIZE_TOL * fs)) return false;
  return over.some(
    (n) =>
      n.fontSize * OWN_SIZE_TOL >= fs && Math.abs(baseline(n) - baseline(it)) >= OWN_LINE_PITCH_FS * fs && isTerm(n),
  );
}

// Scripts and limits are letters, digits and signs (min, n, k=1); a term of a column is a word.
const isTerm = (it: TextItem): boolean => (it.str.match(/\p{L}/gu)?.length ?? 0) >= TERM_MIN_LETTERS;

// A radical sign set lower than its row belongs to the radicand's row below.
function moveRadicals(rows: Row[]): void {
  for (let r = 0; r + 1 < rows.length; r++) {
    const row = rows[r];
    const radicals = row.filter((it) => it.str.trim() === "√");
    if (radicals.length === 0) continue;
    const next = rows[r + 1];
    const s = fontSizeOr10(weightedFontSize(row));
    const b = weightedBaseline(row);
    const drop = weightedBaseline(next) - b;
    if (drop < 0.3 * s || drop > 1.5 * s) continue;
    for (const rad of radicals) {
      if (baseline(rad) - b < 0.2 * s) continue;
      const reach = rightEdge(rad) + 1.5 * s;
      // The library gives a radicand's letters as one run ("gh"): its first letter is enough.
      const hasRadicand = next.some(
        (it) => it.x >= rad.x && it.x <= reach && LATIN_OR_GREEK_RE.test([...it.str.trim()][0] ?? ""),
      );
      if (!hasRadicand) continue;
      row.splice(row.indexOf(rad), 1);
      next.push(rad);
    }
  }
}

/** A run kept on a row, with its text's characters, blanks out and folded to lower case. */
interface OverprintRef {
  item: TextItem;
  key: string;
  chars?: string[];
}

/** Removes text drawn twice at nearly the same place (fake bold, shadows); items sorted by x. */
export function dropOverprintedItems(items: readonly TextItem[]): TextItem[] {
  if (items.length < 2) return [...items];
  const kept: TextItem[] = [];
  const refs: OverprintRef[] = [];
  for (const it of items) {
    const key = it.str.replace(/\s+/g, "").toLowerCase();
    if (it.w <= 0 || key === "") {
      kept.push(it);
      continue;
    }
    const yTol = 0.35 * fontSizeOr10(it.fontSize);
    let overlap = 0;
    let keys = "";
    for (const ref of refs) {
      const a = ref.item.fontSize;
      const b = it.fontSize;
      if (a > 0 && b > 0 && Math.abs(a - b) > 0.1 * b) continue;
      if (Math.abs(ref.item.y - it.y) > yTol) continue;
      const x0 = Math.max(ref.item.x, it.x);
      const x1 = Math.min(rightEdge(ref.item), rightEdge(it));
      if (x1 <= x0) continue;
      overlap += x1 - x0;
      keys += charsUnder(ref, x0, x1);
    }
    if (overlap >= 0.9 * it.w && keys.includes(key)) continue;
    kept.push(it);
    refs.push({ item: it, key });
  }
  return kept.length === 0 ? [...items] : kept;
}

// TeX draws these signs as a circle, which the font maps to the sign, with the letter set inside.
const CIRCLED_LETTERS: Readonly<Record<string, string>> = { "©": "©c", "®": "®r" };

// A copy is drawn over the same letters: a run whose box reaches over a letter drawn after it
// (a composed accent's width counted in) holds that letter elsewhere, not under it.
function charsUnder(ref: OverprintRef, x0: number, x1: number): string {
  // Split only for the runs something is drawn over, which few are.
  const chars = (ref.chars ??= [...ref.key]);
  const n = chars.length;
  const at = (x: number) => ((x - ref.item.x) / ref.item.w) * n;
  // A letter either side, as letters are not all of one width.
  const under = chars.slice(Math.max(0, Math.floor(at(x0)) - 1), Math.ceil(at(x1)) + 1);
  return under.map((c) => CIRCLED_LETTERS[c] ?? c).join("");
}

/**
 * Builds one `Line` from a row of items, or null when it holds no text. `paragraph` is the
 * page's direction, which settles the lines whose own direction is unclear.
 */
// Stands in for an item whose text is replaced after reading; it holds a digit so that it is read
// as a number is, with the line around it.
const STAND_IN_OPEN = "\uE000";
const STAND_IN_CLOSE = "\uE001";
const STAND_IN_RE = /\uE000(\d+)\uE001/g;

/**
 * A row's cells and text (items sorted by x, `fontSize` the line's): cells and the spaces between
 * items are found left to right on the page, and a row holding right-to-left script is read in
 * its own order. `shown` replaces the texts of some items once the row is read (a raised mark by
 * its footnote reference), so the replacement takes no part in the reading. `bidi`: the row was
 * read in bidirectional order.
 */
export function readRow(
  items: readonly TextItem[],
  fontSize: number,
  paragraph: Direction,
  shown?: ReadonlyMap<TextItem, string>,
): { cells: LineCell[]; text: string; bidi: boolean } {
  const g = LAYOUT_PARAMS.gapUnitFs * fontSize;
  const replaced: string[] = [];
  const strOf = (it: TextItem): string => {
    const to = shown?.get(it);
    if (to === undefined) return it.str;
    replaced.push(to);
    return `${STAND_IN_OPEN}${replaced.length - 1}${STAND_IN_CLOSE}`;
  };
  // Each cell keeps its pieces (item texts and the spaces between them).
  const visual: Array<{ pieces: string[]; x0: number; x1: number }> = [];
  let pieces: string[] = [];
  let cellX0 = items[0].x;
  let prevRight = 0;
  items.forEach((it, i) => {
    if (i > 0) {
      const gap = it.x - prevRight;
      if (gap > LAYOUT_PARAMS.cellGapUnits * g) {
        visual.push({ pieces, x0: cellX0, x1: prevRight });
        pieces = [];
        cellX0 = it.x;
      } else if (gap > LAYOUT_PARAMS.wordGapUnits * g && !runOnUnspaced(lastChar(pieces.join("")), it.str[0] ?? "")) {
        pieces.push(" ");
      }
    }
    pieces.push(strOf(it));
    prevRight = rightEdge(it);
  });
  visual.push({ pieces, x0: cellX0, x1: prevRight });

  const base = lineBaseDirection(
    items.map((it) => it.str),
    paragraph,
  );
  const bidi = base === "rtl" || items.some((it) => hasRtlChar(it.str));
  const read = (p: readonly string[]): string => (bidi ? logicalRunTexts(p, base) : p).join("");
  const restore = (t: string): string =>
    replaced.length === 0 ? t : t.replace(STAND_IN_RE, (_m, k: string) => replaced[Number(k)]);
  const cells: LineCell[] = visual.map((c) => ({
    text: restore(foldTypography(read(c.pieces).trim())),
    x0: c.x0,
    x1: c.x1,
  }));
  // A right-to-left row's cells are read from the right.
  if (base === "rtl") cells.reverse();
  const lineText = (base === "rtl" ? [...visual].reverse() : visual).map((c) => read(c.pieces)).join(" ");
  return { cells, text: restore(foldTypography(collapseWhiteSpace(lineText))), bidi };
}

export function lineFromRow(row: readonly TextItem[], page: number, paragraph: Direction = "ltr"): Line | null {
  if (row.length === 0) return null;
  const items = dropOverprintedItems([...row].sort((a, b) => a.x - b.x));
  let fontSize = median(items.map((it) => it.fontSize));
  if (fontSize === 0) fontSize = items[0].fontSize;
  let textFs = weightedFontSize(items);
  if (textFs === 0) textFs = fontSize;
  const { cells, text, bidi } = readRow(items, fontSize, paragraph);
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
    // CJK text in a fixed-pitch CJK font is no typewriter text.
    if (it.mono) monoChars += it.str.length - fixedWidthScriptUnits(it.str);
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
  // The script groups are placed left to right; a line with right-to-left script goes without.
  if (bidi) return line;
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

/** Whether one of the boxes holds both rows (their baselines, one point of slack, and x extents). */
function rowsInsideOneBox(
  rects: readonly Box[],
  index: VerticalIndex,
  a: readonly TextItem[],
  b: readonly TextItem[],
): boolean {
  const blA = rowBaseline(a);
  const blB = rowBaseline(b);
  // A box holding both baselines has its top above the higher one and its bottom below the lower one.
  const near = positionsMeeting(
    index,
    Math.max(blA, blB) - 1 - LAYOUT_PARAMS.searchSlack,
    Math.min(blA, blB) + 1 + LAYOUT_PARAMS.searchSlack,
  );
  return near.some((k) => rowInside(a, rects[k]) && rowInside(b, rects[k]));
}

/** Joins a row label printed slightly lower than the values of its row, inside table rectangles. */
export function coupleTableRows(rows: readonly Row[], rects: readonly Box[]): { rows: Row[]; coupled: boolean[] } {
  if (rects.length === 0 || rows.length < 2) return { rows: [...rows], coupled: rows.map(() => false) };
  const index = verticalIndex(
    rects,
    (rc) => rc.y0,
    (rc) => rc.y1,
  );
  const out: Row[] = [];
  const coupled: boolean[] = [];
  for (const row of rows) {
    const prev = out[out.length - 1];
    if (prev && row.length > 0 && rowsInsideOneBox(rects, index, prev, row)) {
      const drop = rowBaseline(row) - rowBaseline(prev);
      const limit = COUPLE_BASELINE_LIMIT * Math.max(medianFontSize(row), medianFontSize(prev));
      if (maxRight(row) <= minX(prev) && drop > 0 && drop < limit) {
        appendAll(prev, row);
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
