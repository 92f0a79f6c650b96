// Tagged tables as Markdown pipe tables: banner rows, two-row headers, cells merged down a column,
// source and note rows, prose set in a table, and one table continued over several blocks.
import { charClass } from "../shared/scripts";
import type { StructNode } from "../extract/types";
import { maxOf, median } from "../shared/geometry";
import { splitStackedPercentBreakdown } from "../layout/side-by-side-tables";
import { collapseWhiteSpace } from "../shared/text-folding";
import type { MarkdownBlock } from "./types";
import { nodeBox, normalizeRole, structInlineMarkdown } from "./struct-nodes";
import { LAYOUT_PARAMS } from "../layout/params";
import { PERCENT_RE } from "../shared/patterns";

export const NOTE_ROW_RE = /^\s*(sources?|notes?)\b\s*[:.-]/i;
export const MERGED_CELLS_COMMENT = "<!-- vellix: merged cells expanded so each table row is self-contained -->";

const BANNER_MARGIN = 0.12;
const MAX_FILL_CHARS = 60;
const LONG_CELL_CHARS = 140;
const LONG_CELL_WORDS = 20;
const MIN_CUT_CELLS = 4;
const CUT_CELL_MAX_WORDS = 2;
const FULL_COLUMN_SHARE = 0.75;
const MAX_HEADER_CELL_CHARS = 40;
const MIN_BREAKDOWN_ROWS = 4;
const MIN_BREAKDOWN_SHARE = 0.6;

const HEADER_LETTER_RE = new RegExp(`[${charClass("basicLatin", "latinExtended", "cjkUnified")}]`);
const NUMBERS_ONLY_RE = /^[\d.,%$()+\-\s]*$/;
const LOWER_WORD_START_RE = /^[a-z]{2}/;
const SENTENCE_PUNCT_RE = /[,.;]/;
const RULE_LINE_RE = /^\s*\|?[\s:|-]*-{3,}[\s:|-]*$/;
const UNESCAPED_BAR_RE = /(?<!\\)\|/;

/** A cell as `renderTable` reads it; edges are NaN when the cell has no box. */
interface TableCell {
  text: string;
  x0: number;
  x1: number;
}

export interface TableSegment {
  kind: "banner" | "table";
  node: StructNode;
}

const roleOf = (n: StructNode) => normalizeRole(n.role);
const isCell = (n: StructNode) => roleOf(n) === "TH" || roleOf(n) === "TD";
const hasEdges = (c: TableCell) => Number.isFinite(c.x0) && Number.isFinite(c.x1);
const escapeBars = (s: string) => s.replaceAll("|", "\\|");
const unescapeBars = (s: string) => s.replaceAll("\\|", "|");
const pipeLine = (cells: readonly string[]) => `| ${cells.join(" | ")} |`;
const words = (s: string) => s.split(/\s+/).filter((w) => w !== "").length;

/** Whether a header cell reads as a label rather than a number. */
export function isHeaderCellText(text: string): boolean {
  return HEADER_LETTER_RE.test(text) && !NUMBERS_ONLY_RE.test(text);
}

function collect(
  node: StructNode,
  take: (n: StructNode) => boolean,
  stop: (n: StructNode) => boolean,
  out: StructNode[],
) {
  for (const c of node.children) {
    if (take(c)) out.push(c);
    if (!stop(c)) collect(c, take, stop, out);
  }
  return out;
}

/** The table's rows in document order, leaving nested tables alone. */
export function tableRowNodes(table: StructNode): StructNode[] {
  const isRow = (n: StructNode) => roleOf(n) === "TR";
  return collect(table, isRow, (n) => isRow(n) || roleOf(n) === "Table", []);
}

export function rowCellNodes(row: StructNode): StructNode[] {
  return collect(row, isCell, isCell, []);
}

