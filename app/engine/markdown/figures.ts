// Page images in the Markdown: captions from the lines under them and short labels drawn inside
// them (both leave the body; lines inside that read as text stay), tables ruled over scanned
// images, and, once the text blocks exist, image blocks with their width ratio placed into the
// reading order and numbered.
import {
  appendAll,
  boxArea,
  boxFromRect,
  holdsPoint,
  groupByPage,
  itemBox,
  lineBox,
  maxOf,
  minOf,
  overlapArea,
  overlapsAcross,
  overlapY,
  rectArea,
  rectBottom,
  rectFromBox,
  rectTop,
  unionBox,
  type Box,
  type Rect,
} from "../shared/geometry";
import { firstAbove, firstAtLeast } from "../layout/sample-cover";
import type { ImageEntry, PageRecord } from "../extract/types";
import { detectGutter, type GutterInfo } from "../layout/gutters";
import { renderRuledGridTable } from "../layout/grid-tables";
import { CAPTION_LABEL_RE, findRuledGrids } from "../extract/ruled-grids";
import { isTickLabelText } from "../extract/figure-regions";
import { joinLines } from "../shared/text-folding";
import { positionsMeeting, verticalIndex } from "../layout/vertical-index";
import type { Line } from "../layout/types";
import { FIGURE_CAPTION_RE } from "../shared/patterns";
import type { AssemblyContext, FigurePreparation, MarkdownBlock } from "./types";
import { sizeOr10 } from "../shared/params";
import { LAYOUT_PARAMS } from "../layout/params";

/** A caption starts at most this many of its font sizes below the image. */
const CAPTION_MAX_GAP_FS = 4;
/** ... and may overlap the image's bottom by this share of the image's height. */
const CAPTION_OVERLAP_SHARE = 0.1;
const CAPTION_MAX_CHARS = 220;
const CAPTION_SCORE_BONUS = 1000;
const CAPTION_MAX_CONTINUATIONS = 3;
/** A continuation line starts less than this many font sizes below the last caption line. */
const CONTINUATION_GAP_FS = 0.7;
const CONTINUATION_MAX_FS_DIFF = 0.8;
const CAPTION_END_RE = /[.!?。！？][)"'»”]?$/;
/** Images larger than this share of the page hold no labels. */
const LABEL_IMAGE_MAX_SHARE = 0.5;
/** Labels attach only to images at least this share of the page. */
const LABEL_TARGET_MIN_SHARE = 0.006;
/** Lines larger than this many body sizes are never labels. */
const LABEL_MAX_FS_RATIO = 1.25;
const LABEL_MAX_CHARS = 50;
const TICK_OVERLAP_SHARE = 0.5;
const LABEL_OVERLAP_SHARE = 0.8;
/** Prose this many line heights above or below a label makes it body text. */
const LABEL_PROSE_REACH = 1.5;
/** Lines closer than this many of the upper one's heights, one under the other, stack as text. */
const TEXT_STACK_GAP = 1.2;
/**
 * ... and lines that start at one left edge (within this many pt) this far apart: a blank line
 * between two (a listing's groups, double-spaced code) leaves them one block.
 */
const BLANK_LINE_GAP = 2.5;
const LEFT_EDGE_SLACK = 2;
/**
 * Lines one under the other this many of the upper one's heights apart across still stack: a
 * line set in or out by a character or two (a brace, a comment mark) between lines of code.
 */
const INDENT_REACH = 1;
/** A stack of this many lines reads as text (a paragraph, a list, table rows, a listing). */
const TEXT_STACK_MIN_LINES = 3;
/** ... at least this many of them more than tick values (an axis title over its ticks is no text). */
const TEXT_STACK_MIN_WORDY = 2;
/** A line at most this many of its heights above such a stack is its heading. */
const HEADING_GAP = 2.5;
/** Lines one under the other may overlap by this much (pt). */
const STACK_MAX_OVERLAP = 2;
const GRID_MAX_INK = 3;
const GRID_MAX_TEXT_SHARE = 0.12;
const GRID_MIN_IMAGE_SHARE = 0.35;
const GRID_IMAGE_COVERED = 0.5;
const GRID_LINE_REACH = 2;
const TEXT_SPAN_MIN_SHARE = 0.2;
const MIN_WIDTH_RATIO = 0.15;
const INSET_MIN_OFFSET = 0.15;
const INSET_MAX_WIDTH = 0.85;
/** Figures whose vertical overlap exceeds this share of the smaller height sit side by side. */
const ROW_OVERLAP_SHARE = 0.3;
/** More than this share of an image's width on one side of the gutter puts it in that column. */
const COLUMN_SHARE = 0.6;

