// How much of a document's source text reaches its Markdown. The runner uses the ratio to fall
// back from the tagged path when the tagged Markdown lost text.
import type { PageRecord, Rect } from "../extract/types";
import { foldTypography } from "./rows";
import { SubstringIndex } from "./substring-index";
import { LIST_MARKER_RE } from "../markdown/patterns";

export interface SourceTextItem {
  page: number;
  str: string;
  /** [x, y, w, h] of the text item. */
  rect: Rect;
}

export interface CoverageSample {
  page: number;
  /** Trimmed, at most MAX_SAMPLE_TEXT characters. */
  text: string;
  rect: Rect;
}

export interface CoverageSummary {
  /** Source items long enough to test. */
  counted: number;
  covered: number;
  /** Found only once a leading list marker was removed. */
  ordinalOnly: number;
  lost: number;
  ratio: number;
  strictRatio: number;
  /** Lost items in source order. */
  samples: CoverageSample[];
}

/** Everything a coverage key drops: all but digits, Latin, Greek, kana, CJK and Hangul letters. */
export const COVERAGE_STRIP_RE =
  /[^0-9a-z\u00C0-\u024F\u0370-\u03FF\u3040-\u30FF\u3400-\u4DBF\u4E00-\u9FFF\uAC00-\uD7AF\uF900-\uFAFF]/g;
// One list-marker pattern for the whole engine: the assembly writes the markers this check strips.
export { LIST_MARKER_RE };

const MIN_KEY_LEN = 3;
const MIN_ORDINAL_KEY_LEN = 2;
const MAX_SAMPLES = 50;
const MAX_SAMPLE_TEXT = 120;
const EXCLUDED_AREA_SHARE = 0.5;

/** Text reduced to its letters and digits, so line breaks, hyphenation and Markdown marks do not matter. */
export function coverageKey(text: string): string {
  return foldTypography(text).toLowerCase().replace(COVERAGE_STRIP_RE, "");
}

/** The source text of every page, taken before any assembly path prunes the items. */
export function snapshotSource(pages: readonly PageRecord[]): SourceTextItem[] {
  const out: SourceTextItem[] = [];
  for (const page of pages) {
    for (const it of page.items) {
      if (typeof it.str !== "string" || it.str.trim() === "") continue;
      out.push({ page: page.index, str: it.str, rect: [it.x, it.y, it.w, it.h] });
    }
  }
  return out;
}

function overlapArea(a: Rect, b: Rect): number {
  const w = Math.min(a[0] + a[2], b[0] + b[2]) - Math.max(a[0], b[0]);
  const h = Math.min(a[1] + a[3], b[1] + b[3]) - Math.max(a[1], b[1]);
  return w > 0 && h > 0 ? w * h : 0;
}

function isExcluded(item: SourceTextItem, exclusions?: ReadonlyMap<number, readonly Rect[]>): boolean {
  const rects = exclusions?.get(item.page);
  if (!rects) return false;
  const area = item.rect[2] * item.rect[3];
  return rects.some((r) => overlapArea(item.rect, r) > EXCLUDED_AREA_SHARE * area);
}

/**
 * Which source items occur in the Markdown. Items mostly covered by one of a page's exclusion
 * rectangles are skipped.
 */
export function coverageReport(
  source: readonly SourceTextItem[],
  markdown: string,
  exclusions?: ReadonlyMap<number, readonly Rect[]>,
): CoverageSummary {
  const index = new SubstringIndex(coverageKey(markdown));
  let counted = 0;
  let covered = 0;
  let ordinalOnly = 0;
  const samples: CoverageSample[] = [];
  for (const item of source) {
    const key = coverageKey(item.str);
    if (key.length < MIN_KEY_LEN || isExcluded(item, exclusions)) continue;
    counted++;
    if (index.contains(key)) {
      covered++;
      continue;
    }
    // A numbering the Markdown renders differently ("3. Scope" as "1. Scope").
    const unmarked = coverageKey(item.str.replace(LIST_MARKER_RE, ""));
    if (unmarked.length >= MIN_ORDINAL_KEY_LEN && unmarked !== key && index.contains(unmarked)) {
      ordinalOnly++;
      continue;
    }
    if (samples.length < MAX_SAMPLES) {
      samples.push({ page: item.page, text: item.str.trim().slice(0, MAX_SAMPLE_TEXT), rect: item.rect });
    }
  }
  const lost = counted - covered - ordinalOnly;
  return {
    counted,
    covered,
    ordinalOnly,
    lost,
    ratio: counted === 0 ? 1 : (covered + ordinalOnly) / counted,
    strictRatio: counted === 0 ? 1 : covered / counted,
    samples,
  };
}
