import { describe, expect, it, vi } from "vitest";
import { WorkerEngineClient, prewarmEngine, isEngineWarm, type EngineClient, type WorkerLike } from "./engine-client";
import { handleEngineRequest, type EngineReply, type EngineRequest, type EngineRunner } from "./engine-protocol";
import { HeuristicConverter, getConverter, toArrayBuffer } from "./converter";
import type { ConversionResult, DifficultyReport } from "./types";

/** A worker that keeps what it is sent and lets the test answer. */
class FakeWorker implements WorkerLike {
  sent: { message: EngineRequest; transfer: Transferable[] }[] = [];
  terminated = false;
  private onMessage: ((e: MessageEvent<unknown>) => void)[] = [];
  private onError: ((e: ErrorEvent) => void)[] = [];
  postMessage(message: EngineRequest, transfer: Transferable[]): void {
    // a real post detaches transferred buffers
    structuredClone(message, { transfer });
    this.sent.push({ message, transfer });
  }
  addEventListener(type: "message" | "error", listener: never): void {
    (type === "message" ? this.onMessage : this.onError).push(listener);
  }
  terminate(): void {
    this.terminated = true;
  }
  /** Anything a worker might post, a malformed message included. */
  reply(r: unknown): void {
    for (const l of this.onMessage) l({ data: r } as MessageEvent<unknown>);
  }
  crash(message = ""): void {
    for (const l of this.onError) l({ message } as ErrorEvent);
  }
}

function client() {
  const workers: FakeWorker[] = [];
  const c = new WorkerEngineClient(() => {
    const w = new FakeWorker();
    workers.push(w);
    return w;
  });
  return { c, workers, last: () => workers.at(-1)! };
}

const RESULT = { markdown: "# Hi" } as ConversionResult;
const REPORT: DifficultyReport = {
  level: "easy",
  score: 0,
  needsOcrPages: [],
  reasons: ["Clean text-based document."],
};

/** The worker side over a stub engine. */
const stubRunner =
  (over: Partial<EngineRunner> = {}): (() => Promise<EngineRunner>) =>
  async () => ({
    runConvert: async (_b, _o, onProgress) => {
      onProgress?.({ phase: "load", progress: 0.04 });
      return RESULT;
    },
    runDetect: async () => REPORT,
    prewarm: async () => undefined,
    ...over,
  });

/** Lets pending promise callbacks run. */
const settle = () => new Promise((r) => setTimeout(r, 0));

