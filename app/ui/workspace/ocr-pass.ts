// The OCR enhancement pass: a second conversion with OCR on, run in the background one document
// at a time, whose recognised text the shown document follows live until its result replaces the
// first one.
import type { ConversionResult, ConvertOptions, DifficultyReport, ProgressCallback } from "../../engine/service/types";
import { OCR_STRIP_TEXTS, ocrReadingText, type OcrStrip } from "./ocr-strip";

/** In the wide layout a fully read document's strip goes away this long after the pass. */
export const OCR_SUCCESS_HIDE_MS = 450;

/** The fields of an open document the pass reads and replaces. */
export interface OcrDocument {
  id: string;
  file: Blob;
  password?: string;
  result: ConversionResult;
  difficulty: DifficultyReport;
}

/** The controller state the pass reads and writes. */
export interface OcrPassState {
  documents: readonly OcrDocument[];
  activeId: string | null;
  shownResult: ConversionResult | null;
  liveOcrDocId: string | null;
}

export interface OcrPassHost {
  state: OcrPassState;
  strip: OcrStrip;
  convert(file: Blob, options: ConvertOptions, onProgress: ProgressCallback): Promise<ConversionResult>;
  /** re-renders the Markdown pane from `shownResult`, keeping its scroll offset exactly */
  renderLive(): void;
  /** the badge, then the Markdown pane, for a result now shown */
  applyResult(result: ConversionResult): void;
  isNarrow(): boolean;
}

export interface OcrPass {
  isOcrSuccessDismissed(): boolean;
  /** Activations forget a dismissed success; the dismiss button remembers one. */
  setOcrSuccessDismissed(dismissed: boolean): void;
  /** Queues a pass for the document unless one is queued or running for it already. */
  queueOcrPass(id: string): Promise<void>;
  runOcrPass(id: string): Promise<void>;
  /** Retry queues a pass for the shown document; dismiss closes the narrow layout's success strip. */
  wireOcrControls(strip: HTMLElement): void;
}

export function createOcrPass(host: OcrPassHost): OcrPass {
  const { state, strip } = host;
  let ocrChain: Promise<void> = Promise.resolve();
  const ocrQueued = new Set<string>();
  let ocrSuccessDismissed = false;

  function queueOcrPass(id: string): Promise<void> {
    if (ocrQueued.has(id)) return ocrChain;
    ocrQueued.add(id);
    ocrChain = ocrChain
      .then(() => runOcrPass(id))
      .catch(() => {})
      .finally(() => {
        ocrQueued.delete(id);
      });
    return ocrChain;
  }

  /**
   * One pass. Live text goes into a copy of the stored result that only the pane shows: the stored
   * result (with its blocks, which sync, locate and export rely on) is replaced only by a finished
   * result, and shown again when the pass fails.
   */
  async function runOcrPass(id: string): Promise<void> {
    const doc = state.documents.find((d) => d.id === id);
    if (!doc) return;
    const shown = () => state.activeId === doc.id;
    if (shown()) {
      ocrSuccessDismissed = false;
      strip.showOcrProgress(OCR_STRIP_TEXTS.preparing);
      strip.creepOcrBar();
    }
    let counting = false;
    const onProgress: ProgressCallback = (event) => {
      if (!shown() || event.phase !== "ocr" || event.ocrStage !== "recognize") return;
      if (!counting) {
        counting = true;
        strip.stopOcrCreep();
        strip.setOcrBar(0);
      }
      const d = event.totalPages || 1;
      const u = event.page || 1;
      strip.setOcrText(ocrReadingText(u, d));
      strip.setOcrBar(u / d);
      if (event.partialMarkdown === undefined) return;
      state.liveOcrDocId = doc.id;
      state.shownResult = { ...doc.result, markdown: event.partialMarkdown, blocks: [] };
      host.renderLive();
    };
    const options: ConvertOptions = { ocr: true, ...(doc.password !== undefined ? { password: doc.password } : {}) };
    let result: ConversionResult | null;
    try {
      result = await host.convert(doc.file, options, onProgress);
    } catch {
      result = null;
    }
    const wasLive = state.liveOcrDocId === doc.id;
    if (wasLive) state.liveOcrDocId = null;
    if (!result || result.ocrEngineError) {
      if (!shown()) return;
      strip.showOcrError();
      if (wasLive || state.shownResult !== doc.result) {
        state.shownResult = doc.result;
        host.applyResult(doc.result);
      }
      return;
    }
    doc.result = result;
    doc.difficulty = result.difficulty;
    if (!shown()) return;
    strip.stopOcrCreep();
    strip.setOcrBar(1);
    state.shownResult = result;
    host.applyResult(result);
    if ((result.difficulty?.needsOcrPages ?? []).length > 0) {
      strip.showOcrWarning();
      return;
    }
    if (host.isNarrow()) {
      strip.showOcrSuccess();
      return;
    }
    setTimeout(() => {
      if (shown()) strip.hideOcrStrip();
    }, OCR_SUCCESS_HIDE_MS);
  }

  return {
    isOcrSuccessDismissed: () => ocrSuccessDismissed,
    setOcrSuccessDismissed(dismissed) {
      ocrSuccessDismissed = dismissed;
    },
    queueOcrPass,
    runOcrPass,
    wireOcrControls(el) {
      el.querySelector("[data-ws-ocr-retry]")?.addEventListener("click", () => {
        const id = state.activeId;
        if (id) void queueOcrPass(id);
      });
      el.querySelector("[data-ws-ocr-dismiss]")?.addEventListener("click", () => {
        ocrSuccessDismissed = true;
        strip.hideOcrStrip();
      });
    },
  };
}
