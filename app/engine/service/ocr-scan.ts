// The OCR step: renders the pages that need it, reads them with the OCR engine (other
// orientations when the reading is poor, a smaller render when a reading fails), and puts the
// recognised lines in place of the page's text items.
import { appendAll, centreX, centreY, holdsPoint, itemBox, rectArea } from "../shared/geometry";
import type { PDFDocumentProxy } from "pdfjs-dist";
import type { ImageEntry, PageRecord, TextItem } from "../extract/types";
import { loadOcrEngine, ocrEngineStarted, type OcrEngine } from "./ocr-engine";
import {
  boxesToItems,
  colorFraction,
  inkFraction,
  isGoodOcrQuality,
  isUsableOcrQuality,
  looksLikeMisreadScript,
  ocrQuality,
  sampleStep,
  type OcrQualityReport,
} from "./ocr-quality";
import { turnRect, type QuarterTurns } from "../shared/geometry";
import { restoreOwnView } from "../extract/sideways-pages";
import { restoreWordSpaces, type CanvasPixels } from "./ocr-word-spaces";
import type { ProgressEvent } from "./types";
import { SERVICE_PARAMS } from "./params";
import { mapsToNoWords } from "./difficulty";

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
/**
 * Recognised boxes below this confidence are dropped: noise (rules, hatching, a smudge) reads
 * as text at 0.2 to 0.45, real text at 0.65 and more.
 */
export const OCR_MIN_BOX_CONFIDENCE = 0.5;
const PRUNE_ALL_COVER = 0.6;
const PRUNE_ONE_COVER = 0.4;
/**
 * A figure crop whose ink lies this much inside recognised text is a picture of text (text
 * drawn as outlines); a chart's bars and curves lie outside its labels.
 */
const TEXT_CROP_INK_SHARE = 0.8;
/** A pixel is ink for the crop test when its darkest channel is below this. */
const CROP_INK_MAX = 160;
export const OCR_PAGE_TIME_LIMIT_MESSAGE = "ocr-page-time-limit";

export interface OcrScanOutcome {
  applied: number[];
  failed: number[];
  blank: number[];
  engineError: boolean;
  /** failed pages whose OCR, renders included, ran past the page time limit */
  timedOut?: number[];
  /** failed pages whose reading is a script the models cannot read, given as look-alike letters */
  unreadableScript?: number[];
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
  /** the reading looked like a script the models cannot read, so it gave no items */
  unreadableScript?: boolean;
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
  render: (
    doc: PDFDocumentProxy,
    pageNumber: number,
    reduce: number,
    rotation?: number,
    signal?: AbortSignal,
  ) => Promise<OcrRender>;
  recognizeTimeoutMs: number;
  /** the longest one page's OCR may take, every render and reading of it included */
  pageTimeLimitMs: number;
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
  signal?: AbortSignal,
): Promise<OcrRender> {
  const page = await doc.getPage(pageNumber);
  signal?.throwIfAborted();
  const own = page.getViewport({ scale: 1 });
  const scale = Math.max(1, pickScale(own.width, own.height) * reduce);
  const viewport = rotation === undefined ? page.getViewport({ scale }) : page.getViewport({ scale, rotation });
  const canvas = new OffscreenCanvas(Math.ceil(viewport.width), Math.ceil(viewport.height));
  const ctx = canvas.getContext("2d", { willReadFrequently: true });
  if (!ctx) throw new Error("no-2d-context");
  const task = page.render({ canvasContext: ctx as unknown as CanvasRenderingContext2D, viewport });
  // A page whose images decode slowly must not hold the OCR step past its time limit.
  const cancel = (): void => task.cancel();
  signal?.addEventListener("abort", cancel, { once: true });
  try {
    await task.promise;
  } finally {
    signal?.removeEventListener("abort", cancel);
  }
  const turn = rotation === undefined ? 0 : ((((rotation - page.rotate) % 360) + 360) % 360) / 90;
  return { canvas, scale, width: own.width, height: own.height, quarterTurns: turn as OcrRender["quarterTurns"] };
}

function canvasPixels(canvas: OffscreenCanvas): CanvasPixels | undefined {
  try {
    const ctx = canvas.getContext("2d", { willReadFrequently: true });
    const data = ctx?.getImageData(0, 0, canvas.width, canvas.height).data;
    return data ? { data, width: canvas.width, height: canvas.height } : undefined;
  } catch {
    return undefined;
  }
}

function message(err: unknown): string {
  return err instanceof Error ? err.message : String(err);
}

/** Ends a page's OCR once its time limit has passed, whatever step it is in. */
class PageClock {
  private readonly controller = new AbortController();
  private readonly timer: ReturnType<typeof setTimeout>;
  private readonly deadline: number;

