// Passes that shape lists, formulas and ruled bands on the classified-line list between the table
// passes and the block emission: numbered runs, vector bullets, outdented-heading lists, formulas
// set over several lines and numeric bands under a ruled band.
import { fontSizeOr10 } from "../shared/params";
import type { BulletMark, PageRecord, RuleSegment, TextItem } from "../extract/types";
import { DELIMITER_PIECES_RE, isMalformedTex, SCRIPT_WORD_RE, unicodeToTex } from "../layout/math-tex";
import { appendAll, type Box, maxOf, median, midX, replaceRange } from "../shared/geometry";
import { positionsMeeting, verticalIndex } from "../layout/vertical-index";
import { mathTextFromItems } from "../layout/inline-scripts";
import { joinLines } from "../shared/text-folding";
import { buildTableGrid, linesRect } from "../layout/table-inference";
import { renderPipeTable } from "../layout/pipe-tables";
import type { Line } from "../layout/types";
import { EQUATION_NUMBER_RE, FIGURE_CAPTION_RE, LOWER_START_RE } from "../shared/patterns";
import { isSetFromRight, keepSetting, readingSpan } from "./text-columns";
import type { ClassifiedLine, FootnoteMarks, LineKind } from "./types";
import { MARKDOWN_PARAMS } from "./params";
import { isLoneLineNumber, leadingNumberItem, typedShare } from "./classify";
import { LAYOUT_PARAMS } from "../layout/params";

export const MATH_RELATION_RE = /[=←→≈≤≥]/;
// A strict or negated relation between two operands also makes a full-size line an equation of
// its own: a column of bounds (1.1 < Z < 1.2) is rows of one display, not limits of its first row.
const RELATION_BETWEEN_RE = /[^\s<>≠≡]\s*[<>≠≡]\s*[^\s<>≠≡]/;

// Numbered runs.
const RUN_NUMBER_RE = /^(\d{1,3})(?:[.)]|\s|$)/;
const RUN_REWRITE_RE = /^(\d{1,3})[.)]?\s*([\s\S]*)$/;
const RUN_STRIP_RE = /^\d{1,3}[.)]?\s*/;
const RUN_MAX_LEN = 120;
const RUN_MIN_LINES = 5;
const NUMBERED_RUN_GAP_FS = 6;
const RUN_KINDS = new Set<LineKind>(["heading", "body", "list"]);
// Vector bullets.
const DEFAULT_BULLET_W = 4;
const BULLET_COL_TOL_MIN = 3;
const BULLET_COL_TOL_W = 1.5;
const BULLET_MIN_MARKS = 3;
/** Share of the larger side by which the two marks of a two-item list may differ. */
const PAIR_SIZE_TOL = 0.1;
const BULLET_TEXT_MIN_W = 0.3;
const BULLET_TEXT_MAX_FS = 2.5;
const BULLET_V_TOL_FS = 0.9;
const BULLET_DENSE_FS = 1.4;
// A line that ends this close to the body's right edge is full: the text ran on past it.
const FULL_LINE_FS = 2;
/** × a mark's size: a figure-ink box this much larger in both directions is a drawing the mark may belong to. */
const DRAWING_MIN_MARK_SCALE = 3;
const ITEM_X_TOL_MIN = 6;
const ITEM_X_TOL_FS = 1.2;
const ITEM_GAP_FS = 1.8;
const ITEM_MAX_LINES = 8;
const ITEM_MAX_CHARS = 400;
// Outdented-heading lists.
const OUTDENT_MAX_PAGE_LINES = 16;
const CHUNK_GAP_F = 0.7;
const CHUNK_X_F = 0.6;
const CHUNK_REACH_F = 4;
const OUTDENT_F = 0.8;
const OUTDENT_MAX_STARTS = 3;
const OUTDENT_MIN_D = 0.78;
const OUTDENT_SIZE_STEP = 0.5;
const CHUNK_MAX_LINES = 3;
const CHUNK_MAX_CHARS = 200;
// × the chunk's font size: how far a chunk's centre may stand from its heading's and be centred under it.
const CENTRED_UNDER_F = 1.5;
// Multi-line formulas.
const SHORT_MATH_MAX_LEN = 60;
const SHORT_MATH_END_RE = /[.;:。；：]$/;
const MATH_WORD_RE = /^(exp|sin|cos|tan|log|max|min|lim|softmax|argmax|argmin|where|head|Concat)$/i;
const FORMULA_GAP_FS = 1.2;
const SCRIPT_OFFSET_FS = 0.5;
const CLUSTER_GAP_U = 1.2;
const PIECE_MARK = "\uE001";
const PIECE_RE = /\uE001(\d+)\uE001/g;
const ROOT_REACH_U = 1.5;
/** × u: how far right of an integral's sign its limits may start when they are set beside it. */
const SIDE_LIMIT_REACH_U = 0.5;
// TeX draws a display operator from its extension font with the glyph hanging from its top, so the
// operator's run stands in the row above the formula: it belongs to the main line, and the pieces
// over and under it are its limits.
const BIG_OPERATOR_RE = /^[∑∏∫∮∐⋃⋂][\uFE00-\uFE0F]?$/;
// Ruled bands.
const BAND_MAX_LEN = 200;
const BAND_MIN_DIGITS = 3;
const BAND_GAP_FS = 1.6;
const BAND_MIN_LINES = 3;
const BAND_MIN_ROWS = 3;
const BAND_MIN_CELLS = 4;

