// Rules (thin rectangles and stroked horizontal or vertical lines), figure ink (curves, polygons,
// narrow boxes) and check-box outlines, from one walk over the operator list.
import {
  CtmTracker,
  PDF_OPS,
  applyPoint,
  coordCount,
  isFiniteNumber,
  isList,
  pathPageBox,
  pathParts,
  type Matrix,
  type OpCodes,
  type OperatorList,
  type OpSet,
} from "./operator-geometry";
import type { CheckboxBox, RuleScanResult, RuleSegment } from "./types";
import { EXTRACT_PARAMS } from "./params";
import type { Box } from "../shared/geometry";

/** Shapes thicker than this may be figure ink. */
export const INK_MIN_THICKNESS = 3;
export const INK_MIN_EXTENT = 8;
/** Rectangles narrower than this share of the page width may be figure ink. */
export const INK_RECT_MAX_WIDTH_RATIO = 0.3;
/** A line piece may wander this far off the horizontal or vertical before it counts as diagonal. */
export const TRACE_MAX_SLANT = 2;
/** Stroked lines wider than this are drawing, not rules. */
export const STROKE_RULE_MAX_WIDTH = 2.5;
export const STROKE_RULE_MIN_THICKNESS = 0.5;
/** A traced piece is horizontal at most this high (vertical: this wide) ... */
export const PIECE_MAX_CROSS = 1;
/** ... and at least this long. */
export const PIECE_MIN_LENGTH = 4;
/** Bounds the rule list on pages of hatching or plots. */
export const MAX_STROKED_SEGMENTS = 1200;
export const CHECKBOX_MIN_SIDE = 3.5;
export const CHECKBOX_MAX_SIDE = 14;
/** Sides may differ by at most this share of the longer one. */
export const CHECKBOX_MAX_SIDE_DIFF = 0.3;
/** At most this many sides make a closed outline a box. */
export const MAX_BOX_PIECES = 4;

type PathKind = "rect" | "curve" | "poly";

/** Rounds to the half-point grid that keys segments. */
function halfPoint(v: number): number {
  return Math.round(2 * v);
}

/** Identifies a segment by its axis, its middle across and its ends along, on a half-point grid. */
export function segmentKey(b: Box): string {
  if (b.x1 - b.x0 >= b.y1 - b.y0) {
    return `h:${halfPoint((b.y0 + b.y1) / 2)}:${halfPoint(b.x0)}:${halfPoint(b.x1)}`;
  }
  return `v:${halfPoint((b.x0 + b.x1) / 2)}:${halfPoint(b.y0)}:${halfPoint(b.y1)}`;
}

function checkboxKey(b: Box): string {
  return `cb:${[b.x0, b.y0, b.x1, b.y1].map(halfPoint).join(":")}`;
}

interface TracedPath {
  pieces: Box[];
  closed: boolean;
}

/**
 * The line pieces of a path made only of move-to, line-to and close-path, in page space;
 * null when it has no line-to or a piece is diagonal.
 */
function tracePath(
  codes: OpCodes,
  ops: ArrayLike<number>,
  coords: ArrayLike<number>,
  ctm: Readonly<Matrix>,
  height: number,
): TracedPath | null {
  const pieces: Box[] = [];
  let closed = false;
  let cur: [number, number] = [0, 0];
  let start: [number, number] = [0, 0];
  let k = 0;
  const addPiece = (from: [number, number], to: [number, number]): boolean => {
    const [ax, ay] = applyPoint(ctm, from[0], from[1]);
    const [bx, by] = applyPoint(ctm, to[0], to[1]);
    const w = Math.abs(bx - ax);
    const h = Math.abs(by - ay);
    if (w > TRACE_MAX_SLANT && h > TRACE_MAX_SLANT) return false;
    pieces.push({
      x0: Math.min(ax, bx),
      y0: height - Math.max(ay, by),
      x1: Math.max(ax, bx),
      y1: height - Math.min(ay, by),
    });
    return true;
  };
  for (let i = 0; i < ops.length; i++) {
    const op = ops[i];
    const n = coordCount(codes, op);
    const p: [number, number] = [Number(coords[k]), Number(coords[k + 1])];
    k += n;
    if (op === codes.closePath) {
      if ((cur[0] !== start[0] || cur[1] !== start[1]) && !addPiece(cur, start)) return null;
      cur = start;
      closed = true;
      continue;
    }
    if (!p.every(isFiniteNumber)) return null;
    if (op === codes.moveTo) start = p;
    else if (!addPiece(cur, p)) return null;
    cur = p;
  }
  return pieces.length > 0 ? { pieces, closed } : null;
}

