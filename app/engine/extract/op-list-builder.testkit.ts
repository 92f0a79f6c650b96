// Builds synthetic operator lists in the shape the PDF library delivers them, for the scanner tests.
import { PDF_OPS as O, type Matrix, type OperatorList } from "./operator-geometry";

export { O };

/** A path sub-operation: its code and coordinates, e.g. ["re", x, y, w, h]. */
export type PathStep =
  | ["m" | "l", number, number]
  | ["re", number, number, number, number]
  | ["c", number, number, number, number, number, number]
  | ["v" | "y", number, number, number, number]
  | ["h"];

/** ET: the scanners never read it, so it is not among their codes. */
const END_TEXT = 32;

const SUB_OPS = {
  m: O.moveTo,
  l: O.lineTo,
  c: O.curveTo,
  v: O.curveTo2,
  y: O.curveTo3,
  h: O.closePath,
  re: O.rectangle,
};

export interface GlyphSpec {
  unicode: string;
  width?: number;
  isSpace?: boolean;
}

export class OpListBuilder implements OperatorList {
  readonly fnArray: number[] = [];
  readonly argsArray: unknown[] = [];

  op(fn: number, args: unknown = null): this {
    this.fnArray.push(fn);
    this.argsArray.push(args);
    return this;
  }

  save(): this {
    return this.op(O.save);
  }
  restore(): this {
    return this.op(O.restore);
  }
  transform(...m: Matrix): this {
    return this.op(O.transform, m);
  }
  lineWidth(w: number): this {
    return this.op(O.setLineWidth, [w]);
  }
  rgb(r: number, g: number, b: number): this {
    return this.op(O.setFillRGBColor, Uint8ClampedArray.of(r, g, b));
  }

  /** constructPath with the library's min/max box: rectangle corners, move-to and line-to points only. */
  path(...steps: PathStep[]): this {
    const ops: number[] = [];
    const coords: number[] = [];
    const mm = [Infinity, Infinity, -Infinity, -Infinity];
    const extend = (x: number, y: number) => {
      mm[0] = Math.min(mm[0], x);
      mm[1] = Math.min(mm[1], y);
      mm[2] = Math.max(mm[2], x);
      mm[3] = Math.max(mm[3], y);
    };
    for (const [name, ...rest] of steps) {
      const c = rest as number[];
      ops.push(SUB_OPS[name]);
      coords.push(...c);
      if (name === "re") {
        extend(c[0], c[1]);
        extend(c[0] + c[2], c[1] + c[3]);
      } else if (name === "m" || name === "l") extend(c[0], c[1]);
    }
    return this.op(O.constructPath, [ops, coords, mm]);
  }
  rect(x: number, y: number, w: number, h: number): this {
    return this.path(["re", x, y, w, h]);
  }
  /** A polyline through the points, closed when asked. */
  lines(points: [number, number][], closed = false): this {
    const [first, ...rest] = points;
    const steps: PathStep[] = [["m", ...first], ...rest.map((p): PathStep => ["l", ...p])];
    return this.path(...steps, ...(closed ? [["h"] as PathStep] : []));
  }
  /** A circle of four Bézier quarters starting at its rightmost point. */
  circle(cx: number, cy: number, r: number): this {
    const k = r * 0.5523;
    return this.path(
      ["m", cx + r, cy],
      ["c", cx + r, cy + k, cx + k, cy + r, cx, cy + r],
      ["c", cx - k, cy + r, cx - r, cy + k, cx - r, cy],
      ["c", cx - r, cy - k, cx - k, cy - r, cx, cy - r],
      ["c", cx + k, cy - r, cx + r, cy - k, cx + r, cy],
      ["h"],
    );
  }
  fill(): this {
    return this.op(O.fill);
  }
  stroke(): this {
    return this.op(O.stroke);
  }

  formBegin(matrix: Matrix | null, bbox: [number, number, number, number] | null): this {
    return this.op(O.paintFormXObjectBegin, [matrix, bbox]);
  }
  formEnd(): this {
    return this.op(O.paintFormXObjectEnd, []);
  }

  /** BT, Tf, Td and one show operation of the glyphs (widths default to 500). */
  text(x: number, y: number, size: number, glyphs: (GlyphSpec | number)[] | string): this {
    const list: (GlyphSpec | number)[] = typeof glyphs === "string" ? [...glyphs].map((u) => ({ unicode: u })) : glyphs;
    const shown = list.map((g) =>
      typeof g === "number"
        ? g
        : glyph(g.unicode, g.width ?? 500, g.isSpace === undefined ? {} : { isSpace: g.isSpace }),
    );
    return this.op(O.beginText)
      .op(O.setFont, ["g_d0_f1", size])
      .op(O.moveText, [x, y])
      .op(O.showText, [shown])
      .op(END_TEXT);
  }
}

export function ops(): OpListBuilder {
  return new OpListBuilder();
}

/** One operation as (code, arguments). */
export type Op = [number, unknown[]];

/** An operator list of the given operations, in order. */
export function opList(...list: Op[]): OpListBuilder {
  const b = ops();
  for (const [fn, args] of list) b.op(fn, args);
  return b;
}

/** The viewport of an 842 pt high page at scale 1. */
export const VT = [1, 0, 0, -1, 0, 842] as const;

/** A shown glyph of `width` thousandths; the character code is the text's own unless given. */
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
export function textBlock(font: string, size: number, x: number, y: number, ...rest: Op[]): Op[] {
  return [[O.beginText, []], [O.setFont, [font, size]], [O.setTextMatrix, [1, 0, 0, 1, x, y]], ...rest];
}
