// The one open flow every file goes through: checks, bytes, the loading overlay with live
// progress, the base conversion, then the document, the password dialog or an error.
import type { ConversionResult, ConvertOptions, ProgressCallback, ProgressEvent } from "../../engine/service/types";
import type { MarkdownPane } from "../review/markdown-pane";
import type { Preview } from "../review/preview";
import type { ScrollSync } from "../review/scroll-sync";
import { ensureSupported } from "../shell/toasts";
import { createDocument, type Activation } from "./documents";
import {
  EMPTY_FILE_TEXT,
  NOT_PDF_TEXT,
  PREPARING_TEXT,
  TOO_LARGE_TEXT,
  UNREADABLE_TEXT,
  ZONE_NOT_PDF_SUB,
  ZONE_NOT_PDF_TITLE,
  conversionErrorMessage,
  phaseDetail,
  phaseTitle,
} from "./messages";
import { readFileBytes } from "./read-file";
import type { Screens } from "./screens";
import { MAX_FILE_BYTES, type BusyGate, type FileMemory, type WorkspaceState } from "./state";
import type { OpenOptions, WorkspaceElements } from "./types";

export const READ_TIMEOUT_MS = 20000;
export const ZONE_ERROR_MS = 2200;
export const PASSWORD_FOCUS_MS = 30;
const PDF_NAME_RE = /\.pdf$/i;
const PDF_TYPE = "application/pdf";
const DEFAULT_NAME = "document.pdf";
const PASSWORD_CODES = new Set(["PASSWORD_REQUIRED", "PASSWORD_INCORRECT"]);

export function isPdfFile(file: File): boolean {
  return file.type === PDF_TYPE || PDF_NAME_RE.test(file.name);
}

export interface OpenFlowDeps {
  state: WorkspaceState;
  els: Pick<
    WorkspaceElements,
    "root" | "zone" | "actions" | "password" | "passwordError" | "passwordHint" | "passwordInput"
  >;
  files: FileMemory;
  busy: BusyGate;
  isNarrow(): boolean;
  convert(input: ArrayBuffer, options: ConvertOptions, onProgress: ProgressCallback): Promise<ConversionResult>;
  isEngineWarm(): boolean;
  screens: Screens;
  activation: Activation;
  pane: Pick<MarkdownPane, "markView" | "releaseAssetUrls">;
  preview: Pick<Preview, "resetPreviewState">;
  sync: Pick<ScrollSync, "updateSyncButton">;
  updateDocset(): void;
  queueOcrPass(id: string): void;
}

export interface OpenFlow {
  openAndConvert(file: File, options?: OpenOptions): Promise<void>;
  showPasswordPrompt(file: File, wrong: boolean): void;
  submitPassword(event: Event): void;
  /** Ends the open the dialog asks for and puts back what was shown before it. */
  cancelPassword(): void;
  /** Leaves the error overlay for the document shown before the failed open, if any is left. */
  dismissError(): void;
}

