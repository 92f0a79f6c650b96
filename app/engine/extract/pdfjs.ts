// The one place the engine takes PDF.js from. The app loads the modern build with its worker
// script among the app's own files; Node (tests, tools, benchmarks) needs the legacy build,
// because the modern one relies on Promise.withResolvers, which Node 20 lacks.
import type * as PdfjsModule from "pdfjs-dist";

export type Pdfjs = typeof PdfjsModule;

export interface PdfjsSetup {
  /** the library's worker script, when it must be set */
  workerSrc?: string;
  /** where the library's standard font files are read from (a directory path in Node) */
  standardFontDataUrl?: string;
}

/** Where the app serves the library's standard font files. */
export const STANDARD_FONT_PATH = "/vendor/pdfjs/standard_fonts/";

const NODE_BUILD = "pdfjs-dist/legacy/build/pdf.mjs";

let current: { lib: Pdfjs; fonts: string } | undefined;
let loading: Promise<{ lib: Pdfjs; fonts: string }> | undefined;

export function isNodeRuntime(): boolean {
  const proc = (globalThis as { process?: { versions?: { node?: string } } }).process;
  return typeof proc?.versions?.node === "string";
}

/** The font URL absolute against the app's origin: the library needs one inside a worker. */
function appFontUrl(): string {
  const base = (globalThis as { location?: { href?: string } }).location?.href;
  return base ? new URL(STANDARD_FONT_PATH, base).href : STANDARD_FONT_PATH;
}

async function loadBrowserBuild(): Promise<{ lib: Pdfjs; fonts: string }> {
  const [lib, worker] = await Promise.all([import("pdfjs-dist"), import("pdfjs-dist/build/pdf.worker.mjs?url")]);
  lib.GlobalWorkerOptions.workerSrc = worker.default;
  return { lib, fonts: appFontUrl() };
}

async function loadNodeBuild(): Promise<{ lib: Pdfjs; fonts: string }> {
  // Specifiers in variables keep these out of the app bundle: the browser never takes this branch.
  const [build, moduleSpec] = [NODE_BUILD, "node:module"];
  const [lib, mod] = await Promise.all([import(/* @vite-ignore */ build), import(/* @vite-ignore */ moduleSpec)]);
  const pkg: string = (mod as typeof import("node:module"))
    .createRequire(import.meta.url)
    .resolve("pdfjs-dist/package.json");
  return { lib: lib as Pdfjs, fonts: pkg.replace(/package\.json$/, "standard_fonts/") };
}

function loaded(): Promise<{ lib: Pdfjs; fonts: string }> {
  if (current) return Promise.resolve(current);
  loading ??= (isNodeRuntime() ? loadNodeBuild() : loadBrowserBuild()).then((c) => (current = c));
  return loading;
}

/** The PDF.js build in use; loaded on first call. */
export async function getPdfjs(): Promise<Pdfjs> {
  return (await loaded()).lib;
}

export async function standardFontDataUrl(): Promise<string> {
  return (await loaded()).fonts;
}

/**
 * Swaps the build: Node tools that cannot import lazily hand over the legacy build this way
 * before anything is opened.
 */
export function usePdfjs(lib: Pdfjs, setup: PdfjsSetup = {}): void {
  if (setup.workerSrc !== undefined) lib.GlobalWorkerOptions.workerSrc = setup.workerSrc;
  current = { lib, fonts: setup.standardFontDataUrl ?? STANDARD_FONT_PATH };
  loading = Promise.resolve(current);
}
