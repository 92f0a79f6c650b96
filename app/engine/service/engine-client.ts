// The page's way to the engine: a client of the engine's module worker, or one that runs the
// engine on the page's thread where there are no workers. One client serves the whole page.
import type {
  ConversionResult,
  ConvertOptions,
  DifficultyReport,
  EngineReply,
  EngineRequest,
  ProgressCallback,
} from "./types";

export const WORKER_CRASH_MESSAGE = "engine worker crashed";

export interface EngineClient {
  convert(bytes: ArrayBuffer, options: ConvertOptions, onProgress?: ProgressCallback): Promise<ConversionResult>;
  detect(bytes: ArrayBuffer): Promise<DifficultyReport>;
  prewarm(): Promise<void>;
}

/** An engine error as the page sees it: the engine's message, and its code when it had one. */
export class EngineRequestError extends Error {
  code?: string;
  constructor(message: string, code?: string) {
    super(message);
    this.name = "EngineRequestError";
    if (code) this.code = code;
  }
}

/** The parts of a worker the client uses, so tests can hand in a fake. */
export interface WorkerLike {
  postMessage(message: EngineRequest, transfer: Transferable[]): void;
  addEventListener(type: "message", listener: (e: MessageEvent<EngineReply>) => void): void;
  addEventListener(type: "error", listener: (e: ErrorEvent) => void): void;
  terminate(): void;
}

/** A request before its id is given. */
type RequestBody = EngineRequest extends infer R ? (R extends EngineRequest ? Omit<R, "id"> : never) : never;

interface Pending {
  resolve: (value: never) => void;
  reject: (err: Error) => void;
  onProgress?: ProgressCallback;
}

export function createEngineWorker(): WorkerLike {
  return new Worker(new URL("./engine-worker.ts", import.meta.url), { type: "module" }) as unknown as WorkerLike;
}

export class WorkerEngineClient implements EngineClient {
  worker: WorkerLike | undefined;
  seq = 0;
  readonly pending = new Map<number, Pending>();
  /** the running or finished warm-up; cleared when it fails or its worker dies */
  private warming: Promise<void> | undefined;

  constructor(private readonly makeWorker: () => WorkerLike = createEngineWorker) {}

  private ensure(): WorkerLike {
    if (this.worker) return this.worker;
    const worker = this.makeWorker();
    worker.addEventListener("message", (e) => this.onReply(e.data));
    worker.addEventListener("error", (e) => this.onCrash(worker, e));
    this.worker = worker;
    return worker;
  }

  private onReply(reply: EngineReply): void {
    const entry = this.pending.get(reply?.id);
    if (!entry) return;
    switch (reply.type) {
      case "progress":
        entry.onProgress?.(reply.event);
        return;
      case "convert:done":
      case "detect:done":
        this.pending.delete(reply.id);
        entry.resolve(reply.result as never);
        return;
      case "warm:done":
        this.pending.delete(reply.id);
        entry.resolve(undefined as never);
        return;
      case "error":
        this.pending.delete(reply.id);
        entry.reject(new EngineRequestError(reply.message, reply.code));
        return;
      default:
        return;
    }
  }

  /**
   * A worker that failed may never answer again, or may still deliver results nobody waits
   * for: it is ended, and the next request starts a new one.
   */
  private onCrash(worker: WorkerLike, e: ErrorEvent): void {
    if (this.worker !== worker) return;
    const err = new EngineRequestError(e?.message || WORKER_CRASH_MESSAGE);
    const open = [...this.pending.values()];
    this.pending.clear();
    this.worker = undefined;
    this.warming = undefined;
    worker.terminate();
    for (const entry of open) entry.reject(err);
  }

  private request<T>(message: RequestBody, transfer: Transferable[], onProgress?: ProgressCallback): Promise<T> {
    const worker = this.ensure();
    const id = ++this.seq;
    return new Promise<T>((resolve, reject) => {
      this.pending.set(id, { resolve: resolve as (v: never) => void, reject, ...(onProgress ? { onProgress } : {}) });
      worker.postMessage({ ...message, id } as EngineRequest, transfer);
    });
  }

  /** The bytes are handed over: the buffer given is unusable afterwards. */
  convert(bytes: ArrayBuffer, options: ConvertOptions, onProgress?: ProgressCallback): Promise<ConversionResult> {
    return this.request({ type: "convert", buf: bytes, opts: options }, [bytes], onProgress);
  }

  detect(bytes: ArrayBuffer): Promise<DifficultyReport> {
    return this.request({ type: "detect", buf: bytes }, [bytes]);
  }

  /** One warm-up per worker: a second call answers the same warm-up, a failed one may be tried again. */
  prewarm(): Promise<void> {
    if (this.warming) return this.warming;
    const warming = this.request<void>({ type: "warm" }, []);
    this.warming = warming;
    warming.catch(() => {
      if (this.warming === warming) this.warming = undefined;
    });
    return warming;
  }
}

export class InThreadEngineClient implements EngineClient {
  private engine?: Promise<typeof import("./engine")>;
  private load() {
    return (this.engine ??= import("./engine"));
  }
  async convert(bytes: ArrayBuffer, options: ConvertOptions, onProgress?: ProgressCallback): Promise<ConversionResult> {
    return (await this.load()).runConvert(bytes, options, onProgress);
  }
  async detect(bytes: ArrayBuffer): Promise<DifficultyReport> {
    return (await this.load()).runDetect(bytes);
  }
  async prewarm(): Promise<void> {
    return (await this.load()).prewarm();
  }
}

export function workerSupported(): boolean {
  return typeof Worker !== "undefined" && typeof window !== "undefined";
}

let engineClient: EngineClient | undefined;

export function getEngine(): EngineClient {
  return (engineClient ??= workerSupported() ? new WorkerEngineClient() : new InThreadEngineClient());
}

let warm = false;
let warmUp: Promise<void> | undefined;

/**
 * Starts the warm-up and hands back its promise, which never fails. A call while one runs gets
 * the same promise; after a failure the next call tries again.
 */
export function prewarmEngine(engine: EngineClient = getEngine()): Promise<void> {
  if (warm) return Promise.resolve();
  if (warmUp) return warmUp;
  const attempt = (async () => {
    try {
      await engine.prewarm();
      warm = true;
    } catch {
      /* a failed warm-up is silent; the flag stays unset */
    } finally {
      warmUp = undefined;
    }
  })();
  warmUp = attempt;
  return attempt;
}

export function isEngineWarm(): boolean {
  return warm;
}
