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
  /** where the library's packed character maps are read from (a directory path in Node) */
  cMapUrl?: string;
}

/** Where the app serves the library's standard font files. */
export const STANDARD_FONT_PATH = "/vendor/pdfjs/standard_fonts/";
/**
 * Where the app serves the library's character maps (packed `.bcmap`): without them a CID font
 * that names a predefined CJK encoding or collection and has no ToUnicode map gives no text.
 */
export const CMAP_PATH = "/vendor/pdfjs/cmaps/";

const NODE_BUILD = "pdfjs-dist/legacy/build/pdf.mjs";

/** The build in use and where it reads its data files. */
interface Loaded {
  lib: Pdfjs;
  fonts: string;
  cMaps: string;
}

let current: Loaded | undefined;
let loading: Promise<Loaded> | undefined;

export function isNodeRuntime(): boolean {
  const proc = (globalThis as { process?: { versions?: { node?: string } } }).process;
  return typeof proc?.versions?.node === "string";
}

/** An app path absolute against the app's origin: the library needs one inside a worker. */
function appUrl(path: string): string {
  const base = (globalThis as { location?: { href?: string } }).location?.href;
  return base ? new URL(path, base).href : path;
}

async function loadBrowserBuild(): Promise<Loaded> {
  const [lib, worker] = await Promise.all([import("pdfjs-dist"), import("pdfjs-dist/build/pdf.worker.mjs?url")]);
  lib.GlobalWorkerOptions.workerSrc = worker.default;
  return { lib, fonts: appUrl(STANDARD_FONT_PATH), cMaps: appUrl(CMAP_PATH) };
}

async function loadNodeBuild(): Promise<Loaded> {
  // Specifiers in variables keep these out of the app bundle: the browser never takes this branch.
  const [build, moduleSpec] = [NODE_BUILD, "node:module"];
  const [lib, mod] = await Promise.all([import(/* @vite-ignore */ build), import(/* @vite-ignore */ moduleSpec)]);
  const pkg: string = (mod as typeof import("node:module"))
    .createRequire(import.meta.url)
    .resolve("pdfjs-dist/package.json");
  const dir = pkg.replace(/package\.json$/, "");
  return { lib: lib as Pdfjs, fonts: `${dir}standard_fonts/`, cMaps: `${dir}cmaps/` };
}

function loaded(): Promise<Loaded> {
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

export async function cMapUrl(): Promise<string> {
  return (await loaded()).cMaps;
}

/**
 * Swaps the build: Node tools that cannot import lazily hand over the legacy build this way
 * before anything is opened.
 */
export function usePdfjs(lib: Pdfjs, setup: PdfjsSetup = {}): void {
  if (setup.workerSrc !== undefined) lib.GlobalWorkerOptions.workerSrc = setup.workerSrc;
  current = { lib, fonts: setup.standardFontDataUrl ?? STANDARD_FONT_PATH, cMaps: setup.cMapUrl ?? CMAP_PATH };
  loading = Promise.resolve(current);
}
