import { describe, expect, it, vi } from "vitest";
import type { PDFDocumentProxy } from "pdfjs-dist";
import type { ImageEntry, PageRecord, StructNode } from "../extract/types";
import type { AssemblyResult, MarkdownBlock } from "../markdown/types";
import { PdfPasswordRequiredError } from "../extract/password-errors";
import { PROGRESS_SHARES, createRunner, type RunnerDeps } from "./runner";
import type { OcrScanOutcome } from "./ocr-scan";
import type { ConvertOptions, ProgressEvent } from "./types";

const TEXT = "A line of body text that is long enough to count as a text-rich page of the document. ".repeat(3);
const TAG: StructNode = { role: "Document", children: [] };

function textPage(index: number, extra: Partial<PageRecord> = {}): PageRecord {
  return {
    index,
    width: 600,
    height: 800,
    items: [{ str: TEXT, x: 10, y: 10, w: 500, h: 10, fontSize: 10 }],
    struct: null,
    hasTextInk: true,
    ...extra,
  };
}
const scannedPage = (index: number, images: ImageEntry[] = [{ id: `img-p${index}-1`, rect: [0, 0, 600, 800] }]) =>
  textPage(index, { items: [], images });

function block(type: MarkdownBlock["type"], md: string, extra: Partial<MarkdownBlock> = {}): MarkdownBlock {
  return { type, md, page: 1, rect: [1, 2, 3, 4], lineStart: 0, ...extra };
}

function assembly(
  markdown: string,
  blocks: MarkdownBlock[] = [],
  stats: Partial<AssemblyResult["stats"]> = {},
): AssemblyResult {
  return {
    markdown,
    blocks,
    stats: {
      pages: 1,
      headings: 0,
      tables: 0,
      lists: 0,
      paras: blocks.length,
      formulas: 0,
      images: 0,
      chars: markdown.length,
      emptyPages: [],
      ...stats,
    },
  };
}

interface Setup {
  pages?: PageRecord[];
  numPages?: number;
  ocr?: Partial<OcrScanOutcome> | Error;
  heuristic?: AssemblyResult;
  tagged?: AssemblyResult;
  usable?: boolean;
  coverage?: number;
  dead?: { removed: number; demoted: number };
  offscreen?: boolean;
  deps?: Partial<RunnerDeps>;
}

function runner(setup: Setup = {}) {
  const calls: string[] = [];
  const pages = setup.pages ?? [textPage(1)];
  const destroy = vi.fn(async () => undefined);
  const doc = { numPages: setup.numPages ?? pages.length, destroy } as unknown as PDFDocumentProxy;
  const heuristic = setup.heuristic ?? assembly("heuristic text");
  const deps: RunnerDeps = {
    loadDoc: async () => (calls.push("loadDoc"), doc),
    extractPages: async (_doc, count, options) => {
      calls.push(`extractPages ${count} ${JSON.stringify({ ...options, onPage: undefined })}`);
      const out = pages.slice(0, count);
      out.forEach((p, i) => options.onPage?.(i + 1, count));
      return { pages: out, imagesDroppedForBudget: 0 };
    },
    resetPdfWorker: () => calls.push("resetPdfWorker"),
    warmPdf: async () => void calls.push("warmPdf"),
    warmImageHelpers: () => void calls.push("warmImageHelpers"),
    ocrScanPages: async (_doc, recs, numbers, opts, onProgress, partial) => {
      calls.push(`ocr ${numbers.join(",")} ${JSON.stringify(opts)} partial=${typeof partial}`);
      if (setup.ocr instanceof Error) throw setup.ocr;
      onProgress?.({ phase: "ocr", progress: 0.8, ocrStage: "prepare", firstRun: true });
      if (partial) partial();
      return { applied: [], failed: [], blank: [], engineError: false, ...setup.ocr };
    },
    snapshotSource: () => (calls.push("snapshotSource"), []),
    coverageReport: () => ({ ratio: setup.coverage ?? 1 }),
    buildMarkdown: () => (calls.push("buildMarkdown"), heuristic),
    assessStruct: () => (calls.push("assessStruct"), { usable: setup.usable ?? false, reason: "ok: test" }),
    buildFromStruct: () => (calls.push("buildFromStruct"), setup.tagged ?? assembly("tagged text")),
    reconcileDeadImageLinks: (markdown, blocks, isDead) => {
      const dead = blocks.filter(isDead);
      calls.push(`reconcile ${dead.map((b) => b.assetId).join(",")}`);
      return {
        markdown,
        blocks: blocks.filter((b) => !isDead(b)),
        removed: setup.dead?.removed ?? dead.length,
        demoted: setup.dead?.demoted ?? 0,
      };
    },
    hasOffscreenCanvas: () => setup.offscreen ?? true,
    pageTimeLimitMs: 1000,
    now: (() => {
      let t = 1000;
      return () => (t += 5);
    })(),
    ...setup.deps,
  };
  return { ...createRunner(deps), calls, destroy, pages };
}

