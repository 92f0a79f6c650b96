import { createHash } from "node:crypto";
import { readFileSync, readdirSync, statSync } from "node:fs";
import { join } from "node:path";
import { fileURLToPath } from "node:url";
import { defineConfig, type Plugin } from "vite";
import {
  OCR_MODEL_BASE,
  OCR_MODEL_SETS,
  ORT_WASM_BASE,
  ORT_WASM_FILES,
  ORT_WASM_SOURCE_DIR,
} from "./app/engine/service/ocr-models";

/** Ships the files of `dir` (those `keep` accepts) under `/<prefix>/` in the build, and serves them there in dev. */
export function vendorFiles(prefix: string, dir: string, keep: (name: string) => boolean = () => true): Plugin {
  const names = () => readdirSync(dir).filter((f) => !f.startsWith(".") && statSync(join(dir, f)).isFile() && keep(f));
  return {
    name: `vendor-files:${prefix}`,
    configureServer(server) {
      server.middlewares.use(`/${prefix}/`, (req, res, next) => {
        const name = decodeURIComponent((req.url ?? "").split("?")[0].replace(/^\//, ""));
        if (!names().includes(name)) return next();
        res.end(readFileSync(join(dir, name)));
      });
    },
    generateBundle() {
      for (const name of names()) {
        this.emitFile({ type: "asset", fileName: `${prefix}/${name}`, source: readFileSync(join(dir, name)) });
      }
    },
  };
}

/** Ships each file of `files` (path under `/<prefix>/` to source file) in the build, and serves it in dev. */
export function vendorFileSet(prefix: string, files: Record<string, string>): Plugin {
  return {
    name: `vendor-file-set:${prefix}`,
    configureServer(server) {
      server.middlewares.use(`/${prefix}/`, (req, res, next) => {
        const name = decodeURIComponent((req.url ?? "").split("?")[0].replace(/^\//, ""));
        if (!Object.hasOwn(files, name)) return next();
        res.end(readFileSync(files[name]));
      });
    },
    generateBundle() {
      for (const [name, source] of Object.entries(files)) {
        this.emitFile({ type: "asset", fileName: `${prefix}/${name}`, source: readFileSync(source) });
      }
    },
  };
}

export const SAMPLE_PATH = "sample-attention.pdf";

/** The built-in sample paper, printed from its source text in the repository at build time. */
export function samplePaper(): Plugin {
  const print = async () => {
    const { printSamplePaper } = await import("./scripts/sample/print-sample.mjs");
    return printSamplePaper();
  };
  return {
    name: "sample-paper",
    configureServer(server) {
      server.middlewares.use(`/${SAMPLE_PATH}`, (_req, res) => {
        void print().then((bytes) => {
          res.setHeader("Content-Type", "application/pdf");
          res.end(Buffer.from(bytes));
        });
      });
    },
    async generateBundle() {
      this.emitFile({ type: "asset", fileName: SAMPLE_PATH, source: await print() });
    },
  };
}

const CSP_HASHES_PLACEHOLDER = "'inline-script-hashes'";
const INLINE_SCRIPT_RE = /<script>([\s\S]*?)<\/script>/g;

/**
 * The page's content security policy names its inline scripts by hash, so that no other inline
 * script (from a document's text, should any ever reach the markup) can run.
 */
export function inlineScriptHashes(): Plugin {
  return {
    name: "inline-script-hashes",
    transformIndexHtml: {
      order: "post",
      handler(html) {
        const hashes = [...html.matchAll(INLINE_SCRIPT_RE)].map(
          (m) => `'sha256-${createHash("sha256").update(m[1]).digest("base64")}'`,
        );
        return html.replace(CSP_HASHES_PLACEHOLDER, hashes.join(" "));
      },
    },
  };
}

const installed = (path: string) => fileURLToPath(new URL(`./node_modules/${path}`, import.meta.url));

/** The OCR models and dictionary, and the inference runtime's WebAssembly files. */
const ocrFiles = (): Plugin[] => [
  vendorFileSet(
    OCR_MODEL_BASE.replace(/^\//, ""),
    Object.fromEntries(
      OCR_MODEL_SETS.flatMap((set) => [set.detection, set.recognition, set.charactersDictionary]).map((f) => [
        f.path,
        installed(f.source),
      ]),
    ),
  ),
  vendorFileSet(
    ORT_WASM_BASE.replace(/^\/|\/$/g, ""),
    Object.fromEntries(ORT_WASM_FILES.map((name) => [name, installed(`${ORT_WASM_SOURCE_DIR}/${name}`)])),
  ),
];

/** Plugins every build of the front end needs (the app and the browser-test pages). */
export const sharedPlugins = (): Plugin[] => [
  // The math typesetter of the rendered view, loaded by the page as a plain script.
  vendorFiles("vendor/katex", installed("katex/dist"), (f) => f === "katex.min.js" || f === "katex.min.css"),
  vendorFiles("vendor/katex/fonts", installed("katex/dist/fonts")),
  // Fonts that PDFs use without embedding them are drawn from these files.
  vendorFiles(
    "vendor/pdfjs/standard_fonts",
    fileURLToPath(new URL("./node_modules/pdfjs-dist/standard_fonts", import.meta.url)),
  ),
  // CID fonts that name a predefined CJK encoding or collection read their character maps here.
  vendorFiles("vendor/pdfjs/cmaps", installed("pdfjs-dist/cmaps")),
  ...ocrFiles(),
];

/** Only the plain WASM build of the inference runtime ships; the other variants are never loaded. */
export const ORT_ALIAS = [{ find: /^onnxruntime-web$/, replacement: "onnxruntime-web/wasm" }];

// The page is served from the host's own scheme, so every asset path is absolute from the app root.
export default defineConfig({
  root: "app",
  base: "/",
  // Static files ship through the vendor plugins and the sample printer; the app has no public folder.
  publicDir: false,
  plugins: [...sharedPlugins(), samplePaper(), inlineScriptHashes()],
  build: {
    outDir: "dist",
    emptyOutDir: true,
    target: "es2022",
    assetsDir: "assets",
    chunkSizeWarningLimit: 4096,
  },
  worker: { format: "es" },
  resolve: { alias: ORT_ALIAS },
});