/** A short line drawn inside a figure, not a caption, not running text. */
export function isFigureLabelRow(text: string, x0: number, x1: number, pageWidth: number): boolean {
  if (CAPTION_LABEL_RE.test(text)) return false;
  return x1 - x0 <= pageWidth / 2 && text.trim().length <= LABEL_MAX_CHARS;
}

/** One short, mostly numeric cell; a row of several such cells is a table row or an axis. */
const isTickValue = (l: Line): boolean => l.cells.length === 1 && isTickLabelText(l.text);

/**
 * The lines drawn inside an image (over half of each line on it) that read as text rather than as
 * the figure's labels: every line of a stack of at least three lines one under the other (a
 * paragraph, a list, the rows of a table, a code listing) that is more than tick values, any line
 * among the rows of such a stack, and the heading right above it. A shaded or framed box of text is cut as a picture like any
 * drawing; its text stays text. A monospaced font alone says nothing: diagrams label in it too.
 * `sorted` are the page's lines by `yTop`, `tops` their tops.
 */
function textLinesInside(rect: Rect, sorted: readonly Line[], tops: readonly number[]): Set<Line> {
  const r = boxFromRect(rect);
  const tallest = maxOf(sorted, (l) => l.yBot - l.yTop);
  const inside: Line[] = [];
  for (let k = firstAtLeast(tops, r.y0 - tallest - LAYOUT_PARAMS.searchSlack); k < sorted.length; k++) {
    const l = sorted[k];
    if (l.yTop >= r.y1) break;
    const box = lineBox(l);
    if (overlapArea(r, box) > TICK_OVERLAP_SHARE * Math.max(1, boxArea(box))) inside.push(l);
  }
  const text = new Set<Line>();
  const parent = inside.map((_, i) => i);
  const find = (i: number): number => (parent[i] === i ? i : (parent[i] = find(parent[i])));
  for (let i = 0; i < inside.length; i++) {
    const a = inside[i];
    const h = sizeOr10(a.yBot - a.yTop);
    for (let j = i + 1; j < inside.length && inside[j].yTop - a.yBot < BLANK_LINE_GAP * h; j++) {
      const b = inside[j];
      const gap = b.yTop - a.yBot;
      if (gap < -STACK_MAX_OVERLAP) continue;
      const across = Math.max(0, b.x0 - a.x1, a.x0 - b.x1);
      const near = gap < TEXT_STACK_GAP * h && across < INDENT_REACH * h;
      const blankLineApart = overlapsAcross(lineBox(a), lineBox(b)) && Math.abs(a.x0 - b.x0) <= LEFT_EDGE_SLACK;
      if (near || blankLineApart) parent[find(j)] = find(i);
    }
  }
  const stacks = new Map<number, Line[]>();
  inside.forEach((l, i) => {
    const g = stacks.get(find(i));
    if (g) g.push(l);
    else stacks.set(find(i), [l]);
  });
  const stacked: Line[] = [];
  const blocks: Box[] = [];
  for (const g of stacks.values()) {
    const wordy = g.filter((l) => !isTickValue(l)).length;
    if (g.length < TEXT_STACK_MIN_LINES || wordy < TEXT_STACK_MIN_WORDY) continue;
    appendAll(stacked, g);
    blocks.push(unionBox(g.map(lineBox)));
  }
  for (const l of stacked) text.add(l);
  // A line among the rows of such a block is one of them, though it stacks with neither
  // neighbour (a short line set far right, a cell of a table row).
  for (const l of inside) {
    if (text.has(l)) continue;
    const cy = (l.yTop + l.yBot) / 2;
    if (blocks.some((b) => cy > b.y0 && cy < b.y1 && l.x1 > b.x0 && l.x0 < b.x1)) text.add(l);
  }
  // A heading set apart above such a stack (a box's title band) heads text too.
  for (const l of inside) {
    if (text.has(l)) continue;
    const reach = HEADING_GAP * sizeOr10(l.yBot - l.yTop);
    const heads = stacked.some((o) => {
      const gap = o.yTop - l.yBot;
      return gap >= -STACK_MAX_OVERLAP && gap < reach && overlapsAcross(lineBox(l), lineBox(o));
    });
    if (heads) text.add(l);
  }
  return text;
}

