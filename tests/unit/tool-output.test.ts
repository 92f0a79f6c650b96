// The developer tools write their whole output into a pipe, however long it is: a tool that
// exits right after writing cuts what the pipe has not taken yet (64 KiB on Linux).
import { spawn } from "node:child_process";
import { mkdtemp, readFile, rm, writeFile } from "node:fs/promises";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
// @ts-ignore plain ES module without types
import { writeTextDocument } from "../fixtures/gen/extract.mjs";

const PAGES = 30;
const SLOW_MS = 120_000;
const PIPE_BUFFER = 64 * 1024;

let dir = "";
let pdf = "";
let damaged = "";

beforeAll(async () => {
  dir = await mkdtemp(join(tmpdir(), "vlx-tools-"));
  pdf = join(dir, "long.pdf");
  await writeTextDocument(pdf, { pages: PAGES, lines: 50, columns: 2 });
  // A wrong cross-reference offset: the library warns, rebuilds the table and reads on.
  damaged = join(dir, "damaged.pdf");
  await writeTextDocument(damaged, { pages: 1, lines: 3 });
  const bytes = (await readFile(damaged, "latin1")).replace(/startxref\s+\d+/, "startxref\n99");
  await writeFile(damaged, bytes, "latin1");
}, SLOW_MS);

afterAll(async () => {
  await rm(dir, { recursive: true, force: true });
});

/** Runs a tool with its stdout on a pipe that is read slowly, as `| less` or a busy consumer does. */
function runPiped(args: string[]): Promise<{ code: number | null; out: string }> {
  return new Promise((resolve, reject) => {
    const child = spawn(process.execPath, args, { stdio: ["ignore", "pipe", "ignore"] });
    const chunks: Buffer[] = [];
    child.stdout.pause();
    setTimeout(() => child.stdout.resume(), 300);
    child.stdout.on("data", (c: Buffer) => chunks.push(c));
    child.on("error", reject);
    child.on("close", (code) => resolve({ code, out: Buffer.concat(chunks).toString("utf8") }));
  });
}

describe("developer tools into a pipe", () => {
  it.each([
    ["dump-pages", ["tools/dump-pages.mjs"], (out: string) => (JSON.parse(out) as { pages: unknown[] }).pages.length],
    [
      "page-lines",
      ["tools/page-lines.mjs"],
      (out: string) => out.split("\n").filter((l) => l.startsWith("=== page ")).length,
    ],
    ["page-lines --json", ["tools/page-lines.mjs", "--json"], (out: string) => (JSON.parse(out) as unknown[]).length],
  ])(
    "%s writes every page",
    async (_name, args, pagesIn) => {
      const { code, out } = await runPiped([...args, pdf]);
      expect(code).toBe(0);
      expect(Buffer.byteLength(out)).toBeGreaterThan(PIPE_BUFFER);
      expect(pagesIn(out)).toBe(PAGES);
    },
    SLOW_MS,
  );
});

describe("library warnings", () => {
  it.each([
    ["dump-pages", ["tools/dump-pages.mjs"], "{"],
    ["page-lines", ["tools/page-lines.mjs"], "=== page 1 ==="],
  ])(
    "%s keeps them off stdout",
    async (_name, args, first) => {
      const { code, out } = await runPiped([...args, damaged]);
      expect(code).toBe(0);
      expect(out.split("\n")[0]).toBe(first);
      expect(out).not.toMatch(/Warning/);
    },
    SLOW_MS,
  );
});
