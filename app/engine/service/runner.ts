// The conversion engine's one operation: PDF bytes and options in, a ConversionResult out, in
// eight steps: opening, extraction, the difficulty rating, OCR, the tagged or the heuristic
// assembly path, dead image links, the result records and the document's release, with progress
// along the way.
import type { PDFDocumentProxy } from "pdfjs-dist";
import type { ExtractOptions, ExtractResult, ImageEntry, MathCarrier, PageRecord } from "../extract/types";
import type {
  AssemblyResult,
  AssemblyStats,
  MarkdownBlock,
  ReconcileOutcome,
  StructAssessment,
  StructPage,
} from "../markdown/types";
import type { CoverageSummary, SourceTextItem } from "../layout/coverage";
import { difficultyFromPages } from "./difficulty";
import { extractWithTimeLimit, openDocument, type TimedExtraction } from "./document-reading";
import type { OcrScanOutcome, OcrScanOptions } from "./ocr-scan";
import { ownViewRect } from "./page-turns";
import type {
  ConversionResult,
  ConversionStats,
  ConvertOptions,
  DifficultyReport,
  ImageAsset,
  PhaseShare,
  ProgressCallback,
  ProgressEvent,
  ProgressPhase,
  ResultBlock,
} from "./types";
import type { Rect } from "../shared/geometry";
import { SERVICE_PARAMS } from "./params";
import { WHITE_SPACE_RUN_RE } from "../shared/patterns";

export const DEFAULT_MAX_PAGES = 2000;
export const STRUCT_COVERAGE_MIN = 0.95;
/** A heuristic twin with this many footnote definitions, and more than the tagged result, replaces one with few tables. */
export const FOOTNOTE_RICH_MIN = 2;
const FOOTNOTE_DEFINITION_RE = /^\[\^[^\]]+\]:/gm;
const IMAGE_LINK_RE = /!\[[^\]]*\]\([^)]*\)/g;

const CONFIDENCE: Record<string, number> = { table: 0.8, formula: 0.6, image: 0.9, heading: 0.92 };
const DEFAULT_CONFIDENCE = 0.95;

/**
 * The phases in the order they run. Extraction moves through its share page by page and the
 * OCR step through its own, which it reports itself; the others report their start alone.
 */
export const PROGRESS_SHARES: readonly PhaseShare[] = [
  { phase: "load", from: 0.04, to: 0.04 },
  { phase: "extract", from: 0.06, to: 0.75 },
  { phase: "analyze", from: 0.8, to: 0.8 },
  // The OCR step reports inside this share itself, from the same two entries.
  {
    phase: "ocr",
    from: SERVICE_PARAMS.ocrProgressFrom,
    to: SERVICE_PARAMS.ocrProgressFrom + SERVICE_PARAMS.ocrProgressSpan,
  },
  { phase: "build", from: 0.88, to: 0.88 },
  { phase: "done", from: 1, to: 1 },
];

/** Everything the runner calls; the defaults are the engine's own modules. */
export interface RunnerDeps {
  loadDoc: (bytes: ArrayBuffer | Uint8Array, password?: string) => Promise<PDFDocumentProxy>;
  extractPages: (
    doc: PDFDocumentProxy,
    count: number,
    options: ExtractOptions,
  ) => Promise<{ pages: PageRecord[]; imagesDroppedForBudget: number }>;
  /** ends a stuck parsing worker */
  resetPdfWorker: () => void;
  warmPdf: () => Promise<void>;
  /** starts the threads that make images, so that the first figure need not wait for them */
  warmImageHelpers: () => void;
  ocrScanPages: (
    doc: PDFDocumentProxy,
    pages: PageRecord[],
    pageNumbers: readonly number[],
    options: OcrScanOptions,
    onProgress?: ProgressCallback,
    partialMarkdown?: () => string | undefined,
  ) => Promise<OcrScanOutcome>;
  snapshotSource: (pages: readonly PageRecord[]) => SourceTextItem[];
  coverageReport: (source: readonly SourceTextItem[], markdown: string) => Pick<CoverageSummary, "ratio">;
  buildMarkdown: (pages: PageRecord[]) => AssemblyResult;
  assessStruct: (pages: readonly StructPage[]) => StructAssessment;
  buildFromStruct: (
    pages: readonly StructPage[],
    carriersByPage: ReadonlyMap<number, MathCarrier[]>,
    imagesByPage: ReadonlyMap<number, { id: string; rect: Rect }[]>,
    pagesByNumber: ReadonlyMap<number, PageRecord>,
  ) => AssemblyResult;
  reconcileDeadImageLinks: (
    markdown: string,
    blocks: MarkdownBlock[],
    isDead: (block: MarkdownBlock) => boolean,
  ) => ReconcileOutcome;
  hasOffscreenCanvas: () => boolean;
  pageTimeLimitMs: number;
  now: () => number;
}