function isCjkText(text: string): boolean {
  return /[぀-ヿ㐀-鿿가-힯]/.test(text);
}

/** Several lines as one: a copy of the first reaching to the last, with all their text and items. */
export function mergeLines(lines: readonly Line[]): Line {
  if (lines.length === 1) return lines[0];
  const items = lines.flatMap((l) => l.items);
  return {
    ...lines[0],
    yBot: lines[lines.length - 1].yBot,
    x1: maxOf(lines, (l) => l.x1),
    text: joinLines(lines.map((l) => l.text)),
    items: items.length > 0 ? items : lines[0].items,
  };
}

// A listing's numbers stand in one column: their right edges within this share of the size.
const LISTING_NUMBER_ALIGN_FS = 0.5;

/**
 * A listing numbers every line, its empty ones too. A run of lines on one page numbered one after
 * the other in one column, most of those with text code, is one listing: its lines that are a
 * number alone are its empty lines, and become code. Changes kinds in place.
 */
export function markNumberedListings(lines: ClassifiedLine[]): void {
  let i = 0;
  while (i < lines.length) {
    const first = leadingNumberItem(lines[i].l);
    let j = i + 1;
    if (first !== undefined) {
      let prev = first;
      while (j < lines.length && lines[j].l.page === lines[i].l.page) {
        const n = leadingNumberItem(lines[j].l);
        const size = Math.max(prev.fontSize, n?.fontSize ?? 0);
        if (
          n === undefined ||
          Number(n.str) !== Number(prev.str) + 1 ||
          Math.abs(n.x + n.w - (prev.x + prev.w)) > LISTING_NUMBER_ALIGN_FS * size
        ) {
          break;
        }
        prev = n;
        j++;
      }
      const run = lines.slice(i, j);
      const code = run.filter((c) => c.kind === "code").length;
      // Its empty lines, a number alone, count neither way.
      const filled = run.filter((c) => !isLoneLineNumber(c.l)).length;
      if (code >= 2 && code * 2 >= filled) {
        for (const c of run) if (c.kind === "body" && isLoneLineNumber(c.l)) c.kind = "code";
      }
    }
    i = j;
  }
}

/** Five or more lines numbered in sequence become list items. Replaces lines in `lines`. */
export function markNumberedRuns(lines: ClassifiedLine[]): void {
  const numberOf = (c: ClassifiedLine): number | undefined => {
    const t = c.l.text.trim();
    if (!RUN_KINDS.has(c.kind) || t.length >= RUN_MAX_LEN) return undefined;
    const m = RUN_NUMBER_RE.exec(t);
    return m ? Number(m[1]) : undefined;
  };
  let i = 0;
  while (i < lines.length) {
    const n0 = numberOf(lines[i]);
    if (n0 !== 1 && n0 !== 2) {
      i++;
      continue;
    }
    let j = i + 1;
    let expect = n0 + 1;
    while (j < lines.length) {
      const prev = lines[j - 1].l;
      const c = lines[j];
      if (
        c.l.page !== prev.page ||
        numberOf(c) !== expect ||
        c.l.yTop - prev.yBot >= NUMBERED_RUN_GAP_FS * prev.fontSize
      )
        break;
      expect++;
      j++;
    }
    const run = lines.slice(i, j);
    const lower = run.slice(1).some((c) => LOWER_START_RE.test(c.l.text.trim().replace(RUN_STRIP_RE, "")));
    if (run.length >= RUN_MIN_LINES && !lower) {
      for (const c of run) {
        const m = RUN_REWRITE_RE.exec(c.l.text.trim()) as RegExpExecArray;
        const rest = m[2];
        c.l = { ...c.l, text: rest === "" ? `${m[1]}. ` : `${m[1]}. ${rest}` };
        c.kind = "list";
      }
      i = j;
    } else i++;
  }
}

const centreY = (l: Line): number => (l.yTop + l.yBot) / 2;

