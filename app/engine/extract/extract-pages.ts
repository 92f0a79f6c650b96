// Turns an open document into one page record per page, running the per-page steps in a
// fixed order. Every step after the text content runs under its own guard: a failure leaves
// that step's fields as they were and the page goes on.
import type { PDFDocumentProxy, PDFPageProxy, PageViewport } from "pdfjs-dist";
import { readAnnotations } from "./annotations";
import { applyFontFlags } from "./font-flags";
import { budgetAllows, createImageBudget, openBudgetLedger, type BudgetLedger } from "./image-budget";
import { extractRasterImages, extractVectorFigures, mayWantRender } from "./image-export";
import { createPageRender, createRenderCanvases, type RenderCanvases } from "./crop-render";
import { helperPageRender, openCropHelper, type CropHelperDoc } from "./crop-render-helper";
import { respaceLetterSpacedRuns, scanLetterSpacedRuns } from "./letter-spacing";
import { closeSpreadPageItems } from "./spread-text";
import { scanPageOperators } from "./operator-scans";
import type { Matrix, OperatorList } from "./operator-geometry";
import { getPdfjs } from "./pdfjs";
import { readStructRuns } from "./struct-tree";
import { recoverSymbolGlyphs } from "./symbol-glyphs";
import { buildTextItems } from "./text-items";
import type {
  ExtractOptions,
  ExtractResult,
  ImageBudget,
  ImageEntry,
  MathCarrier,
  PageRecord,
  StructNode,
  ImageStepInput,
} from "./types";
import { appendAll } from "../shared/geometry";
import { turnSidewaysPage } from "./sideways-pages";

export const DEFAULT_PAGE_LIMIT = 40;
export const DEFAULT_MAX_IMAGE_EDGE = 2200;
/** How many pages the text path may run ahead of the figure steps. */
export const FIGURE_LAG_PAGES = 3;

/**
 * Steps that live in modules of their own: figure export and the tagged structure. A step left
 * unset keeps its fields as a failed step leaves them (`images` absent, `struct` null, no
 * `carriers`); tests may swap one.
 */
export interface PageSteps {
  extractRasterImages?(input: ImageStepInput): Promise<ImageEntry[]>;
  extractVectorFigures?(input: ImageStepInput, raster: readonly ImageEntry[]): Promise<ImageEntry[]>;
  readStructRuns?(
    page: PDFPageProxy,
    viewport: PageViewport,
  ): Promise<{ root: StructNode | null; carriers?: MathCarrier[] }>;
}

export const pageSteps: PageSteps = { extractRasterImages, extractVectorFigures, readStructRuns };

async function guard<T>(step: () => Promise<T> | T): Promise<T | undefined> {
  try {
    return await step();
  } catch {
    return undefined;
  }
}

/** A page's figures in the making. */
interface PageFigures {
  /** Settles once the page's budget decisions are all taken: the next page's steps may start. */
  decided: Promise<void>;
  entries: Promise<ImageEntry[] | undefined>;
}

function figures(
  input: ImageStepInput,
  canvases: RenderCanvases,
  helper: CropHelperDoc | null,
  ledger: BudgetLedger,
): PageFigures {
  let decide!: () => void;
  const decided = new Promise<void>((resolve) => (decide = resolve));
  // The images the steps leave in the making are those deferred until the page's decisions end.
  let made: Promise<void> | undefined;
  const settle = () => {
    made ??= ledger.made();
    decide();
  };
  const entries = (async () => {
    const { extractRasterImages, extractVectorFigures } = pageSteps;
    if (!extractRasterImages) {
      settle();
      return undefined;
    }
    // One render of the page serves the crops of both steps; with a helper it is drawn there.
    const local = createPageRender(input.page, input.viewport, input.maxImageEdge, canvases);
    const pageRender = helper ? helperPageRender(helper, input.pageNumber, local) : local;
    const shared = { ...input, pageRender };
    try {
      const raster = await guard(() => extractRasterImages(shared));
      if (!extractVectorFigures || !budgetAllows(input.budget)) return raster;
      // Crops whose turn comes beside images still in the making take the page's last decision:
      // the next page need not wait for their pixels.
      const turn = ledger.nextTurn();
      void turn.ticket.then((t) => {
        if (!t.exact) settle();
      });
      let vector: ImageEntry[] | undefined;
      try {
        vector = await guard(() => extractVectorFigures(shared, raster ?? []));
      } finally {
        turn.stop();
      }
      if (!vector?.length) return raster;
      return [...(raster ?? []), ...vector];
    } finally {
      pageRender.release();
      settle();
    }
  })();
  return {
    decided,
    entries: entries.then(async (list) => {
      await made;
      return list;
    }),
  };
}

