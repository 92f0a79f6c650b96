// The engine's module worker. The engine itself loads on the first request, so the worker
// starts at once.
import { handleEngineRequest, type EngineReply, type EngineRunner } from "./engine-protocol";

let engine: Promise<EngineRunner> | undefined;
const runner = (): Promise<EngineRunner> => (engine ??= import("./engine"));
// Replies go without a transfer list: the result, image data included, is copied.
const post = (reply: EngineReply): void => self.postMessage(reply);

self.addEventListener("message", (e: MessageEvent<unknown>) => {
  void handleEngineRequest(e.data, post, runner);
});
