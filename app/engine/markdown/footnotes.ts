// Footnotes: small notes at the bottom of a page that a raised mark in the body refers to become
// footnote definitions, their lines leave the body, and the marks become references. A note that
// does not end a sentence may go on at the top of the next page's footnote area. Besides notes in
// small type, the foot of a page holds notes at body size that a raised marker opens (word
// processors) or that a back-link arrow closes (web pages, whose notes follow the text at the end).
import type { TextItem } from "../extract/types";
import { groupByPage, maxOf, median, rightEdge } from "../shared/geometry";
import { isBlankItem, joinLines } from "../shared/text-folding";
import type { Line } from "../layout/types";
import { PAGE_DIGIT, pageDigitsValue } from "../shared/patterns";
import { finishedText } from "./inline-markdown";
import type { FootnoteDefinition, FootnoteState } from "./types";

// A page's lines, less a page number under them, that may hold body text and a note.
const MIN_PAGE_LINES = 3;
const AREA_MAX_FS = 0.96;
const JUMP_FS = 2.2;
const BASELINE_ITEM_FS = 0.9;
const MARK_MAX_FS = 0.85;
const MARK_RAISE_FS = 0.2;
// A listing's line number sits on its text's baseline, within this share of the text's size.
const LISTING_BASELINE_FS = 0.1;
// A raised letter or operator this close to a raised digit makes it part of an exponent.
const EXPONENT_GAP_FS = 0.15;
const EXPONENT_PART_RE = /[\p{L}+\-−=]/u;

// Note numbers are written in the digits of the text's script: ASCII, full-width, Arabic-Indic or
// Persian; a note's key is its number's value.
const N = `${PAGE_DIGIT}{1,3}`;
const NUMERIC_NOTE_RE = new RegExp(`^(${N})(?:\\s+|(?=[A-Z]))(\\S.*)$`);
// A raised marker sets itself apart: its note may open in lower case right after it ("1http://…").
const RAISED_NOTE_RE = new RegExp(`^(${N})(\\S.*)$`);
const SYMBOL_NOTE_RE = /^([∗*✱†‡§¶]{1,2})\s*(\S.*)$/;
const SEPARATOR_RE = /^[\s—–\-‐‑_]{2,}$/;
const NOTE_MARKER_RE = new RegExp(`^(?:${N}|[∗*✱†‡§¶]{1,2})\\s*`);
const LISTED_MARKER_RE = new RegExp(`^${N}[.)]\\s*`);
const NOTE_END_RE = /[.!?。！？:][)"'»”』」）\]]?$/;
const DIGITS_MARK_RE = new RegExp(`^${N}$`);
const HYPHEN_END_RE = /[-‐‑]$/;
const STAR_VARIANTS_RE = /[∗✱]/g;
// A numbered list item of a web page's notes: "1. Text ↩".
const LISTED_NOTE_RE = new RegExp(`^(${N})[.)]\\s+(\\S.*)$`);
const BACKLINK_END_RE = /\s*\u21A9\uFE0E?\s*$/;
const MARKER_ONLY_RE = new RegExp(`^(?:${N}|[∗*✱†‡§¶]{1,2})$`);
// A page number under the notes is the page's, not the last note's.
const PAGE_LABEL_RE = new RegExp(`^(?:${PAGE_DIGIT}{1,4}|[ivxlcdm]{1,7}|[-–—]\\s*${PAGE_DIGIT}{1,4}\\s*[-–—])$`, "i");
// Body-sized lines a note may run over before the line that opens it.
const MAX_NOTE_LINES = 8;
const LETTER_RE = /\p{L}/u;
// A letter that is no capital: lower case, or of a script without case.
const NOT_CAPITAL_RE = /(?!\p{Lu})\p{L}/u;

interface FootnoteCandidate {
  key: string;
  text: string;
  lines: Line[];
  /** A web page's note: its references may stand on the pages before. */
  backlinked?: true;
}

interface OpenFootnote {
  defIndex: number;
  label: string;
  lines: Line[];
  /** The definition's text without its marker. */
  raw: string;
  lastPage: number;
}

const noteKey = (digits: string): string => String(pageDigitsValue(digits));
const foldStars = (s: string): string => s.replace(STAR_VARIANTS_RE, "*");
// A note that is a web address alone is whole, though no full stop ends it.
const ADDRESS_ONLY_RE = /^\s*(?:https?:\/\/|www\.)\S+\s*$/i;
const endsSentence = (text: string): boolean => NOTE_END_RE.test(text.trimEnd()) || ADDRESS_ONLY_RE.test(text);
/** The page's lowest line is its page number, not the last note's. */
const endsWithPageLabel = (sorted: readonly Line[]): boolean =>
  sorted.length > 0 && PAGE_LABEL_RE.test(sorted[sorted.length - 1].text.trim());
