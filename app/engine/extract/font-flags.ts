// Font flags of text runs (bold, italic, monospaced), the remapping of symbol fonts whose
// character codes the library passes through as text, and control-character stripping.
import type { PDFPageProxy } from "pdfjs-dist";
import type { FontFlags, SymbolMap, TextItem } from "./types";
import { charClass } from "../shared/scripts";

export const BOLD_FONT_RE = /bold|black|heavy|semib|demib|-medi\b|-bd[a-z]{0,3}\b|-blk|(?:cm|sf)bx\d/i;
export const ITALIC_FONT_RE = /italic|oblique|-ital\b/i;
// TeX Gyre calls its Courier "Cursor". Code faces named for code rather than pitch are often
// embedded without the fixed-pitch flag (a CID font from fontspec), so their names count.
export const MONO_FONT_RE = /mono|courier|cursor|consol|menlo|typewriter|sourcecode|firacode|cascadiacode/i;

const SUBSET_PREFIX_RE = /^[A-Z]{6}\+/;
// Controls never belong in the text: C0 controls other than the white space ones (tab, line
// feed, vertical tab, form feed, carriage return), delete, and the C1 controls, which some symbol
// fonts' check boxes arrive as.
// eslint-disable-next-line no-control-regex -- stripping these controls is the point
const CONTROL_CHARS_RE = /[\u0000-\u0008\u000E-\u001F\u007F-\u009F]/g;
/** Symbol fonts put their codes in the private-use area at U+F000 + code as often as at the code itself. */
const SYMBOL_PRIVATE_USE_BASE = 0xf000;
/** How long to wait for a font the library has announced but not yet handed over. */
const FONT_WAIT_MS = 1000;

function table(entries: Record<number, string>): SymbolMap {
  return new Map(Object.entries(entries).map(([code, ch]) => [Number(code), ch]));
}

/**
 * A table of rows of 32 codes from code 0, one character per code; a blank is no entry. The
 * space's code never has one: the library puts spaces of its own into a run's text.
 */
function codeRows(rows: readonly string[]): SymbolMap {
  const map = new Map<number, string>();
  [...rows.join("")].forEach((ch, code) => {
    if (ch !== " ") map.set(code, ch);
  });
  return map;
}

/** A table keyed by the codes and by their private-use twins. */
function symbolFontTable(entries: Record<number, string>): SymbolMap {
  const codes = Object.entries(entries).map(([code, ch]): [number, string] => [Number(code), ch]);
  return new Map([...codes, ...codes.map(([code, ch]): [number, string] => [SYMBOL_PRIVATE_USE_BASE + code, ch])]);
}