/** The caption of each image: a caption line just below it and up to three continuation lines. Fills `consumed`. */
export function attachImageCaptions(
  pages: readonly PageRecord[],
  lines: readonly Line[],
  consumed: Set<Line>,
): Map<string, string> {
  const captions = new Map<string, string>();
  const byPage = groupByPage(lines);
  for (const page of pages) {
    const images = page.images ?? [];
    if (images.length === 0) continue;
    const pageLines = byPage.get(page.index) ?? [];
    // The page's lines by top, once: each image looks only at those that start near its bottom.
    const sorted = [...pageLines].sort((a, b) => a.yTop - b.yTop);
    const tops = sorted.map((l) => l.yTop);
    const position = new Map(pageLines.map((l, i) => [l, i]));
    const tallest = maxOf(pageLines, (l) => sizeOr10(l.fontSize));
    for (const image of images) {
      const h = image.rect[3];
      const imageBox = boxFromRect(image.rect);
      const bottom = imageBox.y1;
      let best: Line | null = null;
      let bestScore = Infinity;
      let bestAt = Infinity;
      let from = firstAtLeast(tops, bottom - CAPTION_OVERLAP_SHARE * h - LAYOUT_PARAMS.searchSlack);
      let to = bottom + CAPTION_MAX_GAP_FS * tallest + LAYOUT_PARAMS.searchSlack;
      if (!Number.isFinite(bottom - CAPTION_OVERLAP_SHARE * h) || !Number.isFinite(to)) [from, to] = [0, Infinity];
      for (let k = from; k < sorted.length && tops[k] < to; k++) {
        const l = sorted[k];
        if (consumed.has(l)) continue;
        const gap = l.yTop - bottom;
        if (gap < -CAPTION_OVERLAP_SHARE * h || gap >= CAPTION_MAX_GAP_FS * sizeOr10(l.fontSize)) continue;
        if (!overlapsAcross(lineBox(l), imageBox) || l.text.length >= CAPTION_MAX_CHARS) continue;
        const score = gap - (FIGURE_CAPTION_RE.test(l.text) ? CAPTION_SCORE_BONUS : 0);
        // Of equal scores the line first in page order wins.
        const at = position.get(l) as number;
        if (score < bestScore || (score === bestScore && at < bestAt)) {
          best = l;
          bestScore = score;
          bestAt = at;
        }
      }
      if (!best || !FIGURE_CAPTION_RE.test(best.text)) continue;
      consumed.add(best);
      const taken = [best];
      while (taken.length <= CAPTION_MAX_CONTINUATIONS && !CAPTION_END_RE.test(joinLines(taken.map((l) => l.text)))) {
        const last = taken[taken.length - 1];
        let next: Line | undefined;
        for (let k = firstAbove(tops, last.yBot - 1); k < sorted.length; k++) {
          const l = sorted[k];
          if (!(l.yTop - last.yBot < CONTINUATION_GAP_FS * last.fontSize)) break;
          if (
            !consumed.has(l) &&
            overlapsAcross(lineBox(l), lineBox(last)) &&
            Math.abs(l.fontSize - last.fontSize) < CONTINUATION_MAX_FS_DIFF &&
            !FIGURE_CAPTION_RE.test(l.text) &&
            l.text.length < CAPTION_MAX_CHARS
          ) {
            next = l;
            break;
          }
        }
        if (!next) break;
        consumed.add(next);
        taken.push(next);
      }
      captions.set(image.id, joinLines(taken.map((l) => l.text)));
    }
  }
  return captions;
}

