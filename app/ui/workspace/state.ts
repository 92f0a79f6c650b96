// The controller state the workspace and its review panes share; the panes read it and never
// change the document list. Start-up makes one for the page and hands it to every part.
import type { ConversionResult } from "../../engine/service/types";
import type { MarkdownView, OpenDocument } from "./types";

/** The largest PDF the open flow accepts; exactly this size passes. */
export const MAX_FILE_BYTES = 104857600;
export const NARROW_QUERY = "(max-width: 819.98px)";

export interface WorkspaceState {
  documents: OpenDocument[];
  activeId: string | null;
  shownResult: ConversionResult | null;
  exportFileName: string;
  busy: boolean;
  /** supersedes older preview work; raised by opens, activations, start-up and layout crossings */
  generation: number;
  /** supersedes older opens only: raised by opens and activations, never by a layout crossing */
  openToken: number;
  intakeCounter: number;
  syncEnabled: boolean;
  liveOcrDocId: string | null;
  currentView: MarkdownView;
  passwordFile: File | null;
  /** the document shown when the current open began, put back when its password or error is dismissed */
  previousActiveId: string | null;
  lastNarrow: boolean;
}

export function createWorkspaceState(): WorkspaceState {
  return {
    documents: [],
    activeId: null,
    shownResult: null,
    exportFileName: "document.pdf",
    busy: false,
    generation: 0,
    openToken: 0,
    intakeCounter: 0,
    syncEnabled: true,
    liveOcrDocId: null,
    currentView: "raw",
    passwordFile: null,
    previousActiveId: null,
    lastNarrow: false,
  };
}

/** What the page remembers of file objects for its whole life. */
export interface FileMemory {
  /** bytes of the file objects the open flow made, so a password attempt reads nothing again */
  bytes: WeakMap<File, ArrayBuffer>;
  /** password hints given through the window API, carried to every copy of their file */
  passwordHints: WeakMap<File, string>;
}

export function createFileMemory(): FileMemory {
  return { bytes: new WeakMap(), passwordHints: new WeakMap() };
}

export function isNarrow(): boolean {
  return typeof matchMedia === "function" && matchMedia(NARROW_QUERY).matches;
}

export function activeDocument(state: Pick<WorkspaceState, "documents" | "activeId">): OpenDocument | undefined {
  return state.documents.find((d) => d.id === state.activeId);
}

/** Whether a user-started conversion runs, and who waits for it to end. */
export interface BusyGate {
  /** Resolves once no user-started conversion runs. */
  whenIdle(): Promise<void>;
  setBusy(busy: boolean): void;
}

export function createBusyGate(state: Pick<WorkspaceState, "busy">): BusyGate {
  const idleWaiters: (() => void)[] = [];
  return {
    whenIdle() {
      if (!state.busy) return Promise.resolve();
      return new Promise((resolve) => idleWaiters.push(resolve));
    },
    setBusy(busy) {
      state.busy = busy;
      if (busy) return;
      for (const wake of idleWaiters.splice(0)) wake();
    },
  };
}
