// The helper thread of the crop renderer: opens its own copy of each document and cuts the
// crops the engine asks for out of one render of the page, as the engine's own thread would.
import type { PDFDocumentProxy, PDFPageProxy } from "pdfjs-dist";
import {
  createPageRender,
  createRenderCanvases,
  cropRegions,
  type PageRender,
  type RenderCanvases,
} from "./crop-render";
import type { CropHelperReply, CropHelperRequest } from "./crop-render-helper";
import { loadDoc, warmPdf } from "./load-doc";
import { warmPngHelper } from "./png-encoder";

interface OpenDoc {
  doc: Promise<PDFDocumentProxy>;
  canvases: RenderCanvases;
  /** Pages read ahead with their drawing, until their figures are made. */
  ahead: Map<number, Promise<PDFPageProxy>>;
  /**
   * Crop calls one after another, each once the one before has cut its pixels: it takes that
   * render when on the same page, and the canvas passes on when not.
   */
  calls: Promise<unknown>;
  /** The page whose render the latest crops were cut from, kept for the page's next call. */
  current?: { pageNumber: number; page: PDFPageProxy; render: PageRender };
}

const docs = new Map<number, OpenDoc>();
const noop = (): void => undefined;

function releaseCurrent(open: OpenDoc): void {
  if (!open.current) return;
  open.current.render.release();
  open.current.page.cleanup();
  delete open.current;
}

/** The page with its operator list read, which the render then takes from the library's cache. */
function pageAhead(open: OpenDoc, pageNumber: number): Promise<PDFPageProxy> {
  let page = open.ahead.get(pageNumber);
  if (!page) {
    page = open.doc.then(async (doc) => {
      const p = await doc.getPage(pageNumber);
      await p.getOperatorList();
      return p;
    });
    page.catch(() => undefined);
    open.ahead.set(pageNumber, page);
  }
  return page;
}

function releasePage(open: OpenDoc, pageNumber: number): void {
  if (open.current?.pageNumber === pageNumber) releaseCurrent(open);
  const page = open.ahead.get(pageNumber);
  open.ahead.delete(pageNumber);
  void page?.then((p) => p.cleanup()).catch(() => undefined);
}

async function crops(msg: Extract<CropHelperRequest, { type: "crops" }>, cut: () => void): Promise<CropHelperReply> {
  const open = docs.get(msg.doc);
  if (!open) throw new Error("no such document");
  if (open.current?.pageNumber !== msg.pageNumber) {
    releaseCurrent(open);
    const page = await pageAhead(open, msg.pageNumber);
    const viewport = page.getViewport({ scale: 1 });
    open.current = {
      pageNumber: msg.pageNumber,
      page,
      render: createPageRender(page, viewport, msg.maxEdge, open.canvases),
    };
  }
  const { page, render } = open.current;
  const viewport = page.getViewport({ scale: 1 });
  const budget = { ...msg.budget };
  const call = cropRegions(page, viewport, msg.requests, budget, msg.maxEdge, msg.dropBlank, render);
  void call.cut.then(cut);
  return { id: msg.id, entries: await call.entries, budget };
}

self.addEventListener("message", (e: MessageEvent<CropHelperRequest>) => {
  const msg = e.data;
  if (msg.type === "warm") {
    warmPngHelper();
    void warmPdf().catch(noop);
    return;
  }
  if (msg.type === "open") {
    const doc = loadDoc(msg.bytes);
    doc.catch(() => undefined);
    docs.set(msg.doc, { doc, canvases: createRenderCanvases(), ahead: new Map(), calls: Promise.resolve() });
    return;
  }
  if (msg.type === "prepare") {
    const open = docs.get(msg.doc);
    if (open) void pageAhead(open, msg.pageNumber);
    return;
  }
  if (msg.type === "release") {
    const open = docs.get(msg.doc);
    if (open) releasePage(open, msg.pageNumber);
    return;
  }
  if (msg.type === "close") {
    const open = docs.get(msg.doc);
    docs.delete(msg.doc);
    if (!open) return;
    releaseCurrent(open);
    for (const n of [...open.ahead.keys()]) releasePage(open, n);
    open.canvases.release();
    void open.doc.then((d) => d.destroy()).catch(() => undefined);
    return;
  }
  const open = docs.get(msg.doc);
  // The next call may draw as soon as this one's pixels are cut: its PNGs are made meanwhile.
  let cut!: () => void;
  const pixelsRead = new Promise<void>((resolve) => (cut = resolve));
  const call = (open?.calls ?? Promise.resolve()).then(() => crops(msg, cut));
  if (open) open.calls = Promise.race([pixelsRead, call.then(noop, noop)]);
  void call.then(
    (reply) => {
      const transfer = (reply.entries ?? []).flatMap((en) => (en.data ? [en.data.buffer as ArrayBuffer] : []));
      self.postMessage(reply, { transfer });
    },
    (err: unknown) => self.postMessage({ id: msg.id, error: String(err) } satisfies CropHelperReply),
  );
});
