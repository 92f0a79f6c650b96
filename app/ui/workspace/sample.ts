// The built-in sample: downloaded from the page's own files with live progress, then opened
// through the same flow as any other file.
import { ensureSupported } from "../shell/toasts";
import { SAMPLE_FAILED_TEXT, SAMPLE_SLOW_TEXT } from "./messages";
import type { OpenFlow } from "./open-flow";
import type { Screens } from "./screens";
import type { WorkspaceState } from "./state";

export const SAMPLE_URL = "/sample-attention.pdf";
/** The sample's own title, as a file name. */
export const SAMPLE_FILE_NAME = "reading-order-in-printed-papers.pdf";
export const SAMPLE_TITLE = "Reading Order in Printed Papers";
export const SAMPLE_IDLE_TIMEOUT_MS = 20000;
const DOWNLOAD_START = 0.04;
const DOWNLOAD_SPAN = 0.36;
const MB = 1048576;

/** Downloads the sample, showing its progress on the loading overlay. */
export async function fetchSample(
  progress: Pick<Screens, "setProgress" | "setLoadingDetail">,
  idleTimeoutMs = SAMPLE_IDLE_TIMEOUT_MS,
): Promise<File> {
  const abort = new AbortController();
  let timer: ReturnType<typeof setTimeout> | undefined;
  const arm = () => {
    if (timer !== undefined) clearTimeout(timer);
    timer = setTimeout(() => abort.abort(), idleTimeoutMs);
  };
  try {
    arm();
    const response = await fetch(SAMPLE_URL, { signal: abort.signal });
    arm();
    if (!response.ok) throw new Error("fetch failed");
    let bytes: Uint8Array;
    if (!response.body) bytes = new Uint8Array(await response.arrayBuffer());
    else {
      const total = Number(response.headers.get("Content-Length")) || 0;
      const reader = response.body.getReader();
      const chunks: Uint8Array[] = [];
      let received = 0;
      for (;;) {
        const { done, value } = await reader.read();
        if (done) break;
        arm();
        chunks.push(value);
        received += value.byteLength;
        if (total > 0) {
          progress.setProgress(DOWNLOAD_START + (DOWNLOAD_SPAN * received) / total);
          progress.setLoadingDetail(`Downloading the sample · ${Math.round((100 * received) / total)}%`);
        } else progress.setLoadingDetail(`Downloading the sample · ${(received / MB).toFixed(1)} MB`);
      }
      bytes = new Uint8Array(received);
      let at = 0;
      for (const c of chunks) {
        bytes.set(c, at);
        at += c.byteLength;
      }
    }
    progress.setProgress(DOWNLOAD_START + DOWNLOAD_SPAN);
    return new File([bytes as BlobPart], SAMPLE_FILE_NAME, { type: "application/pdf" });
  } finally {
    if (timer !== undefined) clearTimeout(timer);
  }
}

export interface SampleDeps {
  state: Pick<WorkspaceState, "busy">;
  screens: Screens;
  openFlow: Pick<OpenFlow, "openAndConvert">;
  prewarmEngine(): Promise<void>;
}

export async function loadSample(deps: SampleDeps): Promise<void> {
  const { screens } = deps;
  if (deps.state.busy || !ensureSupported()) return;
  void deps.prewarmEngine();
  screens.showLoading("Loading the sample", SAMPLE_TITLE);
  screens.hideWorkContent();
  let file: File;
  try {
    file = await fetchSample(screens);
  } catch (e) {
    screens.showError((e as { name?: string } | null)?.name === "AbortError" ? SAMPLE_SLOW_TEXT : SAMPLE_FAILED_TEXT);
    return;
  }
  await deps.openFlow.openAndConvert(file);
}