/** Short lines drawn inside images become their labels; tick values inside them vanish. Fills `consumed`. */
export function collectFigureLabels(
  pages: readonly PageRecord[],
  lines: readonly Line[],
  consumed: Set<Line>,
  d: number,
): Map<string, Line[]> {
  const labels = new Map<string, Line[]>();
  const byPage = groupByPage(lines);
  for (const page of pages) {
    const pageArea = Math.max(1, page.width * page.height);
    const labelImages = (page.images ?? []).filter((im) => rectArea(im.rect) <= LABEL_IMAGE_MAX_SHARE * pageArea);
    if (labelImages.length === 0) continue;
    const isTarget = (im: ImageEntry): boolean => rectArea(im.rect) >= LABEL_TARGET_MIN_SHARE * pageArea;
    // Only images beside a line's own height can overlap it or hold its centre.
    const imageIndex = verticalIndex(
      labelImages,
      (im) => rectTop(im.rect),
      (im) => rectBottom(im.rect),
    );
    const pageLines = byPage.get(page.index) ?? [];
    const sorted = [...pageLines].sort((a, b) => a.yTop - b.yTop);
    const tops = sorted.map((l) => l.yTop);
    const textByImage = new Map<ImageEntry, Set<Line>>();
    const readsAsText = (im: ImageEntry, l: Line): boolean => {
      let text = textByImage.get(im);
      if (!text) textByImage.set(im, (text = textLinesInside(im.rect, sorted, tops)));
      return text.has(l);
    };
    for (const l of pageLines) {
      if (consumed.has(l) || l.fontSize > LABEL_MAX_FS_RATIO * d) continue;
      const box = lineBox(l);
      const a = Math.max(1, boxArea(box));
      const near = positionsMeeting(
        imageIndex,
        l.yTop - LAYOUT_PARAMS.searchSlack,
        l.yBot + LAYOUT_PARAMS.searchSlack,
      ).map((k) => labelImages[k]);
      if (isTickLabelText(l.text)) {
        const on = near.filter((im) => overlapArea(boxFromRect(im.rect), box) > TICK_OVERLAP_SHARE * a);
        if (on.length > 0 && !on.some((im) => readsAsText(im, l))) consumed.add(l);
        continue;
      }
      if (!isFigureLabelRow(l.text, l.x0, l.x1, page.width)) continue;
      const cx = (l.x0 + l.x1) / 2;
      const cy = (l.yTop + l.yBot) / 2;
      const target = near.find((im) => {
        if (!isTarget(im)) return false;
        const r = boxFromRect(im.rect);
        return holdsPoint(r, cx, cy) && overlapArea(r, box) > LABEL_OVERLAP_SHARE * a;
      });
      if (!target || readsAsText(target, l)) continue;
      const h = sizeOr10(l.yBot - l.yTop);
      const nearProse = pageLines.some((o) => {
        if (o === l || CAPTION_LABEL_RE.test(o.text) || !overlapsAcross(lineBox(o), box)) return false;
        if (!(o.x1 - o.x0 > page.width / 2 || o.text.trim().length > LABEL_MAX_CHARS)) return false;
        const gap = o.yTop >= l.yBot ? o.yTop - l.yBot : l.yTop - o.yBot;
        return gap >= -2 && gap <= LABEL_PROSE_REACH * h;
      });
      if (nearProse) continue;
      consumed.add(l);
      const list = labels.get(target.id);
      if (list) list.push(l);
      else labels.set(target.id, [l]);
    }
  }
  return labels;
}

