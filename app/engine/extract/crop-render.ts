// Composite figures cut out of one high-resolution render of the page: the crop box with its
// pad and caption clamp, the blank test, white trimming, and text in fonts without data
// painted with a canvas font so that it shows in the picture.
import type { PDFPageProxy, PageViewport } from "pdfjs-dist";
import type { CaptionClamp } from "./ruled-grids";
import { budgetAllows, budgetLedger, budgetOutlasts, chargeBudget } from "./image-budget";
import { hasOffscreenCanvas } from "./canvas-factory";
import { canvasToPng, luminanceRange, newCanvas } from "./image-objects";
import { multiply, type Matrix } from "./operator-geometry";
import type { ImageBudget, ImageEntry } from "./types";
import { rectFromBox, type Box } from "../shared/geometry";

export const CROP_RENDER_SCALE = 3;
export const CROP_PAD = 6;
/** White kept around a trimmed crop, in points (15 px at scale 3). */
export const TRIM_MARGIN_PT = 5;
export const WHITE_LUMINANCE = 247;
/** Luminance range below which a crop is blank. */
export const CROP_BLANK_RANGE = 14;
/** Text origins this close (pt) to a requested rect are repainted. */
const REDRAW_REACH = 2;
const MIN_STRETCH = 0.2;
const MAX_STRETCH = 5;

export interface CropRequest {
  id: string;
  rect: Box;
  clamp: CaptionClamp;
}

type Canvas2D = OffscreenCanvasRenderingContext2D;

/**
 * The render's scale: the crop scale, lowered so that the page's longer side stays within
 * `maxEdge` pixels. No PNG is larger than that, and a poster page at scale 3 would otherwise
 * need hundreds of MiB of pixels.
 */
export function cropRenderScale(pageWidth: number, pageHeight: number, maxEdge: number): number {
  const longer = Math.max(pageWidth, pageHeight, 1);
  return Math.max(Math.min(CROP_RENDER_SCALE, maxEdge / longer), 1 / longer);
}

/** The crop of a request in points: padded, held to the page and to its caption clamp. */
export function cropBox(rect: Box, clamp: CaptionClamp, pageWidth: number, pageHeight: number): Box {
  return {
    x0: Math.max(0, rect.x0 - CROP_PAD),
    y0: Math.max(0, rect.y0 - CROP_PAD, clamp.top),
    x1: Math.min(pageWidth, rect.x1 + CROP_PAD),
    y1: Math.min(pageHeight, rect.y1 + CROP_PAD, clamp.bottom),
  };
}

export interface TrimBox {
  left: number;
  top: number;
  width: number;
  height: number;
}

/**
 * The crop without its white margins (a row or column is white when every second pixel is
 * near white), widened again by `margin` pixels within the crop; at least one row and column.
 */
export function trimWhite(rgba: ArrayLike<number>, width: number, height: number, margin: number): TrimBox {
  const lum = (x: number, y: number) => {
    const o = (y * width + x) * 4;
    return (rgba[o] + rgba[o + 1] + rgba[o + 2]) / 3;
  };
  const whiteRow = (y: number) => {
    for (let x = 0; x < width; x += 2) if (lum(x, y) < WHITE_LUMINANCE) return false;
    return true;
  };
  const whiteCol = (x: number, y0: number, y1: number) => {
    for (let y = y0; y <= y1; y += 2) if (lum(x, y) < WHITE_LUMINANCE) return false;
    return true;
  };
  let top = 0;
  let bottom = height - 1;
  while (top < bottom && whiteRow(top)) top++;
  while (bottom > top && whiteRow(bottom)) bottom--;
  let left = 0;
  let right = width - 1;
  while (left < right && whiteCol(left, top, bottom)) left++;
  while (right > left && whiteCol(right, top, bottom)) right--;
  top = Math.max(0, top - margin);
  left = Math.max(0, left - margin);
  bottom = Math.min(height - 1, bottom + margin);
  right = Math.min(width - 1, right + margin);
  return { left, top, width: right - left + 1, height: bottom - top + 1 };
}

/** The generic family for a font name; null for symbol fonts, which a canvas font cannot stand in for. */
export function canvasFontFamily(name: string): string | null {
  const n = name.toLowerCase();
  if (/symbol|dingbat|zapf|cmsy|cmex|cmmi|wingding/.test(n)) return null;
  if (/courier|mono/.test(n)) return "monospace";
  if (/times|serif|roman|georgia|minion/.test(n)) return "serif";
  return "sans-serif";
}