  constructor(limitMs: number) {
    this.deadline = Date.now() + limitMs;
    this.timer = setTimeout(() => this.controller.abort(new Error(OCR_PAGE_TIME_LIMIT_MESSAGE)), limitMs);
  }

  get signal(): AbortSignal {
    return this.controller.signal;
  }

  /** the time left, for a step with a limit of its own */
  within(ms: number): number {
    return Math.max(0, Math.min(ms, this.deadline - Date.now()));
  }

  /** the step's outcome, or a failure as soon as the time is up */
  race<T>(step: Promise<T>): Promise<T> {
    const signal = this.controller.signal;
    signal.throwIfAborted();
    return new Promise<T>((resolve, reject) => {
      const stop = (): void =>
        reject(signal.reason instanceof Error ? signal.reason : new Error(String(signal.reason)));
      signal.addEventListener("abort", stop, { once: true });
      step.then(
        (v) => {
          signal.removeEventListener("abort", stop);
          resolve(v);
        },
        (e: unknown) => {
          signal.removeEventListener("abort", stop);
          reject(e instanceof Error ? e : new Error(String(e)));
        },
      );
    });
  }

  stop(): void {
    clearTimeout(this.timer);
  }
}

/** Text of a page's own layer that reads as words: not private-use characters nor symbols. */
function hasReadableOwnText(items: readonly TextItem[]): boolean {
  const joined = items.map((it) => it.str).join("");
  if (joined.trim() === "") return false;
  return !mapsToNoWords(joined);
}

/**
 * What OCR adds to a page whose own text layer reads: only what lies outside that text. The
 * text layer is exact where it exists; OCR is for the parts that are images of text.
 */
function beyondOwnText(record: PageRecord, reading: PageReading): TextItem[] {
  if (reading.render.quarterTurns !== 0 || !hasReadableOwnText(record.items)) return reading.items;
  const own = record.items.filter((it) => it.str.trim() !== "");
  return reading.items.filter((o) => !own.some((it) => holdsPoint(itemBox(o), centreX(it), centreY(it))));
}