/** Tables ruled over scanned images: pipe tables in place of the images they cover. Fills `consumed`. */
export function gridTablesOverImages(
  pages: readonly PageRecord[],
  lines: readonly Line[],
  consumed: Set<Line>,
): { suppressed: Set<string>; gridTables: MarkdownBlock[] } {
  const suppressed = new Set<string>();
  const gridTables: MarkdownBlock[] = [];
  const byPage = groupByPage(lines);
  for (const page of pages) {
    const images = page.images ?? [];
    if (!page.ruleSegs?.length || images.length === 0) continue;
    const segs = page.ruleSegs.filter((s) => !s.strokeLine);
    for (const grid of findRuledGrids(segs, page.width, page.height)) {
      const g = grid.rect;
      const A = boxArea(g);
      if (!(A > 0)) continue;
      const ink = (page.figureInk ?? []).filter((b) => overlapArea(b, g) > 0).length;
      if (ink >= GRID_MAX_INK) continue;
      let text = 0;
      for (const it of page.items) text += overlapArea(itemBox(it), g);
      if (text > GRID_MAX_TEXT_SHARE * A) continue;
      let imageArea = 0;
      const covered: string[] = [];
      for (const im of images) {
        const r = boxFromRect(im.rect);
        const o = overlapArea(r, g);
        imageArea += o;
        if (o >= GRID_IMAGE_COVERED * Math.max(1, boxArea(r))) covered.push(im.id);
      }
      if (imageArea < GRID_MIN_IMAGE_SHARE * A || covered.length === 0) continue;
      const md = renderRuledGridTable(
        grid,
        page.items.map((it) => ({ str: it.str, x: it.x, y: it.y, w: it.w, h: it.h })),
      );
      if (!md) continue;
      gridTables.push({
        type: "table",
        md,
        page: page.index,
        rect: rectFromBox(g),
        lineStart: 0,
      });
      covered.forEach((id) => suppressed.add(id));
      for (const l of byPage.get(page.index) ?? []) {
        const cx = (l.x0 + l.x1) / 2;
        const cy = (l.yTop + l.yBot) / 2;
        const inside =
          cx >= g.x0 - GRID_LINE_REACH &&
          cx <= g.x1 + GRID_LINE_REACH &&
          cy >= g.y0 - GRID_LINE_REACH &&
          cy <= g.y1 + GRID_LINE_REACH;
        if (inside && !consumed.has(l)) consumed.add(l);
      }
    }
  }
  return { suppressed, gridTables };
}

/** Step 3 of the assembly: captions, then figure labels, then grid tables over images. */
export function prepareFigures(pages: readonly PageRecord[], lines: readonly Line[], d: number): FigurePreparation {
  const consumedLines = new Set<Line>();
  const captions = attachImageCaptions(pages, lines, consumedLines);
  const labels = collectFigureLabels(pages, lines, consumedLines, d);
  const { suppressed, gridTables } = gridTablesOverImages(pages, lines, consumedLines);
  return { consumedLines, captions, labels, suppressed, gridTables };
}

/** One image block per image that no grid table covers, with its caption, labels and width ratio. */
export function imageBlocks(ctx: AssemblyContext, prep: FigurePreparation): MarkdownBlock[] {
  const blocks: MarkdownBlock[] = [];
  const byPage = groupByPage(ctx.allLines);
  for (const page of ctx.pages) {
    const images = page.images ?? [];
    if (images.length === 0) continue;
    const pageLines = byPage.get(page.index) ?? [];
    let textWidth = page.width;
    if (pageLines.length > 0) {
      let lo = Infinity;
      let hi = -Infinity;
      for (const l of pageLines) {
        lo = Math.min(lo, l.x0);
        hi = Math.max(hi, l.x1);
      }
      if (hi - lo > TEXT_SPAN_MIN_SHARE * page.width) textWidth = hi - lo;
    }
    for (const image of images) {
      if (prep.suppressed.has(image.id)) continue;
      const w = image.rect[2];
      const caption = prep.captions.get(image.id);
      const labelText = [...(prep.labels.get(image.id) ?? [])]
        .sort((a, b) => a.yTop - b.yTop || a.x0 - b.x0)
        .map((l) => l.text.trim())
        .filter((t) => t !== "")
        .join(" ");
      blocks.push({
        type: "image",
        md: "",
        page: page.index,
        rect: [...image.rect],
        lineStart: 0,
        assetId: image.id,
        ...(caption ? { caption } : {}),
        ...(labelText ? { figureLabels: labelText } : {}),
        ...(w > 0 && textWidth > 0 ? { widthRatio: Math.min(1, Math.max(MIN_WIDTH_RATIO, w / textWidth)) } : {}),
      });
      ctx.stats.images++;
    }
  }
  return blocks;
}

/**
 * Whether an image comes before a block on a two-column page: by column, then by top. Null when
 * the image has no width or straddles the gutter.
 */
export function imagePrecedesInColumn(
  image: Rect,
  block: Rect,
  gutter: Pick<GutterInfo, "x" | "bandW">,
): boolean | null {
  const imageCol = imageColumn(image, gutter);
  if (imageCol === null) return null;
  const blockCol = blockColumn(block[0], gutter);
  if (imageCol !== blockCol) return imageCol < blockCol;
  return image[1] < block[1];
}

