import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { asHtml, el, installFakeDom, type FakeDom, type FakeElement } from "./fake-dom.testkit";
import {
  CMAP_URL,
  NEAR_MARGIN,
  PREVIEW_SCALE,
  STANDARD_FONT_URL,
  createPreview,
  fixTextLayerFonts,
  pageAt,
  updateTextLayerScale,
  type PdfLibrary,
  type PreviewDeps,
} from "./preview";
import type { PageGeometry } from "./types";

interface Gate<T> {
  promise: Promise<T>;
  open(value: T): void;
  fail(error: unknown): void;
}

function gate<T>(): Gate<T> {
  let open!: (value: T) => void;
  let fail!: (error: unknown) => void;
  const promise = new Promise<T>((resolve, reject) => {
    open = resolve;
    fail = reject;
  });
  return { promise, open, fail };
}

const settle = () => new Promise((r) => setTimeout(r, 0));
const CANCELLED = Object.assign(new Error("cancelled"), { name: "RenderingCancelledException" });

/**
 * PDF.js as the preview sees it, over pages of the given sizes in points. Opening, fetching a
 * page and drawing one wait at a gate when the test holds it.
 */
function fakePdf(sizes: [number, number][]) {
  const log = {
    opened: [] as unknown[],
    destroyed: 0,
    renders: [] as { page: number; width: number; transform?: number[]; cancelled: boolean }[],
  };
  const hold = {
    open: null as Gate<void> | null,
    pages: new Map<number, Gate<void>>(),
    renders: false,
    /** the gates of held renders, in the order the renders began */
    drawing: [] as Gate<void>[],
  };
  const page = (n: number) => ({
    getViewport: ({ scale }: { scale: number }) => ({
      width: sizes[n - 1][0] * scale,
      height: sizes[n - 1][1] * scale,
    }),
    render: (params: { viewport: { width: number }; transform?: number[] }) => {
      const drawn = gate<void>();
      const entry = { page: n, width: params.viewport.width, ...params, cancelled: false };
      log.renders.push(entry);
      if (hold.renders) hold.drawing.push(drawn);
      else drawn.open();
      return {
        promise: drawn.promise,
        cancel() {
          entry.cancelled = true;
          drawn.fail(CANCELLED);
        },
      };
    },
    streamTextContent: () => ({}),
    cleanup: () => true,
  });
  const doc = {
    numPages: sizes.length,
    async getPage(n: number) {
      await hold.pages.get(n)?.promise;
      return page(n);
    },
    destroy() {
      log.destroyed++;
      return Promise.resolve();
    },
  };
  const pdf = {
    getDocument(source: unknown) {
      log.opened.push(source);
      return { promise: (hold.open?.promise ?? Promise.resolve()).then(() => doc) };
    },
    TextLayer: class {
      constructor(readonly options: { container: FakeElement }) {}
      render() {
        this.options.container.append(el("span", { "data-font-name": "f1" }, "text"));
        return Promise.resolve();
      }
    },
  } as unknown as PdfLibrary;
  return { pdf, log, hold };
}

