// Margin notes: short blocks of text set in the margin beside the body, apart from it by a clear
// gap. Read into the body's rows they glue a note onto the body line beside it, so they are taken
// out, read as lines of their own and placed after the paragraph they stand beside.
import type { TextItem } from "../extract/types";
import type { Line, MarginNoteSplit, Row } from "./types";
import { byTop, groupRows, rowsToLines } from "./rows";
import { appendAll, holdsPoint, maxRight, rightEdge, type Box } from "../shared/geometry";
import { LIST_MARKER_RE, SENTENCE_END_RE } from "../shared/patterns";
import { medianFontSize } from "./font-sizes";

// A row's items part into segments at gaps this wide (font sizes); a note lies that far outside
// the body's edge.
const NOTE_GAP_FS = 1;
// Segments this wide (share of the page width) are body lines; the page needs this many.
const BODY_LINE_SHARE = 0.3;
const MIN_BODY_LINES = 5;
// The body's edges: these quantiles of its lines' ends, so one stray wide line does not move them.
const EDGE_QUANTILE = 0.1;
// A note is at most this share of the page wide, and the notes hold at most this share of the text.
const NOTE_MAX_WIDTH = 0.25;
const NOTE_MAX_CHAR_SHARE = 0.2;
// The body spans at least this share of the page width.
const BODY_MIN_WIDTH = 0.45;
// Lines of one note follow each other this closely (line heights).
const NOTE_LINE_STEP = 0.9;
// A body paragraph goes on while its lines reach the body's right edge within this (font sizes)
// and the next line follows this closely (line heights); a short line ends it.
const PARA_EDGE_FS = 1.5;
const PARA_LINE_STEP = 0.8;
// A list goes on through lines indented past its marker (by this, font sizes) and items at its
// marker's column, each following within this many line heights.
const LIST_INDENT_FS = 0.5;
const LIST_LINE_STEP = 1.5;

const LETTER_RE = /\p{L}/u;
const LINE_NUMBER_RE = /^\s*\d+\s*\p{L}?\s*$/u;

/** The k-th smallest value's share `q` of a list (nearest rank). */
function quantile(values: readonly number[], q: number): number {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.min(sorted.length - 1, Math.max(0, Math.round(q * (sorted.length - 1))))];
}

/** A row's items, in x order, split where the gap between them reaches `gap`. */
function rowSegments(row: Row, gap: number): TextItem[][] {
  const items = [...row].sort((a, b) => a.x - b.x);
  const out: TextItem[][] = [];
  let run = -Infinity;
  for (const it of items) {
    if (out.length === 0 || it.x - run >= gap) out.push([]);
    out[out.length - 1].push(it);
    run = Math.max(run, rightEdge(it));
  }
  return out;
}

const segX0 = (seg: readonly TextItem[]): number => seg[0].x;
const segX1 = maxRight;
const segText = (seg: readonly TextItem[]): string => seg.map((it) => it.str).join("");
const charCount = (items: readonly TextItem[]): number => items.reduce((n, it) => n + it.str.trim().length, 0);

/** A note holds a letter and is no line number ("12", "3R"). */
const isNoteText = (seg: readonly TextItem[]): boolean => {
  const text = segText(seg);
  return LETTER_RE.test(text) && !LINE_NUMBER_RE.test(text);
};

/** Whether the centre of a segment lies inside one of the rectangles. */
function insideAny(seg: readonly TextItem[], rects: readonly Box[]): boolean {
  const x = (segX0(seg) + segX1(seg)) / 2;
  const y = seg[0].y + seg[0].h / 2;
  return rects.some((r) => holdsPoint(r, x, y));
}

/**
 * The body's items and the margin notes' items beside it, or null when the page has no notes.
 * A margin holds nothing but notes: a side where some text runs from the margin into the body
 * (a heading, a label column) is none, nor is the empty half beside a single narrow column.
 */
export function detectMarginNotes(
  items: readonly TextItem[],
  pageWidth: number,
  tables: readonly Box[],
): MarginNoteSplit | null {
  const f = medianFontSize(items);
  if (f <= 0) return null;
  const gap = NOTE_GAP_FS * f;
  const segments = groupRows(items).flatMap((row) => rowSegments(row, gap));
  const wide = segments.filter((s) => segX1(s) - segX0(s) >= BODY_LINE_SHARE * pageWidth);
  if (wide.length < MIN_BODY_LINES) return null;
  const left = quantile(wide.map(segX0), EDGE_QUANTILE);
  const right = quantile(wide.map(segX1), 1 - EDGE_QUANTILE);
  if (right - left < BODY_MIN_WIDTH * pageWidth) return null;
  const leftOpen = !segments.some((s) => segX0(s) <= left - gap && segX1(s) >= left + gap);
  const rightOpen = !segments.some((s) => segX0(s) <= right - gap && segX1(s) >= right + gap);

  const outside = segments.filter((s) => {
    const x0 = segX0(s);
    const x1 = segX1(s);
    if (x1 - x0 > NOTE_MAX_WIDTH * pageWidth || insideAny(s, tables)) return false;
    return (rightOpen && x0 >= right + gap) || (leftOpen && x1 <= left - gap);
  });
  const notes = outside.filter(isNoteText);
  if (notes.length === 0) return null;
  const noteItems = new Set(notes.flat());
  if (charCount([...noteItems]) > NOTE_MAX_CHAR_SHARE * charCount(items)) return null;
  const body = items.filter((it) => !noteItems.has(it));
  const leftNotes = notes.filter((s) => segX0(s) < left).flat();
  const rightNotes = notes.filter((s) => segX0(s) >= left).flat();
  // Left margin first: notes of both margins beside one paragraph read left to right.
  return { body, notes: [leftNotes, rightNotes].filter((n) => n.length > 0), left, right, fontSize: f };
}

