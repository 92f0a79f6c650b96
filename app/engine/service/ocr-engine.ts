// Starting the OCR kit once per engine thread, and the one door into it: recognitions run one
// at a time, and a failed inference inside the kit is reported as a failure, not as a blank
// reading.
import { OCR_MODEL_SETS, ORT_WASM_BASE, modelUrl, withFinalNewline, type OcrModelSet } from "./ocr-models";
import type { OcrBox, OcrReading } from "./ocr-quality";

export const OCR_ENGINE_LOAD_TIMEOUT_MS = 90000;
export const OCR_RECOGNIZE_OPTIONS = { flatten: false, noCache: true, strategy: "per-box" } as const;
export const OCR_SESSION_OPTIONS = { executionProviders: ["wasm"], graphOptimizationLevel: "all" } as const;
export const OCR_TIMEOUT_MESSAGE = "ocr-timeout";

export interface OcrEngine {
  /**
   * One recognition of a rendered page; fails when the kit's inference failed, and with
   * "ocr-timeout" when it has not started, or not finished once started, within `timeoutMs`.
   */
  recognize(canvas: OffscreenCanvas, timeoutMs: number): Promise<OcrReading>;
}

/** The parts of the kit's service that the engine uses. */
export interface OcrKitService {
  initialize(): Promise<void>;
  recognize(canvas: OffscreenCanvas, options: typeof OCR_RECOGNIZE_OPTIONS): Promise<unknown>;
  destroy(): Promise<void>;
  detectionSession?: InferenceLike | null;
  recognitionSession?: InferenceLike | null;
}

interface InferenceLike {
  run: (...args: never[]) => Promise<unknown>;
}

/** A tensor as the runtime answers it: its shape and its numbers. */
interface TensorLike {
  dims: readonly number[];
  data: ArrayLike<number>;
}

/** One run of the recognition model: its input width and where each non-space character fired. */
export interface RecognitionRun {
  inputWidth: number;
  positions: number[];
}

const BLANK_CLASS = 0;
/** The height the kit resizes every crop to before recognition, in pixels. */
const RECOGNITION_INPUT_HEIGHT = 48;
const MIN_RECOGNITION_WIDTH = 8;
/** px: how far a box's expected input width may be off the run's, from rounding the crop. */
const INPUT_WIDTH_SLACK = 2;

/**
 * Decodes a recognition output the way the kit does (greedy, repeats and blanks dropped) and
 * keeps, for each character that is not the space class (the last one), the fraction of the
 * input width at which it fired. The kit keeps these to itself.
 */
export function recognitionRun(feeds: unknown, results: unknown): RecognitionRun | undefined {
  const input = Object.values((feeds ?? {}) as Record<string, TensorLike>)[0];
  const output = Object.values((results ?? {}) as Record<string, TensorLike>)[0];
  if (!input?.dims || !output?.dims || output.dims.length < 3) return undefined;
  const steps = output.dims[1];
  const classes = output.dims[2];
  const space = classes - 1;
  const positions: number[] = [];
  let last = -1;
  for (let t = 0; t < steps; t++) {
    const base = t * classes;
    let best = 0;
    let bestValue = -Infinity;
    for (let c = 0; c < classes; c++) {
      const v = output.data[base + c];
      if (v > bestValue) {
        bestValue = v;
        best = c;
      }
    }
    if (best !== BLANK_CLASS && best !== last && best !== space) positions.push((t + 0.5) / steps);
    last = best;
  }
  return { inputWidth: input.dims[input.dims.length - 1], positions };
}

/**
 * Gives each box the character positions of the run that read it. The kit reorders its boxes,
 * so a run is matched by its input width and by the count of characters other than spaces,
 * which the kit's clean-up never changes.
 */