const lowestBottom = (lines: readonly Line[]): number => maxOf(lines, (l) => l.yBot);
const hasBacklink = (l: Line): boolean => BACKLINK_END_RE.test(l.text);
// A note goes on under itself: a line of the other column beside it is body text.
const sameColumn = (a: Line, b: Line): boolean => a.x0 < b.x1 && b.x0 < a.x1;

/**
 * Whether small lines at the top of a page's foot can be the rest of a note from the page before.
 * A note runs on in one column and under no title: lines opened by one in capitals (a section's
 * heading) or standing side by side (a section in two columns) are small body text.
 */
function carriesNote(preamble: readonly Line[]): boolean {
  if (!isNoteText(preamble[0].text)) return false;
  return !preamble.some((a, i) =>
    preamble.some((b, j) => j > i && !sameColumn(a, b) && a.yTop < b.yBot && b.yTop < a.yBot),
  );
}

/** Whether a note's text can be one: it holds a word, and not only capitals (a running head or foot). */
function isNoteText(text: string): boolean {
  return LETTER_RE.test(text) && NOT_CAPITAL_RE.test(text);
}

/**
 * Whether the line opens with a raised small marker, as word processors set a note. The marker
 * stands at the line's left edge, or at its right one in a right-to-left script: the edge item
 * the line's text starts with.
 */
function opensWithRaisedMarker(l: Line): boolean {
  const inked = l.items.filter((it) => !isBlankItem(it));
  if (inked.length === 0) return false;
  const text = l.text.trimStart();
  const marks = referenceMarks(l);
  return [inked[0], inked[inked.length - 1]].some((it) => {
    const str = it.str.trim();
    return MARKER_ONLY_RE.test(str) && text.startsWith(str) && marks.some((m) => m.item === it);
  });
}

/**
 * Whether the line opens with a number set smaller than its text on the text's own baseline: a
 * listing's line number, where a note's marker, if smaller, is raised.
 */
function isNumberedListingLine(l: Line): boolean {
  const inked = l.items.filter((it) => !isBlankItem(it));
  if (inked.length < 2 || !DIGITS_MARK_RE.test(inked[0].str.trim())) return false;
  const [number, ...rest] = inked;
  const size = maxOf(rest, (it) => it.fontSize);
  const bottom = median(rest.map((it) => it.y + it.h));
  return number.fontSize <= MARK_MAX_FS * size && Math.abs(number.y + number.h - bottom) <= LISTING_BASELINE_FS * size;
}

/**
 * The lines at the foot of a page (sorted by top) that may hold notes: the run of small lines, and
 * body-sized notes that a raised marker opens or a back-link closes. A bare page number under them
 * stays in the body.
 */
function footnoteArea(sorted: readonly Line[], d: number): Line[] {
  let end = sorted.length;
  if (endsWithPageLabel(sorted)) end--;
  let start = end;
  let small = false;
  // Lines of the other column beside the notes, which fill the foot of one column: body lines
  // that stand at the height of small lines across the gutter.
  const beside = new Set<Line>();
  const area = (): Line[] => sorted.slice(start, end).filter((l) => !beside.has(l));
  const topNote = (): Line => area()[0];
  const alongside = (l: Line): boolean =>
    sorted.some((o) => o.fontSize <= AREA_MAX_FS * d && !sameColumn(o, l) && o.yTop < l.yBot && l.yTop < o.yBot);
  for (let i = end - 1; i >= 0; i--) {
    const l = sorted[i];
    const pending = start - i - 1;
    if (l.fontSize <= AREA_MAX_FS * d) {
      if (pending > 0 || isNumberedListingLine(l)) break;
      // once past the other column's lines, small type there is that column's, not a note
      if (beside.size > 0 && !sameColumn(topNote(), l)) break;
      start = i;
      small = true;
    } else if (small && pending === 0 && !sameColumn(topNote(), l) && alongside(l)) {
      beside.add(l);
      start = i;
    } else if (
      !small &&
      (opensWithRaisedMarker(l) || (LISTED_NOTE_RE.test(l.text) && hasBacklink(sorted[start - 1])))
    ) {
      start = i;
    } else if (small || pending >= MAX_NOTE_LINES) break;
  }
  // The other column's lines above the notes' top are the body's.
  while (start < end && beside.has(sorted[start])) start++;
  return area();
}

