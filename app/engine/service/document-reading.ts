// Opening a document and reading its pages for the runner, so that every bad input ends in a
// clear error and a page that never finishes ends the conversion instead of hanging it.
import type { PDFDocumentProxy } from "pdfjs-dist";
import type { ExtractOptions, ExtractResult } from "../extract/types";

export const EMPTY_PDF_MESSAGE = "This PDF is empty (0 bytes).";
export const UNREADABLE_PDF_MESSAGE = "This PDF looks corrupted or is not a real PDF, so it could not be read.";

/** An engine failure with a code of its own; the code crosses the worker with the message. */
export class EngineError extends Error {
  constructor(
    readonly code: string,
    message: string,
    options?: { cause?: unknown },
  ) {
    super(message, options);
    this.name = "EngineError";
  }
}

export class PageTimeoutError extends EngineError {
  constructor(readonly page: number) {
    super("PAGE_TIMEOUT", `This PDF took too long to read (page ${page}).`);
  }
}

const PASSWORD_CODES = new Set(["PASSWORD_REQUIRED", "PASSWORD_INCORRECT"]);

/** Password errors and our own pass as they are; anything the library threw reading the file becomes one message. */
export function asReadFailure(err: unknown): Error {
  const code = (err as { code?: unknown } | null)?.code;
  if (err instanceof EngineError || (typeof code === "string" && PASSWORD_CODES.has(code))) return err as Error;
  return new EngineError("PDF_UNREADABLE", UNREADABLE_PDF_MESSAGE, { cause: err });
}

export async function openDocument(
  load: (bytes: ArrayBuffer | Uint8Array, password?: string) => Promise<PDFDocumentProxy>,
  bytes: ArrayBuffer | Uint8Array,
  password?: string,
): Promise<PDFDocumentProxy> {
  if (bytes.byteLength === 0) throw new EngineError("PDF_EMPTY", EMPTY_PDF_MESSAGE);
  try {
    return await load(bytes, password);
  } catch (err) {
    throw asReadFailure(err);
  }
}

export interface TimedExtraction {
  extract: (doc: PDFDocumentProxy, count: number, options: ExtractOptions) => Promise<ExtractResult>;
  /** ends the parsing worker that is stuck, so the next conversion gets a new one */
  abandon: () => void;
  limitMs: number;
}

/**
 * Extracts `count` pages with a time limit per page. Past it the stuck parsing worker is
 * ended and the conversion fails with the page's number.
 */
export function extractWithTimeLimit(
  doc: PDFDocumentProxy,
  count: number,
  options: ExtractOptions,
  timing: TimedExtraction,
): Promise<ExtractResult> {
  return new Promise<ExtractResult>((resolve, reject) => {
    let done = 0;
    let settled = false;
    let timer: ReturnType<typeof setTimeout>;
    const arm = (): void => {
      clearTimeout(timer);
      timer = setTimeout(() => {
        if (settled) return;
        settled = true;
        timing.abandon();
        doc.destroy().catch(() => undefined);
        reject(new PageTimeoutError(done + 1));
      }, timing.limitMs);
    };
    arm();
    const onPage = (page: number, total: number): void => {
      done = page;
      if (!settled) arm();
      options.onPage?.(page, total);
    };
    timing.extract(doc, count, { ...options, onPage }).then(
      (result) => {
        clearTimeout(timer);
        if (settled) return;
        settled = true;
        resolve(result);
      },
      (err: unknown) => {
        clearTimeout(timer);
        if (settled) return;
        settled = true;
        reject(asReadFailure(err));
      },
    );
  });
}
