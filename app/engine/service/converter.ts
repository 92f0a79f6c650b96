// The facade the page converts through.
import { getEngine } from "./engine-client";
import type { ConversionResult, ConvertOptions, DifficultyReport, ProgressCallback } from "./types";

export interface ConverterCapabilities {
  tables: boolean;
  formulas: boolean;
  images: boolean;
  ocr: boolean;
  imageUnderstanding: boolean;
}

export type ConverterInput = ArrayBuffer | ArrayBufferView | Blob;

function isArrayBuffer(x: unknown): x is ArrayBuffer {
  // A buffer from another realm fails `instanceof`.
  return x instanceof ArrayBuffer || Object.prototype.toString.call(x) === "[object ArrayBuffer]";
}

/** A new buffer with exactly the input's bytes. */
export async function toArrayBuffer(input: ConverterInput): Promise<ArrayBuffer> {
  if (isArrayBuffer(input)) return input.slice(0);
  if (ArrayBuffer.isView(input)) {
    const copy = new Uint8Array(input.byteLength);
    copy.set(new Uint8Array(input.buffer, input.byteOffset, input.byteLength));
    return copy.buffer;
  }
  return (input as Blob).arrayBuffer();
}

export class HeuristicConverter {
  readonly id = "heuristic-v1";
  readonly version = "0.2.0";
  readonly capabilities: ConverterCapabilities = {
    tables: true,
    formulas: true,
    images: true,
    ocr: true,
    imageUnderstanding: false,
  };

  async convert(
    file: ConverterInput,
    options?: ConvertOptions,
    onProgress?: ProgressCallback,
  ): Promise<ConversionResult> {
    return getEngine().convert(await toArrayBuffer(file), options ?? {}, onProgress);
  }

  async detectDifficulty(file: ConverterInput): Promise<DifficultyReport> {
    return getEngine().detect(await toArrayBuffer(file));
  }
}

/** Every strategy name, the default "heuristic-v1" included, gives the heuristic converter. */
export function getConverter(_options: { strategy?: string } = {}): HeuristicConverter {
  return new HeuristicConverter();
}