/** Tested in order; the first matching pattern gives the font's map. */
export const SYMBOL_FONT_TABLES: ReadonlyArray<{ pattern: RegExp; map: SymbolMap }> = [
  {
    pattern: /Dingbats\b/i,
    map: table({
      51: "\u2713",
      52: "\u2714",
      53: "\u2715",
      54: "\u2716",
      55: "\u2717",
      56: "\u2718",
      72: "\u2605",
      108: "\u25CF",
      110: "\u25A0",
      111: "\u274F",
      113: "\u2751",
      114: "\u2752",
      115: "\u25B2",
      116: "\u25BC",
      117: "\u25C6",
      168: "\u2663",
      169: "\u2666",
      170: "\u2665",
      171: "\u2660",
    }),
  },
  {
    pattern: /MathematicalPi-One\b/i,
    map: table({ 1: "=", 2: "\u00B7", 3: ">", 4: "+", 5: "<", 6: "\u2212", 7: "\u00B1", 8: "\u03C0" }),
  },
  {
    pattern: /MathematicalPi-Three\b/i,
    map: table({ 1: "(", 2: ")", 3: "|", 4: "\u221A", 5: "\u221A", 6: "(", 7: ")", 8: "[", 10: "\u2248" }),
  },
  { pattern: /MathematicalPi-Five\b/i, map: table({ 1: "\u2260" }) },
  { pattern: /(^|[^A-Za-z])Rads?\b/i, map: table({ 50: "\u221A" }) },
  { pattern: /UniversalMathGrk\b/i, map: table({ 117: "\u03B8" }) },
  {
    pattern: /^AdvP4C4E74\b/i,
    map: table({
      102: "{",
      103: "}",
      104: "\u27E8",
      105: "\u27E9",
      106: "|",
      188: "=",
      222: ")",
      240: "(",
      254: "+",
      255: "\u2212",
    }),
  },
  {
    pattern: /^AdvPSMP10\b/i,
    map: table({
      47: "\u03C6",
      67: "\u0393",
      97: "\u03B1",
      99: "\u03B3",
      108: "\u03BC",
      109: "\u03BD",
      110: "\u03BE",
      113: "\u03C1",
      119: "\u03C8",
    }),
  },
  { pattern: /^AdvPSMP11\b/i, map: table({ 78: "\u039E" }) },
  { pattern: /^AdvPSMP13\b/i, map: table({ 68: "\u0394", 78: "\u039E", 108: "\u03BC" }) },
  // The AMS symbol font A (TeX's amssymb: its relations, arrows, boxes and the slide class's
  // triangle bullets). Its glyph names are TeX's own, which the library does not know, so without
  // a character map its codes come through as the letters and digits at those places.
  {
    pattern: /^MSAM\d/i,
    map: codeRows([
      "⊡⊞⊠□■▪◊⧫↻↺⇌⇋⊟⊩⊪⊨↠↞⇇⇉⇈⇊↾⇂↿⇃↣↢⇆⇄↰↱",
      " ↭↫↬≗≿≳⪆⊸∴∵≑≜≾≲⪅⪕⪖⋞⋟≼≦⩽≶‵ ≓≒≽≧⩾≷",
      "⊏⊐⊳⊲⊵⊴★≬▼▶◀  △▲▽≖⋚⋛⪋⪌¥⇛⇚✓⊻⊼⩞∠∡∢∝",
      "⌣⌢⋐⋑⋓⋒⋏⋎⋋⋌⫅⫆≏≎⋘⋙⌜⌝®Ⓢ⋔∔∽⋍⌞⌟✠∁⊺⊚⊛⊝",
    ]),
  },
  // The bullets and boxes of the common office symbol font, whose letters the library passes on
  // as they are ("l" for a round bullet, "q" for an empty box). Its numbered siblings
  // place other glyphs at these codes.
  {
    pattern: /Wingdings\b(?!-?[23])/i,
    map: symbolFontTable({
      108: "\u25CF",
      110: "\u25A0",
      111: "\u25A1",
      113: "\u2751",
      114: "\u2752",
      117: "\u25C6",
      118: "\u2756",
      167: "\u25AA",
      216: "\u27A2",
      252: "\u2713",
      253: "\u2612",
      254: "\u2611",
    }),
  },
];

export function symbolTableForFont(name: string): SymbolMap | null {
  const bare = name.replace(SUBSET_PREFIX_RE, "");
  return SYMBOL_FONT_TABLES.find((t) => t.pattern.test(bare))?.map ?? null;
}

export function remapSymbolText(text: string, map: SymbolMap): string {
  let changed = false;
  let out = "";
  for (const ch of text) {
    const sub = map.get(ch.codePointAt(0) as number);
    if (sub === undefined) out += ch;
    else {
      out += sub;
      changed = true;
    }
  }
  return changed ? out : text;
}

export function stripControlChars(text: string): string;
export function stripControlChars(text: string | undefined | null): string | undefined | null;
export function stripControlChars(text: string | undefined | null): string | undefined | null {
  if (!text) return text;
  CONTROL_CHARS_RE.lastIndex = 0;
  return CONTROL_CHARS_RE.test(text) ? text.replace(CONTROL_CHARS_RE, "") : text;
}

/** What the library tells about a loaded font. */
export interface LoadedFontInfo {
  name: string;
  italic: boolean;
  /** A Type 3 font: its glyphs are drawn by procedures in units of its own choosing. */
  type3?: boolean;
}

