// The PDF preview pane: the active document's pages one under the other, drawn only near the
// visible area, with the library's selectable text layer, and a small snapshot in place of the
// canvas of a page that has left the area. Every step drops its work once `generation` moves on.
import type { PDFDocumentProxy, PageViewport, RenderTask } from "pdfjs-dist";
import type { PageGeometry, ReviewElements, ReviewState } from "./types";

export const PREVIEW_SCALE = 1.8;
export const THUMB_WIDTH = 200;
export const THUMB_QUALITY = 0.55;
export const MAX_PIXEL_RATIO = 2;
export const NEAR_MARGIN = "150% 0px";
export const INDICATOR_PROBE = 0.18;
export const STANDARD_FONT_URL = "/vendor/pdfjs/standard_fonts/";
/** The library's packed character maps: CJK text of fonts without a ToUnicode map needs them. */
export const CMAP_URL = "/vendor/pdfjs/cmaps/";
const REREAD_TIMEOUT_MS = 20000;

/** The parts of PDF.js the preview uses, handed in so that the pane runs over a fake in tests. */
export interface PdfLibrary {
  getDocument(source: {
    data: Uint8Array;
    standardFontDataUrl: string;
    cMapUrl: string;
    cMapPacked: boolean;
    isEvalSupported: boolean;
    password?: string;
  }): {
    promise: Promise<PDFDocumentProxy>;
  };
  TextLayer: new (options: { textContentSource: ReadableStream; container: HTMLElement; viewport: PageViewport }) => {
    render(): Promise<unknown>;
  };
}

/** What the preview needs of the document it shows. */
export interface PreviewDocument {
  file: Blob;
  password?: string;
}

export interface PreviewDeps {
  state: Pick<ReviewState, "generation">;
  els: Pick<ReviewElements, "pdfScroll" | "pdfPrep" | "pdfPages" | "pageInd">;
  pdf: PdfLibrary;
  isNarrow(): boolean;
  activeDocument(): PreviewDocument | undefined;
  readFileBytes(file: Blob, timeoutMs: number): Promise<ArrayBuffer>;
  /** a preview was built and measured: scroll sync may start listening */
  onBuilt(): void;
}

export interface Preview {
  /** whether the active document's pages stand in the pane */
  isReady(): boolean;
  pageGeometry(): readonly PageGeometry[];
  /** Clears the page count, geometry and indicator text. */
  resetPreviewState(): void;
  teardownPreview(): void;
  buildPdfPreview(token: number): Promise<void>;
  measurePageGeometry(): void;
  currentPage(): number;
  updatePageIndicator(): void;
}

interface PageSlots {
  renderTask: RenderTask | null;
  thumbUrl?: string;
  /** raised by every release, so a render that started before it never lands */
  epoch: number;
}

const isCancel = (e: unknown) => (e as { name?: string } | null)?.name === "RenderingCancelledException";

export function pixelRatio(): number {
  return Math.min(MAX_PIXEL_RATIO, window.devicePixelRatio || 1);
}

