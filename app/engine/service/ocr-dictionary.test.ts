// The installed recognition model has 6625 classes: blank, the dictionary's 6623 characters
// and a final space. Decoding goes through the kit's own decoder with the dictionary as the
// engine hands it over.
import { readFileSync } from "node:fs";
import { fileURLToPath } from "node:url";
import { describe, expect, it } from "vitest";
import { OCR_MODEL_SETS, withFinalNewline } from "./ocr-models";
import { decodeResults } from "../../../node_modules/ppu-paddle-ocr/core/recognition/ctc.js";
import { parseDictionary } from "../../../node_modules/ppu-paddle-ocr/utils.js";

const CLASSES = 6625;
const source = OCR_MODEL_SETS[0].charactersDictionary.source;
const raw = readFileSync(fileURLToPath(new URL(`../../../node_modules/${source}`, import.meta.url)));
const lines = raw.toString("utf8").split("\n");
const buffer = (b: Buffer) => b.buffer.slice(b.byteOffset, b.byteOffset + b.byteLength) as ArrayBuffer;

/** Model output whose best class per time step spells `text` (space is the last class). */
function logitsFor(text: string) {
  const steps: number[] = [0];
  for (const ch of text) {
    steps.push(ch === " " ? CLASSES - 1 : lines.indexOf(ch) + 1, 0);
  }
  const data = new Float32Array(steps.length * CLASSES);
  steps.forEach((cls, t) => (data[t * CLASSES + cls] = 1));
  return { data, dims: [1, steps.length, CLASSES] };
}

const decode = (dict: ArrayBuffer, text: string): string =>
  decodeResults(logitsFor(text) as never, parseDictionary(dict), CLASSES).text;

describe("OCR dictionary", () => {
  it("is the one the model was trained with", () => {
    expect(lines.length).toBe(CLASSES - 2);
  });

  it.each(["Vellix 2024", "中文识别", "PDF to Markdown"])("decodes %j to its own characters", (text) => {
    expect(decode(withFinalNewline(buffer(raw)), text)).toBe(text);
  });

  it("decodes shifted without the final line feed, which is why it is added", () => {
    expect(decode(buffer(raw), "Vellix")).not.toBe("Vellix");
  });

  it("adds the line feed once: a dictionary that ends with one is handed over as it is", () => {
    const fixed = withFinalNewline(buffer(raw));
    expect(withFinalNewline(fixed)).toBe(fixed);
    expect(decode(withFinalNewline(fixed), "Vellix 2024")).toBe("Vellix 2024");
  });
});
