// Walks a page's operator list with the PDF text state, placing every glyph in page space the
// way the library's own renderer does. Shared by the letter-spacing repair, the symbol-glyph
// recovery and the clipped-text scanner.
import {
  CtmTracker,
  IDENTITY,
  asMatrix,
  isFiniteNumber,
  isList,
  multiply,
  type Matrix,
  type OpCodes,
  type OperatorList,
} from "./operator-geometry";
import { SHARED_PARAMS } from "../shared/params";

/** One glyph object of a show operation, as the library serialises it. */
export interface Glyph {
  unicode?: unknown;
  width?: unknown;
  isSpace?: unknown;
  fontChar?: unknown;
  originalCharCode?: unknown;
}

export interface PlacedGlyph {
  glyph: Glyph;
  /** glyph matrix in user space: CTM x Tm x [fs Th, 0, 0, fs, 0, Ts] */
  g: Matrix;
  /** g in page space */
  p: Matrix;
  /** size in page space */
  size: number;
  vertical: boolean;
  /** advance in unscaled text space (width / 1000 x font size), before spacing */
  advance: number;
}

export interface TextWalkHandlers {
  /** Every operation, before the walk applies it. */
  op?(fn: number, args: unknown, walker: TextStateWalker): void;
  /** A show operation is about to place its first entry. */
  showStart?(walker: TextStateWalker): void;
  glyph?(placed: PlacedGlyph, walker: TextStateWalker): void;
  showEnd?(glyphs: readonly unknown[], walker: TextStateWalker): void;
}

/** The library's codes for annotation appearances (not among the scanners' codes). */
const BEGIN_ANNOTATION = 80;
const END_ANNOTATION = 81;

/** Codes the walk reads; the annotation codes default to the library's numbers. */
export type TextOpCodes = OpCodes & { beginAnnotation?: number; endAnnotation?: number };

function translate(m: Matrix, tx: number, ty: number): Matrix {
  return multiply(m, [1, 0, 0, 1, tx, ty]);
}

function num(v: unknown, fallback = 0): number {
  return isFiniteNumber(v) ? v : fallback;
}

/** First non-zero of hypot(c, d), |d|, the font size, 10. */
export function glyphSize(p: Readonly<Matrix>, fontSize: number): number {
  return Math.hypot(p[2], p[3]) || Math.abs(p[3]) || Math.abs(fontSize) || SHARED_PARAMS.fallbackFontSize;
}

export function isText(v: unknown): v is string {
  return typeof v === "string";
}

export class TextStateWalker {
  readonly ctm: CtmTracker;
  tm: Matrix = [...IDENTITY];
  tlm: Matrix = [...IDENTITY];
  fontId: string | null = null;
  fontSize = 0;
  charSpacing = 0;
  wordSpacing = 0;
  hScale = 1;
  leading = 0;
  rise = 0;

  constructor(
    private readonly codes: TextOpCodes,
    readonly viewportTransform: Readonly<Matrix>,
  ) {
    this.ctm = new CtmTracker(codes);
  }

  /** Glyph matrix at the current text position. */
  glyphMatrix(): Matrix {
    // CTM x Tm x [fs Th, 0, 0, fs, 0, Ts], the last product written out.
    const m = multiply(this.ctm.ctm, this.tm);
    const sx = this.fontSize * this.hScale;
    const sy = this.fontSize;
    return [m[0] * sx, m[1] * sx, m[2] * sy, m[3] * sy, m[2] * this.rise + m[4], m[3] * this.rise + m[5]];
  }

  pageMatrix(g: Readonly<Matrix> = this.glyphMatrix()): Matrix {
    return multiply(this.viewportTransform, g);
  }

  walk(opList: OperatorList, handlers: TextWalkHandlers): void {
    const { fnArray, argsArray } = opList;
    for (let i = 0; i < fnArray.length; i++) {
      const fn = fnArray[i];
      const args = argsArray[i];
      handlers.op?.(fn, args, this);
      this.step(fn, isList(args) ? args : [], handlers);
    }
  }