describe("the preview", () => {
  let dom: FakeDom;
  let pdfScroll: FakeElement;
  let pdfPrep: FakeElement;
  let pdfPages: FakeElement;
  let pageInd: FakeElement;
  let state: { generation: number };
  let reads: number;
  let read: () => Promise<ArrayBuffer>;
  let built: number;
  let errors: ReturnType<typeof vi.spyOn>;
  const SIZES: [number, number][] = [
    [600, 800],
    [800, 600],
    [600, 800],
  ];

  function make(pdf: PdfLibrary, doc: { file: Blob; password?: string } | null = { file: new Blob(["pdf"]) }) {
    const deps: PreviewDeps = {
      state,
      els: {
        pdfScroll: asHtml(pdfScroll),
        pdfPrep: asHtml(pdfPrep),
        pdfPages: asHtml(pdfPages),
        pageInd: asHtml(pageInd),
      },
      pdf,
      isNarrow: () => false,
      activeDocument: () => doc ?? undefined,
      readFileBytes: () => {
        reads++;
        return read();
      },
      onBuilt: () => void built++,
    };
    return createPreview(deps);
  }

  const pages = () => pdfPages.querySelectorAll(".ws-pdf-page");
  const page = (n: number) => pages()[n - 1];
  const near = (n: number, isIntersecting: boolean) =>
    dom.intersections[dom.intersections.length - 1].fire([{ target: page(n), isIntersecting }]);
  const drawn = (n: number) => ({
    canvas: page(n).querySelectorAll("canvas.ws-pdf-canvas").length,
    rendered: page(n).dataset.rendered,
    rendering: page(n).dataset.rendering,
    text: page(n).dataset.textRendered,
    snapshot: page(n).style.backgroundImage,
  });

  beforeEach(() => {
    dom = installFakeDom();
    pdfPages = el("div");
    pdfScroll = el("div", {}, pdfPages);
    pdfPrep = el("div");
    pdfPrep.hidden = true;
    pageInd = el("span");
    state = { generation: 1 };
    reads = 0;
    read = () => Promise.resolve(new ArrayBuffer(4));
    built = 0;
    errors = vi.spyOn(console, "error").mockImplementation(() => {});
  });

  afterEach(() => {
    vi.unstubAllGlobals();
    vi.restoreAllMocks();
  });

  it("lays out every page at its size, tells the page count and watches the pages near the view", async () => {
    const { pdf, log } = fakePdf(SIZES);
    const preview = make(pdf, { file: new Blob(["pdf"]), password: "pw" });
    await preview.buildPdfPreview(1);
    expect(log.opened).toEqual([
      {
        data: new Uint8Array(4),
        standardFontDataUrl: STANDARD_FONT_URL,
        cMapUrl: CMAP_URL,
        cMapPacked: true,
        isEvalSupported: false,
        password: "pw",
      },
    ]);
    expect(
      pages().map((p) => [
        p.dataset.page,
        Number(p.dataset.pw),
        Number(p.dataset.ph),
        p.style.aspectRatio,
        p.textContent,
      ]),
    ).toEqual([
      ["1", 600, 800, `${600 * PREVIEW_SCALE} / ${800 * PREVIEW_SCALE}`, "1"],
      ["2", 800, 600, `${800 * PREVIEW_SCALE} / ${600 * PREVIEW_SCALE}`, "2"],
      ["3", 600, 800, `${600 * PREVIEW_SCALE} / ${800 * PREVIEW_SCALE}`, "3"],
    ]);
    expect([preview.isReady(), pdfPrep.hidden, pageInd.textContent, built]).toEqual([true, true, "Page 1 / 3", 1]);
    const observer = dom.intersections[0];
    expect(observer.options).toEqual({ root: pdfScroll, rootMargin: NEAR_MARGIN, threshold: 0 });
    expect(observer.observed).toEqual(pages());
    // Built once: a second build of a ready preview opens nothing.
    await preview.buildPdfPreview(1);
    expect([log.opened.length, reads]).toEqual([1, 1]);
  });

  it.each([
    [1, 600 * PREVIEW_SCALE, undefined],
    [2, 2 * 600 * PREVIEW_SCALE, [2, 0, 0, 2, 0, 0]],
    [3, 2 * 600 * PREVIEW_SCALE, [2, 0, 0, 2, 0, 0]],
  ])(
    "draws a page near the view at pixel ratio %s, at most 2, then its text layer",
    async (ratio, width, transform) => {
      dom.window.devicePixelRatio = ratio;
      const { pdf, log } = fakePdf(SIZES);
      const preview = make(pdf);
      await preview.buildPdfPreview(1);
      page(1).box = { top: 0, left: 0, width: 300, height: 400 };
      near(1, true);
      await settle();
      expect(drawn(1)).toEqual({ canvas: 1, rendered: "1", rendering: undefined, text: "1", snapshot: "" });
      const canvas = page(1).firstElementChild as FakeElement;
      expect([canvas.className, canvas.width]).toEqual(["ws-pdf-canvas", Math.floor(width)]);
      expect(log.renders.map((r) => r.transform)).toEqual([transform]);
      expect(page(1).querySelectorAll(".ws-pdf-textlayer [data-font-name]")).toHaveLength(1);
      // The text layer is scaled to the page's shown width: 300 px for 600 pt.
      expect(page(1).style["--scale-factor"]).toBe("0.5");
      expect(drawn(2).rendered).toBeUndefined();
    },
  );

  it("keeps a snapshot of a page that left the view, keeps its text, and draws it again when it comes back", async () => {
    const { pdf } = fakePdf(SIZES);
    const preview = make(pdf);
    await preview.buildPdfPreview(1);
    near(1, true);
    await settle();
    near(1, false);
    expect(drawn(1)).toEqual({
      canvas: 0,
      rendered: undefined,
      rendering: undefined,
      text: "1",
      snapshot: 'url("data:image/jpeg;fake")',
    });
    near(1, true);
    await settle();
    expect(drawn(1)).toEqual({ canvas: 1, rendered: "1", rendering: undefined, text: "1", snapshot: "" });
  });

  it.each([
    [
      "while its page is fetched",
      (hold: ReturnType<typeof fakePdf>["hold"], page1: Gate<void>) => hold.pages.set(1, page1),
    ],
    ["while it is drawn", (hold: ReturnType<typeof fakePdf>["hold"]) => (hold.renders = true)],
  ])("drops the drawing of a page that left the view %s, without an error; its text stays", async (_, stall) => {
    const { pdf, hold } = fakePdf(SIZES);
    const preview = make(pdf);
    await preview.buildPdfPreview(1);
    const page1 = gate<void>();
    stall(hold, page1);
    near(1, true);
    await settle();
    expect(drawn(1).rendering).toBe("1");
    near(1, false);
    page1.open();
    await settle();
    expect(drawn(1)).toEqual({ canvas: 0, rendered: undefined, rendering: undefined, text: "1", snapshot: "" });
    expect(errors).not.toHaveBeenCalled();
    hold.renders = false;
    near(1, true);
    await settle();
    expect(drawn(1).canvas).toBe(1);
  });

  it("draws pages that come near the view together one after another, so that their slices never share a frame", async () => {
    const { pdf, log, hold } = fakePdf(SIZES);
    const preview = make(pdf);
    await preview.buildPdfPreview(1);
    hold.renders = true;
    for (const n of [1, 2, 3]) near(n, true);
    const begun = [];
    for (let k = 0; k < 3; k++) {
      await settle();
      begun.push(log.renders.map((r) => r.page));
      hold.drawing[k]?.open();
    }
    await settle();
    expect(begun).toEqual([[1], [1, 2], [1, 2, 3]]);
    expect([1, 2, 3].map((n) => drawn(n).rendered)).toEqual(["1", "1", "1"]);
  });

  describe("when the generation moves on", () => {
    it.each([
      [
        "before the build starts",
        async (build: () => Promise<void>) => {
          state.generation++;
          await build();
        },
        { reads: 0, opened: 0, pages: 0, destroyed: 0 },
      ],
      [
        "while the file is read again",
        async (build: () => Promise<void>) => {
          const bytes = gate<ArrayBuffer>();
          read = () => bytes.promise;
          const building = build();
          state.generation++;
          bytes.open(new ArrayBuffer(4));
          await building;
        },
        { reads: 1, opened: 0, pages: 0, destroyed: 0 },
      ],
      [
        "while the document opens",
        async (build: () => Promise<void>, hold: ReturnType<typeof fakePdf>["hold"]) => {
          hold.open = gate<void>();
          const building = build();
          await settle();
          state.generation++;
          hold.open.open();
          await building;
        },
        { reads: 1, opened: 1, pages: 0, destroyed: 1 },
      ],
      [
        "between two pages of the layout",
        async (build: () => Promise<void>, hold: ReturnType<typeof fakePdf>["hold"]) => {
          const second = gate<void>();
          hold.pages.set(2, second);
          const building = build();
          await settle();
          state.generation++;
          second.open();
          await building;
        },
        { reads: 1, opened: 1, pages: 1, destroyed: 1 },
      ],
    ])("%s, the build stops and closes what it opened", async (_, run, expected) => {
      const { pdf, log, hold } = fakePdf(SIZES);
      const preview = make(pdf);
      await run(() => preview.buildPdfPreview(1), hold);
      await settle();
      expect({ reads, opened: log.opened.length, pages: pages().length, destroyed: log.destroyed }).toEqual(expected);
      expect([preview.isReady(), built, dom.intersections.length]).toEqual([false, 0, 0]);
    });

    it("draws no page that comes near the view afterwards and keeps one that leaves it", async () => {
      const { pdf, log } = fakePdf(SIZES);
      const preview = make(pdf);
      await preview.buildPdfPreview(1);
      near(1, true);
      await settle();
      state.generation++;
      near(1, false);
      near(2, true);
      await settle();
      expect([log.renders.length, drawn(1).canvas, drawn(2).rendered]).toEqual([1, 1, undefined]);
    });
  });

  it("hides the preparing note and says so when the file cannot be read again", async () => {
    read = () => Promise.reject(new Error("gone"));
    const preview = make(fakePdf(SIZES).pdf);
    await preview.buildPdfPreview(1);
    expect([pdfPrep.hidden, preview.isReady()]).toEqual([true, false]);
    expect(errors).toHaveBeenCalledWith("[workspace] could not re-read file for render");
  });

  it("builds nothing without an active document", async () => {
    const preview = make(fakePdf(SIZES).pdf, null);
    await preview.buildPdfPreview(1);
    expect([reads, pdfPrep.hidden]).toEqual([0, true]);
  });

  it("tears down to an empty pane and closes the document; a reset also forgets the page count", async () => {
    const { pdf, log } = fakePdf(SIZES);
    const preview = make(pdf);
    await preview.buildPdfPreview(1);
    pdfPrep.hidden = false;
    preview.teardownPreview();
    expect([pages().length, pdfPrep.hidden, preview.isReady(), log.destroyed]).toEqual([0, true, false, 1]);
    expect(dom.intersections.map((o) => o.disconnected)).toEqual([true]);
    preview.updatePageIndicator();
    expect(pageInd.textContent).toBe("Page 1 / 3");
    preview.resetPreviewState();
    preview.updatePageIndicator();
    expect([pageInd.textContent, preview.pageGeometry()]).toEqual(["", []]);
  });

  it("measures the pages in the pane's content and names the page 18% down the pane", async () => {
    const preview = make(fakePdf(SIZES).pdf);
    await preview.buildPdfPreview(1);
    pdfScroll.box = { top: 50, left: 0, width: 600, height: 500 };
    pdfScroll.clientHeight = 500;
    pdfScroll.scrollTop = 1000;
    [0, 1010, 2020].forEach((at, i) => (page(i + 1).box = { top: 50 + at - 1000, left: 0, width: 600, height: 1000 }));
    preview.measurePageGeometry();
    expect(preview.pageGeometry()).toEqual([
      { top: 0, height: 1000, ph: 800 },
      { top: 1010, height: 1000, ph: 600 },
      { top: 2020, height: 1000, ph: 800 },
    ]);
    preview.updatePageIndicator();
    expect(pageInd.textContent).toBe("Page 2 / 3");
  });
});

