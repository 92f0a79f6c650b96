import { createRequire } from "node:module";
import { afterEach, describe, expect, it, vi } from "vitest";
// @ts-ignore plain ES module without types
import { CJK_FIXTURE } from "../../../tests/fixtures/gen/cjk.mjs";
// @ts-ignore plain ES module without types
import { OCR_FIXTURES } from "../../../tests/fixtures/gen/ocr-scans.mjs";
import type { ImageEntry, PageRecord } from "../extract/types";
import { badGlyphRatio, difficultyFromPages, isMisMappedWord, symbolGlyphRatio } from "./difficulty";
import { SERVICE_PARAMS } from "./params";

const W = 600;
const H = 800;
const HALF_PAGE: ImageEntry["rect"] = [0, 0, W, H / 2];

interface PageSpec {
  /** plain characters, split into items of at most 50 */
  chars?: number;
  /** text of the page as given, one item */
  text?: string;
  ink?: boolean;
  images?: { id: string; rect: ImageEntry["rect"] }[];
  items?: number;
}

/** A page record as the extraction writes it in JSON, with text of the given size. */
function pageRecord(spec: PageSpec, index: number): PageRecord {
  const strs: string[] = [];
  if (spec.text !== undefined) strs.push(spec.text);
  for (let left = spec.chars ?? 0; left > 0; left -= 50) strs.push("x".repeat(Math.min(50, left)));
  for (let n = strs.length; n < (spec.items ?? 0); n++) strs.push(" ");
  const json = JSON.stringify({
    index,
    width: W,
    height: H,
    items: strs.map((str, i) => ({ str: ` ${str} `, x: 10, y: 10 + i, w: 100, h: 10, fontSize: 10 })),
    ...(spec.images ? { images: spec.images } : {}),
    struct: null,
    hasTextInk: spec.ink ?? false,
  });
  return JSON.parse(json) as PageRecord;
}

const doc = (...specs: PageSpec[]) => specs.map((s, i) => pageRecord(s, i + 1));
const repeat = (n: number, spec: PageSpec) => Array.from({ length: n }, () => spec);
const TEXT: PageSpec = { chars: 500 };
const SCAN: PageSpec = { chars: 0, images: [{ id: "img-p1-1", rect: [0, 0, W, H] }] };
const PUA = String.fromCodePoint(0xe001);
const GARBLED: PageSpec = { text: PUA.repeat(120) + "a".repeat(80) };
/** a subset font's codes read as ASCII: 20 glyphs, 2 of them digits */
const SOUP = "+% %3*(-./5) &$#!=?<>;:@^";
const CODE = "\\define@choicekey{}{chapfont}[\\suftesi@val\\suftesi@nr]{roman,italic}[roman]{%";
const FIGURES = "N1 | 4.2 | 7.9 | 12,400 | -3.5% ";
// three words of Russian as a printer that keeps the low byte of each code writes them
const MISMAPPED = "я7ы:а: 7ам9B:8 >B>Hё;";
const PROSE = "Привет всем друзьям ";
const CONTENTS =
  "2.6.1 列表 . . . . . . . . . . . . . . . . . . . . . . . . . . . . 16 .xls . . . . . . . . . . . . 23, 32 ";

describe("badGlyphRatio", () => {
  it.each([
    ["", 0],
    ["   \n\t", 0],
    ["abcd", 0],
    ["ab\uFFFD\uE000", 0.5],
    [`a ${String.fromCodePoint(0xf0000)} ${String.fromCodePoint(0x10fffd)} b`, 0.5],
    ["\uF8FF\uF900", 0.5],
  ])("%j → %d", (text, ratio) => {
    expect(badGlyphRatio(text)).toBe(ratio);
  });
});