/** Body lines that start right of a column of drawn bullets become list items. Edits `lines`. */
export function markVectorBullets(lines: ClassifiedLine[], pages: readonly PageRecord[]): void {
  // A page's lines are one stretch of the list; pages are worked from the last stretch back, so
  // a page that loses lines leaves the stretches before it where they are.
  const ranges = new Map<number, { start: number; end: number }>();
  lines.forEach((e, i) => {
    const r = ranges.get(e.l.page);
    if (r) r.end = i + 1;
    else ranges.set(e.l.page, { start: i, end: i + 1 });
  });
  const ordered = pages
    .filter((p) => ranges.has(p.index))
    .sort((a, b) => ranges.get(b.index)!.start - ranges.get(a.index)!.start);
  const byIndex = new Map(pages.map((p) => [p.index, p]));
  for (const page of ordered) {
    const marks = usableMarks(page);
    if (marks.length === 0) continue;
    const w = median(marks.map((b) => b.w)) || DEFAULT_BULLET_W;
    const tol = Math.max(BULLET_COL_TOL_MIN, BULLET_COL_TOL_W * w);
    const groups: (typeof marks)[] = [];
    for (const b of [...marks].sort((p, q) => p.cx - q.cx)) {
      const g = groups.find((gr) => Math.abs(gr[0].cx - b.cx) <= tol);
      if (g) g.push(b);
      else groups.push([b]);
    }
    const { start, end } = ranges.get(page.index)!;
    const local = lines.slice(start, end);
    // A column of fewer marks is a deeper level when it lies right of a column that made a list,
    // within that column's span.
    const listed: (typeof marks)[] = [];
    const nested = (group: typeof marks): boolean =>
      listed.some(
        (g) =>
          g[0].cx < group[0].cx &&
          group.every((b) => b.cy > Math.min(...g.map((m) => m.cy)) && b.cy < Math.max(...g.map((m) => m.cy))),
      );
    // A list that runs over the page break: the page before ends on an item bulleted in the same
    // column as the item this page starts with.
    const before = byIndex.get(page.index - 1);
    const last = lines[start - 1];
    const continues = (group: typeof marks): boolean =>
      before !== undefined &&
      last !== undefined &&
      last.l.page === before.index &&
      group.some((b) => isBeside(b, lines[start].l)) &&
      usableMarks(before).some((b) => Math.abs(b.cx - group[0].cx) <= tol && isBeside(b, last.l));
    for (const group of groups) {
      const least = group.length >= BULLET_MIN_MARKS ? BULLET_MIN_MARKS : nested(group) || continues(group) ? 1 : 0;
      // Two marks alone are a two-item list only when drawn alike and set into the text around them.
      const pair = least === 0 && isMarkPair(group);
      if (least === 0 && !pair) continue;
      if (
        bulletGroup(
          local,
          page.index,
          [...group].sort((p, q) => p.cy - q.cy),
          w,
          pair ? group.length : least,
          pair,
        )
      )
        listed.push(group);
    }
    if (local.length !== end - start) replaceRange(lines, start, end, local);
  }
}

/** Two marks of one size, as one list style draws its bullets. */
function isMarkPair(group: readonly BulletMark[]): boolean {
  if (group.length !== 2) return false;
  const [a, b] = group;
  const alike = (p: number, q: number): boolean => Math.abs(p - q) <= PAIR_SIZE_TOL * Math.max(p, q);
  return alike(a.w, b.w) && alike(a.h, b.h);
}

/** The page's drawn marks that may be bullets. */
function usableMarks(page: PageRecord): BulletMark[] {
  const marks = page.bulletMarks ?? [];
  if (marks.length === 0) return [];
  const holds = (x: number, y: number, w: number, h: number, b: BulletMark) =>
    b.cx >= x && b.cx <= x + w && b.cy >= y && b.cy <= y + h;
  // Each mark looks only at the pictures and runs level with it.
  const images = page.images ?? [];
  const imageIndex = verticalIndex(
    images,
    (im) => im.rect[1],
    (im) => im.rect[1] + im.rect[3],
  );
  const runs = page.items.filter((it) => it.str.trim() !== "");
  const runIndex = verticalIndex(
    runs,
    (it) => it.y,
    (it) => it.y + it.h,
  );
  // A ring round a character (a circled number) is no bullet; nor is a mark inside a picture,
  // nor one on a drawing that holds no text (a dot at a diagram's corner).
  const onTextlessDrawing = textlessDrawingTest(page);
  return marks.filter(
    (b) =>
      !positionsMeeting(imageIndex, b.cy, b.cy).some((k) => {
        const [x, y, w, h] = images[k].rect;
        return holds(x, y, w, h, b);
      }) &&
      !positionsMeeting(runIndex, b.cy, b.cy).some((k) => {
        const it = runs[k];
        return holds(it.x, it.y, it.w, it.h, b);
      }) &&
      !onTextlessDrawing(b),
  );
}

/** A mark stands before the line's start, level with it, as a bullet stands before its item. */
function isBeside(b: BulletMark, l: Line): boolean {
  const fs = fontSizeOr10(l.fontSize);
  const dx = readingSpan(l).x0 - (isSetFromRight(l) ? -b.cx : b.cx);
  return dx > 0 && dx <= BULLET_TEXT_MAX_FS * fs && Math.abs(centreY(l) - b.cy) <= BULLET_V_TOL_FS * fs;
}

