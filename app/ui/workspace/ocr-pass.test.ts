import { beforeEach, describe, expect, it } from "vitest";
import type { ConversionResult, ConvertOptions, ProgressCallback } from "../../engine/service/types";
import { createOcrPass, type OcrDocument, type OcrPassHost } from "./ocr-pass";
import { createOcrStrip } from "./ocr-strip";
import { resultOf } from "../review/results.testkit";

interface Call {
  file: Blob;
  options: ConvertOptions;
  onProgress: ProgressCallback;
  finish(result: ConversionResult): void;
  fail(err: unknown): void;
}

function scannedDoc(id: string, password?: string): OcrDocument {
  const result = resultOf({ markdown: `base of ${id}`, difficulty: { level: "hard", needsOcrPages: [1, 2] } });
  return {
    id,
    file: new Blob([id]),
    result,
    difficulty: result.difficulty,
    ...(password !== undefined ? { password } : {}),
  };
}

function fakeHost(docs: OcrDocument[]) {
  const calls: Call[] = [];
  const rendered: string[] = [];
  const applied: ConversionResult[] = [];
  const host: OcrPassHost = {
    state: { documents: docs, activeId: docs[0]?.id ?? null, shownResult: docs[0]?.result ?? null, liveOcrDocId: null },
    strip: createOcrStrip(null),
    convert(file, options, onProgress) {
      return new Promise((resolve, reject) => calls.push({ file, options, onProgress, finish: resolve, fail: reject }));
    },
    renderLive() {
      rendered.push(host.state.shownResult?.markdown ?? "");
    },
    applyResult(result) {
      applied.push(result);
    },
    isNarrow: () => false,
  };
  const { queueOcrPass, runOcrPass } = createOcrPass(host);
  return { host, calls, rendered, applied, queueOcrPass, runOcrPass };
}

const tick = () => new Promise((r) => setTimeout(r, 0));
const recognize = (page: number, totalPages: number, partialMarkdown?: string) => ({
  phase: "ocr" as const,
  progress: 0.5,
  ocrStage: "recognize" as const,
  page,
  totalPages,
  ...(partialMarkdown !== undefined ? { partialMarkdown } : {}),
});

function ocrDone(markdown: string, pending: number[] = []): ConversionResult {
  const result = resultOf({ markdown, difficulty: { level: "hard", needsOcrPages: pending } });
  result.stats.ocrPages = [1, 2];
  return result;
}

describe("queueOcrPass", () => {
  let docs: OcrDocument[];
  beforeEach(() => {
    docs = [scannedDoc("a"), scannedDoc("b", "pw")];
  });

  it("runs one pass per document at a time, in queue order, and queues a running one only once", async () => {
    const { calls, queueOcrPass } = fakeHost(docs);
    void queueOcrPass("a");
    void queueOcrPass("a");
    void queueOcrPass("b");
    await tick();
    expect(calls).toHaveLength(1);
    expect(calls[0]!.options).toEqual({ ocr: true });
    void queueOcrPass("a");
    calls[0]!.fail(new Error("worker crashed"));
    await tick();
    await tick();
    expect(calls).toHaveLength(2);
    expect(calls[1]!.options).toEqual({ ocr: true, password: "pw" });
    calls[1]!.finish(ocrDone("b read"));
    await tick();
    await tick();
    expect(calls).toHaveLength(2);
    const again = queueOcrPass("a");
    await tick();
    expect(calls).toHaveLength(3);
    calls[2]!.finish(ocrDone("a read"));
    await again;
    expect(docs[0]!.result.markdown).toBe("a read");
  });
});

describe("runOcrPass", () => {
  it("shows live text in a copy without blocks and stores only the finished result", async () => {
    const docs = [scannedDoc("a")];
    const base = docs[0]!.result;
    const { host, calls, rendered, applied, runOcrPass } = fakeHost(docs);
    const pass = runOcrPass("a");
    await tick();
    calls[0]!.onProgress(recognize(1, 2, "page one"));
    expect(host.state.liveOcrDocId).toBe("a");
    expect(host.state.shownResult).toMatchObject({ markdown: "page one", blocks: [] });
    expect(docs[0]!.result).toBe(base);
    expect(base.blocks.length).toBeGreaterThan(0);
    calls[0]!.onProgress(recognize(2, 2, "page one\n\npage two"));
    expect(rendered).toEqual(["page one", "page one\n\npage two"]);
    const done = ocrDone("final");
    calls[0]!.finish(done);
    await pass;
    expect(docs[0]!.result).toBe(done);
    expect(docs[0]!.difficulty).toBe(done.difficulty);
    expect(host.state.shownResult).toBe(done);
    expect(host.state.liveOcrDocId).toBeNull();
    expect(applied).toEqual([done]);
  });

  it.each([
    ["the conversion fails", (c: Call) => c.fail(new Error("OCR model missing"))],
    ["the engine could not start", (c: Call) => c.finish({ ...ocrDone("half"), ocrEngineError: true })],
  ])("puts the stored result back on screen when %s", async (_, end) => {
    const docs = [scannedDoc("a")];
    const base = docs[0]!.result;
    const { host, calls, applied, runOcrPass } = fakeHost(docs);
    const pass = runOcrPass("a");
    await tick();
    calls[0]!.onProgress(recognize(1, 3, "partial"));
    end(calls[0]!);
    await pass;
    expect(docs[0]!.result).toBe(base);
    expect(docs[0]!.result.markdown).toBe("base of a");
    expect(host.state.shownResult).toBe(base);
    expect(host.state.liveOcrDocId).toBeNull();
    expect(applied).toEqual([base]);
  });

  it("stores a pass of a document that is not shown without touching the screen or keeping partial text", async () => {
    const docs = [scannedDoc("a"), scannedDoc("b")];
    const { host, calls, rendered, applied, runOcrPass } = fakeHost(docs);
    const shown = host.state.shownResult;
    const pass = runOcrPass("b");
    await tick();
    calls[0]!.onProgress(recognize(1, 1, "b partial"));
    expect(rendered).toEqual([]);
    expect(host.state.liveOcrDocId).toBeNull();
    const done = ocrDone("b final");
    calls[0]!.finish(done);
    await pass;
    expect(docs[1]!.result).toBe(done);
    expect(host.state.shownResult).toBe(shown);
    expect(applied).toEqual([]);
  });

  it("leaves the screen to the document shown when a failing pass ends", async () => {
    const docs = [scannedDoc("a"), scannedDoc("b")];
    const { host, calls, applied, runOcrPass } = fakeHost(docs);
    const pass = runOcrPass("a");
    await tick();
    calls[0]!.onProgress(recognize(1, 2, "a partial"));
    host.state.activeId = "b";
    host.state.shownResult = docs[1]!.result;
    calls[0]!.fail(new Error("boom"));
    await pass;
    expect(host.state.shownResult).toBe(docs[1]!.result);
    expect(docs[0]!.result.markdown).toBe("base of a");
    expect(applied).toEqual([]);
  });

  it("does nothing for a document that is gone", async () => {
    const { calls, runOcrPass } = fakeHost([scannedDoc("a")]);
    await runOcrPass("zzz");
    expect(calls).toEqual([]);
  });
});