/** The path state the scan keeps between a constructPath and the paint operation that uses it. */
interface CurrentPath {
  box: Box;
  kind: PathKind;
  singleRect: boolean;
  traced: TracedPath | null;
  strokeWidth: number;
}

function describePath(
  codes: OpCodes,
  args: unknown,
  ctm: Readonly<Matrix>,
  height: number,
  lineWidth: number,
): CurrentPath | null {
  const box = pathPageBox(args, ctm, height);
  const parts = pathParts(args);
  if (!box || !parts) return null;
  const ops = Array.from(parts.ops);
  const isCurve = (op: number) => op === codes.curveTo || op === codes.curveTo2 || op === codes.curveTo3;
  const rectOrMove = ops.every((op) => op === codes.rectangle || op === codes.moveTo);
  const kind: PathKind = ops.some(isCurve) ? "curve" : rectOrMove ? "rect" : "poly";
  const singleRect = rectOrMove && ops.filter((op) => op === codes.rectangle).length === 1;
  const lineOnly = ops.every((op) => op === codes.moveTo || op === codes.lineTo || op === codes.closePath);
  const traced = lineOnly && ops.includes(codes.lineTo) ? tracePath(codes, parts.ops, parts.coords, ctm, height) : null;
  const strokeWidth = lineWidth * Math.sqrt(Math.abs(ctm[0] * ctm[3] - ctm[1] * ctm[2]));
  return { box, kind, singleRect, traced, strokeWidth };
}

/** A stroked piece as a rule `thickness` across, centred on the piece. */
function strokedSegment(piece: Box, horizontal: boolean, thickness: number, boxSide: boolean): RuleSegment {
  const half = thickness / 2;
  const seg: RuleSegment = horizontal
    ? {
        x0: piece.x0,
        y0: (piece.y0 + piece.y1) / 2 - half,
        x1: piece.x1,
        y1: (piece.y0 + piece.y1) / 2 + half,
        filled: false,
      }
    : {
        x0: (piece.x0 + piece.x1) / 2 - half,
        y0: piece.y0,
        x1: (piece.x0 + piece.x1) / 2 + half,
        y1: piece.y1,
        filled: false,
      };
  seg.strokeLine = true;
  if (boxSide) seg.boxSeg = true;
  return seg;
}

interface RuleScan {
  length: number;
  codes: OpCodes;
  fillOps: OpSet;
  strokeOps: OpSet;
  pageWidth: number;
  pageHeight: number;
  result: RuleScanResult;
}

const ruleScans = new WeakMap<OperatorList, RuleScan[]>();

const sameCodes = (a: OpCodes, b: OpCodes) =>
  a === b || (Object.keys(PDF_OPS) as Array<keyof OpCodes>).every((k) => a[k] === b[k]);

/**
 * `scanRuleSegmentsFromOpList`, walked once per operator list and arguments: the page's operator
 * scans and its vector figures both read the rules of the same list, which the library keeps as
 * one object until the page is released. Callers only read the result.
 */
export function pageRuleScan(...args: Parameters<typeof scanRuleSegmentsFromOpList>): RuleScanResult {
  const [opList, codes, fillOps, strokeOps, pageWidth, pageHeight] = args;
  const done = ruleScans.get(opList) ?? [];
  const length = opList.fnArray.length;
  const hit = done.find(
    (d) =>
      d.length === length &&
      d.fillOps === fillOps &&
      d.strokeOps === strokeOps &&
      d.pageWidth === pageWidth &&
      d.pageHeight === pageHeight &&
      sameCodes(d.codes, codes),
  );
  if (hit) return hit.result;
  const result = scanRuleSegmentsFromOpList(...args);
  done.push({ length, codes, fillOps, strokeOps, pageWidth, pageHeight, result });
  ruleScans.set(opList, done);
  return result;
}