/** Whether `b` goes on with the paragraph of `a`. */
function continuesParagraph(a: Line, b: Line, split: MarginNoteSplit): boolean {
  return (
    b.yTop > a.yTop &&
    b.yTop - a.yBot <= PARA_LINE_STEP * (a.yBot - a.yTop) &&
    a.x1 >= split.right - PARA_EDGE_FS * split.fontSize
  );
}

/** Whether `b` goes on with the list whose marker stands at `markerX`, after its line `a`. */
function continuesList(a: Line, b: Line, markerX: number, tol: number): boolean {
  if (b.yTop <= a.yTop || b.yTop - a.yBot > LIST_LINE_STEP * (a.yBot - a.yTop)) return false;
  return LIST_MARKER_RE.test(b.text) ? b.x0 >= markerX - tol : b.x0 > markerX + tol;
}

/** For each body line the index of the last line of the list it is in, or its own index outside a list. */
function listEnds(body: readonly Line[], split: MarginNoteSplit): number[] {
  const ends = body.map((_, i) => i);
  const tol = LIST_INDENT_FS * split.fontSize;
  for (let i = 0; i < body.length; i++) {
    if (!LIST_MARKER_RE.test(body[i].text)) continue;
    let j = i;
    while (j + 1 < body.length && continuesList(body[j], body[j + 1], body[i].x0, tol)) j++;
    ends.fill(j, i, j + 1);
    i = j;
  }
  return ends;
}

/** A note line of one word (a name) or ending a sentence or a bracket ("name (Opt.)") ends its note. */
function endsNote(line: Line): boolean {
  const text = line.text.trim();
  return !/\s/.test(text) || SENTENCE_END_RE.test(text);
}

/** The body line a note line stands beside (nearest middle among those it overlaps), else the first below it, else -1. */
function besideIndex(body: readonly Line[], line: Line): number {
  const mid = (l: Line): number => (l.yTop + l.yBot) / 2;
  let best = -1;
  body.forEach((l, i) => {
    if (l.yBot <= line.yTop || l.yTop >= line.yBot) return;
    if (best < 0 || Math.abs(mid(l) - mid(line)) < Math.abs(mid(body[best]) - mid(line))) best = i;
  });
  return best >= 0 ? best : body.findIndex((l) => l.yTop >= line.yTop);
}

/**
 * The body's lines with each note's lines after the paragraph it starts beside, or after the
 * whole list when that paragraph is in one, so the list is not cut into pieces. A note's lines
 * follow each other closely; a line beside the first line of another paragraph starts a new note
 * only after a line that ends a note (names set beside each paragraph), so a note of running text
 * that reaches down beside the next paragraph stays whole.
 */
export function placeMarginNotes(body: readonly Line[], split: MarginNoteSplit, page: number): Line[] {
  const para: number[] = [];
  body.forEach((line, i) =>
    para.push(i === 0 ? 0 : para[i - 1] + (continuesParagraph(body[i - 1], line, split) ? 0 : 1)),
  );
  const lists = listEnds(body, split);
  const placeAfter = (anchor: number): number => para.lastIndexOf(para[lists[anchor]]);
  const after: Line[][] = body.map(() => []);
  const atEnd: Line[] = [];
  for (const items of split.notes) {
    let prev: Line | null = null;
    let prevAnchor = -1;
    let target: Line[] = atEnd;
    for (const line of byTop(rowsToLines(items, page))) {
      const anchor = besideIndex(body, line);
      const close = prev !== null && line.yTop - prev.yBot <= NOTE_LINE_STEP * (prev.yBot - prev.yTop);
      const startsParagraph = anchor > 0 && para[anchor] !== para[anchor - 1];
      const newParagraph = anchor >= 0 && prevAnchor >= 0 && para[anchor] !== para[prevAnchor];
      if (!close || (startsParagraph && newParagraph && prev !== null && endsNote(prev)))
        target = anchor < 0 ? atEnd : after[placeAfter(anchor)];
      target.push(line);
      prev = line;
      prevAnchor = anchor;
    }
  }
  const out: Line[] = [];
  body.forEach((line, i) => {
    out.push(line);
    appendAll(out, after[i]);
  });
  appendAll(out, atEnd);
  return out;
}
