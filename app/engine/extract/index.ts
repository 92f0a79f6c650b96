// Page extraction: what the rest of the engine uses.
export { loadDoc, warmPdf, renderPage, resetSharedPdfWorker, sharedPdfWorker, withPasswordRetry } from "./load-doc";
export { PdfPasswordIncorrectError, PdfPasswordRequiredError } from "./password-errors";
export { createCanvasFactory } from "./canvas-factory";
export { extractPages, pageSteps, DEFAULT_PAGE_LIMIT, DEFAULT_MAX_IMAGE_EDGE } from "./extract-pages";
export { createImageBudget, budgetAllows, DEFAULT_MAX_IMAGE_BYTES } from "./image-budget";
export { warmCropHelper } from "./crop-render-helper";
export type { PageSteps } from "./extract-pages";
export {
  BOLD_FONT_RE,
  ITALIC_FONT_RE,
  MONO_FONT_RE,
  SYMBOL_FONT_TABLES,
  symbolTableForFont,
  remapSymbolText,
  stripControlChars,
} from "./font-flags";
export { readStructRuns, assembleMcidRuns, normalizeStructTree, extractCarriers } from "./struct-tree";
export type { StructRun, MarkedContentText } from "./struct-tree";
export { getPdfjs, usePdfjs, STANDARD_FONT_PATH } from "./pdfjs";
export type { Pdfjs } from "./pdfjs";
export type * from "./types";
