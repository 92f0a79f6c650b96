import { runInNewContext } from "node:vm";
import { afterEach, describe, expect, it, vi } from "vitest";
// @ts-ignore plain ES module without types
import { CJK_FIXTURE, CJK_LINES } from "../../../tests/fixtures/gen/cjk.mjs";
// @ts-ignore plain ES module without types
import { EXTRACT_FIXTURES as FX, OWNER_PASSWORD, USER_PASSWORD } from "../../../tests/fixtures/gen/extract.mjs";
import { createCanvasFactory } from "./canvas-factory";
import { loadDoc, sharedPdfWorker, warmPdf, withPasswordRetry } from "./load-doc";
import { getPdfjs } from "./pdfjs";
import { fixtureBytes } from "./fixtures.testkit";

describe("loadDoc", () => {
  it.each([
    ["an owner-password-only file without a password", FX.ownerOnly, undefined],
    ["an owner-password-only file with the empty password", FX.ownerOnly, ""],
    ["an encrypted file with its user password", FX.encrypted, USER_PASSWORD],
    ["an encrypted file with its owner password", FX.encrypted, OWNER_PASSWORD],
    ["a plain file with an unneeded password", FX.pages, "whatever"],
  ])("opens %s", async (_, file, password) => {
    const doc = await loadDoc(await fixtureBytes(file), password);
    expect(doc.numPages).toBeGreaterThan(0);
    await doc.destroy();
  });

  it.each([
    [undefined, "PASSWORD_REQUIRED", "This PDF needs a password to open.", "PdfPasswordRequiredError"],
    ["", "PASSWORD_REQUIRED", "This PDF needs a password to open.", "PdfPasswordRequiredError"],
    ["wrong", "PASSWORD_INCORRECT", "The password for this PDF is incorrect.", "PdfPasswordIncorrectError"],
  ])("refuses an encrypted file with password %j", async (password, code, message, name) => {
    const err = await loadDoc(await fixtureBytes(FX.encrypted), password).catch((e) => e);
    expect(err).toMatchObject({ code, message, name });
    expect(err).toBeInstanceOf(Error);
  });

  it("passes the library's own error on for a file that is not a PDF", async () => {
    const err = await loadDoc(await fixtureBytes(FX.notPdf)).catch((e) => e);
    expect(err.name).toBe("InvalidPDFException");
    expect(err.code).toBeUndefined();
  });

  it("leaves the caller's bytes unchanged so they open again", async () => {
    const bytes = await fixtureBytes(FX.encrypted);
    const before = bytes.slice();
    await loadDoc(bytes).catch(() => undefined);
    const doc = await loadDoc(bytes, USER_PASSWORD);
    await doc.destroy();
    expect(bytes).toEqual(before);
    const again = await loadDoc(bytes.buffer as ArrayBuffer, USER_PASSWORD);
    expect(again.numPages).toBe(1);
    await again.destroy();
  });

  it("opens a buffer made in another realm", async () => {
    const bytes = await fixtureBytes(FX.pages);
    const foreign = runInNewContext(`new ArrayBuffer(${bytes.byteLength})`) as ArrayBuffer;
    new Uint8Array(foreign).set(bytes);
    expect(foreign instanceof ArrayBuffer).toBe(false);
    const doc = await loadDoc(foreign);
    expect(doc.numPages).toBe(3);
    await doc.destroy();
  });

  // Fonts that name a predefined CJK encoding or collection, not embedded, without ToUnicode:
  // their characters come from the library's character maps alone.
  it.each(Object.entries(CJK_LINES as Record<string, string>))(
    "reads the %s line of CID fonts without a Unicode map",
    async (_, line) => {
      const doc = await loadDoc(await fixtureBytes(CJK_FIXTURE));
      const content = await (await doc.getPage(1)).getTextContent();
      await doc.destroy();
      const text = content.items.map((it) => ("str" in it ? it.str : "")).join("");
      expect(text).toContain(line);
    },
  );

  it("keeps the shared worker running when a document is destroyed", async () => {
    const doc = await loadDoc(await fixtureBytes(FX.pages));
    const worker = sharedPdfWorker(await getPdfjs());
    await doc.destroy();
    expect(worker.destroyed).toBe(false);
    const next = await loadDoc(await fixtureBytes(FX.pages));
    expect(sharedPdfWorker(await getPdfjs())).toBe(worker);
    await next.destroy();
  });
});

describe("warmPdf and the shared worker", () => {
  it("makes one worker however often it is called, and a new one after the library destroyed it", async () => {
    const lib = await getPdfjs();
    await warmPdf();
    const first = sharedPdfWorker(lib);
    await warmPdf();
    expect(sharedPdfWorker(lib)).toBe(first);
    first.destroy();
    await warmPdf();
    const second = sharedPdfWorker(lib);
    expect(second).not.toBe(first);
    const doc = await loadDoc(await fixtureBytes(FX.pages));
    expect(doc.numPages).toBe(3);
    await doc.destroy();
  });
});

