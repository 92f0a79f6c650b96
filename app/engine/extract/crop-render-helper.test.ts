import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { PDFDocumentProxy, PDFPageProxy, PageViewport } from "pdfjs-dist";
import {
  CROP_HELPER_ANSWER_MS,
  helperPageRender,
  openCropHelper,
  resetCropHelper,
  warmCropHelper,
  type CropHelperRequest,
} from "./crop-render-helper";
import { renderRegionCrops, type CropRequest, type PageRender } from "./crop-render";
import { chargeBudget, createImageBudget } from "./image-budget";
import type { ImageEntry } from "./types";

type Behaviour = "answer" | "error" | "fail" | "silent";

/** A helper that answers one 3-byte crop per request and charges it, replies an error, raises one, or never answers. */
function fakeWorker(behaviour: Behaviour) {
  return class FakeWorker {
    static sent: CropHelperRequest[] = [];
    onmessage: ((e: { data: unknown }) => void) | null = null;
    onerror: ((e: { preventDefault(): void }) => void) | null = null;
    postMessage(msg: CropHelperRequest) {
      FakeWorker.sent.push(msg);
      if (msg.type !== "crops") return;
      queueMicrotask(() => {
        if (behaviour === "answer") {
          const entries: ImageEntry[] = msg.requests.map((r) => ({
            id: r.id,
            rect: [r.rect.x0, r.rect.y0, 1, 1],
            data: new Uint8Array([1, 2, 3]),
            mime: "image/png",
          }));
          const budget = { ...msg.budget, bytes: msg.budget.bytes - 3 * entries.length };
          budget.count -= entries.length;
          this.onmessage?.({ data: { id: msg.id, entries, budget } });
        }
        if (behaviour === "error") this.onmessage?.({ data: { id: msg.id, error: "no such document" } });
        if (behaviour === "fail") this.onerror?.({ preventDefault() {} });
      });
    }
    terminate() {}
  };
}

const doc = { getData: () => Promise.resolve(new Uint8Array([37, 80, 68, 70])) } as unknown as PDFDocumentProxy;
const request = (id: string): CropRequest => ({
  id,
  rect: { x0: 10, y0: 10, x1: 100, y1: 100 },
  clamp: { top: -Infinity, bottom: Infinity },
});
/** The render on this thread, which only a call the helper does not answer draws. */
const localRender = () => {
  const local = { drawn: 0, released: 0 } as { drawn: number; released: number } & PageRender;
  local.canvas = () => {
    local.drawn++;
    return Promise.resolve(null);
  };
  local.release = () => {
    local.released++;
  };
  return local;
};
const page = {} as PDFPageProxy;
const viewport = { width: 595, height: 842 } as PageViewport;

describe("crop renders on the helper thread", () => {
  beforeEach(() => {
    resetCropHelper();
    vi.stubGlobal("OffscreenCanvas", class {});
  });
  afterEach(() => {
    vi.useRealTimers();
    vi.unstubAllGlobals();
    resetCropHelper();
  });

  it("answers the helper's crops with the budget charged as the helper charged it, the page drawn there only", async () => {
    const W = fakeWorker("answer");
    vi.stubGlobal("Worker", W);
    const helper = (await openCropHelper(doc))!;
    const local = localRender();
    const shared = helperPageRender(helper, 4, local);
    const budget = createImageBudget({ maxImages: 5 });
    const entries = await renderRegionCrops(page, viewport, [request("a"), request("b")], budget, 2200, true, shared);
    expect(entries.map((e) => [e.id, [...(e.data ?? [])]])).toEqual([
      ["a", [1, 2, 3]],
      ["b", [1, 2, 3]],
    ]);
    expect([budget.count, budget.bytes]).toEqual([3, createImageBudget().bytes - 6]);
    shared.release();
    helper.close();
    expect(W.sent.map((m) => m.type)).toEqual(["open", "crops", "release", "close"]);
    expect(W.sent[1]).toMatchObject({ pageNumber: 4, dropBlank: true, budget: { count: 5 } });
    expect([local.drawn, local.released]).toEqual([0, 1]);
  });

  it("keeps what an image made beside the helper's crops charged meanwhile", async () => {
    vi.stubGlobal("Worker", fakeWorker("answer"));
    const helper = (await openCropHelper(doc))!;
    const budget = createImageBudget({ maxImages: 5 });
    const crops = helper.crops(1, [request("a")], budget, 2200, true);
    chargeBudget(budget, 100);
    await crops;
    expect([budget.count, budget.bytes]).toEqual([3, createImageBudget().bytes - 103]);
    helper.close();
  });

  it.each<[string, Behaviour]>([
    ["replies an error (a document it cannot open)", "error"],
    ["fails", "fail"],
  ])("makes the crops here when the helper %s, and does not ask it again for the document", async (_, behaviour) => {
    const W = fakeWorker(behaviour);
    vi.stubGlobal("Worker", W);
    const helper = (await openCropHelper(doc))!;
    const budget = createImageBudget();
    for (const n of [1, 2]) {
      const local = localRender();
      await renderRegionCrops(page, viewport, [request("a")], budget, 2200, true, helperPageRender(helper, n, local));
      expect(local.drawn).toBe(1);
    }
    expect(W.sent.filter((m) => m.type === "crops")).toHaveLength(1);
    expect(budget).toEqual(createImageBudget());
  });

  it("makes the crops here when the helper does not answer in time", async () => {
    vi.useFakeTimers();
    vi.stubGlobal("Worker", fakeWorker("silent"));
    const helper = (await openCropHelper(doc))!;
    const local = localRender();
    const made = renderRegionCrops(page, viewport, [request("a")], createImageBudget(), 2200, true, {
      ...helperPageRender(helper, 1, local),
    });
    await vi.advanceTimersByTimeAsync(CROP_HELPER_ANSWER_MS);
    expect(await made).toEqual([]);
    expect(local.drawn).toBe(1);
  });

  it("warms the helper once, ahead of the first document it opens, and a new helper again", async () => {
    const W = fakeWorker("answer");
    vi.stubGlobal("Worker", W);
    warmCropHelper();
    warmCropHelper();
    (await openCropHelper(doc))!.close();
    resetCropHelper();
    warmCropHelper();
    expect(W.sent.map((m) => m.type)).toEqual(["warm", "open", "close", "warm"]);
  });

  it.each([
    ["workers", "Worker"],
    ["offscreen canvases", "OffscreenCanvas"],
  ])("has no helper without %s", async (_, name) => {
    vi.stubGlobal("Worker", fakeWorker("answer"));
    vi.stubGlobal(name, undefined);
    expect(await openCropHelper(doc)).toBeNull();
  });
});
