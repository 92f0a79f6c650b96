// Where the OCR enhancement pass, the badge, the switcher and the layout join the controller;
// start-up puts them in (wiring.ts), so the open flow and activation need not import them.
import type { ConversionResult } from "../../engine/service/types";
import { workspaceElements } from "./elements";
import type { PaneName } from "./types";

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
  /** a window resize: the layout's breakpoint check */
  onResize(): void;
}

export const workspaceHooks: WorkspaceHooks = {
  setBadgeFor: () => {},
  isOcrEnabled: () => workspaceElements()?.root.dataset.ocrEnabled === "1",
  queueOcrPass: () => {},
  resetOcrStrip: () => {
    const els = workspaceElements();
    if (els) els.ocrStrip.hidden = true;
  },
  updateDocset: () => {},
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
