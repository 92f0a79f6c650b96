// The passes of `buildMarkdown` that live in modules of their own, gathered in one place so the
// assembly reads as its list of steps.

export { placeFigures, prepareFigures } from "./figures";
export { markAlignedWordStarts, markAuthorBlocks, markSparseTables } from "./sparse-tables";
export { markRuledGridTables } from "./ruled-tables";
export { emitTableRun, pullTableHeaderLines } from "./table-runs";
