// Footnotes: small notes at the bottom of a page that a raised mark in the body refers to become
// footnote definitions, their lines leave the body, and the marks become references. A note that
// does not end a sentence may go on at the top of the next page's footnote area.
import type { TextItem } from "../extract/types";
import { maxOf, median } from "../shared/geometry";
import { joinLines } from "../shared/text-folding";
import type { Line } from "../layout/types";
import { autolinkUrls } from "./inline-markdown";
import type { FootnoteDefinition, FootnoteState } from "./types";

const MIN_PAGE_LINES = 4;
const AREA_MAX_FS = 0.96;
const JUMP_FS = 2.2;
const BASELINE_ITEM_FS = 0.9;
const MARK_MAX_FS = 0.85;
const MARK_RAISE_FS = 0.2;

const NUMERIC_NOTE_RE = /^(\d{1,3})(?:\s+|(?=[A-Z]))(\S.*)$/;
const SYMBOL_NOTE_RE = /^([∗*✱†‡§¶]{1,2})\s*(\S.*)$/;
const SEPARATOR_RE = /^[\s—–\-‐‑_]{2,}$/;
const NOTE_MARKER_RE = /^(?:\d{1,3}|[∗*✱†‡§¶]{1,2})\s*/;
const NOTE_END_RE = /[.!?。！？:][)"'»”』」）\]]?$/;
const DIGITS_MARK_RE = /^\d{1,3}$/;
const HYPHEN_END_RE = /[-‐‑]$/;
const STAR_VARIANTS_RE = /[∗✱]/g;

interface FootnoteCandidate {
  key: string;
  text: string;
  lines: Line[];
}

interface OpenFootnote {
  defIndex: number;
  label: string;
  lines: Line[];
  /** The definition's text without its marker. */
  raw: string;
  lastPage: number;
}

const foldStars = (s: string): string => s.replace(STAR_VARIANTS_RE, "*");
const endsSentence = (text: string): boolean => NOTE_END_RE.test(text.trimEnd());
const lowestBottom = (lines: readonly Line[]): number => maxOf(lines, (l) => l.yBot);

/** Finds the document's footnotes in its working lines (reading order) with body size d. */
export function detectFootnotes(lines: readonly Line[], d: number): FootnoteState {
  const state: FootnoteState = { removedLines: new Set(), footnoteMarks: new Map(), footnoteDefinitions: [] };
  const byPage = new Map<number, Line[]>();
  for (const l of lines) {
    let list = byPage.get(l.page);
    if (!list) byPage.set(l.page, (list = []));
    list.push(l);
  }
  const used = new Set<string>();
  const counter = { n: 0 };
  let open: OpenFootnote | null = null;
  for (const pageNo of [...byPage.keys()].sort((a, b) => a - b)) {
    open = footnotesOfPage(pageNo, byPage.get(pageNo) as Line[], d, state, used, counter, open);
  }
  return state;
}

function footnotesOfPage(
  pageNo: number,
  pageLines: readonly Line[],
  d: number,
  state: FootnoteState,
  used: Set<string>,
  counter: { n: number },
  openIn: OpenFootnote | null,
): OpenFootnote | null {
  let open = openIn;
  const sorted = [...pageLines].sort((a, b) => a.yTop - b.yTop);
  if (sorted.length < MIN_PAGE_LINES) return open;
  let start = sorted.length;
  while (start > 0 && sorted[start - 1].fontSize <= AREA_MAX_FS * d) start--;
  const area = sorted.slice(start);
  if (area.length === 0) return open;

  const candidates: FootnoteCandidate[] = [];
  const preamble: Line[] = [];
  let current: FootnoteCandidate | null = null;
  let prevTop: number | null = null;
  let seen = false;
  for (const line of area) {
    const jump = prevTop !== null && line.yTop - prevTop > JUMP_FS * line.fontSize;
    prevTop = line.yTop;
    if (jump) current = null;
    const numeric = NUMERIC_NOTE_RE.exec(line.text);
    const symbol = numeric ? null : SYMBOL_NOTE_RE.exec(line.text);
    if (numeric || symbol) {
      const key = numeric ? String(Number(numeric[1])) : foldStars((symbol as RegExpExecArray)[1]);
      current = { key, text: line.text, lines: [line] };
      candidates.push(current);
      seen = true;
    } else if (current && !jump) {
      current.text = joinLines([current.text, line.text]);
      current.lines.push(line);
    } else if (!seen && !jump) {
      if (SEPARATOR_RE.test(line.text.trim())) state.removedLines.add(line);
      else preamble.push(line);
    }
  }

  if (preamble.length > 0 && open && open.lastPage === pageNo - 1) {
    let text = open.raw.trimEnd();
    for (const line of preamble) {
      const t = line.text.trim();
      if (HYPHEN_END_RE.test(text)) text = text.slice(0, -1) + t;
      else text = text === "" ? t : `${text} ${t}`;
      state.removedLines.add(line);
    }
    open.raw = text;
    state.footnoteDefinitions[open.defIndex] = definition(open.label, text);
    if (endsSentence(text)) open = null;
    else open.lastPage = pageNo;
  }

  const byKey = new Map<string, FootnoteCandidate>();
  for (const c of candidates) if (!byKey.has(c.key)) byKey.set(c.key, c);
  if (byKey.size === 0) return open;

  const inArea = new Set(area);
  const labels = new Map<string, string>();
  for (const line of pageLines) {
    if (inArea.has(line) || line.items.length < 2) continue;
    for (const { item, keys } of referenceMarks(line)) {
      const counting = keys.filter((k) => byKey.has(k) || labels.has(k));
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
          const text = cand.text.replace(NOTE_MARKER_RE, "");
          state.footnoteDefinitions.push(definition(label, text));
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
  }
  return open;
}

function definition(label: string, text: string): FootnoteDefinition {
  return { label, def: `[^${label}]: ${autolinkUrls(text)}` };
}

/** Raised small items of a body line and the note keys each names. */
function referenceMarks(line: Line): { item: TextItem; keys: string[] }[] {
  const s = line.textFs;
  const normal = line.items.filter((it) => it.fontSize >= BASELINE_ITEM_FS * s);
  if (normal.length === 0) return [];
  const base = median(normal.map((it) => it.y + it.h));
  const out: { item: TextItem; keys: string[] }[] = [];
  for (const item of line.items) {
    if (item.fontSize > MARK_MAX_FS * s || item.y + item.h >= base - MARK_RAISE_FS * s) continue;
    const str = item.str.trim();
    const keys = DIGITS_MARK_RE.test(str)
      ? [String(Number(str))]
      : [...new Set([...foldStars(str)].filter((ch) => ch.trim() !== ""))];
    if (keys.length > 0) out.push({ item, keys });
  }
  return out;
}