/** The column an image keeps to (0 left, 1 right), or null when it has no width or straddles the gutter. */
function imageColumn(image: Rect, gutter: Pick<GutterInfo, "x" | "bandW">): 0 | 1 | null {
  const [x, , w] = image;
  if (!(w > 0)) return null;
  const left = Math.max(0, Math.min(x + w, gutter.x) - x) / w;
  const right = Math.max(0, x + w - Math.max(x, gutter.x)) / w;
  return left > COLUMN_SHARE ? 0 : right > COLUMN_SHARE ? 1 : null;
}

function blockColumn(x: number, gutter: Pick<GutterInfo, "x" | "bandW">): 0 | 1 {
  return x >= gutter.x - gutter.bandW ? 1 : 0;
}

interface PageLayout {
  extent?: { x: number; w: number };
  gutter: GutterInfo | null;
}

function pageLayouts(blocks: readonly MarkdownBlock[], pages: readonly PageRecord[]): Map<number, PageLayout> {
  const out = new Map<number, PageLayout>();
  for (const page of pages) {
    const own = blocks.filter((b) => b.page === page.index);
    const items = page.items.filter((it) => it.str.trim() !== "");
    const layout: PageLayout = { gutter: detectGutter(items, page.width, page.height) };
    if (own.length > 0) {
      const { x0, x1 } = unionBox(own.map((b) => boxFromRect(b.rect)));
      layout.extent = { x: x0, w: Math.max(1, x1 - x0) };
    }
    out.set(page.index, layout);
  }
  return out;
}

function goesBefore(f: MarkdownBlock, b: MarkdownBlock, layouts: ReadonlyMap<number, PageLayout>): boolean {
  if (f.page !== b.page) return f.page < b.page;
  const layout = layouts.get(f.page);
  const [fx, fy, fw, fh] = f.rect;
  const gutter = layout?.gutter;
  if (gutter) {
    let rect = b.rect;
    if (b.wrapFromCol !== undefined && fx + fw / 2 < gutter.x) rect = [b.wrapFromCol, rect[1], rect[2], rect[3]];
    const answer = imagePrecedesInColumn(f.rect, rect, gutter);
    if (answer !== null) return answer;
  }
  if (isInsetFigure(f.rect, layout)) return fy + fh <= b.rect[1];
  return overlapsAcross(boxFromRect(f.rect), boxFromRect(b.rect)) && fy < b.rect[1];
}

function isInsetFigure([fx, , fw]: Rect, layout: PageLayout | undefined): boolean {
  const ext = layout?.extent;
  return ext !== undefined && fx >= ext.x + INSET_MIN_OFFSET * ext.w && fw < INSET_MAX_WIDTH * ext.w;
}

/**
 * What `goesBefore` asks of a block, for one figure of the block's page: the figure keeps to a
 * column (`wrap`: the block's wrapped column counts), is inset, or overlaps the block in x; each
 * also needs its `key` above the block's top (an inset figure's bottom at most the top).
 */
type FigureRule = { kind: "left" | "right"; wrap: boolean } | { kind: "inset" } | { kind: "overlap" };

function figureRule(f: MarkdownBlock, layout: PageLayout | undefined): { rule: FigureRule; key: number } {
  const [fx, fy, fw, fh] = f.rect;
  const gutter = layout?.gutter;
  const col = gutter ? imageColumn(f.rect, gutter) : null;
  if (gutter && col !== null)
    return { rule: { kind: col === 0 ? "left" : "right", wrap: fx + fw / 2 < gutter.x }, key: fy };
  if (isInsetFigure(f.rect, layout)) return { rule: { kind: "inset" }, key: fy + fh };
  return { rule: { kind: "overlap" }, key: fy };
}

/** Figures of one rule, by key; those before `head` are gone. */
interface KeyedFigures {
  figures: MarkdownBlock[];
  keys: number[];
  head: number;
}

