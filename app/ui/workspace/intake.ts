// How files reach the open flow: the drop zone and its buttons, the native picker, drops on the
// window, files handed over by the system, and drops outside the desktop host.
import {
  friendlyReadError,
  grantDroppedPdf,
  isDesktop,
  onOpenRequest,
  pickPdf,
  takePendingOpens,
  watchDragDrop,
  type SkippedOpen,
} from "../shell/desktop-file";
import type { OpenedFile } from "../shell/types";
import { showToast } from "../shell/toasts";
import type { OpenFlow } from "./open-flow";
import type { Screens } from "./screens";
import type { BusyGate, WorkspaceState } from "./state";
import type { WorkspaceElements } from "./types";

const PDF_PATH_RE = /\.pdf$/i;

export function skippedOpenText(skipped: SkippedOpen): string {
  return `Couldn't open “${skipped.name}”: ${skipped.reason}`;
}

const isFileDrag = (event: DragEvent) => [...(event.dataTransfer?.types ?? [])].includes("Files");

export interface IntakeDeps {
  state: Pick<WorkspaceState, "documents" | "intakeCounter">;
  els: Pick<WorkspaceElements, "work" | "zone" | "zoneCta" | "fileInput" | "add" | "trySample">;
  busy: Pick<BusyGate, "whenIdle">;
  screens: Pick<Screens, "showError">;
  openFlow: Pick<OpenFlow, "openAndConvert">;
}

export interface Intake {
  pickAndOpen(): Promise<void>;
  openDroppedPaths(paths: readonly string[]): Promise<void>;
  chooseFile(): void;
  /** Opens the files the system handed over, one after another; resolves when all have been tried. */
  openPendingFiles(): Promise<void>;
  wireIntake(resetZone: () => void, startSample: () => void): void;
}

export function createIntake(deps: IntakeDeps): Intake {
  const { state, els, openFlow } = deps;

  function showIntakeFailure(error: unknown): void {
    const text = friendlyReadError(error);
    if (state.documents.length > 0) showToast(text);
    else deps.screens.showError(text);
  }

  async function openLatest(request: () => Promise<OpenedFile | null>): Promise<void> {
    const ticket = ++state.intakeCounter;
    try {
      const opened = await request();
      if (ticket !== state.intakeCounter || !opened) return;
      await openFlow.openAndConvert(opened.file, { preloadedBytes: opened.bytes });
    } catch (e) {
      if (ticket === state.intakeCounter) showIntakeFailure(e);
    }
  }

  function pickAndOpen(): Promise<void> {
    return openLatest(pickPdf);
  }

  function openDroppedPaths(paths: readonly string[]): Promise<void> {
    const path = paths.find((p) => PDF_PATH_RE.test(p));
    if (path === undefined) return Promise.resolve();
    return openLatest(() => grantDroppedPdf(path));
  }

  function chooseFile(): void {
    if (isDesktop()) {
      void pickAndOpen();
      return;
    }
    els.fileInput.click();
  }

  // The host empties its list and spends the grants when it answers, so files that arrive while a
  // conversion runs wait here, in order, until it ends.
  const pendingQueue: OpenedFile[] = [];
  let draining: Promise<void> | undefined;

  async function drainPending(): Promise<void> {
    while (pendingQueue.length > 0) {
      await deps.busy.whenIdle();
      const next = pendingQueue.shift();
      if (next) await openFlow.openAndConvert(next.file, { preloadedBytes: next.bytes });
    }
  }

  let takeChain: Promise<void> = Promise.resolve();

  function openPendingFiles(): Promise<void> {
    // Each hand-over is taken and read only after the one before it, so their files keep their order.
    const taken = takeChain.then(async () => {
      try {
        const files = await takePendingOpens((skipped) => showToast(skippedOpenText(skipped)));
        pendingQueue.push(...files);
      } catch (e) {
        showIntakeFailure(e);
      }
    });
    takeChain = taken;
    return taken.then(() => {
      draining ??= drainPending().finally(() => {
        draining = undefined;
      });
      return draining;
    });
  }

  function wireWebDrops(): void {
    const area = els.work;
    const hot = (on: boolean) => els.zone.classList.toggle("zone-hot", on);
    for (const type of ["dragenter", "dragover"] as const) {
      area.addEventListener(type, (event) => {
        if (!isFileDrag(event)) return;
        event.preventDefault();
        hot(true);
      });
    }
    area.addEventListener("dragleave", (event) => {
      event.preventDefault();
      const into = event.relatedTarget as Node | null;
      if (into && area.contains(into)) return;
      hot(false);
    });
    area.addEventListener("drop", (event) => {
      event.preventDefault();
      hot(false);
      const file = isFileDrag(event) ? event.dataTransfer?.files[0] : undefined;
      if (file) void openFlow.openAndConvert(file);
    });
  }

  function wireIntake(resetZone: () => void, startSample: () => void): void {
    els.zone.addEventListener("click", (event) => {
      const target = event.target as Element | null;
      if (target?.closest("input[data-file]")) return;
      if (target?.closest("[data-cta]") && els.zoneCta.tagName === "BUTTON") return;
      chooseFile();
    });
    els.zone.addEventListener("keydown", (event) => {
      if (event.target !== els.zone || (event.key !== "Enter" && event.key !== " ")) return;
      event.preventDefault();
      chooseFile();
    });
    if (els.zoneCta.tagName === "BUTTON") els.zoneCta.addEventListener("click", () => chooseFile());
    els.fileInput.addEventListener("change", () => {
      const file = els.fileInput.files?.[0];
      if (file) void openFlow.openAndConvert(file).finally(() => (els.fileInput.value = ""));
    });
    els.add.addEventListener("click", () => {
      resetZone();
      chooseFile();
    });
    els.trySample.addEventListener("click", (event) => {
      event.preventDefault();
      startSample();
    });
    if (isDesktop()) {
      watchDragDrop({
        onEnter: () => els.zone.classList.add("zone-hot"),
        onLeave: () => els.zone.classList.remove("zone-hot"),
        onDrop: (paths) => void openDroppedPaths(paths),
      });
      onOpenRequest(() => void openPendingFiles());
      void openPendingFiles();
    } else wireWebDrops();
  }

  return { pickAndOpen, openDroppedPaths, chooseFile, openPendingFiles, wireIntake };
}