describe("WorkerEngineClient", () => {
  it("correlates replies by id and keeps progress with its own request", async () => {
    const { c, last } = client();
    const p1: unknown[] = [];
    const p2: unknown[] = [];
    const a = c.convert(new ArrayBuffer(4), {}, (e) => p1.push(e));
    const b = c.convert(new ArrayBuffer(4), { ocr: false }, (e) => p2.push(e));
    const w = last();
    expect(w.sent.map((s) => [s.message.type, s.message.id])).toEqual([
      ["convert", 1],
      ["convert", 2],
    ]);
    w.reply({ type: "progress", id: 2, event: { phase: "load", progress: 0.04 } });
    w.reply({ type: "convert:done", id: 2, result: RESULT });
    w.reply({ type: "progress", id: 1, event: { phase: "extract", progress: 0.06 } });
    w.reply({ type: "convert:done", id: 1, result: { ...RESULT, markdown: "one" } });
    expect((await a).markdown).toBe("one");
    expect(await b).toBe(RESULT);
    expect(p1).toEqual([{ phase: "extract", progress: 0.06 }]);
    expect(p2).toEqual([{ phase: "load", progress: 0.04 }]);
    expect(c.pending.size).toBe(0);
  });

  it("transfers the bytes it is given", async () => {
    const { c, last } = client();
    const buf = new ArrayBuffer(16);
    void c.detect(buf);
    expect(last().sent[0].transfer).toEqual([buf]);
    expect(buf.byteLength).toBe(0);
  });

  it.each<[string, EngineReply, { message: string; code?: string }]>([
    [
      "with a code",
      { type: "error", id: 1, message: "This PDF needs a password to open.", code: "PASSWORD_REQUIRED" },
      { message: "This PDF needs a password to open.", code: "PASSWORD_REQUIRED" },
    ],
    ["without one", { type: "error", id: 1, message: "boom" }, { message: "boom" }],
    ["with an empty one", { type: "error", id: 1, message: "boom", code: "" }, { message: "boom" }],
  ])("rejects an error reply %s", async (_name, reply, want) => {
    const { c, last } = client();
    const p = c.convert(new ArrayBuffer(1), {});
    last().reply(reply);
    const err = (await p.catch((e: unknown) => e)) as Error & { code?: string };
    expect(err).toBeInstanceOf(Error);
    expect({ message: err.message, ...("code" in err ? { code: err.code } : {}) }).toEqual(want);
  });

  it("after the worker fails, rejects what is open, ends the worker and starts a new one for the next request", async () => {
    const { c, workers } = client();
    const a = c.convert(new ArrayBuffer(1), {});
    const b = c.detect(new ArrayBuffer(1));
    workers[0].crash();
    await expect(a).rejects.toThrow("engine worker crashed");
    await expect(b).rejects.toThrow("engine worker crashed");
    expect(workers[0].terminated).toBe(true);
    // a late reply of the dead worker is ignored
    workers[0].reply({ type: "convert:done", id: 1, result: RESULT });
    const next = c.convert(new ArrayBuffer(1), {});
    expect(workers).toHaveLength(2);
    expect(workers[1].sent[0].message.id).toBe(3);
    workers[1].reply({ type: "convert:done", id: 3, result: RESULT });
    expect(await next).toBe(RESULT);
  });

  it("rejects the caller of a request the worker does not know with the worker's error, and no other caller", async () => {
    const { c, last } = client();
    const detect = c.detect(new ArrayBuffer(1));
    const convert = c.convert(new ArrayBuffer(1), {});
    // A worker of another version that lacks the kind answers through its own protocol.
    const w = last();
    const unknown = { ...w.sent[0].message, type: "rate" };
    await handleEngineRequest(unknown, (r) => w.reply(r), stubRunner());
    await expect(detect).rejects.toMatchObject({
      name: "EngineRequestError",
      message: 'The engine does not know the request "rate".',
      code: "UNKNOWN_REQUEST",
    });
    await handleEngineRequest(w.sent[1].message, (r) => w.reply(r), stubRunner());
    expect(await convert).toBe(RESULT);
    expect(c.pending.size).toBe(0);
  });

  it.each<[string, unknown]>([
    ["nothing", undefined],
    ["null", null],
    ["a string", "convert:done"],
    ["an object without an id", { type: "convert:done", result: RESULT }],
    ["an id that is not a number", { type: "convert:done", id: "1", result: RESULT }],
    ["a reply of no known type", { type: "done", id: 1, result: RESULT }],
    ["a reply for an id nobody waits for", { type: "convert:done", id: 99, result: RESULT }],
    ["an error for an id nobody waits for", { type: "error", id: 99, message: "boom" }],
    ["the done reply of another kind", { type: "detect:done", id: 1, result: REPORT }],
  ])("ignores %s and still answers the callers", async (_name, stray) => {
    const { c, last } = client();
    let settled = false;
    const a = c.convert(new ArrayBuffer(1), {}).finally(() => (settled = true));
    const b = c.detect(new ArrayBuffer(1));
    last().reply(stray);
    await settle();
    expect(settled).toBe(false);
    expect(c.pending.size).toBe(2);
    last().reply({ type: "detect:done", id: 2, result: REPORT });
    last().reply({ type: "convert:done", id: 1, result: RESULT });
    expect(await a).toBe(RESULT);
    expect(await b).toBe(REPORT);
  });

  it("names the failure when the event gives one", async () => {
    const { c, last } = client();
    const a = c.convert(new ArrayBuffer(1), {});
    last().crash("SyntaxError in engine");
    await expect(a).rejects.toThrow("SyntaxError in engine");
  });

  it("warms once while the warm-up runs or after it worked, and again after it failed", async () => {
    const { c, last } = client();
    const first = c.prewarm();
    const second = c.prewarm();
    expect(second).toBe(first);
    expect(last().sent.map((s) => s.message.type)).toEqual(["warm"]);
    last().reply({ type: "error", id: 1, message: "no worker script" });
    await expect(first).rejects.toThrow("no worker script");
    const third = c.prewarm();
    expect(last().sent.map((s) => s.message.type)).toEqual(["warm", "warm"]);
    last().reply({ type: "warm:done", id: 2 });
    await third;
    expect(c.prewarm()).toBe(third);
  });
});

