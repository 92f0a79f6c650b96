// Sheets whose rows pair a label with values: impact matrices (a text column beside columns of short
// impact codes) and 【key】 label sheets. Their lines are built directly as table rows.
import type { PageRecord, TextItem } from "../extract/types";
import type { Line, LineCell } from "./types";
import { groupRows, lineFromRow } from "./rows";
import { clusterByMedian } from "./gutters";
import { appendAll, maxBottom, maxRight, maxValue, minValue, minX, minY, rightEdge, median } from "../shared/geometry";
import { collapseWhiteSpace, foldTypography, isBlankItem, joinLines } from "../shared/text-folding";
import { medianFontSize } from "./font-sizes";

/** Code columns of an impact-matrix sheet. */
export interface MatrixColumns {
  /** Typical right edge of the text column. */
  textRight: number;
  /** Ascending x positions of the code columns. */
  codeColXs: number[];
}

export const MATRIX_CODE_RE =
  /^(?:LTS|S|SU|NI|N\/A|N\.A\.|No Impact|Less than Significant|Significant(?: and Unavoidable)?|No Impact\.?|Potentially Significant)$/i;

/** Leaves out the bare "S" and "No Impact." so that one of these proves a sheet. */
export const MATRIX_CODE_STRICT_RE =
  /^(?:LTS|SU|NI|N\/A|N\.A\.|No Impact|Less than Significant|Significant(?: and Unavoidable)?|Potentially Significant)$/i;

export const isMatrixCode = (text: string): boolean => MATRIX_CODE_RE.test(text.trim());
export const isStrictMatrixCode = (text: string): boolean => MATRIX_CODE_STRICT_RE.test(text.trim());

const MIN_MATRIX_ITEMS = 30;
const MIN_MATRIX_ROWS = 8;
const CODE_AREA_START = 0.38;
const MIN_ROW_TEXT = 8;
const MIN_CODE_ROWS = 4;
const COLUMN_CLUSTER = 2;
const MIN_COLUMN_MEMBERS = 3;
const COLUMN_MEMBER_SHARE = 0.4;
const MIN_DOC_COLUMN_PAGES = 2;
const CODE_GAP = 3;
const MIN_TEXT_COLUMN = 0.18;
const CODE_AREA_MARGIN = 1.5;
const SPAN_MARGIN = 0.5;
const HEADER_ROW_GAP = 2.6;
const MAX_HEADER_TEXT = 90;
const MAX_HEADER_ROWS = 4;
const CONTINUATION_GAP = 2.2;
const SHORT_ROW = 60;
const MIN_HEADER_LETTERS = 4;

const byX = (items: readonly TextItem[]): TextItem[] => [...items].sort((a, b) => a.x - b.x);

function joinedText(items: readonly TextItem[]): string {
  return byX(items)
    .map((it) => it.str)
    .join(" ")
    .trim();
}

/** Short, upper-case text: a section title or a column head. */
function isShortUpperCase(items: readonly TextItem[]): boolean {
  const t = joinedText(items);
  return t.length <= SHORT_ROW && /[A-Z]/.test(t) && !/[a-z]/.test(t);
}

function isHeaderLike(items: readonly TextItem[]): boolean {
  return isShortUpperCase(items) && (joinedText(items).match(/[A-Za-z]/g)?.length ?? 0) >= MIN_HEADER_LETTERS;
}

/** Text of items that may span several rows: their lines joined as wrapped text. */
function wrappedText(items: readonly TextItem[], page: number): string {
  const texts = groupRows(items)
    .map((row) => lineFromRow(row, page)?.text)
    .filter((t): t is string => t !== undefined);
  return foldTypography(joinLines(texts));
}

interface Extent {
  yTop: number;
  yBot: number;
  x0: number;
  x1: number;
}

function extentOf(items: readonly TextItem[]): Extent {
  return {
    yTop: minY(items),
    yBot: maxBottom(items),
    x0: minX(items),
    x1: maxRight(items),
  };
}

/** Cells for the text column and each code column, spanning to the next column (the last to x1). */
function matrixCells(texts: readonly string[], x0: number, x1: number, codeColXs: readonly number[]): LineCell[] {
  const starts = [x0, ...codeColXs];
  return texts.map((text, k) => ({ text, x0: starts[k], x1: starts[k + 1] ?? x1 }));
}

