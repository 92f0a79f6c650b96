// Scans of a page's operator list for layout facts that live in its drawing rather than in its
// text: whether it shows text at all, wide coloured bands, small filled bullet shapes, rules and
// figure ink, check boxes, and text hidden by a form's clip. `scanPageOperators` runs them all.
import { applyCheckboxSynthesis } from "./check-boxes";
import { scanClippedTextRunsFromOpList } from "./clipped-runs";
import {
  CtmTracker,
  FILL_OPS,
  PDF_OPS,
  STROKE_OPS,
  coordCount,
  isFiniteNumber,
  isList,
  pageBoxOfPoints,
  pathPageBox,
  pathParts,
  type Matrix,
  type OpCodes,
  type OperatorList,
  type OpSet,
} from "./operator-geometry";
import { pageRuleScan } from "./rule-segments";
import type { BackgroundBand, BulletMark, PageRecord, TextItem } from "./types";
import type { Box } from "../shared/geometry";

/** A band must span this share of the page width. */
export const BAND_MIN_WIDTH_RATIO = 0.4;
export const BULLET_MIN_SIDE = 1.5;
export const BULLET_MAX_SIDE = 16;
/** Sides may differ by at most this share of the longer one. */
export const BULLET_MAX_SIDE_DIFF = 0.5;
/** Bullets may stick out this far past the right and bottom page edges. */
export const BULLET_EDGE_SLACK = 4;
/** A curve path whose end lies this close to its start (user space units) is a closed ring. */
const RING_CLOSE_SLACK = 0.01;
/** Pages whose items hold fewer characters than this are tested for text ink. */
export const TEXT_INK_TEST_CHARS = 40;

/** True when the operator list holds a text-showing operation, whatever its rendering mode. */
export function pageHasTextInk(opList: OperatorList, codes: OpCodes = PDF_OPS): boolean {
  const shows = new Set([codes.showText, codes.showSpacedText, codes.nextLineShowText]);
  for (let i = 0; i < opList.fnArray.length; i++) if (shows.has(opList.fnArray[i])) return true;
  return false;
}

function clampByte(v: number): number {
  return Math.min(255, Math.max(0, Math.round(v)));
}

/** The fill colour an operation sets, as RGB 0..255, or null when `fn` sets none. */
function fillColorOf(codes: OpCodes, fn: number, args: unknown): [number, number, number] | null {
  if (!isList(args)) return null;
  const n = (i: number) => Number(args[i]);
  if (fn === codes.setFillRGBColor) return [clampByte(n(0)), clampByte(n(1)), clampByte(n(2))];
  if (fn === codes.setFillGray) {
    const g = clampByte(n(0) * 255);
    return [g, g, g];
  }
  if (fn === codes.setFillCMYKColor) {
    const k = 1 - n(3);
    return [clampByte(255 * (1 - n(0)) * k), clampByte(255 * (1 - n(1)) * k), clampByte(255 * (1 - n(2)) * k)];
  }
  return null;
}

/** Wide filled bands, every fill colour included; readers judge the colour. */
export function scanBgRectsFromOpList(
  opList: OperatorList,
  codes: OpCodes,
  fillOps: OpSet,
  pageWidth: number,
  pageHeight: number,
): BackgroundBand[] {
  const ctm = new CtmTracker(codes);
  const bands: BackgroundBand[] = [];
  let color: [number, number, number] | null = null;
  let box: Box | null = null;
  for (let i = 0; i < opList.fnArray.length; i++) {
    const fn = opList.fnArray[i];
    const args = opList.argsArray[i];
    if (ctm.step(fn, args)) continue;
    const c = fillColorOf(codes, fn, args);
    if (c) color = c;
    else if (fn === codes.constructPath) box = pathPageBox(args, ctm.ctm, pageHeight);
    else if (fillOps.has(fn)) {
      if (box && color) {
        const w = box.x1 - box.x0;
        const h = box.y1 - box.y0;
        if (w >= BAND_MIN_WIDTH_RATIO * pageWidth && h > 0) {
          bands.push({ rect: [box.x0, box.y0, w, h], color: [...color] });
        }
      }
      box = null;
    }
  }
  return bands;
}

/** The box of every point of a path, curve control points included; null without points. */
function ownPathBox(codes: OpCodes, args: unknown, ctm: Readonly<Matrix>, height: number): Box | null {
  const parts = pathParts(args);
  if (!parts) return null;
  const points: number[] = [];
  let k = 0;
  for (let i = 0; i < parts.ops.length; i++) {
    const op = parts.ops[i];
    const n = coordCount(codes, op);
    const c = Array.from({ length: n }, (_, j) => Number(parts.coords[k + j]));
    k += n;
    if (!c.every(isFiniteNumber)) continue;
    if (op === codes.rectangle) {
      const [x, y, w, h] = c;
      points.push(x, y, x + w, y, x + w, y + h, x, y + h);
    } else {
      points.push(...c);
    }
  }
  return pageBoxOfPoints(points, ctm, height);
}

