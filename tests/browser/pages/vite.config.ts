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
        kit: here("workspace-kit/entry.ts"),
      },
      // The page tests add the shell and workspace entries to the app's page by these fixed names.
      output: {
        entryFileNames: (chunk) =>
          chunk.name === "shell"
            ? "shell/entry.js"
            : chunk.name === "kit"
              ? "workspace-kit/entry.js"
              : "assets/[name]-[hash].js",
      },
    },
  },
  worker: { format: "es" },
  resolve: { alias: ORT_ALIAS },
});
