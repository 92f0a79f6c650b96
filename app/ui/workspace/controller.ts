// The workspace controller's start-up: the window API, the controls and the page-wide listeners.
import { prewarmEngine } from "../../engine/service/engine-client";
import { wireMarkdownClicks } from "../review/footnotes";
import { releaseAssetUrls, setView } from "../review/markdown-pane";
import { updateSyncButton } from "../review/scroll-sync";
import { openExternal, isDesktop } from "../shell/desktop-file";
import { ensureSupported } from "../shell/toasts";
import { forgetElements, workspaceElements } from "./elements";
import { workspaceHooks } from "./hooks";
import { wireExportOcrAndSwitcher } from "./wiring";
import { chooseFile, wireIntake } from "./intake";
import { reportMailto } from "./messages";
import { cancelPassword, openAndConvert, returnToEmptyState, submitPassword } from "./open-flow";
import { loadSample } from "./sample";
import { resetZoneText, showEmptyState } from "./screens";
import { isNarrow, passwordHints, state } from "./state";
import type { MarkdownView, OpenOptions } from "./types";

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

function revealWorkspace(): void {
  document.body.classList.add("tool-open");
  const els = workspaceElements();
  if (els) els.root.hidden = false;
}

/** The logo's action: a reload discards every document, so it asks first when there are some. */
function exitWorkspace(): void {
  const els = workspaceElements();
  if (!document.getElementById("home")) {
    if (state.documents.length > 0 && !window.confirm(EXIT_CONFIRM_TEXT)) return;
    location.reload();
    return;
  }
  releaseAssetUrls();
  document.body.classList.remove("tool-open");
  if (els) els.root.hidden = true;
}

export const vxWorkspace: WorkspaceApi = {
  open(file, options = {}) {
    if (!workspaceElements() || !ensureSupported()) return;
    if (options.passwordHint !== undefined) passwordHints.set(file, options.passwordHint);
    revealWorkspace();
    void openAndConvert(file, options.preloadedBytes ? { preloadedBytes: options.preloadedBytes } : {});
  },
  sample() {
    if (!workspaceElements() || !ensureSupported()) return;
    revealWorkspace();
    void loadSample();
  },
  exit: exitWorkspace,
};

function wireControls(): void {
  const els = workspaceElements();
  if (!els) return;
  els.exit.setAttribute("aria-label", EXIT_LABEL);
  els.exit.title = EXIT_LABEL;
  els.exit.addEventListener("click", () => vxWorkspace.exit());
  for (const button of els.viewButtons) {
    button.addEventListener("click", () => {
      const view = button.dataset.wsView as MarkdownView;
      if (view !== state.currentView) setView(view);
    });
  }
  els.retry.addEventListener("click", () => returnToEmptyState());
  els.report.addEventListener("click", () => {
    if (isDesktop()) openExternal(reportMailto());
    else window.location.href = reportMailto();
  });
  els.passwordForm.addEventListener("submit", submitPassword);
  els.passwordCancel.addEventListener("click", () => cancelPassword());
  els.sync.addEventListener("click", () => {
    state.syncEnabled = !state.syncEnabled;
    updateSyncButton();
  });
  for (const tab of els.tabs) {
    tab.addEventListener("click", () => workspaceHooks.setActivePane(tab.dataset.wsTab === "md" ? "md" : "pdf"));
  }
  wireMarkdownClicks();
}

let pageListeners = false;
let warmScheduled = false;

/** The layout's check: a crossing of the breakpoint, or a re-measure of the wide preview. */
function onResize(): void {
  workspaceHooks.onResize();
}

function scheduleWarmUp(): void {
  if (warmScheduled) return;
  warmScheduled = true;
  const warm = () => void prewarmEngine().catch(() => {});
  const idle = (window as { requestIdleCallback?: (cb: () => void, o: { timeout: number }) => number })
    .requestIdleCallback;
  if (typeof idle === "function") idle(warm, { timeout: IDLE_TIMEOUT_MS });
  else setTimeout(warm, NO_IDLE_FALLBACK_MS);
}

export function initWorkspace(): void {
  forgetElements();
  const els = workspaceElements();
  if (!els) return;
  const w = window as unknown as WorkspaceWindow;
  w.vxWorkspace = vxWorkspace;
  if (w.__vxAutoSample === true) {
    w.__vxAutoSample = false;
    vxWorkspace.sample();
  }
  if (els.root.dataset.wsWired === "1") return;
  els.root.dataset.wsWired = "1";
  state.generation++;
  state.busy = false;
  wireIntake(resetZoneText, () => void loadSample());
  wireControls();
  wireExportOcrAndSwitcher(els);
  updateSyncButton();
  state.lastNarrow = isNarrow();
  workspaceHooks.relocateDocset();
  if (!pageListeners) {
    pageListeners = true;
    window.addEventListener("resize", onResize);
  }
  scheduleWarmUp();
  showEmptyState();
  workspaceHooks.updateDocset();
}

export { chooseFile };
