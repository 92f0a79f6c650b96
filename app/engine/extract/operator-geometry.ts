import type { Box } from "../shared/geometry";
// What the operator-list scanners share: the library's operation codes they read, matrices,
// the CTM with its save/restore stack, and path boxes in page space.

/** The PDF library's operator list of one page: parallel arrays of codes and arguments. */
export interface OperatorList {
  fnArray: ArrayLike<number>;
  argsArray: ArrayLike<unknown>;
}

/** The operation codes the scanners read, by the library's names (its `OPS` object fits). */
export interface OpCodes {
  save: number;
  restore: number;
  transform: number;
  moveTo: number;
  lineTo: number;
  curveTo: number;
  curveTo2: number;
  curveTo3: number;
  closePath: number;
  rectangle: number;
  constructPath: number;
  stroke: number;
  closeStroke: number;
  fill: number;
  eoFill: number;
  fillStroke: number;
  eoFillStroke: number;
  closeFillStroke: number;
  closeEOFillStroke: number;
  endPath: number;
  setLineWidth: number;
  setFillGray: number;
  setFillRGBColor: number;
  setFillCMYKColor: number;
  shadingFill: number;
  paintFormXObjectBegin: number;
  paintFormXObjectEnd: number;
  beginText: number;
  setCharSpacing: number;
  setWordSpacing: number;
  setHScale: number;
  setLeading: number;
  setFont: number;
  setTextRise: number;
  moveText: number;
  setLeadingMoveText: number;
  setTextMatrix: number;
  nextLine: number;
  showText: number;
  showSpacedText: number;
  nextLineShowText: number;
  nextLineSetSpacingShowText: number;
}

/** The library's fixed numbers for those codes (pdfjs-dist 4.10.38 `OPS`), for callers without it. */
export const PDF_OPS: Readonly<OpCodes> = Object.freeze({
  setLineWidth: 2,
  save: 10,
  restore: 11,
  transform: 12,
  moveTo: 13,
  lineTo: 14,
  curveTo: 15,
  curveTo2: 16,
  curveTo3: 17,
  closePath: 18,
  rectangle: 19,
  stroke: 20,
  closeStroke: 21,
  fill: 22,
  eoFill: 23,
  fillStroke: 24,
  eoFillStroke: 25,
  closeFillStroke: 26,
  closeEOFillStroke: 27,
  endPath: 28,
  beginText: 31,
  setCharSpacing: 33,
  setWordSpacing: 34,
  setHScale: 35,
  setLeading: 36,
  setFont: 37,
  setTextRise: 39,
  moveText: 40,
  setLeadingMoveText: 41,
  setTextMatrix: 42,
  nextLine: 43,
  showText: 44,
  showSpacedText: 45,
  nextLineShowText: 46,
  nextLineSetSpacingShowText: 47,
  setFillGray: 57,
  setFillRGBColor: 59,
  setFillCMYKColor: 61,
  shadingFill: 62,
  paintFormXObjectBegin: 74,
  paintFormXObjectEnd: 75,
  constructPath: 91,
});

export type OpSet = ReadonlySet<number>;

/** Operations that paint a path's interior. */
export const FILL_OPS: OpSet = new Set([
  PDF_OPS.fill,
  PDF_OPS.eoFill,
  PDF_OPS.fillStroke,
  PDF_OPS.eoFillStroke,
  PDF_OPS.closeFillStroke,
  PDF_OPS.closeEOFillStroke,
]);

/** Operations that paint a path's outline. */
export const STROKE_OPS: OpSet = new Set([
  PDF_OPS.stroke,
  PDF_OPS.closeStroke,
  PDF_OPS.fillStroke,
  PDF_OPS.eoFillStroke,
  PDF_OPS.closeFillStroke,
  PDF_OPS.closeEOFillStroke,
]);

/** [a, b, c, d, e, f]; products follow the library: `multiply(A, B)` applies B first. */
export type Matrix = [number, number, number, number, number, number];

export const IDENTITY: Readonly<Matrix> = [1, 0, 0, 1, 0, 0];

export function multiply(m: Readonly<Matrix>, n: Readonly<Matrix>): Matrix {
  return [
    m[0] * n[0] + m[2] * n[1],
    m[1] * n[0] + m[3] * n[1],
    m[0] * n[2] + m[2] * n[3],
    m[1] * n[2] + m[3] * n[3],
    m[0] * n[4] + m[2] * n[5] + m[4],
    m[1] * n[4] + m[3] * n[5] + m[5],
  ];
}

