import { defineConfig } from "vitest/config";

export default defineConfig({
  test: {
    include: ["app/**/*.test.ts", "tests/unit/**/*.test.ts"],
    environment: "node",
    globalSetup: ["tests/fixtures/vitest-setup.ts"],
    testTimeout: 30000,
    // Hooks open generated documents; on a loaded machine that outlasts the default 10 s.
    hookTimeout: 30000,
  },
});
