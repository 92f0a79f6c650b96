// The engine worker's side of the protocol: one handler per request, run as it arrives, with
// no queue; every request ends in its done reply or one error reply.
import type {
  ConversionResult,
  ConvertOptions,
  DifficultyReport,
  EngineReply,
  EngineRequest,
  ProgressCallback,
} from "./types";
import { SERVICE_PARAMS } from "./params";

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

export async function handleEngineRequest(
  request: EngineRequest,
  post: (reply: EngineReply) => void,
  runner: () => Promise<EngineRunner>,
): Promise<void> {
  const { id } = request;
  try {
    switch (request.type) {
      case "warm":
        await (await runner()).prewarm();
        post({ type: "warm:done", id });
        return;
      case "convert": {
        const engine = await runner();
        const result = await engine.runConvert(request.buf, request.opts ?? {}, (event) =>
          post({ type: "progress", id, event }),
        );
        post({ type: "convert:done", id, result });
        return;
      }
      case "detect":
        post({
          type: "detect:done",
          id,
          result: await (await runner()).runDetect(request.buf, SERVICE_PARAMS.detectMaxPages),
        });
        return;
      default:
        return;
    }
  } catch (err) {
    post(errorReply(id, err));
  }
}