export function scanRuleSegmentsFromOpList(
  opList: OperatorList,
  codes: OpCodes,
  fillOps: OpSet,
  strokeOps: OpSet,
  pageWidth: number,
  pageHeight: number,
): RuleScanResult {
  const ctm = new CtmTracker(codes);
  const segs: RuleSegment[] = [];
  const ink: Box[] = [];
  const checkboxes: CheckboxBox[] = [];
  const segKeys = new Set<string>();
  const boxKeys = new Set<string>();
  let lineWidth = 1;
  let stroked = 0;
  let path: CurrentPath | null = null;

  for (let i = 0; i < opList.fnArray.length; i++) {
    const fn = opList.fnArray[i];
    const args = opList.argsArray[i];
    if (ctm.step(fn, args)) continue;
    if (fn === codes.setLineWidth) {
      const w = isList(args) ? args[0] : undefined;
      if (isFiniteNumber(w)) lineWidth = w;
      continue;
    }
    if (fn === codes.constructPath) {
      path = describePath(codes, args, ctm.ctm, pageHeight, lineWidth);
      continue;
    }
    const isFill = fillOps.has(fn);
    const isStroke = strokeOps.has(fn);
    if (!path || (!isFill && !isStroke)) continue;

    const { box, kind, traced } = path;
    const W = box.x1 - box.x0;
    const H = box.y1 - box.y0;
    const minSide = Math.min(W, H);
    const maxSide = Math.max(W, H);
    const thin = minSide <= EXTRACT_PARAMS.ruleMaxThickness && maxSide >= EXTRACT_PARAMS.ruleMinLength;
    const thick = minSide > INK_MIN_THICKNESS;
    const strokedLines = isStroke && traced !== null && path.strokeWidth <= STROKE_RULE_MAX_WIDTH;
    const closedOutline = traced !== null && traced.closed && traced.pieces.length <= MAX_BOX_PIECES;
    const closedBox = strokedLines && closedOutline;

    if (
      isStroke &&
      minSide >= CHECKBOX_MIN_SIDE &&
      maxSide <= CHECKBOX_MAX_SIDE &&
      Math.abs(W - H) <= CHECKBOX_MAX_SIDE_DIFF * maxSide &&
      (path.singleRect || closedOutline)
    ) {
      const key = checkboxKey(box);
      if (!boxKeys.has(key)) {
        boxKeys.add(key);
        checkboxes.push({ ...box });
      }
    }

    if (kind === "rect" && thin) {
      segs.push({ ...box, filled: isFill });
      segKeys.add(segmentKey(box));
    } else if (kind === "curve") {
      ink.push({ ...box });
    } else if (kind === "poly" && thick && maxSide > INK_MIN_EXTENT && !closedBox) {
      ink.push({ ...box });
    } else if (kind === "rect" && thick && W < INK_RECT_MAX_WIDTH_RATIO * pageWidth && H > INK_MIN_EXTENT) {
      ink.push({ ...box });
    }

    if (strokedLines && traced) {
      const thickness = Math.max(STROKE_RULE_MIN_THICKNESS, path.strokeWidth);
      for (const piece of traced.pieces) {
        if (stroked >= MAX_STROKED_SEGMENTS) break;
        const pw = piece.x1 - piece.x0;
        const ph = piece.y1 - piece.y0;
        const horizontal = ph <= PIECE_MAX_CROSS && pw >= PIECE_MIN_LENGTH;
        const vertical = pw <= PIECE_MAX_CROSS && ph >= PIECE_MIN_LENGTH;
        if (!horizontal && !vertical) continue;
        const key = segmentKey(piece);
        if (segKeys.has(key)) continue;
        segKeys.add(key);
        stroked++;
        segs.push(strokedSegment(piece, horizontal, thickness, traced.closed));
      }
    }
    path = null;
  }
  return { segs, ink, checkboxes };
}
