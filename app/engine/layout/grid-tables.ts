// Fills a ruled grid with the page's text and renders it as a pipe table. Most of the work is the
// text of one cell: wrapped lines join with a space, separate entries with "<br>", a block set
// between tall bracket glyphs becomes a TeX matrix, and a row of aligned entries may split.
import type { TextItem } from "../extract/types";
import type { RuledGrid } from "../extract/ruled-grids";
import type { CellGrid } from "./table-inference";
import { appendAll, centreY, maxBottom, maxOf, maxRight, maxValue, minOf, minX, minY } from "../shared/geometry";
import { LAYOUT_PARAMS } from "./params";
import { charClass } from "../shared/scripts";
import {
  breaksAtOwnHyphen,
  breaksWordAcross,
  collapseWhiteSpace as collapse,
  continuesWebAddress,
} from "../shared/text-folding";
import { runOnUnspaced } from "../shared/scripts";

/** Only the text and the box of an item are read. */
export type GridItem = Pick<TextItem, "str" | "x" | "y" | "w" | "h">;

export interface CellTextLine {
  yTop: number;
  yBot: number;
  h: number;
  x0: number;
  x1: number;
  text: string;
  marker: boolean;
  /** Widest gap before a non-blank item on the line; 0 with at most one. */
  gapMax: number;
}

export interface FillOptions {
  richCells?: boolean;
}

export interface RenderOptions {
  headerless?: boolean;
}

