// Small operator lists for the text-state tests, in the library's layout.
import { PDF_OPS } from "./operator-geometry";
import type { OperatorList } from "./operator-geometry";

export const O = PDF_OPS;
/** The viewport of an 842 pt high page at scale 1. */
export const VT = [1, 0, 0, -1, 0, 842] as const;

export function opList(...ops: Array<[number, unknown[]]>): OperatorList {
  return { fnArray: ops.map((o) => o[0]), argsArray: ops.map((o) => o[1]) };
}

/** A glyph of `width` thousandths; the character code is the text's own unless given. */
export function glyph(unicode: string, width = 600, extra: Record<string, unknown> = {}) {
  return {
    unicode,
    width,
    isSpace: unicode === " ",
    fontChar: unicode,
    originalCharCode: unicode.charCodeAt(0),
    ...extra,
  };
}

export const glyphs = (text: string, width = 600) => [...text].map((ch) => glyph(ch, width));

/** BT, a font, a text matrix at (x, y) and the given operations. */
export function textBlock(font: string, size: number, x: number, y: number, ...ops: Array<[number, unknown[]]>) {
  return [[O.beginText, []], [O.setFont, [font, size]], [O.setTextMatrix, [1, 0, 0, 1, x, y]], ...ops] as Array<
    [number, unknown[]]
  >;
}