/**
 * A test of whether a mark lies on a figure-ink box well larger than itself (its edge included,
 * as dots at a polygon's corners lie) that holds no text: a frame round a list holds the items'
 * text. Each box's text is looked up once.
 */
function textlessDrawingTest(page: PageRecord): (b: BulletMark) => boolean {
  const ink = page.figureInk ?? [];
  const textless = new Map<Box, boolean>();
  const holdsNoText = (box: Box): boolean => {
    let known = textless.get(box);
    if (known === undefined) {
      known = !page.items.some((it) => {
        if (it.str.trim() === "") return false;
        const [x, y] = [it.x + it.w / 2, it.y + it.h / 2];
        return x >= box.x0 && x <= box.x1 && y >= box.y0 && y <= box.y1;
      });
      textless.set(box, known);
    }
    return known;
  };
  return (b) =>
    ink.some(
      (box) =>
        box.x1 - box.x0 >= DRAWING_MIN_MARK_SCALE * b.w &&
        box.y1 - box.y0 >= DRAWING_MIN_MARK_SCALE * b.h &&
        b.cx >= box.x0 - b.w / 2 &&
        b.cx <= box.x1 + b.w / 2 &&
        b.cy >= box.y0 - b.h / 2 &&
        b.cy <= box.y1 + b.h / 2 &&
        holdsNoText(box),
    );
}

function bulletGroup(
  lines: ClassifiedLine[],
  pageNo: number,
  group: { cx: number; cy: number }[],
  w: number,
  least: number,
  inset = false,
): boolean {
  const c = median(group.map((b) => b.cx));
  const body = lines.filter((e) => e.kind === "body" && e.l.page === pageNo);
  // Each mark looks only at the body lines whose centre lies within reach of the largest size.
  const centreIndex = verticalIndex(
    body,
    (e) => centreY(e.l),
    (e) => centreY(e.l),
  );
  const reach = BULLET_V_TOL_FS * maxOf(body, (e) => fontSizeOr10(e.l.fontSize)) + LAYOUT_PARAMS.searchSlack;
  const matched: ClassifiedLine[] = [];
  const isMatched = new Set<ClassifiedLine>();
  for (const b of group) {
    let best: ClassifiedLine | undefined;
    let bestD = Infinity;
    // Positions come in body order, so of equal distances the first line wins.
    const near = Number.isFinite(reach)
      ? positionsMeeting(centreIndex, b.cy - reach, b.cy + reach)
      : body.map((_, k) => k);
    for (const k of near) {
      const e = body[k];
      const fs = fontSizeOr10(e.l.fontSize);
      // A right-to-left item's mark stands right of its line: measured along the reading.
      const dx = readingSpan(e.l).x0 - (isSetFromRight(e.l) ? -c : c);
      const dy = Math.abs(centreY(e.l) - b.cy);
      if (dx < BULLET_TEXT_MIN_W * w || dx > BULLET_TEXT_MAX_FS * fs || dy > BULLET_V_TOL_FS * fs) continue;
      if (dy < bestD) {
        bestD = dy;
        best = e;
      }
    }
    if (best && !isMatched.has(best)) {
      matched.push(best);
      isMatched.add(best);
    }
  }
  if (matched.length < least) return false;
  const centres = matched.map((e) => centreY(e.l)).sort((a, b) => a - b);
  const gaps = centres.slice(1).map((y, k) => y - centres[k]);
  // Marks at every line of a block that reads on as prose are no list; a tight list whose items
  // start as items do is one, and so is one whose lines end short of the body's right edge (a
  // browser sets items tight, and they may start in lower case): prose runs on from a full line.
  const dense = median(gaps) < BULLET_DENSE_FS * median(matched.map((e) => e.l.fontSize));
  // Measured only for a tight list's line in lower case: the lines are the whole document's.
  let right: number | undefined;
  const readsOn = (e: ClassifiedLine): boolean => {
    if (!LOWER_START_RE.test(e.l.text.trim())) return false;
    const prev = lines[lines.indexOf(e) - 1];
    right ??= maxOf(body, (b) => readingSpan(b.l).x1);
    return prev !== undefined && readingSpan(prev.l).x1 >= right - FULL_LINE_FS * fontSizeOr10(prev.l.fontSize);
  };
  if (dense && matched.some((e, k) => k > 0 && readsOn(e))) return false;
  const ordered = body.filter((e) => isMatched.has(e));
  const x0 = median(ordered.map((e) => readingSpan(e.l).x0));
  const xTol = Math.max(ITEM_X_TOL_MIN, ITEM_X_TOL_FS * ordered[0].l.fontSize);
  const firstAt = new Map<ClassifiedLine, number>();
  lines.forEach((e, k) => {
    if (!firstAt.has(e)) firstAt.set(e, k);
  });
  const items: ClassifiedLine[][] = [];
  for (const start of ordered) {
    const item = [start];
    let k = (firstAt.get(start) ?? -1) + 1;
    while (k < lines.length) {
      const e = lines[k];
      const prev = item[item.length - 1].l;
      if (e.kind !== "body" || e.l.page !== pageNo || isMatched.has(e)) break;
      if (Math.abs(readingSpan(e.l).x0 - x0) > xTol || e.l.yTop - prev.yBot > ITEM_GAP_FS * e.l.fontSize) break;
      item.push(e);
      k++;
    }
    const chars = item.reduce((s, e) => s + e.l.text.length, 0);
    if (item.length > ITEM_MAX_LINES || chars > ITEM_MAX_CHARS) return false;
    items.push(item);
  }
  if (items.length < least) return false;
  if (inset && !isInsetList(lines, pageNo, items, c)) return false;
  const drop = new Set<ClassifiedLine>();
  for (const item of items) {
    const first = item[0].l;
    item[0].l = { ...mergeLines(item.map((e) => e.l)), bulletX: isSetFromRight(first) ? c + w / 2 : c - w / 2 };
    keepSetting(first, item[0].l);
    item[0].kind = "list";
    for (const e of item.slice(1)) drop.add(e);
  }
  removeEntries(lines, drop);
  return true;
}