interface LoadedFontState {
  missingFile?: boolean;
  name?: string;
}

interface TextEntry {
  str?: unknown;
  fontName?: unknown;
  transform?: unknown;
  width?: unknown;
}

/**
 * Whether any font the library has loaded for the document lacks its data. Most pages have none,
 * and reading the page's text again only to find that costs as much as the page's text path.
 */
function someFontMissing(page: PDFPageProxy): boolean {
  try {
    for (const [, font] of page.commonObjs as unknown as Iterable<[string, LoadedFontState | null]>) {
      if (font?.missingFile) return true;
    }
    return false;
  } catch {
    return true;
  }
}

/** Paints text whose font data the library could not load, inside the given rects. */
export async function redrawMissingFontText(
  page: PDFPageProxy,
  viewport: PageViewport,
  ctx: Canvas2D,
  rects: readonly Box[],
): Promise<void> {
  if (rects.length === 0 || !someFontMissing(page)) return;
  const content = await page.getTextContent();
  const scale = viewport.scale;
  const fonts = new Map<string, LoadedFontState | null>();
  const missingFont = (id: string): LoadedFontState | null => {
    if (!fonts.has(id)) {
      let font: LoadedFontState | null;
      try {
        const f = page.commonObjs.has(id) ? (page.commonObjs.get(id) as LoadedFontState | null) : null;
        font = f?.missingFile ? f : null;
      } catch {
        font = null;
      }
      fonts.set(id, font);
    }
    return fonts.get(id) ?? null;
  };
  for (const raw of content.items as TextEntry[]) {
    if (typeof raw.str !== "string" || raw.str.trim() === "" || typeof raw.fontName !== "string") continue;
    const font = missingFont(raw.fontName);
    if (!font) continue;
    const name = font.name ?? "";
    const family = canvasFontFamily(name);
    if (!family || !Array.isArray(raw.transform)) continue;
    const m = multiply(viewport.transform as Matrix, raw.transform as Matrix);
    const size = Math.hypot(m[2], m[3]);
    if (!(size > 0)) continue;
    const ox = m[4] / scale;
    const oy = m[5] / scale;
    const near = rects.some(
      (r) =>
        ox >= r.x0 - REDRAW_REACH &&
        ox <= r.x1 + REDRAW_REACH &&
        oy >= r.y0 - REDRAW_REACH &&
        oy <= r.y1 + REDRAW_REACH,
    );
    if (!near) continue;
    ctx.save();
    ctx.translate(m[4], m[5]);
    ctx.rotate(Math.atan2(m[1], m[0]));
    ctx.fillStyle = "#000000";
    ctx.textBaseline = "alphabetic";
    const style =
      (/italic|oblique/i.test(name) ? "italic " : "") + (/bold|black|heavy|semib|demib/i.test(name) ? "bold " : "");
    ctx.font = `${style}${size}px ${family}`;
    const target = (typeof raw.width === "number" ? raw.width : 0) * scale;
    const measured = ctx.measureText(raw.str).width;
    if (target > 0 && measured > 0 && target / measured > MIN_STRETCH && target / measured < MAX_STRETCH) {
      ctx.scale(target / measured, 1);
    }
    ctx.fillText(raw.str, 0, 0);
    ctx.restore();
  }
}

/** Whole pixels of the render that a crop reads. */
export interface PixelRect {
  x: number;
  y: number;
  w: number;
  h: number;
}

/** The pixels of a crop box on a render at `scale`, held to the canvas; null when none are left. */
export function cropPixels(box: Box, scale: number, canvasW: number, canvasH: number): PixelRect | null {
  const x = Math.floor(scale * box.x0);
  const y = Math.floor(scale * box.y0);
  const w = Math.min(canvasW - x, Math.ceil(scale * (box.x1 - box.x0)));
  const h = Math.min(canvasH - y, Math.ceil(scale * (box.y1 - box.y0)));
  return w > 0 && h > 0 ? { x, y, w, h } : null;
}

/** The page drawn once at the crop scale, on white, for every crop the page's figures need. */
export interface PageRender {
  /** The render, made on first use; null when no 2D context can be had. */
  canvas(): Promise<{ canvas: OffscreenCanvas; scale: number; viewport: PageViewport } | null>;
  /**
   * The crops made elsewhere (on a helper thread) from the same render, with the budget charged;
   * null when they could not be made there, and they are cut from `canvas()` instead.
   */
  crops?(
    requests: readonly CropRequest[],
    budget: ImageBudget,
    maxEdge: number,
    dropBlank: boolean,
  ): Promise<ImageEntry[] | null>;
  /** Lets the pixels go once the page's figures are made. */
  release(): void;
}

