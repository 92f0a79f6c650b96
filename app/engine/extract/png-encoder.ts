// PNG encoding on a helper thread. The browser encodes a canvas on the thread that asks, and on
// the engine's thread that time is taken from the text path. The pixels go over as a bitmap; the
// helper draws them unscaled on a canvas of the same size and encodes them with the same encoder,
// so the bytes are those an encode here gives. Without workers, or once the helper fails or does
// not answer, encoding stays on this thread.

import { type HelperWorker, startHelperWorker } from "./helper-worker";

/** A helper that has not answered within this time is given up. */
export const HELPER_ANSWER_MS = 15000;

/** A canvas's pixels to encode as they are. */
export interface EncodeRequest {
  id: number;
  bitmap: ImageBitmap;
}

/** An image object's bitmap to draw, test for blankness, turn, scale down and encode. */
export interface PictureRequest {
  id: number;
  picture: ImageBitmap;
  width: number;
  height: number;
  maxEdge: number;
  rotation: number;
}

/** The PNG's bytes; neither bytes nor an error for a picture that gives no PNG (a blank one). */
export interface HelperReply {
  id: number;
  bytes?: ArrayBuffer;
  error?: string;
}

let helper: HelperWorker<HelperReply> | null | undefined;
let nextId = 1;
let pictures = 0;

function startHelper(): HelperWorker<HelperReply> | null {
  if (typeof Worker !== "function" || typeof createImageBitmap !== "function") return null;
  return startHelperWorker<HelperReply>(
    () => new Worker(new URL("./png-encoder-worker.ts", import.meta.url), { type: "module" }),
    "PNG helper",
    HELPER_ANSWER_MS,
  );
}

async function encodeByHelper(worker: HelperWorker<HelperReply>, canvas: OffscreenCanvas): Promise<Uint8Array> {
  const bitmap = await createImageBitmap(canvas);
  const { bytes, error } = await worker.ask({ id: nextId++, bitmap } satisfies EncodeRequest, [bitmap]);
  if (!bytes) throw new Error(error ?? "no PNG");
  return new Uint8Array(bytes);
}

export async function encodeHere(canvas: OffscreenCanvas): Promise<Uint8Array> {
  const blob = await canvas.convertToBlob({ type: "image/png" });
  return new Uint8Array(await blob.arrayBuffer());
}

/** Starts the helper ahead of the first encode, where there is none yet. */
export function warmPngHelper(): void {
  if (helper === undefined) helper = startHelper();
}

/** The canvas as PNG bytes, encoded on the helper thread when there is one. */
export async function encodePng(canvas: OffscreenCanvas): Promise<Uint8Array> {
  if (helper === undefined) helper = startHelper();
  if (helper?.alive) {
    try {
      return await encodeByHelper(helper, canvas);
    } catch {
      // This canvas is encoded here; a helper that failed is not asked again.
    }
  }
  return encodeHere(canvas);
}

/**
 * An image object's PNG made on the helper thread from a copy of its bitmap, as
 * `drawnImageToPng` makes it here; null when it gives none (a blank picture), undefined when
 * the helper could not make it and it is to be made here.
 */
export async function bitmapPngByHelper(
  bitmap: CanvasImageSource,
  width: number,
  height: number,
  maxEdge: number,
  rotation: number,
): Promise<Uint8Array | null | undefined> {
  if (helper === undefined) helper = startHelper();
  if (!helper?.alive) return undefined;
  try {
    const picture = await createImageBitmap(bitmap);
    const request: PictureRequest = { id: nextId++, picture, width, height, maxEdge, rotation };
    const { bytes, error } = await helper.ask(request, [picture]);
    if (error !== undefined) return undefined;
    pictures++;
    return bytes ? new Uint8Array(bytes) : null;
  } catch {
    return undefined;
  }
}

/** How many pictures the helper has made (tests). */
export function pictureHelperAnswers(): number {
  return pictures;
}

/** Forgets the helper, so that the next encode starts a new one, or with `off` none (tests). */
export function resetPngHelper(off = false): void {
  helper?.end();
  helper = off ? null : undefined;
}
