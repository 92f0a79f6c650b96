// One tall page of many lines of ordinary content, for the assembly's large-page test and benchmark:
// headings, wrapped paragraphs, bullet and numbered lists, a table, code, captions and links, repeated.
import { item, page } from "../extract/records.testkit";
import type { PageRecord, TextItem } from "../extract/types";

const LEFT = 72;
const STEP = 14;
const BODY = 10;
const SECTION = 48;
const WORDS = ["alpha", "beta", "gamma", "delta", "omega", "sigma", "kappa", "lambda", "theta", "zeta"];
const TABLE_XS = [72, 180, 300, 420];

/** The words of a body line, varied by its number so no two neighbours repeat. */
function prose(n: number, words: number): string {
  const out: string[] = [];
  for (let k = 0; k < words; k++) out.push(WORDS[(n * 7 + k * 3) % WORDS.length]);
  return out.join(" ");
}

/** The items of line `n`, with its top at y; every SECTION lines repeat one pattern of blocks. */
function sectionLine(n: number, y: number): TextItem[] {
  const section = Math.floor(n / SECTION) + 1;
  const k = n % SECTION;
  if (k === 0) return [item(`${section} Section ${section}`, LEFT, y, 14, { bold: true })];
  if (k <= 6) return [item(prose(n, k === 6 ? 5 : 14), LEFT, y, BODY)];
  if (k <= 10) return [item(`• ${prose(n, 6)}`, LEFT + 10, y, BODY)];
  if (k <= 14) return [item(`${k - 10}. ${prose(n, 8)}`, LEFT + 10, y, BODY)];
  if (k <= 18) return [item(`Key ${n}`, LEFT, y, BODY), item(prose(n, 3), LEFT + 200, y, BODY)];
  if (k === 19) return [item(`see https://example.org/page/${n} for more`, LEFT, y, BODY)];
  if (k === 20) return [item(`Table ${section}: figures of section ${section}`, LEFT, y, BODY, { italic: true })];
  if (k <= 27) {
    const cells = k === 21 ? ["Name", "Count", "Share", "Note"] : [WORDS[k % 10], `${n}`, `${k}.5%`, WORDS[n % 10]];
    return cells.map((c, i) => item(c, TABLE_XS[i], y, BODY, k === 21 ? { bold: true } : {}));
  }
  if (k <= 31) return [item(`  let v${k} = f(${n}, ${k});`, LEFT, y, BODY, { mono: true })];
  if (k === 32) return [item(`THE PART ${section} IN CAPITALS`, LEFT, y, 12, { bold: true })];
  return [item(prose(n, k === 47 ? 4 : 14), LEFT, y, BODY)];
}

/** A single page holding `lines` lines of mixed content, one under the other. */
export function tallPage(lines: number, index = 1): PageRecord {
  const items: TextItem[] = [];
  for (let n = 0; n < lines; n++) for (const it of sectionLine(n, 60 + n * STEP)) items.push(it);
  return page(items, { index, height: 120 + lines * STEP });
}
