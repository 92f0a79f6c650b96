// Page furniture: running headers and footers, page labels, small repeated marks, margin rails and
// vertical side texts. It is taken out of the body and shown in an appendix, never deleted.
import type { PageRecord, TextItem, VerticalTextItem } from "../extract/types";
import { groupRows, rowBlocks } from "./rows";
import {
  appendAll,
  baseline,
  maxRight,
  maxValue,
  median,
  minValue,
  minX,
  rangeOf,
  type Rect,
} from "../shared/geometry";
import { fontSizeOr10 } from "../shared/params";
import { EXTRACT_PARAMS } from "../extract/params";
import { verticalRunBox } from "../extract/sideways-pages";
import { charClass } from "../shared/scripts";
import { groupCover } from "./sample-cover";
import { collapseWhiteSpace, foldTypography, isBlankItem } from "../shared/text-folding";
import { medianFontSize } from "./font-sizes";
import { LAYOUT_PARAMS } from "./params";
import { isPageDigit, PAGE_DIGIT_RUN_RE, pageDigitsValue, romanPageValue } from "../shared/patterns";

export interface FurnitureGroup {
  kind: "header" | "footer";
  pages: number[];
  /** Distinct texts, as the appendix shows them. */
  texts: string[];
}

export interface FurnitureCandidate<R = unknown> {
  /** The caller's handle of the thing to remove. */
  ref: R;
  key: string;
  /** Starts with "t" for the top edge; anything else is the bottom edge. */
  side: string;
  /** Distance in points from that page edge. */
  dist: number;
  text: string;
  page: number;
  forceRemove?: true;
}

/** What the block stage reads of a Markdown block. */
export interface FurnitureBlock {
  type: string;
  md: string;
  page: number;
  rect: Rect;
}

/** pt: the edge distances of one running header or footer differ by at most this over its pages. */
const FURNITURE_EDGE_TOL = 14;

export const APPENDIX_RULE = "---";
export const APPENDIX_TITLE = "Repeated content (headers / footers / watermarks)";
export const APPENDIX_NOTE =
  "> The following appeared on most pages and was moved out of the body to keep reading order clean — kept here, not deleted.";

// Running rows.
const MIN_DOC_PAGES = 3;
const RUN_LENGTH = 3;
const ROMAN_RUN_LENGTH = 2;
const EDGE_BAND = 0.15;
// A short document's lone page number may stand further in: TeX's letter-paper layout printed on
// A4 sets it a fifth of the page above the foot.
const LONE_NUMBER_BAND = 0.2;
// Edge rows: the items this close to the page's first (last) item top, in font sizes.
const EDGE_ROW_TOL_FS = 0.6;
const ROW_CLEARANCE_FS = 1.5;
// × the number's size: text beside a page number on its baseline within this is the number's row.
const NUMBER_BASELINE_TOL_FS = 0.25;
/** The hash of a row of digits alone, which every page number in digits has. */
const LONE_NUMBER_HASH = furnitureHash("");
const EDGE_ROW_MAX_ITEMS = 4;
// A row set this many times larger (or smaller) than its text's usual size elsewhere counts towards
// the repeats but stays: a title on its title page that later pages carry small as their running head.
const ROW_SIZE_RATIO = 1.3;
// A page number at one end of a running head stands this far (× size) from the head's text.
const HEAD_NUMBER_GAP_FS = 3;
// Small repeated items, and large ones printed over the text (× the page's text size).
const SMALL_ITEM_FS = 0.85;
/** × its size: the gap to the next item on its row within which an item is a piece of a line. */
const ROW_NEIGHBOUR_FS = 2.5;
const WATERMARK_MIN_FS = 3;
const SMALL_KEY_X_STEP = 20;
// A small item's key keeps capitals, digits and CJK unified ideographs only.
const SMALL_KEY_STRIP_RE = new RegExp(`[^A-Z0-9${charClass("cjkUnified")}]`, "g");
const SMALL_KEY_Y_STEP = 12;
// Margin rails.
const RAIL_MIN_PAGE_ITEMS = 60;
const RAIL_MIN_ROWS = 8;
const RAIL_MIN_COVERAGE = 8;
const RAIL_BODY_COVERAGE = 0.12;
const RAIL_MIN_ITEMS = 15;
const RAIL_MIN_Y_SPAN = 0.4;
const RAIL_MAX_X_EXTENT = 0.18;
const RAIL_MIN_LETTER_SHARE = 0.6;
const RAIL_MAX_MEAN_LEN = 4;
const RAIL_MAX_PAIRED_SHARE = 0.5;
const RAIL_SHARED_BASELINE_FS = 0.15;
// Rotated text in the body: horizontal text this close above or below it, in its font sizes.
const BODY_VERTICAL_NEAR_FS = 2;
// Turned runs of one line have origins this close across the page, in font sizes.
const VERTICAL_LINE_TOL_FS = 0.5;
// Block stage.
const MIN_DEDUPE_BLOCKS = 6;
/** Share of the pages from its first to its last that a running text stands on at the least. */
const RUNNING_MIN_SHARE = 0.25;
const FIRST_BLOCK_TOP_TOL = 1;

/**
 * 32-bit hash of a text that ignores spaces and digits, so "Page 3" and "Page 12" hash alike; the
 * digits are those page numbers are written in (Arabic and Persian pages number in their own).
 */
