// The controller state the workspace and its review panes share; the panes read it and never
// change the document list.
import type { ConversionResult } from "../../engine/service/types";
import type { MarkdownView, OpenDocument } from "./types";

/** The largest PDF the open flow accepts; exactly this size passes. */
export const MAX_FILE_BYTES = 104857600;
export const NARROW_QUERY = "(max-width: 819.98px)";

export const state = {
  documents: [] as OpenDocument[],
  activeId: null as string | null,
  shownResult: null as ConversionResult | null,
  exportFileName: "document.pdf",
  busy: false,
  /** supersedes older preview work; raised by opens, activations, start-up and layout crossings */
  generation: 0,
  /** supersedes older opens only: raised by opens and activations, never by a layout crossing */
  openToken: 0,
  intakeCounter: 0,
  syncEnabled: true,
  liveOcrDocId: null as string | null,
  currentView: "raw" as MarkdownView,
  passwordFile: null as File | null,
  /** the document shown when the current open began, put back when its password is cancelled */
  previousActiveId: null as string | null,
  lastNarrow: false,
};

/** Bytes of the file objects the open flow made, so a password attempt reads nothing again. */
export const fileBytesCache = new WeakMap<File, ArrayBuffer>();
/** Password hints given through the window API, carried to every copy of their file. */
export const passwordHints = new WeakMap<File, string>();

export function isNarrow(): boolean {
  return typeof matchMedia === "function" && matchMedia(NARROW_QUERY).matches;
}

export function activeDocument(): OpenDocument | undefined {
  return state.documents.find((d) => d.id === state.activeId);
}

const idleWaiters: (() => void)[] = [];

/** Resolves once no user-started conversion runs. */
export function whenIdle(): Promise<void> {
  if (!state.busy) return Promise.resolve();
  return new Promise((resolve) => idleWaiters.push(resolve));
}

export function setBusy(busy: boolean): void {
  state.busy = busy;
  if (busy) return;
  for (const wake of idleWaiters.splice(0)) wake();
}