describe("symbolGlyphRatio", () => {
  it.each([
    ["", 0],
    ["word", 0],
    ["+%", 1],
    ["a1+%", 0.5],
    ["Ünïcode κείμενο текст 中文", 0],
    ["\uFFFD\uE000", 1],
    ["ab . . . . . . . . 1", 0.25],
    ["ab......-----", 0.5],
  ])("%j → %d", (text, ratio) => {
    expect(symbolGlyphRatio(text)).toBe(ratio);
  });
});

describe("isMisMappedWord", () => {
  // Codes cut to their low byte, as a rewriting printer maps them: "при" → "?@8", "λ" → "»".
  it.each([
    ["Cyrillic with digits and marks between its letters", "я7ы:а:", true],
    ["Greek with Latin-1 signs between its letters", "¿ÅÁ³½όÂ", true],
    ["Hebrew come out as accented Latin letters", "áÞçÖéÕ", true],
    ["a small Latin letter between Han characters", "观p站", true],
    ["an abbreviation with hyphens", "физ.-мат.", false],
    ["a code of letters and digits between hyphens", "КХС-2-12-ВЗ", false],
    ["Ukrainian typed with a Latin i", "вiсник", false],
    ["a TeX macro naming a Russian word", "\\def\\refname{Литература}%", false],
    ["a formula in Greek letters", "$(α+β)^2=α^2$", false],
    ["a number and a Han measure word", "共12个", false],
    ["French with accents", "élève", false],
    ["a word ending in punctuation", "слово;", false],
  ])("%s: %s", (_name, word, want) => {
    expect(isMisMappedWord(word)).toBe(want);
  });
});

