// Glyphs of symbol fonts that the library cannot map to Unicode are missing from its text
// content (or come out as a line break); their character codes give the symbol back.
import type { PDFPageProxy, PageViewport } from "pdfjs-dist";
import { loadedFont, symbolTableForFont } from "./font-flags";
import { getPdfjs } from "./pdfjs";
import { isText, walkTextState } from "./text-state";
import type { Matrix, OpCodes, OperatorList } from "./operator-geometry";
import type { SymbolMap, TextItem } from "./types";
import { EXTRACT_PARAMS } from "./params";

/**
 * Only glyphs whose text is missing are recovered: one that has its Unicode is already among
 * the text items, even when the font has no drawing character for it.
 */
function textMissing(unicode: unknown): boolean {
  return !isText(unicode) || unicode === "" || unicode === "\n";
}

export function fontIdsOf(opList: OperatorList, codes: OpCodes): Set<string> {
  const ids = new Set<string>();
  for (let i = 0; i < opList.fnArray.length; i++) {
    if (opList.fnArray[i] !== codes.setFont) continue;
    const id = (opList.argsArray[i] as unknown[] | null)?.[0];
    if (typeof id === "string") ids.add(id);
  }
  return ids;
}

export function symbolGlyphItems(
  opList: OperatorList,
  codes: OpCodes,
  viewportTransform: Readonly<Matrix>,
  tables: ReadonlyMap<string, SymbolMap | null>,
): TextItem[] {
  const items: TextItem[] = [];
  walkTextState(opList, codes, viewportTransform, {
    glyph({ glyph, p, size, vertical, advance }, w) {
      const map = w.fontId ? tables.get(w.fontId) : undefined;
      if (!map || vertical || !textMissing(glyph.unicode)) return;
      const code = glyph.originalCharCode;
      const str = typeof code === "number" ? map.get(code) : undefined;
      if (!str) return;
      items.push({
        str,
        x: p[4],
        y: p[5] - size,
        w: advance * w.hScale || EXTRACT_PARAMS.charWidthEm * size,
        h: size,
        fontSize: size,
      });
    },
  });
  return items;
}

export async function recoverSymbolGlyphs(page: PDFPageProxy, viewport: PageViewport): Promise<TextItem[]> {
  const [lib, opList] = await Promise.all([getPdfjs(), page.getOperatorList()]);
  const tables = new Map<string, SymbolMap | null>();
  for (const id of fontIdsOf(opList, lib.OPS)) {
    const name = (await loadedFont(page, id))?.name;
    tables.set(id, name ? symbolTableForFont(name) : null);
  }
  if (![...tables.values()].some(Boolean)) return [];
  return symbolGlyphItems(opList, lib.OPS, viewport.transform as Matrix, tables);
}
