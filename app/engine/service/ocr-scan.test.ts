import { describe, expect, it, vi } from "vitest";
import type { PDFDocumentProxy } from "pdfjs-dist";
import type { ImageEntry, PageRecord } from "../extract/types";
import { SerialOcrEngine, createOcrEngineLoader, type OcrEngine, type OcrKitService } from "./ocr-engine";
import { OCR_MODEL_SETS } from "./ocr-models";
import { colorFraction, ocrQuality, type OcrBox, type OcrReading } from "./ocr-quality";
import { createOcrScanner, pickScale, type OcrRender, type OcrScanDeps } from "./ocr-scan";
import { turnRect } from "../shared/geometry";
import type { ProgressEvent } from "./types";

const quiet = { info: () => undefined, warn: () => undefined };
const doc = {} as PDFDocumentProxy;

const box = (text: string, x = 10, y = 20, confidence = 0.9): OcrBox => ({
  text,
  box: { x, y, width: 80, height: 20 },
  confidence,
});
const GOOD: OcrReading = { lines: [[box("Recovered words here")], [box("and a second line", 10, 60)]] };
const POOR: OcrReading = { lines: [[box("ab3", 10, 20, 0.5)]] };
const NOTHING: OcrReading = { lines: [] };

/**
 * A canvas of one flat colour, with black `ink` rectangles [x, y, w, h] when given; rotation
 * tells the fake engine which render it reads.
 */
function fakeCanvas(
  rgb: [number, number, number],
  rotation: number | undefined,
  w = 200,
  h = 100,
  ink: number[][] = [],
) {
  const data = new Uint8ClampedArray(w * h * 4);
  for (let i = 0; i < data.length; i += 4) data.set([...rgb, 255], i);
  for (const [x0, y0, rw, rh] of ink)
    for (let y = y0; y < y0 + rh; y++) for (let x = x0; x < x0 + rw; x++) data.set([0, 0, 0, 255], (y * w + x) * 4);
  return {
    width: w,
    height: h,
    rotation,
    getContext: () => ({ getImageData: () => ({ data }) }),
  } as unknown as OffscreenCanvas;
}

interface Setup {
  /** reading per rotation ("own" for the page's own view), per reduce factor */
  read?: (rotation: number | undefined, reduce: number, page: number) => OcrReading | Error;
  pageRotate?: number;
  rgb?: [number, number, number];
  engine?: () => Promise<OcrEngine>;
  offscreen?: boolean;
  started?: boolean;
  /** renders of these pages never finish */
  renderHangs?: number[];
  /** readings of these pages never finish */
  readHangs?: number[];
  pageTimeLimitMs?: number;
  /** black rectangles on every render, in canvas pixels */
  ink?: number[][];
}

function scanner(setup: Setup = {}) {
  const renders: { page: number; reduce: number; rotation?: number }[] = [];
  const cancelled: number[] = [];
  const read = setup.read ?? (() => GOOD);
  const engine: OcrEngine = {
    async recognize(canvas) {
      const c = canvas as unknown as { rotation?: number; reduce: number; page: number };
      if (setup.readHangs?.includes(c.page)) return new Promise<OcrReading>(() => undefined);
      const r = read(c.rotation, c.reduce, c.page);
      if (r instanceof Error) throw r;
      return r;
    },
  };
  const deps: OcrScanDeps = {
    hasOffscreenCanvas: () => setup.offscreen ?? true,
    engineStarted: () => setup.started ?? false,
    loadEngine: setup.engine ?? (async () => engine),
    async render(_doc, page, reduce, rotation, signal) {
      renders.push({ page, reduce, ...(rotation === undefined ? {} : { rotation }) });
      if (setup.renderHangs?.includes(page)) {
        return new Promise<OcrRender>(() => signal?.addEventListener("abort", () => cancelled.push(page)));
      }
      const own = setup.pageRotate ?? 0;
      const turns = rotation === undefined ? 0 : ((((rotation - own) % 360) + 360) % 360) / 90;
      const sideways = turns % 2 === 1;
      const canvas = fakeCanvas(
        setup.rgb ?? [255, 255, 255],
        rotation,
        sideways ? 100 : 200,
        sideways ? 200 : 100,
        setup.ink,
      );
      Object.assign(canvas, { reduce, page });
      return { canvas, scale: 2, width: 100, height: 50, quarterTurns: turns as OcrRender["quarterTurns"] };
    },
    recognizeTimeoutMs: 1000,
    pageTimeLimitMs: setup.pageTimeLimitMs ?? 60000,
    log: quiet,
  };
  return { ...createOcrScanner(deps), renders, cancelled };
}