/** The figures of one page still waiting, by rule. */
interface PageFigures {
  /** [left, plain], [left, wrap], [right, plain], [right, wrap] */
  columns: KeyedFigures[];
  inset: KeyedFigures;
  overlap: KeyedFigures;
  /** overlap figures a block above them did not overlap, by key */
  missed: MarkdownBlock[];
  /** figures without a finite key, asked one by one */
  direct: MarkdownBlock[];
}

const columnSlot = (kind: "left" | "right", wrap: boolean): number => (kind === "left" ? 0 : 2) + (wrap ? 1 : 0);

function keyed(list: Array<{ f: MarkdownBlock; key: number }>): KeyedFigures {
  list.sort((a, b) => a.key - b.key);
  return { figures: list.map((e) => e.f), keys: list.map((e) => e.key), head: 0 };
}

function pageFigures(figures: readonly MarkdownBlock[], layout: PageLayout | undefined): PageFigures {
  const columns: Array<Array<{ f: MarkdownBlock; key: number }>> = [[], [], [], []];
  const inset: Array<{ f: MarkdownBlock; key: number }> = [];
  const overlap: Array<{ f: MarkdownBlock; key: number }> = [];
  const direct: MarkdownBlock[] = [];
  for (const f of figures) {
    const { rule, key } = figureRule(f, layout);
    if (!Number.isFinite(key)) direct.push(f);
    else if (rule.kind === "inset") inset.push({ f, key });
    else if (rule.kind === "overlap") overlap.push({ f, key });
    else columns[columnSlot(rule.kind, rule.wrap)].push({ f, key });
  }
  return { columns: columns.map(keyed), inset: keyed(inset), overlap: keyed(overlap), missed: [], direct };
}

/** Takes the figures before the first key that fails `passes` (changes `list`). */
function takeWhile(list: KeyedFigures, passes: (key: number) => boolean, out: MarkdownBlock[]): void {
  while (list.head < list.figures.length && passes(list.keys[list.head])) out.push(list.figures[list.head++]);
}

/** Every figure still waiting on the page (changes `queue`). */
function takeAll(queue: PageFigures, out: MarkdownBlock[]): void {
  for (const list of [...queue.columns, queue.inset, queue.overlap]) takeWhile(list, () => true, out);
  appendAll(out, queue.missed);
  appendAll(out, queue.direct);
  queue.missed = [];
  queue.direct = [];
}

/**
 * The waiting figures of the block's own page that go before it, as `goesBefore` answers for
 * each, found without asking every one: those whose key a block's top must pass come by key.
 * Changes `queue`.
 */
function takeBefore(
  queue: PageFigures,
  b: MarkdownBlock,
  layouts: ReadonlyMap<number, PageLayout>,
  out: MarkdownBlock[],
): void {
  const top = b.rect[1];
  if (!Number.isFinite(top)) {
    const waiting: MarkdownBlock[] = [];
    takeAll(queue, waiting);
    for (const f of waiting) (goesBefore(f, b, layouts) ? out : queue.direct).push(f);
    return;
  }
  const above = (key: number): boolean => key < top;
  const gutter = layouts.get(b.page)?.gutter;
  if (gutter) {
    for (const wrap of [false, true]) {
      const x = wrap && b.wrapFromCol !== undefined ? b.wrapFromCol : b.rect[0];
      const rightBlock = blockColumn(x, gutter) === 1;
      // A left-column figure goes before any right-column block; a right-column one never before a left-column block.
      takeWhile(queue.columns[columnSlot("left", wrap)], rightBlock ? () => true : above, out);
      if (rightBlock) takeWhile(queue.columns[columnSlot("right", wrap)], above, out);
    }
  }
  takeWhile(queue.inset, (key) => key <= top, out);
  const overlaps = (f: MarkdownBlock): boolean => goesBefore(f, b, layouts);
  const missed: MarkdownBlock[] = [];
  let k = 0;
  for (; k < queue.missed.length && above(queue.missed[k].rect[1]); k++) {
    const f = queue.missed[k];
    (overlaps(f) ? out : missed).push(f);
  }
  if (k > 0) queue.missed = missed.concat(queue.missed.slice(k));
  const fresh = queue.overlap;
  while (fresh.head < fresh.figures.length && above(fresh.keys[fresh.head])) {
    const f = fresh.figures[fresh.head++];
    (overlaps(f) ? out : queue.missed).push(f);
  }
  const direct = queue.direct;
  queue.direct = [];
  for (const f of direct) (goesBefore(f, b, layouts) ? out : queue.direct).push(f);
}