export function createOpenFlow(deps: OpenFlowDeps): OpenFlow {
  const { state, els, files, screens, activation } = deps;
  let zoneErrorTimer: ReturnType<typeof setTimeout> | undefined;

  function refuseNotPdf(): void {
    if (state.documents.length > 0) {
      screens.showError(NOT_PDF_TEXT);
      return;
    }
    screens.setZoneText(ZONE_NOT_PDF_TITLE, ZONE_NOT_PDF_SUB);
    els.zone.classList.add("zone-error");
    if (zoneErrorTimer !== undefined) clearTimeout(zoneErrorTimer);
    zoneErrorTimer = setTimeout(() => {
      els.zone.classList.remove("zone-error");
      screens.resetZoneText();
    }, ZONE_ERROR_MS);
  }

  async function openAndConvert(file: File, options: OpenOptions = {}): Promise<void> {
    if (state.busy || !ensureSupported()) return;
    if (!isPdfFile(file)) return refuseNotPdf();
    if (file.size > MAX_FILE_BYTES) return screens.showError(TOO_LARGE_TEXT);
    if (file.size === 0) return screens.showError(EMPTY_FILE_TEXT);
    deps.busy.setBusy(true);
    try {
      await convertAccepted(file, options);
    } finally {
      deps.busy.setBusy(false);
    }
  }

  async function convertAccepted(file: File, options: OpenOptions): Promise<void> {
    state.generation++;
    const token = ++state.openToken;
    const current = () => token === state.openToken;
    const name = file.name || DEFAULT_NAME;
    // From here the old document is no longer shown, so nothing can export it under this name.
    // A password attempt reopens the dialog's own file: what was shown before stays the first open's.
    // A second open while the first one's error is up keeps the document shown before both.
    if (file !== state.passwordFile && state.activeId !== null) state.previousActiveId = state.activeId;
    activation.clearShownDocument();
    let bytes = options.preloadedBytes ?? files.bytes.get(file);
    if (!bytes) {
      try {
        bytes = await readFileBytes(file, READ_TIMEOUT_MS);
      } catch {
        if (current()) showOpenError(UNREADABLE_TEXT);
        return;
      }
    }
    if (!current()) return;
    const copy = new File([bytes], name, { type: file.type || PDF_TYPE });
    files.bytes.set(copy, bytes);
    const hint = files.passwordHints.get(file);
    if (hint !== undefined) files.passwordHints.set(copy, hint);

    activation.clearShownDocument();
    deps.preview.resetPreviewState();
    deps.pane.markView("raw");
    state.syncEnabled = !deps.isNarrow();
    deps.sync.updateSyncButton();
    screens.showLoading("Opening your PDF", deps.isEngineWarm() ? "Getting your file ready." : PREPARING_TEXT);
    screens.hideWorkContent();

    const onProgress = (event: ProgressEvent) => {
      if (!current()) return;
      screens.setLoadingTitle(phaseTitle(event));
      if (!(event.phase === "load" && !deps.isEngineWarm())) screens.setLoadingDetail(phaseDetail(event));
      screens.setProgress(event.progress || 0);
    };
    const password = options.password;
    try {
      const result = await deps.convert(
        bytes,
        { ...(password !== undefined ? { password } : {}), ocr: false },
        onProgress,
      );
      if (!current()) return;
      const doc = createDocument(name, copy, result, password);
      state.documents.push(doc);
      deps.updateDocset();
      await activation.activateDocument(doc.id);
      if (els.root.dataset.ocrEnabled === "1" && (result.difficulty?.needsOcrPages?.length ?? 0) > 0) {
        deps.queueOcrPass(doc.id);
      }
    } catch (error) {
      if (!current()) return;
      const code = (error as { code?: unknown } | null)?.code;
      if (typeof code === "string" && PASSWORD_CODES.has(code)) {
        showPasswordPrompt(copy, code === "PASSWORD_INCORRECT");
      } else showOpenError(conversionErrorMessage(error));
    }
  }

  // The open cleared the shown document, so Copy and Download would have nothing to act on.
  function showOpenError(text: string): void {
    screens.showError(text);
    els.actions.hidden = true;
  }

  function showPasswordPrompt(file: File, wrong: boolean): void {
    state.passwordFile = file;
    screens.hideOverlays();
    screens.hideWorkContent();
    els.password.hidden = false;
    els.passwordError.hidden = !wrong;
    const hint = files.passwordHints.get(file);
    els.passwordHint.hidden = hint === undefined;
    els.passwordHint.textContent = hint === undefined ? "" : `Sample password: ${hint}`;
    els.passwordInput.value = "";
    setTimeout(() => els.passwordInput.focus(), PASSWORD_FOCUS_MS);
  }

  function submitPassword(event: Event): void {
    event.preventDefault();
    const file = state.passwordFile;
    if (!file || els.passwordInput.value === "") return;
    els.passwordError.hidden = true;
    const password = els.passwordInput.value;
    // The dialog gives way to the loading overlay: it never stays over a running conversion.
    els.password.hidden = true;
    void openAndConvert(file, { password });
  }

  function returnToEmptyState(): void {
    state.passwordFile = null;
    state.openToken++;
    activation.clearShownDocument();
    deps.pane.releaseAssetUrls();
    screens.resetZoneText();
    screens.showEmptyState();
    deps.updateDocset();
  }

  /** Shows the document still shown, else the one shown before this open, else the newest one. */
  function putBackShownDocument(): void {
    state.passwordFile = null;
    const known = (id: string | null) => id !== null && state.documents.some((d) => d.id === id);
    if (known(state.activeId)) return screens.showBody();
    const before = known(state.previousActiveId) ? state.previousActiveId : state.documents.at(-1)?.id;
    if (before === undefined || before === null) return returnToEmptyState();
    // The activation supersedes the open that failed or was cancelled.
    screens.hideOverlays();
    void activation.activateDocument(before);
  }

  return {
    openAndConvert,
    showPasswordPrompt,
    submitPassword,
    cancelPassword: putBackShownDocument,
    dismissError: putBackShownDocument,
  };
}
