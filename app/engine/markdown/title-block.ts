// The lines a title page sets under its title: the authors, their addresses, a subtitle. They are
// set large and centred under the title, in a plain face that heads no section of the document,
// or stand alone with it on a page of its own, so they are the title's company, not headings.
import type { Line } from "../layout/types";
import { maxOf, midX, minOf } from "../shared/geometry";
import { isNumberedHeadingText } from "../shared/patterns";
import { MARKDOWN_PARAMS } from "./params";
import type { ClassifiedLine } from "./types";

// Below this share of bold characters a line is set in a plain face.
const PLAIN_MAX_BOLD = 0.5;
// × the line's font size: how far a line's centre may stand from the title's.
const CENTRE_TOLERANCE_FS = 1.5;
// pt: two sizes closer than this are one size.
const SIZE_TOLERANCE = 0.5;
// A small line narrower than this share of the page's widest small line (an address, a version
// line) stands inside the block; a wider one is the text after it.
const SMALL_IN_BLOCK_MAX_WIDTH = 0.6;
// × the line's size: a wide line that stands this far inside both edges of the text block (a
// subtitle) is no paragraph's.
const INSIDE_BLOCK_FS = 1;

// A title page of its own holds, after its title, no more lines than this.
const TITLE_PAGE_MAX_LINES = 10;
// A paragraph's line fills this share of the page's widest line; the next starts at its edge or left of it.
const PARAGRAPH_LINE_SHARE = 0.8;
const PARAGRAPH_EDGE_FS = 0.3;
const PARAGRAPH_GAP_FS = 0.8;

// A year or a postal code ("2723 BP Zoetermeer") opens with four digits; no section's number does.
const FOUR_DIGITS_RE = /^\s*\d{4}/;

const plain = (l: Line): boolean => l.boldRatio < PLAIN_MAX_BOLD;
const numbered = (l: Line): boolean => isNumberedHeadingText(l.text) && !FOUR_DIGITS_RE.test(l.text);
// A section's number before a title of any first word, one letter too ("1.3 R and statistics").
const NUMBER_OPENS_RE = /^\s*\d+(?:\.\d+)*\.?\s+\p{Lu}/u;
const sameSize = (a: Line, b: Line): boolean => Math.abs(a.fontSize - b.fontSize) <= SIZE_TOLERANCE;
// × the font size: how far apart two lines' baselines may stand and share one row.
const ROW_BASELINE_FS = 0.3;
const centredUnder = (l: Pick<Line, "x0" | "x1" | "fontSize">, title: Line): boolean =>
  Math.abs(midX(l) - midX(title)) <= CENTRE_TOLERANCE_FS * l.fontSize;

/**
 * The line at `i` with the lines beside it on its baseline, as one extent: two authors set side
 * by side are centred as a row, each name standing off the title's axis.
 */
function rowExtent(lines: readonly ClassifiedLine[], i: number): Pick<Line, "x0" | "x1" | "fontSize"> {
  const l = lines[i].l;
  const onRow = (o: Line): boolean =>
    o.page === l.page && Math.abs(o.yBot - l.yBot) <= ROW_BASELINE_FS * Math.max(o.fontSize, l.fontSize);
  let x0 = l.x0;
  let x1 = l.x1;
  for (const step of [-1, 1]) {
    for (let j = i + step; j >= 0 && j < lines.length && onRow(lines[j].l); j += step) {
      x0 = Math.min(x0, lines[j].l.x0);
      x1 = Math.max(x1, lines[j].l.x1);
    }
  }
  return { x0, x1, fontSize: l.fontSize };
}

/**
 * The headings of the run of large lines centred under the document's first heading, on its page,
 * that are smaller than it and plain, become body, unless an unnumbered heading elsewhere in the
 * document is set the same way, centred. A row of names set side by side is centred as one. Short
 * small lines between them (an address) do not end the run; a numbered section does. Changes the
 * lines' kinds in place; answers the lines it changed, which stand one to a paragraph, as set, and
 * take no part in measuring the page's text columns.
 */