type CanvasPair = NonNullable<ReturnType<typeof newCanvas>>;

/**
 * The page-sized canvas of one extraction, handed from each page's render to the next: setting
 * up a new canvas of that size costs about as much as drawing the page on it. Each render fills
 * the whole canvas white first, so nothing of an earlier page is left.
 */
export interface RenderCanvases {
  take(width: number, height: number): CanvasPair | null;
  give(pair: CanvasPair): void;
  /** Lets the kept canvas go. */
  release(): void;
}

const freeCanvas = (canvas: OffscreenCanvas) => {
  canvas.width = 0;
  canvas.height = 0;
};

export function createRenderCanvases(): RenderCanvases {
  let kept: CanvasPair | null = null;
  return {
    take(width, height) {
      const pair = kept;
      kept = null;
      if (pair && pair.canvas.width === width && pair.canvas.height === height) return pair;
      if (pair) freeCanvas(pair.canvas);
      return newCanvas(width, height);
    },
    give(pair) {
      if (kept) freeCanvas(kept.canvas);
      kept = pair;
    },
    release() {
      if (kept) freeCanvas(kept.canvas);
      kept = null;
    },
  };
}

/**
 * A render of the page shared by all its crops: the raster and the vector step cut from the same
 * pixels at the same scale, so each crop is what a render of its own would give. The whole page
 * is drawn: a clip to the crops' areas would save most of the rasterising, but paths that cross
 * a clip's edge are cut up and anti-aliased differently, so the pixels would change.
 */
export function createPageRender(
  page: PDFPageProxy,
  viewport: PageViewport,
  maxEdge: number,
  canvases?: RenderCanvases,
): PageRender {
  let made: ReturnType<PageRender["canvas"]> | null = null;
  let full: CanvasPair | null = null;
  const draw = async () => {
    const { width: pageW, height: pageH } = viewport;
    const scale = cropRenderScale(pageW, pageH, maxEdge);
    const width = Math.ceil(scale * pageW);
    const height = Math.ceil(scale * pageH);
    full = canvases ? canvases.take(width, height) : newCanvas(width, height);
    if (!full) return null;
    const { canvas, ctx } = full;
    ctx.fillStyle = "#ffffff";
    ctx.fillRect(0, 0, width, height);
    const renderViewport = page.getViewport({ scale, rotation: viewport.rotation });
    await page.render({
      canvasContext: ctx as unknown as CanvasRenderingContext2D,
      viewport: renderViewport,
      background: "rgba(0,0,0,0)",
    }).promise;
    return { canvas, scale, viewport: renderViewport };
  };
  return {
    canvas: () => (made ??= draw()),
    release: () => {
      if (full && canvases) canvases.give(full);
      else if (full) freeCanvas(full.canvas);
      full = null;
      made = null;
    },
  };
}

/**
 * The render with text in fonts without data painted over the requests' rects. That text is
 * painted on a copy, so that a later call's crops hold only their own repainted text, as a
 * render of their own would.
 */
async function withMissingFontText(
  page: PDFPageProxy,
  render: { canvas: OffscreenCanvas; viewport: PageViewport },
  rects: readonly Box[],
): Promise<OffscreenCanvas | null> {
  if (!someFontMissing(page)) return render.canvas;
  const copy = newCanvas(render.canvas.width, render.canvas.height);
  if (!copy) return null;
  copy.ctx.drawImage(render.canvas, 0, 0);
  try {
    await redrawMissingFontText(page, render.viewport, copy.ctx, rects);
  } catch {
    // The render stands as the library drew it.
  }
  return copy.canvas;
}

/** A call's crops: `cut` settles once the render's pixels are no longer read, `entries` once every PNG is made. */
export interface CropCall {
  cut: Promise<void>;
  entries: Promise<ImageEntry[]>;
}

/**
 * One entry per crop made from the page's render. Without offscreen canvases every request
 * answers its rect without bytes; with the budget spent nothing is rendered at all. Without
 * `shared`, the call renders the page for itself.
 */
export async function renderRegionCrops(...args: Parameters<typeof cropRegions>): Promise<ImageEntry[]> {
  return cropRegions(...args).entries;
}

