// How much of a document's source text reaches its Markdown. The runner uses the ratio to fall
// back from the tagged path when the tagged Markdown lost text.
import type { PageRecord } from "../extract/types";
import { SubstringIndex, type KeyUnits } from "./substring-index";
import { LIST_MARKER_RE } from "../shared/patterns";
import { codeRanges } from "../shared/scripts";
import { boxFromRect, overlapArea, rectArea, type Rect } from "../shared/geometry";
import { foldTypography } from "../shared/text-folding";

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

/** What a coverage key keeps (code-unit ranges): digits, Latin, Greek, kana, CJK and Hangul letters. */
const COVERAGE_KEPT_RANGES: readonly (readonly [number, number])[] = [
  [0x30, 0x39],
  [0x61, 0x7a],
  ...codeRanges("latinExtended", "greek", "kana", "cjkExtensionA", "cjkUnified", "hangul", "cjkCompatibility"),
];
const KEPT = new Uint8Array(0x10000);
for (const [a, b] of COVERAGE_KEPT_RANGES) KEPT.fill(1, a, b + 1);
const MIN_KEY_LEN = 3;
const MIN_ORDINAL_KEY_LEN = 2;
const MAX_SAMPLES = 50;
const MAX_SAMPLE_TEXT = 120;
const EXCLUDED_AREA_SHARE = 0.5;

const STRING_CHUNK = 8192;

/**
 * The coverage key as code units, one byte each when they all fit. A loop over a table, not a
 * replacement by pattern: a replacement call per gap between words made the key of a long
 * Markdown cost seconds.
 */
function keyUnits(text: string): KeyUnits {
  // Plain ASCII (most items) has nothing to fold, and its case mapping is the one below.
  let ascii = true;
  for (let i = 0; i < text.length && ascii; i++) ascii = text.charCodeAt(i) < 0x80;
  const src = ascii ? text : foldTypography(text).toLowerCase();
  let kept = 0;
  let top = 0;
  for (let i = 0; i < src.length; i++) {
    const c = lowerAscii(src.charCodeAt(i));
    kept += KEPT[c];
    if (KEPT[c] === 1 && c > top) top = c;
  }
  const out = top < 0x100 ? new Uint8Array(kept) : new Uint16Array(kept);
  for (let i = 0, k = 0; k < kept; i++) {
    const c = lowerAscii(src.charCodeAt(i));
    out[k] = c;
    k += KEPT[c];
  }
  return out;
}

function lowerAscii(c: number): number {
  return c >= 0x41 && c <= 0x5a ? c + 0x20 : c;
}

function sameUnits(a: KeyUnits, b: KeyUnits): boolean {
  if (a.length !== b.length) return false;
  for (let i = 0; i < a.length; i++) if (a[i] !== b[i]) return false;
  return true;
}

/** Text reduced to its letters and digits, so line breaks, hyphenation and Markdown marks do not matter. */
export function coverageKey(text: string): string {
  const units = keyUnits(text);
  let out = "";
  for (let i = 0; i < units.length; i += STRING_CHUNK) {
    out += String.fromCharCode(...units.subarray(i, i + STRING_CHUNK));
  }
  return out;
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

function isExcluded(item: SourceTextItem, exclusions?: ReadonlyMap<number, readonly Rect[]>): boolean {
  const rects = exclusions?.get(item.page);
  if (!rects) return false;
  const box = boxFromRect(item.rect);
  const area = rectArea(item.rect);
  return rects.some((r) => overlapArea(box, boxFromRect(r)) > EXCLUDED_AREA_SHARE * area);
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
  const index = new SubstringIndex(keyUnits(markdown));
  let counted = 0;
  let covered = 0;
  let ordinalOnly = 0;
  const samples: CoverageSample[] = [];
  // Source and Markdown mostly share their order: each search starts where the last hit ended.
  let near = 0;
  for (const item of source) {
    const key = keyUnits(item.str);
    if (key.length < MIN_KEY_LEN || isExcluded(item, exclusions)) continue;
    counted++;
    const at = index.indexOfUnits(key, near);
    if (at >= 0) {
      near = at + key.length;
      covered++;
      continue;
    }
    // A numbering the Markdown renders differently ("3. Scope" as "1. Scope").
    const unmarked = keyUnits(item.str.replace(LIST_MARKER_RE, ""));
    if (
      unmarked.length >= MIN_ORDINAL_KEY_LEN &&
      !sameUnits(unmarked, key) &&
      index.indexOfUnits(unmarked, near) >= 0
    ) {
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