/**
 * A page's figures, their steps run after the budget decisions of the page before it, so that
 * the budget is decided in page order; the work those decisions pay for may still go on.
 */
type FigureQueue = (input: ImageStepInput) => Promise<ImageEntry[] | undefined>;

function figureQueue(
  canvases: RenderCanvases,
  helper: Promise<CropHelperDoc | null>,
  ledger: BudgetLedger,
): FigureQueue {
  let last: Promise<unknown> = Promise.resolve();
  return (input) => {
    const page = last.then(async () => figures(input, canvases, await helper, ledger));
    last = page.then((f) => f.decided);
    return page.then((f) => f.entries);
  };
}

/** A page's first library reads: the page, its text content and its operator list (absent when it failed). */
interface PageReads {
  page: PDFPageProxy;
  content: Awaited<ReturnType<PDFPageProxy["getTextContent"]>>;
  opList: OperatorList | undefined;
}

/**
 * Page `n`'s first reads, asked for while the page before it is worked on: the library's worker
 * parses the page meanwhile instead of waiting for this thread. `listed` sees the operator list as
 * soon as it comes. A page or text content that cannot be had fails at the page's turn.
 */
function readPage(
  doc: PDFDocumentProxy,
  n: number,
  listed: (n: number, page: PDFPageProxy, opList: OperatorList) => void,
): Promise<PageReads> {
  const page = doc.getPage(n);
  const content = page.then((p) => p.getTextContent());
  const opList = page.then((p) =>
    guard(async () => {
      const list = (await p.getOperatorList()) as OperatorList;
      listed(n, p, list);
      return list;
    }),
  );
  const reads = Promise.all([page, content, opList]).then(([page, content, opList]) => ({ page, content, opList }));
  reads.catch(() => undefined);
  return reads;
}

/**
 * The page's record and, when images are asked for, its figures still in the making: renders and
 * PNG encoding go on while the text of the following pages is read.
 */