/**
 * The text next to the items (the line before the first, else the line after the last, on the
 * page) starts at or before the marks: the marks stand inside the text's column, not in a margin
 * or a drawing beside it.
 */
function isInsetList(lines: readonly ClassifiedLine[], pageNo: number, items: ClassifiedLine[][], c: number): boolean {
  const first = lines.indexOf(items[0][0]);
  const last = lines.indexOf(items[items.length - 1][items[items.length - 1].length - 1]);
  const neighbour = [lines[first - 1], lines[last + 1]].find((e) => e !== undefined && e.l.page === pageNo);
  if (!neighbour) return false;
  const mark = isSetFromRight(items[0][0].l) ? -c : c;
  return readingSpan(neighbour.l).x0 <= mark;
}

/** Removes entries from the list in place. */
function removeEntries(lines: ClassifiedLine[], drop: ReadonlySet<ClassifiedLine>): void {
  if (drop.size === 0) return;
  const kept = lines.filter((e) => !drop.has(e));
  lines.length = 0;
  appendAll(lines, kept);
}

/**
 * On sparse pages, a heading over indented short chunks of body text makes those chunks list items;
 * the lines a title page sets under its title (`titleLines`) are its company, not items.
 */
export function markOutdentedHeadingLists(
  lines: ClassifiedLine[],
  d: number,
  titleLines: ReadonlySet<Line> = new Set(),
): void {
  const perPage = new Map<number, number>();
  for (const e of lines) perPage.set(e.l.page, (perPage.get(e.l.page) ?? 0) + 1);
  for (let i = 0; i < lines.length; i++) {
    const h = lines[i];
    if (h.kind !== "heading" || (perPage.get(h.l.page) ?? 0) > OUTDENT_MAX_PAGE_LINES) continue;
    let j = i + 1;
    while (j < lines.length && lines[j].kind === "body" && lines[j].l.page === h.l.page) j++;
    const body = lines.slice(i + 1, j);
    if (body.length < 2 || body.some((e) => titleLines.has(e.l))) continue;
    const f = body[0].l.fontSize;
    const right = maxOf(body, (e) => e.l.x1);
    const chunks: ClassifiedLine[][] = [[body[0]]];
    for (const e of body.slice(1)) {
      const chunk = chunks[chunks.length - 1];
      const prev = chunk[chunk.length - 1].l;
      if (
        e.l.yTop - prev.yBot < CHUNK_GAP_F * f &&
        Math.abs(e.l.x0 - prev.x0) <= CHUNK_X_F * f &&
        prev.x1 >= right - CHUNK_REACH_F * f
      ) {
        chunk.push(e);
      } else chunks.push([e]);
    }
    if (chunks.length < 2) continue;
    const startsX = chunks.map((c) => c[0].l.x0).sort((a, b) => a - b);
    let starts = 1;
    let lastStart = startsX[0];
    for (const x of startsX.slice(1)) {
      if (x - lastStart > CHUNK_X_F * f) {
        starts++;
        lastStart = x;
      }
    }
    // Lines of several widths centred under a centred heading (a title page's authors) start
    // inside it because they are centred, not because they are items.
    const centred = chunks.every((c) =>
      c.every((e) => Math.abs(midX(e.l) - midX(h.l)) <= CENTRED_UNDER_F * e.l.fontSize),
    );
    if (
      (centred && starts > 1) ||
      h.l.x0 > startsX[0] - OUTDENT_F * f ||
      starts > OUTDENT_MAX_STARTS ||
      chunks.some((c) => c[0].l.fontSize < OUTDENT_MIN_D * d) ||
      h.l.fontSize - f < OUTDENT_SIZE_STEP ||
      chunks.some((c) => c.length > CHUNK_MAX_LINES || c.reduce((s, e) => s + e.l.text.length, 0) > CHUNK_MAX_CHARS)
    ) {
      continue;
    }
    const merged: ClassifiedLine[] = chunks.map((c) => ({ l: mergeLines(c.map((e) => e.l)), kind: "list" }));
    lines.splice(i + 1, body.length, ...merged);
    i += merged.length;
  }
}

