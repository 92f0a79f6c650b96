// The OCR step: renders the pages that need it, reads them with the OCR engine (other
// orientations when the reading is poor, a smaller render when a reading fails), and puts the
// recognised lines in place of the page's text items.
import { appendAll, rectArea } from "../shared/geometry";
import type { PDFDocumentProxy } from "pdfjs-dist";
import type { ImageEntry, PageRecord, TextItem } from "../extract/types";
import { loadOcrEngine, ocrEngineStarted, type OcrEngine } from "./ocr-engine";
import {
  boxesToItems,
  colorFraction,
  inkFraction,
  isGoodOcrQuality,
  isUsableOcrQuality,
  ocrQuality,
  sampleStep,
  type OcrQualityReport,
} from "./ocr-quality";
import { turnRect, type QuarterTurns } from "./page-turns";
import type { ProgressEvent } from "./types";
import { SERVICE_PARAMS } from "./params";

export const OCR_MAX_PAGES = 50;
export const OCR_RECOGNIZE_TIMEOUT_MS = 30000;
export const OCR_TARGET_LONG_SIDE_PX = 1800;
export const OCR_MIN_SCALE = 1;
export const OCR_MAX_SCALE = 3;
export const OCR_RETRY_REDUCE = 0.6;
/** Absolute rotations tried, in order, after the page's own orientation. */
export const OCR_ROTATIONS = [0, 90, 270, 180] as const;
/** From this colour fraction a recovered page keeps all its images. */
export const COLOURFUL_PAGE = 0.05;
/** Below this ink fraction a page without a reading counts as blank. */
export const BLANK_PAGE_INK = 0.005;
const PRUNE_ALL_COVER = 0.6;
const PRUNE_ONE_COVER = 0.4;

export interface OcrScanOutcome {
  applied: number[];
  failed: number[];
  blank: number[];
  engineError: boolean;
}

export interface OcrScanOptions {
  ocrMaxPages?: number;
}

/** A render of one page for OCR. `quarterTurns` is its turn from the page's own view, clockwise. */
export interface OcrRender {
  canvas: OffscreenCanvas;
  scale: number;
  /** the page's own view at scale 1 */
  width: number;
  height: number;
  quarterTurns: QuarterTurns;
}

export interface OcrRecognition {
  items: TextItem[];
  detected: number;
  quality: OcrQualityReport;
}

export interface PageReading {
  items: TextItem[];
  color: number;
  ink: number;
  /** the best render, so its items can be laid out in their own frame */
  render: OcrRender;
}

/** What the OCR step needs from its surroundings; tests hand in fakes. */
export interface OcrScanDeps {
  hasOffscreenCanvas: () => boolean;
  engineStarted: () => boolean;
  loadEngine: () => Promise<OcrEngine>;
  render: (doc: PDFDocumentProxy, pageNumber: number, reduce: number, rotation?: number) => Promise<OcrRender>;
  recognizeTimeoutMs: number;
  log: Pick<Console, "info" | "warn">;
}

export function pickScale(width: number, height: number): number {
  const side = Math.max(width, height) || 1;
  return Math.min(OCR_MAX_SCALE, Math.max(OCR_MIN_SCALE, OCR_TARGET_LONG_SIDE_PX / side));
}

export async function renderPageForOcr(
  doc: PDFDocumentProxy,
  pageNumber: number,
  reduce = 1,
  rotation?: number,
): Promise<OcrRender> {
  const page = await doc.getPage(pageNumber);
  const own = page.getViewport({ scale: 1 });
  const scale = Math.max(1, pickScale(own.width, own.height) * reduce);
  const viewport = rotation === undefined ? page.getViewport({ scale }) : page.getViewport({ scale, rotation });
  const canvas = new OffscreenCanvas(Math.ceil(viewport.width), Math.ceil(viewport.height));
  const ctx = canvas.getContext("2d", { willReadFrequently: true });
  if (!ctx) throw new Error("no-2d-context");
  await page.render({ canvasContext: ctx as unknown as CanvasRenderingContext2D, viewport }).promise;
  const turn = rotation === undefined ? 0 : ((((rotation - page.rotate) % 360) + 360) % 360) / 90;
  return { canvas, scale, width: own.width, height: own.height, quarterTurns: turn as OcrRender["quarterTurns"] };
}

