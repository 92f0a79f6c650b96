#!/usr/bin/env node
// Runs the browser test files with node's test runner: every one, or those named on the command
// line; exits 0 when there are none yet.
import { readdirSync } from "node:fs";
import { spawnSync } from "node:child_process";
import { basename, dirname, join } from "node:path";
import { fileURLToPath } from "node:url";
import { makeFixtures } from "../fixtures/make-fixtures.mjs";
import { buildTestPages } from "./harness.mjs";

const here = dirname(fileURLToPath(import.meta.url));
const all = readdirSync(here).filter((f) => f.endsWith(".test.mjs"));
const asked = process.argv.slice(2).map((a) => basename(a));
const unknown = asked.filter((a) => !all.includes(a));
if (unknown.length > 0) {
  console.error(`browser: no such test file: ${unknown.join(", ")} (have: ${all.join(", ")})`);
  process.exit(2);
}
const files = (asked.length > 0 ? asked : all).map((f) => join(here, f));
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