/** The table cut at its banner rows (one header cell across the table); null when it has none. */
export function splitTableBanners(table: StructNode): TableSegment[] | null {
  const rows = tableRowNodes(table);
  const box = nodeBox(table);
  if (rows.length < 2 || !box || box[2] === 0) return null;
  const cells = rows.map(rowCellNodes);
  if (!cells.some((c) => c.length >= 2)) return null;
  const secondLefts = cells
    .filter((c) => c.length >= 2)
    .map((c) => nodeBox(c[1]))
    .filter((b) => b !== undefined)
    .map((b) => b[0]);
  if (secondLefts.length === 0) return null;
  const column2 = median(secondLefts);
  const m = BANNER_MARGIN * box[2];
  const isBanner = (rowCells: StructNode[]) => {
    if (rowCells.length !== 1 || roleOf(rowCells[0]) !== "TH") return false;
    const b = nodeBox(rowCells[0]);
    return b !== undefined && Math.abs(b[0] - box[0]) <= m && b[0] + b[2] >= column2 + m;
  };
  if (!cells.some(isBanner)) return null;
  const segments: TableSegment[] = [];
  let run: StructNode[] = [];
  const flush = () => {
    const texty = run.some((r) => rowCellNodes(r).some((c) => structInlineMarkdown(c).trim() !== ""));
    if (texty) segments.push({ kind: "table", node: { role: "Table", children: run } });
    run = [];
  };
  rows.forEach((row, i) => {
    if (!isBanner(cells[i])) {
      run.push(row);
      return;
    }
    flush();
    segments.push({ kind: "banner", node: cells[i][0] });
  });
  flush();
  return segments;
}

function readRows(table: StructNode): TableCell[][] {
  const rows = collect(
    table,
    (n) => roleOf(n) === "TR",
    () => false,
    [],
  );
  return rows.map((row) =>
    collect(row, isCell, (n) => isCell(n) || roleOf(n) === "TR", []).map((cell) => {
      const b = nodeBox(cell);
      return {
        text: collapseWhiteSpace(structInlineMarkdown(cell)),
        x0: b ? b[0] : NaN,
        x1: b ? b[0] + b[2] : NaN,
      };
    }),
  );
}

/** One header row in place of a row of group headers over a repeating row of sub-headers. */
export function flattenTwoLevelHeader(rows: TableCell[][], t: number): TableCell[][] {
  if (rows.length < 3) return rows;
  const first = rows[0].filter((c) => c.text !== "");
  const second = rows[1].filter((c) => c.text !== "" && hasEdges(c));
  if (first.length < 2 || second.length <= first.length || !first.every((c) => isHeaderCellText(c.text))) return rows;
  const n = second.length;
  let period = 0;
  for (let p = 1; p <= n / 2 && period === 0; p++) {
    if (n % p === 0 && second.every((c, i) => i < p || c.text === second[i - p].text)) period = p;
  }
  const groups = period > 0 ? n / period : 0;
  if (period <= 1 || groups < 2 || groups > first.length) return rows;
  const plain = first.slice(0, first.length - groups);
  const heads = first.slice(first.length - groups);
  if (plain.length + n !== t) return rows;
  const header = [
    ...plain,
    ...second.map((c, k) => ({ ...c, text: `${heads[Math.floor(k / period)].text} ${c.text}`.trim() })),
  ];
  return [header, ...rows.slice(2)];
}

/** Places a short row's cells under the template's columns; null when they do not fit one each. */
function seatRow(row: readonly TableCell[], template: readonly TableCell[]): string[] | null {
  const widths = template.map((c) => c.x1 - c.x0).filter((w) => w > 0);
  if (widths.length === 0) return null;
  const tol = median(widths) / 2;
  for (const side of ["x1", "x0"] as const) {
    const seats = new Map<number, string>();
    let ok = true;
    for (const cell of row) {
      const edge = cell[side];
      let best = -1;
      template.forEach((col, i) => {
        if (edge < col.x0 - tol || edge > col.x1 + tol) return;
        if (best < 0 || Math.abs(col[side] - edge) < Math.abs(template[best][side] - edge)) best = i;
      });
      if (best < 0 || seats.has(best)) {
        ok = false;
        break;
      }
      seats.set(best, cell.text);
    }
    if (ok) return template.map((_, i) => seats.get(i) ?? "");
  }
  return null;
}

/** Whether the table's cells read as running text rather than data. */
function isProseTable(grid: readonly (readonly string[])[], t: number): boolean {
  const cells: Array<{ text: string; col: number }> = [];
  grid.forEach((row) =>
    row.forEach((c, col) => {
      const text = unescapeBars(c).trim();
      if (text !== "") cells.push({ text, col });
    }),
  );
  const isLong = (s: string) => s.length >= LONG_CELL_CHARS || words(s) >= LONG_CELL_WORDS;
  if (t === 1) return cells.some((c) => isLong(c.text));
  if (cells.length >= MIN_CUT_CELLS) {
    const cut = cells.filter((c) => LOWER_WORD_START_RE.test(c.text) && words(c.text) <= CUT_CELL_MAX_WORDS).length;
    if (cut >= cells.length / 2 && cells.some((c) => SENTENCE_PUNCT_RE.test(c.text))) return true;
  }
  const long = cells.filter((c) => isLong(c.text));
  if (long.length < 2 || new Set(long.map((c) => c.col)).size < 2) return false;
  let fullColumns = 0;
  for (let col = 0; col < t; col++) {
    const filled = grid.filter((row) => (row[col] ?? "").trim() !== "").length;
    if (filled >= FULL_COLUMN_SHARE * grid.length) fullColumns++;
  }
  return fullColumns <= 1;
}

