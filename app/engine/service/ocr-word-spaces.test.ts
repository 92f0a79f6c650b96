import { describe, expect, it } from "vitest";
import { attachPositions, recognitionRun, type RecognitionRun } from "./ocr-engine";
import type { OcrBox } from "./ocr-quality";
import { restoreWordSpaces, type CanvasPixels } from "./ocr-word-spaces";

const EM = 20;
const TOP = 10;

interface Typeset {
  px: CanvasPixels;
  box: OcrBox["box"];
  /** where each character other than a space stands, as a fraction of the box */
  positions: number[];
}

/**
 * A line printed as black blocks on white paper: each character `glyph` px wide, `letterGap`
 * px from its neighbour and `wordGap` px across a space of `printed`.
 */
function typeset(printed: string, glyph: number, letterGap: number, wordGap: number): Typeset {
  const centres: number[] = [];
  const spans: [number, number][] = [];
  let x = 4;
  for (const ch of printed) {
    if (ch === " ") {
      x += wordGap - letterGap;
      continue;
    }
    spans.push([x, x + glyph]);
    centres.push(x + glyph / 2);
    x += glyph + letterGap;
  }
  const width = x + 4;
  const height = TOP * 2 + EM;
  const data = new Uint8ClampedArray(width * height * 4).fill(255);
  for (const [a, b] of spans)
    for (let y = TOP; y < TOP + EM; y++)
      for (let xx = a; xx < b; xx++) data.fill(0, (y * width + xx) * 4, (y * width + xx) * 4 + 3);
  const box = { x: 0, y: 0, width, height };
  return { px: { data, width, height }, box, positions: centres.map((c) => c / width) };
}

function read(printed: string, text: string, glyph: number, letterGap: number, wordGap: number): string {
  const t = typeset(printed, glyph, letterGap, wordGap);
  const lines = [[{ text, box: t.box, confidence: 0.9, positions: t.positions }]];
  return restoreWordSpaces(lines, t.px)[0][0].text;
}

describe("restoreWordSpaces", () => {
  it.each<[string, string, string, [number, number, number], string]>([
    ["words read without spaces", "see the license", "seethelicense", [10, 2, 8], "see the license"],
    ["a space the model read stays single", "see the license", "see thelicense", [10, 2, 8], "see the license"],
    ["letters of fixed-width type stand apart", "port = 30", "port=30", [8, 5, 16], "port = 30"],
    ["no space before closing punctuation", "end . (a)", "end.(a)", [10, 2, 8], "end. (a)"],
    ["close letters stay one word", "word", "word", [10, 2, 8], "word"],
  ])("%s", (_name, printed, text, [glyph, letterGap, wordGap], want) => {
    expect(read(printed, text, glyph, letterGap, wordGap)).toBe(want);
  });

  it("leaves a box alone when its positions do not match its characters", () => {
    const t = typeset("see the license", 10, 2, 8);
    const lines = [[{ text: "seethelicense", box: t.box, confidence: 0.9, positions: t.positions.slice(1) }]];
    expect(restoreWordSpaces(lines, t.px)[0][0].text).toBe("seethelicense");
    const bare = [[{ text: "seethelicense", box: t.box, confidence: 0.9 }]];
    expect(restoreWordSpaces(bare, t.px)[0][0].text).toBe("seethelicense");
  });
});

/** A recognition output: per time step one class wins. */
function output(winners: number[], classes: number) {
  const data = new Float32Array(winners.length * classes);
  winners.forEach((c, t) => (data[t * classes + c] = 1));
  return { y: { dims: [1, winners.length, classes], data } };
}
const input = (width: number) => ({ x: { dims: [1, 3, 48, width], data: new Float32Array(0) } });

describe("character positions of a recognition", () => {
  it("keeps where each character fired, leaving out blanks, repeats and the space class", () => {
    // classes: 0 blank, 1..3 characters, 4 the space class
    const run = recognitionRun(input(80), output([0, 1, 1, 0, 2, 4, 4, 3, 0, 3], 5));
    expect(run).toEqual({ inputWidth: 80, positions: [0.15, 0.45, 0.75, 0.95] });
  });

  it("gives each box the run of its width and character count, whatever the kit's order", () => {
    const runs: RecognitionRun[] = [
      { inputWidth: 240, positions: [0.1, 0.5, 0.9] },
      { inputWidth: 480, positions: [0.1, 0.3, 0.6, 0.9] },
    ];
    const wide: OcrBox = { text: "ab cd", box: { x: 0, y: 0, width: 200, height: 20 }, confidence: 0.9 };
    const narrow: OcrBox = { text: "abc", box: { x: 0, y: 40, width: 100, height: 20 }, confidence: 0.9 };
    const unmatched: OcrBox = { text: "abcdefg", box: { x: 0, y: 80, width: 100, height: 20 }, confidence: 0.9 };
    attachPositions([[wide], [narrow], [unmatched]], runs);
    expect([wide.positions, narrow.positions, unmatched.positions]).toEqual([
      [0.1, 0.3, 0.6, 0.9],
      [0.1, 0.5, 0.9],
      undefined,
    ]);
  });
});
