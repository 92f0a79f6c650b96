import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { HELPER_ANSWER_MS, bitmapPngByHelper, encodePng, resetPngHelper } from "./png-encoder";

/** A canvas whose own encode gives the bytes [1, 2, 3]. */
const canvas = () =>
  ({
    width: 4,
    height: 2,
    convertToBlob: () => Promise.resolve(new Blob([new Uint8Array([1, 2, 3])])),
  }) as unknown as OffscreenCanvas;

type Behaviour = "answer" | "fail" | "silent" | "blank" | "refuse";

/**
 * A helper worker that answers [9, 9] for each bitmap, raises an error, never answers, answers
 * no PNG, or answers an error of its own.
 */
function fakeWorker(behaviour: Behaviour) {
  return class FakeWorker {
    static started = 0;
    static sent = 0;
    onmessage: ((e: { data: unknown }) => void) | null = null;
    onerror: ((e: { preventDefault(): void }) => void) | null = null;
    constructor() {
      FakeWorker.started++;
    }
    postMessage(msg: { id: number }) {
      FakeWorker.sent++;
      queueMicrotask(() => {
        if (behaviour === "answer") this.onmessage?.({ data: { id: msg.id, bytes: new Uint8Array([9, 9]).buffer } });
        if (behaviour === "fail") this.onerror?.({ preventDefault() {} });
        if (behaviour === "blank") this.onmessage?.({ data: { id: msg.id } });
        if (behaviour === "refuse") this.onmessage?.({ data: { id: msg.id, error: "no 2D context" } });
      });
    }
    terminate() {}
  };
}

describe("PNG encoding on the helper thread", () => {
  beforeEach(() => {
    resetPngHelper();
    vi.stubGlobal("createImageBitmap", () => Promise.resolve({}));
  });
  afterEach(() => {
    vi.useRealTimers();
    vi.unstubAllGlobals();
    resetPngHelper();
  });

  it("answers the helper's bytes, one helper for every encode", async () => {
    const W = fakeWorker("answer");
    vi.stubGlobal("Worker", W);
    expect([...(await encodePng(canvas()))]).toEqual([9, 9]);
    expect([...(await encodePng(canvas()))]).toEqual([9, 9]);
    expect([W.started, W.sent]).toEqual([1, 2]);
  });

  it("encodes here without workers", async () => {
    vi.stubGlobal("Worker", undefined);
    expect([...(await encodePng(canvas()))]).toEqual([1, 2, 3]);
  });

  it("encodes here once the helper fails, and does not ask it again", async () => {
    const W = fakeWorker("fail");
    vi.stubGlobal("Worker", W);
    expect([...(await encodePng(canvas()))]).toEqual([1, 2, 3]);
    expect([...(await encodePng(canvas()))]).toEqual([1, 2, 3]);
    expect([W.started, W.sent]).toEqual([1, 1]);
  });

  it("encodes here when the helper does not answer in time", async () => {
    vi.useFakeTimers();
    vi.stubGlobal("Worker", fakeWorker("silent"));
    const bytes = encodePng(canvas());
    await vi.advanceTimersByTimeAsync(HELPER_ANSWER_MS + 1);
    expect([...(await bytes)]).toEqual([1, 2, 3]);
  });

  // undefined: made here instead.
  it.each<[string, Behaviour | undefined, number[] | null | undefined]>([
    ["the helper's PNG", "answer", [9, 9]],
    ["no PNG for a picture the helper found blank", "blank", null],
    ["a picture made here when the helper refuses it", "refuse", undefined],
    ["a picture made here when the helper fails", "fail", undefined],
    ["a picture made here without workers", undefined, undefined],
  ])("answers for an image object's picture %s", async (_, behaviour, answer) => {
    vi.stubGlobal("Worker", behaviour ? fakeWorker(behaviour) : undefined);
    const made = await bitmapPngByHelper({} as ImageBitmap, 4, 2, 2200, 0);
    expect(made ? [...made] : made).toEqual(answer);
  });
});