function matrixLine(items: TextItem[], cellTexts: string[], codeColXs: readonly number[], page: number): Line | null {
  const ext = extentOf(items);
  const text = foldTypography(cellTexts.filter((t) => t !== "").join("\t"));
  if (text === "") return null;
  const fs = median(items.map((it) => it.fontSize)) || items[0].fontSize;
  return {
    page,
    ...ext,
    fontSize: fs,
    textFs: fs,
    text,
    cells: matrixCells(cellTexts, ext.x0, ext.x1, codeColXs),
    boldRatio: 0,
    monoRatio: 0,
    items,
    matrixRow: true,
  };
}

/** Medians of the clusters that enough rows (or pages) share, ascending. */
function sharedColumns(xs: readonly number[], tol: number, minMembers: number): number[] {
  return clusterByMedian(xs, tol)
    .filter((c) => c.length >= minMembers)
    .map((c) => median(c))
    .sort((a, b) => a - b);
}

export function pageMatrixColumns(items: readonly TextItem[], pageW: number): MatrixColumns | null {
  if (items.length < MIN_MATRIX_ITEMS) return null;
  const f = medianFontSize(items);
  const rows = groupRows(items);
  if (rows.length < MIN_MATRIX_ROWS) return null;
  const codeXs: number[] = [];
  const textRights: number[] = [];
  let recorded = 0;
  let strict = false;
  for (const row of rows) {
    const codes = row.filter((it) => it.x > CODE_AREA_START * pageW && isMatrixCode(it.str));
    if (codes.length === 0) continue;
    const a = minX(codes);
    const text = row.filter((it) => !codes.includes(it) && rightEdge(it) <= a + f);
    if (text.reduce((n, it) => n + it.str.trim().length, 0) < MIN_ROW_TEXT) continue;
    recorded++;
    appendAll(
      codeXs,
      codes.map((it) => it.x),
    );
    textRights.push(text.length > 0 ? maxRight(text) : 0);
    if (codes.some((it) => isStrictMatrixCode(it.str))) strict = true;
  }
  if (recorded < MIN_CODE_ROWS || !strict) return null;
  const codeColXs = sharedColumns(
    codeXs,
    COLUMN_CLUSTER * f,
    Math.max(MIN_COLUMN_MEMBERS, COLUMN_MEMBER_SHARE * recorded),
  );
  if (codeColXs.length === 0) return null;
  const textRight = median(textRights);
  const leftmost = minX(items);
  if (codeColXs[0] < textRight + CODE_GAP * f || textRight < leftmost + MIN_TEXT_COLUMN * pageW) return null;
  return { textRight, codeColXs };
}

export function detectDocMatrixColumns(pages: readonly PageRecord[]): MatrixColumns | null {
  const found = pages
    .map((p) =>
      pageMatrixColumns(
        p.items.filter((it) => !isBlankItem(it)),
        p.width,
      ),
    )
    .filter((m): m is MatrixColumns => m !== null);
  if (found.length < MIN_DOC_COLUMN_PAGES) return null;
  const f = medianFontSize(pages.flatMap((p) => p.items));
  const codeColXs = sharedColumns(
    found.flatMap((m) => m.codeColXs),
    COLUMN_CLUSTER * f,
    Math.max(MIN_DOC_COLUMN_PAGES, COLUMN_MEMBER_SHARE * found.length),
  );
  if (codeColXs.length === 0) return null;
  const textRight = median(found.map((m) => m.textRight));
  if (codeColXs[0] < textRight + CODE_GAP * f) return null;
  return { textRight, codeColXs };
}

/** One matrix row: the text column's items and, per code column, its codes. */
export function matrixRowLine(
  textItems: readonly TextItem[],
  codesByColumn: readonly (readonly TextItem[])[],
  codeColXs: readonly number[],
  page: number,
): Line | null {
  const codes = codesByColumn.flat();
  const items = [...textItems, ...codes];
  if (items.length === 0 || codeColXs.length === 0) return null;
  const f = medianFontSize(items);
  const u = codeColXs[0] - CODE_AREA_MARGIN * f;
  const notes: TextItem[][] = codeColXs.map(() => []);
  for (const it of textItems) {
    if (it.x < u) continue;
    let k = 0;
    codeColXs.forEach((cx, j) => {
      if (cx - CODE_AREA_MARGIN * f <= it.x) k = j;
    });
    notes[k].push(it);
  }
  const textCell = wrappedText(
    textItems.filter((it) => it.x < u),
    page,
  );
  const codeCells = codeColXs.map((_, j) => {
    const note = wrappedText(notes[j], page);
    const codeText = foldTypography(collapseWhiteSpace((codesByColumn[j] ?? []).map((it) => it.str).join(" ")));
    // A note beside a code (such as "with mitigation") stays in the cell rather than being lost.
    return collapseWhiteSpace(codeText + " " + note);
  });
  return matrixLine(items, [textCell, ...codeCells], codeColXs, page);
}

