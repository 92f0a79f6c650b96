// The narrow and wide layouts: where the document set sits, and what a crossing of the breakpoint
// does to the preview, sync, the active pane and the OCR success message.
import { hideOcrStrip, isOcrSuccessShown, showOcrSuccess } from "./ocr-strip";
import { isOcrSuccessDismissed } from "./ocr-pass";

export type PaneName = "md" | "pdf";

export interface LayoutState {
  activeId: string | null;
  generation: number;
  syncEnabled: boolean;
  lastNarrow: boolean;
}

export interface LayoutElements {
  docset: HTMLElement;
  pdfHead: HTMLElement;
  mdHead: HTMLElement;
  badge: HTMLElement;
  ocrStrip: HTMLElement;
}

export interface LayoutHost {
  state: LayoutState;
  els: LayoutElements;
  isNarrow(): boolean;
  updateSyncButton(): void;
  setActivePane(pane: PaneName): void;
  teardownPreview(): void;
  previewBuilt(): boolean;
  buildPreview(token: number): Promise<void>;
  /** re-measures a built preview's pages after a resize within the wide layout */
  measurePreview(): void;
}

/** Puts the document set first in the head of the pane the layout shows. */
export function relocateDocset(host: LayoutHost): void {
  const { els } = host;
  const target = host.isNarrow() ? els.mdHead : els.pdfHead;
  if (els.docset.parentElement !== target) target.prepend(els.docset);
}

/** Runs on every resize; acts only when the layout changed, else re-measures the wide preview. */
export function onBreakpointChange(host: LayoutHost): void {
  const { state, els } = host;
  const narrow = host.isNarrow();
  if (narrow === state.lastNarrow) {
    if (!narrow && host.previewBuilt()) host.measurePreview();
    return;
  }
  state.lastNarrow = narrow;
  if (state.syncEnabled !== !narrow) {
    state.syncEnabled = !narrow;
    host.updateSyncButton();
  }
  relocateDocset(host);
  if (narrow) {
    state.generation++;
    host.teardownPreview();
    host.setActivePane("md");
    // The badge set to "is-ok" marks a shown document whose scanned text was fully read.
    if (!isOcrSuccessDismissed() && els.badge.classList.contains("is-ok") && !els.badge.hidden) {
      hideOcrStrip();
      showOcrSuccess();
    }
    return;
  }
  host.setActivePane("pdf");
  if (state.activeId !== null && !host.previewBuilt()) {
    state.generation++;
    void host.buildPreview(state.generation);
  }
  if (isOcrSuccessShown()) hideOcrStrip();
}