/** A short line that may be one row of a formula set over several lines. */
export function isShortMathLine(text: string): boolean {
  if (text.length > SHORT_MATH_MAX_LEN || SHORT_MATH_END_RE.test(text) || isCjkText(text)) return false;
  // Words of any script count: a short Greek line is prose as a Latin one is.
  const words = (text.match(SCRIPT_WORD_RE) ?? []).filter((w) => !MATH_WORD_RE.test(w));
  return words.length <= 1;
}

const baselineOf = (l: Line): number =>
  l.items.length === 0 ? l.yBot : median(l.items.map((it) => it.y + it.fontSize));

/** The level rules of the page that reach into the box of the lines: candidates for fraction bars. */
function barsNear(pageBars: ReadonlyMap<number, RuleSegment[]>, group: readonly Line[]): RuleSegment[] {
  const bars = pageBars.get(group[0].page) ?? [];
  const fs = fontSizeOr10(maxOf(group, (l) => l.fontSize));
  const top = Math.min(...group.map((l) => l.yTop)) - fs;
  const bottom = maxOf(group, (l) => l.yBot) + fs;
  const x0 = Math.min(...group.map((l) => l.x0));
  const x1 = maxOf(group, (l) => l.x1);
  return bars.filter((s) => s.y0 >= top && s.y1 <= bottom && s.x0 < x1 && s.x1 > x0);
}

/**
 * Fractions, roots and scripts set on lines of their own join their main line; a formula line's
 * fractions over the page's rules are written as fractions. Edits `lines`.
 */
export function joinMultiLineFormulas(lines: ClassifiedLine[], pages: readonly PageRecord[] = []): void {
  const pageBars = new Map(
    pages.map((p) => [p.index, (p.ruleSegs ?? []).filter((s) => s.y1 - s.y0 < s.x1 - s.x0)] as const),
  );
  for (const e of lines) {
    if (e.kind !== "formula") continue;
    const bars = barsNear(pageBars, [e.l]);
    if (bars.length === 0) continue;
    const tex = mathTextFromItems(e.l.items, bars);
    if (tex !== undefined) e.l.mathText = tex;
  }
  const drop = new Set<ClassifiedLine>();
  for (let i = 0; i < lines.length; i++) {
    // A row of nothing but a large delimiter's pieces is part of the formula it encloses, whatever
    // its glyphs were taken for.
    const starts = (e: ClassifiedLine): boolean =>
      e.kind === "formula" ||
      DELIMITER_PIECES_RE.test(e.l.text.replace(/\s/g, "")) ||
      (e.kind === "body" && typedShare(e.l) < MARKDOWN_PARAMS.codeMonoRatio && isShortMathLine(e.l.text));
    if (!starts(lines[i])) continue;
    let j = i + 1;
    while (j < lines.length) {
      const e = lines[j];
      const prev = lines[j - 1].l;
      if (!starts(e) || e.l.page !== prev.page) break;
      if (e.l.yTop - prev.yBot >= FORMULA_GAP_FS * e.l.fontSize || e.l.yTop <= prev.yTop) break;
      j++;
    }
    const group = lines.slice(i, j);
    if (group.length < 2 || !group.some((e) => e.kind === "formula" || MATH_RELATION_RE.test(e.l.text))) continue;
    const score = (l: Line): number =>
      (MATH_RELATION_RE.test(l.text) ? 2 : 0) + (EQUATION_NUMBER_RE.test(l.text) ? 2 : 0) + (l.x1 - l.x0) / 1000;
    let main = group[0];
    for (const e of group) if (score(e.l) > score(main.l)) main = e;
    const mainBase = baselineOf(main.l);
    const tol = SCRIPT_OFFSET_FS * main.l.fontSize;
    const above: ClassifiedLine[] = [];
    const below: ClassifiedLine[] = [];
    // A line in script size is a row of limits or scripts even with its "=" (k=1 under a sum);
    // a relation at full size is an equation of its own.
    const ownEquation = (l: Line): boolean =>
      (MATH_RELATION_RE.test(l.text) || RELATION_BETWEEN_RE.test(l.text)) &&
      !(l.items.length > 0 && maxOf(l.items, (it) => it.fontSize) <= LAYOUT_PARAMS.scriptSizeShare * main.l.fontSize);
    for (const e of group) {
      if (e === main || ownEquation(e.l)) continue;
      const b = baselineOf(e.l);
      if (b < mainBase - tol) above.push(e);
      else if (b > mainBase + tol) below.push(e);
    }
    if (above.length === 0 && below.length === 0) continue;
    const tex = joinFormulaLines(
      main.l,
      above.map((e) => e.l),
      below.map((e) => e.l),
      barsNear(
        pageBars,
        group.map((e) => e.l),
      ),
    );
    if (tex === undefined || isMalformedTex(unicodeToTex(tex.replace(EQUATION_NUMBER_RE, "")))) continue;
    // The main line is changed in place: it stands for the whole formula from here on.
    main.l.mathText = tex;
    // A row of delimiter pieces has no text to add, and after the main line it would hide the
    // equation number at the end.
    const texts = (g: ClassifiedLine[]): string[] =>
      g.map((e) => e.l.text).filter((t) => !DELIMITER_PIECES_RE.test(t.replace(/\s/g, "")));
    main.l.text = joinLines([...texts(above), main.l.text, ...texts(below)]);
    main.kind = "formula";
    for (const e of [...above, ...below]) drop.add(e);
    i = j - 1;
  }
  removeEntries(lines, drop);
}

