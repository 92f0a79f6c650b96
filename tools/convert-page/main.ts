// The page tools/convert.mjs drives: converts through the app's converter facade, so the engine
// runs in its module worker as in the app, and hands back plain data with image bytes in base64,
// or as bytes when asked (the driver's own encoding of bytes is native, ours a loop in script).
import { getConverter } from "../../app/engine/service/converter";
import type { ConvertOptions, ProgressEvent } from "../../app/engine/service/types";

declare global {
  interface Window {
    vlxProgress?: (event: Omit<ProgressEvent, "partialMarkdown">) => void;
  }
}

function base64(bytes: Uint8Array): string {
  let s = "";
  for (let i = 0; i < bytes.length; i += 0x8000) s += String.fromCharCode(...bytes.subarray(i, i + 0x8000));
  return btoa(s);
}

async function convertInput(options: ConvertOptions, trace: boolean, bytesAsIs = false): Promise<unknown> {
  const bytes = await (await fetch("/input.pdf")).arrayBuffer();
  const onProgress = (e: ProgressEvent): void => {
    const { partialMarkdown: _partial, ...event } = e;
    window.vlxProgress?.(event);
  };
  try {
    // The path the runner took is not part of the result, so the developer view asks the runner itself
    // (on this page's thread), once: converting a second time to get the path doubled the wait.
    const { result, trace: path } = trace
      ? await (await import("../../app/engine/service/engine")).convertWithTrace(bytes, options, onProgress)
      : { result: await getConverter().convert(bytes, options, onProgress), trace: undefined };
    const assets = result.assets.map(({ blob, ...a }) => ({
      ...a,
      ...(blob ? { blob: bytesAsIs ? blob : base64(blob) } : {}),
    }));
    return { result: { ...result, assets }, ...(path ? { trace: path } : {}) };
  } catch (err) {
    const { message, code } = err as { message?: string; code?: string };
    return { error: { message: message ?? String(err), ...(code ? { code } : {}) } };
  }
}

Object.assign(window, { convertInput });

/** The least any extraction must do, on this page's thread: open, then every page's text content and operator list. */
async function pdfFloor(): Promise<{ ms: number; pages: number }> {
  const { loadDoc } = await import("../../app/engine/extract/index");
  const bytes = await (await fetch("/input.pdf")).arrayBuffer();
  const t0 = performance.now();
  const doc = await loadDoc(bytes);
  for (let n = 1; n <= doc.numPages; n++) {
    const page = await doc.getPage(n);
    await page.getTextContent();
    await page.getOperatorList();
    page.cleanup();
  }
  const pages = doc.numPages;
  await doc.destroy();
  return { ms: performance.now() - t0, pages };
}

/** A raw reading is timed, not limited. */
const RAW_LIMIT_MS = 600000;

/** The OCR kit alone on the renders the OCR step makes: engine start, then one reading per page. */
async function ocrRaw(): Promise<{ startMs: number; readMs: number; pages: number }> {
  const [{ loadDoc }, { loadOcrEngine }, { renderPageForOcr }] = await Promise.all([
    import("../../app/engine/extract/index"),
    import("../../app/engine/service/ocr-engine"),
    import("../../app/engine/service/ocr-scan"),
  ]);
  const t0 = performance.now();
  const engine = await loadOcrEngine();
  const startMs = performance.now() - t0;
  const doc = await loadDoc(await (await fetch("/input.pdf")).arrayBuffer());
  let readMs = 0;
  for (let n = 1; n <= doc.numPages; n++) {
    const { canvas } = await renderPageForOcr(doc, n);
    const t = performance.now();
    await engine.recognize(canvas, RAW_LIMIT_MS);
    readMs += performance.now() - t;
  }
  const pages = doc.numPages;
  await doc.destroy();
  return { startMs, readMs, pages };
}

Object.assign(window, { pdfFloor, ocrRaw });