export function demoteTitleBlock(lines: ClassifiedLine[], d: number): Set<Line> {
  const out = new Set<Line>();
  const t = lines.findIndex((c) => c.kind === "heading" && !c.l.banner);
  if (t < 0) return out;
  const title = lines[t].l;
  if (demoteTitlePage(lines, t, d, out)) return out;
  const large = (l: Line): boolean => l.fontSize >= MARKDOWN_PARAMS.headingSizeRatio * d;
  const smallLines = lines.filter((c) => c.l.page === title.page && !large(c.l)).map((c) => c.l);
  const widestSmall = maxOf(smallLines, (l) => l.x1 - l.x0);
  // The text block's edges, where the small lines of a paragraph start and end.
  const blockLeft = minOf(smallLines, (l) => l.x0);
  const blockRight = maxOf(smallLines, (l) => l.x1);
  const inside = (l: Line): boolean =>
    l.x0 > blockLeft + INSIDE_BLOCK_FS * l.fontSize && l.x1 < blockRight - INSIDE_BLOCK_FS * l.fontSize;
  const block = new Set<ClassifiedLine>();
  let end = t + 1;
  for (; end < lines.length; end++) {
    const l = lines[end].l;
    if (l.page !== title.page || numbered(l)) break;
    if (
      !large(l) &&
      l.x1 - l.x0 > SMALL_IN_BLOCK_MAX_WIDTH * widestSmall &&
      !inside(l) &&
      !wrapsCentred(l, lines[end + 1]?.l, title)
    ) {
      break;
    }
    if (!centredUnder(rowExtent(lines, end), title)) break;
    if (!large(l)) continue;
    if (lines[end].kind === "heading" && !l.banner && plain(l) && l.fontSize < title.fontSize - SIZE_TOLERANCE) {
      block.add(lines[end]);
    }
  }
  // Set the way an author's name is: plain, centred like the title, and without a section's number.
  const elsewhere = [...lines.slice(0, t), ...lines.slice(end)].filter(
    (c) => c.kind === "heading" && plain(c.l) && !numbered(c.l) && centredUnder(c.l, title),
  );
  for (const c of block) {
    if (elsewhere.some((o) => sameSize(o.l, c.l))) continue;
    c.kind = "body";
    out.add(c.l);
  }
  return out;
}

/**
 * Whether the wide line `l` is a subtitle wrapped onto a shorter line centred under it, as a
 * paragraph's line is not: the line after a paragraph's starts at its left edge.
 */
function wrapsCentred(l: Line, next: Line | undefined, title: Line): boolean {
  return (
    next !== undefined &&
    next.page === l.page &&
    sameSize(l, next) &&
    next.yTop > l.yTop &&
    next.yTop - l.yBot < PARAGRAPH_GAP_FS * l.fontSize &&
    next.x0 > l.x0 + PARAGRAPH_EDGE_FS * l.fontSize &&
    next.x1 < l.x1 - PARAGRAPH_EDGE_FS * l.fontSize &&
    centredUnder(next, title)
  );
}

/**
 * Whether `b`, right under `a` at the lead and starting at its left edge or left of it (under an
 * indented first line), reads on from a line that fills the measure. A line set flush right or
 * centred under a longer one starts right of it.
 */
function readsOn(a: Line, b: Line, widest: number): boolean {
  return (
    sameSize(a, b) &&
    b.yTop - a.yBot < PARAGRAPH_GAP_FS * a.fontSize &&
    b.x0 <= a.x0 + PARAGRAPH_EDGE_FS * a.fontSize &&
    a.x1 - a.x0 >= PARAGRAPH_LINE_SHARE * widest
  );
}

/**
 * A page that holds the title and a few lines after it, none a section's heading nor a paragraph's,
 * with the document going on over the page, is a title page of its own: whatever it sets after
 * the title, however aligned or bold (a subtitle flush right, authors at the foot), is the title's
 * company, unless a heading elsewhere that heads no section by number is set in that size and
 * weight. Those lines go into `out` as body; answers whether the page was one.
 */
function demoteTitlePage(lines: ClassifiedLine[], t: number, d: number, out: Set<Line>): boolean {
  const title = lines[t].l;
  let end = t + 1;
  while (end < lines.length && lines[end].l.page === title.page) end++;
  const after = lines.slice(t + 1, end);
  if (end === lines.length || after.length === 0 || after.length > TITLE_PAGE_MAX_LINES) return false;
  // A section set as one (large or bold) ends the title's company; an address's house number does not.
  const section = (l: Line): boolean => numbered(l) && (!plain(l) || l.fontSize > d + SIZE_TOLERANCE);
  if (after.some((c) => section(c.l) || c.kind === "table" || c.kind === "code")) return false;
  const widest = maxOf(after, (c) => c.l.x1 - c.l.x0);
  if (after.some((c, k) => k > 0 && readsOn(after[k - 1].l, c.l, widest))) return false;
  // A heading's wrapped line ("set" under "2.7 Index vectors; … of a data") heads nothing of its own.
  const wrapped = (k: number): boolean => {
    const [a, b] = [lines[k - 1].l, lines[k].l];
    return (
      lines[k - 1].kind === "heading" &&
      a.page === b.page &&
      sameSize(a, b) &&
      plain(a) === plain(b) &&
      b.yTop > a.yTop &&
      b.yTop - a.yBot < PARAGRAPH_GAP_FS * a.fontSize
    );
  };
  const elsewhere: Line[] = [];
  for (let k = end; k < lines.length; k++) {
    const c = lines[k];
    if (c.kind === "heading" && !c.l.banner && !numbered(c.l) && !NUMBER_OPENS_RE.test(c.l.text) && !wrapped(k))
      elsewhere.push(c.l);
  }
  for (const c of after) {
    if (c.l.banner || c.l.fontSize >= title.fontSize - SIZE_TOLERANCE) continue;
    if (c.kind === "heading" && elsewhere.some((o) => sameSize(o, c.l) && plain(o) === plain(c.l))) continue;
    c.kind = "body";
    out.add(c.l);
  }
  return true;
}
