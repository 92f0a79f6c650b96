// Where the OCR enhancement pass and the document switcher join the workspace. Until they are
// wired in, the pass never runs and the document set shows the active document's name only.
import type { ConversionResult } from "../../engine/service/types";
import { workspaceElements } from "./elements";
import { activeDocument } from "./state";
import type { PaneName } from "./types";

export const FNAME_TAIL_CHARS = 10;

/** Fills the head and tail of a name; the tail always keeps the name's end readable. */
export function splitFileName(head: HTMLElement, tail: HTMLElement, name: string): void {
  const cut = Math.max(0, name.length - FNAME_TAIL_CHARS);
  head.textContent = name.slice(0, cut);
  tail.textContent = name.slice(cut);
}

function showDocumentName(): void {
  const els = workspaceElements();
  if (!els) return;
  const doc = activeDocument();
  els.switcher.hidden = true;
  els.fname.hidden = !doc;
  if (!doc) return;
  splitFileName(els.fnameHead, els.fnameTail, doc.fileName);
  els.fname.title = doc.fileName;
}

function hideBadge(): void {
  const els = workspaceElements();
  if (els) els.badge.hidden = true;
}

export interface WorkspaceHooks {
  /** the scanned badge for a result about to be shown */
  setBadgeFor(result: ConversionResult): void;
  isOcrEnabled(): boolean;
  queueOcrPass(id: string): void;
  /** an activation hides the OCR strip and forgets a dismissed success */
  resetOcrStrip(): void;
  updateDocset(): void;
  relocateDocset(): void;
  setActivePane(pane: PaneName): void;
  /** a window resize, after the breakpoint bookkeeping of the layout */
  onResize(): void;
}

export const workspaceHooks: WorkspaceHooks = {
  setBadgeFor: hideBadge,
  isOcrEnabled: () => workspaceElements()?.root.dataset.ocrEnabled === "1",
  queueOcrPass: () => {},
  resetOcrStrip: () => {
    const els = workspaceElements();
    if (els) els.ocrStrip.hidden = true;
  },
  updateDocset: showDocumentName,
  relocateDocset: () => {},
  setActivePane: (pane) => {
    const els = workspaceElements();
    if (!els) return;
    els.pdfPane.classList.toggle("is-active", pane === "pdf");
    els.mdPane.classList.toggle("is-active", pane === "md");
    for (const tab of els.tabs) {
      const on = tab.dataset.wsTab === pane;
      tab.classList.toggle("is-on", on);
      tab.setAttribute("aria-selected", on ? "true" : "false");
    }
  },
  onResize: () => {},
};

/** Lets a later module take over a hook. */
export function setWorkspaceHooks(hooks: Partial<WorkspaceHooks>): void {
  Object.assign(workspaceHooks, hooks);
}