function canvasPixels(canvas: OffscreenCanvas): Uint8ClampedArray | undefined {
  try {
    const ctx = canvas.getContext("2d", { willReadFrequently: true });
    return ctx?.getImageData(0, 0, canvas.width, canvas.height).data;
  } catch {
    return undefined;
  }
}

function message(err: unknown): string {
  return err instanceof Error ? err.message : String(err);
}

export function createOcrScanner(deps: OcrScanDeps) {
  async function recognizeCanvas(engine: OcrEngine, canvas: OffscreenCanvas, scale: number): Promise<OcrRecognition> {
    const reading = await engine.recognize(canvas, deps.recognizeTimeoutMs);
    const lines = reading.lines ?? [];
    return {
      items: boxesToItems(lines, scale),
      detected: lines.length,
      quality: ocrQuality(lines, reading.confidence ?? 0),
    };
  }

  async function recognizePageWithRotations(
    engine: OcrEngine,
    doc: PDFDocumentProxy,
    p: number,
    reduce: number,
  ): Promise<PageReading> {
    let render = await deps.render(doc, p, reduce);
    let best = await recognizeCanvas(engine, render.canvas, render.scale);
    let orientation = "default";
    if (!isGoodOcrQuality(best.quality)) {
      for (const rotation of OCR_ROTATIONS) {
        const r = await deps.render(doc, p, reduce, rotation);
        const reading = await recognizeCanvas(engine, r.canvas, r.scale);
        const q = reading.quality;
        deps.log.info(
          `[ocr] page ${p} re-render rot=${rotation}: detected ${reading.detected} → ${reading.items.length} items chars=${q.readableChars} conf=${q.avgConfidence.toFixed(2)} score=${q.score.toFixed(1)}`,
        );
        if (q.score > best.quality.score) {
          best = reading;
          render = r;
          orientation = String(rotation);
          if (isGoodOcrQuality(q)) break;
        }
      }
    }
    const items = isUsableOcrQuality(best.quality) ? best.items : [];
    const { canvas } = render;
    const pixels = canvasPixels(canvas);
    const step = sampleStep(canvas.width, canvas.height);
    const color = pixels ? colorFraction(pixels, step) : 0;
    const ink = pixels ? inkFraction(pixels, step) : 0;
    const q = best.quality;
    deps.log.info(
      `[ocr] page ${p}: canvas ${canvas.width}x${canvas.height} ink=${ink.toFixed(3)} reduce=${reduce} rot=${orientation} chars=${q.readableChars} conf=${q.avgConfidence.toFixed(2)} score=${q.score.toFixed(1)} → ${items.length} items`,
    );
    return { items, color, ink, render };
  }

  async function ocrScanPages(
    doc: PDFDocumentProxy,
    pages: PageRecord[],
    pageNumbers: readonly number[],
    options: OcrScanOptions = {},
    onProgress?: (event: ProgressEvent) => void,
    partialMarkdown?: () => string | undefined,
  ): Promise<OcrScanOutcome> {
    const outcome: OcrScanOutcome = { applied: [], failed: [], blank: [], engineError: false };
    if (pageNumbers.length === 0) return outcome;
    if (!deps.hasOffscreenCanvas()) return { ...outcome, failed: [...pageNumbers] };

    const batch = pageNumbers.slice(0, Math.max(0, options.ocrMaxPages ?? OCR_MAX_PAGES));
    const firstRun = !deps.engineStarted();
    deps.log.info(`[ocr] start: ${batch.length} page(s) need OCR; firstRun=${firstRun}`);
    onProgress?.({ phase: "ocr", progress: SERVICE_PARAMS.ocrProgressFrom, ocrStage: "prepare", firstRun });

    let engine: OcrEngine;
    try {
      engine = await deps.loadEngine();
    } catch {
      return { ...outcome, failed: [...pageNumbers], engineError: true };
    }

    const byNumber = new Map(pages.map((rec) => [rec.index, rec]));
    const n = batch.length;
    for (const [i, p] of batch.entries()) {
      const record = byNumber.get(p);
      if (!record) continue;
      const event: ProgressEvent = {
        phase: "ocr",
        progress: SERVICE_PARAMS.ocrProgressFrom + ((i + 1) / n) * SERVICE_PARAMS.ocrProgressSpan,
        ocrStage: "recognize",
        page: i + 1,
        totalPages: n,
      };
      onProgress?.(event);

      let reading: PageReading | undefined;
      try {
        reading = await recognizePageWithRotations(engine, doc, p, 1);
      } catch (err) {
        deps.log.warn(`[ocr] page ${p} attempt#1 failed, retrying smaller: ${message(err)}`);
        try {
          reading = await recognizePageWithRotations(engine, doc, p, OCR_RETRY_REDUCE);
        } catch (err2) {
          deps.log.warn(`[ocr] page ${p} FAILED: ${message(err2)}`);
        }
      }

      if (!reading) outcome.failed.push(p);
      else if (reading.items.length === 0) {
        deps.log.info(`[ocr] page ${p} recognized 0 text items (ink=${reading.ink.toFixed(3)})`);
        (reading.ink < BLANK_PAGE_INK ? outcome.blank : outcome.failed).push(p);
      } else {
        applyReading(record, reading);
        outcome.applied.push(p);
      }

      if (partialMarkdown && onProgress) {
        let md: string | undefined;
        try {
          md = partialMarkdown();
        } catch {
          md = undefined;
        }
        if (typeof md === "string") onProgress({ ...event, partialMarkdown: md });
      }
    }
    appendAll(outcome.failed, pageNumbers.slice(batch.length));
    deps.log.info(
      `[ocr] done: applied=[${outcome.applied.join(",")}] failed=[${outcome.failed.join(",")}] blank=[${outcome.blank.join(",")}]`,
    );
    return outcome;
  }

  return { ocrScanPages, recognizePageWithRotations, recognizeCanvas };
}

