// The open documents: new ids, and showing one of them (activation).
import type { ConversionResult } from "../../engine/service/types";
import type { MarkdownPane } from "../review/markdown-pane";
import type { Preview } from "../review/preview";
import type { ScrollSync } from "../review/scroll-sync";
import type { Screens } from "./screens";
import type { WorkspaceState } from "./state";
import type { OpenDocument, PaneName, WorkspaceElements } from "./types";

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

export interface ActivationDeps {
  state: WorkspaceState;
  els: Pick<WorkspaceElements, "mdScroll" | "pdfScroll">;
  isNarrow(): boolean;
  preview: Pick<Preview, "teardownPreview" | "resetPreviewState" | "buildPdfPreview">;
  pane: Pick<MarkdownPane, "releaseAssetUrls" | "markView" | "applyResult">;
  sync: Pick<ScrollSync, "updateSyncButton">;
  screens: Pick<Screens, "showBody">;
  /** an activation hides the OCR strip and forgets a dismissed success */
  resetOcrStrip(): void;
  setActivePane(pane: PaneName): void;
  updateDocset(): void;
  relocateDocset(): void;
}

export interface Activation {
  /** Forgets the shown document: no active id, no shown result, no preview, no image URLs. */
  clearShownDocument(): void;
  activateDocument(id: string): Promise<void>;
}

export function createActivation(deps: ActivationDeps): Activation {
  const { state, els, preview, pane } = deps;
  return {
    clearShownDocument() {
      preview.teardownPreview();
      state.activeId = null;
      state.shownResult = null;
      pane.releaseAssetUrls();
    },
    async activateDocument(id) {
      const doc = state.documents.find((d) => d.id === id);
      if (!doc) return;
      const token = ++state.generation;
      state.openToken++;
      preview.teardownPreview();
      deps.resetOcrStrip();
      state.activeId = doc.id;
      pane.releaseAssetUrls();
      state.shownResult = doc.result;
      // The pane shows the stored result, with its blocks, until a running pass streams its next page.
      state.liveOcrDocId = null;
      state.exportFileName = doc.fileName;
      preview.resetPreviewState();
      pane.markView("raw");
      if (!deps.isNarrow()) state.syncEnabled = true;
      deps.sync.updateSyncButton();
      deps.setActivePane("pdf");
      deps.updateDocset();
      deps.relocateDocset();
      deps.screens.showBody();
      els.mdScroll.scrollTop = 0;
      els.pdfScroll.scrollTop = 0;
      pane.applyResult(doc.result);
      if (!deps.isNarrow()) await preview.buildPdfPreview(token);
    },
  };
}
