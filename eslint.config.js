import js from "@eslint/js";
import tseslint from "typescript-eslint";
import globals from "globals";

// The engine's floors: each imports only the floors below it (extract, layout, markdown, service,
// with shared under all four), so a stage can be read and changed without the ones above it.
const FLOORS = ["shared", "extract", "layout", "markdown", "service"];
const floorRules = FLOORS.map((floor, level) => ({
  files: [`app/engine/${floor}/**/*.ts`],
  rules: {
    "no-restricted-imports": [
      "error",
      {
        patterns: [
          {
            group: [...FLOORS.slice(level + 1).map((above) => `../${above}/*`), "../../ui/*", "../../../ui/*"],
            message: `The ${floor} floor imports only the engine floors below it (${FLOORS.slice(0, level).join(", ") || "none"}).`,
          },
        ],
      },
    ],
  },
}));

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
  ...floorRules,
  {
    // The review panes read the workspace's state through what the workspace hands them.
    files: ["app/ui/review/**/*.ts"],
    rules: {
      "no-restricted-imports": [
        "error",
        { patterns: [{ group: ["../workspace/*"], message: "Review panes take what they need injected." }] },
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
