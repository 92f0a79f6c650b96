// The open documents: new ids, and showing one of them (activation).
import type { ConversionResult } from "../../engine/service/types";
import { applyResult, markView, releaseAssetUrls } from "../review/markdown-pane";
import { buildPdfPreview, resetPreviewState, teardownPreview } from "../review/preview";
import { updateSyncButton } from "../review/scroll-sync";
import { workspaceElements } from "./elements";
import { workspaceHooks } from "./hooks";
import { showBody } from "./screens";
import { isNarrow, state } from "./state";
import type { OpenDocument } from "./types";

export function newDocumentId(now = Date.now(), random = Math.random()): string {
  return `c${now.toString(36)}${random.toString(36).slice(2, 6)}`;
}

export function createDocument(
  fileName: string,
  file: File,
  result: ConversionResult,
  password?: string,
): OpenDocument {
  return {
    id: newDocumentId(),
    fileName,
    file,
    result,
    difficulty: result.difficulty,
    ...(password !== undefined ? { password } : {}),
  };
}

/** Forgets the shown document: no active id, no shown result, no preview, no image URLs. */
export function clearShownDocument(): void {
  teardownPreview();
  state.activeId = null;
  state.shownResult = null;
  releaseAssetUrls();
}

export async function activateDocument(id: string): Promise<void> {
  const doc = state.documents.find((d) => d.id === id);
  const els = workspaceElements();
  if (!doc || !els) return;
  const token = ++state.generation;
  state.openToken++;
  teardownPreview();
  workspaceHooks.resetOcrStrip();
  state.activeId = doc.id;
  releaseAssetUrls();
  state.shownResult = doc.result;
  // The pane shows the stored result, with its blocks, until a running pass streams its next page.
  state.liveOcrDocId = null;
  state.exportFileName = doc.fileName;
  resetPreviewState();
  markView("raw");
  if (!isNarrow()) state.syncEnabled = true;
  updateSyncButton();
  workspaceHooks.setActivePane("pdf");
  workspaceHooks.updateDocset();
  workspaceHooks.relocateDocset();
  showBody();
  els.mdScroll.scrollTop = 0;
  els.pdfScroll.scrollTop = 0;
  applyResult(doc.result);
  if (!isNarrow()) await buildPdfPreview(token);
}