/** What a conversion found on its way, for the developer tools. */
export interface ConversionTrace {
  path: "tagged" | "heuristic";
  /** the tagged assessment's reason */
  structReason: string;
  /** why a usable tagged result was replaced */
  fallback?: "coverage" | "footnotes";
}

function toResultBlock(b: MarkdownBlock, page: PageRecord | undefined): ResultBlock {
  return {
    type: b.type,
    md: b.md,
    page: b.page,
    bbox: ownViewRect(b.rect, page),
    ...(b.widthRatio !== undefined ? { widthRatio: b.widthRatio } : {}),
    ...(typeof b.lineStart === "number" ? { line: b.lineStart } : {}),
    confidence: CONFIDENCE[b.type] ?? DEFAULT_CONFIDENCE,
  };
}

function toAsset(
  entry: ImageEntry,
  page: PageRecord,
  path: string | undefined,
  caption: string | undefined,
): ImageAsset {
  return {
    id: entry.id,
    type: "image",
    page: page.index,
    ...(path !== undefined ? { path } : {}),
    ...(entry.data ? { blob: entry.data, ...(entry.mime ? { mime: entry.mime } : {}) } : {}),
    bbox: ownViewRect(entry.rect, page),
    ...(caption !== undefined ? { caption } : {}),
  };
}

function buildAssets(pages: readonly PageRecord[], blocks: readonly MarkdownBlock[], tagged: boolean): ImageAsset[] {
  const paths = new Map<string, string>();
  const captions = new Map<string, string | undefined>();
  for (const b of blocks) {
    if (b.type === "image" && b.assetId && b.assetPath) paths.set(b.assetId, b.assetPath);
    if (b.assetId && !captions.has(b.assetId)) captions.set(b.assetId, b.caption);
  }
  const assets: ImageAsset[] = [];
  for (const page of pages) {
    for (const entry of page.images ?? []) {
      if (tagged && !paths.has(entry.id)) continue;
      assets.push(toAsset(entry, page, paths.get(entry.id), captions.get(entry.id)));
    }
  }
  return assets;
}

function pageList(pages: readonly number[]): string {
  return pages.join(", ");
}

function warningsFor(o: {
  applied: readonly number[];
  needsOcr: readonly number[];
  ocrRan: boolean;
  timedOut: readonly number[];
  unreadableScript: readonly number[];
  pagesConverted: number;
  markdown: string;
  droppedForBudget: number;
  converted: number;
  numPages: number;
}): string[] {
  const w: string[] = [];
  if (o.applied.length > 0) {
    w.push(
      `Recovered text from ${o.applied.length} scanned page(s) using in-browser OCR (page ${pageList(o.applied)}).`,
    );
  }
  const bare = o.markdown.replace(IMAGE_LINK_RE, "").replace(WHITE_SPACE_RUN_RE, "");
  if (o.pagesConverted > 0 && bare === "" && o.needsOcr.length === 0) {
    w.push(
      "No readable text could be extracted from this document. It may use embedded fonts without a Unicode mapping (e.g. Type 3 fonts) or be image-only. Try a different export of the file.",
    );
  }
  if (o.needsOcr.length > 0) {
    // A pass without OCR has not tried yet; it must not say that OCR failed.
    w.push(
      o.ocrRan
        ? `Page(s) ${pageList(o.needsOcr)} are scanned / image-only; in-browser OCR could not recover readable text.`
        : `Page(s) ${pageList(o.needsOcr)} are scanned / image-only; in-browser OCR was not run on them.`,
    );
  }
  if (o.unreadableScript.length > 0) {
    w.push(
      `Page(s) ${pageList(o.unreadableScript)} seem to be in a script the OCR models cannot read; their page images were kept.`,
    );
  }
  if (o.timedOut.length > 0) {
    w.push(
      `OCR of page(s) ${pageList(o.timedOut)} stopped at the time limit of ${SERVICE_PARAMS.pageTimeLimitMs / 1000} s per page; their page images were kept.`,
    );
  }
  if (o.droppedForBudget > 0) {
    w.push(
      `${o.droppedForBudget} image(s) were kept as in-place placeholders to stay within the in-browser memory budget; the rest of the document converted in full.`,
    );
  }
  if (o.numPages > o.converted) {
    w.push(`Only the first ${o.converted} of ${o.numPages} pages were converted (page cap).`);
  }
  return w;
}

