// Joins export, the OCR pass with its strip and badge, the switcher and the layout to the
// controller's state, elements and hooks.
import { getConverter } from "../../engine/service/converter";
import { applyResult, renderPaneView } from "../review/markdown-pane";
import { buildPdfPreview, measurePageGeometry, previewReady, teardownPreview } from "../review/preview";
import { updateSyncButton } from "../review/scroll-sync";
import { activateDocument } from "./documents";
import { workspaceHooks, setWorkspaceHooks } from "./hooks";
import { wireExport } from "./export";
import { onBreakpointChange, relocateDocset, type LayoutHost } from "./layout";
import { setBadgeFor } from "./ocr-badge";
import { queueOcrPass, setOcrSuccessDismissed, useOcrPassHost, wireOcrControls } from "./ocr-pass";
import { hideOcrStrip, useOcrStrip } from "./ocr-strip";
import { isNarrow, state } from "./state";
import { updateDocset, wireSwitcher } from "./switcher";
import type { WorkspaceElements } from "./types";

export function wireExportOcrAndSwitcher(els: WorkspaceElements): void {
  const copy = els.actions.querySelector<HTMLElement>('[data-ws-act="copy"]');
  const copyLabel = els.actions.querySelector<HTMLElement>("[data-ws-copy-label]");
  const download = els.actions.querySelector<HTMLElement>('[data-ws-act="download"]');
  if (copy && copyLabel && download) {
    wireExport({ copy, copyLabel, download }, () =>
      state.shownResult ? { result: state.shownResult, fileName: state.exportFileName } : null,
    );
  }

  useOcrStrip(els.ocrStrip);
  useOcrPassHost({
    state,
    convert: (file, options, onProgress) => getConverter().convert(file, options, onProgress),
    renderLive() {
      const offset = els.mdScroll.scrollTop;
      renderPaneView();
      els.mdScroll.scrollTop = offset;
    },
    applyResult,
    isNarrow,
  });
  wireOcrControls(els.ocrStrip);

  wireSwitcher({ state, els, activate: (id) => void activateDocument(id) });

  const layout: LayoutHost = {
    state,
    els,
    isNarrow,
    updateSyncButton,
    setActivePane: (pane) => workspaceHooks.setActivePane(pane),
    teardownPreview,
    previewBuilt: () => previewReady,
    buildPreview: buildPdfPreview,
    measurePreview: measurePageGeometry,
  };

  setWorkspaceHooks({
    setBadgeFor: (result) => setBadgeFor(els.badge, result),
    queueOcrPass: (id) => void queueOcrPass(id),
    resetOcrStrip: () => {
      hideOcrStrip();
      setOcrSuccessDismissed(false);
    },
    updateDocset,
    relocateDocset: () => relocateDocset(layout),
    onResize: () => onBreakpointChange(layout),
  });
}