/** Draws the spans in the document's own embedded fonts where the page's font set holds them. */
export function fixTextLayerFonts(layer: HTMLElement): void {
  const loaded = new Set<string>();
  document.fonts.forEach((face) => {
    if (face.status === "loaded") loaded.add(face.family.replace(/^["']|["']$/g, ""));
  });
  if (loaded.size === 0) return;
  for (const span of layer.querySelectorAll<HTMLElement>("span[data-font-name]")) {
    const name = span.dataset.fontName ?? "";
    if (!loaded.has(name) || !span.textContent) continue;
    span.style.fontFamily = `"${name}"`;
    span.style.transform = span.style.transform.replace(/scaleX\([^)]*\)\s*/, "").trim();
  }
}

export function updateTextLayerScale(page: HTMLElement): void {
  const pw = Number(page.dataset.pw);
  const width = page.getBoundingClientRect().width;
  if (page.dataset.textRendered !== "1" || !(pw > 0) || !(width > 0)) return;
  page.style.setProperty("--scale-factor", String(width / pw));
}

/** The 1-based page under the probe line, else the last page above it, else the first. */
export function pageAt(geometry: readonly PageGeometry[], probe: number): number {
  let current = 0;
  for (let i = 0; i < geometry.length; i++) {
    const g = geometry[i];
    if (probe >= g.top && probe <= g.top + g.height) return i + 1;
    if (g.top <= probe) current = i + 1;
  }
  return current || 1;
}

export function createPreview(deps: PreviewDeps): Preview {
  const { state, els, pdf } = deps;
  let previewDocument: PDFDocumentProxy | null = null;
  let previewReady = false;
  let pageCount = 0;
  const pageGeometry: PageGeometry[] = [];
  const slots = new WeakMap<HTMLElement, PageSlots>();
  let resizeObserver: ResizeObserver | undefined;
  let intersectionObserver: IntersectionObserver | undefined;

  function slotsOf(page: HTMLElement): PageSlots {
    let s = slots.get(page);
    if (!s) slots.set(page, (s = { renderTask: null, epoch: 0 }));
    return s;
  }

  const pageElements = () => [...els.pdfPages.querySelectorAll<HTMLElement>(".ws-pdf-page")];

  function resetPreviewState(): void {
    pageCount = 0;
    pageGeometry.length = 0;
    els.pageInd.textContent = "";
  }

  function teardownPreview(): void {
    resizeObserver?.disconnect();
    intersectionObserver?.disconnect();
    resizeObserver = intersectionObserver = undefined;
    els.pdfPages.replaceChildren();
    els.pdfPrep.hidden = true;
    const doc = previewDocument;
    previewDocument = null;
    void doc?.destroy().catch(() => {});
    previewReady = false;
  }

  async function buildPdfPreview(token: number): Promise<void> {
    const doc = deps.activeDocument();
    if (token !== state.generation || previewReady || !doc) return;
    if (!deps.isNarrow()) els.pdfPrep.hidden = false;
    let bytes: ArrayBuffer;
    try {
      bytes = await deps.readFileBytes(doc.file, REREAD_TIMEOUT_MS);
    } catch {
      if (token === state.generation) {
        els.pdfPrep.hidden = true;
        console.error("[workspace] could not re-read file for render");
      }
      return;
    }
    if (token !== state.generation) return;
    try {
      await loadPreviewDocument(bytes, token, doc.password);
      if (token !== state.generation) return;
      previewReady = true;
      els.pdfPrep.hidden = true;
      measurePageGeometry();
      deps.onBuilt();
      updatePageIndicator();
      renderWindow();
    } catch (e) {
      els.pdfPrep.hidden = true;
      console.error("[workspace] pdf display setup failed", e);
    }
  }

  async function loadPreviewDocument(bytes: ArrayBuffer, token: number, password?: string): Promise<void> {
    if (previewDocument) {
      const old = previewDocument;
      previewDocument = null;
      void old.destroy().catch(() => {});
    }
    const doc = await pdf.getDocument({
      data: new Uint8Array(bytes),
      standardFontDataUrl: STANDARD_FONT_URL,
      cMapUrl: CMAP_URL,
      cMapPacked: true,
      isEvalSupported: false,
      ...(password !== undefined ? { password } : {}),
    }).promise;
    if (token !== state.generation) {
      void doc.destroy().catch(() => {});
      return;
    }
    previewDocument = doc;
    pageCount = doc.numPages;
    els.pageInd.textContent = `Page 1 / ${pageCount}`;
    const stale = () => {
      if (token === state.generation) return false;
      if (previewDocument === doc) previewDocument = null;
      void doc.destroy().catch(() => {});
      return true;
    };
    for (let n = 1; n <= pageCount; n++) {
      if (stale()) return;
      const page = await doc.getPage(n);
      if (stale()) return;
      const viewport = page.getViewport({ scale: PREVIEW_SCALE });
      const el = document.createElement("div");
      el.className = "ws-pdf-page";
      el.dataset.page = String(n);
      el.dataset.pw = String(viewport.width / PREVIEW_SCALE);
      el.dataset.ph = String(viewport.height / PREVIEW_SCALE);
      el.style.aspectRatio = `${viewport.width} / ${viewport.height}`;
      const num = document.createElement("span");
      num.className = "ws-pdf-pagenum mono";
      num.textContent = String(n);
      el.append(num);
      els.pdfPages.append(el);
      page.cleanup();
    }
  }

  function renderWindow(): void {
    resizeObserver?.disconnect();
    intersectionObserver?.disconnect();
    const token = state.generation;
    resizeObserver = new ResizeObserver((entries) => {
      for (const entry of entries) updateTextLayerScale(entry.target as HTMLElement);
    });
    intersectionObserver = new IntersectionObserver(
      (entries) => {
        if (token !== state.generation || !previewDocument) return;
        for (const entry of entries) {
          const page = entry.target as HTMLElement;
          if (entry.isIntersecting) drawInTurn(page, token);
          else releasePage(page);
        }
      },
      { root: els.pdfScroll, rootMargin: NEAR_MARGIN, threshold: 0 },
    );
    for (const page of pageElements()) intersectionObserver.observe(page);
  }

  // Pages are drawn one at a time: the library yields between slices of a render once per
  // animation frame, and the slices of every page drawing at once would share one frame's task.
  let drawing: Promise<void> = Promise.resolve();
  function drawInTurn(page: HTMLElement, token: number): void {
    const epoch = slotsOf(page).epoch;
    drawing = drawing.then(async () => {
      // A page that left the area (or a preview that moved on) before its turn is not drawn.
      if (slotsOf(page).epoch !== epoch || token !== state.generation) return;
      await renderPageCanvas(page, token);
      await renderTextLayer(page, token);
    });
  }

  async function renderPageCanvas(page: HTMLElement, token: number): Promise<void> {
    const doc = previewDocument;
    const number = Number(page.dataset.page);
    if (page.dataset.rendered === "1" || page.dataset.rendering === "1" || !doc) return;
    if (token !== state.generation || !number) return;
    const s = slotsOf(page);
    const epoch = s.epoch;
    page.dataset.rendering = "1";
    const ratio = pixelRatio();
    const moved = () => token !== state.generation || previewDocument !== doc || s.epoch !== epoch;
    try {
      const pdfPage = await doc.getPage(number);
      if (moved()) {
        pdfPage.cleanup();
        if (s.epoch === epoch) delete page.dataset.rendering;
        return;
      }
      const viewport = pdfPage.getViewport({ scale: PREVIEW_SCALE });
      const canvas = document.createElement("canvas");
      canvas.className = "ws-pdf-canvas";
      canvas.width = Math.floor(viewport.width * ratio);
      canvas.height = Math.floor(viewport.height * ratio);
      const context = canvas.getContext("2d");
      if (!context) {
        pdfPage.cleanup();
        delete page.dataset.rendering;
        return;
      }
      const task = pdfPage.render({
        canvasContext: context,
        viewport,
        ...(ratio !== 1 ? { transform: [ratio, 0, 0, ratio, 0, 0] } : {}),
      });
      s.renderTask = task;
      try {
        await task.promise;
      } finally {
        if (s.renderTask === task) s.renderTask = null;
        pdfPage.cleanup();
      }
      if (s.epoch === epoch) delete page.dataset.rendering;
      if (moved() || page.dataset.rendered === "1") return;
      page.prepend(canvas);
      page.dataset.rendered = "1";
      page.style.backgroundImage = "";
    } catch (e) {
      if (s.epoch === epoch) delete page.dataset.rendering;
      if (!isCancel(e)) console.error("[workspace] page render failed", e);
    }
  }

  async function renderTextLayer(page: HTMLElement, token: number): Promise<void> {
    const doc = previewDocument;
    const number = Number(page.dataset.page);
    if (page.dataset.textRendered === "1" || page.dataset.textRendering === "1" || !doc) return;
    if (token !== state.generation || !number) return;
    page.dataset.textRendering = "1";
    const moved = () => token !== state.generation || previewDocument !== doc;
    try {
      const pdfPage = await doc.getPage(number);
      if (moved()) {
        pdfPage.cleanup();
        delete page.dataset.textRendering;
        return;
      }
      const viewport = pdfPage.getViewport({ scale: 1 });
      const layer = document.createElement("div");
      layer.className = "ws-pdf-textlayer";
      const textLayer = new pdf.TextLayer({
        textContentSource: pdfPage.streamTextContent(),
        container: layer,
        viewport,
      });
      try {
        await textLayer.render();
      } finally {
        pdfPage.cleanup();
        delete page.dataset.textRendering;
      }
      if (moved()) return;
      fixTextLayerFonts(layer);
      page.append(layer);
      page.dataset.textRendered = "1";
      updateTextLayerScale(page);
      resizeObserver?.observe(page);
      void document.fonts.ready.then(() => {
        if (token === state.generation && layer.parentElement === page) fixTextLayerFonts(layer);
      });
    } catch (e) {
      delete page.dataset.textRendering;
      if (!isCancel(e)) console.error("[workspace] text layer failed", e);
    }
  }

  // Keeps a snapshot of a page that leaves the view and frees its canvas; the text layer stays.
  function releasePage(page: HTMLElement): void {
    const s = slotsOf(page);
    s.epoch++;
    try {
      s.renderTask?.cancel();
    } catch {
      /* already settled */
    }
    s.renderTask = null;
    delete page.dataset.rendering;
    if (page.dataset.rendered !== "1") return;
    const canvas = page.querySelector<HTMLCanvasElement>("canvas.ws-pdf-canvas");
    if (canvas && canvas.width > 0 && canvas.height > 0 && !s.thumbUrl) {
      try {
        const thumb = document.createElement("canvas");
        thumb.width = THUMB_WIDTH;
        thumb.height = Math.max(1, Math.round((canvas.height * THUMB_WIDTH) / canvas.width));
        thumb.getContext("2d")?.drawImage(canvas, 0, 0, thumb.width, thumb.height);
        s.thumbUrl = thumb.toDataURL("image/jpeg", THUMB_QUALITY);
      } catch {
        /* the page stays without a snapshot */
      }
    }
    if (s.thumbUrl) {
      page.style.backgroundImage = `url("${s.thumbUrl}")`;
      page.style.backgroundSize = "100% 100%";
      page.style.backgroundRepeat = "no-repeat";
    }
    canvas?.remove();
    delete page.dataset.rendered;
  }

  function measurePageGeometry(): void {
    pageGeometry.length = 0;
    const origin = els.pdfScroll.getBoundingClientRect().top - els.pdfScroll.scrollTop;
    for (const page of pageElements()) {
      const rect = page.getBoundingClientRect();
      pageGeometry.push({ top: rect.top - origin, height: rect.height, ph: Number(page.dataset.ph) });
    }
  }

  function currentPage(): number {
    return pageAt(pageGeometry, els.pdfScroll.scrollTop + els.pdfScroll.clientHeight * INDICATOR_PROBE);
  }

  function updatePageIndicator(): void {
    if (pageCount === 0) return;
    els.pageInd.textContent = `Page ${currentPage()} / ${pageCount}`;
  }

  return {
    isReady: () => previewReady,
    pageGeometry: () => pageGeometry,
    resetPreviewState,
    teardownPreview,
    buildPdfPreview,
    measurePageGeometry,
    currentPage,
    updatePageIndicator,
  };
}