describe("pageAt", () => {
  const geometry: PageGeometry[] = [
    { top: 10, height: 100, ph: 792 },
    { top: 120, height: 100, ph: 792 },
  ];
  it.each([
    ["on a page", 150, 2],
    ["on a page's last line", 110, 1],
    ["in the gap below a page", 115, 1],
    ["above the first page", 0, 1],
    ["below the last page", 500, 2],
  ])("%s", (_, probe, expected) => {
    expect(pageAt(geometry, probe)).toBe(expected);
  });
  it("names the first page of a pane without pages", () => {
    expect(pageAt([], 300)).toBe(1);
  });
});

describe("the text layer", () => {
  let dom: FakeDom;
  beforeEach(() => (dom = installFakeDom()));
  afterEach(() => vi.unstubAllGlobals());

  it("draws spans in the document's own fonts once they have loaded, without the width squeeze", () => {
    dom.document.fonts.faces.push({ family: '"g_d0_f1"', status: "loaded" }, { family: "g_d0_f2", status: "loading" });
    const spans = [
      el("span", { "data-font-name": "g_d0_f1" }, "word"),
      el("span", { "data-font-name": "g_d0_f1" }),
      el("span", { "data-font-name": "g_d0_f2" }, "other"),
    ];
    for (const span of spans) span.style.transform = "scaleX(0.93) translateX(2px)";
    fixTextLayerFonts(asHtml(el("div", {}, ...spans)));
    expect(spans.map((s) => [s.style.fontFamily, s.style.transform])).toEqual([
      ['"g_d0_f1"', "translateX(2px)"],
      ["", "scaleX(0.93) translateX(2px)"],
      ["", "scaleX(0.93) translateX(2px)"],
    ]);
  });

  it.each([
    ["a drawn layer at half size", "1", 306, "0.5"],
    ["a layer not drawn yet", undefined, 306, ""],
    ["a page with no width yet", "1", 0, ""],
  ])("scales %s", (_, rendered, width, scale) => {
    const page = el("div", { "data-pw": "612", ...(rendered ? { "data-text-rendered": rendered } : {}) });
    page.box = { top: 0, left: 0, width, height: 10 };
    updateTextLayerScale(asHtml(page));
    expect(page.style["--scale-factor"]).toBe(scale);
  });
});
