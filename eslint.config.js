import js from "@eslint/js";
import tseslint from "typescript-eslint";
import globals from "globals";

export default tseslint.config(
  { ignores: ["app/dist/**", "build/**", "node_modules/**", "tests/fixtures/out/**", "bench/out/**"] },
  js.configs.recommended,
  ...tseslint.configs.recommended,
  {
    languageOptions: { globals: { ...globals.browser, ...globals.node, ...globals.worker } },
    rules: {
      // Plain ES modules without types are imported with a reason on the line.
      "@typescript-eslint/ban-ts-comment": ["error", { "ts-ignore": "allow-with-description" }],
      "@typescript-eslint/no-unused-vars": [
        "error",
        { argsIgnorePattern: "^_", varsIgnorePattern: "^_", caughtErrors: "none" },
      ],
    },
  },
  {
    // End-to-end drivers are concatenated after a prelude that defines these helpers.
    files: ["tests/host/e2e/drivers/**/*.js"],
    languageOptions: {
      sourceType: "script",
      globals: {
        vlxReport: "readonly",
        vlxInvoke: "readonly",
        vlxSettle: "readonly",
        vlxOnLoad: "readonly",
        vlxWaitFor: "readonly",
        vlxText: "readonly",
        vlxShownName: "readonly",
        VLX_LOAD: "readonly",
        VLX_DRIVER_SAW_DESKTOP: "writable",
      },
    },
  },
  {
    files: ["tests/host/e2e/drivers/prelude.js"],
    rules: { "@typescript-eslint/no-unused-vars": "off", "no-redeclare": "off" },
  },
);
