// Synchronised scrolling of the two panes through anchors that pair each block's first element
// in the Markdown pane with the block's place on its PDF page.
import { workspaceElements } from "../workspace/elements";
import { isNarrow, state } from "../workspace/state";
import type { PaneName } from "../workspace/types";
import { pageGeometry, updatePageIndicator } from "./preview";

export const LEADER_HOLD_MS = 180;

export interface SyncAnchor {
  md: number;
  pdf: number;
}

export const syncAnchors: SyncAnchor[] = [];
let syncLeader: PaneName | null = null;
let leaderTimer: ReturnType<typeof setTimeout> | undefined;
let frameRequest: number | undefined;
let syncSuppressedUntil = 0;

/** No pane synchronises the other until `until` (the page's monotonic clock, ms). */
export function suppressSync(until: number): void {
  syncSuppressedUntil = until;
  clearLeader();
}

export function clearLeader(): void {
  syncLeader = null;
  if (leaderTimer !== undefined) clearTimeout(leaderTimer);
  leaderTimer = undefined;
}

export function buildSyncAnchors(): void {
  syncAnchors.length = 0;
  const els = workspaceElements();
  const result = state.shownResult;
  if (!els || !result || pageGeometry.length === 0) return;
  const origin = els.mdScroll.getBoundingClientRect().top - els.mdScroll.scrollTop;
  let previous: number | undefined;
  for (const el of els.mdBody.querySelectorAll("[data-blk]")) {
    const raw = el.getAttribute("data-blk");
    const index = raw === null || raw.trim() === "" ? NaN : Number(raw);
    if (!Number.isFinite(index) || index === previous) continue;
    previous = index;
    const block = result.blocks[index];
    if (!block) continue;
    const page = Math.min(pageGeometry.length, Math.max(1, block.page || 1));
    const g = pageGeometry[page - 1];
    const y = block.bbox?.[1];
    const fraction = typeof y === "number" && g.ph > 0 ? Math.min(1, Math.max(0, y / g.ph)) : 0;
    syncAnchors.push({ md: el.getBoundingClientRect().top - origin, pdf: g.top + g.height * fraction });
  }
  for (let i = 1; i < syncAnchors.length; i++) {
    if (syncAnchors[i].pdf < syncAnchors[i - 1].pdf) syncAnchors[i].pdf = syncAnchors[i - 1].pdf;
  }
}

export function mapScroll(from: PaneName, offset: number): number {
  const n = syncAnchors.length;
  if (n === 0) return offset;
  const source = (a: SyncAnchor) => (from === "md" ? a.md : a.pdf);
  const target = (a: SyncAnchor) => (from === "md" ? a.pdf : a.md);
  const first = syncAnchors[0];
  const last = syncAnchors[n - 1];
  if (n === 1 || offset <= source(first)) return Math.max(0, target(first) - (source(first) - offset));
  if (offset >= source(last)) return target(last) + (offset - source(last));
  let lo = 0;
  let hi = n - 1;
  while (hi - lo > 1) {
    const mid = Math.floor((lo + hi) / 2);
    if (source(syncAnchors[mid]) <= offset) lo = mid;
    else hi = mid;
  }
  const a = syncAnchors[lo];
  const b = syncAnchors[hi];
  if (source(b) === source(a)) return target(a);
  return target(a) + ((offset - source(a)) / (source(b) - source(a))) * (target(b) - target(a));
}

export function onPaneScroll(pane: PaneName): void {
  const els = workspaceElements();
  if (!els) return;
  if (pane === "pdf") updatePageIndicator();
  if (!state.syncEnabled || isNarrow() || !state.shownResult || pageGeometry.length === 0) return;
  if (performance.now() < syncSuppressedUntil) return;
  if (syncLeader !== null && syncLeader !== pane) return;
  const wasLeader = syncLeader === pane;
  syncLeader = pane;
  if (leaderTimer !== undefined) clearTimeout(leaderTimer);
  leaderTimer = setTimeout(clearLeader, LEADER_HOLD_MS);
  if (!wasLeader) buildSyncAnchors();
  if (frameRequest !== undefined) return;
  frameRequest = requestAnimationFrame(() => {
    frameRequest = undefined;
    if (syncLeader !== pane) return;
    const [self, other] = pane === "md" ? [els.mdScroll, els.pdfScroll] : [els.pdfScroll, els.mdScroll];
    other.scrollTop = Math.max(0, mapScroll(pane, self.scrollTop));
  });
}

export function wireScrollSync(): void {
  const els = workspaceElements();
  if (!els || els.root.dataset.syncWired === "1") return;
  els.root.dataset.syncWired = "1";
  els.mdScroll.addEventListener("scroll", () => onPaneScroll("md"), { passive: true });
  els.pdfScroll.addEventListener("scroll", () => onPaneScroll("pdf"), { passive: true });
}

export function updateSyncButton(): void {
  const els = workspaceElements();
  if (!els) return;
  els.sync.setAttribute("aria-pressed", state.syncEnabled ? "true" : "false");
  els.sync.classList.toggle("is-off", !state.syncEnabled);
  const label = els.sync.querySelector(".ws-sync-label");
  if (label) label.textContent = state.syncEnabled ? "Sync" : "Sync off";
}