describe("withPasswordRetry", () => {
  const passwordFailure = (code: number) => Object.assign(new Error("pw"), { name: "PasswordException", code });

  it.each([
    // caller's password, the library's answers in turn, tried passwords, outcome
    [undefined, [1, 1], [undefined, ""], "PASSWORD_REQUIRED"],
    ["", [1, 1], ["", ""], "PASSWORD_REQUIRED"],
    [undefined, [1, "ok"], [undefined, ""], "ok"],
    ["bad", [2], ["bad"], "PASSWORD_INCORRECT"],
    ["bad", [1], ["bad"], "PASSWORD_INCORRECT"],
    [undefined, [1, "boom"], [undefined, ""], "boom"],
  ] as const)("password %j, answers %j: tries %j, gives %s", async (password, answers, tried, outcome) => {
    const seen: Array<string | undefined> = [];
    let call = 0;
    const open = async (pw: string | undefined) => {
      seen.push(pw);
      const a = answers[call++];
      if (typeof a === "number") throw passwordFailure(a);
      if (a === "boom") throw new Error("boom");
      return a;
    };
    const result = await withPasswordRetry(open, password).catch((e) => e.code ?? e.message);
    expect(seen).toEqual(tried);
    expect(result).toBe(outcome);
  });

  it.each([
    ["another error name", Object.assign(new Error("x"), { name: "Other", code: 1 })],
    ["a password failure without a numeric code", Object.assign(new Error("x"), { name: "PasswordException" })],
  ])("does not retry on %s", async (_, err) => {
    const open = vi.fn(async () => {
      throw err;
    });
    await expect(withPasswordRetry(open)).rejects.toBe(err);
    expect(open).toHaveBeenCalledTimes(1);
  });
});

describe("createCanvasFactory", () => {
  afterEach(() => vi.unstubAllGlobals());

  it("is absent without offscreen canvases", () => {
    expect(createCanvasFactory()).toBeUndefined();
  });

  it("creates, resizes and releases offscreen canvases", () => {
    class FakeOffscreenCanvas {
      constructor(
        public width: number,
        public height: number,
      ) {}
      getContext() {
        return { fake: true };
      }
    }
    vi.stubGlobal("OffscreenCanvas", FakeOffscreenCanvas);
    const Factory = createCanvasFactory()!;
    const factory = new Factory({ ignored: true });
    const pair = factory.create(10.9, 0);
    expect(pair.canvas).toMatchObject({ width: 10, height: 1 });
    expect(pair.context).toEqual({ fake: true });
    factory.reset(pair, -5, 20.5);
    expect(pair.canvas).toMatchObject({ width: 1, height: 20 });
    const canvas = pair.canvas!;
    factory.destroy(pair);
    expect(canvas).toMatchObject({ width: 0, height: 0 });
    expect(pair).toEqual({ canvas: null, context: null });
    expect(() => factory.reset(pair, 5, 5)).toThrow("canvas not specified");
  });
});

describe("the shared worker inside a worker", () => {
  class FakePort extends EventTarget {
    static made: FakePort[] = [];
    constructor(
      readonly src: string,
      readonly options: unknown,
    ) {
      super();
      FakePort.made.push(this);
    }
    terminated = false;
    postMessage() {}
    terminate() {
      this.terminated = true;
    }
  }
  class FakePdfWorker {
    destroyed = false;
    promise = Promise.resolve();
    constructor(readonly options: { port?: unknown } = {}) {}
  }

  /** A fresh module state on a fake library, as inside the engine's worker. */
  async function workerScope() {
    FakePort.made = [];
    vi.stubGlobal(
      "WorkerGlobalScope",
      class {
        static [Symbol.hasInstance]() {
          return true;
        }
      },
    );
    vi.stubGlobal("Worker", FakePort);
    vi.resetModules();
    const pdfjs = await import("./pdfjs");
    pdfjs.usePdfjs({ PDFWorker: FakePdfWorker, GlobalWorkerOptions: { workerSrc: "/pdf.worker.mjs" } } as never);
    return import("./load-doc");
  }
  const settled = async (p: Promise<unknown>) => {
    let done = false;
    p.then(
      () => (done = true),
      () => (done = true),
    );
    await new Promise((r) => setTimeout(r, 10));
    return done;
  };

  afterEach(() => {
    vi.unstubAllGlobals();
    vi.resetModules();
  });

  it("gives the parsing worker a module worker of its own and warms only once that reports ready", async () => {
    const { warmPdf } = await workerScope();
    const warm = warmPdf();
    expect(await settled(warm)).toBe(false);
    expect(FakePort.made).toHaveLength(1);
    const [port] = FakePort.made;
    expect([port.src, port.options]).toEqual(["/pdf.worker.mjs", { type: "module" }]);
    port.dispatchEvent(
      new MessageEvent("message", { data: { sourceName: "worker", targetName: "main", action: "ready", data: null } }),
    );
    await expect(warm).resolves.toBeUndefined();
    await warmPdf();
    expect(FakePort.made).toHaveLength(1);
  });

  it("ends the module worker of a parsing worker the library destroyed, and makes a new one", async () => {
    const { sharedPdfWorker } = await workerScope();
    const { getPdfjs } = await import("./pdfjs");
    const lib = await getPdfjs();
    const first = sharedPdfWorker(lib);
    expect(sharedPdfWorker(lib)).toBe(first);
    first.destroyed = true;
    const second = sharedPdfWorker(lib);
    expect(second).not.toBe(first);
    expect(FakePort.made.map((p) => p.terminated)).toEqual([true, false]);
  });

  it("fails the warm-up when the worker's script does not load", async () => {
    const { warmPdf } = await workerScope();
    const warm = warmPdf();
    await new Promise((r) => setTimeout(r, 0));
    FakePort.made[0].dispatchEvent(new Event("error"));
    await expect(warm).rejects.toThrow("did not start");
  });
});
