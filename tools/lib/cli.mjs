// Argument handling shared by the developer tools: one PDF path, an optional --pages limit.
import { parseArgs } from "node:util";

/** Parses the tool's arguments; prints the usage and returns null when they don't fit. */
export function parseToolArgs(usage, options) {
  let parsed;
  try {
    parsed = parseArgs({ allowPositionals: true, options: { pages: { type: "string" }, ...options } });
  } catch (err) {
    console.error(`${err.message}\n${usage}`);
    return null;
  }
  const { values, positionals } = parsed;
  if (positionals.length !== 1) {
    console.error(usage);
    return null;
  }
  const limit = values.pages === undefined ? undefined : Number(values.pages);
  if (limit !== undefined && !(Number.isInteger(limit) && limit > 0)) {
    console.error(`--pages wants a positive whole number, not "${values.pages}"`);
    return null;
  }
  return { values, file: positionals[0], limit };
}

/**
 * Runs a tool's main function and ends with its status; an unexpected error ends with 1. The
 * status is set, not exited with: an exit right after a write cuts output still queued for a pipe.
 * The PDF library logs its warnings with console.log: they go to stderr, so that stdout holds the
 * tool's output alone.
 */
export function runMain(main) {
  console.log = (...args) => console.error(...args);
  main().then(
    (code) => {
      process.exitCode = code;
    },
    (err) => {
      console.error(err?.message ?? String(err));
      process.exitCode = 1;
    },
  );
}