/** Page by page; on a page, rows of figures that overlap vertically, top to bottom, each row by x. */
function orderFigures(figures: readonly MarkdownBlock[]): MarkdownBlock[] {
  const pagesInOrder = [...new Set(figures.map((f) => f.page))].sort((a, b) => a - b);
  const out: MarkdownBlock[] = [];
  for (const p of pagesInOrder) {
    const own = figures.filter((f) => f.page === p);
    const parent = own.map((_, i) => i);
    const find = (i: number): number => (parent[i] === i ? i : (parent[i] = find(parent[i])));
    for (let i = 0; i < own.length; i++) {
      for (let j = i + 1; j < own.length; j++) {
        const overlap = overlapY(boxFromRect(own[i].rect), boxFromRect(own[j].rect));
        if (overlap > ROW_OVERLAP_SHARE * Math.min(own[i].rect[3], own[j].rect[3])) parent[find(j)] = find(i);
      }
    }
    const groups = new Map<number, MarkdownBlock[]>();
    own.forEach((f, i) => {
      const g = groups.get(find(i));
      if (g) g.push(f);
      else groups.set(find(i), [f]);
    });
    const top = (g: MarkdownBlock[]) => minOf(g, (f) => f.rect[1]);
    for (const g of [...groups.values()].sort((a, b) => top(a) - top(b))) {
      appendAll(
        out,
        g.sort((a, b) => a.rect[0] - b.rect[0]),
      );
    }
  }
  return out;
}

/** Numbers the image blocks in their final order and writes their paths and image links. Changes the blocks. */
export function numberImageBlocks(blocks: readonly MarkdownBlock[]): void {
  let n = 0;
  for (const b of blocks) {
    if (b.type !== "image") continue;
    n++;
    b.assetPath = `images/image-${n}.png`;
    const alt = [b.caption, b.figureLabels]
      .filter((t): t is string => !!t)
      .join(" ")
      .replace(/[[\]]/g, "");
    b.md = `![${alt || `image-${n}`}](${b.assetPath})`;
  }
}

/** Step 12: image blocks and grid tables placed into the reading order of the text blocks, then numbered. */
export function placeFigures(blocks: MarkdownBlock[], prep: FigurePreparation, ctx: AssemblyContext): MarkdownBlock[] {
  const figures = [...imageBlocks(ctx, prep), ...prep.gridTables];
  if (figures.length === 0) return blocks;
  const layouts = pageLayouts(blocks, ctx.pages);
  const ordered = orderFigures(figures);
  const rank = new Map(ordered.map((f, i) => [f, i]));
  // Waiting figures by page: a block takes every figure of the pages before its own and asks only
  // those of its own page, so a tall page of many figures and blocks is not worked pair by pair.
  const byPage = new Map<number, MarkdownBlock[]>();
  for (const f of ordered) {
    const list = byPage.get(f.page);
    if (list) list.push(f);
    else byPage.set(f.page, [f]);
  }
  const pageNos = [...byPage.keys()].sort((a, b) => a - b);
  const queues = new Map(pageNos.map((p) => [p, pageFigures(byPage.get(p) ?? [], layouts.get(p))]));
  let nextPage = 0;
  const byRank = (a: MarkdownBlock, b: MarkdownBlock): number => (rank.get(a) as number) - (rank.get(b) as number);
  const out: MarkdownBlock[] = [];
  for (const b of blocks) {
    const before: MarkdownBlock[] = [];
    for (; nextPage < pageNos.length && pageNos[nextPage] < b.page; nextPage++) {
      takeAll(queues.get(pageNos[nextPage]) as PageFigures, before);
    }
    const own = queues.get(b.page);
    if (own) takeBefore(own, b, layouts, before);
    appendAll(out, before.sort(byRank));
    out.push(b);
  }
  const rest: MarkdownBlock[] = [];
  for (const queue of queues.values()) takeAll(queue, rest);
  appendAll(out, rest.sort(byRank));
  numberImageBlocks(out);
  return out;
}