/**
 * Puts a reading in place of the page's text. A reading taken from a turned render is laid
 * out in that render's frame, so the page record takes that frame too: its size and the
 * rectangles of its images and links turn with it, and the text falls on the page.
 */
// Changes `record` in place.
export function applyReading(record: PageRecord, reading: PageReading): void {
  const { quarterTurns: turns, width, height } = reading.render;
  if (turns !== 0) {
    if (turns % 2 === 1) [record.width, record.height] = [height, width];
    record.ocrTurns = turns;
    if (record.images)
      record.images = record.images.map((img) => ({ ...img, rect: turnRect(img.rect, turns, width, height) }));
    if (record.links) record.links = record.links.map((l) => ({ ...l, rect: turnRect(l.rect, turns, width, height) }));
  }
  record.items = reading.items;
  record.struct = null;
  record.ocrText = true;
  if (reading.color < COLOURFUL_PAGE && record.images) record.images = pruneScanImages(record);
}

/**
 * A grey recovered page loses the raster images that were its scan. Drawn figures are real
 * content whatever their size, so they always stay.
 */
function pruneScanImages(record: PageRecord): ImageEntry[] {
  const area = record.width * record.height || 1;
  const images = record.images ?? [];
  const raster = images.filter((img) => img.id.startsWith("img-"));
  const total = raster.reduce((sum, img) => sum + rectArea(img.rect), 0);
  if (total >= PRUNE_ALL_COVER * area) return images.filter((img) => !img.id.startsWith("img-"));
  return images.filter((img) => !img.id.startsWith("img-") || rectArea(img.rect) <= PRUNE_ONE_COVER * area);
}

const defaultScanner = createOcrScanner({
  hasOffscreenCanvas: () => typeof OffscreenCanvas !== "undefined",
  engineStarted: ocrEngineStarted,
  loadEngine: loadOcrEngine,
  render: renderPageForOcr,
  recognizeTimeoutMs: OCR_RECOGNIZE_TIMEOUT_MS,
  log: console,
});

export const ocrScanPages = defaultScanner.ocrScanPages;