export function createOcrScanner(deps: OcrScanDeps) {
  async function recognizeCanvas(
    engine: OcrEngine,
    canvas: OffscreenCanvas,
    scale: number,
    clock?: PageClock,
  ): Promise<OcrRecognition> {
    const timeout = clock ? clock.within(deps.recognizeTimeoutMs) : deps.recognizeTimeoutMs;
    const recognition = engine.recognize(canvas, timeout);
    const reading = await (clock ? clock.race(recognition) : recognition);
    const confident = (reading.lines ?? [])
      .map((line) => line.filter((b) => b.confidence >= OCR_MIN_BOX_CONFIDENCE))
      .filter((line) => line.length > 0);
    const pixels = canvasPixels(canvas);
    const lines = pixels ? restoreWordSpaces(confident, pixels) : confident;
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
    clock?: PageClock,
  ): Promise<PageReading> {
    const renderAt = (rotation?: number): Promise<OcrRender> => {
      const render = deps.render(doc, p, reduce, rotation, clock?.signal);
      return clock ? clock.race(render) : render;
    };
    let render = await renderAt();
    let best = await recognizeCanvas(engine, render.canvas, render.scale, clock);
    let orientation = "default";
    if (!isGoodOcrQuality(best.quality)) {
      for (const rotation of OCR_ROTATIONS) {
        const r = await renderAt(rotation);
        const reading = await recognizeCanvas(engine, r.canvas, r.scale, clock);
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
    const usable = isUsableOcrQuality(best.quality);
    const unreadableScript = usable && looksLikeMisreadScript(best.quality);
    const items = usable && !unreadableScript ? best.items : [];
    const { canvas } = render;
    const pixels = canvasPixels(canvas)?.data;
    const step = sampleStep(canvas.width, canvas.height);
    const color = pixels ? colorFraction(pixels, step) : 0;
    const ink = pixels ? inkFraction(pixels, step) : 0;
    const q = best.quality;
    deps.log.info(
      `[ocr] page ${p}: canvas ${canvas.width}x${canvas.height} ink=${ink.toFixed(3)} reduce=${reduce} rot=${orientation} chars=${q.readableChars} conf=${q.avgConfidence.toFixed(2)} score=${q.score.toFixed(1)} → ${items.length} items`,
    );
    return { items, color, ink, render, ...(unreadableScript ? { unreadableScript } : {}) };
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
    const timedOut: number[] = [];
    const unreadableScript: number[] = [];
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
      const clock = new PageClock(deps.pageTimeLimitMs);
      try {
        reading = await recognizePageWithRotations(engine, doc, p, 1, clock);
      } catch (err) {
        if (!clock.signal.aborted) {
          deps.log.warn(`[ocr] page ${p} attempt#1 failed, retrying smaller: ${message(err)}`);
          try {
            reading = await recognizePageWithRotations(engine, doc, p, OCR_RETRY_REDUCE, clock);
          } catch (err2) {
            if (!clock.signal.aborted) deps.log.warn(`[ocr] page ${p} FAILED: ${message(err2)}`);
          }
        }
        if (clock.signal.aborted) {
          deps.log.warn(`[ocr] page ${p} FAILED: past the page time limit of ${deps.pageTimeLimitMs}ms`);
          timedOut.push(p);
        }
      } finally {
        clock.stop();
      }

      const added = reading ? beyondOwnText(record, reading) : [];
      if (!reading) outcome.failed.push(p);
      else if (reading.unreadableScript) {
        deps.log.info(`[ocr] page ${p} reads as a script the models cannot read; its image is kept`);
        outcome.failed.push(p);
        unreadableScript.push(p);
      } else if (reading.items.length === 0) {
        deps.log.info(`[ocr] page ${p} recognized 0 text items (ink=${reading.ink.toFixed(3)})`);
        (reading.ink < BLANK_PAGE_INK ? outcome.blank : outcome.failed).push(p);
      } else if (added.length === 0) {
        // Everything OCR read is in the page's own text layer: nothing is left to recover.
        deps.log.info(`[ocr] page ${p}: its own text holds all that was read`);
        outcome.blank.push(p);
      } else {
        applyReading(record, {
          ...reading,
          items: added.length < reading.items.length ? [...record.items, ...added] : added,
        });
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
    if (timedOut.length > 0) outcome.timedOut = timedOut;
    if (unreadableScript.length > 0) outcome.unreadableScript = unreadableScript;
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
  // A page set sideways was read turned from its text layer; the render is in its own view.
  restoreOwnView(record);
  const { quarterTurns: turns, width, height } = reading.render;
  if (turns !== 0) {
    if (turns % 2 === 1) [record.width, record.height] = [height, width];
    record.viewTurns = turns;
    if (record.images)
      record.images = record.images.map((img) => ({ ...img, rect: turnRect(img.rect, turns, width, height) }));
    if (record.links) record.links = record.links.map((l) => ({ ...l, rect: turnRect(l.rect, turns, width, height) }));
  }
  const hadNoText = record.items.every((it) => it.str.trim() === "");
  record.items = reading.items;
  record.struct = null;
  record.ocrText = true;
  if (reading.color < COLOURFUL_PAGE && record.images) record.images = pruneScanImages(record);
  const px = hadNoText && turns === 0 && record.images ? canvasPixels(reading.render.canvas) : undefined;
  if (px && record.images) {
    const inText = textMask(record.items, px, reading.render.scale);
    record.images = record.images.filter((img) => !isPictureOfText(img, px, inText, reading.render.scale));
  }
}

/** Per pixel of the render, whether it lies inside a recognised item. */
function textMask(items: readonly TextItem[], px: CanvasPixels, scale: number): Uint8Array {
  const mask = new Uint8Array(px.width * px.height);
  for (const it of items) {
    const x0 = Math.max(0, Math.floor(it.x * scale));
    const x1 = Math.min(px.width, Math.ceil((it.x + it.w) * scale));
    for (let y = Math.max(0, Math.floor(it.y * scale)); y < Math.min(px.height, Math.ceil((it.y + it.h) * scale)); y++)
      mask.fill(1, y * px.width + x0, y * px.width + Math.max(x0, x1));
  }
  return mask;
}

/**
 * On a page without a text layer, a figure crop whose ink is nearly all inside the recognised
 * text is that text drawn as outlines, now read.
 */
function isPictureOfText(img: ImageEntry, px: CanvasPixels, inText: Uint8Array, scale: number): boolean {
  if (!img.id.startsWith("vec-")) return false;
  const [x, y, w, h] = img.rect;
  let ink = 0;
  let covered = 0;
  for (let yy = Math.max(0, Math.floor(y * scale)); yy < Math.min(px.height, Math.ceil((y + h) * scale)); yy++) {
    for (let xx = Math.max(0, Math.floor(x * scale)); xx < Math.min(px.width, Math.ceil((x + w) * scale)); xx++) {
      const i = yy * px.width + xx;
      if (Math.min(px.data[i * 4], px.data[i * 4 + 1], px.data[i * 4 + 2]) >= CROP_INK_MAX) continue;
      ink++;
      covered += inText[i];
    }
  }
  return ink > 0 && covered >= TEXT_CROP_INK_SHARE * ink;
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
  pageTimeLimitMs: SERVICE_PARAMS.pageTimeLimitMs,
  log: console,
});

export const ocrScanPages = defaultScanner.ocrScanPages;
