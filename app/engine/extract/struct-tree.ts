// The tagged structure of one page: the library's structure tree with the text, box and line
// font sizes of every marked-content sequence filled in, and TeX in dollar signs that the page
// carries as plain text outside marked content.
import type { PDFPageProxy, PageViewport } from "pdfjs-dist";
import { fontFlagsOf, loadedFont, stripControlChars } from "./font-flags";
import { entryText } from "./text-items";
import { multiply, type Matrix } from "./operator-geometry";
import type { MathCarrier, StructNode } from "./types";
import { boxFromRect, maxOf, median, minOf, rectFromBox, unionBox, type Rect } from "../shared/geometry";
import { type Direction, hasRtlChar, lineBaseDirection, logicalRunTexts } from "../shared/bidi";
import { SHARED_PARAMS } from "../shared/params";
import { EXTRACT_PARAMS } from "./params";

/** Baselines further apart than this many font sizes start a new line. */
const NEW_LINE_FS = 0.6;
/** A horizontal gap wider than this many font sizes reads as a word space. */
const WORD_GAP_FS = 0.22;
// Drop caps: a large initial, a lone space and the rest of the word on one baseline.
const DROP_CAP_BASELINE_TOL = 0.3;
const DROP_CAP_MIN_RATIO = 1.15;
const DROP_CAP_MAX_GAP = 0.12;

/** Marked content that is not part of the document's content (page furniture, decoration). */
const ARTIFACT_TAG = "Artifact";

const DISPLAY_TEX_RE = /\$\$([^$]+?)\$\$/g;
const INLINE_TEX_RE = /\$([^$\n]+?)\$/g;
const TEX_SIGN_RE = /[\\^_{}\u03b1-\u03c9\u0391-\u03a9]/;
const LETTER_END_RE = /[A-Za-z]$/;
const LETTER_START_RE = /^[A-Za-z]/;
const WHITE_END_RE = /\s$/;
const WHITE_START_RE = /^\s/;
/** Arabic presentation forms: the shaped glyphs some printers map their text to. */
const PRESENTATION_FORMS_RE = /[\uFB50-\uFDFF\uFE70-\uFEFE]+/g;
// Overprinted runs: as large as the runs they cover (within this share), their tops this many
// font sizes apart at most, and this share of their width covered.
const OVERPRINT_SIZE_TOL = 0.1;
const OVERPRINT_TOP_TOL_FS = 0.35;
const OVERPRINT_COVER = 0.9;
/** A mark combines with the letter before it: a space there came from the mark's own position. */
const SPACE_BEFORE_MARK_RE = /\s+(?=\p{M})/gu;
/** A blank whose next glyph starts less than this many font sizes after it takes no room. */
const NO_ROOM_FS = 0.05;
const SENTENCE_END_START_RE = /^[.,;:!?\u060C\u061B\u061F]/;
// A paragraph's last line keeps to one side when its gap there is under this share of the other
// side's gap, and that other gap is at least this many font sizes.
const ALIGNED_SIDE_SHARE = 0.25;
const ALIGNED_SIDE_FS = 2;

/** One run of the page's text content read with marked content. */
export interface StructRun {
  /** innermost open marked-content id; null outside marked content or inside an artifact */
  id: string | null;
  str: string;
  x: number;
  /** top: baseline minus `fs` */
  y: number;
  w: number;
  fs: number;
  hasEOL: boolean;
  /** set when the run's font is monospaced */
  mono?: true;
}

/** Text of one marked-content sequence. */
export interface MarkedContentText {
  text: string;
  box: Rect;
  /** upper median font size per visual line */
  lineFs: number[];
  /** x where each of its lines starts, in the order of the lines of `text` */
  lineX: number[];
  /** the top of each of its lines, in the same order */
  lineY: number[];
  /** set when every inked run of it is monospaced */
  mono?: true;
}

/** The parts of the library's structure tree that are read here. */
interface LibraryStructNode {
  role?: unknown;
  type?: unknown;
  id?: unknown;
  alt?: unknown;
  children?: unknown;
}

const baseline = (r: StructRun) => r.y + r.fs;

