// The two figure steps of a page: raster figures (a lone image from its own pixels, anything
// composite cut from a page render) and vector figures (drawings and charts cut from a page
// render), all paid from the call's image budget.
import type { PDFPageProxy } from "pdfjs-dist";
import { captionClamp } from "./ruled-grids";
import { hasOffscreenCanvas } from "./canvas-factory";
import { createPageRender, renderRegionCrops, type CropRequest, type PageRender } from "./crop-render";
import {
  chartClusterRegions,
  clusterFigureSeeds,
  extendsBeyond,
  groupImageRegions,
  growFigureRegion,
  pathFigureRegions,
  ruledGridRegions,
  type FigureRegion,
  type PathBox,
} from "./figure-regions";
import { budgetAllows, budgetLedger, chargeBudget } from "./image-budget";
import { fetchImageObject, imageObjectToPng, type ImageObject } from "./image-objects";
import {
  CtmTracker,
  FILL_OPS,
  PDF_OPS,
  STROKE_OPS,
  applyPoint,
  coordCount,
  isFiniteNumber,
  isList,
  multiply,
  pathParts,
  type Matrix,
  type OpCodes,
  type OperatorList,
} from "./operator-geometry";
import { pageRuleScan } from "./rule-segments";
import type { ImageEntry, ImageStepInput, TextItem } from "./types";
import {
  boxArea,
  boxFromRect,
  intersection,
  itemBox,
  overlapArea,
  rectFromBox,
  unionBox,
  type Box,
} from "../shared/geometry";

/** The library's image-painting operations (stencil masks are not images here). */
export const IMAGE_OPS = { paintImageXObject: 85, paintInlineImageXObject: 86, paintImageXObjectRepeat: 88 } as const;
/** Images painted smaller than this (pt) on a side are ignored. */
export const MIN_PAINTED_IMAGE = 8;
/** Fewer painted paths than this make no vector figure. */
const MIN_FIGURE_PATHS = 3;
/** A region counts as covered by a path region or grid above this share of its area. */
const VECTOR_OVERLAP_SHARE = 0.3;

export interface PaintedImage {
  rect: Box;
  inline?: true;
  obj?: ImageObject;
  objId?: string;
}

export interface PaintedObjects {
  readonly images: readonly PaintedImage[];
  readonly paths: readonly PathBox[];
}

const FILLS: ReadonlySet<number> = new Set([...FILL_OPS, PDF_OPS.shadingFill]);

/** The box around user-space points as the page's view shows them (through the CTM and the viewport). */
function viewBoxOfPoints(points: readonly number[], ctm: Readonly<Matrix>, vt: Readonly<Matrix>): Box {
  const m = multiply(vt, ctm);
  let x0 = Infinity;
  let y0 = Infinity;
  let x1 = -Infinity;
  let y1 = -Infinity;
  for (let i = 0; i + 1 < points.length; i += 2) {
    const [x, y] = applyPoint(m, points[i], points[i + 1]);
    x0 = Math.min(x0, x);
    y0 = Math.min(y0, y);
    x1 = Math.max(x1, x);
    y1 = Math.max(y1, y);
  }
  return { x0, y0, x1, y1 };
}

/**
 * The view box of a constructPath operation; null when it has none. The library's min/max box
 * counts only the end points of moves, lines and rectangles, so a drawing made of curves would
 * look smaller than it is: the curves' own points (which bound each curve) are added.
 */