/** Layout analysis marks and prunes what it is given: the partial Markdown works on copies. */
function partialMarkdownOf(pages: readonly PageRecord[], build: RunnerDeps["buildMarkdown"]): () => string {
  return () => build(pages.map((p) => ({ ...p, items: [...p.items] }))).markdown;
}

/** What the OCR step settled; `ran` is whether it was tried at all. */
interface OcrSettlement {
  ran: boolean;
  applied: number[];
  blank: number[];
  engineError: boolean;
  timedOut: number[];
  unreadableScript: number[];
}

/** The assembled Markdown and blocks once dead image links are gone, with the images left. */
interface LiveAssembly {
  markdown: string;
  blocks: MarkdownBlock[];
  images: number;
}

interface TracedConversion {
  result: ConversionResult;
  trace: ConversionTrace;
}

function shareOf(phase: ProgressPhase): PhaseShare {
  const share = PROGRESS_SHARES.find((s) => s.phase === phase);
  if (!share) throw new Error(`No progress share for the ${phase} phase.`);
  return share;
}

/** Progress as the shares table places it; nothing is sent without a callback. */
function progressReporter(onProgress: ProgressCallback | undefined) {
  type Detail = Omit<ProgressEvent, "phase" | "progress">;
  return {
    /** for a step that reports inside its own share */
    onProgress,
    start(phase: ProgressPhase, detail: Detail = {}): void {
      onProgress?.({ phase, progress: shareOf(phase).from, ...detail });
    },
    /** `done` of `total` units of the phase's share behind it */
    through(phase: ProgressPhase, done: number, total: number, detail: Detail = {}): void {
      const { from, to } = shareOf(phase);
      onProgress?.({ phase, progress: from + (done / total) * (to - from), ...detail });
    },
  };
}

type Progress = ReturnType<typeof progressReporter>;

/** The first `count` pages, extraction moving through its share page by page. */
function extractPagesOf(
  doc: PDFDocumentProxy,
  count: number,
  options: ConvertOptions,
  timing: TimedExtraction,
  progress: Progress,
): Promise<ExtractResult> {
  progress.start("extract", { page: 0, totalPages: count });
  const extractOptions: ExtractOptions = {
    images: options.extractImages ?? true,
    ...(options.maxImages !== undefined && options.maxImages !== null ? { maxImages: options.maxImages } : {}),
    ...(options.maxImageBytes !== undefined ? { maxImageBytes: options.maxImageBytes } : {}),
    ...(options.maxImageEdge !== undefined ? { maxImageEdge: options.maxImageEdge } : {}),
    onPage: (i, total) => progress.through("extract", i, total, { page: i, totalPages: total }),
  };
  return extractWithTimeLimit(doc, count, extractOptions, timing);
}

/** OCR of the pages rated scanned or garbled; a failure of the whole step counts as the engine's. */
async function ocrPagesNeedingIt(
  deps: RunnerDeps,
  doc: PDFDocumentProxy,
  pages: PageRecord[],
  needsOcrPages: readonly number[],
  options: ConvertOptions,
  onProgress: ProgressCallback | undefined,
): Promise<OcrSettlement> {
  const ran = options.ocr !== false && needsOcrPages.length > 0;
  const none = { applied: [], blank: [], timedOut: [], unreadableScript: [] };
  if (!ran) return { ran, ...none, engineError: false };
  const partial = onProgress ? partialMarkdownOf(pages, deps.buildMarkdown) : undefined;
  try {
    const outcome = await deps.ocrScanPages(
      doc,
      pages,
      needsOcrPages,
      options.ocrMaxPages !== undefined ? { ocrMaxPages: options.ocrMaxPages } : {},
      onProgress,
      partial,
    );
    const { applied, blank, engineError, timedOut = [], unreadableScript = [] } = outcome;
    return { ran, applied, blank, engineError, timedOut, unreadableScript };
  } catch {
    return { ran, ...none, engineError: true };
  }
}