/** Whether `run` starts a word after `prev` on the same line: a gap wider than a word space. */
function isWordGap(prev: StructRun, run: StructRun): boolean {
  return (
    !WHITE_END_RE.test(prev.str) && !WHITE_START_RE.test(run.str) && run.x - (prev.x + prev.w) > WORD_GAP_FS * run.fs
  );
}

/**
 * Decides what goes between two non-empty runs. Tops of runs of different sizes differ even on
 * one line (a large initial beside body text), so lines are told apart by their baselines.
 */
class Separator {
  private prev: StructRun | null = null;
  private lineEnd = false;

  /** The separator before `run`; an empty run only notes a line end. */
  next(run: StructRun): string | null {
    if (run.str === "") {
      if (run.hasEOL) this.lineEnd = true;
      return null;
    }
    const prev = this.prev;
    let sep = "";
    if (prev) {
      if (this.lineEnd || prev.hasEOL || Math.abs(baseline(run) - baseline(prev)) > NEW_LINE_FS * run.fs) sep = "\n";
      else if (isWordGap(prev, run)) sep = " ";
    }
    this.prev = run;
    this.lineEnd = false;
    return sep;
  }
}

const isBlank = (s: string) => s.trim() === "";

/** A lone space between a large initial and the rest of its word (a drop cap). */
export function isDropCapSpace(runs: readonly StructRun[], index: number): boolean {
  const run = runs[index];
  if (run.str !== " ") return false;
  let before: StructRun | undefined;
  for (let i = index - 1; i >= 0 && !before; i--) if (!isBlank(runs[i].str)) before = runs[i];
  let after: StructRun | undefined;
  for (let i = index + 1; i < runs.length && !after; i++) if (!isBlank(runs[i].str)) after = runs[i];
  if (!before || !after || before.id !== run.id || after.id !== run.id) return false;
  if (!LETTER_END_RE.test(before.str) || !LETTER_START_RE.test(after.str)) return false;
  const p = Math.min(before.fs, after.fs) || 1;
  return (
    Math.abs(baseline(before) - baseline(after)) <= DROP_CAP_BASELINE_TOL * p &&
    Math.max(before.fs, after.fs) > DROP_CAP_MIN_RATIO * p &&
    after.x - (before.x + before.w) < DROP_CAP_MAX_GAP * p
  );
}

/** One visual line of a sequence: the separator that opened it and its runs with their texts. */
interface McidLine {
  lead: string;
  pieces: Array<{ sep: string; text: string; run: StructRun }>;
  /** the page's visual line it lies on, counted over the runs of every sequence */
  pageLine: number;
}

interface McidAccumulator {
  lines: McidLine[];
  box: Rect;
  /** whether `box` holds ink yet, not only blank runs */
  inked: boolean;
  groups: number[][];
  /** whether every inked run so far is monospaced */
  mono: boolean;
}

/**
 * The base direction of a paragraph of several lines from the side its last line keeps to: a
 * right-to-left paragraph ends flush right, a left-to-right one flush left. Undefined when the
 * last line fills the width or sits in the middle.
 */
function paragraphDirection(lines: readonly McidLine[], box: Rect): Direction | undefined {
  if (lines.length < 2) return undefined;
  const runs = lines[lines.length - 1].pieces.map((p) => p.run).filter((r) => !isBlank(r.str));
  if (runs.length === 0) return undefined;
  const left = minOf(runs, (r) => r.x) - box[0];
  const right = box[0] + box[2] - maxOf(runs, (r) => r.x + r.w);
  const fs = maxOf(runs, (r) => r.fs);
  if (Math.max(left, right) < ALIGNED_SIDE_FS * fs) return undefined;
  if (left < right * ALIGNED_SIDE_SHARE) return "ltr";
  if (right < left * ALIGNED_SIDE_SHARE) return "rtl";
  return undefined;
}

/**
 * A line's text in reading order. Printers may write right-to-left text as one run per word or
 * per glyph, left to right as the page shows it, so a line holding right-to-left letters is read
 * from its runs taken by position, as the page's lines are, in the direction of its paragraph
 * when that is known; shaped Arabic glyphs become letters. A reading that opens with the mark
 * ending a sentence gives way to the other one.
 */