function pathViewBox(args: unknown, ctm: Readonly<Matrix>, vt: Readonly<Matrix>, codes: OpCodes): Box | null {
  const mm = isList(args) ? args[2] : undefined;
  if (!isList(mm) || mm.length < 4) return null;
  let [a, b, c, d] = [mm[0], mm[1], mm[2], mm[3]] as number[];
  const parts = pathParts(args);
  if (parts) {
    let j = 0;
    for (let k = 0; k < parts.ops.length; k++) {
      const op = parts.ops[k];
      const n = coordCount(codes, op);
      if (op === codes.curveTo || op === codes.curveTo2 || op === codes.curveTo3) {
        for (let q = j; q + 1 < j + n; q += 2) {
          const x = parts.coords[q];
          const y = parts.coords[q + 1];
          if (!isFiniteNumber(x) || !isFiniteNumber(y)) continue;
          a = Math.min(a, x);
          b = Math.min(b, y);
          c = Math.max(c, x);
          d = Math.max(d, y);
        }
      }
      j += n;
    }
  }
  if (![a, b, c, d].every(isFiniteNumber)) return null;
  return viewBoxOfPoints([a, b, c, b, c, d, a, d], ctm, vt);
}

/**
 * Painted images and paths of an operator list, placed by the viewport's full transform like the
 * text items: flipping y against the page height alone puts them off their place on rotated pages
 * and on pages whose crop box does not start at the origin, and the crops would cut elsewhere.
 */
export function paintedObjectsFromOpList(
  opList: OperatorList,
  viewportTransform: Readonly<Matrix>,
  codes: OpCodes = PDF_OPS,
): PaintedObjects {
  const ctm = new CtmTracker(codes);
  const images: PaintedImage[] = [];
  const paths: PathBox[] = [];
  // The latest path in pieces: the library starts a new constructPath whenever another operation
  // (a transform) comes between parts of one path, and the one paint after them covers them all.
  // An ended path stays the latest, for a shading painted inside its clip.
  let pieces: PathBox[] = [];
  let ended = true;
  for (let i = 0; i < opList.fnArray.length; i++) {
    const fn = opList.fnArray[i];
    const args = opList.argsArray[i];
    if (ctm.step(fn, args)) continue;
    if (
      fn === IMAGE_OPS.paintImageXObject ||
      fn === IMAGE_OPS.paintInlineImageXObject ||
      fn === IMAGE_OPS.paintImageXObjectRepeat
    ) {
      const b = viewBoxOfPoints([0, 0, 1, 0, 0, 1, 1, 1], ctm.ctm, viewportTransform);
      if (b.x1 - b.x0 < MIN_PAINTED_IMAGE || b.y1 - b.y0 < MIN_PAINTED_IMAGE) continue;
      const first = isList(args) ? args[0] : undefined;
      if (fn === IMAGE_OPS.paintInlineImageXObject) {
        images.push({
          rect: b,
          inline: true,
          ...(first && typeof first === "object" ? { obj: first as ImageObject } : {}),
        });
      } else {
        images.push({ rect: b, ...(typeof first === "string" ? { objId: first } : {}) });
      }
    } else if (fn === codes.constructPath) {
      if (ended) pieces = [];
      ended = false;
      const b = pathViewBox(args, ctm.ctm, viewportTransform, codes);
      if (b) pieces.push({ ...b, filled: false, stroked: false });
    } else if (FILLS.has(fn) || STROKE_OPS.has(fn)) {
      // A path is a drawing only once something paints it: a clip (`W n`, the page-sized ones
      // browsers and Ghostscript wrap every page in) is ended unpainted and draws nothing.
      for (const p of pieces) {
        if (!p.filled && !p.stroked) paths.push(p);
        if (FILLS.has(fn)) p.filled = true;
        if (STROKE_OPS.has(fn)) p.stroked = true;
      }
      ended = true;
    } else if (fn === codes.endPath) {
      ended = true;
    }
  }
  return { images, paths };
}

const readPainted = new WeakMap<OperatorList, { vt: Readonly<Matrix>; objects: PaintedObjects }>();

/**
 * `paintedObjectsFromOpList`, walked once per operator list and view: the render guess, the
 * raster step and the vector step all read the same page's list, which the library keeps as one
 * object until the page is released.
 */
export function pagePaintedObjects(opList: OperatorList, viewportTransform: Readonly<Matrix>): PaintedObjects {
  const read = readPainted.get(opList);
  if (read && read.vt.every((v, i) => v === viewportTransform[i])) return read.objects;
  const objects = paintedObjectsFromOpList(opList, viewportTransform);
  readPainted.set(opList, { vt: [...viewportTransform], objects });
  return objects;
}

