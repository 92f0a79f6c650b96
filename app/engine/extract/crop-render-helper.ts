// Crop renders on a helper thread. Drawing and rasterising a page at the crop scale is the
// largest cost of the figures, and on the engine's thread it is taken from the text path. The
// helper opens its own copy of the document with the same library and options and runs the same
// crop code, so every pixel is the one a render here gives. Requests go one at a time in page
// order with the budget as it stands, and the budget comes back charged, so it is spent exactly
// as here. Without workers, or once the helper fails or does not answer, crops are made here.
import type { PDFDocumentProxy } from "pdfjs-dist";
import { hasOffscreenCanvas } from "./canvas-factory";
import { chargeBudget } from "./image-budget";
import type { CropRequest, PageRender } from "./crop-render";
import { type HelperWorker, startHelperWorker } from "./helper-worker";
import { warmPngHelper } from "./png-encoder";
import type { ImageBudget, ImageEntry } from "./types";

/** A helper that has not answered within this time is given up. */
export const CROP_HELPER_ANSWER_MS = 15000;

export type CropHelperRequest =
  | { type: "open"; doc: number; bytes: Uint8Array }
  | {
      type: "crops";
      id: number;
      doc: number;
      pageNumber: number;
      requests: CropRequest[];
      budget: ImageBudget;
      maxEdge: number;
      dropBlank: boolean;
    }
  | { type: "prepare"; doc: number; pageNumber: number }
  | { type: "release"; doc: number; pageNumber: number }
  | { type: "close"; doc: number }
  | { type: "warm" };

export interface CropHelperReply {
  id: number;
  entries?: ImageEntry[];
  budget?: ImageBudget;
  error?: string;
}

let helper: HelperWorker<CropHelperReply> | null | undefined;
let answered = 0;
let nextId = 1;
let nextDoc = 1;

function startHelper(): HelperWorker<CropHelperReply> | null {
  if (typeof Worker !== "function" || !hasOffscreenCanvas()) return null;
  return startHelperWorker<CropHelperReply>(
    () => new Worker(new URL("./crop-render-worker.ts", import.meta.url), { type: "module" }),
    "crop helper",
    CROP_HELPER_ANSWER_MS,
  );
}

let warmed: HelperWorker<CropHelperReply> | null = null;

/**
 * Starts the helper and lets it load the PDF library and start that library's worker, so that
 * the first document opens there at once; the PNG helper starts too. Once per helper.
 */
export function warmCropHelper(): void {
  warmPngHelper();
  if (helper === undefined) helper = startHelper();
  if (!helper?.alive || warmed === helper) return;
  warmed = helper;
  helper.worker.postMessage({ type: "warm" } satisfies CropHelperRequest);
}

/** One document's crops on the helper thread. */
export interface CropHelperDoc {
  /**
   * The page's crops, as `renderRegionCrops` on the page's shared render gives them, with the
   * budget charged; null when the helper could not make them (nothing is charged then).
   */
  crops(
    pageNumber: number,
    requests: readonly CropRequest[],
    budget: ImageBudget,
    maxEdge: number,
    dropBlank: boolean,
  ): Promise<ImageEntry[] | null>;
  /** Lets the helper read the page's drawing ahead, while the figures of the pages before it are made. */
  prepare(pageNumber: number): void;
  /** Lets the helper's render of the page go. */
  release(pageNumber: number): void;
  close(): void;
}

/** The document opened on the helper thread; null where there is no helper. */
export async function openCropHelper(doc: PDFDocumentProxy): Promise<CropHelperDoc | null> {
  if (helper === undefined) helper = startHelper();
  if (!helper?.alive) return null;
  const worker = helper;
  const id = nextDoc++;
  try {
    const bytes = await doc.getData();
    worker.worker.postMessage({ type: "open", doc: id, bytes } satisfies CropHelperRequest, [bytes.buffer]);
  } catch {
    return null;
  }
  // A document the helper cannot open (one that needs a password) is cropped here from then on.
  let failed = false;
  const current = () => helper === worker && worker.alive;
  const live = () => !failed && current();
  return {
    async crops(pageNumber, requests, budget, maxEdge, dropBlank) {
      if (!live()) return null;
      try {
        const reply = await worker.ask({
          type: "crops",
          id: nextId++,
          doc: id,
          pageNumber,
          requests: [...requests],
          budget: { ...budget },
          maxEdge,
          dropBlank,
        } satisfies CropHelperRequest);
        if (!reply.entries || !reply.budget) throw new Error(reply.error ?? "no crops");
        // Charged here crop by crop, as the helper charged its copy: images made beside these
        // crops charge the same budget meanwhile.
        for (const entry of reply.entries) chargeBudget(budget, entry.data?.length ?? 0);
        answered++;
        return reply.entries;
      } catch {
        failed = true;
        return null;
      }
    },
    prepare(pageNumber) {
      if (live()) worker.worker.postMessage({ type: "prepare", doc: id, pageNumber } satisfies CropHelperRequest);
    },
    release(pageNumber) {
      if (current()) worker.worker.postMessage({ type: "release", doc: id, pageNumber } satisfies CropHelperRequest);
    },
    close() {
      if (current()) worker.worker.postMessage({ type: "close", doc: id } satisfies CropHelperRequest);
    },
  };
}

/**
 * The page's shared render with its crops made on the helper; a call the helper cannot answer
 * is cut from `local`, the render on this thread, made only then.
 */
export function helperPageRender(helperDoc: CropHelperDoc, pageNumber: number, local: PageRender): PageRender {
  return {
    canvas: () => local.canvas(),
    crops: (requests, budget, maxEdge, dropBlank) => helperDoc.crops(pageNumber, requests, budget, maxEdge, dropBlank),
    release: () => {
      helperDoc.release(pageNumber);
      local.release();
    },
  };
}

/** How many crop calls the helper has answered (tests). */
export function cropHelperAnswers(): number {
  return answered;
}

/** Forgets the helper, so that the next document starts a new one, or with `off` none (tests). */
export function resetCropHelper(off = false): void {
  helper?.end();
  helper = off ? null : undefined;
}
