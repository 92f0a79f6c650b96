// Positioned text runs of a page from the library's text content.
import { multiply, type Matrix } from "./operator-geometry";
import type { TextItem, VerticalTextItem } from "./types";
import { mirrorReorderedBrackets } from "../shared/bidi";
import { SHARED_PARAMS } from "../shared/params";
import { EXTRACT_PARAMS } from "./params";

/** The parts of a text-content entry that are read here. */
export interface TextContentEntry {
  str?: unknown;
  transform?: ArrayLike<number>;
  width?: unknown;
  fontName?: unknown;
  dir?: unknown;
}

/** The entry's text, its brackets set right where the library reversed them. */
export function entryText(e: { str: string; dir?: unknown }): string {
  return e.dir === "rtl" || e.dir === "ltr" ? mirrorReorderedBrackets(e.str, e.dir) : e.str;
}

export interface BuiltTextItems {
  items: TextItem[];
  /** the library's font id of each item, same order */
  fontNames: Array<string | undefined>;
  verticalItems: VerticalTextItem[];
}

export function buildTextItems(entries: readonly unknown[], viewportTransform: Readonly<Matrix>): BuiltTextItems {
  const out: BuiltTextItems = { items: [], fontNames: [], verticalItems: [] };
  for (const raw of entries) {
    const e = raw as TextContentEntry;
    if (typeof e?.str !== "string" || e.str === "" || !e.transform) continue;
    const m = multiply(viewportTransform, Array.from(e.transform) as Matrix);
    const width = typeof e.width === "number" && Number.isFinite(e.width) ? e.width : 0;
    if (Math.abs(m[1]) > Math.abs(m[0])) {
      const size = Math.hypot(m[0], m[1]) || SHARED_PARAMS.fallbackFontSize;
      const run: VerticalTextItem = { str: e.str, x: m[4], y: m[5], w: width, h: size, fontSize: size };
      // In page space y grows downwards, so a positive sine is a run turned clockwise.
      if (m[1] > 0) run.downward = true;
      out.verticalItems.push(run);
      continue;
    }
    const fs = Math.hypot(m[2], m[3]) || SHARED_PARAMS.fallbackFontSize;
    out.items.push({
      str: entryText({ str: e.str, dir: e.dir }),
      x: m[4],
      y: m[5] - fs,
      w: width !== 0 ? width : e.str.length * fs * EXTRACT_PARAMS.charWidthEm,
      h: fs,
      fontSize: fs,
    });
    out.fontNames.push(typeof e.fontName === "string" ? e.fontName : undefined);
  }
  return out;
}
