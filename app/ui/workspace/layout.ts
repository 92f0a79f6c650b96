// The narrow and wide layouts: where the document set sits, and what a crossing of the breakpoint
// does to the preview, sync, the active pane and the OCR success message.
import type { OcrPass } from "./ocr-pass";
import type { OcrStrip } from "./ocr-strip";
import type { PaneName, WorkspaceElements } from "./types";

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
  strip: Pick<OcrStrip, "hideOcrStrip" | "isOcrSuccessShown" | "showOcrSuccess">;
  pass: Pick<OcrPass, "isOcrSuccessDismissed">;
  isNarrow(): boolean;
  updateSyncButton(): void;
  setActivePane(pane: PaneName): void;
  teardownPreview(): void;
  previewBuilt(): boolean;
  buildPreview(token: number): Promise<void>;
  /** re-measures a built preview's pages after a resize within the wide layout */
  measurePreview(): void;
}

/** Shows the pane in the narrow layout and marks its tab. */
export function setActivePane(els: Pick<WorkspaceElements, "pdfPane" | "mdPane" | "tabs">, pane: PaneName): void {
  els.pdfPane.classList.toggle("is-active", pane === "pdf");
  els.mdPane.classList.toggle("is-active", pane === "md");
  for (const tab of els.tabs) {
    const on = tab.dataset.wsTab === pane;
    tab.classList.toggle("is-on", on);
    tab.setAttribute("aria-selected", on ? "true" : "false");
  }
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
    if (!host.pass.isOcrSuccessDismissed() && els.badge.classList.contains("is-ok") && !els.badge.hidden) {
      host.strip.hideOcrStrip();
      host.strip.showOcrSuccess();
    }
    return;
  }
  host.setActivePane("pdf");
  if (state.activeId !== null && !host.previewBuilt()) {
    state.generation++;
    void host.buildPreview(state.generation);
  }
  if (host.strip.isOcrSuccessShown()) host.strip.hideOcrStrip();
}