describe("difficultyFromPages", () => {
  it("rates an empty document as clean", () => {
    expect(difficultyFromPages([])).toEqual({
      level: "easy",
      score: 0,
      needsOcrPages: [],
      reasons: ["Clean text-based document."],
    });
  });

  it.each<[string, PageSpec, "scanned" | "garbled" | "blank" | "none"]>([
    [
      "119 characters and an image over half the page",
      { chars: 119, images: [{ id: "img-p1-1", rect: HALF_PAGE }] },
      "scanned",
    ],
    ["120 characters and the same image", { chars: 120, images: [{ id: "img-p1-1", rect: HALF_PAGE }] }, "none"],
    [
      "two raster images covering 0.6 together",
      {
        chars: 50,
        images: [
          { id: "img-p1-1", rect: [0, 0, W, 240] },
          { id: "img-p1-2", rect: [0, 400, W, 240] },
        ],
      },
      "scanned",
    ],
    [
      "two raster images just under 0.6",
      {
        chars: 50,
        images: [
          { id: "img-p1-1", rect: [0, 0, W, 239] },
          { id: "img-p1-2", rect: [0, 400, W, 240] },
        ],
      },
      "none",
    ],
    // Figure crops count like raster images: text drawn as outlines comes out as crops.
    [
      "a drawn figure over the whole page and little text",
      { chars: 60, images: [{ id: "vec-p1-1", rect: [0, 0, W, H] }] },
      "scanned",
    ],
    [
      "two drawn figures covering 0.6 together",
      {
        chars: 50,
        images: [
          { id: "vec-p1-1", rect: [0, 0, W, 240] },
          { id: "img-p1-2", rect: [0, 400, W, 240] },
        ],
      },
      "scanned",
    ],
    ["a drawn figure and no text", { chars: 0, images: [{ id: "vec-p1-1", rect: [0, 0, W, H] }] }, "scanned"],
    ["a small drawn figure and no text", { chars: 0, images: [{ id: "vec-p1-1", rect: [0, 0, 100, 80] }] }, "scanned"],
    ["a small drawn figure and a caption", { chars: 20, images: [{ id: "vec-p1-1", rect: [0, 0, 100, 80] }] }, "blank"],
    ["a small raster image and no text", { chars: 0, images: [{ id: "img-p1-1", rect: [0, 0, 100, 80] }] }, "blank"],
    ["30 characters with text ink", { chars: 30, ink: true }, "scanned"],
    ["30 characters without text ink", { chars: 30 }, "blank"],
    ["40 characters with text ink", { chars: 40, ink: true }, "none"],
    ["119 plain characters", { chars: 119 }, "none"],
    ["200 glyphs, 120 of them private-use", GARBLED, "garbled"],
    ["150 private-use characters: too short to be garbled", { text: PUA.repeat(150) }, "none"],
    ["200 glyphs, just under half bad", { text: PUA.repeat(99) + "a".repeat(101) }, "none"],
    ["garbled text over a full-page scan stays garbled", { ...GARBLED, images: SCAN.images! }, "garbled"],
    ["200 glyphs of ASCII symbols and digits", { text: SOUP.repeat(10) }, "garbled"],
    ["150 glyphs of ASCII symbols: too short to be garbled", { text: SOUP.repeat(7) }, "none"],
    ["a page of macro code", { text: CODE.repeat(4) }, "none"],
    ["a table of figures", { text: FIGURES.repeat(8) }, "none"],
    ["a contents page of dot leaders", { text: CONTENTS.repeat(4) }, "none"],
    [
      "prose with a quarter of its words mis-mapped",
      { text: (MISMAPPED + " " + PROSE.repeat(3)).repeat(4) },
      "garbled",
    ],
    ["prose with a tenth of its words mis-mapped", { text: (MISMAPPED + " " + PROSE.repeat(9)).repeat(4) }, "none"],
  ])("%s: %s", (_name, spec, rating) => {
    const report = difficultyFromPages(doc(spec));
    const needsOcr = rating === "scanned" || rating === "garbled";
    expect(report.needsOcrPages).toEqual(needsOcr ? [1] : []);
    const reason = report.reasons.join("\n");
    expect(/scanned or image-only/.test(reason)).toBe(rating === "scanned");
    expect(/garbled/.test(reason)).toBe(rating === "garbled");
    expect(/blank page/.test(reason)).toBe(rating === "blank");
  });

  it.each<[string, PageSpec, boolean]>([
    ["text ink and not one character", { chars: 0, ink: true }, true],
    ["text ink and only white space", { chars: 0, ink: true, items: 3 }, true],
    ["text ink and a few characters of real text", { chars: 12, ink: true }, false],
    ["text ink over a full-page scan", { ...SCAN, ink: true }, false],
    ["no characters and no text ink", { chars: 0 }, false],
  ])("a page with %s: says its text cannot be mapped, %s", (_name, spec, unmapped) => {
    const report = difficultyFromPages(doc(spec, TEXT));
    expect(report.reasons.some((r) => r.includes("cannot be mapped"))).toBe(unmapped);
  });

  it.each<[string, PageSpec[], { level: string; score: number }]>([
    ["6 scanned of 10", [...repeat(6, SCAN), ...repeat(4, TEXT)], { level: "hard", score: 0.64 }],
    ["1 scanned of 10", [SCAN, ...repeat(9, TEXT)], { level: "medium", score: 0.19 }],
    ["1 garbled of 10", [GARBLED, ...repeat(9, TEXT)], { level: "easy", score: 0.15 }],
    ["4 garbled of 10", [...repeat(4, GARBLED), ...repeat(6, TEXT)], { level: "medium", score: 0.3 }],
    ["all scanned", repeat(3, SCAN), { level: "hard", score: 0.9 }],
    ["blank pages only", repeat(2, { chars: 0 }), { level: "easy", score: 0 }],
    ["fragment flood", [{ chars: 100, items: 700 }], { level: "easy", score: 0.2 }],
    ["no flood at 600 items a page", [{ chars: 100, items: 600 }], { level: "easy", score: 0 }],
    ["no flood at 200 characters a page", [{ chars: 200, items: 700 }], { level: "easy", score: 0 }],
    [
      "everything at once is capped at 1",
      [...repeat(5, { chars: 0, ink: true, items: 1300 }), ...repeat(5, GARBLED)],
      { level: "medium", score: 1 },
    ],
  ])("%s", (_name, specs, want) => {
    const report = difficultyFromPages(doc(...specs));
    expect(report.level).toBe(want.level);
    expect(report.score).toBeCloseTo(want.score, 10);
  });

  it("gives its reasons in order and lists pages once, ascending", () => {
    const report = difficultyFromPages(doc(TEXT, GARBLED, SCAN, { chars: 0 }, SCAN, { chars: 0, ink: true }));
    expect(report.needsOcrPages).toEqual([2, 3, 5, 6]);
    expect(report.reasons).toEqual([
      "3/6 page(s) are scanned or image-only, with no text layer.",
      "1/6 page(s) draw text whose characters cannot be mapped (a font without a Unicode map) — OCR on the rendered page recovers readable text.",
      "1/6 page(s) have a text layer but mostly garbled characters (broken/absent ToUnicode) — OCR on the rendered page recovers readable text.",
      "1 blank page(s) ignored (no text, no image).",
    ]);
  });

  it("takes page numbers from the records and leaves them untouched", () => {
    const pages = doc(TEXT, SCAN).map((p, i) => ({ ...p, index: 7 + i }));
    const before = JSON.stringify(pages);
    expect(difficultyFromPages(pages).needsOcrPages).toEqual([8]);
    expect(JSON.stringify(pages)).toBe(before);
  });

  it("a page of zero size counts its area as 1", () => {
    const [p] = doc({ chars: 10, images: [{ id: "img-p1-1", rect: [0, 0, 1, 1] }] });
    expect(difficultyFromPages([{ ...p, width: 0, height: 0 }]).needsOcrPages).toEqual([1]);
  });

  it("detects over the first eight pages", () => {
    expect(SERVICE_PARAMS.detectMaxPages).toBe(8);
  });
});