describe("runConvert", () => {
  it("runs its steps in order and reports progress", async () => {
    const r = runner({ pages: [textPage(1), scannedPage(2)], ocr: { applied: [2] } });
    const events: ProgressEvent[] = [];
    const result = await r.runConvert(new ArrayBuffer(8), {}, (e) => events.push(e));
    expect(r.calls).toEqual([
      "warmImageHelpers",
      "loadDoc",
      'extractPages 2 {"images":true}',
      "ocr 2 {} partial=function",
      "buildMarkdown",
      "snapshotSource",
      "assessStruct",
      "buildMarkdown",
      "reconcile ",
    ]);
    expect(events.map((e) => [e.phase, +e.progress.toFixed(3), e.page])).toEqual([
      ["load", 0.04, undefined],
      ["extract", 0.06, 0],
      ["extract", 0.405, 1],
      ["extract", 0.75, 2],
      ["analyze", 0.8, undefined],
      ["ocr", 0.8, undefined],
      ["build", 0.88, undefined],
      ["done", 1, undefined],
    ]);
    expect(result.stats.ocrPages).toEqual([2]);
    expect(result.warnings[0]).toBe("Recovered text from 1 scanned page(s) using in-browser OCR (page 2).");
    expect(r.destroy).toHaveBeenCalledOnce();
  });

  // Exact numbers: the page and the browser tests show and compare these values.
  it.each<[string, Setup, ConvertOptions, [string, number, number?, number?][]]>([
    [
      "one text page",
      {},
      {},
      [
        ["load", 0.04],
        ["extract", 0.06, 0, 1],
        ["extract", 0.75, 1, 1],
        ["analyze", 0.8],
        ["build", 0.88],
        ["done", 1],
      ],
    ],
    [
      "three pages capped to two",
      { pages: [textPage(1), textPage(2), textPage(3)] },
      { maxPages: 2 },
      [
        ["load", 0.04],
        ["extract", 0.06, 0, 2],
        ["extract", 0.40499999999999997, 1, 2],
        ["extract", 0.75, 2, 2],
        ["analyze", 0.8],
        ["build", 0.88],
        ["done", 1],
      ],
    ],
    [
      "three pages",
      { pages: [textPage(1), textPage(2), textPage(3)] },
      {},
      [
        ["load", 0.04],
        ["extract", 0.06, 0, 3],
        ["extract", 0.29, 1, 3],
        ["extract", 0.52, 2, 3],
        ["extract", 0.75, 3, 3],
        ["analyze", 0.8],
        ["build", 0.88],
        ["done", 1],
      ],
    ],
    [
      "no pages",
      { pages: [] },
      {},
      [
        ["load", 0.04],
        ["extract", 0.06, 0, 0],
        ["analyze", 0.8],
        ["build", 0.88],
        ["done", 1],
      ],
    ],
    [
      "a scanned page, the OCR step reporting inside its own share",
      { pages: [scannedPage(1)] },
      {},
      [
        ["load", 0.04],
        ["extract", 0.06, 0, 1],
        ["extract", 0.75, 1, 1],
        ["analyze", 0.8],
        ["ocr", 0.8],
        ["build", 0.88],
        ["done", 1],
      ],
    ],
  ])("reports the progress of %s", async (_name, setup, options, want) => {
    const events: ProgressEvent[] = [];
    await runner(setup).runConvert(new ArrayBuffer(8), options, (e) => events.push(e));
    expect(events.map((e) => [e.phase, e.progress, ...(e.page !== undefined ? [e.page, e.totalPages] : [])])).toEqual(
      want,
    );
    const shares = new Map(PROGRESS_SHARES.map((s) => [s.phase, s]));
    for (const e of events) {
      const share = shares.get(e.phase)!;
      expect(e.progress).toBeGreaterThanOrEqual(share.from);
      expect(e.progress).toBeLessThanOrEqual(share.to);
    }
  });

  it("without a progress callback builds no partial Markdown and gives the same result", async () => {
    const a = runner({ pages: [scannedPage(1)] });
    const b = runner({ pages: [scannedPage(1)] });
    const quiet = await a.runConvert(new ArrayBuffer(8));
    const loud = await b.runConvert(new ArrayBuffer(8), {}, () => undefined);
    expect(a.calls.find((c) => c.startsWith("ocr"))).toMatch(/partial=undefined/);
    expect({ ...quiet, stats: { ...quiet.stats, elapsedMs: 0 } }).toEqual({
      ...loud,
      stats: { ...loud.stats, elapsedMs: 0 },
    });
  });

  it("hands the image options on as given", async () => {
    const r = runner();
    await r.runConvert(new ArrayBuffer(8), {
      extractImages: false,
      maxImages: 0,
      maxImageBytes: 10,
      maxImageEdge: 20,
      maxPages: null,
    });
    expect(r.calls[1]).toBe('extractPages 1 {"images":false,"maxImages":0,"maxImageBytes":10,"maxImageEdge":20}');
  });

  it("caps the pages and says so last", async () => {
    const pages = Array.from({ length: 5 }, (_, i) => textPage(i + 1));
    const result = await runner({ pages, numPages: 2500, heuristic: assembly("text", [], { pages: 2000 }) }).runConvert(
      new ArrayBuffer(8),
    );
    expect(result.stats).toMatchObject({ pages: 2000, totalPages: 2500 });
    expect(result.warnings.at(-1)).toBe("Only the first 2000 of 2500 pages were converted (page cap).");
  });

  it.each<[string, Setup, Record<string, unknown>]>([
    [
      "with ocr false no OCR runs and the warning does not say OCR failed",
      { pages: [scannedPage(1), textPage(2), scannedPage(3)] },
      {
        needs: [1, 3],
        warning: "Page(s) 1, 3 are scanned / image-only; in-browser OCR was not run on them.",
        ocrOff: true,
      },
    ],
    [
      "an engine that cannot start leaves the pages and flags the result",
      { pages: [scannedPage(1)], ocr: { failed: [1], engineError: true } },
      {
        needs: [1],
        warning: "Page(s) 1 are scanned / image-only; in-browser OCR could not recover readable text.",
        engineError: true,
      },
    ],
    [
      "a failure of the whole step counts as an engine failure",
      { pages: [scannedPage(1)], ocr: new Error("kit exploded") },
      { needs: [1], engineError: true },
    ],
    [
      "a page past its OCR time limit keeps its image and says why",
      { pages: [scannedPage(1), scannedPage(2)], ocr: { applied: [1], failed: [2], timedOut: [2] } },
      {
        needs: [2],
        ocrPages: [1],
        warning: "OCR of page(s) 2 stopped at the time limit of 60 s per page; their page images were kept.",
      },
    ],
    [
      "a page in a script the models cannot read keeps its image and says why",
      { pages: [scannedPage(1)], ocr: { failed: [1], unreadableScript: [1] } },
      {
        needs: [1],
        warning: "Page(s) 1 seem to be in a script the OCR models cannot read; their page images were kept.",
      },
    ],
    [
      "recovered and blank pages leave the list",
      { pages: [scannedPage(1), scannedPage(2), scannedPage(3)], ocr: { applied: [1], blank: [3], failed: [2] } },
      { needs: [2], ocrPages: [1] },
    ],
  ])("%s", async (_name, setup, want) => {
    const r = runner(setup);
    const events: ProgressEvent[] = [];
    const result = await r.runConvert(new ArrayBuffer(8), want.ocrOff ? { ocr: false } : {}, (e) => events.push(e));
    expect(result.difficulty.needsOcrPages).toEqual(want.needs);
    if (want.warning) expect(result.warnings).toContain(want.warning);
    expect("ocrEngineError" in result).toBe(want.engineError === true);
    if (want.ocrOff) expect(events.some((e) => e.phase === "ocr")).toBe(false);
    expect(result.stats.ocrPages).toEqual(want.ocrPages);
  });

  it("gives the boxes of a page read turned by OCR in the page's own view", async () => {
    // A 600 × 800 page read a quarter turn clockwise: its record is 800 × 600 after the reading.
    const turned = scannedPage(1, [{ id: "fig-p1-1", rect: [700, 100, 50, 40] }]);
    const r = runner({
      pages: [turned],
      heuristic: assembly("text", [block("para", "text", { rect: [100, 50, 200, 20] })]),
      deps: {
        ocrScanPages: async () => {
          Object.assign(turned, { width: 800, height: 600, viewTurns: 1, items: [] });
          return { applied: [1], failed: [], blank: [], engineError: false };
        },
      },
    });
    const result = await r.runConvert(new ArrayBuffer(8));
    expect(result.blocks[0].bbox).toEqual([50, 500, 20, 200]);
    expect(result.assets[0].bbox).toEqual([100, 50, 40, 50]);
  });

  it("warns when nothing readable is left but image links", async () => {
    const result = await runner({ heuristic: assembly("![](images/image-1.png)\n\n  ") }).runConvert(
      new ArrayBuffer(8),
    );
    expect(result.warnings).toEqual([expect.stringMatching(/^No readable text could be extracted/)]);
  });

  describe("tagged or heuristic path", () => {
    const twoTables = assembly("tagged", [], { tables: 2 });
    it.each<[string, Setup, string, string[]]>([
      [
        "a usable tree with good coverage and two tables keeps the tagged result",
        { usable: true, tagged: twoTables },
        "tagged",
        ["buildFromStruct"],
      ],
      [
        "coverage exactly at the minimum keeps it",
        { usable: true, tagged: twoTables, coverage: 0.95 },
        "tagged",
        ["buildFromStruct"],
      ],
      [
        "coverage just below falls back",
        { usable: true, tagged: twoTables, coverage: 0.9499 },
        "heuristic text",
        ["buildFromStruct", "buildMarkdown"],
      ],
      [
        "few tables and a footnote-rich twin falls back",
        { usable: true, heuristic: assembly("x\n[^1]: a\n[^2]: b") },
        "x\n[^1]: a\n[^2]: b",
        ["buildFromStruct", "buildMarkdown"],
      ],
      [
        "a footnote-rich twin keeps the tagged result when that has as many notes",
        { usable: true, heuristic: assembly("x\n[^1]: a\n[^2]: b"), tagged: assembly("t\n[^1]: a\n[^2]: b") },
        "t\n[^1]: a\n[^2]: b",
        ["buildFromStruct", "buildMarkdown"],
      ],
      [
        "few tables and one footnote keeps the tagged result",
        { usable: true, heuristic: assembly("x\n[^1]: a") },
        "tagged text",
        ["buildFromStruct", "buildMarkdown"],
      ],
      ["an unusable tree takes the heuristic path", { usable: false }, "heuristic text", ["buildMarkdown"]],
    ])("%s", async (_name, setup, markdown, builds) => {
      const r = runner({ pages: [textPage(1, { struct: TAG })], ...setup });
      const result = await r.runConvert(new ArrayBuffer(8));
      expect(result.markdown).toBe(markdown);
      expect(r.calls.filter((c) => c === "buildMarkdown" || c === "buildFromStruct")).toEqual(builds);
    });
  });

  describe("blocks and assets", () => {
    const images: ImageEntry[] = [
      { id: "img-p1-1", rect: [0, 0, 10, 10], data: new Uint8Array([1, 2]), mime: "image/png" },
      { id: "img-p1-2", rect: [0, 20, 10, 10] },
      { id: "vec-p1-3", rect: [0, 40, 10, 10], droppedForBudget: true },
      { id: "img-p1-4", rect: [0, 60, 10, 10], data: new Uint8Array([3]), mime: "image/png" },
    ];
    const blocks = [
      block("heading", "Title", { level: 1 }),
      block("image", "![](images/image-1.png)", {
        assetId: "img-p1-1",
        assetPath: "images/image-1.png",
        caption: "Figure 1",
        widthRatio: 0.5,
        lineStart: 2,
      }),
      block("image", "![](images/image-2.png)", { assetId: "img-p1-2", assetPath: "images/image-2.png" }),
      block("image", "![](images/image-3.png)", { assetId: "vec-p1-3", assetPath: "images/image-3.png" }),
      block("table", "| a |"),
      block("formula", "$$x$$"),
      block("list", "item"),
    ];
    const setup = (extra: Setup = {}): Setup => ({
      pages: [textPage(1, { images, struct: TAG })],
      heuristic: assembly("md", blocks, { images: 3 }),
      tagged: assembly("md", blocks, { images: 3, tables: 2 }),
      ...extra,
    });

    it("maps blocks with their confidences and drops dead image links", async () => {
      const r = runner(setup());
      const result = await r.runConvert(new ArrayBuffer(8));
      expect(r.calls).toContain("reconcile img-p1-2");
      expect(result.blocks.map((b) => [b.type, b.confidence])).toEqual([
        ["heading", 0.92],
        ["image", 0.9],
        ["image", 0.9],
        ["table", 0.8],
        ["formula", 0.6],
        ["list", 0.95],
      ]);
      expect(result.blocks[1]).toEqual({
        type: "image",
        md: "![](images/image-1.png)",
        page: 1,
        bbox: [1, 2, 3, 4],
        widthRatio: 0.5,
        line: 2,
        confidence: 0.9,
      });
      expect(result.stats.images).toBe(2);
    });

    it.each<[string, Setup, string[]]>([
      // the dead link to img-p1-2 is gone, so nothing refers to it any more
      [
        "the heuristic path lists every entry, unreferenced ones without a path",
        setup(),
        ["img-p1-1", "img-p1-2", "vec-p1-3", "img-p1-4"],
      ],
      ["the tagged path lists only referenced entries", setup({ usable: true }), ["img-p1-1", "vec-p1-3"]],
    ])("%s", async (_name, s, ids) => {
      const result = await runner(s).runConvert(new ArrayBuffer(8));
      expect(result.assets.map((a) => a.id)).toEqual(ids);
      expect(result.assets[0]).toEqual({
        id: "img-p1-1",
        type: "image",
        page: 1,
        path: "images/image-1.png",
        blob: images[0].data,
        mime: "image/png",
        bbox: [0, 0, 10, 10],
        caption: "Figure 1",
      });
      expect(result.assets[0].blob).toBe(images[0].data);
      expect(result.assets.find((a) => a.id === "vec-p1-3")).toEqual({
        id: "vec-p1-3",
        type: "image",
        page: 1,
        path: "images/image-3.png",
        bbox: [0, 40, 10, 10],
      });
      if (ids.includes("img-p1-4"))
        expect(result.assets[3]).toEqual({
          id: "img-p1-4",
          type: "image",
          page: 1,
          blob: images[3].data,
          mime: "image/png",
          bbox: [0, 60, 10, 10],
        });
    });

    it("removes no link where there are no offscreen canvases", async () => {
      const r = runner(setup({ offscreen: false }));
      const result = await r.runConvert(new ArrayBuffer(8));
      expect(r.calls.some((c) => c.startsWith("reconcile"))).toBe(false);
      expect(result.blocks).toHaveLength(7);
      expect(result.stats.images).toBe(3);
    });
  });

  describe("failures", () => {
    it("passes password errors on with their code and emits nothing after load", async () => {
      const events: ProgressEvent[] = [];
      const r = runner({ deps: { loadDoc: async () => Promise.reject(new PdfPasswordRequiredError()) } });
      await expect(r.runConvert(new ArrayBuffer(8), {}, (e) => events.push(e))).rejects.toMatchObject({
        code: "PASSWORD_REQUIRED",
      });
      expect(events.map((e) => e.phase)).toEqual(["load"]);
    });

    it.each<[string, ArrayBuffer, Partial<RunnerDeps>, { code: string; message: RegExp }]>([
      ["empty bytes", new ArrayBuffer(0), {}, { code: "PDF_EMPTY", message: /empty/ }],
      [
        "a file the library cannot open",
        new ArrayBuffer(8),
        { loadDoc: async () => Promise.reject(new Error("Pages tree contains circular reference.")) },
        { code: "PDF_UNREADABLE", message: /corrupted|not a real PDF/ },
      ],
      [
        "a page the library cannot read",
        new ArrayBuffer(8),
        { extractPages: async () => Promise.reject(new Error("Bad XRef entry")) },
        { code: "PDF_UNREADABLE", message: /corrupted/ },
      ],
    ])("%s ends in a fixed message with a code", async (_name, bytes, deps, want) => {
      const r = runner({ deps });
      const err = (await r.runConvert(bytes).catch((e: unknown) => e)) as Error & { code: string };
      expect(err.code).toBe(want.code);
      expect(err.message).toMatch(want.message);
    });

    it.each<[string, Partial<RunnerDeps>]>([
      [
        "the assembly",
        {
          buildMarkdown: () => {
            throw new Error("assembly failed");
          },
        },
      ],
      [
        "the dead image links",
        {
          reconcileDeadImageLinks: () => {
            throw new Error("assembly failed");
          },
        },
      ],
    ])("a failure in %s releases the document once and reports no end", async (_n, deps) => {
      const events: ProgressEvent[] = [];
      const r = runner({ deps });
      await expect(r.runConvert(new ArrayBuffer(8), {}, (e) => events.push(e))).rejects.toThrow("assembly failed");
      expect(r.destroy).toHaveBeenCalledOnce();
      expect(events.map((e) => e.phase)).toEqual(["load", "extract", "extract", "analyze", "build"]);
    });

    it("fails a page that never finishes with its number, ends the parsing worker and releases the document", async () => {
      const r = runner({
        pages: [textPage(1), textPage(2)],
        deps: {
          pageTimeLimitMs: 30,
          extractPages: (_doc, count, options) => {
            options.onPage?.(1, count);
            return new Promise(() => undefined);
          },
        },
      });
      await expect(r.runConvert(new ArrayBuffer(8))).rejects.toMatchObject({
        code: "PAGE_TIMEOUT",
        message: "This PDF took too long to read (page 2).",
      });
      expect(r.calls).toContain("resetPdfWorker");
      expect(r.destroy).toHaveBeenCalled();
    });
  });
});