export function attachPositions(lines: readonly OcrBox[][], runs: readonly RecognitionRun[]): void {
  const free = [...runs];
  for (const box of lines.flat()) {
    const { width, height } = box.box;
    if (!(width > 0 && height > 0)) continue;
    const expected = Math.max(MIN_RECOGNITION_WIDTH, Math.round((RECOGNITION_INPUT_HEIGHT * width) / height));
    const chars = [...box.text].filter((ch) => ch !== " ").length;
    const i = free.findIndex(
      (r) => Math.abs(r.inputWidth - expected) <= INPUT_WIDTH_SLACK && r.positions.length === chars,
    );
    if (i < 0) continue;
    box.positions = free[i].positions;
    free.splice(i, 1);
  }
}

export type OcrKitFactory = (options: Record<string, unknown>) => OcrKitService;

export function withTimeout<T>(operation: Promise<T>, ms: number): Promise<T> {
  return new Promise<T>((resolve, reject) => {
    const timer = setTimeout(() => reject(new Error(OCR_TIMEOUT_MESSAGE)), ms);
    operation.then(
      (v) => {
        clearTimeout(timer);
        resolve(v);
      },
      (e: unknown) => {
        clearTimeout(timer);
        reject(e instanceof Error ? e : new Error(String(e)));
      },
    );
  });
}

/** The kit's canvas layer asks for a canvas element type and a document, which a worker lacks. */
export function installWorkerCanvasShims(): void {
  const g = globalThis as Record<string, unknown>;
  if (typeof OffscreenCanvas === "undefined") return;
  if (typeof g.HTMLCanvasElement === "undefined") g.HTMLCanvasElement = OffscreenCanvas;
  if (typeof g.document === "undefined") {
    g.document = {
      createElement(name: string) {
        if (String(name).toLowerCase() === "canvas") return new OffscreenCanvas(1, 1);
        throw new Error(`document.createElement not supported in worker: ${name}`);
      },
    };
  }
}

function message(err: unknown): string {
  return err instanceof Error ? err.message : String(err);
}

/**
 * Wraps the kit's service. The kit catches errors of its own inference and answers an empty
 * reading; the sessions' runs are watched so such a reading becomes a failure. Calls are
 * chained: a recognition that timed out keeps the sessions until it settles, and the next one
 * waits for it rather than running on the same sessions at once.
 */
export class SerialOcrEngine implements OcrEngine {
  private queue: Promise<unknown> = Promise.resolve();
  private inferenceError: unknown;
  private runs: RecognitionRun[] = [];

  constructor(private readonly service: OcrKitService) {
    for (const session of [service.detectionSession, service.recognitionSession]) {
      if (!session) continue;
      const run = session.run.bind(session);
      const recognition = session === service.recognitionSession;
      session.run = (async (...args: never[]) => {
        try {
          const results = await run(...args);
          const read = recognition ? recognitionRun(args[0], results) : undefined;
          if (read) this.runs.push(read);
          return results;
        } catch (err) {
          this.inferenceError ??= err;
          throw err;
        }
      }) as InferenceLike["run"];
    }
  }

  recognize(canvas: OffscreenCanvas, timeoutMs: number): Promise<OcrReading> {
    return new Promise<OcrReading>((resolve, reject) => {
      // A caller that gave up before its turn never runs; one that gave up while running
      // still holds the kit until the kit is done.
      let gaveUp = false;
      const expire = (): void => {
        gaveUp = true;
        reject(new Error(OCR_TIMEOUT_MESSAGE));
      };
      let timer = setTimeout(expire, timeoutMs);
      this.queue = this.queue.then(async () => {
        if (gaveUp) return;
        clearTimeout(timer);
        timer = setTimeout(expire, timeoutMs);
        try {
          const reading = await this.runOne(canvas);
          if (!gaveUp) resolve(reading);
        } catch (err) {
          if (!gaveUp) reject(err instanceof Error ? err : new Error(String(err)));
        } finally {
          clearTimeout(timer);
        }
      });
    });
  }

  private async runOne(canvas: OffscreenCanvas): Promise<OcrReading> {
    this.inferenceError = undefined;
    this.runs = [];
    const reading = (await this.service.recognize(canvas, OCR_RECOGNIZE_OPTIONS)) as OcrReading | undefined;
    const failed = this.inferenceError;
    const runs = this.runs;
    this.inferenceError = undefined;
    this.runs = [];
    if (failed !== undefined) throw new Error(`ocr-inference-failed: ${message(failed)}`);
    if (reading?.lines) attachPositions(reading.lines, runs);
    return reading ?? {};
  }
}

