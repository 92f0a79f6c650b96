// Builds the browser-test pages into build/test-pages/, apart from the app's own build.
import { fileURLToPath } from "node:url";
import { defineConfig } from "vite";
import { ORT_ALIAS, sharedPlugins } from "../../../vite.config";

const here = (p: string) => fileURLToPath(new URL(p, import.meta.url));

export default defineConfig({
  root: here("."),
  base: "/",
  publicDir: false,
  plugins: sharedPlugins(),
  logLevel: "warn",
  build: {
    outDir: here("../../../build/test-pages"),
    emptyOutDir: true,
    target: "es2022",
    rollupOptions: {
      input: {
        extract: here("extract/index.html"),
        figures: here("figures/index.html"),
        engine: here("engine/index.html"),
        shell: here("shell/entry.ts"),
      },
      // The page tests add the shell entry to the app's page by this fixed name.
      output: { entryFileNames: (chunk) => (chunk.name === "shell" ? "shell/entry.js" : "assets/[name]-[hash].js") },
    },
  },
  worker: { format: "es" },
  resolve: { alias: ORT_ALIAS },
});
