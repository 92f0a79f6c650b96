// Builds the page that tools/convert.mjs drives into build/convert-tool/.
import { fileURLToPath } from "node:url";
import { defineConfig } from "vite";
import { ORT_ALIAS, sharedPlugins } from "../../vite.config";

const here = (p: string) => fileURLToPath(new URL(p, import.meta.url));

export default defineConfig({
  root: here("."),
  base: "/",
  publicDir: false,
  plugins: sharedPlugins(),
  logLevel: "warn",
  build: { outDir: here("../../build/convert-tool"), emptyOutDir: true, target: "es2022" },
  worker: { format: "es" },
  resolve: { alias: ORT_ALIAS },
});
