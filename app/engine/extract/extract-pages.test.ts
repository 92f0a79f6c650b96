import { afterAll, beforeAll, describe, expect, it, vi } from "vitest";
import type { PDFDocumentProxy, PDFPageProxy } from "pdfjs-dist";
// @ts-ignore plain ES module without types
import { EXTRACT_FIXTURES as FX, FIELD_SECRET, denseTextDocument } from "../../../tests/fixtures/gen/extract.mjs";
// @ts-ignore plain ES module without types
import { FIGURES } from "../../../tests/fixtures/gen/figures.mjs";
import { FIGURE_LAG_PAGES, extractPages, pageSteps } from "./extract-pages";
import { resetCropHelper } from "./crop-render-helper";
import { budgetLedger, createImageBudget } from "./image-budget";
import { openFixture } from "./fixtures.testkit";
import { loadDoc } from "./load-doc";
import type { PageRecord } from "./types";

async function firstPage(file: string): Promise<PageRecord> {
  const doc = await openFixture(file);
  try {
    return (await extractPages(doc, 1)).pages[0];
  } finally {
    await doc.destroy();
  }
}

const byText = (page: PageRecord, str: string) => page.items.find((i) => i.str === str);

/** A crop helper that sees every message and refuses every crop, so crops are made here. */
function stubCropWorker(see: (msg: { type: string; id?: number; pageNumber?: number }) => void): void {
  vi.stubGlobal("OffscreenCanvas", class {});
  vi.stubGlobal(
    "Worker",
    class {
      onmessage: ((e: { data: unknown }) => void) | null = null;
      postMessage(msg: { type: string; id?: number; pageNumber?: number }) {
        see(msg);
        if (msg.type === "crops") queueMicrotask(() => this.onmessage?.({ data: { id: msg.id, error: "no" } }));
      }
      terminate() {}
    },
  );
}

/** The document with its pages' first text and operator-list reads noted in `events` as they are asked for. */
function recordingDoc(doc: PDFDocumentProxy, events: string[]): PDFDocumentProxy {
  const noted = { getTextContent: "text", getOperatorList: "ops" } as Record<PropertyKey, string>;
  const page = (p: PDFPageProxy, n: number) =>
    new Proxy(p, {
      get(t, k) {
        const v = Reflect.get(t, k) as unknown;
        if (typeof v !== "function") return v;
        return (...args: unknown[]) => {
          const event = `${noted[k]} ${n}`;
          if (noted[k] && !events.includes(event)) events.push(event);
          return (v as (...a: unknown[]) => unknown).apply(t, args);
        };
      },
    });
  return new Proxy(doc, {
    get: (t, k) => (k === "getPage" ? async (n: number) => page(await t.getPage(n), n) : Reflect.get(t, k)),
  });
}

describe("extractPages: fonts", () => {
  let page: PageRecord;
  beforeAll(async () => {
    page = await firstPage(FX.fonts);
  });

  it.each([
    ["Plain body text in Helvetica", { fontSize: 12, y: 88 }, [] as string[]],
    ["A bold heading line", { fontSize: 18 }, ["bold"]],
    ["An italic remark in Times", { fontSize: 11 }, ["italic"]],
    ["monospaced code()", { fontSize: 10 }, ["mono"]],
    ["bold oblique code", { fontSize: 10 }, ["bold", "italic", "mono"]],
  ])("%s carries its size and exactly its flags", (str, fields, flags) => {
    const item = byText(page, str);
    expect(item).toMatchObject(fields);
    for (const flag of ["bold", "italic", "mono"] as const) {
      expect(item?.[flag]).toBe(flags.includes(flag) ? true : undefined);
      if (!flags.includes(flag)) expect(item && flag in item).toBe(false);
    }
  });

  it("keeps the rotated run among the vertical items only", () => {
    expect(page.verticalItems).toEqual([
      { str: "Rotated side label", x: 540, y: 542, w: expect.any(Number), h: 12, fontSize: 12 },
    ]);
    expect(byText(page, "Rotated side label")).toBeUndefined();
  });

  it("leaves absent what the page does not have", () => {
    expect(Object.keys(page).sort()).toEqual([
      "hasTextInk",
      "height",
      "index",
      "items",
      "struct",
      "verticalItems",
      "width",
    ]);
    expect(page).toMatchObject({ index: 1, width: 595, height: 842, struct: null, hasTextInk: false });
  });
});

describe("extractPages: symbol fonts and control characters", () => {
  let page: PageRecord;
  beforeAll(async () => {
    page = await firstPage(FX.symbols);
  });

  it("remaps a Dingbats digit to its check mark and strips control characters", () => {
    expect(page.items[0]).toMatchObject({ str: "\u2713", x: 72, fontSize: 14 });
    expect(byText(page, "AB text")).toBeDefined();
  });

  it("remaps a MathematicalPi-One code the library passes through as text", () => {
    expect(byText(page, "a\u2212b")).toMatchObject({ x: 72, y: 842 - 700 - 12, fontSize: 12 });
  });

  it("recovers a symbol glyph the library decodes as a line feed, after the text items, at the glyph's place", () => {
    // FL: "x", code 6, "x" at (72, 620); the first x advances 500 thousandths of 12 pt.
    expect(page.items.at(-1)).toEqual({ str: "\u2212", x: 78, y: 842 - 620 - 12, w: 6, h: 12, fontSize: 12 });
    expect(byText(page, "y y")).toBeDefined();
    expect(page.items.filter((i) => i.str === "\u2212")).toHaveLength(1);
  });

  it("does not add a second item for a symbol glyph whose text the library already gave", () => {
    // The standard Dingbats font gives its glyphs text but no drawing character.
    const checks = page.items.filter((i) => i.str === "\u2713");
    expect(checks.map((i) => i.y)).toEqual([842 - 742 - 14, 842 - 580 - 14]);
  });
});

