// Runs figure export in a module worker, the way the engine does.
function inWorker(request: unknown): Promise<unknown> {
  const worker = new Worker(new URL("./worker.ts", import.meta.url), { type: "module" });
  return new Promise((resolve) => {
    worker.onmessage = (e) => {
      worker.terminate();
      resolve(e.data);
    };
    worker.onerror = (e) => resolve({ error: e.message || "worker error" });
    worker.postMessage(request);
  });
}

Object.assign(window, { figuresInWorker: inWorker });