/** `renderRegionCrops`, telling apart when the render may be let go: the PNGs may still be in the making then. */
export function cropRegions(
  page: PDFPageProxy,
  viewport: PageViewport,
  requests: readonly CropRequest[],
  budget: ImageBudget,
  maxEdge: number,
  dropBlank: boolean,
  shared?: PageRender,
): CropCall {
  let cutDone!: () => void;
  const cut = new Promise<void>((resolve) => (cutDone = resolve));
  const entries = (async () => {
    if (!hasOffscreenCanvas()) return requests.map((r) => ({ id: r.id, rect: rectFromBox(r.rect) }));
    if (requests.length === 0 || !budgetAllows(budget)) return [];
    // The crops' turn in page order: they go beside images still in the making only while the
    // budget cannot run out before any of them; otherwise after those are charged.
    const ticket = await budgetLedger(budget)?.admit(requests.length, maxEdge);
    try {
      if (!budgetAllows(budget)) return [];
      if (shared?.crops) {
        const made = await shared.crops(requests, budget, maxEdge, dropBlank);
        if (made) return made;
      }
      const source = shared ?? createPageRender(page, viewport, maxEdge);
      try {
        const render = await source.canvas();
        if (!render) return [];
        const canvas = await withMissingFontText(
          page,
          render,
          requests.map((r) => r.rect),
        );
        if (!canvas) return [];
        const { width: pageW, height: pageH } = viewport;
        const { scale } = render;
        const margin = Math.round(TRIM_MARGIN_PT * scale);
        const cutOne = (req: CropRequest) => cropCut(canvas, req, pageW, pageH, scale, margin, dropBlank);
        const out: ImageEntry[] = [];
        if (budgetOutlasts(budget, requests.length, maxEdge)) {
          // Every crop is paid for whatever its size: all are cut first, then encoded side by side.
          const cuts = requests.map((req) => guarded(() => cutOne(req)));
          cutDone();
          const made = await Promise.all(cuts.map((c) => (c ? cropPng(c, maxEdge).catch(() => null) : null)));
          for (const entry of made) {
            if (!entry) continue;
            chargeBudget(budget, entry.data?.length ?? 0);
            out.push(entry);
          }
          return out;
        }
        for (const req of requests) {
          if (!budgetAllows(budget)) break;
          try {
            const c = cutOne(req);
            const entry = c ? await cropPng(c, maxEdge) : null;
            if (entry) {
              chargeBudget(budget, entry.data?.length ?? 0);
              out.push(entry);
            }
          } catch {
            // This crop is skipped; the others go on.
          }
        }
        return out;
      } finally {
        if (!shared) source.release();
      }
    } finally {
      ticket?.settle();
    }
  })();
  // However the call ends, its pixels are read by then.
  void entries.then(cutDone, cutDone);
  return { cut, entries };
}

function guarded<T>(step: () => T): T | null {
  try {
    return step();
  } catch {
    return null;
  }
}

/** A crop's pixels copied out of the render, trimmed, with the rect they stand for; null when blank or empty. */
interface CropCut {
  id: string;
  canvas: OffscreenCanvas;
  rect: [number, number, number, number];
}

function cropCut(
  canvas: OffscreenCanvas,
  req: CropRequest,
  pageW: number,
  pageH: number,
  scale: number,
  margin: number,
  dropBlank: boolean,
): CropCut | null {
  const box = cropBox(req.rect, req.clamp, pageW, pageH);
  const px = cropPixels(box, scale, canvas.width, canvas.height);
  if (!px) return null;
  const { x: sx, y: sy, w, h } = px;
  const ctx = canvas.getContext("2d");
  if (!ctx) return null;
  const pixels = ctx.getImageData(sx, sy, w, h).data;
  if (dropBlank && luminanceRange(pixels, w, h) < CROP_BLANK_RANGE) return null;
  let trim: TrimBox = { left: 0, top: 0, width: w, height: h };
  try {
    trim = trimWhite(pixels, w, h, margin);
  } catch {
    // The whole crop is kept.
  }
  // The trimmed crop is copied straight out of the render, in whole pixels.
  const out = newCanvas(trim.width, trim.height);
  if (!out) return null;
  out.ctx.drawImage(canvas, sx + trim.left, sy + trim.top, trim.width, trim.height, 0, 0, trim.width, trim.height);
  return {
    id: req.id,
    canvas: out.canvas,
    rect: [box.x0 + trim.left / scale, box.y0 + trim.top / scale, trim.width / scale, trim.height / scale],
  };
}

async function cropPng(cut: CropCut, maxEdge: number): Promise<ImageEntry> {
  const data = await canvasToPng(cut.canvas, maxEdge);
  return { id: cut.id, rect: cut.rect, data, mime: "image/png" };
}
