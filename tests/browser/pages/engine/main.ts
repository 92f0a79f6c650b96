// Converts through the page's own converter facade and engine client, so the engine runs in its
// real module worker; answers plain data the test can compare.
import { getConverter } from "../../../../app/engine/service/converter";
import { isEngineWarm, prewarmEngine } from "../../../../app/engine/service/engine-client";
import type { ConvertOptions, ProgressEvent } from "../../../../app/engine/service/types";

interface Outcome {
  result?: unknown;
  error?: { message: string; code?: string };
  events: Omit<ProgressEvent, "partialMarkdown">[];
  partials: string[];
  inputIntact: boolean;
}

async function convertUrl(url: string, options: ConvertOptions = {}): Promise<Outcome> {
  const bytes = new Uint8Array(await (await fetch(url)).arrayBuffer());
  const length = bytes.byteLength;
  const events: Outcome["events"] = [];
  const partials: string[] = [];
  const onProgress = (e: ProgressEvent): void => {
    const { partialMarkdown, ...rest } = e;
    if (partialMarkdown !== undefined) partials.push(partialMarkdown);
    else events.push(rest);
  };
  try {
    const r = await getConverter().convert(bytes, options, onProgress);
    const assets = r.assets.map(({ blob, ...a }) => ({ ...a, ...(blob ? { bytes: blob.byteLength } : {}) }));
    return { result: { ...r, assets }, events, partials, inputIntact: bytes.byteLength === length };
  } catch (err) {
    const { message, code } = err as { message: string; code?: string };
    return {
      error: { message, ...(code ? { code } : {}) },
      events,
      partials,
      inputIntact: bytes.byteLength === length,
    };
  }
}

async function detectUrl(url: string): Promise<unknown> {
  const bytes = await (await fetch(url)).arrayBuffer();
  return getConverter().detectDifficulty(bytes);
}

async function warm(): Promise<{ before: boolean; after: boolean; same: boolean }> {
  const before = isEngineWarm();
  const a = prewarmEngine();
  const b = prewarmEngine();
  await a;
  return { before, after: isEngineWarm(), same: a === b };
}

Object.assign(window, { convertUrl, detectUrl, warm });
