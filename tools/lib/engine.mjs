// Lets the Node developer tools and benchmarks load the engine's TypeScript modules as they are,
// through Vite's module runner, so the tools run exactly the code the app ships.
import { dirname, isAbsolute, resolve } from "node:path";
import { fileURLToPath } from "node:url";

export const ROOT = resolve(dirname(fileURLToPath(import.meta.url)), "../..");

/**
 * Imports a module of the repo (path relative to the repo root, or absolute). Vite is loaded
 * only here: the tools that need no TypeScript module (convert.mjs) start without it.
 */
export async function importTs(path) {
  const { runnerImport } = await import("vite");
  const abs = isAbsolute(path) ? path : resolve(ROOT, path);
  const { module } = await runnerImport(abs, { configFile: false, root: ROOT, logLevel: "error" });
  return module;
}