/**
 * The font the library loaded under `fontId` in the page's shared object store, or undefined.
 * The library hands a font over only once something of the page's drawing (its operator list or
 * a render) has been fetched, and a moment after announcing it, so a font that is not there yet
 * is waited for briefly.
 */
export async function loadedFont(
  page: PDFPageProxy,
  fontId: string,
  waitMs = FONT_WAIT_MS,
): Promise<LoadedFontInfo | undefined> {
  const store = page.commonObjs as unknown as {
    has(id: string): boolean;
    get(id: string, cb?: (obj: unknown) => void): unknown;
  };
  let font: unknown;
  try {
    if (store.has(fontId)) font = store.get(fontId);
    else if (waitMs > 0) {
      font = await new Promise<unknown>((resolve) => {
        const timer = setTimeout(() => resolve(undefined), waitMs);
        store.get(fontId, (obj) => {
          clearTimeout(timer);
          resolve(obj);
        });
      });
    }
  } catch {
    return undefined;
  }
  if (!font || typeof font !== "object") return undefined;
  const f = font as { name?: unknown; italic?: unknown; isType3Font?: unknown };
  return {
    name: typeof f.name === "string" ? f.name : "",
    italic: f.italic === true,
    ...(f.isType3Font === true ? { type3: true } : {}),
  };
}

/** Full-width characters: kana, CJK ideographs, Hangul syllables, CJK punctuation and full-width forms. */
const FULL_WIDTH_RE = new RegExp(
  `^(?:[${charClass("kana", "cjkIdeographs", "cjkCompatibility", "hangul")}\u3000-\u303f\uff01-\uff60])+$`,
  "u",
);

/**
 * The size of a run drawn in a Type 3 font. The library sizes such text by the font's nominal
 * size, or by its bounding box, while the glyph procedures may draw at any scale of it: Ghostscript
 * draws a 24 pt heading at a nominal 2.4. A full-width character advances one em in every CJK
 * face, so a run of them gives its true size; other text keeps the library's. Changes the item.
 */
export function sizeType3Run(item: TextItem): void {
  const n = [...item.str].length;
  if (item.w <= 0 || !FULL_WIDTH_RE.test(item.str)) return;
  const fs = item.w / n;
  item.y += item.h - fs;
  item.h = fs;
  item.fontSize = fs;
}

export function fontFlagsOf(info: LoadedFontInfo | undefined, family: string | undefined): FontFlags {
  const name = info?.name ?? "";
  return {
    bold: name !== "" && BOLD_FONT_RE.test(name),
    italic: ITALIC_FONT_RE.test(name) || info?.italic === true,
    mono: MONO_FONT_RE.test(name) || family === "monospace",
    sym: name ? symbolTableForFont(name) : null,
  };
}

/**
 * Sets flags and remaps symbol text on `items` (same order as `fontNames`), then strips
 * control characters from every item. Changes the items in place. The fonts reach the page's
 * object store only with its operator list: `fontsFetched` says whether it was fetched, so a
 * missing font is worth waiting for.
 */
export async function applyFontFlags(
  page: PDFPageProxy,
  items: TextItem[],
  fontNames: ReadonlyArray<string | undefined>,
  styles: Readonly<Record<string, { fontFamily?: string } | undefined>>,
  fontsFetched = true,
): Promise<void> {
  const cache = new Map<string, FontFlags>();
  const type3 = new Set<string>();
  for (const id of new Set(fontNames)) {
    if (!id) continue;
    const info = await loadedFont(page, id, fontsFetched ? FONT_WAIT_MS : 0);
    cache.set(id, fontFlagsOf(info, styles[id]?.fontFamily));
    if (info?.type3) type3.add(id);
  }
  items.forEach((item, i) => {
    if (type3.has(fontNames[i] ?? "")) sizeType3Run(item);
    const flags = cache.get(fontNames[i] ?? "");
    if (flags) {
      if (flags.bold) item.bold = true;
      if (flags.italic) item.italic = true;
      if (flags.mono) item.mono = true;
      if (flags.sym) item.str = remapSymbolText(item.str, flags.sym);
    }
    item.str = stripControlChars(item.str);
  });
}
