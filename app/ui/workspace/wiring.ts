// Makes the workspace's parts for one page and joins them: the state, the screens, the review
// panes, the OCR pass with its strip and badge, the switcher, the layout, activation, the open
// flow and intake. Nothing here listens to the page yet; start-up wires the parts in its order.
import * as pdfjs from "pdfjs-dist";
import { getConverter } from "../../engine/service/converter";
import { isEngineWarm, prewarmEngine } from "../../engine/service/engine-client";
import { wireMarkdownClicks } from "../review/footnotes";
import { createLocator } from "../review/locate";
import { createMarkdownPane, type MarkdownPane } from "../review/markdown-pane";
import { createPreview, type Preview } from "../review/preview";
import { createScrollSync, type ScrollSync } from "../review/scroll-sync";
import { createActivation, type Activation } from "./documents";
import { wireExport } from "./export";
import { relocateDocset, setActivePane, type LayoutHost } from "./layout";
import { setBadgeFor } from "./ocr-badge";
import { createOcrPass } from "./ocr-pass";
import { createOcrStrip } from "./ocr-strip";
import { createOpenFlow, type OpenFlow } from "./open-flow";
import { createIntake, type Intake } from "./intake";
import { readFileBytes } from "./read-file";
import { loadSample } from "./sample";
import { createScreens, type Screens } from "./screens";
import {
  activeDocument,
  createBusyGate,
  createFileMemory,
  createWorkspaceState,
  isNarrow,
  type FileMemory,
  type WorkspaceState,
} from "./state";
import { createSwitcher, type Switcher } from "./switcher";
import type { PaneName, WorkspaceElements } from "./types";

export interface Workspace {
  state: WorkspaceState;
  els: WorkspaceElements;
  files: FileMemory;
  screens: Screens;
  sync: ScrollSync;
  pane: MarkdownPane;
  switcher: Switcher;
  layout: LayoutHost;
  openFlow: OpenFlow;
  intake: Intake;
  loadSample(): Promise<void>;
  setActivePane(pane: PaneName): void;
  /** the Markdown pane's clicks: locate and footnotes */
  wireMarkdownClicks(): void;
  wireExportOcrAndSwitcher(): void;
}

export function createWorkspace(els: WorkspaceElements): Workspace {
  const state = createWorkspaceState();
  const files = createFileMemory();
  const busy = createBusyGate(state);
  const screens = createScreens(els);

  // The preview starts scroll sync once it is built, and sync reads the preview's pages.
  const preview: Preview = createPreview({
    state,
    els,
    pdf: pdfjs,
    isNarrow,
    activeDocument: () => activeDocument(state),
    readFileBytes,
    onBuilt: () => sync.wireScrollSync(),
  });
  const sync: ScrollSync = createScrollSync({ state, els, isNarrow, preview });
  const pane = createMarkdownPane({
    state,
    els,
    isNarrow,
    preview,
    sync,
    setBadgeFor: (result) => setBadgeFor(els.badge, result),
  });
  const locator = createLocator({ state, els, preview, sync });

  const strip = createOcrStrip(els.ocrStrip);
  const pass = createOcrPass({
    state,
    strip,
    convert: (file, options, onProgress) => getConverter().convert(file, options, onProgress),
    renderLive() {
      const offset = els.mdScroll.scrollTop;
      pane.renderPaneView();
      els.mdScroll.scrollTop = offset;
    },
    applyResult: (result) => pane.applyResult(result),
    isNarrow,
  });

  const showPane = (name: PaneName) => setActivePane(els, name);
  const layout: LayoutHost = {
    state,
    els,
    strip,
    pass,
    isNarrow,
    updateSyncButton: () => sync.updateSyncButton(),
    setActivePane: showPane,
    teardownPreview: () => preview.teardownPreview(),
    previewBuilt: () => preview.isReady(),
    buildPreview: (token) => preview.buildPdfPreview(token),
    measurePreview: () => preview.measurePageGeometry(),
  };

  // The switcher activates documents, and an activation updates the switcher.
  const switcher = createSwitcher({ state, els, activate: (id) => void activation.activateDocument(id) });
  const activation: Activation = createActivation({
    state,
    els,
    isNarrow,
    preview,
    pane,
    sync,
    screens,
    resetOcrStrip() {
      strip.hideOcrStrip();
      pass.setOcrSuccessDismissed(false);
    },
    setActivePane: showPane,
    updateDocset: () => switcher.updateDocset(),
    relocateDocset: () => relocateDocset(layout),
  });

  const openFlow = createOpenFlow({
    state,
    els,
    files,
    busy,
    isNarrow,
    convert: (input, options, onProgress) => getConverter().convert(input, options, onProgress),
    isEngineWarm,
    screens,
    activation,
    pane,
    preview,
    sync,
    updateDocset: () => switcher.updateDocset(),
    queueOcrPass: (id) => void pass.queueOcrPass(id),
  });
  const intake = createIntake({ state, els, busy, screens, openFlow });

  return {
    state,
    els,
    files,
    screens,
    sync,
    pane,
    switcher,
    layout,
    openFlow,
    intake,
    loadSample: () => loadSample({ state, screens, openFlow, prewarmEngine: () => prewarmEngine() }),
    setActivePane: showPane,
    wireMarkdownClicks: () => wireMarkdownClicks({ els, isNarrow, preview, locator }),
    wireExportOcrAndSwitcher() {
      const copy = els.actions.querySelector<HTMLElement>('[data-ws-act="copy"]');
      const copyLabel = els.actions.querySelector<HTMLElement>("[data-ws-copy-label]");
      const download = els.actions.querySelector<HTMLElement>('[data-ws-act="download"]');
      if (copy && copyLabel && download) {
        wireExport({ copy, copyLabel, download }, () =>
          state.shownResult ? { result: state.shownResult, fileName: state.exportFileName } : null,
        );
      }
      pass.wireOcrControls(els.ocrStrip);
      switcher.wireSwitcher();
    },
  };
}