/** The tagged result where the tree is usable and keeps the text, else the heuristic one. */
function chooseAssembly(deps: RunnerDeps, pages: PageRecord[]): { result: AssemblyResult; trace: ConversionTrace } {
  const structPages: StructPage[] = pages.map((p) => ({ index: p.index, root: p.struct }));
  const carriers = new Map<number, MathCarrier[]>();
  const images = new Map<number, { id: string; rect: Rect }[]>();
  for (const p of pages) {
    if (p.carriers?.length) carriers.set(p.index, p.carriers);
    if (p.images?.length)
      images.set(
        p.index,
        p.images.map((i) => ({ id: i.id, rect: i.rect })),
      );
  }
  const byNumber = new Map(pages.map((p) => [p.index, p]));
  const source = deps.snapshotSource(pages);

  const verdict = deps.assessStruct(structPages);
  const reason = { structReason: verdict.reason };
  if (!verdict.usable) return { result: deps.buildMarkdown(pages), trace: { path: "heuristic", ...reason } };
  const tagged = deps.buildFromStruct(structPages, carriers, images, byNumber);
  const lowCoverage = deps.coverageReport(source, tagged.markdown).ratio < STRUCT_COVERAGE_MIN;
  let heuristic: AssemblyResult | undefined;
  let footnoteRich = false;
  if (!lowCoverage && tagged.stats.tables <= 1) {
    heuristic = deps.buildMarkdown(pages);
    // The twin wins on its notes only when the tagged result found fewer of them.
    const notes = heuristic.markdown.match(FOOTNOTE_DEFINITION_RE)?.length ?? 0;
    footnoteRich = notes >= FOOTNOTE_RICH_MIN && notes > (tagged.markdown.match(FOOTNOTE_DEFINITION_RE)?.length ?? 0);
  }
  if (lowCoverage || footnoteRich) {
    return {
      result: heuristic ?? deps.buildMarkdown(pages),
      trace: { path: "heuristic", ...reason, fallback: lowCoverage ? "coverage" : "footnotes" },
    };
  }
  return { result: tagged, trace: { path: "tagged", ...reason } };
}

/**
 * Links to images that could not be exported go, and the image count with them. Where
 * there are no offscreen canvases no image was exported, and every link stays.
 */
function dropDeadImageLinks(deps: RunnerDeps, pages: readonly PageRecord[], assembly: AssemblyResult): LiveAssembly {
  const { markdown, blocks } = assembly;
  const images = assembly.stats.images;
  if (!deps.hasOffscreenCanvas()) return { markdown, blocks, images };
  const entries = new Map<string, ImageEntry>();
  for (const p of pages) for (const e of p.images ?? []) entries.set(e.id, e);
  const isDeadImageBlock = (b: MarkdownBlock): boolean => {
    if (b.type !== "image" || !b.assetId) return false;
    const e = entries.get(b.assetId);
    return e !== undefined && !e.data && !e.droppedForBudget;
  };
  const outcome = deps.reconcileDeadImageLinks(markdown, blocks, isDeadImageBlock);
  const gone = outcome.removed + outcome.demoted;
  return { markdown: outcome.markdown, blocks: outcome.blocks, images: gone > 0 ? Math.max(0, images - gone) : images };
}

/** Blocks and assets in the pages' own view, the rating left after OCR, warnings and stats. */
function resultRecords(o: {
  pages: readonly PageRecord[];
  extraction: ExtractResult;
  numPages: number;
  count: number;
  difficulty: DifficultyReport;
  ocr: OcrSettlement;
  stats: AssemblyStats;
  live: LiveAssembly;
  trace: ConversionTrace;
  elapsedMs: number;
}): ConversionResult {
  const { pages, ocr, live, stats: s } = o;
  const byIndex = new Map(pages.map((p) => [p.index, p]));
  const settled = new Set([...ocr.applied, ...ocr.blank]);
  const difficulty: DifficultyReport = {
    ...o.difficulty,
    needsOcrPages: o.difficulty.needsOcrPages.filter((p) => !settled.has(p)),
  };
  const warnings = warningsFor({
    applied: ocr.applied,
    needsOcr: difficulty.needsOcrPages,
    ocrRan: ocr.ran,
    timedOut: ocr.timedOut,
    unreadableScript: ocr.unreadableScript,
    pagesConverted: s.pages,
    markdown: live.markdown,
    droppedForBudget: o.extraction.imagesDroppedForBudget,
    converted: o.count,
    numPages: o.numPages,
  });
  const stats: ConversionStats = {
    pages: s.pages,
    totalPages: o.numPages,
    headings: s.headings,
    tables: s.tables,
    lists: s.lists,
    paras: s.paras,
    formulas: s.formulas,
    images: live.images,
    chars: s.chars,
    emptyPages: s.emptyPages,
    ...(ocr.applied.length > 0 ? { ocrPages: [...ocr.applied] } : {}),
    elapsedMs: o.elapsedMs,
  };
  return {
    markdown: live.markdown,
    blocks: live.blocks.map((b) => toResultBlock(b, byIndex.get(b.page))),
    assets: buildAssets(pages, live.blocks, o.trace.path === "tagged"),
    stats,
    warnings,
    difficulty,
    ...(ocr.ran && ocr.engineError ? { ocrEngineError: true as const } : {}),
  };
}

