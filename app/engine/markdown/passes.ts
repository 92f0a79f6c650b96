// The passes of `buildMarkdown` that live in modules of their own, gathered in one place so the
// assembly reads as its list of steps. A pass whose module is not written yet is a seam here: it
// leaves the lines and blocks as they are and writes no Markdown of its own.
import type { AssemblyContext, ClassifiedLine, EmissionState } from "./types";

export { placeFigures, prepareFigures } from "./figures";

/** Sparse tables: marks kinds and line flags. */
export function markSparseTables(_lines: ClassifiedLine[], _ctx: AssemblyContext): void {}

/** Ruled-grid tables: finished pipe tables on the first line of each grid. */
export function markRuledGridTables(_lines: ClassifiedLine[], _ctx: AssemblyContext): void {}

/** Runs of lines whose word starts line up become table lines. */
export function markAlignedWordStarts(_lines: ClassifiedLine[], _ctx: AssemblyContext): void {}

/** Two-cell lines of page 1 holding e-mail addresses become table lines. */
export function markAuthorBlocks(_lines: ClassifiedLine[], _ctx: AssemblyContext): void {}

/**
 * Takes header and data lines for the table at `lines[i]` from the end of the pending paragraph.
 * Changes `state`.
 */
export function pullTableHeaderLines(
  _lines: readonly ClassifiedLine[],
  _i: number,
  _state: EmissionState,
  _ctx: AssemblyContext,
): void {}

/**
 * Emits the run of table lines that starts at `lines[i]`; answers the index after the run.
 * Until table runs are built, a table line reads on as paragraph text. Changes `state`.
 */
export function emitTableRun(
  lines: readonly ClassifiedLine[],
  i: number,
  state: EmissionState,
  _ctx: AssemblyContext,
): number {
  state.pendingParagraph.push(lines[i].l);
  return i + 1;
}
