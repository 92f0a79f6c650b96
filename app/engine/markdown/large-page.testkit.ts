// One tall page of many lines of ordinary content, for the assembly's large-page test and benchmark:
// headings, wrapped paragraphs with a link, bullet lists (text and drawn bullets), a numbered list,
// key/value rows, a ruled table, code, a figure with its caption, repeated section after section.
import { hRule, item, page } from "../extract/records.testkit";
import type { BulletMark, ImageEntry, LinkEntry, PageRecord, RuleSegment, TextItem } from "../extract/types";

const LEFT = 72;
const STEP = 14;
const BODY = 10;
/** Lines of one section; the pattern of blocks repeats every section. */
export const LARGE_PAGE_SECTION = 48;
const FIGURE_LINE = 40;
const FIGURE_H = 80;
const WORDS = ["alpha", "beta", "gamma", "delta", "omega", "sigma", "kappa", "lambda", "theta", "zeta"];
const TABLE_XS = [72, 180, 300, 420];

/** The words of a body line, varied by its number so no two neighbours repeat. */
function prose(n: number, words: number): string {
  const out: string[] = [];
  for (let k = 0; k < words; k++) out.push(WORDS[(n * 7 + k * 3) % WORDS.length]);
  return out.join(" ");
}

interface PageParts {
  items: TextItem[];
  links: LinkEntry[];
  bulletMarks: BulletMark[];
  ruleSegs: RuleSegment[];
  images: ImageEntry[];
}

/** Adds line `n`, with its top at y, to the page; each section repeats one pattern of blocks. */
function addLine(parts: PageParts, n: number, y: number): void {
  const section = Math.floor(n / LARGE_PAGE_SECTION) + 1;
  const k = n % LARGE_PAGE_SECTION;
  const text = (str: string, x = LEFT, size = BODY, extra: Partial<TextItem> = {}): void => {
    parts.items.push(item(str, x, y, size, extra));
  };
  if (k === 0) text(`${section} Section ${section}`, LEFT, 14, { bold: true });
  else if (k === 3) {
    text(WORDS[n % 10]);
    text(prose(n, 12), LEFT + 40);
    parts.links.push({ url: `https://example.org/ref/${n}`, rect: [LEFT, y, 5 * WORDS[n % 10].length, BODY] });
  } else if (k <= 6) text(prose(n, k === 6 ? 5 : 14));
  else if (k <= 8) text(`• ${prose(n, 6)}`, LEFT + 10);
  else if (k <= 10) {
    text(prose(n, 6), LEFT + 16);
    parts.bulletMarks.push({ cx: LEFT + 8, cy: y + BODY / 2, w: 3, h: 3 });
  } else if (k <= 14) text(`${k - 10}. ${prose(n, 8)}`, LEFT + 10);
  else if (k <= 18) {
    text(`Key ${n}`);
    text(prose(n, 3), LEFT + 200);
  } else if (k === 19) text(`see https://example.org/page/${n} for more`);
  else if (k === 20) text(`Table ${section}: figures of section ${section}`, LEFT, BODY, { italic: true });
  else if (k <= 27) {
    const cells = k === 21 ? ["Name", "Count", "Share", "Note"] : [WORDS[k % 10], `${n}`, `${k}.5%`, WORDS[n % 10]];
    cells.forEach((c, i) => text(c, TABLE_XS[i], BODY, k === 21 ? { bold: true } : {}));
    if (k === 21) parts.ruleSegs.push(hRule(y - 3, LEFT - 4, 500), hRule(y + BODY + 2, LEFT - 4, 500));
    if (k === 27) parts.ruleSegs.push(hRule(y + BODY + 3, LEFT - 4, 500));
  } else if (k <= 31) text(`  let v${k} = f(${n}, ${k});`, LEFT, BODY, { mono: true });
  else if (k === 32) text(`THE PART ${section} IN CAPITALS`, LEFT, 12, { bold: true });
  else if (k === FIGURE_LINE) {
    parts.images.push({ id: `img-p1-${parts.images.length + 1}`, rect: [LEFT, y - FIGURE_H - 6, 200, FIGURE_H] });
    text(`Figure ${section}: the drawing of section ${section}`);
  } else text(prose(n, k === 47 ? 4 : 14));
}

/** A single page holding `lines` lines of mixed content, one under the other. */
export function tallPage(lines: number, index = 1): PageRecord {
  const parts: PageParts = { items: [], links: [], bulletMarks: [], ruleSegs: [], images: [] };
  let y = 60;
  for (let n = 0; n < lines; n++) {
    if (n % LARGE_PAGE_SECTION === FIGURE_LINE) y += FIGURE_H + 10;
    addLine(parts, n, y);
    y += STEP;
  }
  return page(parts.items, { index, height: y + 60, ...parts });
}
