#!/usr/bin/env node
// Runs every browser test file with node's test runner; exits 0 when there are none yet.
import { readdirSync } from "node:fs";
import { spawnSync } from "node:child_process";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";
import { makeFixtures } from "../fixtures/make-fixtures.mjs";
import { buildTestPages } from "./harness.mjs";

const here = dirname(fileURLToPath(import.meta.url));
const files = readdirSync(here)
  .filter((f) => f.endsWith(".test.mjs"))
  .map((f) => join(here, f));
if (files.length === 0) {
  console.log("browser: no browser test files");
  process.exit(0);
}
await makeFixtures();
const build = buildTestPages();
if (build.status !== 0) {
  console.error(build.output);
  process.exit(1);
}
const r = spawnSync(process.execPath, ["--test", "--test-concurrency=2", ...files], {
  stdio: "inherit",
  env: { ...process.env, VLX_TEST_PAGES_BUILT: "1" },
});
process.exit(r.status ?? 1);
