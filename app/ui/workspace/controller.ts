// The workspace controller's start-up: the window API, the controls and the page-wide listeners
// over the parts wiring.ts makes for the page.
import { prewarmEngine } from "../../engine/service/engine-client";
import { openExternal, isDesktop } from "../shell/desktop-file";
import { ensureSupported } from "../shell/toasts";
import { lookUpElements } from "./elements";
import { onBreakpointChange, relocateDocset } from "./layout";
import { reportMailto } from "./messages";
import { isNarrow } from "./state";
import type { MarkdownView, OpenOptions } from "./types";
import { createWorkspace, type Workspace } from "./wiring";

export const IDLE_TIMEOUT_MS = 3000;
export const NO_IDLE_FALLBACK_MS = 1200;
export const EXIT_LABEL = "Reload Vellix (closes open documents)";
export const EXIT_CONFIRM_TEXT = "Reload Vellix? Every open document will be closed.";

export interface WorkspaceApi {
  open(file: File, options?: Pick<OpenOptions, "passwordHint" | "preloadedBytes">): void;
  sample(): void;
  exit(): void;
}

interface WorkspaceWindow {
  vxWorkspace?: WorkspaceApi;
  __vxAutoSample?: boolean;
}

/** The window API over one page's workspace. */
export function createWorkspaceApi(ws: Workspace): WorkspaceApi {
  const { state, els } = ws;
  const reveal = () => {
    document.body.classList.add("tool-open");
    els.root.hidden = false;
  };
  return {
    open(file, options = {}) {
      if (!ensureSupported()) return;
      if (options.passwordHint !== undefined) ws.files.passwordHints.set(file, options.passwordHint);
      reveal();
      void ws.openFlow.openAndConvert(file, options.preloadedBytes ? { preloadedBytes: options.preloadedBytes } : {});
    },
    sample() {
      if (!ensureSupported()) return;
      reveal();
      void ws.loadSample();
    },
    // The logo's action: a reload discards every document, so it asks first when there are some.
    exit() {
      if (!document.getElementById("home")) {
        if (state.documents.length > 0 && !window.confirm(EXIT_CONFIRM_TEXT)) return;
        location.reload();
        return;
      }
      ws.pane.releaseAssetUrls();
      document.body.classList.remove("tool-open");
      els.root.hidden = true;
    },
  };
}

function wireControls(ws: Workspace, api: WorkspaceApi): void {
  const { state, els } = ws;
  els.exit.setAttribute("aria-label", EXIT_LABEL);
  els.exit.title = EXIT_LABEL;
  els.exit.addEventListener("click", () => api.exit());
  for (const button of els.viewButtons) {
    button.addEventListener("click", () => {
      const view = button.dataset.wsView as MarkdownView;
      if (view !== state.currentView) ws.pane.setView(view);
    });
  }
  els.retry.addEventListener("click", () => ws.openFlow.dismissError());
  els.report.addEventListener("click", () => {
    if (isDesktop()) openExternal(reportMailto());
    else window.location.href = reportMailto();
  });
  els.passwordForm.addEventListener("submit", ws.openFlow.submitPassword);
  els.passwordCancel.addEventListener("click", () => ws.openFlow.cancelPassword());
  els.sync.addEventListener("click", () => {
    state.syncEnabled = !state.syncEnabled;
    ws.sync.updateSyncButton();
  });
  for (const tab of els.tabs) {
    tab.addEventListener("click", () => ws.setActivePane(tab.dataset.wsTab === "md" ? "md" : "pdf"));
  }
  ws.wireMarkdownClicks();
}

function scheduleWarmUp(): void {
  const warm = () => void prewarmEngine().catch(() => {});
  const idle = (window as { requestIdleCallback?: (cb: () => void, o: { timeout: number }) => number })
    .requestIdleCallback;
  if (typeof idle === "function") idle(warm, { timeout: IDLE_TIMEOUT_MS });
  else setTimeout(warm, NO_IDLE_FALLBACK_MS);
}

/** Starts the workspace on this page once; a second start leaves the first one's in place. */
export function initWorkspace(): void {
  const els = lookUpElements();
  if (!els) return;
  const w = window as unknown as WorkspaceWindow;
  const fresh = els.root.dataset.wsWired !== "1";
  const ws = fresh ? createWorkspace(els) : undefined;
  if (ws) w.vxWorkspace = createWorkspaceApi(ws);
  if (w.__vxAutoSample === true) {
    w.__vxAutoSample = false;
    w.vxWorkspace?.sample();
  }
  if (!ws) return;
  const api = w.vxWorkspace as WorkspaceApi;
  const { state } = ws;
  els.root.dataset.wsWired = "1";
  state.generation++;
  state.busy = false;
  ws.intake.wireIntake(ws.screens.resetZoneText, () => void ws.loadSample());
  wireControls(ws, api);
  ws.wireExportOcrAndSwitcher();
  ws.sync.updateSyncButton();
  state.lastNarrow = isNarrow();
  relocateDocset(ws.layout);
  // The layout's check: a crossing of the breakpoint, or a re-measure of the wide preview.
  window.addEventListener("resize", () => onBreakpointChange(ws.layout));
  scheduleWarmUp();
  ws.screens.showEmptyState();
  ws.switcher.updateDocset();
}
