// Lets the Node developer tools and benchmarks load the engine's TypeScript modules as they are,
// through Vite's module runner, so the tools run exactly the code the app ships.
import { runnerImport } from "vite";
import { dirname, isAbsolute, resolve } from "node:path";
import { fileURLToPath } from "node:url";

export const ROOT = resolve(dirname(fileURLToPath(import.meta.url)), "../..");

/** Imports a module of the repo (path relative to the repo root, or absolute). */
export async function importTs(path) {
  const abs = isAbsolute(path) ? path : resolve(ROOT, path);
  const { module } = await runnerImport(abs, { configFile: false, root: ROOT, logLevel: "error" });
  return module;
}