/** Engine options handed to the kit for one model set; the dictionary arrives already read. */
export function kitOptions(set: OcrModelSet, dictionary: ArrayBuffer): Record<string, unknown> {
  return {
    model: {
      detection: modelUrl(set.detection.path),
      recognition: modelUrl(set.recognition.path),
      charactersDictionary: dictionary,
    },
    session: { ...OCR_SESSION_OPTIONS, executionProviders: [...OCR_SESSION_OPTIONS.executionProviders] },
    // The engine's own quality measure judges every box.
    recognition: { minimumConfidence: 0 },
  };
}

async function readDictionary(set: OcrModelSet): Promise<ArrayBuffer> {
  const url = modelUrl(set.charactersDictionary.path);
  const res = await fetch(url);
  if (!res.ok) throw new Error(`OCR dictionary ${url}: HTTP ${res.status}`);
  return withFinalNewline(await res.arrayBuffer());
}

/** The runtime must point at the app's own files and run on one thread before the kit loads. */
async function loadKit(): Promise<OcrKitFactory> {
  try {
    const ort = await import("onnxruntime-web");
    ort.env.wasm.wasmPaths = ORT_WASM_BASE;
    ort.env.wasm.numThreads = 1;
    ort.env.wasm.proxy = false;
  } catch {
    /* the kit's own import fails below if the runtime is missing */
  }
  const kit = await import("ppu-paddle-ocr/web");
  return (options) => new kit.PaddleOcrService(options as never) as unknown as OcrKitService;
}

export interface OcrEngineLoader {
  load(): Promise<OcrEngine>;
  /** a start was made and has not failed */
  readonly started: boolean;
}

export interface OcrEngineLoaderDeps {
  kit: () => Promise<OcrKitFactory>;
  sets: readonly OcrModelSet[];
  dictionary: (set: OcrModelSet) => Promise<ArrayBuffer>;
  loadTimeoutMs: number;
  log: Pick<Console, "info" | "warn">;
}

export function createOcrEngineLoader(deps: OcrEngineLoaderDeps): OcrEngineLoader {
  let start: Promise<OcrEngine> | undefined;

  async function startEngine(): Promise<OcrEngine> {
    installWorkerCanvasShims();
    const make = await deps.kit();
    let lastError: unknown;
    for (const [i, set] of deps.sets.entries()) {
      const tier = i + 1;
      const t0 = Date.now();
      let service: OcrKitService | undefined;
      try {
        service = make(kitOptions(set, await deps.dictionary(set)));
        deps.log.info(`[ocr] starting engine with model set ${tier} of ${deps.sets.length}`);
        await withTimeout(service.initialize(), deps.loadTimeoutMs);
        deps.log.info(`[ocr] engine ready in ${Date.now() - t0}ms (tier ${tier})`);
        return new SerialOcrEngine(service);
      } catch (err) {
        lastError = err;
        deps.log.warn(`[ocr] model set ${tier} failed after ${Date.now() - t0}ms: ${message(err)}`);
        await service?.destroy().catch(() => undefined);
      }
    }
    throw lastError instanceof Error ? lastError : new Error("every OCR model set failed to start");
  }

  return {
    get started() {
      return start !== undefined;
    },
    load() {
      start ??= startEngine().catch((err: unknown) => {
        start = undefined;
        deps.log.warn(`[ocr] engine load FAILED: ${message(err)}`);
        throw err;
      });
      return start;
    },
  };
}

const defaultLoader = createOcrEngineLoader({
  kit: loadKit,
  sets: OCR_MODEL_SETS,
  dictionary: readDictionary,
  loadTimeoutMs: OCR_ENGINE_LOAD_TIMEOUT_MS,
  log: console,
});

/** The started OCR engine of this thread, shared by every caller. */
export function loadOcrEngine(): Promise<OcrEngine> {
  return defaultLoader.load();
}

export function ocrEngineStarted(): boolean {
  return defaultLoader.started;
}