function record(index: number, images?: ImageEntry[]): PageRecord {
  return {
    index,
    width: 100,
    height: 50,
    items: [{ str: "\uE000\uE001", x: 0, y: 0, w: 1, h: 1, fontSize: 1 }],
    ...(images ? { images } : {}),
    struct: { role: "Document", children: [] },
    hasTextInk: true,
  };
}

const numbers = (from: number, to: number) => Array.from({ length: to - from + 1 }, (_, i) => from + i);

describe("OCR quality", () => {
  it.each<[string, OcrBox[][], number, { text: string; readableChars: number; avgConfidence: number }]>([
    [
      "empty boxes count nowhere",
      [[box("  "), box("ab", 0, 0, 0.8)]],
      0,
      { text: "ab", readableChars: 2, avgConfidence: 0.8 },
    ],
    [
      "white space collapses",
      [[box(" a  b ")], [box("c\td")]],
      0,
      { text: "a b c d", readableChars: 4, avgConfidence: 0.9 },
    ],
    [
      "only letters, digits and CJK are readable",
      [[box("a1-中ア한!")]],
      0,
      { text: "a1-中ア한!", readableChars: 5, avgConfidence: 0.9 },
    ],
    [
      "no usable confidence takes the fallback",
      [[box("abc", 0, 0, 0), box("d", 0, 0, Number.NaN)]],
      0.4,
      { text: "abc d", readableChars: 4, avgConfidence: 0.4 },
    ],
    ["confidence is clamped", [[box("abc", 0, 0, 1.5)]], 0, { text: "abc", readableChars: 3, avgConfidence: 1 }],
  ])("%s", (_name, lines, fallback, want) => {
    const q = ocrQuality(lines, fallback);
    expect(q).toMatchObject(want);
    expect(q.score).toBeCloseTo(want.readableChars * want.avgConfidence, 10);
  });

  it.each([
    [[255, 255, 255, 255, 200, 100, 50, 255], 1, 0.5],
    [[255, 255, 255, 255, 200, 100, 50, 255], 2, 0],
    [[100, 132, 100, 255], 1, 0],
    [[100, 133, 100, 255], 1, 1],
    [[], 1, 0],
  ])("colour fraction of %j with step %d is %d", (pixels, step, want) => {
    expect(colorFraction(pixels, step)).toBe(want);
  });

  it.each([
    [612, 792, 1800 / 792],
    [100, 100, 3],
    [2000, 1000, 1],
    [0, 0, 3],
  ])("render scale of %d × %d is %d", (w, h, want) => {
    expect(pickScale(w, h)).toBeCloseTo(want, 10);
  });
});

