// The lines a title page sets under its title: the authors, their addresses, a subtitle. They are
// set large and centred under the title, in a plain face that heads no section of the document,
// so they are the title's company, not headings.
import type { Line } from "../layout/types";
import { midX } from "../shared/geometry";
import { MARKDOWN_PARAMS } from "./params";
import type { ClassifiedLine } from "./types";

// Below this share of bold characters a line is set in a plain face.
const PLAIN_MAX_BOLD = 0.5;
// × the line's font size: how far a line's centre may stand from the title's.
const CENTRE_TOLERANCE_FS = 1.5;
// pt: two sizes closer than this are one size.
const SIZE_TOLERANCE = 0.5;

const plain = (l: Line): boolean => l.boldRatio < PLAIN_MAX_BOLD;
const sameSize = (a: Line, b: Line): boolean => Math.abs(a.fontSize - b.fontSize) <= SIZE_TOLERANCE;

/**
 * The headings of the run of large lines centred under the document's first heading, on its page,
 * that are smaller than it and plain, become body, unless a heading elsewhere in the document is set
 * the same way. Changes the lines' kinds in place; answers the lines it changed, which stand one to
 * a paragraph, as set, and take no part in measuring the page's text columns.
 */
export function demoteTitleBlock(lines: ClassifiedLine[], d: number): Set<Line> {
  const out = new Set<Line>();
  const t = lines.findIndex((c) => c.kind === "heading" && !c.l.banner);
  if (t < 0) return out;
  const title = lines[t].l;
  const block = new Set<ClassifiedLine>();
  let end = t + 1;
  for (; end < lines.length; end++) {
    const l = lines[end].l;
    if (l.page !== title.page || l.fontSize < MARKDOWN_PARAMS.headingSizeRatio * d) break;
    if (Math.abs(midX(l) - midX(title)) > CENTRE_TOLERANCE_FS * l.fontSize) break;
    if (lines[end].kind === "heading" && !l.banner && plain(l) && l.fontSize < title.fontSize - SIZE_TOLERANCE) {
      block.add(lines[end]);
    }
  }
  const elsewhere = [...lines.slice(0, t), ...lines.slice(end)].filter((c) => c.kind === "heading" && plain(c.l));
  for (const c of block) {
    if (elsewhere.some((o) => sameSize(o.l, c.l))) continue;
    c.kind = "body";
    out.add(c.l);
  }
  return out;
}
