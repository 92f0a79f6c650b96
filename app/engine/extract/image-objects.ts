// Image objects of the PDF library as PNG bytes: fetching a stored object, turning its pixels
// (a drawable bitmap or raw data in one of the library's layouts) into an opaque canvas, the
// blank and transparency tests, rotation and the PNG encoding with the longest-side limit.
// Every PNG leaves here as its bytes (`Uint8Array`), the form the page record carries.
import type { PDFPageProxy } from "pdfjs-dist";
import { hasOffscreenCanvas } from "./canvas-factory";
import { bitmapPngByHelper, encodePng } from "./png-encoder";

/** The library's raw pixel layouts. */
export const IMAGE_KIND = { GRAYSCALE_1BPP: 1, RGB_24BPP: 2, RGBA_32BPP: 3 } as const;
/** How long a stored image object is waited for. */
export const IMAGE_OBJECT_WAIT_MS = 2000;
/** Luminance range below which an image object is blank. */
export const IMAGE_BLANK_RANGE = 8;
/** About this many pixels are sampled by the blank test ... */
export const BLANK_SAMPLES = 4096;
/** ... and this many by the transparency test. */
export const ALPHA_SAMPLES = 8192;
const ALPHA_VISIBLE = 32;
const PARTIAL_ALPHA_MIN = 0.005;
const PARTIAL_ALPHA_MAX = 0.98;
/** Ground that makes a shape given only by its transparency show. */
const ALPHA_GROUND = "#cfcfcf";

/** What the library stores for an image: a bitmap, or raw data with its layout. */
export interface ImageObject {
  width?: number;
  height?: number;
  bitmap?: CanvasImageSource;
  data?: ArrayLike<number>;
  kind?: number;
}

export interface PngImage {
  data: Uint8Array;
  mime: "image/png";
}

type Canvas2D = OffscreenCanvasRenderingContext2D;

/** The stored object, as soon as its store holds it; nothing after the wait. */
export function fetchImageObject(page: PDFPageProxy, id: string): Promise<ImageObject | null> {
  const store = id.startsWith("g_") ? page.commonObjs : page.objs;
  return new Promise((resolve) => {
    let done = false;
    const finish = (v: unknown) => {
      if (done) return;
      done = true;
      clearTimeout(timer);
      resolve(v && typeof v === "object" ? (v as ImageObject) : null);
    };
    const timer = setTimeout(() => finish(null), IMAGE_OBJECT_WAIT_MS);
    try {
      if (store.has(id)) finish(store.get(id));
      else store.get(id, finish);
    } catch {
      try {
        finish(store.get(id));
      } catch {
        finish(null);
      }
    }
  });
}

/**
 * Raw pixels as opaque RGBA: RGBA laid over white by its alpha, RGB copied, packed 1-bit grey
 * unpacked (a set bit is white, as the library stores it), anything else one grey byte per
 * pixel. Bytes beyond the data count as 0. Null for a zero-sized object.
 */
export function rawPixelsToRgba(
  data: ArrayLike<number>,
  width: number,
  height: number,
  kind?: number,
): Uint8ClampedArray<ArrayBuffer> | null {
  if (!(width > 0 && height > 0)) return null;
  const n = width * height;
  const out = new Uint8ClampedArray(n * 4);
  const at = (i: number) => (i < data.length ? data[i] : 0);
  const rowBytes1 = Math.ceil(width / 8);
  const layout =
    kind === IMAGE_KIND.RGBA_32BPP || (kind === undefined && data.length === n * 4)
      ? "rgba"
      : kind === IMAGE_KIND.RGB_24BPP || (kind === undefined && data.length === n * 3)
        ? "rgb"
        : kind === IMAGE_KIND.GRAYSCALE_1BPP
          ? "bits"
          : "grey";
  for (let p = 0; p < n; p++) {
    const o = p * 4;
    if (layout === "rgba") {
      const a = at(o + 3) / 255;
      for (let c = 0; c < 3; c++) out[o + c] = at(o + c) * a + 255 * (1 - a);
    } else if (layout === "rgb") {
      for (let c = 0; c < 3; c++) out[o + c] = at(p * 3 + c);
    } else if (layout === "bits") {
      const x = p % width;
      const y = (p - x) / width;
      const bit = (at(y * rowBytes1 + (x >> 3)) >> (7 - (x & 7))) & 1;
      out[o] = out[o + 1] = out[o + 2] = bit ? 255 : 0;
    } else {
      out[o] = out[o + 1] = out[o + 2] = at(p);
    }
    out[o + 3] = 255;
  }
  return out;
}

/** Largest minus smallest luminance ((R + G + B) / 3) over about `BLANK_SAMPLES` pixels. */
export function luminanceRange(rgba: ArrayLike<number>, width: number, height: number): number {
  const n = width * height;
  const step = Math.max(1, Math.floor(n / BLANK_SAMPLES));
  let lo = Infinity;
  let hi = -Infinity;
  for (let p = 0; p < n; p += step) {
    const o = p * 4;
    const l = (rgba[o] + rgba[o + 1] + rgba[o + 2]) / 3;
    if (l < lo) lo = l;
    if (l > hi) hi = l;
  }
  return n > 0 ? hi - lo : 0;
}