describe("prewarmEngine", () => {
  it("reports warm only after a warm-up succeeded, and never fails", async () => {
    let fail = true;
    const engine: EngineClient = {
      convert: vi.fn(),
      detect: vi.fn(),
      prewarm: vi.fn(async () => {
        await new Promise((r) => setTimeout(r, 5));
        if (fail) throw new Error("nope");
      }),
    };
    const a = prewarmEngine(engine);
    expect(prewarmEngine(engine)).toBe(a);
    await a;
    expect(isEngineWarm()).toBe(false);
    fail = false;
    await prewarmEngine(engine);
    expect(isEngineWarm()).toBe(true);
    expect(engine.prewarm).toHaveBeenCalledTimes(2);
  });
});

describe("worker side", () => {
  it.each<[string, unknown, Partial<EngineRunner>, EngineReply[]]>([
    [
      "a conversion posts its progress, then its result",
      { type: "convert", id: 4, buf: new ArrayBuffer(1), opts: {} },
      {},
      [
        { type: "progress", id: 4, event: { phase: "load", progress: 0.04 } },
        { type: "convert:done", id: 4, result: RESULT },
      ],
    ],
    ["a warm-up", { type: "warm", id: 1 }, {}, [{ type: "warm:done", id: 1 }]],
    [
      "a detection",
      { type: "detect", id: 2, buf: new ArrayBuffer(1) },
      {},
      [
        {
          type: "detect:done",
          id: 2,
          result: { level: "easy", score: 0, needsOcrPages: [], reasons: ["Clean text-based document."] },
        },
      ],
    ],
    [
      "an unknown request is answered with an error carrying its id",
      { type: "other", id: 3 },
      {},
      [{ type: "error", id: 3, message: 'The engine does not know the request "other".', code: "UNKNOWN_REQUEST" }],
    ],
    [
      "a request without a type is answered the same way",
      { id: 7, buf: new ArrayBuffer(1) },
      {},
      [{ type: "error", id: 7, message: 'The engine does not know the request "undefined".', code: "UNKNOWN_REQUEST" }],
    ],
    ["a message without an id has nobody to answer", { type: "warm" }, {}, []],
    ["an id that is not a number neither", { type: "warm", id: "1" }, {}, []],
    ["nor a message that is not an object", null, {}, []],
    [
      "an error keeps its text code",
      { type: "convert", id: 5, buf: new ArrayBuffer(1), opts: {} },
      {
        runConvert: async () =>
          Promise.reject(
            Object.assign(new Error("This PDF took too long to read (page 3)."), { code: "PAGE_TIMEOUT" }),
          ),
      },
      [{ type: "error", id: 5, message: "This PDF took too long to read (page 3).", code: "PAGE_TIMEOUT" }],
    ],
    [
      "a thrown string",
      { type: "warm", id: 6 },
      {
        prewarm: async () => Promise.reject("plain failure"),
      },
      [{ type: "error", id: 6, message: "plain failure" }],
    ],
  ])("%s", async (_name, request, over, replies) => {
    const posted: EngineReply[] = [];
    await handleEngineRequest(request, (r) => posted.push(r), stubRunner(over));
    expect(posted).toEqual(replies);
  });

  it("detects over the first eight pages", async () => {
    const runDetect = vi.fn(async () => ({ level: "easy" as const, score: 0, needsOcrPages: [], reasons: ["x"] }));
    await handleEngineRequest(
      { type: "detect", id: 1, buf: new ArrayBuffer(1) },
      () => undefined,
      stubRunner({ runDetect }),
    );
    expect(runDetect).toHaveBeenCalledWith(expect.any(ArrayBuffer), 8);
  });
});

describe("converter facade", () => {
  it.each([
    ["a buffer", () => new Uint8Array([1, 2, 3]).buffer, [1, 2, 3]],
    ["a view over part of a buffer", () => new Uint8Array([9, 1, 2, 9]).subarray(1, 3), [1, 2]],
    ["a blob", () => new Blob([new Uint8Array([4, 5])]), [4, 5]],
  ])("copies %s", async (_name, make, bytes) => {
    const input = make();
    const out = await toArrayBuffer(input);
    expect([...new Uint8Array(out)]).toEqual(bytes);
    expect(out).not.toBe(input);
  });

  it("answers the heuristic converter for every strategy name", () => {
    for (const strategy of [undefined, "heuristic-v1", "something-else"]) {
      const conv = getConverter(strategy ? { strategy } : {});
      expect(conv).toBeInstanceOf(HeuristicConverter);
      expect([conv.id, conv.version, conv.capabilities]).toEqual([
        "heuristic-v1",
        "0.2.0",
        { tables: true, formulas: true, images: true, ocr: true, imageUnderstanding: false },
      ]);
    }
  });
});