export function furnitureHash(text: string): number {
  let h = 0;
  for (const ch of text) {
    if (ch === " " || ch === "\u00A0" || isPageDigit(ch)) continue;
    h = (Math.imul(h, 31) + ch.charCodeAt(0)) | 0;
  }
  return h;
}

const HEADING_MARK_RE = /^#{1,6}\s+/;
const LINK_RE = /\[([^\]]*)\]\([^)]*\)/g;
const TAG_RE = /<[^>]*>/g;
const INLINE_MARK_RE = /[*_`>]/g;

function stripInlineMarkup(text: string): string {
  return text.replace(LINK_RE, "$1").replace(TAG_RE, "").replace(INLINE_MARK_RE, "");
}

/** A block's text without heading marks, code fences, links, tags and emphasis marks. */
export function blockPlainText(block: Pick<FurnitureBlock, "md">): string {
  const md = block.md.replace(HEADING_MARK_RE, "").replace(/^```/, "").replace(/```$/, "");
  return stripInlineMarkup(md);
}

/** Grouping key: folded, lower case, without digits, white space collapsed. */
export function furnitureTextKey(text: string): string {
  return collapseWhiteSpace(foldTypography(text).toLowerCase().replace(PAGE_DIGIT_RUN_RE, ""));
}

export function blockFurnitureKey(block: Pick<FurnitureBlock, "md">): string {
  return furnitureTextKey(blockPlainText(block));
}

/** Like the furniture key but with digits kept. */
export function blockExactKey(block: Pick<FurnitureBlock, "md">): string {
  return collapseWhiteSpace(blockPlainText(block).normalize("NFKC").toLowerCase());
}

export function furnitureDisplayText(text: string): string {
  return collapseWhiteSpace(foldTypography(stripInlineMarkup(text.replace(HEADING_MARK_RE, ""))));
}

/** Collects groups by key in order of first appearance, with distinct pages and texts. */
class GroupCollector {
  private readonly groups = new Map<string, FurnitureGroup>();

  add(key: string, kind: FurnitureGroup["kind"], page: number, text: string): void {
    let g = this.groups.get(key);
    if (!g) {
      g = { kind, pages: [], texts: [] };
      this.groups.set(key, g);
    }
    if (!g.pages.includes(page)) g.pages.push(page);
    if (text !== "" && !g.texts.includes(text)) g.texts.push(text);
  }

  list(): FurnitureGroup[] {
    return [...this.groups.values()];
  }
}

interface EdgeRows {
  page: PageRecord;
  items: TextItem[];
  top: TextItem[];
  bottom: TextItem[];
  topHash: number;
  bottomHash: number;
  topSize: number;
  bottomSize: number;
  topEdge: boolean;
  bottomEdge: boolean;
  /** Small items by their position's key, each with the items beside it on its row. */
  small: { item: TextItem; key: string; beside: TextItem[] }[];
  /** Items far larger than the text that are drawn across it. */
  large: { item: TextItem; key: string }[];
}

/** Whether other text lies inside the item's box: the item is printed over it (a watermark). */
function drawnAcrossText(it: TextItem, items: readonly TextItem[]): boolean {
  return items.some((o) => o !== it && o.x < it.x + it.w && o.x + o.w > it.x && o.y < it.y + it.h && o.y + o.h > it.y);
}

/**
 * For each item, the items on its row within a word's reach either side: with them it is a piece
 * of a line. Items are looked up by their rows' middles, a point apart, so a page of many items
 * stays cheap.
 */
function rowNeighbours(items: readonly TextItem[]): (it: TextItem) => TextItem[] {
  const byMiddle = new Map<number, TextItem[]>();
  for (const it of items) {
    const key = Math.round(it.y + it.h / 2);
    const list = byMiddle.get(key);
    if (list) list.push(it);
    else byMiddle.set(key, [it]);
  }
  return (it) => {
    const middle = it.y + it.h / 2;
    const reach = ROW_NEIGHBOUR_FS * fontSizeOr10(it.fontSize);
    const out: TextItem[] = [];
    for (let k = Math.floor(middle - it.h / 2); k <= Math.ceil(middle + it.h / 2); k++) {
      for (const o of byMiddle.get(k) ?? []) {
        if (o === it || Math.abs(o.y + o.h / 2 - middle) > it.h / 2) continue;
        if (o.x < it.x + it.w + reach && o.x + o.w > it.x - reach) out.push(o);
      }
    }
    return out;
  };
}

function rowHash(row: readonly TextItem[]): number {
  return furnitureHash(row.map((it) => it.str.toUpperCase()).join(""));
}

function rowText(row: readonly TextItem[]): string {
  const sorted = [...row].sort((a, b) => a.x - b.x);
  return collapseWhiteSpace(foldTypography(sorted.map((it) => it.str).join(" ")));
}

function smallItemKey(item: TextItem): string {
  const alnum = item.str.toUpperCase().replace(SMALL_KEY_STRIP_RE, "");
  if (alnum === "") return "";
  return `${Math.round(item.x / SMALL_KEY_X_STEP)}|${Math.round(item.y / SMALL_KEY_Y_STEP)}|${alnum}`;
}

function edgeRowsOf(page: PageRecord, band = EDGE_BAND): EdgeRows | null {
  const items = page.items.filter((it) => !isBlankItem(it));
  if (items.length === 0) return null;
  const fs = medianFontSize(items);
  const [minY, maxY] = rangeOf(items.map((it) => it.y));
  const tol = EDGE_ROW_TOL_FS * fs;
  const top = items.filter((it) => it.y - minY <= tol);
  const bottom = items.filter((it) => maxY - it.y <= tol);
  const middle = items.filter((it) => it.y - minY > tol && maxY - it.y > tol);
  // The white between an edge row and the text next to it: a larger first line's top stands
  // higher over its baseline, so the rows' tops alone would bring it nearer.
  const middleTop = minValue(middle.map((it) => it.y));
  const middleBottom = maxValue(middle.map((it) => it.y + it.h));
  const clearance = (ROW_CLEARANCE_FS - 1) * fs;
  const topEdge =
    top.length <= EDGE_ROW_MAX_ITEMS &&
    minY <= band * page.height &&
    (middle.length === 0 || middleTop - maxValue(top.map((it) => it.y + it.h)) >= clearance);
  const bottomEdge =
    bottom.length <= EDGE_ROW_MAX_ITEMS &&
    maxY >= (1 - band) * page.height &&
    (middle.length === 0 || maxY - middleBottom >= clearance);
  const neighbours = rowNeighbours(items);
  const small = items
    .filter((it) => it.fontSize <= SMALL_ITEM_FS * fs)
    .map((item) => ({ item, key: smallItemKey(item), beside: neighbours(item) }))
    .filter((s) => s.key !== "");
  const large = items
    .filter((it) => it.fontSize >= WATERMARK_MIN_FS * fs && drawnAcrossText(it, items))
    .map((item) => ({ item, key: smallItemKey(item) }))
    .filter((s) => s.key !== "");
  return {
    page,
    items,
    top,
    bottom,
    topEdge,
    bottomEdge,
    small,
    large,
    topHash: rowHash(top),
    bottomHash: rowHash(bottom),
    topSize: medianFontSize(top),
    bottomSize: medianFontSize(bottom),
  };
}

function countPages(map: Map<number | string, Set<number>>, key: number | string, page: number): void {
  let s = map.get(key);
  if (!s) map.set(key, (s = new Set()));
  s.add(page);
}

function hasRun(pages: Set<number> | undefined, length: number): boolean {
  if (!pages) return false;
  for (const p of pages) {
    let n = 1;
    while (n < length && pages.has(p + n)) n++;
    if (n >= length) return true;
  }
  return false;
}

/**
 * The printed number less the page's index, when the page's top (bottom) edge row is a number
 * alone, set apart from the page's other text.
 */
function pageNumberOffset(r: EdgeRows, side: "top" | "bottom"): string | undefined {
  const row = side === "top" ? r.top : r.bottom;
  const edge = side === "top" ? r.topEdge : r.bottomEdge;
  if (!edge || r.items.length <= row.length) return undefined;
  const n = edgeRowNumber(row);
  // Front matter counts in Roman numerals, the body from 1 again: two counts apart.
  return n === undefined ? undefined : `${n.roman ? "r" : ""}${n.value - r.page.index}`;
}

function pageNumberValue(text: string): { value: number; roman: boolean } | undefined {
  const t = text.trim();
  const value = pageDigitsValue(t);
  if (value !== undefined) return { value, roman: false };
  const roman = romanPageValue(t);
  return roman === undefined ? undefined : { value: roman, roman: true };
}

/**
 * The number an edge row holds alone, or at one of its ends far from the row's other text (a
 * running head that carries the page's number: "Chapter 1: Obtaining R    2").
 */
function edgeRowNumber(row: readonly TextItem[]): { value: number; roman: boolean; item: TextItem } | undefined {
  const valueOf = (item: TextItem) => {
    const v = pageNumberValue(item.str);
    return v === undefined ? undefined : { ...v, item };
  };
  if (row.length === 1) return valueOf(row[0]);
  const sorted = [...row].sort((a, b) => a.x - b.x);
  const [first, second] = sorted;
  const last = sorted[sorted.length - 1];
  const apart = (gap: number, it: TextItem) => gap >= HEAD_NUMBER_GAP_FS * it.fontSize;
  const lastValue = valueOf(last);
  if (lastValue !== undefined && apart(last.x - maxRight(sorted.slice(0, -1)), last)) return lastValue;
  const firstValue = valueOf(first);
  if (firstValue !== undefined && apart(second.x - (first.x + first.w), first)) return firstValue;
  return undefined;
}

/**
 * What of an edge row taken for its page number leaves the page: the number, and the text on the
 * number's baseline beside it (a running head that carries the number). A line of the page's own
 * that only comes level with the number (a footnote's last line, set smaller and higher) stays.
 */
function numberRowItems(row: readonly TextItem[]): readonly TextItem[] {
  const n = edgeRowNumber(row);
  if (n === undefined) return row;
  const baseline = (it: TextItem): number => it.y + it.h;
  const tol = NUMBER_BASELINE_TOL_FS * n.item.fontSize;
  return row.filter((it) => Math.abs(baseline(it) - baseline(n.item)) <= tol);
}

/** The pages whose top (bottom) edge number stands at each offset from the page's index. */
function pageNumberOffsets(rows: readonly (EdgeRows | null)[], side: "top" | "bottom"): Map<string, Set<number>> {
  const out = new Map<string, Set<number>>();
  for (const r of rows) {
    const offset = r ? pageNumberOffset(r, side) : undefined;
    if (r && offset !== undefined) countPages(out, offset, r.page.index);
  }
  return out;
}

/** The pages' top (bottom) rows set near the usual size of the rows with the same text. */
function rowsOfUsualSize(rows: readonly (EdgeRows | null)[], side: "top" | "bottom"): Set<EdgeRows> {
  const sizes = new Map<number, number[]>();
  for (const r of rows) {
    if (!r) continue;
    const hash = side === "top" ? r.topHash : r.bottomHash;
    let list = sizes.get(hash);
    if (!list) sizes.set(hash, (list = []));
    list.push(side === "top" ? r.topSize : r.bottomSize);
  }
  const fits = new Set<EdgeRows>();
  for (const r of rows) {
    if (!r) continue;
    const usual = median(sizes.get(side === "top" ? r.topHash : r.bottomHash) ?? []);
    const size = side === "top" ? r.topSize : r.bottomSize;
    if (size <= usual * ROW_SIZE_RATIO && size * ROW_SIZE_RATIO >= usual) fits.add(r);
  }
  return fits;
}

/** Removes the items it finds from each page's `items`: repeated first and last rows and small repeated items. */
export function detectRunningHeaders(pages: PageRecord[]): FurnitureGroup[] {
  const n = pages.length;
  if (n < MIN_DOC_PAGES) return detectLonePageNumbers(pages);
  // Both thresholds follow the document's length: a fixed count would take ordinary body text
  // (a superscript at the same spot on three of several hundred pages) for furniture.
  const threshold = Math.max(MIN_DOC_PAGES, Math.floor((2 * n) / 3));

  const rows = pages.map((p) => edgeRowsOf(p));
  const topFits = rowsOfUsualSize(rows, "top");
  const bottomFits = rowsOfUsualSize(rows, "bottom");
  const topPages = new Map<number, Set<number>>();
  const bottomPages = new Map<number, Set<number>>();
  const topEdgePages = new Map<number, Set<number>>();
  const bottomEdgePages = new Map<number, Set<number>>();
  const smallPages = new Map<string, Set<number>>();
  const largePages = new Map<string, Set<number>>();
  for (const r of rows) {
    if (!r) continue;
    const p = r.page.index;
    countPages(topPages, r.topHash, p);
    countPages(bottomPages, r.bottomHash, p);
    if (r.topEdge) countPages(topEdgePages, r.topHash, p);
    if (r.bottomEdge) countPages(bottomEdgePages, r.bottomHash, p);
    for (const s of r.small) countPages(smallPages, s.key, p);
    for (const l of r.large) countPages(largePages, l.key, p);
  }

  const isRunning = (hash: number, edge: boolean, all: typeof topPages, edges: typeof topPages) =>
    (all.get(hash)?.size ?? 0) >= threshold || (edge && hasRun(edges.get(hash), RUN_LENGTH));
  // A number alone at a page's edge that counts on with the pages, as on enough other pages, is
  // the page's number, however few pages carry it there (chapter openings number at the foot).
  const topNumbers = pageNumberOffsets(rows, "top");
  const bottomNumbers = pageNumberOffsets(rows, "bottom");
  // A number alone at one edge also counts on with the numbers the other pages carry at the
  // other edge: a first page numbered at its foot, the rest at their heads.
  const isPageNumber = (r: EdgeRows, side: "top" | "bottom"): boolean => {
    const [own, other] = side === "top" ? [topNumbers, bottomNumbers] : [bottomNumbers, topNumbers];
    const row = side === "top" ? r.top : r.bottom;
    return countsOnWithPages(r, side, own) || (row.length === 1 && countsOnWithPages(r, side, other));
  };

  const groups = new GroupCollector();
  const prunedTop = new Set<PageRecord>();
  const prunedBottom = new Set<PageRecord>();
  for (const r of rows) {
    if (!r) continue;
    const p = r.page.index;
    const found = new Set<TextItem>();
    const take = (row: readonly TextItem[], side: "t" | "b", hash: number, running: boolean) => {
      const taken = running ? row : numberRowItems(row);
      taken.forEach((it) => found.add(it));
      // Page numbers alone make one group, Roman ones of the front matter with the rest.
      const lone = taken.length === 1 && pageNumberValue(taken[0].str) !== undefined;
      const key = lone ? LONE_NUMBER_HASH : taken === row ? hash : rowHash(taken);
      groups.add(`${side}${key}`, side === "t" ? "header" : "footer", p, rowText(taken));
    };
    const topRunning = topFits.has(r) && isRunning(r.topHash, r.topEdge, topPages, topEdgePages);
    if (topRunning || isPageNumber(r, "top")) {
      take(r.top, "t", r.topHash, topRunning);
      prunedTop.add(r.page);
    }
    const bottomRunning = bottomFits.has(r) && isRunning(r.bottomHash, r.bottomEdge, bottomPages, bottomEdgePages);
    if (bottomRunning || isPageNumber(r, "bottom")) {
      take(r.bottom, "b", r.bottomHash, bottomRunning);
      prunedBottom.add(r.page);
    }
    const repeats = (s: { key: string }): boolean => (smallPages.get(s.key)?.size ?? 0) >= threshold;
    const repeating = new Set(r.small.filter(repeats).map((s) => s.item));
    for (const s of r.small) {
      // An item already taken with its row is listed once, under the row; a piece of a line
      // whose other pieces do not repeat with it (a value after its label, a cell of a table's
      // head row) is the line's.
      if (found.has(s.item) || !repeating.has(s.item) || s.beside.some((o) => !repeating.has(o) && !found.has(o)))
        continue;
      found.add(s.item);
      groups.add(`rh${s.key}`, "header", p, s.item.str.trim());
    }
    for (const l of r.large) {
      if (found.has(l.item) || (largePages.get(l.key)?.size ?? 0) < threshold) continue;
      found.add(l.item);
      groups.add(`wm${l.key}`, "header", p, l.item.str.trim());
    }
    if (found.size > 0) r.page.items = r.page.items.filter((it) => !found.has(it));
  }
  innerPageNumbers(pages, prunedTop, prunedBottom, groups);
  return groups.list();
}

/**
 * A page's number may stand in a row of its own inside a running head or foot (a slide's number
 * over its navigation bar): once the running row is gone, it is the edge row, and it counts on with
 * the pages as on enough other pages. Removes the numbers it finds from `items`.
 */
function innerPageNumbers(
  pages: readonly PageRecord[],
  prunedTop: ReadonlySet<PageRecord>,
  prunedBottom: ReadonlySet<PageRecord>,
  groups: GroupCollector,
): void {
  for (const side of ["top", "bottom"] as const) {
    const top = side === "top";
    const rows = pages.map((p) => ((top ? prunedTop : prunedBottom).has(p) ? edgeRowsOf(p) : null));
    const offsets = pageNumberOffsets(rows, side);
    for (const r of rows) {
      if (!r || !countsOnWithPages(r, side, offsets)) continue;
      const row = top ? r.top : r.bottom;
      groups.add(
        `${top ? "t" : "b"}${top ? r.topHash : r.bottomHash}`,
        top ? "header" : "footer",
        r.page.index,
        rowText(row),
      );
      r.page.items = r.page.items.filter((it) => !row.includes(it));
    }
  }
}

/** Whether the row's edge number stands at an offset from the page's index that enough pages share. */
function countsOnWithPages(r: EdgeRows, side: "top" | "bottom", offsets: ReadonlyMap<string, Set<number>>): boolean {
  const offset = pageNumberOffset(r, side);
  if (offset === undefined) return false;
  const pages = offsets.get(offset)?.size ?? 0;
  if (pages >= RUN_LENGTH) return true;
  // Front matter is often short (two pages of contents, "i" and "ii"): its Roman count is the
  // pages' numbers where the body's pages carry theirs at the same edge.
  return (
    offset.startsWith("r") &&
    pages >= ROMAN_RUN_LENGTH &&
    [...offsets].some(([o, ps]) => !o.startsWith("r") && ps.size >= RUN_LENGTH)
  );
}

/**
 * In a document too short for repetition to show, a page's own number standing alone at its top
 * or bottom edge is still furniture by place and form (the "1" under a one-page print); any other
 * edge row stays in the body. Removes the numbers it finds from `items`.
 */
function detectLonePageNumbers(pages: PageRecord[]): FurnitureGroup[] {
  const groups = new GroupCollector();
  for (const r of pages.map((p) => edgeRowsOf(p, LONE_NUMBER_BAND))) {
    if (!r) continue;
    const own = String(r.page.index);
    const lone = (row: TextItem[], edge: boolean) =>
      edge && row.length === 1 && row[0].str.trim() === own && r.items.length > 1;
    let found: TextItem | undefined;
    if (lone(r.bottom, r.bottomEdge)) {
      found = r.bottom[0];
      groups.add(`b${r.bottomHash}`, "footer", r.page.index, own);
    } else if (lone(r.top, r.topEdge)) {
      found = r.top[0];
      groups.add(`t${r.topHash}`, "header", r.page.index, own);
    }
    if (found) r.page.items = r.page.items.filter((it) => it !== found);
  }
  return groups.list();
}

const RAIL_LETTER_RE = new RegExp(`[${charClass("basicLatin", "latinExtended")}]`, "g");
const ASCII_DIGITS_RE = /\d/g;

/**
 * A rail's tabs stand one to a row, and nothing else on the page lies further out on its side: a
 * column of a table or the end of a formula beside the body's widest run has other items on its
 * rows or beyond it.
 */
function standsAlone(side: readonly TextItem[], items: readonly TextItem[], right: boolean): boolean {
  if (groupRows(side).some((row) => row.length > 1)) return false;
  const own = new Set(side);
  const others = items.filter((it) => !own.has(it));
  return right ? maxRight(others) <= minX(side) : minX(others) >= maxRight(side);
}

function isRail(side: readonly TextItem[], page: PageRecord, items: readonly TextItem[], right: boolean): boolean {
  if (side.length < RAIL_MIN_ITEMS) return false;
  const [y0, y1] = rangeOf(side.map((it) => it.y));
  if (y1 - y0 < RAIL_MIN_Y_SPAN * page.height) return false;
  const x0 = minX(side);
  const x1 = maxRight(side);
  if (x1 - x0 > RAIL_MAX_X_EXTENT * page.width) return false;
  const joined = side.map((it) => it.str).join("");
  const letters = joined.match(RAIL_LETTER_RE)?.length ?? 0;
  const digits = joined.match(ASCII_DIGITS_RE)?.length ?? 0;
  if (letters + digits === 0 || letters < RAIL_MIN_LETTER_SHARE * (letters + digits)) return false;
  const meanLen = side.reduce((sum, it) => sum + it.str.replace(/\s/g, "").length, 0) / side.length;
  return meanLen < RAIL_MAX_MEAN_LEN && standsAlone(side, items, right) && !termsOfList(side, items);
}

/**
 * A list's column of terms (a nomenclature's abbreviations and symbols) stands beside the body as
 * a rail does, but each term sits on the baseline of its meaning; a rail's tabs keep their own pitch.
 */
function termsOfList(side: readonly TextItem[], items: readonly TextItem[]): boolean {
  const own = new Set(side);
  const others = items.filter((it) => !own.has(it));
  const paired = side.filter((t) =>
    others.some((it) => Math.abs(baseline(it) - baseline(t)) <= RAIL_SHARED_BASELINE_FS * fontSizeOr10(t.fontSize)),
  ).length;
  return paired >= RAIL_MAX_PAIRED_SHARE * side.length;
}

/** The text body's horizontal extent: the widest run of samples that many rows cover. */
function textBodySpan(items: readonly TextItem[], fs: number): { L: number; R: number } | null {
  const rows = groupRows(items).map(rowBlocks);
  if (rows.length < RAIL_MIN_ROWS) return null;
  const left = minX(items);
  const right = maxRight(items);
  const step = Math.max(2, 0.4 * fs);
  const xs: number[] = [];
  for (let x = left; x <= right; x += step) xs.push(x);
  const cover = groupCover(xs, rows);
  const best = maxValue(cover);
  if (best < RAIL_MIN_COVERAGE) return null;
  const keep = Math.max(1, RAIL_BODY_COVERAGE * best);
  let lo = cover.indexOf(best);
  let hi = lo;
  while (lo > 0 && cover[lo - 1] >= keep) lo--;
  while (hi < cover.length - 1 && cover[hi + 1] >= keep) hi++;
  return { L: xs[lo], R: xs[hi] };
}

/** Removes the rail items from each page's `items`: short letter items (a thumb index, letter tabs) beside the text body, one group per page. */
export function detectMarginRail(pages: PageRecord[]): FurnitureGroup[] {
  const groups: FurnitureGroup[] = [];
  for (const page of pages) {
    const items = page.items.filter((it) => !isBlankItem(it));
    if (items.length < RAIL_MIN_PAGE_ITEMS) continue;
    const fs = medianFontSize(items);
    const body = textBodySpan(items, fs);
    if (!body) continue;
    const right = items.filter((it) => it.x > body.R + fs);
    const left = items.filter((it) => it.x + it.w < body.L - fs);
    const rail = [
      ...(isRail(right, page, items, true) ? right : []),
      ...(isRail(left, page, items, false) ? left : []),
    ];
    if (rail.length === 0) continue;
    const railSet = new Set(rail);
    page.items = page.items.filter((it) => !railSet.has(it));
    const text = [...rail]
      .sort((a, b) => a.y - b.y || a.x - b.x)
      .map((it) => it.str)
      .join("");
    groups.push({ kind: "header", pages: [page.index], texts: [text] });
  }
  return groups;
}

const LATIN_OR_DIGIT_RE = /[A-Za-z0-9]/;

/** A page's non-blank rotated runs in columns: runs whose origins lie within a font size across. */
function verticalColumns(runs: readonly VerticalTextItem[]): VerticalTextItem[][] {
  const sorted = runs.filter((it) => it.str.trim() !== "").sort((a, b) => a.x - b.x || a.y - b.y);
  const columns: VerticalTextItem[][] = [];
  for (const it of sorted) {
    const col = columns[columns.length - 1];
    if (col && Math.abs(it.x - col[0].x) <= fontSizeOr10(it.fontSize)) col.push(it);
    else columns.push([it]);
  }
  return columns;
}

/**
 * A column's text: lines in the order they follow each other, a space between them, and the runs
 * along each line in reading order, or from the top down with `topDown`; runs a word space or
 * more apart along their line are words apart (their blank runs are not in the column).
 */
function verticalColumnText(col: readonly VerticalTextItem[], topDown = false): string {
  const down = col[0].downward === true;
  const tol = VERTICAL_LINE_TOL_FS * fontSizeOr10(col[0].fontSize);
  // Turned upwards, a block's next line lies to the right and a line reads from the bottom up.
  const sorted = [...col].sort((a, b) =>
    Math.abs(a.x - b.x) > tol ? (down ? b.x - a.x : a.x - b.x) : down || topDown ? a.y - b.y : b.y - a.y,
  );
  let text = "";
  sorted.forEach((it, i) => {
    const prev = sorted[i - 1];
    const newLine = i > 0 && Math.abs(it.x - prev.x) > tol;
    let apart = false;
    if (i > 0 && !newLine) {
      const [a, b] = [verticalRunBox(prev), verticalRunBox(it)];
      apart = Math.max(b.y0 - a.y1, a.y0 - b.y1) > EXTRACT_PARAMS.spaceGapFs * fontSizeOr10(it.fontSize);
    }
    text += (newLine || apart ? " " : "") + it.str;
  });
  return collapseWhiteSpace(text);
}

/** Rotated text standing in the text body: horizontal text right above or below it and none across it. */
function isInTextBody(col: readonly VerticalTextItem[], items: readonly TextItem[]): boolean {
  const boxes = col.map(verticalRunBox);
  const x0 = Math.min(...boxes.map((b) => b.x0));
  const x1 = Math.max(...boxes.map((b) => b.x1));
  const y0 = Math.min(...boxes.map((b) => b.y0));
  const y1 = Math.max(...boxes.map((b) => b.y1));
  const near = BODY_VERTICAL_NEAR_FS * fontSizeOr10(col[0].fontSize);
  let beside = false;
  for (const it of items) {
    if (it.x >= x1 || it.x + it.w <= x0) continue;
    const gap = Math.max(it.y - y1, y0 - (it.y + it.h));
    // Text drawn across it: a watermark over the page, not part of the body.
    if (gap < 0) return false;
    if (gap <= near) beside = true;
  }
  return beside;
}

/**
 * Moves the rotated text that stands in the text body (a table's turned column heads) from each
 * page's `verticalItems` into its `items`, as one run per column at the column's foot, so it keeps
 * its place in the reading order; margin texts stay for `verticalSideTexts`.
 */
export function placeBodyVerticalTexts(pages: PageRecord[]): void {
  for (const page of pages) {
    if (!page.verticalItems) continue;
    const items = page.items.filter((it) => !isBlankItem(it));
    const moved = new Set<VerticalTextItem>();
    for (const col of verticalColumns(page.verticalItems)) {
      if (!isInTextBody(col, items)) continue;
      const boxes = col.map(verticalRunBox);
      const fs = fontSizeOr10(col[0].fontSize);
      const x0 = Math.min(...boxes.map((b) => b.x0));
      const x1 = Math.max(...boxes.map((b) => b.x1));
      const foot = Math.max(...boxes.map((b) => b.y1));
      // Its width across the page is what it covers, so turned heads side by side stay apart.
      page.items.push({ str: verticalColumnText(col), x: x0, y: foot - fs, w: x1 - x0, h: fs, fontSize: fs });
      col.forEach((it) => moved.add(it));
    }
    if (moved.size === 0) continue;
    const left = page.verticalItems.filter((it) => !moved.has(it));
    if (left.length > 0) page.verticalItems = left;
    else delete page.verticalItems;
  }
}

/** Rotated text in the margins, one column of runs at a time. Changes nothing. */
export function verticalSideTexts(pages: readonly PageRecord[]): FurnitureGroup | null {
  const groups = new GroupCollector();
  for (const page of pages) {
    if (!page.verticalItems) continue;
    for (const col of verticalColumns(page.verticalItems)) {
      // Two lines side by side in one column are two lines, not one word.
      const text = verticalColumnText(col, true);
      if (text.length >= 2 && LATIN_OR_DIGIT_RE.test(text)) {
        groups.add("v", "header", page.index, foldTypography(text));
      }
    }
  }
  return groups.list()[0] ?? null;
}

/** The numbers of a text, each run of page digits as its value. */
function numbersOf(text: string): number[] {
  return [...text.matchAll(PAGE_DIGIT_RUN_RE)].map((m) => pageDigitsValue(m[0]) ?? Number.NaN);
}

/**
 * Whether the numbers of a group's texts (sorted by page) go up no faster than its pages: a page
 * number goes up with them, a chapter's number slower, and either may start again. The entries of
 * a contents or an index page that share a title ("Examples 31", "Examples 133") jump ahead by
 * many pages a page, and are text. Texts holding unlike counts of numbers are not compared.
 */
function numbersKeepPace(sorted: readonly FurnitureCandidate<unknown>[]): boolean {
  const nums = sorted.map((c) => numbersOf(c.text));
  if (nums.some((n) => n.length !== nums[0].length)) return true;
  for (let k = 1; k < nums.length; k++) {
    const pages = sorted[k].page - sorted[k - 1].page;
    if (nums[k].some((v, r) => v - nums[k - 1][r] > pages)) return false;
  }
  return true;
}

/** Groups edge candidates that repeat on enough pages at a steady distance from the edge. */
export function groupRunningFurniture<R>(
  candidates: readonly FurnitureCandidate<R>[],
  keepFirst = true,
): { remove: R[]; furniture: FurnitureGroup[] } {
  const byKey = new Map<string, FurnitureCandidate<R>[]>();
  for (const c of candidates) {
    const k = `${c.side} ${c.key}`;
    let list = byKey.get(k);
    if (!list) byKey.set(k, (list = []));
    // Only a page's first candidate of the group counts or is removed.
    if (!list.some((o) => o.page === c.page)) list.push(c);
  }
  const remove: R[] = [];
  const furniture: FurnitureGroup[] = [];
  for (const list of byKey.values()) {
    if (list.length < LAYOUT_PARAMS.furnitureMinPages) continue;
    const sorted = [...list].sort((a, b) => a.page - b.page);
    // A running text comes back page after page; a section heading that a few scattered pages
    // happen to open with ("Examples", "References") is text.
    const span = sorted[sorted.length - 1].page - sorted[0].page + 1;
    const pages = new Set(sorted.map((c) => c.page));
    if (sorted.length < RUNNING_MIN_SHARE * span && !hasRun(pages, RUN_LENGTH)) continue;
    const [lo, hi] = rangeOf(sorted.map((c) => c.dist));
    if (hi - lo > FURNITURE_EDGE_TOL || !numbersKeepPace(sorted)) continue;
    // A title set once on its page and then as a running head keeps its first; a footer has no
    // such first (left in, it stands between the page's last words and the next page's).
    const footer = !sorted[0].side.startsWith("t");
    const all = !keepFirst || footer || sorted.some((c) => c.forceRemove);
    for (const c of all ? sorted : sorted.slice(1)) remove.push(c.ref);
    const texts = [...new Set(sorted.map((c) => furnitureDisplayText(c.text)))].filter((t) => t !== "");
    furniture.push({
      kind: footer ? "footer" : "header",
      pages: sorted.map((c) => c.page),
      texts,
    });
  }
  return { remove, furniture };
}

interface PageExtent {
  top: number;
  bottom: number;
  count: number;
}

const TABLE_ROW_MD_RE = /^\|.*\|$/;

function isFurnitureShaped(block: FurnitureBlock): boolean {
  if (block.type !== "para" && block.type !== "heading") return false;
  const md = block.md;
  // A bar may part a footer's pieces ("SSH | 4"); a row of a table is barred at both ends.
  if (TABLE_ROW_MD_RE.test(md.trim()) || md.includes("![") || md.includes("$$") || /[\r\n]/.test(md.trim())) {
    return false;
  }
  const key = blockFurnitureKey(block);
  return key.length >= 2 && key.length <= LAYOUT_PARAMS.furnitureMaxLen;
}

/** Removes the furniture blocks from `blocks` in place (the same list is refilled): repeated one-line blocks at the top or bottom of enough pages. */
export function dedupeRunningFurniture<B extends FurnitureBlock>(
  blocks: B[],
  pageCount: number,
  pageHeights?: ReadonlyMap<number, number>,
): FurnitureGroup[] {
  if (pageCount < LAYOUT_PARAMS.furnitureMinPages || blocks.length < MIN_DEDUPE_BLOCKS) return [];
  const extents = new Map<number, PageExtent>();
  for (const b of blocks) {
    const [, y, , h] = b.rect;
    const e = extents.get(b.page);
    if (!e) extents.set(b.page, { top: y, bottom: y + h, count: 1 });
    else {
      e.top = Math.min(e.top, y);
      e.bottom = Math.max(e.bottom, y + h);
      e.count++;
    }
  }
  const candidates: FurnitureCandidate<number>[] = [];
  blocks.forEach((b, i) => {
    if (!isFurnitureShaped(b)) return;
    const [, y, , h] = b.rect;
    const bottom = y + h;
    const ext = extents.get(b.page) as PageExtent;
    const pageH = pageHeights?.get(b.page) ?? ext.bottom;
    const topDist = y;
    const bottomDist = pageH - bottom;
    const base = { ref: i, key: blockFurnitureKey(b), text: b.md.trim(), page: b.page };
    if (topDist <= LAYOUT_PARAMS.furnitureEdgePt && topDist <= bottomDist) {
      candidates.push({ ...base, side: "top", dist: topDist });
    } else if (bottomDist <= LAYOUT_PARAMS.furnitureEdgePt) {
      candidates.push({ ...base, side: "bottom", dist: bottomDist });
    } else if (
      // A first block standing apart at the top of every page, wherever the page's margin lies.
      ext.count >= 2 &&
      Math.abs(y - ext.top) <= FIRST_BLOCK_TOP_TOL &&
      ext.bottom - bottom > LAYOUT_PARAMS.furnitureEdgePt &&
      topDist <= bottomDist
    ) {
      candidates.push({ ...base, key: blockExactKey(b), side: "top", dist: topDist, forceRemove: true });
    }
  });
  const { remove, furniture } = groupRunningFurniture(candidates, true);
  if (remove.length > 0) {
    const drop = new Set(remove);
    const kept = blocks.filter((_, i) => !drop.has(i));
    blocks.length = 0;
    appendAll(blocks, kept);
  }
  return furniture;
}

/** "p.7", "pp.3–5" or "pp.2, 4, 5". */
export function pageRangeLabel(pages: readonly number[]): string {
  const ps = [...new Set(pages)].sort((a, b) => a - b);
  if (ps.length === 0) return "";
  if (ps.length === 1) return `p.${ps[0]}`;
  const contiguous = ps.every((p, i) => i === 0 || p === ps[i - 1] + 1);
  return contiguous ? `pp.${ps[0]}–${ps[ps.length - 1]}` : `pp.${ps.join(", ")}`;
}

/** The appendix of repeated content; "" when no group has a text. */
export function renderFurnitureAppendix(groups: readonly FurnitureGroup[]): string {
  const shown = groups.filter((g) => g.texts.length > 0);
  if (shown.length === 0) return "";
  const lines = [APPENDIX_RULE, "", `## ${APPENDIX_TITLE}`, "", APPENDIX_NOTE, ""];
  for (const g of shown) {
    lines.push(`- ${[...new Set(g.texts)].join(" · ")}  *(${pageRangeLabel(g.pages)})*`);
  }
  return lines.join("\n");
}