function renderGrid(grid: readonly (readonly string[])[]): string {
  const [head, ...body] = grid;
  return [pipeLine(head), pipeLine(head.map(() => "---")), ...body.map(pipeLine)].join("\n");
}

/** Fills a row's leading empty cells from the row above, where that one is short. */
function fillFromAbove(row: string[], above: readonly string[]): boolean {
  let filled = false;
  for (let i = 0; i < row.length && row[i].trim() === ""; i++) {
    const up = above[i] ?? "";
    if (up.trim() === "" || up.length > MAX_FILL_CHARS) continue;
    row[i] = up;
    filled = true;
  }
  return filled;
}

/**
 * The table as pipe tables with its notes, or null. A table that reads as prose gives null and,
 * with `proseOut`, one paragraph per row appended to it.
 */
export function renderTable(table: StructNode, proseOut?: string[]): string | null {
  let rows = readRows(table).filter((r) => r.length > 0);
  if (rows.length === 0 || !rows.some((r) => r.some((c) => c.text !== ""))) return null;
  const t = maxOf(rows, (r) => r.length);
  rows = flattenTwoLevelHeader(rows, t);

  const template = rows.find((r) => r.length === t && r.every(hasEdges));
  const short: boolean[] = [];
  const grid: string[][] = rows.map((r) => {
    short.push(r.length < t);
    const seated = r.length < t && template && r.every(hasEdges) ? seatRow(r, template) : null;
    const cells = seated ?? [...r.map((c) => c.text), ...Array<string>(t - r.length).fill("")];
    return cells.map(escapeBars);
  });

  let merged = false;
  for (let i = 1; i < grid.length; i++) {
    if (!short[i]) continue;
    let end = i;
    while (end + 1 < grid.length && short[end + 1]) end++;
    if (end > i) for (let k = i; k <= end; k++) merged = fillFromAbove(grid[k], grid[k - 1]) || merged;
    i = end;
  }

  const notes: string[] = [];
  while (grid.length > 2) {
    const filled = grid[grid.length - 1].filter((c) => c.trim() !== "");
    if (filled.length !== 1 || !NOTE_ROW_RE.test(unescapeBars(filled[0]))) break;
    notes.unshift(unescapeBars(filled[0]).trim());
    grid.pop();
  }

  if (isProseTable(grid, t)) {
    for (const r of rows) {
      const text = collapseWhiteSpace(r.map((c) => c.text).join(" "));
      if (text !== "") proseOut?.push(text);
    }
    return null;
  }

  let md = splitStackedPercentBreakdown(grid).map(renderGrid).join("\n\n");
  if (notes.length > 0) md += "\n\n" + notes.map((n) => `*${n}*`).join("\n");
  return merged ? `${MERGED_CELLS_COMMENT}\n\n${md}` : md;
}

const isPipeLine = (line: string) => line.trim().startsWith("|");
const isRuleLine = (line: string) => RULE_LINE_RE.test(line);

function pipeCells(line: string): string[] {
  let s = line.trim();
  if (s.startsWith("|")) s = s.slice(1);
  if (s.endsWith("|") && !s.endsWith("\\|")) s = s.slice(0, -1);
  return s.split(UNESCAPED_BAR_RE).map((c) => c.trim());
}

function percentOf(cells: readonly string[]): number | null {
  const m = PERCENT_RE.exec(cells[cells.length - 1] ?? "");
  return m ? Number(m[1]) : null;
}

const closesBreakdown = (cells: readonly string[]) => {
  const p = percentOf(cells);
  return p !== null && p >= LAYOUT_PARAMS.closingPercentMin && p <= LAYOUT_PARAMS.closingPercentMax;
};

/** A table block's Markdown cut around one run of pipe lines. */
interface TableParts {
  before: string[];
  pipes: string[];
  after: string[];
}

/** Cuts around the first (`last` false) or the last run of pipe lines. */
function cutAtPipeRun(md: string, last: boolean): TableParts | null {
  const lines = md.split("\n");
  const starts = lines
    .map((l, i) => (isPipeLine(l) && (i === 0 || !isPipeLine(lines[i - 1])) ? i : -1))
    .filter((i) => i >= 0);
  if (starts.length === 0) return null;
  const start = last ? starts[starts.length - 1] : starts[0];
  let end = start;
  while (end < lines.length && isPipeLine(lines[end])) end++;
  return { before: lines.slice(0, start), pipes: lines.slice(start, end), after: lines.slice(end) };
}