export function applyPoint(m: Readonly<Matrix>, x: number, y: number): [number, number] {
  return [m[0] * x + m[2] * y + m[4], m[1] * x + m[3] * y + m[5]];
}

/** Arrays and typed arrays alike: the library hands colours over as typed arrays. */
export function isList(v: unknown): v is ArrayLike<unknown> {
  return Array.isArray(v) || (ArrayBuffer.isView(v) && !(v instanceof DataView));
}

export function isFiniteNumber(v: unknown): v is number {
  return typeof v === "number" && Number.isFinite(v);
}

/** Six finite numbers, or null. */
export function asMatrix(v: unknown): Matrix | null {
  if (!isList(v) || v.length < 6) return null;
  const m = Array.from({ length: 6 }, (_, i) => v[i]);
  return m.every(isFiniteNumber) ? (m as Matrix) : null;
}

/** The current transformation matrix with its save/restore stack. */
export class CtmTracker {
  ctm: Matrix = [...IDENTITY];
  private readonly stack: Matrix[] = [];

  constructor(private readonly codes: OpCodes) {}

  /** Follows save, restore, transform and forms; answers whether `fn` was one of them. */
  step(fn: number, args: unknown): boolean {
    const codes = this.codes;
    if (fn === codes.save) this.save();
    else if (fn === codes.restore) this.restore();
    else if (fn === codes.transform) this.transform(asMatrix(args));
    else if (fn === codes.paintFormXObjectBegin) {
      // The library emits no transform for a form's matrix: it applies to all the form draws,
      // as it does to the form's text in the text content.
      this.save();
      this.transform(asMatrix(isList(args) ? args[0] : undefined));
    } else if (fn === codes.paintFormXObjectEnd) this.restore();
    else return false;
    return true;
  }

  save(): void {
    this.stack.push([...this.ctm]);
  }

  /** An unbalanced restore keeps the current matrix. */
  restore(): boolean {
    const top = this.stack.pop();
    if (!top) return false;
    this.ctm = top;
    return true;
  }

  transform(m: Matrix | null): void {
    if (m) this.ctm = multiply(this.ctm, m);
  }
}

/** The box around points of user space, through `ctm`, with y flipped against the page height. */
export function pageBoxOfPoints(points: readonly number[], ctm: Readonly<Matrix>, height: number): Box | null {
  if (points.length < 2) return null;
  let x0 = Infinity;
  let x1 = -Infinity;
  let yMin = Infinity;
  let yMax = -Infinity;
  for (let i = 0; i + 1 < points.length; i += 2) {
    const [x, y] = applyPoint(ctm, points[i], points[i + 1]);
    x0 = Math.min(x0, x);
    x1 = Math.max(x1, x);
    yMin = Math.min(yMin, y);
    yMax = Math.max(yMax, y);
  }
  return { x0, y0: height - yMax, x1, y1: height - yMin };
}

/**
 * The page box of a constructPath operation from the library's min/max box (its third argument):
 * none when that box is missing or not finite. Curve points are not in that box.
 */
export function pathPageBox(args: unknown, ctm: Readonly<Matrix>, height: number): Box | null {
  const mm = isList(args) ? args[2] : undefined;
  if (!isList(mm) || mm.length < 4) return null;
  const [minX, minY, maxX, maxY] = [mm[0], mm[1], mm[2], mm[3]];
  if (![minX, minY, maxX, maxY].every(isFiniteNumber)) return null;
  const [a, b, c, d] = [minX, minY, maxX, maxY] as number[];
  return pageBoxOfPoints([a, b, c, b, c, d, a, d], ctm, height);
}

/** Sub-operation codes and coordinates of a constructPath operation, when both are lists. */
export function pathParts(args: unknown): { ops: ArrayLike<number>; coords: ArrayLike<number> } | null {
  if (!isList(args) || !isList(args[0]) || !isList(args[1])) return null;
  return { ops: args[0] as ArrayLike<number>, coords: args[1] as ArrayLike<number> };
}

/** How many coordinates each path sub-operation consumes. */
export function coordCount(codes: OpCodes, op: number): number {
  if (op === codes.rectangle || op === codes.curveTo2 || op === codes.curveTo3) return 4;
  if (op === codes.moveTo || op === codes.lineTo) return 2;
  if (op === codes.curveTo) return 6;
  return 0;
}