  private step(fn: number, args: ArrayLike<unknown>, handlers: TextWalkHandlers): void {
    const c = this.codes;
    // Save, restore, transforms and form matrices are the CTM tracker's.
    if (this.ctm.step(fn, args)) return;
    switch (fn) {
      case c.beginAnnotation ?? BEGIN_ANNOTATION:
        // An annotation's appearance is drawn from a fresh state, placed by its own matrices.
        this.ctm.save();
        this.ctm.ctm = multiply(asMatrix(args[2]) ?? [...IDENTITY], asMatrix(args[3]) ?? [...IDENTITY]);
        this.resetText();
        break;
      case c.endAnnotation ?? END_ANNOTATION:
        this.ctm.restore();
        break;
      case c.beginText:
        this.tm = [...IDENTITY];
        this.tlm = [...IDENTITY];
        break;
      case c.setFont:
        this.fontId = typeof args[0] === "string" ? args[0] : null;
        this.fontSize = num(args[1]);
        break;
      case c.setTextMatrix: {
        const m = asMatrix(args);
        if (m) {
          this.tm = m;
          this.tlm = [...m];
        }
        break;
      }
      case c.setLeading:
        this.leading = num(args[0]);
        break;
      case c.setCharSpacing:
        this.charSpacing = num(args[0]);
        break;
      case c.setWordSpacing:
        this.wordSpacing = num(args[0]);
        break;
      case c.setTextRise:
        this.rise = num(args[0]);
        break;
      case c.setHScale:
        this.hScale = num(args[0], 100) / 100;
        break;
      case c.moveText:
        this.moveText(num(args[0]), num(args[1]));
        break;
      case c.nextLine:
        this.moveText(0, -this.leading);
        break;
      case c.setLeadingMoveText:
        this.leading = -num(args[1]);
        this.moveText(num(args[0]), num(args[1]));
        break;
      case c.showText:
      case c.showSpacedText:
        this.show(args[0], handlers);
        break;
      case c.nextLineShowText:
        this.moveText(0, -this.leading);
        this.show(args[0], handlers);
        break;
      case c.nextLineSetSpacingShowText:
        this.wordSpacing = num(args[0]);
        this.charSpacing = num(args[1]);
        this.moveText(0, -this.leading);
        this.show(args[2], handlers);
        break;
    }
  }

  private resetText(): void {
    this.tm = [...IDENTITY];
    this.tlm = [...IDENTITY];
    this.fontId = null;
    this.fontSize = 0;
    this.charSpacing = this.wordSpacing = this.leading = this.rise = 0;
    this.hScale = 1;
  }

  private moveText(tx: number, ty: number): void {
    this.tlm = translate(this.tlm, tx, ty);
    this.tm = [...this.tlm];
  }

  /** Moves the text matrix along the baseline, in place: it runs for every glyph. */
  private advance(tx: number): void {
    const tm = this.tm;
    tm[4] += tm[0] * tx;
    tm[5] += tm[1] * tx;
  }

  private show(list: unknown, handlers: TextWalkHandlers): void {
    const glyphs: readonly unknown[] = Array.isArray(list) ? list : [];
    handlers.showStart?.(this);
    const onGlyph = handlers.glyph;
    for (const entry of glyphs) {
      if (isFiniteNumber(entry)) {
        this.advance((-entry / 1000) * this.fontSize * this.hScale);
        continue;
      }
      if (!entry || typeof entry !== "object") continue;
      const glyph = entry as Glyph;
      const advance = (num(glyph.width) / 1000) * this.fontSize;
      if (onGlyph) onGlyph(new Placement(glyph, advance, this), this);
      this.advance((advance + this.charSpacing + (glyph.isSpace === true ? this.wordSpacing : 0)) * this.hScale);
    }
    handlers.showEnd?.(glyphs, this);
  }
}

/** Matrices are worked out only when a handler reads them, during its call. */
class Placement implements PlacedGlyph {
  private gm: Matrix | undefined;
  private pm: Matrix | undefined;

  constructor(
    readonly glyph: Glyph,
    readonly advance: number,
    private readonly walker: TextStateWalker,
  ) {}

  get g(): Matrix {
    return (this.gm ??= this.walker.glyphMatrix());
  }

  get p(): Matrix {
    return (this.pm ??= this.walker.pageMatrix(this.g));
  }

  get size(): number {
    return glyphSize(this.p, this.walker.fontSize);
  }

  get vertical(): boolean {
    return Math.abs(this.g[1]) > Math.abs(this.g[0]);
  }
}

/** Runs the text-state walk over `opList` from a fresh state. */
export function walkTextState(
  opList: OperatorList,
  codes: TextOpCodes,
  viewportTransform: Readonly<Matrix>,
  handlers: TextWalkHandlers,
): TextStateWalker {
  const walker = new TextStateWalker(codes, viewportTransform);
  walker.walk(opList, handlers);
  return walker;
}
