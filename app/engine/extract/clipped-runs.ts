// Text that a form draws wholly outside its own bounding box: the viewer never shows it (forms
// hide overflow this way), so assembly drops the items lying on these runs. Only form bounding
// boxes count as clips; clipping paths are not followed.
import {
  applyPoint,
  asMatrix,
  isFiniteNumber,
  isList,
  multiply,
  type Matrix,
  type OpCodes,
  type OperatorList,
} from "./operator-geometry";
import { isText, walkTextState, type PlacedGlyph } from "./text-state";
import type { ClippedRun } from "./types";
import { intersection, maxValue, minValue, type Box } from "../shared/geometry";
import { SHARED_PARAMS } from "../shared/params";

/** Bounds within this distance of the clip count as touching it. */
export const CLIP_TOUCH_MARGIN = 1;
/** A clip covering this share of the page hides nothing worth recording. */
export const CLIP_MAX_PAGE_SHARE = 0.9;

/** The page box of a form's bounding box, or null when it is not four numbers. */
function formClip(bbox: unknown, toPage: Readonly<Matrix>): Box | null {
  if (!isList(bbox) || bbox.length < 4) return null;
  const [x0, y0, x1, y1] = [bbox[0], bbox[1], bbox[2], bbox[3]];
  if (![x0, y0, x1, y1].every(isFiniteNumber)) return null;
  const corners = [
    applyPoint(toPage, x0 as number, y0 as number),
    applyPoint(toPage, x1 as number, y0 as number),
    applyPoint(toPage, x1 as number, y1 as number),
    applyPoint(toPage, x0 as number, y1 as number),
  ];
  const xs = corners.map((p) => p[0]);
  const ys = corners.map((p) => p[1]);
  return { x0: minValue(xs), y0: minValue(ys), x1: maxValue(xs), y1: maxValue(ys) };
}

/** A glyph's height in page space: its matrix, else the font size, else 10. */
function clipGlyphSize(p: Readonly<Matrix>, fontSize: number): number {
  return Math.hypot(p[1], p[3]) || Math.abs(p[3]) || Math.abs(fontSize) || SHARED_PARAMS.fallbackFontSize;
}

export function scanClippedTextRunsFromOpList(
  opList: OperatorList,
  codes: OpCodes,
  viewportTransform: Readonly<Matrix>,
  pageWidth: number,
  pageHeight: number,
): ClippedRun[] {
  const runs: ClippedRun[] = [];
  const pageArea = Math.max(1, pageWidth * pageHeight);
  let clip: Box = { x0: 0, y0: 0, x1: pageWidth, y1: pageHeight };
  // Pushed and popped with the CTM, which the walk keeps on its own stack.
  const clips: Box[] = [];
  let bounds: Box | null = null;
  let text = "";

  const onGlyph = ({ glyph, p, vertical }: PlacedGlyph, fontSize: number) => {
    const u = glyph.unicode;
    if (isText(u)) text += u;
    if (vertical || !isText(u) || u === "" || u === " ") return;
    const size = clipGlyphSize(p, fontSize);
    const [x, bottom] = [p[4], p[5]];
    const top = bottom - size;
    bounds = bounds
      ? {
          x0: Math.min(bounds.x0, x),
          y0: Math.min(bounds.y0, top),
          x1: Math.max(bounds.x1, x),
          y1: Math.max(bounds.y1, bottom),
        }
      : { x0: x, y0: top, x1: x, y1: bottom };
  };

  const endShow = () => {
    const b = bounds as Box | null;
    if (!b) return;
    const m = CLIP_TOUCH_MARGIN;
    const touches = b.x1 >= clip.x0 - m && b.x0 <= clip.x1 + m && b.y1 >= clip.y0 - m && b.y0 <= clip.y1 + m;
    if (touches) return;
    const onPage = b.x1 > 0 && b.x0 < pageWidth && b.y1 > 0 && b.y0 < pageHeight;
    const clipArea = (clip.x1 - clip.x0) * (clip.y1 - clip.y0);
    if (onPage && clipArea > 0 && clipArea < CLIP_MAX_PAGE_SHARE * pageArea) {
      runs.push({
        rect: [b.x0, b.y0, Math.max(1, b.x1 - b.x0), Math.max(1, b.y1 - b.y0)],
        str: text.replace(/\s+/g, " ").trim(),
      });
    }
  };

  walkTextState(opList, codes, viewportTransform, {
    op(fn, args, walker) {
      if (fn === codes.save) clips.push(clip);
      else if (fn === codes.restore) clip = clips.pop() ?? clip;
      else if (fn === codes.paintFormXObjectEnd) clip = clips.pop() ?? clip;
      else if (fn === codes.paintFormXObjectBegin) {
        clips.push(clip);
        const list = isList(args) ? args : [];
        const matrix = asMatrix(list[0]);
        const ctm = matrix ? multiply(walker.ctm.ctm, matrix) : walker.ctm.ctm;
        const box = formClip(list[1], multiply(walker.viewportTransform, ctm));
        // A form clipped away entirely leaves a clip of no area, which hides nothing worth recording.
        if (box) clip = intersection(box, clip) ?? { x0: 0, y0: 0, x1: 0, y1: 0 };
      }
    },
    showStart() {
      bounds = null;
      text = "";
    },
    glyph(placed, walker) {
      onGlyph(placed, walker.fontSize);
    },
    showEnd: endShow,
  });
  return runs;
}
