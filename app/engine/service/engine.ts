// The conversion engine assembled from its own modules: what the worker and the in-thread
// client run.
import { extractPages, loadDoc, resetSharedPdfWorker, warmCropHelper, warmPdf } from "../extract/index";
import { coverageReport, snapshotSource } from "../layout/coverage";
import { detectTableRects } from "../layout/table-inference";
import { buildMarkdown } from "../markdown/build-markdown";
import { reconcileDeadImageLinks } from "../markdown/dead-image-links";
import { assessStruct } from "../markdown/struct-assess";
import { buildFromStruct } from "../markdown/struct-walk";
import { ocrScanPages } from "./ocr-scan";
import { createRunner } from "./runner";
import { SERVICE_PARAMS } from "./params";

const engine = createRunner({
  loadDoc,
  extractPages: (doc, count, options) => extractPages(doc, count, { ...options, textTables: detectTableRects }),
  resetPdfWorker: resetSharedPdfWorker,
  warmPdf,
  warmImageHelpers: warmCropHelper,
  ocrScanPages,
  snapshotSource,
  coverageReport,
  buildMarkdown,
  assessStruct,
  buildFromStruct,
  reconcileDeadImageLinks,
  hasOffscreenCanvas: () => typeof OffscreenCanvas !== "undefined",
  pageTimeLimitMs: SERVICE_PARAMS.pageTimeLimitMs,
  now: () => Date.now(),
});

export const { runConvert, runDetect, prewarm, convertWithTrace } = engine;
