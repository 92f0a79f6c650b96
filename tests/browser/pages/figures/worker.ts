// The engine's side: extract a document's figures with the given options and describe every
// PNG by its size and a coarse grid of its luminance, so the test can check what it shows.
import { extractPages, loadDoc } from "../../../../app/engine/extract/index";
import { imageObjectToPng } from "../../../../app/engine/extract/image-objects";
import {
  createPageRender,
  createRenderCanvases,
  cropBox,
  cropPixels,
  cropRenderScale,
  type CropRequest,
} from "../../../../app/engine/extract/crop-render";
import { cropHelperAnswers, resetCropHelper } from "../../../../app/engine/extract/crop-render-helper";
import { pictureHelperAnswers, resetPngHelper } from "../../../../app/engine/extract/png-encoder";
import { boxFromRect } from "../../../../app/engine/shared/geometry";
import type { PDFDocumentProxy } from "pdfjs-dist";
import { detectTableRects } from "../../../../app/engine/layout/table-inference";
import type { ExtractOptions, ImageEntry } from "../../../../app/engine/extract/types";

interface Request {
  file?: string;
  options?: ExtractOptions;
  /** a raw image object to export directly */
  raw?: { width: number; height: number; kind?: number; data: number[] };
  maxEdge?: number;
  /** compare the pixels the figures' crops read with those of a render on a canvas of its own */
  againstWholeRender?: boolean;
  /** answer each entry with a digest of its bytes, and whether every image is made here or on the helpers */
  digests?: { here: boolean };
}

async function digestOf(e: ImageEntry) {
  const { data, ...rest } = e;
  if (!data) return rest;
  const sum = new Uint8Array(await crypto.subtle.digest("SHA-256", data as BufferSource));
  return { ...rest, sha256: [...sum].map((b) => b.toString(16).padStart(2, "0")).join("") };
}

/**
 * Per page, the bytes that differ between each figure's crop cut from the page's render on the
 * canvas handed on from the page before, and the same pixels of the page drawn on white on a
 * canvas of its own at the same scale.
 */
async function cropsAgainstWholeRender(doc: PDFDocumentProxy, pages: Array<ImageEntry[] | undefined>) {
  const out: Array<Array<{ id: string; bytes: number; differ: number }>> = [];
  const canvases = createRenderCanvases();
  for (let n = 1; n <= pages.length; n++) {
    const page = await doc.getPage(n);
    const viewport = page.getViewport({ scale: 1 });
    const requests: CropRequest[] = (pages[n - 1] ?? []).map((e) => ({
      id: e.id,
      rect: boxFromRect(e.rect),
      clamp: { top: -Infinity, bottom: Infinity },
    }));
    const shared = createPageRender(page, viewport, 2200, canvases);
    const drawn = (await shared.canvas())!;
    const scale = cropRenderScale(viewport.width, viewport.height, 2200);
    const whole = new OffscreenCanvas(drawn.canvas.width, drawn.canvas.height);
    const wctx = whole.getContext("2d")!;
    wctx.fillStyle = "#ffffff";
    wctx.fillRect(0, 0, whole.width, whole.height);
    await page.render({
      canvasContext: wctx as unknown as CanvasRenderingContext2D,
      viewport: page.getViewport({ scale }),
      background: "rgba(0,0,0,0)",
    }).promise;
    const row = [];
    for (const r of requests) {
      const px = cropPixels(
        cropBox(r.rect, r.clamp, viewport.width, viewport.height),
        scale,
        whole.width,
        whole.height,
      );
      if (!px) continue;
      const a = drawn.canvas.getContext("2d")!.getImageData(px.x, px.y, px.w, px.h).data;
      const b = wctx.getImageData(px.x, px.y, px.w, px.h).data;
      let differ = 0;
      for (let i = 0; i < a.length; i++) if (a[i] !== b[i]) differ++;
      row.push({ id: r.id, bytes: a.length, differ });
    }
    shared.release();
    out.push(row);
  }
  canvases.release();
  return out;
}

const GRID = 8;

async function describePng(bytes: Uint8Array) {
  const bitmap = await createImageBitmap(new Blob([bytes as BlobPart], { type: "image/png" }));
  const { width, height } = bitmap;
  const canvas = new OffscreenCanvas(width, height);
  const ctx = canvas.getContext("2d")!;
  ctx.drawImage(bitmap, 0, 0);
  const px = ctx.getImageData(0, 0, width, height).data;
  const grid: number[][] = [];
  for (let r = 0; r < GRID; r++) {
    const row: number[] = [];
    for (let c = 0; c < GRID; c++) {
      const x = Math.min(width - 1, Math.floor(((c + 0.5) * width) / GRID));
      const y = Math.min(height - 1, Math.floor(((r + 0.5) * height) / GRID));
      const o = (y * width + x) * 4;
      row.push(Math.round((px[o] + px[o + 1] + px[o + 2]) / 3));
    }
    grid.push(row);
  }
  const png = [...bytes.slice(1, 4)].map((b) => String.fromCharCode(b)).join("");
  return { png, bytes: bytes.length, width, height, grid };
}

async function describeEntry(e: ImageEntry) {
  const { data, ...rest } = e;
  return data ? { ...rest, image: await describePng(data) } : rest;
}

self.onmessage = async (e: MessageEvent<Request>) => {
  try {
    const req = e.data;
    if (req.raw) {
      const png = await imageObjectToPng(req.raw, req.maxEdge ?? 2200, 0);
      self.postMessage({ png: png ? { mime: png.mime, image: await describePng(png.data) } : null });
      return;
    }
    const bytes = new Uint8Array(await (await fetch(req.file!)).arrayBuffer());
    const doc = await loadDoc(bytes);
    if (req.digests) {
      resetCropHelper(req.digests.here);
      resetPngHelper(req.digests.here);
    }
    const before = [cropHelperAnswers(), pictureHelperAnswers()];
    const result = await extractPages(doc, 20, { ...(req.options ?? { images: true }), textTables: detectTableRects });
    if (req.digests) {
      const pages = [];
      for (const p of result.pages) pages.push(p.images ? await Promise.all(p.images.map(digestOf)) : null);
      await doc.destroy();
      resetCropHelper();
      resetPngHelper();
      const helperAnswers = { crops: cropHelperAnswers() - before[0], pictures: pictureHelperAnswers() - before[1] };
      self.postMessage({ pages, imagesDroppedForBudget: result.imagesDroppedForBudget, helperAnswers });
      return;
    }
    if (req.againstWholeRender) {
      const crops = await cropsAgainstWholeRender(
        doc,
        result.pages.map((p) => p.images),
      );
      await doc.destroy();
      self.postMessage({ crops });
      return;
    }
    const pages = [];
    for (const p of result.pages) pages.push(p.images ? await Promise.all(p.images.map(describeEntry)) : null);
    await doc.destroy();
    self.postMessage({ pages, imagesDroppedForBudget: result.imagesDroppedForBudget });
  } catch (err) {
    self.postMessage({ error: String((err as Error)?.stack ?? err) });
  }
};