/** The listed notes of an area closed by a back-link: each such start line, up to its back-link. */
function backlinkedStarts(area: readonly Line[]): Set<Line> {
  const out = new Set<Line>();
  for (let k = 0; k < area.length; k++) {
    if (!LISTED_NOTE_RE.test(area[k].text)) continue;
    for (let m = k; m < area.length; m++) {
      if (m > k && (LISTED_NOTE_RE.test(area[m].text) || NUMERIC_NOTE_RE.test(area[m].text))) break;
      if (hasBacklink(area[m])) {
        out.add(area[k]);
        break;
      }
    }
  }
  return out;
}

/** Finds the document's footnotes in its working lines (reading order) with body size d. */
export function detectFootnotes(lines: readonly Line[], d: number): FootnoteState {
  const state: FootnoteState = { removedLines: new Set(), footnoteMarks: new Map(), footnoteDefinitions: [] };
  const byPage = groupByPage(lines);
  const used = new Set<string>();
  const counter = { n: 0 };
  let open: OpenFootnote | null = null;
  const earlier: Line[][] = [];
  for (const pageNo of [...byPage.keys()].sort((a, b) => a - b)) {
    const pageLines = byPage.get(pageNo) as Line[];
    open = footnotesOfPage(pageNo, pageLines, earlier, d, state, used, counter, open);
    earlier.push(pageLines);
  }
  return state;
}

function footnotesOfPage(
  pageNo: number,
  pageLines: readonly Line[],
  earlier: readonly (readonly Line[])[],
  d: number,
  state: FootnoteState,
  used: Set<string>,
  counter: { n: number },
  openIn: OpenFootnote | null,
): OpenFootnote | null {
  let open = openIn;
  const sorted = [...pageLines].sort((a, b) => a.yTop - b.yTop);
  if (sorted.length - (endsWithPageLabel(sorted) ? 1 : 0) < MIN_PAGE_LINES) return open;
  const area = footnoteArea(sorted, d);
  if (area.length === 0) return open;
  const listed = backlinkedStarts(area);

  const candidates: FootnoteCandidate[] = [];
  const preamble: Line[] = [];
  let current: FootnoteCandidate | null = null;
  let prevTop: number | null = null;
  let seen = false;
  for (const line of area) {
    const jump = prevTop !== null && line.yTop - prevTop > JUMP_FS * line.fontSize;
    prevTop = line.yTop;
    if (jump) current = null;
    const numeric =
      (listed.has(line) ? LISTED_NOTE_RE : NUMERIC_NOTE_RE).exec(line.text) ??
      (opensWithRaisedMarker(line) ? RAISED_NOTE_RE.exec(line.text) : null);
    const symbol = numeric ? null : SYMBOL_NOTE_RE.exec(line.text);
    const opened = numeric ?? symbol;
    if (opened && isNoteText(opened[2])) {
      const key = numeric ? noteKey(numeric[1]) : foldStars((symbol as RegExpExecArray)[1]);
      current = { key, text: line.text, lines: [line] };
      if (listed.has(line)) current.backlinked = true;
      candidates.push(current);
      seen = true;
    } else if (current && !jump && sameColumn(current.lines[0], line)) {
      current.text = joinLines([current.text, line.text]);
      current.lines.push(line);
    } else if (!seen && !jump) {
      if (SEPARATOR_RE.test(line.text.trim())) state.removedLines.add(line);
      else preamble.push(line);
    }
  }

  if (preamble.length > 0 && open && open.lastPage === pageNo - 1 && carriesNote(preamble)) {
    let text = open.raw.trimEnd();
    for (const line of preamble) {
      const t = line.text.trim();
      if (HYPHEN_END_RE.test(text)) text = text.slice(0, -1) + t;
      else text = text === "" ? t : `${text} ${t}`;
      state.removedLines.add(line);
    }
    open.raw = text;
    state.footnoteDefinitions[open.defIndex] = noteDefinition(open.label, text);
    if (endsSentence(text)) open = null;
    else open.lastPage = pageNo;
  }

  const byKey = new Map<string, FootnoteCandidate>();
  for (const c of candidates) if (!byKey.has(c.key)) byKey.set(c.key, c);
  if (byKey.size === 0) return open;

  const inArea = new Set(area);
  const labels = new Map<string, string>();
  // A web page's notes follow the whole text, so their references may stand on earlier pages.
  const crossPage = new Set([...byKey.values()].filter((c) => c.backlinked).map((c) => c.key));
  const searched = crossPage.size > 0 ? [...earlier, pageLines] : [pageLines];
  const scan = (line: Line, counts: (key: string, here: boolean) => boolean): void => {
    if (inArea.has(line) || state.removedLines.has(line) || line.items.length < 2) return;
    const here = line.page === pageNo;
    for (const { item, keys } of referenceMarks(line)) {
      if (state.footnoteMarks.get(line)?.has(item)) continue;
      const counting = keys.filter((k) => counts(k, here));
      if (counting.length === 0) continue;
      let marker = "";
      for (const key of counting) {
        let label = labels.get(key);
        if (label === undefined) {
          label = key;
          if (used.has(label)) {
            do counter.n++;
            while (used.has(String(counter.n)));
            label = String(counter.n);
          }
          used.add(label);
          labels.set(key, label);
          const cand = byKey.get(key) as FootnoteCandidate;
          byKey.delete(key);
          for (const l of cand.lines) state.removedLines.add(l);
          const text = cand.text
            .replace(cand.backlinked ? LISTED_MARKER_RE : NOTE_MARKER_RE, "")
            .replace(BACKLINK_END_RE, "");
          state.footnoteDefinitions.push(noteDefinition(label, text));
          if (
            !endsSentence(text) &&
            (open === null || open.lastPage !== pageNo || lowestBottom(cand.lines) >= lowestBottom(open.lines))
          ) {
            open = {
              defIndex: state.footnoteDefinitions.length - 1,
              label,
              lines: cand.lines,
              raw: text,
              lastPage: pageNo,
            };
          }
        }
        marker += `[^${label}]`;
      }
      let lineMarks = state.footnoteMarks.get(line);
      if (!lineMarks) state.footnoteMarks.set(line, (lineMarks = new Map()));
      lineMarks.set(item, marker);
    }
  };
  for (const line of searched.flat())
    scan(line, (k, here) => (here || crossPage.has(k)) && (byKey.has(k) || labels.has(k)));
  // A note TeX could not fit under its mark's page starts at the foot of the next: a note no mark
  // of its own page names belongs to the mark on the page before that names no note yet.
  const before = earlier[earlier.length - 1];
  if (byKey.size > 0 && before?.[0]?.page === pageNo - 1) {
    const unnamed = new Set(byKey.keys());
    for (const line of before) scan(line, (k) => unnamed.has(k));
  }
  return open;
}

