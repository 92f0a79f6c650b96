import { defineConfig } from "vite";

// The page is served from the host's own scheme, so every asset path is absolute from the app root.
export default defineConfig({
  root: "app",
  base: "/",
  publicDir: "public",
  build: {
    outDir: "dist",
    emptyOutDir: true,
    target: "es2022",
    assetsDir: "assets",
    chunkSizeWarningLimit: 4096,
  },
  worker: { format: "es" },
  resolve: {
    // Only the plain WASM build of the inference runtime ships; the other variants are never loaded.
    alias: [{ find: /^onnxruntime-web$/, replacement: "onnxruntime-web/wasm" }],
  },
});