describe("difficultyFromPages on text the library cannot map", () => {
  afterEach(() => vi.resetModules());

  async function extractFixture(file: string, cMapUrl: string): Promise<PageRecord[]> {
    vi.resetModules();
    const [pdfjs, extract, lib] = await Promise.all([
      import("../extract/pdfjs"),
      import("../extract/index"),
      import("pdfjs-dist/legacy/build/pdf.mjs"),
    ]);
    const dir = createRequire(import.meta.url)
      .resolve("pdfjs-dist/package.json")
      .replace(/package\.json$/, "");
    pdfjs.usePdfjs(lib as never, { standardFontDataUrl: `${dir}standard_fonts/`, cMapUrl });
    const { fixtureBytes } = await import("../extract/fixtures.testkit");
    const doc = await extract.loadDoc(await fixtureBytes(file));
    const { pages } = await extract.extractPages(doc, doc.numPages);
    await doc.destroy();
    return pages;
  }

  it("says so for a page of CJK fonts whose character maps cannot be read", async () => {
    const pages = await extractFixture(CJK_FIXTURE, "/no/character/maps/");
    expect([pages[0].items, pages[0].hasTextInk]).toEqual([[], true]);
    const report = difficultyFromPages(pages);
    expect(report.needsOcrPages).toEqual([1]);
    expect(report.reasons).toContain(
      "1/1 page(s) draw text whose characters cannot be mapped (a font without a Unicode map) — OCR on the rendered page recovers readable text.",
    );
  });

  it("sends a paper whose fonts map every glyph to a symbol to OCR", async () => {
    const pages = await extractFixture(OCR_FIXTURES.unmappedPaper, "/no/character/maps/");
    expect(pages[0].items.length).toBeGreaterThan(0);
    const report = difficultyFromPages(pages);
    expect(report.needsOcrPages).toEqual([1]);
    expect(report.reasons).not.toContain("Clean text-based document.");
    expect(report.reasons.some((r) => r.includes("mostly garbled characters"))).toBe(true);
  });
});
