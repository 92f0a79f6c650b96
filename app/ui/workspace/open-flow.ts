// The one open flow every file goes through: checks, bytes, the loading overlay with live
// progress, the base conversion, then the document, the password dialog or an error.
import { getConverter } from "../../engine/service/converter";
import { isEngineWarm } from "../../engine/service/engine-client";
import type { ProgressEvent } from "../../engine/service/types";
import { markView, releaseAssetUrls } from "../review/markdown-pane";
import { resetPreviewState } from "../review/preview";
import { updateSyncButton } from "../review/scroll-sync";
import { ensureSupported } from "../shell/toasts";
import { activateDocument, clearShownDocument, createDocument } from "./documents";
import { workspaceElements } from "./elements";
import { workspaceHooks } from "./hooks";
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
import {
  hideOverlays,
  hideWorkContent,
  resetZoneText,
  setLoadingDetail,
  setLoadingTitle,
  setProgress,
  setZoneText,
  showEmptyState,
  showError,
  showLoading,
} from "./screens";
import { MAX_FILE_BYTES, fileBytesCache, isNarrow, passwordHints, setBusy, state } from "./state";
import type { OpenOptions } from "./types";

export const READ_TIMEOUT_MS = 20000;
export const ZONE_ERROR_MS = 2200;
export const PASSWORD_FOCUS_MS = 30;
const PDF_NAME_RE = /\.pdf$/i;
const PDF_TYPE = "application/pdf";
const DEFAULT_NAME = "document.pdf";
const PASSWORD_CODES = new Set(["PASSWORD_REQUIRED", "PASSWORD_INCORRECT"]);

let zoneErrorTimer: ReturnType<typeof setTimeout> | undefined;

export function isPdfFile(file: File): boolean {
  return file.type === PDF_TYPE || PDF_NAME_RE.test(file.name);
}

function refuseNotPdf(): void {
  const els = workspaceElements();
  if (!els) return;
  if (state.documents.length > 0) {
    showError(NOT_PDF_TEXT);
    return;
  }
  setZoneText(ZONE_NOT_PDF_TITLE, ZONE_NOT_PDF_SUB);
  els.zone.classList.add("zone-error");
  if (zoneErrorTimer !== undefined) clearTimeout(zoneErrorTimer);
  zoneErrorTimer = setTimeout(() => {
    els.zone.classList.remove("zone-error");
    resetZoneText();
  }, ZONE_ERROR_MS);
}

export async function openAndConvert(file: File, options: OpenOptions = {}): Promise<void> {
  if (!workspaceElements() || state.busy || !ensureSupported()) return;
  if (!isPdfFile(file)) return refuseNotPdf();
  if (file.size > MAX_FILE_BYTES) return showError(TOO_LARGE_TEXT);
  if (file.size === 0) return showError(EMPTY_FILE_TEXT);
  setBusy(true);
  try {
    await convertAccepted(file, options);
  } finally {
    setBusy(false);
  }
}

async function convertAccepted(file: File, options: OpenOptions): Promise<void> {
  state.generation++;
  const token = ++state.openToken;
  const current = () => token === state.openToken;
  const name = file.name || DEFAULT_NAME;
  // From here the old document is no longer shown, so nothing can export it under this name.
  // A password attempt reopens the dialog's own file: what was shown before stays the first open's.
  if (file !== state.passwordFile) state.previousActiveId = state.activeId;
  clearShownDocument();
  let bytes = options.preloadedBytes ?? fileBytesCache.get(file);
  if (!bytes) {
    try {
      bytes = await readFileBytes(file, READ_TIMEOUT_MS);
    } catch {
      if (current()) showError(UNREADABLE_TEXT);
      return;
    }
  }
  if (!current()) return;
  const copy = new File([bytes], name, { type: file.type || PDF_TYPE });
  fileBytesCache.set(copy, bytes);
  const hint = passwordHints.get(file);
  if (hint !== undefined) passwordHints.set(copy, hint);

  clearShownDocument();
  resetPreviewState();
  markView("raw");
  state.syncEnabled = !isNarrow();
  updateSyncButton();
  showLoading("Opening your PDF", isEngineWarm() ? "Getting your file ready." : PREPARING_TEXT);
  hideWorkContent();

  const onProgress = (event: ProgressEvent) => {
    if (!current()) return;
    setLoadingTitle(phaseTitle(event));
    if (!(event.phase === "load" && !isEngineWarm())) setLoadingDetail(phaseDetail(event));
    setProgress(event.progress || 0);
  };
  const password = options.password;
  try {
    const result = await getConverter().convert(
      bytes,
      { ...(password !== undefined ? { password } : {}), ocr: false },
      onProgress,
    );
    if (!current()) return;
    const doc = createDocument(name, copy, result, password);
    state.documents.push(doc);
    workspaceHooks.updateDocset();
    await activateDocument(doc.id);
    if (workspaceHooks.isOcrEnabled() && (result.difficulty?.needsOcrPages?.length ?? 0) > 0) {
      workspaceHooks.queueOcrPass(doc.id);
    }
  } catch (error) {
    if (!current()) return;
    const code = (error as { code?: unknown } | null)?.code;
    if (typeof code === "string" && PASSWORD_CODES.has(code)) {
      showPasswordPrompt(copy, code === "PASSWORD_INCORRECT");
    } else showError(conversionErrorMessage(error));
  }
}

export function showPasswordPrompt(file: File, wrong: boolean): void {
  const els = workspaceElements();
  if (!els) return;
  state.passwordFile = file;
  hideOverlays();
  hideWorkContent();
  els.password.hidden = false;
  els.passwordError.hidden = !wrong;
  const hint = passwordHints.get(file);
  els.passwordHint.hidden = hint === undefined;
  els.passwordHint.textContent = hint === undefined ? "" : `Sample password: ${hint}`;
  els.passwordInput.value = "";
  setTimeout(() => els.passwordInput.focus(), PASSWORD_FOCUS_MS);
}

export function submitPassword(event: Event): void {
  event.preventDefault();
  const els = workspaceElements();
  const file = state.passwordFile;
  if (!els || !file || els.passwordInput.value === "") return;
  els.passwordError.hidden = true;
  const password = els.passwordInput.value;
  // The dialog gives way to the loading overlay: it never stays over a running conversion.
  els.password.hidden = true;
  void openAndConvert(file, { password });
}

/** Ends the open the dialog asks for and puts back what was shown before it. */
export function cancelPassword(): void {
  const before = state.previousActiveId;
  state.passwordFile = null;
  state.openToken++;
  if (before !== null && state.documents.some((d) => d.id === before)) {
    hideOverlays();
    void activateDocument(before);
    return;
  }
  returnToEmptyState();
}

/** Ends the current open and shows the empty state; a conversion still running is dropped. */
export function returnToEmptyState(): void {
  state.passwordFile = null;
  state.openToken++;
  clearShownDocument();
  releaseAssetUrls();
  resetZoneText();
  showEmptyState();
  workspaceHooks.updateDocset();
}