const trimBlankEdges = (lines: readonly string[]) => {
  let a = 0;
  let b = lines.length;
  while (a < b && lines[a].trim() === "") a++;
  while (b > a && lines[b - 1].trim() === "") b--;
  return lines.slice(a, b);
};

/** The earlier table's text before its last part, that part's new lines, then every other line. */
function assemble(earlier: TableParts, table: readonly string[], later: TableParts): string {
  const head = earlier.before.length > 0 ? earlier.before.join("\n") + "\n" : "";
  const rest = [earlier.after, later.before, later.after].map(trimBlankEdges).filter((p) => p.length > 0);
  return head + [table.join("\n"), ...rest.map((p) => p.join("\n"))].join("\n\n");
}

function mergeSameHeader(earlier: TableParts, later: TableParts): string[] | null {
  const head = earlier.pipes[0].trim();
  if (head !== later.pipes[0].trim() || pipeCells(head).length < 2) return null;
  const skip = later.pipes.length > 1 && isRuleLine(later.pipes[1]) ? 2 : 1;
  const appended = later.pipes.slice(skip);
  const table = [...earlier.pipes];
  if (appended.length > 0) {
    const first = pipeCells(appended[0]);
    const lastRow = pipeCells(table[table.length - 1]);
    const continues =
      table.length > 1 &&
      !isRuleLine(table[table.length - 1]) &&
      first[0] === "" &&
      first.some((c) => c !== "") &&
      first.length === lastRow.length;
    if (continues) {
      table[table.length - 1] = pipeLine(lastRow.map((c, i) => [c, first[i]].filter((s) => s !== "").join(" ")));
      appended.shift();
    }
  }
  return [...table, ...appended];
}

function mergeBrokenHeader(earlier: TableParts, later: TableParts): string[] | null {
  const e = pipeCells(earlier.pipes[0]);
  const l = pipeCells(later.pipes[0]);
  if (e.length !== l.length || e.length < 2) return null;
  if (!e.every((c) => c !== "" && c.length <= MAX_HEADER_CELL_CHARS)) return null;
  const laterIsData = l.some((c) => c === "" || c.length > MAX_HEADER_CELL_CHARS);
  const body = earlier.pipes
    .slice(1)
    .filter((p) => !isRuleLine(p))
    .map(pipeCells)
    .filter((c) => c.length === e.length);
  const withPercent = body.filter((c) => percentOf(c) !== null);
  const unfinished =
    body.length >= MIN_BREAKDOWN_ROWS &&
    withPercent.length >= MIN_BREAKDOWN_SHARE * body.length &&
    !body.some(closesBreakdown);
  const laterCloses = later.pipes.some((p) => !isRuleLine(p) && closesBreakdown(pipeCells(p)));
  if (!laterIsData && !(unfinished && laterCloses)) return null;

  const lines = [...earlier.pipes, ...later.pipes.filter((p) => !isRuleLine(p))];
  const rows = lines.map((p) => (isRuleLine(p) ? null : pipeCells(p)));
  for (let i = earlier.pipes.length; i < rows.length; i++) {
    const row = rows[i] as string[];
    const above = rows
      .slice(0, i)
      .reverse()
      .find((r) => r !== null);
    if (above && row.length === e.length && !closesBreakdown(row)) fillFromAbove(row, above);
  }
  const grid = rows.filter((r) => r !== null);
  const parts = splitStackedPercentBreakdown(grid);
  if (parts.length >= 2) return parts.map(renderGrid).join("\n\n").split("\n");
  return lines.map((p, i) => (isRuleLine(p) ? p : pipeLine(rows[i] as string[])));
}

/** One table where a table block goes on in the next one: the same header, or a broken one. */
export function mergeContinuedTables(blocks: readonly MarkdownBlock[]): MarkdownBlock[] {
  const out: MarkdownBlock[] = [];
  for (const block of blocks) {
    const prev = out[out.length - 1];
    if (block.type === "table" && prev?.type === "table" && block.page >= prev.page) {
      // Only the earlier block's last table can go on in the next block.
      const earlier = cutAtPipeRun(prev.md, true);
      const later = cutAtPipeRun(block.md, false);
      const table = earlier && later ? (mergeSameHeader(earlier, later) ?? mergeBrokenHeader(earlier, later)) : null;
      if (earlier && later && table) {
        out[out.length - 1] = { ...prev, md: assemble(earlier, table, later) };
        continue;
      }
    }
    out.push(block);
  }
  return out;
}