describe("extractPages: letter spacing", () => {
  it("gives letter-spaced words their compact text back and leaves short or normal text alone", async () => {
    const page = await firstPage(FX.spacing);
    const texts = page.items.map((i) => i.str);
    expect(texts).toContain("TITLE");
    expect(texts).toEqual(expect.arrayContaining(["BIG", "NEWS"]));
    expect(texts).toContain("A B C");
    expect(texts).toContain("Normal words here");
  });
});

describe("extractPages: annotations", () => {
  it("lists links with a URL or a raw URI, and no jumps inside the document", async () => {
    const page = await firstPage(FX.links);
    expect(page.links).toEqual([
      { url: "https://example.org/docs", rect: [72, 86, 88, 18] },
      { url: "notes/chapter-2.html", rect: [72, 128, 88, 18] },
    ]);
  });

  it("appends field values after the text, and never a password field's value", async () => {
    const page = await firstPage(FX.form);
    expect(page.items.map((i) => i.str)).toEqual(expect.arrayContaining(["Alice", "English, German", "Chile"]));
    expect(page.items.every((i) => !("bold" in i || "italic" in i || "mono" in i))).toBe(true);
    expect(JSON.stringify(page)).not.toContain(FIELD_SECRET);
  });
});

describe("extractPages: pages", () => {
  let doc: PDFDocumentProxy;
  beforeAll(async () => {
    doc = await openFixture(FX.pages);
  });
  afterAll(() => doc.destroy());

  it("walks every page in order and reports each once its record exists", async () => {
    const calls: Array<[number, number, number]> = [];
    const seen: PageRecord[] = [];
    const result = await extractPages(doc, undefined, {
      onPage: (n, count) => calls.push([n, count, seen.length]),
    });
    seen.push(...result.pages);
    expect(result.pages.map((p) => p.index)).toEqual([1, 2, 3]);
    expect(calls.map(([n, count]) => [n, count])).toEqual([
      [1, 3],
      [2, 3],
      [3, 3],
    ]);
    expect(result.imagesDroppedForBudget).toBe(0);
  });

  it("reads the text of the following pages while a page's figures are made, one page's figures after another", async () => {
    const saved = { ...pageSteps };
    const events: string[] = [];
    let release!: () => void;
    const held = new Promise<void>((r) => (release = r));
    delete pageSteps.extractVectorFigures;
    pageSteps.extractRasterImages = async ({ pageNumber }) => {
      events.push(`start ${pageNumber}`);
      if (pageNumber === 1) await held;
      events.push(`end ${pageNumber}`);
      return [{ id: `img-p${pageNumber}-1`, rect: [0, 0, 10, 10] }];
    };
    try {
      const run = extractPages(doc, undefined, {
        images: true,
        onPage: (n) => {
          events.push(`page ${n}`);
          if (n === 3) release();
        },
      });
      const { pages } = await run;
      expect(FIGURE_LAG_PAGES).toBeGreaterThanOrEqual(3);
      expect(events).toEqual([
        "start 1",
        "page 1",
        "page 2",
        "page 3",
        "end 1",
        "start 2",
        "end 2",
        "start 3",
        "end 3",
      ]);
      expect(pages.map((p) => p.images?.map((e) => e.id))).toEqual([["img-p1-1"], ["img-p2-1"], ["img-p3-1"]]);
      expect(Object.keys(pages[0]).slice(0, 5)).toEqual(["index", "width", "height", "items", "images"]);
    } finally {
      Object.assign(pageSteps, saved);
    }
  });

  // Crops held on page 1 stand for pixels still being cut: the steps of page 2 may start beside
  // them only while the budget cannot run out.
  it.each([
    ["cannot run out", {}, ["crops 1", "start 2", "crops 2", "end 2", "end 1"]],
    ["may run out", { maxImages: 1 }, ["crops 1", "end 1", "start 2", "crops 2", "end 2"]],
  ])("with a budget that %s, lets the next page's steps start beside a page's crops", async (_, budget, order) => {
    const saved = { ...pageSteps };
    const events: string[] = [];
    let release!: () => void;
    const held = new Promise<void>((r) => (release = r));
    pageSteps.extractRasterImages = async ({ pageNumber }) => {
      if (pageNumber === 2) events.push(`start ${pageNumber}`);
      return [];
    };
    pageSteps.extractVectorFigures = async ({ pageNumber, budget: b, maxImageEdge }) => {
      if (pageNumber > 2) return [];
      const ticket = await budgetLedger(b)!.admit(1, maxImageEdge);
      events.push(`crops ${pageNumber}`);
      if (pageNumber === 2) release();
      if (pageNumber === 1) await Promise.race([held, new Promise((r) => setTimeout(r, 50))]);
      ticket.settle();
      events.push(`end ${pageNumber}`);
      return [];
    };
    try {
      await extractPages(doc, undefined, { images: true, ...budget });
      expect(events).toEqual(order);
    } finally {
      Object.assign(pageSteps, saved);
    }
  });

  it.each([
    ["images within a budget", { images: true }, 1],
    ["no images", {}, 0],
    ["images with a budget of none", { images: true, maxImages: 0 }, 0],
  ])("opens the document on the crop helper for %s only", async (_, options, opened) => {
    const sent: string[] = [];
    stubCropWorker((msg) => sent.push(msg.type));
    const saved = { ...pageSteps };
    delete pageSteps.extractRasterImages;
    resetCropHelper();
    try {
      await extractPages(doc, undefined, options);
      expect(sent.filter((t) => t === "open")).toHaveLength(opened);
    } finally {
      Object.assign(pageSteps, saved);
      vi.unstubAllGlobals();
      resetCropHelper();
    }
  });

  it("reads ahead on the crop helper only the pages that may want a render", async () => {
    const prepared: number[] = [];
    stubCropWorker((msg) => msg.type === "prepare" && prepared.push(msg.pageNumber!));
    const saved = { ...pageSteps };
    delete pageSteps.extractRasterImages;
    resetCropHelper();
    const figures = await openFixture(FIGURES.file);
    try {
      await extractPages(figures, undefined, { images: true });
      // The photo alone is made from its own pixels; the two photos and the chart are cut from renders.
      expect(prepared).not.toContain(FIGURES.photo.page);
      expect(prepared).toEqual(expect.arrayContaining([FIGURES.pair.page, FIGURES.chart.page]));
    } finally {
      await figures.destroy();
      Object.assign(pageSteps, saved);
      vi.unstubAllGlobals();
      resetCropHelper();
    }
  });

  it.each([
    ["every page", undefined, ["text 1", "ops 1", "text 2", "ops 2", "page 1", "text 3", "ops 3", "page 2", "page 3"]],
    ["the page limit", 2, ["text 1", "ops 1", "text 2", "ops 2", "page 1", "page 2"]],
  ])("asks for the next page's text and drawing while a page is worked on, up to %s", async (_, limit, order) => {
    const events: string[] = [];
    const { pages } = await extractPages(recordingDoc(doc, events), limit, { onPage: (n) => events.push(`page ${n}`) });
    expect(events).toEqual(order);
    expect(pages).toEqual((await extractPages(doc, limit)).pages);
  });

  it("fails with the library's error when a page read ahead cannot be had", async () => {
    const broken = new Proxy(doc, {
      get: (t, k) =>
        k === "getPage"
          ? (n: number) => (n === 2 ? Promise.reject(new Error("bad page 2")) : t.getPage(n))
          : Reflect.get(t, k),
    });
    const seen: number[] = [];
    await expect(extractPages(broken, undefined, { onPage: (n) => seen.push(n) })).rejects.toThrow("bad page 2");
    expect(seen).toEqual([1]);
  });

  it("gives a page without text no items and no text ink", async () => {
    const { pages } = await extractPages(doc);
    expect(pages[1]).toMatchObject({ items: [], struct: null, hasTextInk: false });
    expect(pages[0].items[0]).toMatchObject({ str: "Section 1", bold: true });
  });

  it("stops at the page limit", async () => {
    const { pages } = await extractPages(doc, 2);
    expect(pages).toHaveLength(2);
  });

  it("fails with the library's error when a page cannot be had", async () => {
    const broken = { numPages: 2, getPage: () => Promise.reject(new Error("bad page")) } as unknown as PDFDocumentProxy;
    await expect(extractPages(broken)).rejects.toThrow("bad page");
  });
});

describe("extractPages: a page of 300 K items", () => {
  it("extracts every run without overflowing the call stack", { timeout: 600_000 }, async () => {
    const doc = await loadDoc(await denseTextDocument(151_000));
    try {
      const { pages } = await extractPages(doc, 1);
      // Each run gives its letter and, inside a row, the space before the next run.
      expect(pages[0].items.length).toBeGreaterThanOrEqual(300_000);
    } finally {
      await doc.destroy();
    }
  });
});

describe("createImageBudget", () => {
  it.each([
    [{}, { bytes: 512 * 1024 * 1024, count: Infinity, dropped: 0 }],
    [
      { maxImages: 0, maxImageBytes: 100 },
      { bytes: 0, count: 0, dropped: 0 },
    ],
    [
      { maxImages: 3, maxImageBytes: 100 },
      { bytes: 100, count: 3, dropped: 0 },
    ],
    [{ maxImages: null }, { bytes: 512 * 1024 * 1024, count: Infinity, dropped: 0 }],
  ])("%j", (options, budget) => {
    expect(createImageBudget(options)).toEqual(budget);
  });
});