/** How the path is drawn with curves alone (a circle or an ellipse, no straight sides): closed or open. */
function curvesOnly(codes: OpCodes, args: unknown): "closed" | "open" | false {
  const parts = pathParts(args);
  if (!parts) return false;
  const curves = new Set([codes.curveTo, codes.curveTo2, codes.curveTo3]);
  const ops = Array.from(parts.ops);
  if (!ops.some((op) => curves.has(op))) return false;
  if (!ops.every((op) => curves.has(op) || op === codes.moveTo || op === codes.closePath)) return false;
  if (ops.includes(codes.closePath)) return "closed";
  // Closed without the operator: the last curve ends where the path began.
  const n = parts.coords.length;
  const [x0, y0] = [Number(parts.coords[0]), Number(parts.coords[1])];
  const [x1, y1] = [Number(parts.coords[n - 2]), Number(parts.coords[n - 1])];
  return Math.abs(x1 - x0) < RING_CLOSE_SLACK && Math.abs(y1 - y0) < RING_CLOSE_SLACK ? "closed" : "open";
}

/**
 * Small filled shapes of about equal sides, and small circles drawn by their outline alone (the
 * hollow marks of nested lists). Other stroke-only shapes are never bullets: a stroked square is a
 * check box.
 */
export function scanBulletMarksFromOpList(
  opList: OperatorList,
  codes: OpCodes,
  fillOps: OpSet,
  pageWidth: number,
  pageHeight: number,
): BulletMark[] {
  const ctm = new CtmTracker(codes);
  const marks: BulletMark[] = [];
  let box: Box | null = null;
  let round: "closed" | "open" | false = false;
  const sideOk = (v: number) => v >= BULLET_MIN_SIDE && v <= BULLET_MAX_SIDE;
  for (let i = 0; i < opList.fnArray.length; i++) {
    const fn = opList.fnArray[i];
    const args = opList.argsArray[i];
    if (ctm.step(fn, args)) continue;
    if (fn === codes.constructPath) {
      box = ownPathBox(codes, args, ctm.ctm, pageHeight);
      round = curvesOnly(codes, args);
      // An open curve (an arrow's arc) is no ring, however small.
    } else if (fillOps.has(fn) || (round === "closed" && fn === codes.stroke) || (round && fn === codes.closeStroke)) {
      if (box) {
        const w = box.x1 - box.x0;
        const h = box.y1 - box.y0;
        if (
          sideOk(w) &&
          sideOk(h) &&
          Math.abs(w - h) <= BULLET_MAX_SIDE_DIFF * Math.max(w, h) &&
          box.x0 >= 0 &&
          box.x1 <= pageWidth + BULLET_EDGE_SLACK &&
          box.y0 >= 0 &&
          box.y1 <= pageHeight + BULLET_EDGE_SLACK
        ) {
          marks.push({ cx: (box.x0 + box.x1) / 2, cy: (box.y0 + box.y1) / 2, w, h });
        }
      }
      box = null;
    }
  }
  return marks;
}

/** The page's size and the viewport's transform at scale 1 (`page.getViewport({ scale: 1 })`). */
export interface PageGeometry {
  width: number;
  height: number;
  viewportTransform: Readonly<Matrix>;
}

/** The page-record fields the scans fill; empty lists are absent. */
export type OperatorScanFields = Pick<
  PageRecord,
  "hasTextInk" | "bgRects" | "bulletMarks" | "ruleSegs" | "figureInk" | "clippedRuns"
>;

function guarded<T>(scan: () => T): T | undefined {
  try {
    return scan();
  } catch {
    return undefined;
  }
}

function nonEmpty<T>(list: T[] | undefined): T[] | undefined {
  return list && list.length > 0 ? list : undefined;
}

/**
 * Runs every scan over the page's cached operator list, each under its own guard (a failure
 * leaves its field absent), and turns vector check boxes into items: changes `items` in place.
 */
export function scanPageOperators(
  opList: OperatorList,
  geometry: PageGeometry,
  items: TextItem[],
  codes: OpCodes = PDF_OPS,
): OperatorScanFields {
  const { width, height } = geometry;
  const chars = items.reduce((n, it) => n + it.str.trim().length, 0);
  const fields: OperatorScanFields = {
    hasTextInk: chars < TEXT_INK_TEST_CHARS ? (guarded(() => pageHasTextInk(opList, codes)) ?? false) : false,
  };
  const bgRects = nonEmpty(guarded(() => scanBgRectsFromOpList(opList, codes, FILL_OPS, width, height)));
  if (bgRects) fields.bgRects = bgRects;
  const bulletMarks = nonEmpty(guarded(() => scanBulletMarksFromOpList(opList, codes, FILL_OPS, width, height)));
  if (bulletMarks) fields.bulletMarks = bulletMarks;
  const rules = guarded(() => pageRuleScan(opList, codes, FILL_OPS, STROKE_OPS, width, height));
  if (rules && rules.checkboxes.length > 0) guarded(() => applyCheckboxSynthesis(items, rules.checkboxes));
  const ruleSegs = nonEmpty(rules?.segs);
  if (ruleSegs) fields.ruleSegs = ruleSegs;
  const figureInk = nonEmpty(rules?.ink);
  if (figureInk) fields.figureInk = figureInk;
  const clippedRuns = nonEmpty(
    guarded(() => scanClippedTextRunsFromOpList(opList, codes, geometry.viewportTransform, width, height)),
  );
  if (clippedRuns) fields.clippedRuns = clippedRuns;
  return fields;
}