interface MatrixRow {
  items: TextItem[];
  codes: TextItem[];
  text: TextItem[];
  y: number;
}

/** Lines of an impact-matrix sheet, or null when the page is none. */
export function impactMatrixLines(
  page: PageRecord,
  items: readonly TextItem[],
  docColumns: MatrixColumns | null,
): Line[] | null {
  const cols = docColumns ?? pageMatrixColumns(items, page.width);
  if (!cols) return null;
  const f = medianFontSize(items);
  const xs = cols.codeColXs;
  const d = xs[0] - CODE_AREA_MARGIN * f;
  const isCodeItem = (it: TextItem) => it.x >= d && isMatrixCode(it.str);
  if (docColumns && !items.some(isCodeItem)) return null;

  const rows: MatrixRow[] = groupRows(items).map((row) => {
    const sorted = byX(row);
    return {
      items: sorted,
      codes: sorted.filter(isCodeItem),
      text: sorted.filter((it) => !isCodeItem(it)),
      y: median(sorted.map((it) => it.y)),
    };
  });
  const first = rows.findIndex((r) => r.codes.length > 0);
  const last = rows.length - 1 - [...rows].reverse().findIndex((r) => r.codes.length > 0);
  const spansCodeEdge = (it: TextItem) => it.x < d - SPAN_MARGIN * f && rightEdge(it) > d + SPAN_MARGIN * f;

  const header = first > 0 ? columnHeader(rows, first, cols, d, f, page.index) : null;
  const consumed = new Set(header?.rows ?? []);
  const headerTop = header ? minValue(header.rows) : -1;
  const sectionAfter = header ? maxValue(header.rows) : first;

  const out: Line[] = [];
  for (let r = 0; r < rows.length;) {
    const row = rows[r];
    if (consumed.has(r)) {
      if (r === headerTop && header) out.push(header.line);
      r++;
      continue;
    }
    if (row.codes.length === 0) {
      const line = lineFromRow(row.items, page.index);
      if (line) {
        if (isHeaderLike(row.items) && r < last && r > sectionAfter) {
          line.cells = [{ text: line.text, x0: line.x0, x1: line.x1 }];
          line.matrixRow = true;
        }
        out.push(line);
      }
      r++;
      continue;
    }
    // A wrapped description continues below its codes until a gap, a heading or the next codes.
    const text = [...row.text];
    let j = r + 1;
    while (
      j < rows.length &&
      !consumed.has(j) &&
      rows[j].codes.length === 0 &&
      rows[j].y - rows[j - 1].y <= CONTINUATION_GAP * f &&
      !rows[j].items.some(spansCodeEdge) &&
      !isShortUpperCase(rows[j].items)
    ) {
      appendAll(text, rows[j].items);
      j++;
    }
    const byColumn: TextItem[][] = xs.map(() => []);
    for (const c of row.codes) byColumn[nearestIndex(xs, c.x)].push(c);
    const line = matrixRowLine(text, byColumn, xs, page.index);
    if (line) out.push(line);
    r = j;
  }
  return out;
}

/**
 * Every code goes to its nearest column, so that a code never lands in two columns, nor in none
 * when it sits more than the column tolerance away.
 */
function nearestIndex(xs: readonly number[], x: number): number {
  let best = 0;
  xs.forEach((cx, k) => {
    if (Math.abs(cx - x) < Math.abs(xs[best] - x)) best = k;
  });
  return best;
}