async function extractPage(
  { page, content, opList }: PageReads,
  pageNumber: number,
  budget: ImageBudget,
  options: ExtractOptions,
  queue: FigureQueue,
): Promise<{ record: PageRecord; images?: Promise<ImageEntry[] | undefined> }> {
  const viewport = page.getViewport({ scale: 1 });
  const vt = viewport.transform as Matrix;
  const { width, height } = viewport;

  const built = buildTextItems(content.items, vt);
  let items = built.items;

  const images = options.images
    ? queue({
        page,
        viewport,
        pageNumber,
        items: [...items],
        budget,
        maxImageEdge: options.maxImageEdge ?? DEFAULT_MAX_IMAGE_EDGE,
        ...(options.textTables ? { textTables: options.textTables } : {}),
      })
    : undefined;

  // Fonts reach the page's object store only with its operator list, so it is read before the
  // flags are; the library caches it for the scans below until cleanup.
  await guard(() => applyFontFlags(page, items, built.fontNames, content.styles, opList !== undefined));
  // A run made only of control characters has no text left.
  items = items.filter((it) => it.str !== "");

  await guard(async () => {
    const runs = await scanLetterSpacedRuns(page, viewport);
    if (runs.length > 0) respaceLetterSpacedRuns(items, runs);
  });
  const closed = await guard(() => closeSpreadPageItems(page, viewport, items));
  if (closed) items = closed;

  const symbols = await guard(() => recoverSymbolGlyphs(page, viewport));
  if (symbols) appendAll(items, symbols);

  const annotations = await guard(() => readAnnotations(page, height));
  if (annotations) appendAll(items, annotations.fieldItems);

  const { readStructRuns } = pageSteps;
  const structure = readStructRuns ? await guard(() => readStructRuns(page, viewport)) : undefined;

  const scans = opList
    ? await guard(async () =>
        scanPageOperators(opList, { width, height, viewportTransform: vt }, items, (await getPdfjs()).OPS),
      )
    : undefined;

  // Fields in the record's documented order (`images` joins after `items`); empty lists stay absent.
  const record: PageRecord = {
    index: pageNumber,
    width,
    height,
    items,
    ...(annotations?.links.length ? { links: annotations.links } : {}),
    struct: structure?.root ?? null,
    ...(structure?.carriers?.length ? { carriers: structure.carriers } : {}),
    hasTextInk: scans?.hasTextInk ?? false,
    ...(scans?.bgRects ? { bgRects: scans.bgRects } : {}),
    ...(scans?.bulletMarks ? { bulletMarks: scans.bulletMarks } : {}),
    ...(scans?.ruleSegs ? { ruleSegs: scans.ruleSegs } : {}),
    ...(scans?.figureInk ? { figureInk: scans.figureInk } : {}),
    ...(built.verticalItems.length ? { verticalItems: built.verticalItems } : {}),
    ...(scans?.clippedRuns ? { clippedRuns: scans.clippedRuns } : {}),
  };
  return images ? { record, images } : { record };
}

function withImages(record: PageRecord, images: ImageEntry[] | undefined): PageRecord {
  if (!images) return record;
  const { index, width, height, items, ...rest } = record;
  return { index, width, height, items, images, ...rest };
}

/**
 * Pages 1 to min(page count, `pageLimit`), one after another. Fails only when a page or its
 * text content cannot be obtained, with the library's error.
 */
export async function extractPages(
  doc: PDFDocumentProxy,
  pageLimit: number = DEFAULT_PAGE_LIMIT,
  options: ExtractOptions = {},
): Promise<ExtractResult> {
  const budget = createImageBudget(options);
  const ledger = openBudgetLedger(budget);
  // The pages' renders pass one canvas on; it goes once every page is done.
  const canvases = createRenderCanvases();
  // A call that may make no image (OCR reads only the images' rects) needs no copy of the document.
  const helper = options.images && budgetAllows(budget) ? openCropHelper(doc).catch(() => null) : Promise.resolve(null);
  const queue = figureQueue(canvases, helper, ledger);
  // The crop helper reads ahead the pages whose figures may want a render.
  const listed = (n: number, page: PDFPageProxy, opList: OperatorList) => {
    if (options.images && mayWantRender(opList, page.getViewport({ scale: 1 }).transform as Matrix)) {
      void helper.then((h) => h?.prepare(n));
    }
  };
  const count = Math.min(doc.numPages, pageLimit);
  const pages: Array<Promise<PageRecord>> = [];
  let next = count > 0 ? readPage(doc, 1, listed) : undefined;
  try {
    for (let n = 1; n <= count; n++) {
      const ahead = next!;
      next = n < count ? readPage(doc, n + 1, listed) : undefined;
      // Each page waiting for its figures holds its decoded images: the text runs only so far ahead.
      if (pages.length >= FIGURE_LAG_PAGES) await pages[pages.length - FIGURE_LAG_PAGES];
      const reads = await ahead;
      const { page } = reads;
      const { record, images } = await extractPage(reads, n, budget, options, queue);
      // The page's stored objects (its images) are released only once its figures are made.
      const done = (images ?? Promise.resolve(undefined)).then(async (entries) => {
        await guard(() => page.cleanup());
        const full = withImages(record, entries);
        turnSidewaysPage(full);
        return full;
      });
      pages.push(done);
      if (!images) await done;
      options.onPage?.(n, count);
    }
    return { pages: await Promise.all(pages), imagesDroppedForBudget: budget.dropped };
  } finally {
    canvases.release();
    void helper.then((h) => h?.close());
  }
}
