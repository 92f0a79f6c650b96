// The page tools/convert.mjs drives: converts through the app's converter facade, so the engine
// runs in its module worker as in the app, and hands back plain data with image bytes in base64.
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

async function convertInput(options: ConvertOptions, trace: boolean): Promise<unknown> {
  const bytes = await (await fetch("/input.pdf")).arrayBuffer();
  const onProgress = (e: ProgressEvent): void => {
    const { partialMarkdown: _partial, ...event } = e;
    window.vlxProgress?.(event);
  };
  try {
    const result = await getConverter().convert(bytes, options, onProgress);
    const assets = result.assets.map(({ blob, ...a }) => ({ ...a, ...(blob ? { blob: base64(blob) } : {}) }));
    // The path the runner took is not part of the result; the developer view asks the runner itself.
    const path = trace
      ? (await (await import("../../app/engine/service/engine")).convertWithTrace(bytes, options)).trace
      : undefined;
    return { result: { ...result, assets }, ...(path ? { trace: path } : {}) };
  } catch (err) {
    const { message, code } = err as { message?: string; code?: string };
    return { error: { message: message ?? String(err), ...(code ? { code } : {}) } };
  }
}

Object.assign(window, { convertInput });