export const NUMERIC_GRID_CELL_RE =
  /^[$€£¥#([〔]?[\d.,%\-\s/()[\]０-９－※△〔〕]*[\d０-９－][\d.,%\-\s/()[\]０-９－※△〔〕]*$/;
export const CJK_END_RE = new RegExp(`[${charClass("kana", "cjkUnified", "fullWidthDigits", "fullWidthLatin")}]$`);
export const CJK_START_RE = new RegExp(`^[${charClass("kana", "cjkUnified", "fullWidthLatin")}]`);
export const FULLWIDTH_BRACKET_PAIRS: ReadonlyArray<readonly [string, string]> = [
  ["（", "）"],
  ["「", "」"],
  ["『", "』"],
  ["【", "】"],
  ["〔", "〕"],
];
export const BRACKET_PIECE_RE = /[\uF8EB-\uF8FE\u239B-\u23AE]/;
export const BRACKET_PIECE_RANGES: ReadonlyArray<readonly [number, number, string]> = [
  [0xf8eb, 0xf8ed, "("],
  [0xf8ee, 0xf8f0, "["],
  [0xf8f1, 0xf8f4, "{"],
  [0xf8f5, 0xf8f7, ")"],
  [0xf8f9, 0xf8fb, "]"],
  [0xf8fc, 0xf8fe, "}"],
  [0x239b, 0x239d, "("],
  [0x23a1, 0x23a3, "["],
  [0x23a7, 0x23aa, "{"],
  [0x239e, 0x23a0, ")"],
  [0x23a4, 0x23a6, "]"],
  [0x23ab, 0x23ae, "}"],
];

const MARKER_RE = /^[☐☑☒]/;
const LOWER_LETTER_START_RE = /^[a-zà-öø-ÿ]/;
// Lower case of any cased script: a Cyrillic or Greek cell wraps as a Latin one does.
const CONTINUATION_START_RE = /^[\p{Ll}&]/u;
const DIGIT_START_RE = /^[0-9０-９]/;
const ENTRY_END_RE = /[.!?:;。．！？：；]$/;
// Rows set without rules between them: at least this many, and their first cells opening with
// no lower-case letter, bracket or dash (the marks of a line that reads on).
const UNRULED_MIN_ROWS = 3;
const LEAD_CONTINUATION_RE = /^[\p{Ll}([{\-–—]/u;
// A row's first cell opens with a letter or digit of any script, a TeX command (a package's
// table of its commands) or a sign that opens a value ("$12", "#3").
const ROW_LEAD_RE = /^[\p{L}\p{N}\\$€£¥#]/u;
const MATRIX_SIZE_RE = /^[×x]\d{1,3}$/;
const OPENING_BRACKETS = "([{";
const CLOSING_BRACKETS = ")]}";
const MATRIX_ENVIRONMENTS: Record<string, string> = { "[": "bmatrix", "(": "pmatrix", "{": "Bmatrix" };

/** Items this far from a boundary (pt) still count as inside it. */
const CELL_EDGE_SLACK = 2;
/** A gap wider than this many item heights is a word space. */
/** Brackets closer than this (pt) enclose nothing. */
const MATRIX_MIN_WIDTH = 8;

const isBlank = (it: GridItem) => it.str.trim() === "";

export function hasOpenFullwidthBracket(text: string): boolean {
  return FULLWIDTH_BRACKET_PAIRS.some(([open, close]) => text.split(open).length > text.split(close).length);
}

export function isBracketPieceText(text: string): boolean {
  return BRACKET_PIECE_RE.test(text) && /^[\s\uF8EB-\uF8FE\u239B-\u23AE]*$/.test(text);
}

export function bracketPieceChar(text: string): string | null {
  for (const ch of text) {
    const cp = ch.codePointAt(0) ?? 0;
    const range = BRACKET_PIECE_RANGES.find(([lo, hi]) => cp >= lo && cp <= hi);
    if (range) return range[2];
  }
  return null;
}

/** Groups items into visual lines by their vertical centres; lines top to bottom, items by x. */
function groupVisualLines(items: readonly GridItem[]): GridItem[][] {
  const lines: { items: GridItem[]; sum: number }[] = [];
  for (const it of [...items].sort((a, b) => centreY(a) - centreY(b))) {
    const c = centreY(it);
    const last = lines[lines.length - 1];
    if (last && Math.abs(c - last.sum / last.items.length) <= Math.max(2, 0.55 * it.h)) {
      last.items.push(it);
      last.sum += c;
    } else {
      lines.push({ items: [it], sum: c });
    }
  }
  return lines.map((l) => l.items.sort((a, b) => a.x - b.x));
}

/**
 * Splits a visual line (sorted by x) at its word gaps: the pieces a space would separate. A blank
 * item is a gap of its own; it neither joins a piece nor moves the right edge, because the library
 * emits such items stretched over the whole gap, which would hide it.
 */
function splitAtWordGaps(line: readonly GridItem[]): GridItem[][] {
  const pieces: GridItem[][] = [];
  let right = -Infinity;
  let open = false;
  for (const it of line) {
    if (isBlank(it)) {
      open = false;
      continue;
    }
    if (!open || it.x > right + LAYOUT_PARAMS.spaceGapFs * it.h) pieces.push([it]);
    else pieces[pieces.length - 1].push(it);
    open = true;
    right = Math.max(right, it.x + it.w);
  }
  return pieces;
}

/** The texts between the word gaps of a visual line. */
const wordRuns = (line: readonly GridItem[]) =>
  splitAtWordGaps(line)
    .map((p) => collapse(p.map((it) => it.str).join("")))
    .filter((t) => t !== "");

/** Extents come from the non-blank items only: blank ones may reach into the next column. */
function textLine(line: readonly GridItem[]): CellTextLine | null {
  const text = wordRuns(line).join(" ").replace(/\|/g, "\\|");
  if (!text) return null;
  const inked = line.filter((it) => !isBlank(it));
  let gapMax = 0;
  let right = -Infinity;
  for (const it of inked) {
    if (right > -Infinity) gapMax = Math.max(gapMax, it.x - right);
    right = Math.max(right, it.x + it.w);
  }
  return {
    yTop: minY(inked),
    yBot: maxBottom(inked),
    h: maxOf(inked, (it) => it.h),
    x0: minX(inked),
    x1: maxRight(inked),
    text,
    marker: MARKER_RE.test(text),
    gapMax,
  };
}

export function itemsToTextLines(items: readonly GridItem[]): CellTextLine[] {
  return groupVisualLines(items)
    .map(textLine)
    .filter((l): l is CellTextLine => l !== null);
}

export function cellTextLines(items: readonly GridItem[]): CellTextLine[] {
  const matrix = bracketMatrixCell(items);
  if (matrix) return [matrix];
  return itemsToTextLines(items.filter((it) => !isBracketPieceText(it.str)));
}

interface BracketMark {
  x: number;
  ch: string;
}

/** Entry text made safe inside a math environment (the tilde command exists only in text mode). */
function escapeMatrixEntry(text: string): string {
  return text
    .replace(/[{}%&#_]/g, (c) => "\\" + c)
    .replace(/~/g, "\\text{\\textasciitilde}")
    .replace(/\^/g, "\\char94 ");
}

/** A matrix or vector set between tall brackets, as one line of TeX; null when the cell is not one. */
export function bracketMatrixCell(items: readonly GridItem[]): CellTextLine | null {
  const marks: BracketMark[] = [];
  const markItems = new Set<GridItem>();
  const others: GridItem[] = [];
  for (const it of items) {
    if (!isBracketPieceText(it.str)) {
      others.push(it);
      continue;
    }
    markItems.add(it);
    const ch = bracketPieceChar(it.str);
    if (ch) marks.push({ x: it.x, ch });
  }
  // A bracket may also be drawn as a large ordinary glyph alone on its visual line.
  for (const line of groupVisualLines(others)) {
    const single = (it: GridItem) => {
      const t = it.str.trim();
      return t.length === 1 && (OPENING_BRACKETS + CLOSING_BRACKETS).includes(t);
    };
    if (!line.every((it) => isBlank(it) || single(it))) continue;
    for (const it of line.filter(single)) {
      markItems.add(it);
      marks.push({ x: it.x, ch: it.str.trim() });
    }
  }
  const opening = marks.filter((m) => OPENING_BRACKETS.includes(m.ch));
  const closing = marks.filter((m) => CLOSING_BRACKETS.includes(m.ch));
  if (opening.length === 0 || closing.length === 0) return null;
  const left = minX(opening);
  const right = maxOf(closing, (m) => m.x);
  if (right - left < MATRIX_MIN_WIDTH) return null;

  const content = items.filter((it) => !markItems.has(it));
  if (content.length === 0) return null;
  const suffixItems = content.filter((it) => it.x >= right - 0.5);
  const suffix = [...suffixItems]
    .sort((a, b) => a.x - b.x)
    .map((it) => it.str)
    .join("")
    .replace(/\s+/g, "");
  if (suffix !== "" && !MATRIX_SIZE_RE.test(suffix)) return null;

  const bodyItems = content.filter((it) => it.x < right - 0.5 && it.x + it.w > left);
  const rowLines = groupVisualLines(bodyItems)
    .map((line) => ({ line, text: textLine(line) }))
    .filter((r): r is { line: GridItem[]; text: CellTextLine } => r.text !== null);
  if (rowLines.length < 2) return null;
  const rows = rowLines.map((r) => r.text);
  if (left > minOf(rows, (r) => r.x0) + 1 || right < maxOf(rows, (r) => r.x1) - 1) return null;

  const labelItems = content.filter((it) => it.x + it.w <= left);
  const labelText = collapse(
    itemsToTextLines(labelItems)
      .map((l) => l.text)
      .join(" "),
  );
  const label = labelText ? labelText + " " : "";
  const size = suffix ? "×" + suffix.slice(1) : "";
  const open = opening[0].ch;
  const close = closing.find((m) => m.x === right)?.ch ?? closing[0].ch;

  let text: string;
  if (rows.some((r) => /[$\\]/.test(r.text))) {
    text = label + open + rows.map((r) => r.text).join("; ") + close + size;
  } else {
    const env = MATRIX_ENVIRONMENTS[open];
    // Math mode drops spaces, so the entries of a row need explicit column separators.
    const body = rowLines.map((r) => wordRuns(r.line).map(escapeMatrixEntry).join(" & ")).join(" \\\\ ");
    text = `${label}$\\begin{${env}}${body}\\end{${env}}${size}$`;
  }
  return {
    yTop: minOf(rows, (r) => r.yTop),
    yBot: maxOf(rows, (r) => r.yBot),
    h: maxOf(rows, (r) => r.h),
    x0: labelItems.length > 0 ? minX(labelItems) : left,
    x1: Math.max(
      right,
      maxOf(rows, (r) => r.x1),
    ),
    text,
    marker: false,
    gapMax: 0,
  };
}

/** What joins two visual lines of one cell: a space when the text wrapped, "<br>" for a new entry. */
export function cellLineJoiner(prev: CellTextLine, next: CellTextLine, rightLimit?: number): "<br>" | " " {
  if (continuesWebAddress(prev.text, next.text)) return " ";
  const prevNumeric = NUMERIC_GRID_CELL_RE.test(prev.text);
  if ((prevNumeric && LOWER_LETTER_START_RE.test(next.text)) || ENTRY_END_RE.test(prev.text)) return "<br>";
  if (
    CONTINUATION_START_RE.test(next.text) ||
    hasOpenFullwidthBracket(prev.text) ||
    (CJK_END_RE.test(prev.text) && CJK_START_RE.test(next.text))
  ) {
    return " ";
  }
  if (!prevNumeric && DIGIT_START_RE.test(next.text)) return "<br>";
  // A wrap happens only when the next line's first word could not have fitted on the previous one.
  const firstWord = next.text.match(/^\S*/)?.[0] ?? "";
  const firstWordWidth = CJK_START_RE.test(next.text)
    ? next.h
    : (next.x1 - next.x0) * (firstWord.length / Math.max(1, next.text.length));
  const wrapped = rightLimit !== undefined && prev.gapMax <= 2 * prev.h && prev.x1 + firstWordWidth >= rightLimit - 1.5;
  return wrapped ? " " : "<br>";
}

/**
 * Two texts of one cell joined with the joiner; a wrap between two CJK characters takes no
 * space, as those scripts set none between words, and neither does a web address broken at it.
 */
export function joinCellText(prev: string, joiner: "<br>" | " ", next: string): string {
  const unspaced = runOnUnspaced([...prev].pop() ?? "", [...next][0] ?? "") || continuesWebAddress(prev, next);
  if (joiner === " " && unspaced) return prev + next;
  // a cell's text wraps as a paragraph's does, breaking words at their hyphens
  if (joiner === " " && breaksAtOwnHyphen(prev, next)) return prev + next;
  if (joiner === " " && breaksWordAcross(prev, next)) return prev.slice(0, -1) + next;
  return prev + joiner + next;
}

export function joinCellLines(lines: readonly CellTextLine[], rightLimit?: number): string {
  if (lines.length === 0) return "";
  const limit = Math.max(
    rightLimit ?? -Infinity,
    maxOf(lines, (l) => l.x1),
  );
  let text = lines[0].text;
  for (let i = 1; i < lines.length; i++)
    text = joinCellText(text, cellLineJoiner(lines[i - 1], lines[i], limit), lines[i].text);
  return text;
}

function sameVisualLine(a: CellTextLine, b: CellTextLine): boolean {
  const tol = Math.max(1.5, 0.18 * Math.min(a.h, b.h));
  return Math.abs(a.yTop - b.yTop) <= tol && Math.abs(a.yBot - b.yBot) <= tol;
}

const rightLimit = (lines: readonly CellTextLine[], boundary: number) =>
  Math.max(
    boundary,
    maxOf(lines, (l) => l.x1),
  );

/** One grid row whose first check-box column holds several entries: one table row per entry. */
function splitByCheckboxes(perCol: CellTextLine[][], colXs: readonly number[], box: number): string[][] {
  const n = perCol.length;
  const cols = perCol.map((lines) => [...lines]);
  for (let c = 0; c < n; c++) {
    if (c === box) continue;
    const moved = cols[c].filter((l) => l.x0 >= colXs[box] - 2 && l.x0 < colXs[box + 1] - 2);
    if (moved.length === 0) continue;
    cols[c] = cols[c].filter((l) => !moved.includes(l));
    appendAll(cols[box], moved);
  }
  cols[box].sort((a, b) => a.yTop - b.yTop);
  const limit = rightLimit(cols[box], colXs[box + 1]);
  const entries: { text: string; last: CellTextLine; marker: boolean }[] = [];
  for (const line of cols[box]) {
    const cur = entries[entries.length - 1];
    if (!cur || line.marker || cellLineJoiner(cur.last, line, limit) === "<br>") {
      entries.push({ text: line.text, last: line, marker: line.marker });
    } else {
      cur.text = joinCellText(cur.text, " ", line.text);
      cur.last = line;
    }
  }
  const rows = entries.map((e) => {
    const row = new Array<string>(n).fill("");
    row[box] = e.text;
    return row;
  });
  const firstMarker = Math.max(
    0,
    entries.findIndex((e) => e.marker),
  );
  for (let c = 0; c < n; c++) {
    if (c === box || cols[c].length === 0) continue;
    const owner = cols[c].map((l) => entries.findIndex((e) => sameVisualLine(l, e.last)));
    if (owner.every((o) => o >= 0)) {
      entries.forEach((_, e) => {
        const group = cols[c].filter((_, i) => owner[i] === e);
        if (group.length > 0) rows[e][c] = joinCellLines(group, colXs[c + 1]);
      });
    } else {
      rows[firstMarker][c] = joinCellLines(cols[c], colXs[c + 1]);
    }
  }
  return rows;
}

/** Splits one grid row into table rows where its cells hold lines that line up across columns. */
function splitByAlignedLines(perCol: CellTextLine[][], colXs: readonly number[]): string[][] {
  const n = perCol.length;
  const all = perCol
    .flatMap((lines, col) => lines.map((line) => ({ line, col })))
    .sort((a, b) => a.line.yTop - b.line.yTop);
  const clusters: (typeof all)[] = [];
  for (const entry of all) {
    const cur = clusters[clusters.length - 1];
    if (cur && sameVisualLine(cur[cur.length - 1].line, entry.line)) cur.push(entry);
    else clusters.push([entry]);
  }
  const lead = perCol.findIndex((lines) => lines.length > 0);
  const limits = perCol.map((lines, c) => rightLimit(lines, colXs[c + 1]));
  const rows: { text: string[]; last: (CellTextLine | null)[] }[] = [];
  const newRow = () => rows.push({ text: new Array<string>(n).fill(""), last: new Array(n).fill(null) });
  const unruled = isUnruledRowRun(clusters, lead);
  for (const cluster of clusters) {
    const row = rows[rows.length - 1];
    if (!row || unruled) newRow();
    else if (opensRow(cluster, row, lead, limits)) newRow();
    const target = rows[rows.length - 1];
    for (const { line, col } of cluster) {
      const prev = target.last[col];
      target.text[col] = prev
        ? joinCellText(target.text[col], cellLineJoiner(prev, line, limits[col]), line.text)
        : line.text;
      target.last[col] = line;
    }
  }
  return rows.map((r) => r.text);
}

/**
 * Whether the lines of one grid row are table rows set without rules between them, as a TeX
 * table ruled only under its head is: three visual lines or more, each holding a line of the
 * first column and of another one, no line of the first column reading on from the one above.
 * Narrow columns make each line look like a wrapped one, so the line joiner cannot tell.
 */
function isUnruledRowRun(clusters: readonly (readonly { line: CellTextLine; col: number }[])[], lead: number): boolean {
  if (clusters.length < UNRULED_MIN_ROWS) return false;
  const last = new Map<number, CellTextLine>();
  return clusters.every((cluster, k) => {
    const leadLine = cluster.find((e) => e.col === lead)?.line;
    if (!leadLine || new Set(cluster.map((e) => e.col)).size < 2) return false;
    if (k > 0 && LEAD_CONTINUATION_RE.test(leadLine.text)) return false;
    // CJK text flows on from line to line, and a bracket left open goes on below.
    const readsOn = cluster.some(({ line, col }) => {
      const prev = last.get(col);
      return (
        prev !== undefined &&
        ((CJK_END_RE.test(prev.text) && CJK_START_RE.test(line.text)) || hasOpenBracket(prev.text))
      );
    });
    for (const { line, col } of cluster) last.set(col, line);
    return !readsOn;
  });
}

/** Whether a text opens more round or square brackets than it closes. */
function hasOpenBracket(text: string): boolean {
  const count = (re: RegExp) => text.match(re)?.length ?? 0;
  return count(/[([]/g) > count(/[)\]]/g) || hasOpenFullwidthBracket(text);
}

function opensRow(
  cluster: readonly { line: CellTextLine; col: number }[],
  row: { text: string[]; last: (CellTextLine | null)[] },
  lead: number,
  limits: readonly number[],
): boolean {
  const cols = new Set(cluster.map((e) => e.col));
  const leadLine = cluster.find((e) => e.col === lead)?.line;
  const leadLast = row.last[lead];
  if (cols.size < 2 || !leadLine || !leadLast || !ROW_LEAD_RE.test(leadLine.text)) return false;
  if (cellLineJoiner(leadLast, leadLine, limits[lead]) !== "<br>") return false;
  return !cluster.some(({ line, col }) => {
    const last = row.last[col];
    if (!row.text[col] || !last) return false;
    if (NUMERIC_GRID_CELL_RE.test(line.text)) return false;
    if (CJK_END_RE.test(last.text) && CJK_START_RE.test(line.text)) return false;
    return cellLineJoiner(last, line, limits[col]) === " ";
  });
}

/** The table rows of one grid row, given the items of each of its cells. */
export function splitGridRowByLines(cells: readonly (readonly GridItem[])[], colXs: readonly number[]): string[][] {
  const perCol = cells.map((items) => cellTextLines(items));
  if (perCol.every((lines) => lines.length <= 1)) return [perCol.map((lines) => lines[0]?.text ?? "")];
  const markerCounts = perCol.map((lines) => lines.filter((l) => l.marker).length);
  const most = maxValue(markerCounts);
  if (most >= 2) return splitByCheckboxes(perCol, colXs, markerCounts.indexOf(most));
  return splitByAlignedLines(perCol, colXs);
}

/** Index of the band holding v: exact first, then with a little slack at the edges; -1 for none. */
function bandIndex(bounds: readonly number[], v: number): number {
  for (let i = 0; i + 1 < bounds.length; i++) if (bounds[i] <= v && v < bounds[i + 1]) return i;
  for (let i = 0; i + 1 < bounds.length; i++) {
    if (bounds[i] - CELL_EDGE_SLACK <= v && v < bounds[i + 1] + CELL_EDGE_SLACK) return i;
  }
  return -1;
}

export function fillGridCells(grid: RuledGrid, items: readonly GridItem[], options: FillOptions = {}): CellGrid | null {
  const nRows = grid.rowYs.length - 1;
  const nCols = grid.colXs.length - 1;
  if (nRows < 1 || nCols < 1) return null;
  const cells: GridItem[][][] = Array.from({ length: nRows }, () => Array.from({ length: nCols }, () => []));
  for (const it of items) {
    const r = bandIndex(grid.rowYs, it.y + it.h / 2);
    const c = bandIndex(grid.colXs, it.x + it.w / 2);
    if (r >= 0 && c >= 0) cells[r][c].push(it);
  }
  const rows: CellGrid = options.richCells
    ? cells.flatMap((row) => splitGridRowByLines(row, grid.colXs))
    : cells.map((row) =>
        row.map((its) =>
          collapse(
            cellTextLines(its)
              .map((l) => l.text)
              .reduce((text, next) => (text === "" ? next : joinCellText(text, " ", next)), ""),
          ),
        ),
      );
  return rows.some((row) => row.some((t) => t !== "")) ? rows : null;
}

export function renderGridTable(rows: CellGrid, options: RenderOptions = {}): string {
  const c = rows[0]?.length ?? 0;
  const line = (cells: readonly string[]) => "| " + cells.join(" | ") + " |";
  const header = options.headerless ? "|" + "  |".repeat(c) : line(rows[0] ?? []);
  const rule = line(new Array<string>(c).fill("---"));
  const body = options.headerless ? rows : rows.slice(1);
  return [header, rule, ...body.map(line)].join("\n");
}

export function renderRuledGridTable(
  grid: RuledGrid,
  items: readonly GridItem[],
  options: RenderOptions = {},
): string | null {
  const rows = fillGridCells(grid, items);
  return rows ? renderGridTable(rows, options) : null;
}
