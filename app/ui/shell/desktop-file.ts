// The page's side of the host bridge. Outside the desktop host every operation does nothing and
// answers its empty value. The page API is looked up again on every call: nothing is kept.
import {
  BRIDGE_GLOBAL,
  DESKTOP_GLOBAL,
  DRAG_DROP_EVENT,
  DRAG_ENTER_EVENT,
  DRAG_LEAVE_EVENT,
  GRANT_DROPPED_PDF_COMMAND,
  OPEN_EXTERNAL_COMMAND,
  OPEN_REQUEST_EVENT,
  PICK_PDF_FILE_COMMAND,
  TAKE_PENDING_OPENS_COMMAND,
} from "./bridge-contract";
import type { DragDropHandlers, GrantedFile, HostEvent, OpenedFile, PageApi } from "./types";

/** The longest one granted file may take to arrive, body included. */
export const READ_TIMEOUT_MS = 20000;

export const READ_TIMEOUT_MESSAGE = "read timed out; the file may still be downloading from iCloud";
export const CLOUD_READ_TEXT =
  "Couldn't read this file. If it's stored in iCloud or another cloud drive, download it to this computer first, then try again.";
export const EMPTY_READ_TEXT = "Couldn't read this file. Try another PDF.";
const CLOUD_RE = /cloud|icloud|download|timeout|timed out|not.*available/i;
const DEFAULT_NAME = "document.pdf";
const DEFAULT_MIME = "application/pdf";

interface DesktopWindow {
  [DESKTOP_GLOBAL]?: unknown;
  [BRIDGE_GLOBAL]?: PageApi;
}

function pageApi(): PageApi | undefined {
  if (typeof window === "undefined") return undefined;
  const w = window as unknown as DesktopWindow;
  const api = w[BRIDGE_GLOBAL];
  return w[DESKTOP_GLOBAL] === true && api && typeof api.core?.invoke === "function" ? api : undefined;
}

export function isDesktop(): boolean {
  return pageApi() !== undefined;
}

function invoke(cmd: string, args?: Record<string, unknown>): Promise<unknown> {
  const api = pageApi();
  return api ? api.core.invoke(cmd, args ?? {}) : Promise.resolve(null);
}

function listen(name: string, callback: (event: HostEvent) => void): void {
  const events = pageApi()?.event;
  if (!events || typeof events.listen !== "function") return;
  events.listen(name, callback).catch(() => {});
}

function isGrantedFile(value: unknown): value is GrantedFile {
  return typeof value === "object" && value !== null && typeof (value as GrantedFile).url === "string";
}

/** Reads a granted file once, within the time limit; fails with the host's text on refusal. */
export async function readGrantedFile(record: GrantedFile): Promise<OpenedFile> {
  const abort = new AbortController();
  const timer = setTimeout(() => abort.abort(), READ_TIMEOUT_MS);
  try {
    const response = await fetch(record.url, { signal: abort.signal });
    if (!response.ok) {
      let message: string;
      try {
        message = await response.text();
      } catch {
        message = `read failed (${response.status})`;
      }
      throw new Error(message);
    }
    const bytes = await response.arrayBuffer();
    const file = new File([bytes], record.name || DEFAULT_NAME, { type: record.mime || DEFAULT_MIME });
    return { file, bytes };
  } catch (e) {
    if (abort.signal.aborted) throw new Error(READ_TIMEOUT_MESSAGE, { cause: e });
    throw e;
  } finally {
    clearTimeout(timer);
  }
}

/** The native open dialog; null outside the desktop host or when the user cancelled. */
export async function pickPdf(): Promise<OpenedFile | null> {
  if (!isDesktop()) return null;
  const record = await invoke(PICK_PDF_FILE_COMMAND);
  return isGrantedFile(record) ? readGrantedFile(record) : null;
}

export async function grantDroppedPdf(path: string): Promise<OpenedFile | null> {
  if (!isDesktop()) return null;
  const record = await invoke(GRANT_DROPPED_PDF_COMMAND, { path });
  return isGrantedFile(record) ? readGrantedFile(record) : null;
}

/** A handed-over file that could not be opened: its name and why. */
export interface SkippedOpen {
  name: string;
  reason: string;
}

function refusedRecord(value: unknown): SkippedOpen | undefined {
  const r = value as { name?: unknown; error?: unknown } | null;
  return typeof r === "object" && r !== null && typeof r.error === "string"
    ? { name: typeof r.name === "string" && r.name ? r.name : DEFAULT_NAME, reason: r.error }
    : undefined;
}

/**
 * Files the system handed over, in order. One that cannot be read, or that the host refused,
 * never blocks the rest; each is reported to `onSkip` with its name and the reason.
 */
export async function takePendingOpens(onSkip?: (skipped: SkippedOpen) => void): Promise<OpenedFile[]> {
  if (!isDesktop()) return [];
  const records = await invoke(TAKE_PENDING_OPENS_COMMAND);
  const opened: OpenedFile[] = [];
  for (const record of Array.isArray(records) ? records : []) {
    if (!isGrantedFile(record)) {
      const refused = refusedRecord(record);
      if (refused) onSkip?.(refused);
      continue;
    }
    try {
      opened.push(await readGrantedFile(record));
    } catch (e) {
      onSkip?.({ name: record.name || DEFAULT_NAME, reason: friendlyReadError(e) });
    }
  }
  return opened;
}

export function onOpenRequest(handler: () => void): void {
  listen(OPEN_REQUEST_EVENT, () => handler());
}

export function watchDragDrop(handlers: DragDropHandlers): void {
  listen(DRAG_ENTER_EVENT, () => handlers.onEnter?.());
  listen(DRAG_LEAVE_EVENT, () => handlers.onLeave?.());
  listen(DRAG_DROP_EVENT, (event) => {
    handlers.onLeave?.();
    const paths = (event?.payload as { paths?: unknown } | null)?.paths;
    handlers.onDrop(Array.isArray(paths) ? paths.filter((p): p is string => typeof p === "string") : []);
  });
}

/** Hands a web or mail address to the system; fire and forget. */
export function openExternal(url: string): void {
  if (!isDesktop()) return;
  invoke(OPEN_EXTERNAL_COMMAND, { url }).catch(() => {});
}

/** The user-facing text for a bridge or read failure. */
export function friendlyReadError(error: unknown): string {
  const text = error instanceof Error ? error.message : error === undefined || error === null ? "" : String(error);
  if (CLOUD_RE.test(text)) return CLOUD_READ_TEXT;
  return text || EMPTY_READ_TEXT;
}
