// The conversion engine's one operation: PDF bytes and options in, a ConversionResult out,
// through extraction, the difficulty rating, OCR, the tagged or the heuristic assembly path,
// dead image links and the result records, with progress along the way.
import type { PDFDocumentProxy } from "pdfjs-dist";
import type { ExtractOptions, ImageEntry, MathCarrier, PageRecord } from "../extract/types";
import type { AssemblyResult, MarkdownBlock, ReconcileOutcome, StructAssessment, StructPage } from "../markdown/types";
import type { CoverageSummary, SourceTextItem } from "../layout/coverage";
import { difficultyFromPages } from "./difficulty";
import { extractWithTimeLimit, openDocument } from "./document-reading";
import type { OcrScanOutcome, OcrScanOptions } from "./ocr-scan";
import { ownViewRect } from "./page-turns";
import type {
  ConversionResult,
  ConversionStats,
  ConvertOptions,
  DifficultyReport,
  ImageAsset,
  ProgressCallback,
  ProgressEvent,
  ResultBlock,
} from "./types";
import type { Rect } from "../shared/geometry";
import { SERVICE_PARAMS } from "./params";
import { WHITE_SPACE_RUN_RE } from "../shared/patterns";

export const DEFAULT_MAX_PAGES = 2000;
export const STRUCT_COVERAGE_MIN = 0.95;
/** A heuristic twin with this many footnote definitions replaces a tagged result with few tables. */
export const FOOTNOTE_RICH_MIN = 2;
const FOOTNOTE_DEFINITION_RE = /^\[\^[^\]]+\]:/gm;
const IMAGE_LINK_RE = /!\[[^\]]*\]\([^)]*\)/g;

const CONFIDENCE: Record<string, number> = { table: 0.8, formula: 0.6, image: 0.9, heading: 0.92 };
const DEFAULT_CONFIDENCE = 0.95;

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

export function createRunner(deps: RunnerDeps) {
  const timing = { extract: deps.extractPages, abandon: deps.resetPdfWorker, limitMs: deps.pageTimeLimitMs };

  function chooseAssembly(pages: PageRecord[]): { result: AssemblyResult; trace: ConversionTrace } {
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
      footnoteRich = (heuristic.markdown.match(FOOTNOTE_DEFINITION_RE)?.length ?? 0) >= FOOTNOTE_RICH_MIN;
    }
    if (lowCoverage || footnoteRich) {
      return {
        result: heuristic ?? deps.buildMarkdown(pages),
        trace: { path: "heuristic", ...reason, fallback: lowCoverage ? "coverage" : "footnotes" },
      };
    }
    return { result: tagged, trace: { path: "tagged", ...reason } };
  }

  async function convertWithTrace(
    bytes: ArrayBuffer | Uint8Array,
    options: ConvertOptions = {},
    onProgress?: ProgressCallback,
  ): Promise<{ result: ConversionResult; trace: ConversionTrace }> {
    const started = deps.now();
    const emit = (e: ProgressEvent): void => onProgress?.(e);
    emit({ phase: "load", progress: 0.04 });
    const doc = await openDocument(deps.loadDoc, bytes, options.password);
    try {
      const numPages = doc.numPages;
      const n = Math.min(numPages, options.maxPages ?? DEFAULT_MAX_PAGES);
      emit({ phase: "extract", progress: 0.06, page: 0, totalPages: n });
      const extractOptions: ExtractOptions = {
        images: options.extractImages ?? true,
        ...(options.maxImages !== undefined && options.maxImages !== null ? { maxImages: options.maxImages } : {}),
        ...(options.maxImageBytes !== undefined ? { maxImageBytes: options.maxImageBytes } : {}),
        ...(options.maxImageEdge !== undefined ? { maxImageEdge: options.maxImageEdge } : {}),
        onPage: (i, total) =>
          emit({ phase: "extract", progress: 0.06 + (i / total) * 0.69, page: i, totalPages: total }),
      };
      const { pages, imagesDroppedForBudget } = await extractWithTimeLimit(doc, n, extractOptions, timing);

      emit({ phase: "analyze", progress: 0.8 });
      const difficulty = difficultyFromPages(pages);

      let applied: number[] = [];
      let blank: number[] = [];
      let engineError = false;
      const ocrRan = options.ocr !== false && difficulty.needsOcrPages.length > 0;
      if (ocrRan) {
        const partial = onProgress ? partialMarkdownOf(pages, deps.buildMarkdown) : undefined;
        try {
          const outcome = await deps.ocrScanPages(
            doc,
            pages,
            difficulty.needsOcrPages,
            options.ocrMaxPages !== undefined ? { ocrMaxPages: options.ocrMaxPages } : {},
            onProgress,
            partial,
          );
          ({ applied, blank, engineError } = outcome);
        } catch {
          engineError = true;
        }
      }

      emit({ phase: "build", progress: 0.88 });
      const { result: assembly, trace } = chooseAssembly(pages);
      let { markdown, blocks } = assembly;
      const s = assembly.stats;
      let imagesCount = s.images;

      if (deps.hasOffscreenCanvas()) {
        const entries = new Map<string, ImageEntry>();
        for (const p of pages) for (const e of p.images ?? []) entries.set(e.id, e);
        const isDeadImageBlock = (b: MarkdownBlock): boolean => {
          if (b.type !== "image" || !b.assetId) return false;
          const e = entries.get(b.assetId);
          return e !== undefined && !e.data && !e.droppedForBudget;
        };
        const outcome = deps.reconcileDeadImageLinks(markdown, blocks, isDeadImageBlock);
        ({ markdown, blocks } = outcome);
        if (outcome.removed + outcome.demoted > 0) {
          imagesCount = Math.max(0, imagesCount - outcome.removed - outcome.demoted);
        }
      }

      const byIndex = new Map(pages.map((p) => [p.index, p]));
      const resultBlocks = blocks.map((b) => toResultBlock(b, byIndex.get(b.page)));
      const assets = buildAssets(pages, blocks, trace.path === "tagged");
      const settled = new Set([...applied, ...blank]);
      const report: DifficultyReport = {
        ...difficulty,
        needsOcrPages: difficulty.needsOcrPages.filter((p) => !settled.has(p)),
      };
      const warnings = warningsFor({
        applied,
        needsOcr: report.needsOcrPages,
        ocrRan,
        pagesConverted: s.pages,
        markdown,
        droppedForBudget: imagesDroppedForBudget,
        converted: n,
        numPages,
      });
      const stats: ConversionStats = {
        pages: s.pages,
        totalPages: numPages,
        headings: s.headings,
        tables: s.tables,
        lists: s.lists,
        paras: s.paras,
        formulas: s.formulas,
        images: imagesCount,
        chars: s.chars,
        emptyPages: s.emptyPages,
        ...(applied.length > 0 ? { ocrPages: [...applied] } : {}),
        elapsedMs: deps.now() - started,
      };
      const result: ConversionResult = {
        markdown,
        blocks: resultBlocks,
        assets,
        stats,
        warnings,
        difficulty: report,
        ...(ocrRan && engineError ? { ocrEngineError: true as const } : {}),
      };
      doc.destroy().catch(() => undefined);
      emit({ phase: "done", progress: 1 });
      return { result, trace };
    } catch (err) {
      doc.destroy().catch(() => undefined);
      throw err;
    }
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
    await deps.warmPdf();
  }

  return { runConvert, convertWithTrace, runDetect, prewarm };
}

export type Runner = ReturnType<typeof createRunner>;
