// Run by coverage.bench.mjs as `node --expose-gc coverage-memory.mjs PAGES`: prints how much the
// process grew while the coverage check ran over the generated document of PAGES pages, beyond
// the input (source items and Markdown), as JSON. Growth is read from the resident size right
// after the check, before any collection could give memory back.
import { importTs } from "../tools/lib/engine.mjs";
import { syntheticDocument } from "./coverage.bench.mjs";

const MIB = 1024 * 1024;
const pages = Number(process.argv[2]);
const cov = await importTs("app/engine/layout/coverage.ts");
const warm = syntheticDocument(5);
cov.coverageReport(warm.source, warm.markdown);
const { source, markdown } = syntheticDocument(pages);
globalThis.gc();
globalThis.gc();
const before = process.memoryUsage();
const report = cov.coverageReport(source, markdown);
const after = process.memoryUsage();
const grew = (k) => Math.max(0, after[k] - before[k]);
const mib = (grew("rss") || grew("heapUsed") + grew("arrayBuffers")) / MIB;
process.stdout.write(JSON.stringify({ mib, counted: report.counted }) + "\n");