/** The rows just above the first code row that head the columns, as one matrix-row line. */
function columnHeader(
  rows: readonly MatrixRow[],
  first: number,
  cols: MatrixColumns,
  d: number,
  f: number,
  page: number,
): { line: Line; rows: number[] } | null {
  const xs = cols.codeColXs;
  const mids = xs.slice(1).map((x, k) => (xs[k] + x) / 2);
  const columnOf = (it: TextItem): number | null => {
    if (it.x < d - SPAN_MARGIN * f && rightEdge(it) > d + SPAN_MARGIN * f) return null;
    const c = it.x + it.w / 2;
    return c < d ? 0 : 1 + mids.filter((m) => m <= c).length;
  };
  let taken: number[] = [];
  let refY = rows[first].y;
  for (let r = first - 1; r >= 0; r--) {
    const row = rows[r];
    if (refY - row.y > HEADER_ROW_GAP * f) break;
    refY = row.y;
    if (isHeaderLike(row.items)) continue;
    if (joinedText(row.items).length > MAX_HEADER_TEXT || row.items.some((it) => columnOf(it) === null)) break;
    if (taken.length === MAX_HEADER_ROWS) {
      taken = [];
      break;
    }
    taken.push(r);
  }
  if (taken.length === 0) return null;
  taken.reverse();
  const items = taken.flatMap((r) => rows[r].items);
  const columns = new Set(items.map(columnOf));
  const overCode = items.some((it) => xs.some((x) => it.x <= x && x <= rightEdge(it)));
  if (columns.size < 2 || !overCode) return null;
  const texts = [0, ...xs].map((_, k) =>
    wrappedText(
      items.filter((it) => columnOf(it) === k),
      page,
    ),
  );
  const line = matrixLine(items, texts, xs, page);
  return line ? { line, rows: taken } : null;
}

const MIN_LABEL_ROWS = 6;
const MIN_KEY_ROWS = 5;
const KEY_ROW_SHARE = 0.4;
const KEY_ALIGN = 0.6;
const VALUE_SHARE = 0.6;
const VALUE_ALIGN = 1.2;
const VALUE_CONTINUATION = 1.6;

interface KeyRow {
  items: TextItem[];
  /** Index (in x order) of the item holding 】. */
  close: number;
  keyX: number;
  valueX: number | null;
}

function keyRow(row: readonly TextItem[]): KeyRow | null {
  const items = byX(row);
  if (!items[0].str.trimStart().startsWith("【")) return null;
  const close = items.findIndex((it) => it.str.includes("】"));
  if (close < 0) return null;
  const value = items.slice(close + 1).find((it) => !isBlankItem(it));
  return { items, close, keyX: items[0].x, valueX: value ? value.x : null };
}

/** Whether the page is a sheet of 【key】 value rows with aligned keys and values. */
export function isKeyValueSheet(items: readonly TextItem[]): boolean {
  const rows = groupRows(items);
  if (rows.length < MIN_LABEL_ROWS) return false;
  const f = medianFontSize(items);
  const keys = rows.map(keyRow).filter((k): k is KeyRow => k !== null);
  if (keys.length < MIN_KEY_ROWS || keys.length < KEY_ROW_SHARE * rows.length) return false;
  const keyMid = median(keys.map((k) => k.keyX));
  if (keys.some((k) => Math.abs(k.keyX - keyMid) > KEY_ALIGN * f)) return false;
  const values = keys.map((k) => k.valueX).filter((v): v is number => v !== null);
  if (values.length < VALUE_SHARE * keys.length) return false;
  const valueMid = median(values);
  return values.every((v) => Math.abs(v - valueMid) <= VALUE_ALIGN * f);
}

/** Lines of a 【key】 label sheet: key and value as two cells, wrapped values joined with "<br>". */
export function keyValueSheetLines(page: PageRecord, items: readonly TextItem[]): Line[] {
  const rows = groupRows(items);
  const f = medianFontSize(items);
  const v = median(
    rows
      .map(keyRow)
      .map((k) => k?.valueX)
      .filter((x): x is number => x !== null && x !== undefined),
  );
  const out: Line[] = [];
  let open: Line | null = null;
  for (const row of rows) {
    const line = lineFromRow(row, page.index);
    if (!line) continue;
    const key = keyRow(row);
    if (key && key.valueX !== null) {
      const keyLine = lineFromRow(key.items.slice(0, key.close + 1), page.index);
      const valueLine = lineFromRow(
        key.items.slice(key.close + 1).filter((it) => !isBlankItem(it)),
        page.index,
      );
      if (keyLine && valueLine) {
        line.text = keyLine.text + " " + valueLine.text;
        line.cells = [
          { text: keyLine.text, x0: keyLine.x0, x1: keyLine.x1 },
          { text: valueLine.text, x0: valueLine.x0, x1: valueLine.x1 },
        ];
        line.matrixRow = true;
        out.push(line);
        open = line;
        continue;
      }
    }
    const startsKey = byX(row)[0].str.trimStart().startsWith("【");
    if (open && !startsKey && Math.abs(line.x0 - v) <= VALUE_CONTINUATION * f) {
      const value = open.cells[1];
      value.text += "<br>" + line.text;
      value.x1 = Math.max(value.x1, line.x1);
      open.text += " " + line.text;
      open.yBot = Math.max(open.yBot, line.yBot);
      continue;
    }
    open = null;
    out.push(line);
  }
  return out;
}