describe("ocrScanPages", () => {
  it("answers empty lists for no pages and fails every page without offscreen canvases, silently", async () => {
    const events: ProgressEvent[] = [];
    expect(await scanner().ocrScanPages(doc, [], [], {}, (e) => events.push(e))).toEqual({
      applied: [],
      failed: [],
      blank: [],
      engineError: false,
    });
    const s = scanner({ offscreen: false });
    expect(await s.ocrScanPages(doc, [record(1)], [1, 2], {}, (e) => events.push(e))).toEqual({
      applied: [],
      failed: [1, 2],
      blank: [],
      engineError: false,
    });
    expect(events).toEqual([]);
  });

  it("reads the first 50 pages, counts events within the batch and fails the rest after the batch's failures", async () => {
    const pages = numbers(1, 60).map((n) => record(n));
    const events: ProgressEvent[] = [];
    const s = scanner({ read: (_r, _d, page) => (page === 7 ? NOTHING : GOOD), rgb: [0, 0, 0] });
    const out = await s.ocrScanPages(doc, pages, numbers(1, 60), {}, (e) => events.push(e));
    expect(out.applied).toEqual(numbers(1, 50).filter((n) => n !== 7));
    expect(out.failed).toEqual([7, ...numbers(51, 60)]);
    const recognize = events.filter((e) => e.ocrStage === "recognize");
    expect(recognize.map((e) => e.page)).toEqual(numbers(1, 50));
    expect(recognize.every((e) => e.totalPages === 50)).toBe(true);
    expect(events[0]).toEqual({ phase: "ocr", progress: 0.8, ocrStage: "prepare", firstRun: true });
    expect(recognize.at(-1)!.progress).toBeCloseTo(0.87, 10);
  });

  it("with a cap of 0 still prepares and starts the engine, then fails every page", async () => {
    const events: ProgressEvent[] = [];
    const engine = vi.fn(async () => ({ recognize: async () => GOOD }));
    const out = await scanner({ engine, started: true }).ocrScanPages(
      doc,
      [record(1)],
      [1, 2],
      { ocrMaxPages: 0 },
      (e) => events.push(e),
    );
    expect(out.failed).toEqual([1, 2]);
    expect(engine).toHaveBeenCalledOnce();
    expect(events).toEqual([{ phase: "ocr", progress: 0.8, ocrStage: "prepare", firstRun: false }]);
  });

  it("fails every page, those beyond the cap included, when the engine cannot start", async () => {
    const out = await scanner({ engine: async () => Promise.reject(new Error("no model")) }).ocrScanPages(
      doc,
      [record(1), record(2)],
      [1, 2, 3],
      { ocrMaxPages: 2 },
    );
    expect(out).toEqual({ applied: [], failed: [1, 2, 3], blank: [], engineError: true });
  });

  it("replaces the text of a recovered page and clears its structure", async () => {
    const page = record(3);
    await scanner().ocrScanPages(doc, [page], [3]);
    expect(page.items.map((i) => i.str)).toEqual(["Recovered words here", "and a second line"]);
    expect(page.items[0]).toEqual({ str: "Recovered words here", x: 5, y: 10, w: 40, h: 10, fontSize: 10 });
    expect(page.struct).toBeNull();
    expect(page.ocrText).toBe(true);
  });

  it.each<[string, (rot: number | undefined) => OcrReading, string[]]>([
    ["a good own reading renders once", () => GOOD, ["own"]],
    ["a good reading at 90° stops there", (r) => (r === 90 ? GOOD : POOR), ["own", "0", "90"]],
    [
      "a tie never replaces the best",
      (r) => (r === undefined || r === 0 ? POOR : NOTHING),
      ["own", "0", "90", "270", "180"],
    ],
  ])("%s", async (_name, read, want) => {
    const s = scanner({ read });
    await s.ocrScanPages(doc, [record(1)], [1]);
    expect(s.renders.map((r) => (r.rotation === undefined ? "own" : String(r.rotation)))).toEqual(want);
  });

  it.each<[number, number, number[], [number, number], number | undefined]>([
    // a page read at 90° is laid out in that render's frame: sizes swap and the text falls on the page
    [90, 0, [5, 10, 40, 10], [50, 100], 1],
    [270, 0, [5, 10, 40, 10], [50, 100], 3],
    [180, 0, [5, 10, 40, 10], [100, 50], 2],
    // a page whose own view is already turned by 90° and reads best at 0°
    [0, 90, [5, 10, 40, 10], [50, 100], 3],
  ])(
    "read at %d° on a page turned %d°: items inside the page",
    async (rotation, pageRotate, firstRect, size, turns) => {
      const image: ImageEntry = { id: "vec-p1-1", rect: [10, 5, 20, 10] };
      const page = record(1, [image]);
      await scanner({ read: (r) => (r === rotation ? GOOD : POOR), pageRotate }).ocrScanPages(doc, [page], [1]);
      const it0 = page.items[0];
      expect([it0.x, it0.y, it0.w, it0.h]).toEqual(firstRect);
      expect([page.width, page.height]).toEqual(size);
      expect(page.viewTurns).toBe(turns);
      for (const it of page.items) {
        expect(it.x >= 0 && it.y >= 0 && it.x + it.w <= page.width + 1e-9 && it.y + it.h <= page.height + 1e-9).toBe(
          true,
        );
      }
      const [x, y, w, h] = page.images![0].rect;
      expect(x >= 0 && y >= 0 && x + w <= page.width && y + h <= page.height).toBe(true);
    },
  );

  it.each<[string, [number, number, number, number], [number, number, number, number]]>([
    ["turned once", [10, 5, 20, 10], [35, 10, 10, 20]],
    ["turned twice", [10, 5, 20, 10], [70, 35, 20, 10]],
    ["turned three times", [10, 5, 20, 10], [5, 70, 10, 20]],
  ])("turnRect %s", (_name, rect, want) => {
    const turns = { "turned once": 1, "turned twice": 2, "turned three times": 3 }[_name] as 1 | 2 | 3;
    expect(turnRect(rect, turns, 100, 50)).toEqual(want);
  });

  it("retries a failed reading once at 0.6 and fails the page when that fails too", async () => {
    const s = scanner({ read: (_r, reduce, page) => (page === 2 || reduce === 1 ? new Error("boom") : GOOD) });
    const out = await s.ocrScanPages(doc, [record(1), record(2)], [1, 2]);
    expect(out).toMatchObject({ applied: [1], failed: [2] });
    expect(s.renders.filter((r) => r.page === 1).map((r) => r.reduce)).toEqual([1, 0.6]);
  });

  it.each<[string, [number, number, number], "blank" | "failed"]>([
    ["almost no ink", [255, 255, 255], "blank"],
    ["ink everywhere", [0, 0, 0], "failed"],
  ])("a page with 2 readable characters and %s is %s", async (_name, rgb, list) => {
    const out = await scanner({ read: () => ({ lines: [[box("ab")]] }), rgb }).ocrScanPages(doc, [record(1)], [1]);
    expect(out[list]).toEqual([1]);
  });

  const FULL: [number, number, number, number] = [0, 0, 100, 50];
  it.each<[string, [number, number, number], ImageEntry[], string[]]>([
    ["a grey page loses its full-page scan", [128, 128, 128], [{ id: "img-p1-1", rect: FULL }], []],
    ["a colourful page keeps it", [200, 40, 40], [{ id: "img-p1-1", rect: FULL }], ["img-p1-1"]],
    [
      "a grey page keeps a small raster image",
      [128, 128, 128],
      [{ id: "img-p1-1", rect: [0, 0, 40, 50] }],
      ["img-p1-1"],
    ],
    [
      "a grey page keeps its drawn figures, however large",
      [128, 128, 128],
      [
        { id: "vec-p1-1", rect: FULL },
        { id: "img-p1-2", rect: [0, 0, 50, 50] },
      ],
      ["vec-p1-1"],
    ],
  ])("%s", async (_name, rgb, images, kept) => {
    const page = record(1, images);
    await scanner({ rgb }).ocrScanPages(doc, [page], [1]);
    expect(page.images!.map((i) => i.id)).toEqual(kept);
  });

  it("emits the partial Markdown after every page, read or not, and ignores its failures", async () => {
    const events: ProgressEvent[] = [];
    let calls = 0;
    const partial = () => {
      calls++;
      if (calls === 2) throw new Error("layout failed");
      return `md${calls}`;
    };
    const s = scanner({ read: (_r, _d, p) => (p === 2 ? new Error("x") : GOOD) });
    await s.ocrScanPages(doc, [record(1), record(2), record(3)], [1, 2, 3], {}, (e) => events.push(e), partial);
    expect(events.filter((e) => e.partialMarkdown).map((e) => [e.page, e.partialMarkdown])).toEqual([
      [1, "md1"],
      [3, "md3"],
    ]);
    await scanner().ocrScanPages(doc, [record(1)], [1], {}, undefined, partial);
    expect(calls).toBe(3);
  });

  it.each<[string, Setup]>([
    ["a render that never ends", { renderHangs: [1] }],
    ["a reading that never ends", { readHangs: [1] }],
  ])("ends a page's OCR at its time limit after %s, without a retry", async (_name, hang) => {
    const s = scanner({ ...hang, pageTimeLimitMs: 20 });
    const page = record(1, [{ id: "img-p1-1", rect: [0, 0, 100, 50] }]);
    const out = await s.ocrScanPages(doc, [page, record(2)], [1, 2]);
    expect(out).toMatchObject({ applied: [2], failed: [1], blank: [], timedOut: [1] });
    expect(s.renders.filter((r) => r.page === 1)).toEqual([{ page: 1, reduce: 1 }]);
    expect(s.cancelled).toEqual(hang.renderHangs ?? []);
    expect(page.images!.map((i) => i.id)).toEqual(["img-p1-1"]);
  });

  it("drops recognised boxes of low confidence", async () => {
    const page = record(1);
    const read = () => ({ lines: [[box("Recovered words here")], [box("clgkl", 10, 60, 0.3)]] });
    await scanner({ read }).ocrScanPages(doc, [page], [1]);
    expect(page.items.map((i) => i.str)).toEqual(["Recovered words here"]);
  });

  it("keeps the image of a page in a script the models read as Latin look-alikes, and says so", async () => {
    const page = record(1, [{ id: "img-p1-1", rect: [0, 0, 100, 50] }]);
    const words = ["3ayBieHHy PerHCTpa HOHHbIH HOMep", "3aHBJIeHHHyKa3aH B HpaBOM BepxHeM yrJIy HepBOH"];
    const read = () => ({ lines: words.map((w, i) => [box(w, 10, 20 + 40 * i, 0.76)]) });
    const out = await scanner({ read }).ocrScanPages(doc, [page], [1]);
    expect(out).toMatchObject({ applied: [], failed: [1], unreadableScript: [1] });
    expect(page.items.map((i) => i.str)).toEqual(["\uE000\uE001"]);
    expect(page.images!.map((i) => i.id)).toEqual(["img-p1-1"]);
  });

  it.each<[string, string[], number, boolean]>([
    ["a text with capitals inside many words", ["PerHCTpa", "HepBOH", "CTpaHHubI", "aIpeCa", "TeHeHHe"], 0.8, true],
    ["a manual with some code", ["ttyUSB0", "DictReader", "hourly", "means", "interval", "seconds"], 0.8, false],
    ["code of camel-case names, read surely", ["getValue", "setName", "ArrayList", "HashMap", "toString"], 0.97, false],
    ["a few look-alikes, too short to be a good reading", ["ClG", "SGlL", "l:l"], 0.64, true],
    ["a short label, read surely", ["Figure", "2"], 0.97, false],
  ])("reads %s (%j, confidence %d) as a misread script: %s", async (_name, words, confidence, misread) => {
    const page = record(1);
    const read = () => ({ lines: [[box(words.join(" "), 10, 20, confidence)]] });
    const out = await scanner({ read }).ocrScanPages(doc, [page], [1]);
    expect(out.unreadableScript ?? []).toEqual(misread ? [1] : []);
  });

  /** A page whose own text layer holds only a running head, where OCR reads at (10, 20). */
  function runningHeadPage(): PageRecord {
    return { ...record(1), items: [{ str: "Field Notes on Mosses", x: 6, y: 11, w: 30, h: 8, fontSize: 8 }] };
  }

  it("keeps the own text of a near-empty page rather than what OCR misread of it", async () => {
    const page = runningHeadPage();
    const out = await scanner({ read: () => ({ lines: [[box("clgkl")]] }) }).ocrScanPages(doc, [page], [1]);
    expect(out).toMatchObject({ applied: [], blank: [1], failed: [] });
    expect(page.items.map((i) => i.str)).toEqual(["Field Notes on Mosses"]);
    expect(page.ocrText).toBeUndefined();
  });

  it("adds to a page's own text only what OCR read outside it", async () => {
    const page = runningHeadPage();
    const read = () => ({ lines: [[box("clgkl")], [box("Words of the scan", 10, 60)]] });
    const out = await scanner({ read }).ocrScanPages(doc, [page], [1]);
    expect(out.applied).toEqual([1]);
    expect(page.items.map((i) => i.str)).toEqual(["Field Notes on Mosses", "Words of the scan"]);
  });

  it("drops the figure crops that were pictures of text once a page without text is read", async () => {
    const page: PageRecord = {
      ...record(1, [
        { id: "vec-p1-1", rect: [4, 8, 44, 34] },
        { id: "vec-p1-2", rect: [60, 5, 30, 30] },
      ]),
      items: [],
    };
    // the glyphs under the two lines GOOD reads, and a drawn square beside them
    const ink = [
      [14, 24, 60, 12],
      [14, 64, 50, 12],
      [130, 20, 40, 40],
    ];
    await scanner({ ink }).ocrScanPages(doc, [page], [1]);
    expect(page.items.map((i) => i.str)).toEqual(["Recovered words here", "and a second line"]);
    expect(page.images!.map((i) => i.id)).toEqual(["vec-p1-2"]);
  });

  it("skips a page number without a record, without an event", async () => {
    const events: ProgressEvent[] = [];
    const out = await scanner().ocrScanPages(doc, [record(1)], [1, 5], {}, (e) => events.push(e));
    expect(out).toMatchObject({ applied: [1], failed: [], blank: [] });
    expect(events.filter((e) => e.ocrStage === "recognize").map((e) => e.page)).toEqual([1]);
  });
});

