// The page's way to the engine: a client of the engine's module worker, or one that runs the
// engine on the page's thread where there are no workers. One client serves the whole page.
import {
  DONE_VALUE,
  REQUEST_MESSAGE,
  isEngineReply,
  type EngineReply,
  type EngineRequest,
  type ReplyOf,
  type RequestBody,
  type RequestKind,
} from "./engine-protocol";
import type { ConversionResult, ConvertOptions, DifficultyReport, ProgressCallback } from "./types";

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

/** The parts of a worker the client uses, so tests can hand in a fake. What arrives is checked before use. */
export interface WorkerLike {
  postMessage(message: EngineRequest, transfer: Transferable[]): void;
  addEventListener(type: "message", listener: (e: MessageEvent<unknown>) => void): void;
  addEventListener(type: "error", listener: (e: ErrorEvent) => void): void;
  terminate(): void;
}

/** A caller waiting for its reply. */
interface Pending {
  /** settles the caller with a done reply of its own kind; false for a reply of another kind */
  finish: (reply: EngineReply) => boolean;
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

  /** A malformed message, a reply nobody waits for or a done reply of another kind is dropped. */
  private onReply(reply: unknown): void {
    if (!isEngineReply(reply)) return;
    const entry = this.pending.get(reply.id);
    if (!entry) return;
    switch (reply.type) {
      case "progress":
        entry.onProgress?.(reply.event);
        return;
      case "error":
        this.pending.delete(reply.id);
        entry.reject(new EngineRequestError(reply.message, reply.code));
        return;
      default:
        if (entry.finish(reply)) this.pending.delete(reply.id);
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

  private request<K extends RequestKind>(
    kind: K,
    body: RequestBody<K>,
    transfer: Transferable[],
    onProgress?: ProgressCallback,
  ): Promise<ReplyOf<K>> {
    const worker = this.ensure();
    const id = ++this.seq;
    const doneValue = DONE_VALUE[kind];
    return new Promise<ReplyOf<K>>((resolve, reject) => {
      const finish = (reply: EngineReply): boolean => {
        const done = doneValue(reply);
        if (done) resolve(done.value);
        return done !== undefined;
      };
      this.pending.set(id, { finish, reject, ...(onProgress ? { onProgress } : {}) });
      worker.postMessage(REQUEST_MESSAGE[kind](id, body), transfer);
    });
  }

  /** The bytes are handed over: the buffer given is unusable afterwards. */
  convert(bytes: ArrayBuffer, options: ConvertOptions, onProgress?: ProgressCallback): Promise<ConversionResult> {
    return this.request("convert", { buf: bytes, opts: options }, [bytes], onProgress);
  }

  detect(bytes: ArrayBuffer): Promise<DifficultyReport> {
    return this.request("detect", { buf: bytes }, [bytes]);
  }

  /** One warm-up per worker: a second call answers the same warm-up, a failed one may be tried again. */
  prewarm(): Promise<void> {
    if (this.warming) return this.warming;
    const warming = this.request("warm", {}, []);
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
