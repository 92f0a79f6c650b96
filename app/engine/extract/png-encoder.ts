// PNG encoding on a helper thread. The browser encodes a canvas on the thread that asks, and on
// the engine's thread that time is taken from the text path. The pixels go over as a bitmap; the
// helper draws them unscaled on a canvas of the same size and encodes them with the same encoder,
// so the bytes are those an encode here gives. Without workers, or once the helper fails or does
// not answer, encoding stays on this thread.

/** A helper that has not answered within this time is given up. */
export const HELPER_ANSWER_MS = 15000;

interface HelperReply {
  id: number;
  bytes?: ArrayBuffer;
  error?: string;
}

interface Pending {
  resolve(bytes: Uint8Array): void;
  reject(err: Error): void;
}

let helper: Worker | null | undefined;
let nextId = 1;
const pending = new Map<number, Pending>();

function giveUpHelper(reason: string): void {
  helper?.terminate();
  helper = null;
  for (const p of pending.values()) p.reject(new Error(reason));
  pending.clear();
}

function startHelper(): Worker | null {
  if (typeof Worker !== "function" || typeof createImageBitmap !== "function") return null;
  try {
    const worker = new Worker(new URL("./png-encoder-worker.ts", import.meta.url), { type: "module" });
    worker.onmessage = (e: MessageEvent<HelperReply>) => {
      const { id, bytes, error } = e.data;
      const p = pending.get(id);
      if (!p) return;
      pending.delete(id);
      if (bytes) p.resolve(new Uint8Array(bytes));
      else p.reject(new Error(error ?? "no PNG"));
    };
    worker.onerror = (e) => {
      e.preventDefault?.();
      giveUpHelper("the PNG helper failed");
    };
    return worker;
  } catch {
    return null;
  }
}

async function encodeByHelper(worker: Worker, canvas: OffscreenCanvas): Promise<Uint8Array> {
  const bitmap = await createImageBitmap(canvas);
  const id = nextId++;
  return new Promise<Uint8Array>((resolve, reject) => {
    const timer = setTimeout(() => giveUpHelper("the PNG helper did not answer"), HELPER_ANSWER_MS);
    pending.set(id, {
      resolve: (bytes) => {
        clearTimeout(timer);
        resolve(bytes);
      },
      reject: (err) => {
        clearTimeout(timer);
        reject(err);
      },
    });
    try {
      worker.postMessage({ id, bitmap }, [bitmap]);
    } catch (err) {
      pending.delete(id);
      clearTimeout(timer);
      reject(err as Error);
    }
  });
}

async function encodeHere(canvas: OffscreenCanvas): Promise<Uint8Array> {
  const blob = await canvas.convertToBlob({ type: "image/png" });
  return new Uint8Array(await blob.arrayBuffer());
}

/** The canvas as PNG bytes, encoded on the helper thread when there is one. */
export async function encodePng(canvas: OffscreenCanvas): Promise<Uint8Array> {
  if (helper === undefined) helper = startHelper();
  if (helper) {
    try {
      return await encodeByHelper(helper, canvas);
    } catch {
      // This canvas is encoded here; a helper that failed is not asked again.
    }
  }
  return encodeHere(canvas);
}

/** Forgets the helper, so that the next encode starts a new one (tests). */
export function resetPngHelper(): void {
  helper?.terminate();
  helper = undefined;
  pending.clear();
}