function lineText(line: McidLine, paragraph: Direction | undefined): { text: string; dir: Direction } {
  const texts = line.pieces.map((p) => p.text);
  if (!texts.some(hasRtlChar)) return { text: line.pieces.map((p) => p.sep + p.text).join(""), dir: "ltr" };
  const sorted = [...line.pieces].sort((a, b) => a.run.x - b.run.x);
  // A blank that the next glyph starts on takes no room: it is no word space (a printer's
  // filler between a letter and its mark).
  const byX = sorted.filter(
    (p, i) => !isBlank(p.text) || i + 1 >= sorted.length || sorted[i + 1].run.x - p.run.x > NO_ROOM_FS * p.run.fs,
  );
  // Word spaces are pieces of their own, so that they move with the reading, not with a word.
  const visual = byX.flatMap((p, i) => (i > 0 && isWordGap(byX[i - 1].run, p.run) ? [" ", p.text] : [p.text]));
  const read = (base: Direction) =>
    logicalRunTexts(visual, base)
      .join("")
      .replace(PRESENTATION_FORMS_RE, (forms) => forms.normalize("NFKC"))
      .replace(SPACE_BEFORE_MARK_RE, "");
  if (paragraph) return { text: read(paragraph), dir: paragraph };
  const base = lineBaseDirection(visual);
  const text = read(base);
  const other: Direction = base === "rtl" ? "ltr" : "rtl";
  if (!SENTENCE_END_START_RE.test(text.trim())) return { text, dir: base };
  const otherText = read(other);
  return SENTENCE_END_START_RE.test(otherText.trim()) ? { text, dir: base } : { text: otherText, dir: other };
}

const overprintKey = (str: string) => str.replace(/\s+/g, "").toLowerCase();

/**
 * Whether the run repeats text that runs of its line already drew at nearly the same place, as
 * printers draw bold labels and shadows: the page shows it once.
 */
function isOverprint(run: StructRun, line: McidLine["pieces"]): boolean {
  const key = overprintKey(run.str);
  if (key === "") return false;
  let overlap = 0;
  let keys = "";
  for (const { run: e } of line) {
    if (Math.abs(e.fs - run.fs) > OVERPRINT_SIZE_TOL * run.fs || Math.abs(e.y - run.y) > OVERPRINT_TOP_TOL_FS * run.fs)
      continue;
    overlap += Math.max(0, Math.min(e.x + e.w, run.x + run.w) - Math.max(e.x, run.x));
    keys += overprintKey(e.str);
  }
  return overlap >= OVERPRINT_COVER * run.w && keys.includes(key);
}

/** Text, box and line font sizes per marked-content id. The box covers the non-blank runs. */
export function assembleMcidRuns(runs: readonly StructRun[]): Map<string, MarkedContentText> {
  const acc = new Map<string, McidAccumulator>();
  const sep = new Separator();
  // The right end of each of the page's visual lines, over the runs of every sequence.
  const pageLineRight: number[] = [];
  runs.forEach((run, i) => {
    const s = sep.next(run);
    if (s === null) return;
    if (s.includes("\n") || pageLineRight.length === 0) pageLineRight.push(-Infinity);
    const pageLine = pageLineRight.length - 1;
    if (!isBlank(run.str)) pageLineRight[pageLine] = Math.max(pageLineRight[pageLine], run.x + run.w);
    if (run.id === null) return;
    const text = isDropCapSpace(runs, i) ? "" : run.str;
    const box: Rect = [run.x, run.y, run.w, run.fs];
    // The library fills gaps with blank runs as wide as the gap, for example the space between
    // two table cells put at the start of the second one; they would stretch its box over the
    // gap, so blank runs only count for a sequence that has nothing else.
    const inked = !isBlank(run.str);
    let a = acc.get(run.id);
    const newLine = s.includes("\n");
    if (a && !newLine && isOverprint(run, a.lines[a.lines.length - 1].pieces)) return;
    if (!a) acc.set(run.id, (a = { lines: [], box, inked, groups: [[]], mono: true }));
    else if (inked && !a.inked) Object.assign(a, { box, inked });
    else if (inked || !a.inked) a.box = rectFromBox(unionBox([boxFromRect(a.box), boxFromRect(box)]));
    if (inked && !run.mono) a.mono = false;
    if (newLine || a.lines.length === 0) a.lines.push({ lead: s, pieces: [{ sep: "", text, run }], pageLine });
    else a.lines[a.lines.length - 1].pieces.push({ sep: s, text, run });
    if (newLine) a.groups.push([]);
    const votes = Math.max(1, text.trim().length);
    const group = a.groups[a.groups.length - 1];
    for (let v = 0; v < votes; v++) group.push(run.fs);
  });
  const out = new Map<string, MarkedContentText>();
  for (const [id, a] of acc) {
    const paragraph = paragraphDirection(a.lines, a.box);
    const text = a.lines
      .map((l) => {
        const read = lineText(l, paragraph);
        // Printers write a right-to-left line from its left end, so a sequence that opens the
        // line at its right end, where it is read from, follows nothing of that line: it starts
        // the line, after the sequences of the line above.
        const opens =
          read.dir === "rtl" &&
          l.pageLine > 0 &&
          !l.lead.includes("\n") &&
          maxOf(l.pieces, (p) => (isBlank(p.text) ? -Infinity : p.run.x + p.run.w)) >= pageLineRight[l.pageLine];
        return (opens ? "\n" : l.lead) + read.text;
      })
      .join("");
    // Where each line's ink starts, and its top: a printer draws an indented code line as a run
    // further right, and a blank line of code as nothing but a wider step down.
    const inkedOf = (l: McidLine) => {
      const inked = l.pieces.filter((p) => !isBlank(p.text));
      return inked.length > 0 ? inked : l.pieces;
    };
    const lineX = a.lines.map((l) => minOf(inkedOf(l), (p) => p.run.x));
    const lineY = a.lines.map((l) => minOf(inkedOf(l), (p) => p.run.y));
    const lineFs = a.groups.filter((g) => g.length > 0).map((g) => median(g));
    out.set(id, { text, box: a.box, lineFs, lineX, lineY, ...(a.mono && a.inked ? { mono: true as const } : {}) });
  }
  return out;
}

