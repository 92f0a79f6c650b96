// Margin notes: short blocks of text set in the margin beside the body, apart from it by a clear
// gap. Read into the body's rows they glue a note onto the body line beside it, so they are taken
// out, read as lines of their own and placed after the paragraph they stand beside; labels set
// flush right beside what they name go before it.
import type { TextItem } from "../extract/types";
import type { Line, MarginNoteSplit, Row } from "./types";
import { byTop, groupRows, rowsToLines } from "./rows";
import { appendAll, holdsPoint, maxRight, median, rightEdge, type Box } from "../shared/geometry";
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
// A line this much in a fixed-pitch face is a listing's, as is one its number opens ("12 }", the
// number in the text face).
const MONO_LINE = 0.5;
const NUMBERED_LINE_RE = /^\s*\d+\s+\S/;

// Labels set flush right against one edge of the left margin (a manual's command names beside
// their description or code) may stand closer to the body, down to this gap (font sizes); their
// right edges meet within this (font sizes), at least this many on the page.
const LABEL_GAP_FS = 0.5;
const LABEL_EDGE_FS = 0.05;
const MIN_LABELS = 2;
// A label is a name: one letter is a spaced-out word's first, a page number in letters or a
// section's ("E.1").
const LABEL_MIN_LETTERS = 2;
const LETTERS_RE = /\p{L}/gu;
// An item's number hung in the margin ("(iii)", "iv.").
const ENUM_MARK_RE = /^\(?[\p{L}\d]{1,4}[.)]$/u;
// A word that is a number makes a section's label ("제 1 절", "Chapter 2"), not a name's.
const NUMBER_WORD_RE = /^\s*\d+\s*$|(?:^|\s)\d+(?:\s|$)/;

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
  const labels = new Set<TextItem>();
  for (const label of flushLabels(items, pageWidth, tables, f)) {
    const known = notes.find((n) => n.includes(label[0]));
    if (!known) notes.push(label);
    for (const it of known ?? label) labels.add(it);
  }
  // A typed name (one word) alone in the left margin is a label too, though no other shares its edge.
  for (const n of notes)
    if (typed(n) && segX1(n) <= left && !/\s/.test(segText(n).trim())) for (const it of n) labels.add(it);
  if (notes.length === 0) return null;
  const noteItems = new Set(notes.flat());
  if (charCount([...noteItems]) > NOTE_MAX_CHAR_SHARE * charCount(items)) return null;
  const body = items.filter((it) => !noteItems.has(it));
  // Labels stand in the left margin, though the body's edge measured with them glued on lies left of them.
  const onLeft = (s: readonly TextItem[]): boolean => segX0(s) < left || labels.has(s[0]);
  const leftNotes = notes.filter(onLeft).flat();
  const rightNotes = notes.filter((s) => !onLeft(s)).flat();
  // Left margin first: notes of both margins beside one paragraph read left to right.
  const split: MarginNoteSplit = {
    body,
    notes: [leftNotes, rightNotes].filter((n) => n.length > 0),
    left,
    right,
    fontSize: f,
  };
  if (labels.size > 0) split.labels = labels;
  return split;
}

/**
 * Labels in the left margin set flush right against one edge, a little apart from the body: a
 * manual's command names beside the text or code that describes them. Free notes must keep a wider
 * gap; these are told by the edge two or more share. A label opens its row, and the body's edge is
 * found without them, as a label closer than a note's gap is read into its body line. List markers
 * hung in the margin are the list's. A table that sticks out into the margin keeps its cells, but
 * a typed name beside code is a label though the two look like a table's columns.
 */