/**
 * Whether the page's figures may want a render of it, a guess ahead of the figure steps' own
 * reading: enough painted paths for a drawing, or an image that may be part of a composite
 * figure (beside another image or a painted path). A lone image is made from its own pixels.
 */
export function mayWantRender(opList: OperatorList, viewportTransform: Readonly<Matrix>): boolean {
  const { images, paths } = pagePaintedObjects(opList, viewportTransform);
  return paths.length >= MIN_FIGURE_PATHS || images.length > 1 || (images.length === 1 && paths.length > 0);
}

async function opListOf(page: PDFPageProxy): Promise<OperatorList> {
  return (await page.getOperatorList()) as OperatorList;
}

const rotationOf = (page: PDFPageProxy) => (((page.rotate ?? 0) % 360) + 360) % 360;

/**
 * One entry per raster figure region; placeholders where the budget ran out. Within an
 * extraction whose budget cannot run out, a lone image's entry may answer before its PNG is made:
 * the bytes join the entry once made, and the extraction waits for them (see `BudgetLedger`).
 */
export async function extractRasterImages(input: ImageStepInput): Promise<ImageEntry[]> {
  const { page, viewport, maxImageEdge } = input;
  const pageRender = input.pageRender ?? createPageRender(page, viewport, maxImageEdge);
  try {
    return await rasterEntries(input, pageRender);
  } finally {
    if (!input.pageRender) pageRender.release();
  }
}

async function rasterEntries(input: ImageStepInput, pageRender: PageRender): Promise<ImageEntry[]> {
  const { page, viewport, pageNumber, items, budget, maxImageEdge } = input;
  const { width, height } = viewport;
  const rotation = rotationOf(page);
  const { images, paths } = pagePaintedObjects(await opListOf(page), viewport.transform as Matrix);
  if (images.length === 0) return [];
  const regions = groupImageRegions(
    images.map((im) => im.rect),
    paths,
    items,
    width,
    height,
  );
  const entries: ImageEntry[] = [];
  const ledger = budgetLedger(budget);
  for (const region of regions) {
    const id = `img-p${pageNumber}-${entries.length + 1}`;
    if (region.single || isLoneImage(region, images, paths, items)) {
      const painted = images[region.seedIdxs[0]];
      const rect = rectFromBox(painted.rect);
      const ticket = await ledger?.admit(1, maxImageEdge);
      if (!budgetAllows(budget)) {
        ticket?.settle();
        budget.dropped += 1;
        entries.push({ id, rect, droppedForBudget: true });
        continue;
      }
      const entry: ImageEntry = { id, rect };
      entries.push(entry);
      const made = singleImagePng(page, painted, maxImageEdge, rotation).then((png) => {
        if (!png) return;
        chargeBudget(budget, png.data.length);
        entry.data = png.data;
        entry.mime = png.mime;
      });
      // While the budget cannot run out, the PNG is made beside the page's crops and the next pages.
      if (ledger && ticket && !ticket.exact) ledger.defer(made.finally(() => ticket.settle()));
      else await made.finally(() => ticket?.settle());
      continue;
    }
    const rect = rectFromBox(region.region);
    // Only the budget makes a placeholder; a crop that fails is an image that could not be made.
    if (!budgetAllows(budget)) {
      budget.dropped += 1;
      entries.push({ id, rect, droppedForBudget: true });
      continue;
    }
    const request: CropRequest = { id, rect: region.region, clamp: captionClamp(region.region, items) };
    const [crop] = await renderRegionCrops(page, viewport, [request], budget, maxImageEdge, false, pageRender).catch(
      () => [],
    );
    entries.push(crop ?? { id, rect });
  }
  return entries;
}

/**
 * One image whose region grew over nothing that shows: widening to a caption's width takes in
 * only white, and a render of it would be the picture again at another size with a white border.
 */