/** The normalised tree below `node`; null for a missing node or an object reference. */
export function normalizeStructTree(node: unknown, texts: ReadonlyMap<string, MarkedContentText>): StructNode | null {
  if (!node || typeof node !== "object") return null;
  const n = node as LibraryStructNode;
  const kind = typeof n.type === "string" ? n.type : "";
  if (kind === "object") return null;
  if (kind === "content") {
    const t = typeof n.id === "string" ? texts.get(n.id) : undefined;
    if (!t) return { role: "#text", children: [], text: "" };
    return {
      role: "#text",
      children: [],
      text: t.text,
      box: t.box,
      lineFs: t.lineFs,
      lineX: t.lineX,
      lineY: t.lineY,
      ...(t.mono ? { mono: true as const } : {}),
    };
  }
  const role = typeof n.role === "string" && n.role !== "" ? n.role : kind || "Span";
  // Leaves of other kinds (annotation references) keep their kind as role and no children.
  if (kind !== "") return { role, children: [] };
  const children: StructNode[] = [];
  if (Array.isArray(n.children)) {
    for (const c of n.children) {
      const child = normalizeStructTree(c, texts);
      if (child) children.push(child);
    }
  }
  const out: StructNode = { role, children };
  if (typeof n.alt === "string") out.alt = n.alt;
  return out;
}

const looksLikeTex = (s: string) => TEX_SIGN_RE.test(s);

/** TeX in dollar signs in the runs' joined text: display carriers first, then inline ones. */
export function extractCarriers(runs: readonly StructRun[]): MathCarrier[] {
  let text = "";
  const xs: number[] = [];
  const ys: number[] = [];
  const sep = new Separator();
  for (const run of runs) {
    const s = sep.next(run);
    if (s === null) continue;
    const piece = s + run.str;
    text += piece;
    for (let k = 0; k < piece.length; k++) {
      xs.push(run.x);
      ys.push(baseline(run));
    }
  }
  const taken = new Uint8Array(text.length);
  const display: MathCarrier[] = [];
  for (const m of text.matchAll(DISPLAY_TEX_RE)) {
    const tex = m[1].trim();
    if (!looksLikeTex(tex)) continue;
    display.push({ tex, display: true, x: xs[m.index], y: ys[m.index] });
    taken.fill(1, m.index, m.index + m[0].length);
  }
  const inline: MathCarrier[] = [];
  const re = new RegExp(INLINE_TEX_RE.source, "g");
  for (let m = re.exec(text); m; m = re.exec(text)) {
    if (taken[m.index]) {
      // A match opened by a display formula's sign would swallow the dollar sign of the next
      // inline formula: search again after the display formula.
      let end = m.index;
      while (end < text.length && taken[end]) end++;
      re.lastIndex = end;
      continue;
    }
    const tex = m[1].trim();
    if (looksLikeTex(tex)) inline.push({ tex, display: false, x: xs[m.index], y: ys[m.index] });
  }
  return [...display, ...inline];
}