export function newCanvas(width: number, height: number): { canvas: OffscreenCanvas; ctx: Canvas2D } | null {
  const canvas = new OffscreenCanvas(Math.max(1, width), Math.max(1, height));
  const ctx = canvas.getContext("2d");
  return ctx ? { canvas, ctx } : null;
}

/** True when a share of the bitmap's pixels, neither almost none nor almost all, is visible. */
export function hasPartialAlpha(bitmap: CanvasImageSource, width: number, height: number): boolean {
  try {
    const c = newCanvas(width, height);
    if (!c) return false;
    c.ctx.drawImage(bitmap, 0, 0, width, height);
    const data = c.ctx.getImageData(0, 0, width, height).data;
    const n = width * height;
    const step = Math.max(1, Math.floor(n / ALPHA_SAMPLES));
    let samples = 0;
    let visible = 0;
    for (let p = 0; p < n; p += step) {
      samples++;
      if (data[p * 4 + 3] > ALPHA_VISIBLE) visible++;
    }
    const share = visible / Math.max(1, samples);
    return share > PARTIAL_ALPHA_MIN && share < PARTIAL_ALPHA_MAX;
  } catch {
    return false;
  }
}

/** The canvas turned clockwise by 0, 90, 180 or 270 degrees; the source itself on failure. */
export function rotateCanvas(canvas: OffscreenCanvas, rotation: number): OffscreenCanvas {
  if (rotation !== 90 && rotation !== 180 && rotation !== 270) return canvas;
  try {
    const quarter = rotation !== 180;
    const c = newCanvas(quarter ? canvas.height : canvas.width, quarter ? canvas.width : canvas.height);
    if (!c) return canvas;
    c.ctx.translate(c.canvas.width / 2, c.canvas.height / 2);
    c.ctx.rotate((rotation * Math.PI) / 180);
    c.ctx.drawImage(canvas, -canvas.width / 2, -canvas.height / 2);
    return c.canvas;
  } catch {
    return canvas;
  }
}

type Encoder = (canvas: OffscreenCanvas) => Promise<Uint8Array>;

/** PNG bytes of the canvas, scaled down first when its longer side exceeds `maxEdge`. */
export async function canvasToPng(
  canvas: OffscreenCanvas,
  maxEdge: number,
  encode: Encoder = encodePng,
): Promise<Uint8Array> {
  let source = canvas;
  const longer = Math.max(canvas.width, canvas.height);
  if (longer > maxEdge) {
    try {
      const w = Math.max(1, Math.round((canvas.width * maxEdge) / longer));
      const h = Math.max(1, Math.round((canvas.height * maxEdge) / longer));
      const c = newCanvas(w, h);
      if (c) {
        c.ctx.drawImage(canvas, 0, 0, w, h);
        source = c.canvas;
      }
    } catch {
      source = canvas;
    }
  }
  return encode(source);
}

/** The image as PNG bytes, or null when it is blank, unreadable or canvases are missing. */
export async function imageObjectToPng(obj: ImageObject, maxEdge: number, rotation: number): Promise<PngImage | null> {
  const width = obj.width ?? 0;
  const height = obj.height ?? 0;
  if (!hasOffscreenCanvas() || !(width > 0 && height > 0)) return null;
  // Drawing a bitmap and reading it back for the blank test cost about what encoding it does:
  // the PNG helper does all of it, from a copy of the bitmap.
  if (obj.bitmap) {
    const made = await bitmapPngByHelper(obj.bitmap, width, height, maxEdge, rotation);
    if (made !== undefined) return made && { data: made, mime: "image/png" };
  }
  return drawnImageToPng(obj, width, height, maxEdge, rotation);
}

/**
 * `imageObjectToPng` on this thread, once the object's size is known to be positive; the PNG
 * helper runs it on the bitmaps it is sent, with its own encoder.
 */
export async function drawnImageToPng(
  obj: ImageObject,
  width: number,
  height: number,
  maxEdge: number,
  rotation: number,
  encode: Encoder = encodePng,
): Promise<PngImage | null> {
  const c = newCanvas(width, height);
  if (!c) return null;
  const { canvas, ctx } = c;
  ctx.fillStyle = "#ffffff";
  ctx.fillRect(0, 0, width, height);
  if (obj.bitmap) {
    ctx.drawImage(obj.bitmap, 0, 0, width, height);
  } else if (obj.data) {
    const rgba = rawPixelsToRgba(obj.data, width, height, obj.kind);
    if (!rgba) return null;
    ctx.putImageData(new ImageData(rgba, width, height), 0, 0);
  } else {
    return null;
  }
  try {
    const range = luminanceRange(ctx.getImageData(0, 0, width, height).data, width, height);
    if (range < IMAGE_BLANK_RANGE) {
      if (!obj.bitmap || !hasPartialAlpha(obj.bitmap, width, height)) return null;
      ctx.fillStyle = ALPHA_GROUND;
      ctx.fillRect(0, 0, width, height);
      ctx.drawImage(obj.bitmap, 0, 0, width, height);
    }
  } catch {
    // The blank test could not read the pixels: the image is kept as drawn.
  }
  return { data: await canvasToPng(rotateCanvas(canvas, rotation), maxEdge, encode), mime: "image/png" };
}