export function createRunner(deps: RunnerDeps) {
  const timing: TimedExtraction = {
    extract: deps.extractPages,
    abandon: deps.resetPdfWorker,
    limitMs: deps.pageTimeLimitMs,
  };

  async function convertWithTrace(
    bytes: ArrayBuffer | Uint8Array,
    options: ConvertOptions = {},
    onProgress?: ProgressCallback,
  ): Promise<TracedConversion> {
    const started = deps.now();
    const progress = progressReporter(onProgress);
    // The image helpers start beside the document's loading.
    if ((options.extractImages ?? true) && options.maxImages !== 0) deps.warmImageHelpers();
    // Step 1: open the document.
    progress.start("load");
    const doc = await openDocument(deps.loadDoc, bytes, options.password);
    let converted: TracedConversion;
    try {
      converted = await convertDocument(doc, options, progress, started);
    } finally {
      // Step 8: release the document whichever way the steps ended; the end is reported after.
      doc.destroy().catch(() => undefined);
    }
    progress.start("done");
    return converted;
  }

  /** Steps 2 to 7, over the open document. */
  async function convertDocument(
    doc: PDFDocumentProxy,
    options: ConvertOptions,
    progress: Progress,
    started: number,
  ): Promise<TracedConversion> {
    const numPages = doc.numPages;
    const count = Math.min(numPages, options.maxPages ?? DEFAULT_MAX_PAGES);
    // Step 2: extraction of the pages within the cap.
    const extraction = await extractPagesOf(doc, count, options, timing, progress);
    const { pages } = extraction;
    // Step 3: the difficulty rating.
    progress.start("analyze");
    const difficulty = difficultyFromPages(pages);
    // Step 4: OCR of the pages that need it.
    const ocr = await ocrPagesNeedingIt(deps, doc, pages, difficulty.needsOcrPages, options, progress.onProgress);
    // Step 5: the tagged or the heuristic assembly.
    progress.start("build");
    const { result: assembly, trace } = chooseAssembly(deps, pages);
    // Step 6: dead image links.
    const live = dropDeadImageLinks(deps, pages, assembly);
    // Step 7: the result records.
    const result = resultRecords({
      pages,
      extraction,
      numPages,
      count,
      difficulty,
      ocr,
      stats: assembly.stats,
      live,
      trace,
      elapsedMs: deps.now() - started,
    });
    return { result, trace };
  }

  async function runConvert(
    bytes: ArrayBuffer | Uint8Array,
    options: ConvertOptions = {},
    onProgress?: ProgressCallback,
  ): Promise<ConversionResult> {
    return (await convertWithTrace(bytes, options, onProgress)).result;
  }

  async function runDetect(
    bytes: ArrayBuffer | Uint8Array,
    count: number = SERVICE_PARAMS.detectMaxPages,
  ): Promise<DifficultyReport> {
    const doc = await openDocument(deps.loadDoc, bytes);
    try {
      const n = Math.min(doc.numPages, count);
      const { pages } = await extractWithTimeLimit(doc, n, { images: true, maxImages: 0 }, timing);
      return difficultyFromPages(pages);
    } finally {
      doc.destroy().catch(() => undefined);
    }
  }

  async function prewarm(): Promise<void> {
    deps.warmImageHelpers();
    await deps.warmPdf();
  }

  return { runConvert, convertWithTrace, runDetect, prewarm };
}

export type Runner = ReturnType<typeof createRunner>;