/** A note's definition under its label, its text finished as a block's is. */
export function noteDefinition(label: string, text: string): FootnoteDefinition {
  return { label, def: `[^${label}]: ${finishedText(text)}` };
}

/**
 * Raised small items of a body line and the note keys each names. A raised digit that touches a
 * raised letter or operator is part of an exponent ("3^{2x+3}"), and one over a small figure a
 * fraction's numerator: no marks.
 */
function referenceMarks(line: Line): { item: TextItem; keys: string[] }[] {
  const s = line.textFs;
  const normal = line.items.filter((it) => it.fontSize >= BASELINE_ITEM_FS * s);
  if (normal.length === 0) return [];
  const base = median(normal.map((it) => it.y + it.h));
  const raised = (it: TextItem | undefined): it is TextItem =>
    it !== undefined && it.fontSize <= MARK_MAX_FS * s && it.y + it.h < base - MARK_RAISE_FS * s;
  const inExponent = (k: number): boolean =>
    [k - 1, k + 1].some((n) => {
      const o = line.items[n];
      if (!raised(o) || !EXPONENT_PART_RE.test(o.str)) return false;
      const [left, right] = n < k ? [o, line.items[k]] : [line.items[k], o];
      return right.x - rightEdge(left) <= EXPONENT_GAP_FS * s;
    });
  // A small figure set under it makes a raised digit a fraction's numerator ("½" as 1 over 2).
  const overFigure = (it: TextItem): boolean =>
    line.items.some(
      (o) =>
        o !== it &&
        o.fontSize <= MARK_MAX_FS * s &&
        o.y > it.y &&
        Math.min(rightEdge(o), rightEdge(it)) - Math.max(o.x, it.x) >= 0.5 * Math.min(o.w, it.w),
    );
  const out: { item: TextItem; keys: string[] }[] = [];
  line.items.forEach((item, k) => {
    if (!raised(item)) return;
    const str = item.str.trim();
    if (DIGITS_MARK_RE.test(str) && (inExponent(k) || overFigure(item))) return;
    const keys = DIGITS_MARK_RE.test(str)
      ? [noteKey(str)]
      : [...new Set([...foldStars(str)].filter((ch) => ch.trim() !== ""))];
    if (keys.length > 0) out.push({ item, keys });
  });
  return out;
}