function flushLabels(items: readonly TextItem[], pageWidth: number, tables: readonly Box[], f: number): TextItem[][] {
  const gap = LABEL_GAP_FS * f;
  const wideOf = (of: readonly TextItem[]): TextItem[][] =>
    groupRows(of)
      .flatMap((row) => rowSegments(row, NOTE_GAP_FS * f))
      .filter((s) => segX1(s) - segX0(s) >= BODY_LINE_SHARE * pageWidth);
  const wide = wideOf(items);
  if (wide.length < MIN_BODY_LINES) return [];
  const mid = median(wide.map(segX0));
  // Each row's first segment, and where the row's next one starts.
  const firsts = groupRows(items).map((row) => {
    const segs = rowSegments(row, gap);
    return { s: segs[0], next: segs.length > 1 ? segX0(segs[1]) : Infinity };
  });
  const labelled = firsts.filter(
    ({ s }) =>
      segX1(s) <= mid - gap &&
      segX1(s) - segX0(s) <= NOTE_MAX_WIDTH * pageWidth &&
      isNoteText(s) &&
      (segText(s).match(LETTERS_RE)?.length ?? 0) >= LABEL_MIN_LETTERS &&
      !LIST_MARKER_RE.test(segText(s)) &&
      !ENUM_MARK_RE.test(segText(s).trim()) &&
      !s.some((it) => NUMBER_WORD_RE.test(it.str)) &&
      (typed(s) || !insideAny(s, tables)),
  );
  const candidates = labelled.map(({ s }) => s);
  const taken = new Set(candidates.flat());
  const bodyWide = wideOf(items.filter((it) => !taken.has(it)));
  if (bodyWide.length < MIN_BODY_LINES) return [];
  const left = quantile(bodyWide.map(segX0), EDGE_QUANTILE);
  // What follows a label in its row is the body's, not a second cell left of it (a table's names
  // and defaults in front of their descriptions); a typed name is a label by its face, as a page
  // mostly of code has no edge of prose to measure against.
  const inMargin = labelled
    .filter(({ s, next }) => segX1(s) <= left - gap && (typed(s) || next >= left - gap))
    .map(({ s }) => s);
  const tol = LABEL_EDGE_FS * f;
  // Flush right means ragged left: typed lines of one length that start together are a listing's.
  return inMargin.filter((s) => {
    const edge = inMargin.filter((o) => Math.abs(segX1(o) - segX1(s)) <= tol);
    return edge.length >= MIN_LABELS && edge.some((o) => Math.abs(segX0(o) - segX0(s)) > tol);
  });
}

const typed = (seg: readonly TextItem[]): boolean => seg.every((it) => it.mono);

const isListingLine = (l: Line): boolean =>
  l.monoRatio >= MONO_LINE || (l.monoRatio > 0 && NUMBERED_LINE_RE.test(l.text));

/** Whether `b` goes on with the paragraph of `a`, or, with `listings`, with the listing of `a` (typed lines of any length). */
function continuesParagraph(a: Line, b: Line, split: MarginNoteSplit, listings = false): boolean {
  return (
    b.yTop > a.yTop &&
    b.yTop - a.yBot <= PARA_LINE_STEP * (a.yBot - a.yTop) &&
    (a.x1 >= split.right - PARA_EDGE_FS * split.fontSize || (listings && isListingLine(a) && isListingLine(b)))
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
  // A label goes before the paragraph or listing it stands beside, which may run on past the page's
  // end: the first line of that block.
  const blockStart = body.map((_, i) => i);
  for (let i = 1; i < body.length; i++)
    if (continuesParagraph(body[i - 1], body[i], split, true)) blockStart[i] = blockStart[i - 1];
  const after: Line[][] = body.map(() => []);
  const before: Line[][] = body.map(() => []);
  const atEnd: Line[] = [];
  const isLabel = (line: Line): boolean =>
    split.labels !== undefined && line.items.every((it) => split.labels?.has(it));
  for (const items of split.notes) {
    let prev: Line | null = null;
    let prevAnchor = -1;
    let target: Line[] = atEnd;
    for (const line of byTop(rowsToLines(items, page))) {
      line.marginNote = true;
      const anchor = besideIndex(body, line);
      const close = prev !== null && line.yTop - prev.yBot <= NOTE_LINE_STEP * (prev.yBot - prev.yTop);
      const startsParagraph = anchor > 0 && para[anchor] !== para[anchor - 1];
      const newParagraph = anchor >= 0 && prevAnchor >= 0 && para[anchor] !== para[prevAnchor];
      if (!close || (startsParagraph && newParagraph && prev !== null && endsNote(prev))) {
        if (anchor < 0) target = atEnd;
        else target = isLabel(line) ? before[blockStart[anchor]] : after[placeAfter(anchor)];
      }
      target.push(line);
      prev = line;
      prevAnchor = anchor;
    }
  }
  // Labels are a block of their own, and so is what they name.
  const out: Line[] = [];
  body.forEach((line, i) => {
    if (before[i].length > 0) {
      before[i][0].regionStart = true;
      appendAll(out, before[i]);
      line.regionStart = true;
    }
    out.push(line);
    appendAll(out, after[i]);
  });
  appendAll(out, atEnd);
  return out;
}
