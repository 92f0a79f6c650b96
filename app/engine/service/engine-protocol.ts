// The protocol between the page and the engine's module worker: each request kind with what it
// carries and what its caller gets back, the messages both ways, and the worker's side, which
// runs each request as it arrives, with no queue. Every request with an id ends in its done
// reply or one error reply; a message without an id has nobody to answer and is dropped.
import type { ConversionResult, ConvertOptions, DifficultyReport, ProgressCallback, ProgressEvent } from "./types";
import { SERVICE_PARAMS } from "./params";

export const UNKNOWN_REQUEST_CODE = "UNKNOWN_REQUEST";

/** Each request kind: what it carries besides its id, and what its done reply gives the caller. */
export interface EngineCalls {
  warm: { body: Record<never, never>; result: void };
  convert: { body: { buf: ArrayBuffer; opts: ConvertOptions }; result: ConversionResult };
  detect: { body: { buf: ArrayBuffer }; result: DifficultyReport };
}

export type RequestKind = keyof EngineCalls;
export type RequestBody<K extends RequestKind> = EngineCalls[K]["body"];
export type ReplyOf<K extends RequestKind> = EngineCalls[K]["result"];

/** A message from the page to the engine's worker. */
export type EngineRequest = {
  [K in RequestKind]: { type: K; id: number } & RequestBody<K>;
}[RequestKind];

/** The reply that ends a request well; one whose caller gets nothing carries no result. */
export type DoneReply = {
  [K in RequestKind]: { type: `${K}:done`; id: number } & (ReplyOf<K> extends void
    ? Record<never, never>
    : { result: ReplyOf<K> });
}[RequestKind];

/** A message from the engine's worker to the page; every reply carries its request's id. */
export type EngineReply =
  | DoneReply
  | { type: "progress"; id: number; event: ProgressEvent }
  | { type: "error"; id: number; message: string; code?: string };

// Records rather than lists, so that a kind added to the map cannot be left out here.
const REQUEST_KINDS: Record<RequestKind, true> = { warm: true, convert: true, detect: true };
const REPLY_TYPES: Record<EngineReply["type"], true> = {
  "warm:done": true,
  "convert:done": true,
  "detect:done": true,
  progress: true,
  error: true,
};

/** The id a message carries, if it carries one. */
function messageId(message: unknown): number | undefined {
  if (typeof message !== "object" || message === null || !("id" in message)) return undefined;
  return typeof message.id === "number" ? message.id : undefined;
}

function messageType(message: unknown): unknown {
  return typeof message === "object" && message !== null && "type" in message ? message.type : undefined;
}

function isEngineRequest(message: unknown): message is EngineRequest {
  const type = messageType(message);
  return messageId(message) !== undefined && typeof type === "string" && Object.hasOwn(REQUEST_KINDS, type);
}

/** A reply of a known type with its id; what each type carries besides is trusted. */
export function isEngineReply(message: unknown): message is EngineReply {
  const type = messageType(message);
  return messageId(message) !== undefined && typeof type === "string" && Object.hasOwn(REPLY_TYPES, type);
}

/** Each kind's message, its fields in the order the page has always sent them. */
export const REQUEST_MESSAGE: {
  [K in RequestKind]: (id: number, body: RequestBody<K>) => EngineRequest;
} = {
  warm: (id) => ({ type: "warm", id }),
  convert: (id, body) => ({ type: "convert", ...body, id }),
  detect: (id, body) => ({ type: "detect", ...body, id }),
};

/** How the done reply of each kind gives its caller's value; undefined for any other reply. */
export const DONE_VALUE: {
  [K in RequestKind]: (reply: EngineReply) => { value: ReplyOf<K> } | undefined;
} = {
  warm: (reply) => (reply.type === "warm:done" ? { value: undefined } : undefined),
  convert: (reply) => (reply.type === "convert:done" ? { value: reply.result } : undefined),
  detect: (reply) => (reply.type === "detect:done" ? { value: reply.result } : undefined),
};

/** The engine operations the worker runs. */
export interface EngineRunner {
  runConvert(bytes: ArrayBuffer, options: ConvertOptions, onProgress?: ProgressCallback): Promise<ConversionResult>;
  runDetect(bytes: ArrayBuffer, count?: number): Promise<DifficultyReport>;
  prewarm(): Promise<void>;
}

function errorReply(id: number, err: unknown): EngineReply {
  const message = err instanceof Error ? err.message : String(err);
  const code = (err as { code?: unknown } | null)?.code;
  return { type: "error", id, message, ...(typeof code === "string" && code !== "" ? { code } : {}) };
}

/** A worker of another version may not know a kind the page sends: its caller must not wait forever. */
function unknownRequestReply(id: number, request: unknown): EngineReply {
  const message = `The engine does not know the request "${String(messageType(request))}".`;
  return { type: "error", id, message, code: UNKNOWN_REQUEST_CODE };
}

export async function handleEngineRequest(
  message: unknown,
  post: (reply: EngineReply) => void,
  runner: () => Promise<EngineRunner>,
): Promise<void> {
  const id = messageId(message);
  if (id === undefined) return;
  if (!isEngineRequest(message)) {
    post(unknownRequestReply(id, message));
    return;
  }
  try {
    switch (message.type) {
      case "warm":
        await (await runner()).prewarm();
        post({ type: "warm:done", id });
        return;
      case "convert": {
        const engine = await runner();
        const result = await engine.runConvert(message.buf, message.opts ?? {}, (event) =>
          post({ type: "progress", id, event }),
        );
        post({ type: "convert:done", id, result });
        return;
      }
      case "detect":
        post({
          type: "detect:done",
          id,
          result: await (await runner()).runDetect(message.buf, SERVICE_PARAMS.detectMaxPages),
        });
        return;
    }
  } catch (err) {
    post(errorReply(id, err));
  }
}