function escapedText(items: readonly TextItem[]): string {
  return items
    .map((it) => (it.str.includes("\\") ? it.str : it.str.replace(/[{}_]/g, (c) => "\\" + c)))
    .join(" ")
    .replace(/\s+/g, " ")
    .trim();
}

function itemsText(items: readonly TextItem[], bars: readonly RuleSegment[]): string {
  if (items.length === 0) return "";
  const sorted = [...items].sort((a, b) => a.x - b.x);
  return mathTextFromItems(sorted, bars) ?? escapedText(sorted);
}

/** A column of the items over and under the main line; `limits` when it starts with an operator's limit. */
interface Cluster {
  x0: number;
  x1: number;
  limits?: true;
}

/** An operator's lower and upper limits as TeX scripts. */
function scriptsTex(lower: string, upper: string): string {
  return (lower !== "" ? `_{${lower}}` : "") + (upper !== "" ? `^{${upper}}` : "");
}

/**
 * TeX of a main formula line with the lines above and below it set as fractions and scripts;
 * `bars` are the level rules near them, for the fractions inside a line.
 */
export function joinFormulaLines(
  main: Line,
  above: readonly Line[],
  below: readonly Line[],
  bars: readonly RuleSegment[] = [],
): string | undefined {
  const u = fontSizeOr10(main.fontSize);
  const isOperator = (it: TextItem): boolean =>
    BIG_OPERATOR_RE.test(it.str.trim()) && it.fontSize >= LAYOUT_PARAMS.scriptSizeShare * u;
  // The pieces of a large delimiter hang across the rows beside the main line as an operator
  // does, and take no limits.
  const isPiece = (it: TextItem): boolean => DELIMITER_PIECES_RE.test(it.str.trim());
  const moved = [...above, ...below].flatMap((l) => l.items).filter((it) => isOperator(it) || isPiece(it));
  const mainItems = [...main.items, ...moved.map((it) => ({ ...it, y: main.yTop }))];
  const operators = mainItems.filter(isOperator);
  const aboveItems = new Set(above.flatMap((l) => l.items));
  const all = [...aboveItems, ...below.flatMap((l) => l.items)]
    .filter((it) => !moved.includes(it) && it.str.trim() !== "")
    .sort((a, b) => a.x - b.x);
  const piecesMoved = moved.some(isPiece);
  if (all.length === 0 && !piecesMoved) return undefined;
  const small = (it: TextItem): boolean => it.fontSize <= LAYOUT_PARAMS.scriptSizeShare * u;
  // Limits stand over and under the sign or, for an integral, beside it.
  const operatorOf = (c: Cluster): TextItem | undefined =>
    operators.find((op) => op.x < c.x1 && op.x + op.w > c.x0) ??
    (c.limits ? operators.find((op) => op.x < c.x1 && op.x + op.w + SIDE_LIMIT_REACH_U * u > c.x0) : undefined);
  const clusters: Cluster[] = [];
  for (const it of all) {
    const last = clusters[clusters.length - 1];
    // Nothing reaches across an operator: what ends before it is not its limit.
    const across = last !== undefined && operators.some((op) => op.x >= last.x1 && it.x >= op.x);
    // Limits are set small: a full-size item beside them (a fraction after the sign) is no limit.
    const beyond = last?.limits === true && !small(it);
    if (last && !across && !beyond && it.x <= last.x1 + CLUSTER_GAP_U * u) last.x1 = Math.max(last.x1, it.x + it.w);
    else {
      const c: Cluster = { x0: it.x, x1: it.x + it.w, limits: true };
      if (!small(it) || operatorOf(c) === undefined) delete c.limits;
      clusters.push(c);
    }
  }
  const overlaps = (it: TextItem, c: { x0: number; x1: number }): boolean => it.x < c.x1 && it.x + it.w > c.x0;
  const usedRoots = new Set<TextItem>();
  const pieces: TextItem[] = [];
  const pieceTex: string[] = [];
  // One operator takes one pair of limits, however many clusters they come in.
  const limitsOf = new Map<TextItem, { piece: TextItem; tex: number; a: string[]; b: string[] }>();
  for (const c of clusters) {
    const a = itemsText(
      all.filter((it) => aboveItems.has(it) && overlaps(it, c)),
      bars,
    );
    let b = itemsText(
      all.filter((it) => !aboveItems.has(it) && overlaps(it, c)),
      bars,
    );
    if (a === "" && b === "") continue;
    const op = operatorOf(c);
    const limits = op === undefined ? undefined : limitsOf.get(op);
    if (limits) {
      if (a !== "") limits.a.push(a);
      if (b !== "") limits.b.push(b);
      pieceTex[limits.tex] = scriptsTex(limits.b.join(" "), limits.a.join(" "));
      limits.piece.w = Math.max(limits.piece.w, c.x1 - limits.piece.x);
      continue;
    }
    let tex: string;
    let x = c.x0;
    if (op) {
      tex = scriptsTex(b, a);
      x = Math.max(x, op.x + op.w / 2);
    } else if (a !== "" && b !== "") {
      const root = mainItems.find(
        (it) => it.str.includes("√") && !usedRoots.has(it) && it.x + it.w > c.x0 - ROOT_REACH_U * u && it.x < c.x1,
      );
      if (root) {
        b = `\\sqrt{${b}}`;
        usedRoots.add(root);
      }
      tex = `\\frac{${a}}{${b}}`;
    } else tex = a !== "" ? `^{${a}}` : `_{${b}}`;
    // The piece stands in the item list as a token, so escaping the items' strings leaves its TeX whole.
    const piece: TextItem = {
      str: `${PIECE_MARK}${pieceTex.push(tex) - 1}${PIECE_MARK}`,
      x,
      y: main.yTop,
      w: c.x1 - x,
      h: u,
      fontSize: u,
    };
    pieces.push(piece);
    if (op) limitsOf.set(op, { piece, tex: pieceTex.length - 1, a: a === "" ? [] : [a], b: b === "" ? [] : [b] });
  }
  if (pieces.length === 0 && !piecesMoved) return undefined;
  const parts = [...mainItems.filter((it) => !usedRoots.has(it)), ...pieces].sort((p, q) => p.x - q.x);
  const joined = mathTextFromItems(parts, bars) ?? escapedText(parts);
  return joined.replace(PIECE_RE, (_, k: string) => pieceTex[Number(k)]);
}