describe("OCR engine", () => {
  function kit(runs: (call: number) => Promise<unknown>) {
    const session = { run: async () => ({}) };
    let calls = 0;
    const service: OcrKitService = {
      initialize: async () => undefined,
      destroy: async () => undefined,
      detectionSession: session,
      recognitionSession: null,
      async recognize() {
        const n = ++calls;
        // the kit swallows its own inference errors and answers an empty reading
        try {
          await session.run();
          return await runs(n);
        } catch {
          return { lines: [] };
        }
      },
    };
    return { service, session };
  }

  it("tells an inference failure inside the kit from a blank page", async () => {
    const { service, session } = kit(async () => ({ lines: [] }));
    const engine = new SerialOcrEngine(service);
    expect(await engine.recognize({} as OffscreenCanvas, 1000)).toEqual({ lines: [] });
    const original = session.run;
    let fail = true;
    session.run = async () => {
      if (fail) throw new Error("wasm out of memory");
      return original();
    };
    const wrapped = new SerialOcrEngine(service);
    await expect(wrapped.recognize({} as OffscreenCanvas, 1000)).rejects.toThrow(/wasm out of memory/);
    fail = false;
    expect(await wrapped.recognize({} as OffscreenCanvas, 1000)).toEqual({ lines: [] });
  });

  it("runs one recognition at a time: a timed-out one finishes before the retry starts", async () => {
    const log: string[] = [];
    let release!: () => void;
    const gate = new Promise<void>((r) => (release = r));
    const { service } = kit(async (n) => {
      log.push(`start ${n}`);
      if (n === 1) await gate;
      log.push(`end ${n}`);
      return GOOD;
    });
    const engine = new SerialOcrEngine(service);
    // waits for the first attempt's time-out itself, not a guess of when it fires on a busy machine
    let timedOut!: () => void;
    const firstTimedOut = new Promise<void>((r) => (timedOut = r));
    const s = createOcrScanner({
      hasOffscreenCanvas: () => true,
      engineStarted: () => true,
      loadEngine: async () => engine,
      render: async () => ({
        canvas: fakeCanvas([0, 0, 0], undefined),
        scale: 1,
        width: 200,
        height: 100,
        quarterTurns: 0,
      }),
      recognizeTimeoutMs: 50,
      pageTimeLimitMs: 60000,
      log: { info: () => undefined, warn: (line: string) => line.includes("attempt#1 failed") && timedOut() },
    });
    const done = s.ocrScanPages(doc, [record(1)], [1]);
    await firstTimedOut;
    expect(log).toEqual(["start 1"]);
    release();
    const out = await done;
    expect(log).toEqual(["start 1", "end 1", "start 2", "end 2"]);
    expect(out.applied).toEqual([1]);
  });

  it("shares one start, forgets a failed one and hands the kit every model path", async () => {
    const seen: Record<string, unknown>[] = [];
    let fail = true;
    const loader = createOcrEngineLoader({
      kit: async () => (options) => {
        seen.push(options);
        return {
          ...kit(async () => GOOD).service,
          initialize: async () => (fail ? Promise.reject(new Error("no wasm")) : undefined),
        };
      },
      sets: OCR_MODEL_SETS,
      dictionary: async () => new ArrayBuffer(4),
      loadTimeoutMs: 1000,
      log: quiet,
    });
    const [a, b] = [loader.load(), loader.load()];
    await expect(a).rejects.toThrow("no wasm");
    await expect(b).rejects.toThrow("no wasm");
    expect(seen).toHaveLength(1);
    expect(loader.started).toBe(false);
    fail = false;
    const engine = await loader.load();
    expect(await loader.load()).toBe(engine);
    expect(loader.started).toBe(true);
    const model = seen[1].model as Record<string, unknown>;
    expect(model.detection).toBe("/vendor/ocr/detection/ch_PP-OCRv4_det_infer.onnx");
    expect(model.recognition).toBe("/vendor/ocr/recognition/ch_PP-OCRv4_rec_infer.onnx");
    expect(model.charactersDictionary).toBeInstanceOf(ArrayBuffer);
    expect(seen[1].session).toEqual({ executionProviders: ["wasm"], graphOptimizationLevel: "all" });
    expect(seen[1].recognition).toEqual({ minimumConfidence: 0 });
  });
});
