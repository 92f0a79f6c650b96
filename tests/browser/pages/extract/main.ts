// Runs extraction in a module worker, the way the engine does, and keeps every message the
// worker posts so the test can tell a stray one from the answer.
const messages: unknown[] = [];

function extractInWorker(file: string, password?: string): Promise<unknown> {
  const worker = new Worker(new URL("./worker.ts", import.meta.url), { type: "module" });
  return new Promise((resolve) => {
    worker.onmessage = (e) => {
      messages.push(e.data);
      if (e.data?.kind === "result") {
        worker.terminate();
        resolve(e.data);
      }
    };
    worker.onerror = (e) => resolve({ kind: "result", error: e.message || "worker error" });
    worker.postMessage({ file, password });
  });
}

Object.assign(window, { extractInWorker, workerMessages: messages });