/** Numeric lines under a ruled full-width band become one boxed table. Sets flags on lines. */
export function markRuledBands(lines: ClassifiedLine[], marks: FootnoteMarks): void {
  const candidate = (e: ClassifiedLine): boolean => {
    const l = e.l;
    if (l.ruledBandId === undefined || l.boxedTableMd !== undefined || l.boxedTableEaten) return false;
    if (l.sparseSegs || l.matrixRow) return false;
    if (e.kind === "table") return true;
    return (
      e.kind === "body" &&
      l.text.length < BAND_MAX_LEN &&
      (l.text.match(/\d/g)?.length ?? 0) >= BAND_MIN_DIGITS &&
      !FIGURE_CAPTION_RE.test(l.text)
    );
  };
  let i = 0;
  while (i < lines.length) {
    if (!candidate(lines[i])) {
      i++;
      continue;
    }
    let j = i + 1;
    while (j < lines.length) {
      const e = lines[j];
      const prev = lines[j - 1].l;
      if (!candidate(e) || e.l.page !== prev.page || e.l.yTop - prev.yBot >= BAND_GAP_FS * e.l.fontSize) break;
      j++;
    }
    const run = lines.slice(i, j);
    const grid =
      run.length >= BAND_MIN_LINES
        ? buildTableGrid(
            run.map((e) => e.l),
            undefined,
            marks,
          )
        : null;
    if (grid && grid.filter((row) => row.length >= BAND_MIN_CELLS).length >= BAND_MIN_ROWS) {
      const first = run[0];
      first.l = { ...first.l, boxedTableMd: renderPipeTable(grid), boxedTableRect: linesRect(run.map((e) => e.l)) };
      first.kind = "table";
      for (const e of run.slice(1)) {
        e.l = { ...e.l, boxedTableEaten: true };
        e.kind = "table";
      }
    }
    i = j;
  }
}