function isLoneImage(
  region: FigureRegion,
  images: readonly PaintedImage[],
  paths: readonly PathBox[],
  items: readonly TextItem[],
): boolean {
  if (region.framed || region.seedIdxs.length !== 1) return false;
  const own = images[region.seedIdxs[0]].rect;
  const area = region.region;
  const showsBeside = (b: Box) => {
    const inside = intersection(b, area);
    return inside !== null && boxArea(inside) > 0 && extendsBeyond(own, inside);
  };
  // A painted box that holds the whole region (a page background) shows nothing beside the image.
  const beside = (b: Box) => !(b.x0 <= area.x0 && b.y0 <= area.y0 && b.x1 >= area.x1 && b.y1 >= area.y1);
  return (
    !items.some((it) => showsBeside(itemBox(it))) &&
    !paths.some((p) => beside(p) && showsBeside(p)) &&
    !images.some((im, k) => k !== region.seedIdxs[0] && showsBeside(im.rect))
  );
}

async function singleImagePng(page: PDFPageProxy, painted: PaintedImage, maxEdge: number, rotation: number) {
  try {
    const obj = painted.inline ? painted.obj : painted.objId ? await fetchImageObject(page, painted.objId) : null;
    return obj ? await imageObjectToPng(obj, maxEdge, rotation) : null;
  } catch {
    return null;
  }
}

/** Crop requests for the vector figures of a page, numbered by figure group. */
export function vectorFigureRequests(
  opList: OperatorList,
  input: Pick<ImageStepInput, "items" | "pageNumber" | "textTables"> & {
    width: number;
    height: number;
    viewportTransform: Matrix;
  },
  raster: readonly ImageEntry[],
): CropRequest[] {
  const { items, width, height, pageNumber } = input;
  const { paths } = pagePaintedObjects(opList, input.viewportTransform);
  if (paths.length < MIN_FIGURE_PATHS) return [];
  const rasterBoxes = raster.map((e) => boxFromRect(e.rect));
  const onRaster = (b: Box) => rasterBoxes.some((r) => overlapArea(r, b) > boxArea(b) / 2);
  const tables = input.textTables?.(items, width, height) ?? [];
  // Without a shading the fills are those of the page's own rule scan, which is then shared.
  const shaded = Array.prototype.includes.call(opList.fnArray, PDF_OPS.shadingFill);
  const scan = pageRuleScan(opList, PDF_OPS, shaded ? FILLS : FILL_OPS, STROKE_OPS, width, height);
  const grids = ruledGridRegions(paths, scan.ink, width, height, scan.segs);
  const pathRegions = pathFigureRegions(paths, tables, items, width, height, onRaster, grids);
  const covered = (b: Box) =>
    onRaster(b) || [...pathRegions, ...grids].some((r) => overlapArea(r, b) > VECTOR_OVERLAP_SHARE * boxArea(b));
  const chartRegions = chartClusterRegions(paths, items, width, height, covered, grids);
  const all = [...pathRegions, ...chartRegions];
  if (all.length === 0) return [];
  const groups = clusterFigureSeeds(all, items, width, height).map((g) => unionBox(g.map((i) => all[i])));
  return groups.map((box, k) => {
    const others = groups.filter((_, j) => j !== k);
    const rect = growFigureRegion(box, items, width, height, others);
    return { id: `vec-p${pageNumber}-${k + 1}`, rect, clamp: captionClamp(rect, items) };
  });
}

/** Drawings and charts as crops; a figure that gives no crop leaves no entry. */
export async function extractVectorFigures(
  input: ImageStepInput,
  raster: readonly ImageEntry[],
): Promise<ImageEntry[]> {
  if (!hasOffscreenCanvas() || !budgetAllows(input.budget)) return [];
  const { page, viewport } = input;
  const requests = vectorFigureRequests(
    await opListOf(page),
    { ...input, width: viewport.width, height: viewport.height, viewportTransform: viewport.transform as Matrix },
    raster,
  );
  if (requests.length === 0) return [];
  return renderRegionCrops(page, viewport, requests, input.budget, input.maxImageEdge, true, input.pageRender);
}