describe("runDetect and prewarm", () => {
  it("rates the first pages with images located but not exported", async () => {
    const pages = [textPage(1), scannedPage(2), ...Array.from({ length: 8 }, (_, i) => scannedPage(i + 3))];
    const r = runner({ pages });
    const report = await r.runDetect(new ArrayBuffer(8), 2);
    expect(r.calls[1]).toBe('extractPages 2 {"images":true,"maxImages":0}');
    expect(report.needsOcrPages).toEqual([2]);
    expect((await r.runDetect(new ArrayBuffer(8))).reasons[0]).toMatch(/^7\/8 page/);
    expect(r.destroy).toHaveBeenCalledTimes(2);
  });

  it("prewarm starts the image helpers and waits for the PDF library's worker", async () => {
    const r = runner();
    await r.prewarm();
    expect(r.calls).toEqual(["warmImageHelpers", "warmPdf"]);
  });

  it.each<[string, ConvertOptions, boolean]>([
    ["with images", {}, true],
    ["within an image count", { maxImages: 2 }, true],
    ["without images", { extractImages: false }, false],
    ["with a budget of no image", { maxImages: 0 }, false],
  ])("a conversion %s starts the image helpers before it loads the document: %s", async (_, options, warms) => {
    const r = runner();
    await r.runConvert(new ArrayBuffer(8), options);
    expect(r.calls.slice(0, 2)).toEqual(warms ? ["warmImageHelpers", "loadDoc"] : ["loadDoc", expect.any(String)]);
  });
});
