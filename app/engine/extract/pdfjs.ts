// The one place the engine takes PDF.js from. The app loads the modern build with its worker
// script among the app's own files; Node (tests, tools, benchmarks) needs the legacy build,
// because the modern one relies on Promise.withResolvers, which Node 20 lacks.
import type * as PdfjsModule from "pdfjs-dist";

export type Pdfjs = typeof PdfjsModule;

const NODE_BUILD = "pdfjs-dist/legacy/build/pdf.mjs";

let current: Pdfjs | undefined;
let loading: Promise<Pdfjs> | undefined;

export function isNodeRuntime(): boolean {
  const proc = (globalThis as { process?: { versions?: { node?: string } } }).process;
  return typeof proc?.versions?.node === "string";
}

async function loadBrowserBuild(): Promise<Pdfjs> {
  const [lib, worker] = await Promise.all([
    import("pdfjs-dist"),
    import("pdfjs-dist/build/pdf.worker.mjs?url"),
  ]);
  lib.GlobalWorkerOptions.workerSrc = worker.default;
  return lib;
}

async function loadNodeBuild(): Promise<Pdfjs> {
  // Kept out of the app bundle: the browser never takes this branch.
  const spec = NODE_BUILD;
  return (await import(/* @vite-ignore */ spec)) as Pdfjs;
}

/** The PDF.js build in use; loaded on first call. */
export function getPdfjs(): Promise<Pdfjs> {
  if (current) return Promise.resolve(current);
  loading ??= (isNodeRuntime() ? loadNodeBuild() : loadBrowserBuild()).then((lib) => (current = lib));
  return loading;
}

/** Swaps the build (tests); `workerSrc` sets its worker script when given. */
export function usePdfjs(lib: Pdfjs, workerSrc?: string): void {
  if (workerSrc !== undefined) lib.GlobalWorkerOptions.workerSrc = workerSrc;
  current = lib;
  loading = Promise.resolve(lib);
}