interface MarkedContentEntry {
  type?: unknown;
  id?: unknown;
  tag?: unknown;
  str?: unknown;
  transform?: ArrayLike<number>;
  width?: unknown;
  hasEOL?: unknown;
  dir?: unknown;
  fontName?: unknown;
}

/** The page's text content as runs, each with the innermost open marked-content id. */
export function structRunsFromContent(
  entries: readonly unknown[],
  viewportTransform: Readonly<Matrix>,
  monoFonts: ReadonlySet<string> = new Set(),
): StructRun[] {
  const stack: Array<string | null> = [];
  const runs: StructRun[] = [];
  for (const raw of entries) {
    const e = raw as MarkedContentEntry;
    if (e.type === "beginMarkedContent" || e.type === "beginMarkedContentProps") {
      // A sequence without an id nested in tagged content is still that content (Chromium wraps
      // each ligature glyph in a Span carrying its ActualText); only an artifact is not.
      const inherited = e.tag === ARTIFACT_TAG ? null : (stack[stack.length - 1] ?? null);
      stack.push(typeof e.id === "string" ? e.id : inherited);
      continue;
    }
    if (e.type === "endMarkedContent") {
      stack.pop();
      continue;
    }
    if (typeof e.str !== "string") continue;
    const id = stack.length > 0 ? stack[stack.length - 1] : null;
    const hasEOL = e.hasEOL === true;
    const str = stripControlChars(entryText({ str: e.str, dir: e.dir }));
    if (str === "" || !e.transform) {
      runs.push({ id, str: "", x: 0, y: 0, w: 0, fs: 0, hasEOL });
      continue;
    }
    const m = multiply(viewportTransform, Array.from(e.transform) as Matrix);
    const fs = Math.hypot(m[2], m[3]) || Math.abs(m[3]) || SHARED_PARAMS.fallbackFontSize;
    const width = typeof e.width === "number" && Number.isFinite(e.width) ? e.width : 0;
    const w = width || str.length * fs * EXTRACT_PARAMS.charWidthEm;
    runs.push({
      id,
      str,
      x: m[4],
      y: m[5] - fs,
      w,
      fs,
      hasEOL,
      ...(typeof e.fontName === "string" && monoFonts.has(e.fontName) ? { mono: true as const } : {}),
    });
  }
  return runs;
}

/** The page's fonts that are monospaced, by the library's font ids; its fonts are loaded by now. */
async function monoFontIds(
  page: PDFPageProxy,
  content: { items: readonly unknown[]; styles: Readonly<Record<string, { fontFamily?: string } | undefined>> },
): Promise<Set<string>> {
  const ids = new Set<string>();
  for (const e of content.items) {
    const id = (e as MarkedContentEntry).fontName;
    if (typeof id === "string") ids.add(id);
  }
  const out = new Set<string>();
  for (const id of ids)
    if (fontFlagsOf(await loadedFont(page, id, 0), content.styles[id]?.fontFamily).mono) out.add(id);
  return out;
}

/** The page's normalised structure tree and its carriers; root null on an untagged page. */
export async function readStructRuns(
  page: PDFPageProxy,
  viewport: PageViewport,
): Promise<{ root: StructNode | null; carriers?: MathCarrier[] }> {
  const tree = (await page.getStructTree()) as LibraryStructNode | null;
  if (!tree || !Array.isArray(tree.children) || tree.children.length === 0) return { root: null };
  const content = await page.getTextContent({ includeMarkedContent: true });
  const runs = structRunsFromContent(content.items, viewport.transform as Matrix, await monoFontIds(page, content));
  const root = normalizeStructTree(tree, assembleMcidRuns(runs));
  const carriers = extractCarriers(runs.filter((r) => r.id === null));
  return carriers.length > 0 ? { root, carriers } : { root };
}
