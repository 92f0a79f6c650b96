// Opens PDF documents on the one parsing worker that the whole page shares, and turns the
// library's password failures into the two password errors.
import type { PDFDocumentProxy, PDFWorker } from "pdfjs-dist";
import { createCanvasFactory } from "./canvas-factory";
import { PdfPasswordIncorrectError, PdfPasswordRequiredError, passwordReason } from "./password-errors";
import { cMapUrl, getPdfjs, isNodeRuntime, standardFontDataUrl, type Pdfjs } from "./pdfjs";

export const DEFAULT_RENDER_SCALE = 1.4;

let sharedWorker: PDFWorker | undefined;
/** When each parsing worker behind a port of our own has loaded the library's script. */
const portReady = new WeakMap<PDFWorker, Promise<void>>();
/** The module worker behind each such parsing worker: the library never ends one it did not make. */
const ownPorts = new WeakMap<PDFWorker, Worker>();

function inWorkerScope(): boolean {
  const scope = (globalThis as { WorkerGlobalScope?: abstract new () => unknown }).WorkerGlobalScope;
  return typeof scope === "function" && globalThis instanceof scope;
}

/**
 * The shared parsing worker, made again when the library has destroyed it. Inside a worker the
 * library's option-less form reads `window.location` and silently falls back to parsing on this
 * thread, so there it is given a module worker of its own as its port.
 */
export function sharedPdfWorker(lib: Pdfjs): PDFWorker {
  if (!sharedWorker || sharedWorker.destroyed) {
    if (sharedWorker) ownPorts.get(sharedWorker)?.terminate();
    sharedWorker = inWorkerScope() && typeof Worker === "function" ? portWorker(lib) : new lib.PDFWorker();
  }
  return sharedWorker;
}

/**
 * The library counts a worker given as a port as ready at once; the script's own "ready"
 * message (or its failure to load) says when it really is.
 */
function portWorker(lib: Pdfjs): PDFWorker {
  const port = new Worker(lib.GlobalWorkerOptions.workerSrc, { type: "module" });
  const ready = new Promise<void>((resolve, reject) => {
    const settle = (): void => {
      port.removeEventListener("message", onMessage);
      port.removeEventListener("error", onError);
    };
    const onMessage = (e: MessageEvent): void => {
      const msg = e.data as { sourceName?: unknown; action?: unknown } | null;
      if (msg?.sourceName !== "worker" || msg.action !== "ready") return;
      settle();
      resolve();
    };
    const onError = (): void => {
      settle();
      reject(new Error("The PDF library's worker did not start."));
    };
    port.addEventListener("message", onMessage);
    port.addEventListener("error", onError);
  });
  // Only a warm-up waits for this; a failure nobody waited for is not worth a report.
  ready.catch(() => undefined);
  const worker = new lib.PDFWorker({ port: port as never });
  portReady.set(worker, ready);
  ownPorts.set(worker, port);
  return worker;
}

/**
 * Ends the shared parsing worker at once, even one that is stuck in a page, so the next open
 * makes a new one. Documents still open on it fail.
 */
export function resetSharedPdfWorker(): void {
  const worker = sharedWorker;
  if (!worker) return;
  sharedWorker = undefined;
  ownPorts.get(worker)?.terminate();
  try {
    worker.destroy();
  } catch {
    /* a worker that is already gone has nothing left to end */
  }
}

export async function warmPdf(): Promise<void> {
  const lib = await getPdfjs();
  const worker = sharedPdfWorker(lib);
  await worker.promise;
  await portReady.get(worker);
}

async function documentOptions(
  lib: Pdfjs,
  bytes: Uint8Array,
  password: string | undefined,
): Promise<Record<string, unknown>> {
  const options: Record<string, unknown> = {
    // The library takes over the buffer it is given; every attempt gets its own copy.
    data: bytes.slice(),
    worker: sharedPdfWorker(lib),
    standardFontDataUrl: await standardFontDataUrl(),
    cMapUrl: await cMapUrl(),
    cMapPacked: true,
    isEvalSupported: false,
  };
  // Without it fonts never load inside a worker and pages render blank.
  if (!isNodeRuntime()) options.useWorkerFetch = true;
  const CanvasFactory = createCanvasFactory();
  if (CanvasFactory) {
    options.CanvasFactory = CanvasFactory;
    options.disableFontFace = true;
    options.useSystemFonts = false;
  }
  if (password !== undefined) options.password = password;
  return options;
}

/** A view of the caller's bytes; a buffer from another realm fails `instanceof`, so views are tested. */
function asBytes(data: ArrayBuffer | ArrayBufferView): Uint8Array {
  return ArrayBuffer.isView(data)
    ? new Uint8Array(data.buffer, data.byteOffset, data.byteLength)
    : new Uint8Array(data);
}

async function attempt(lib: Pdfjs, bytes: Uint8Array, password: string | undefined): Promise<PDFDocumentProxy> {
  const task = lib.getDocument((await documentOptions(lib, bytes, password)) as never);
  try {
    return await task.promise;
  } catch (err) {
    await task.destroy().catch(() => undefined);
    throw err;
  }
}

/** Tries the caller's password; with none (or ""), retries exactly once with "". */
export async function withPasswordRetry<T>(
  open: (password: string | undefined) => Promise<T>,
  password?: string,
): Promise<T> {
  try {
    return await open(password);
  } catch (err) {
    if (passwordReason(err) === undefined) throw err;
    // A non-empty password was tried and refused, whatever reason the library gives.
    if (password) throw new PdfPasswordIncorrectError();
  }
  try {
    return await open("");
  } catch (err) {
    if (passwordReason(err) !== undefined) throw new PdfPasswordRequiredError();
    throw err;
  }
}

export async function loadDoc(data: ArrayBuffer | ArrayBufferView, password?: string): Promise<PDFDocumentProxy> {
  const lib = await getPdfjs();
  const bytes = asBytes(data);
  return withPasswordRetry((pw) => attempt(lib, bytes, pw), password);
}

export interface RenderedPage {
  scale: number;
  width: number;
  height: number;
}

export async function renderPage(
  doc: PDFDocumentProxy,
  pageNumber: number,
  canvas: HTMLCanvasElement | OffscreenCanvas,
  scale = DEFAULT_RENDER_SCALE,
): Promise<RenderedPage> {
  const page = await doc.getPage(pageNumber);
  const viewport = page.getViewport({ scale });
  canvas.width = Math.ceil(viewport.width);
  canvas.height = Math.ceil(viewport.height);
  const ctx = canvas.getContext("2d");
  if (!ctx) throw new Error("canvas has no 2D context");
  await page.render({ canvasContext: ctx as CanvasRenderingContext2D, viewport }).promise;
  return { scale, width: canvas.width, height: canvas.height };
}
