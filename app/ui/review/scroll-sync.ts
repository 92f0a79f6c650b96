// Synchronised scrolling of the two panes through anchors that pair each block's first element
// in the Markdown pane with the block's place on its PDF page.
import type { Preview } from "./preview";
import type { PaneName, ReviewElements, ReviewState } from "./types";

export const LEADER_HOLD_MS = 180;

export interface SyncAnchor {
  md: number;
  pdf: number;
}

export interface ScrollSyncDeps {
  state: Pick<ReviewState, "syncEnabled" | "shownResult">;
  els: Pick<ReviewElements, "root" | "sync" | "mdScroll" | "mdBody" | "pdfScroll">;
  isNarrow(): boolean;
  preview: Pick<Preview, "pageGeometry" | "updatePageIndicator">;
}

export interface ScrollSync {
  /** No pane synchronises the other until `until` (the page's monotonic clock, ms). */
  suppressSync(until: number): void;
  buildSyncAnchors(): void;
  syncAnchors(): readonly SyncAnchor[];
  mapScroll(from: PaneName, offset: number): number;
  onPaneScroll(pane: PaneName): void;
  wireScrollSync(): void;
  updateSyncButton(): void;
}

/** The other pane's offset for `offset` in pane `from`: linear between anchors, parallel past the ends. */
export function mapScroll(anchors: readonly SyncAnchor[], from: PaneName, offset: number): number {
  const n = anchors.length;
  if (n === 0) return offset;
  const source = (a: SyncAnchor) => (from === "md" ? a.md : a.pdf);
  const target = (a: SyncAnchor) => (from === "md" ? a.pdf : a.md);
  const first = anchors[0];
  const last = anchors[n - 1];
  if (n === 1 || offset <= source(first)) return Math.max(0, target(first) - (source(first) - offset));
  if (offset >= source(last)) return target(last) + (offset - source(last));
  let lo = 0;
  let hi = n - 1;
  while (hi - lo > 1) {
    const mid = Math.floor((lo + hi) / 2);
    if (source(anchors[mid]) <= offset) lo = mid;
    else hi = mid;
  }
  const a = anchors[lo];
  const b = anchors[hi];
  if (source(b) === source(a)) return target(a);
  return target(a) + ((offset - source(a)) / (source(b) - source(a))) * (target(b) - target(a));
}

export function createScrollSync(deps: ScrollSyncDeps): ScrollSync {
  const { state, els, preview } = deps;
  const anchors: SyncAnchor[] = [];
  let syncLeader: PaneName | null = null;
  let leaderTimer: ReturnType<typeof setTimeout> | undefined;
  let frameRequest: number | undefined;
  let syncSuppressedUntil = 0;
  // The offset the sync last gave each pane, until the pane moves away from it: scroll events
  // there are the echo of the sync's own write, which on a busy page can arrive after the
  // leader's hold has run out and would then pull the leading pane back.
  const written: Partial<Record<PaneName, number>> = {};

  const paneElement = (pane: PaneName) => (pane === "md" ? els.mdScroll : els.pdfScroll);

  function clearLeader(): void {
    syncLeader = null;
    if (leaderTimer !== undefined) clearTimeout(leaderTimer);
    leaderTimer = undefined;
  }

  function suppressSync(until: number): void {
    syncSuppressedUntil = until;
    clearLeader();
  }

  function buildSyncAnchors(): void {
    anchors.length = 0;
    const result = state.shownResult;
    const geometry = preview.pageGeometry();
    if (!result || geometry.length === 0) return;
    const origin = els.mdScroll.getBoundingClientRect().top - els.mdScroll.scrollTop;
    let previous: number | undefined;
    for (const el of els.mdBody.querySelectorAll("[data-blk]")) {
      const raw = el.getAttribute("data-blk");
      const index = raw === null || raw.trim() === "" ? NaN : Number(raw);
      if (!Number.isFinite(index) || index === previous) continue;
      previous = index;
      const block = result.blocks[index];
      if (!block) continue;
      const page = Math.min(geometry.length, Math.max(1, block.page || 1));
      const g = geometry[page - 1];
      const y = block.bbox?.[1];
      const fraction = typeof y === "number" && g.ph > 0 ? Math.min(1, Math.max(0, y / g.ph)) : 0;
      anchors.push({ md: el.getBoundingClientRect().top - origin, pdf: g.top + g.height * fraction });
    }
    for (let i = 1; i < anchors.length; i++) {
      if (anchors[i].pdf < anchors[i - 1].pdf) anchors[i].pdf = anchors[i - 1].pdf;
    }
  }

  function onPaneScroll(pane: PaneName): void {
    if (pane === "pdf") preview.updatePageIndicator();
    // A scroll event comes only with a change of offset: one at the written offset is the echo.
    const echo = written[pane];
    if (echo !== undefined && Math.abs(paneElement(pane).scrollTop - echo) < 1) return;
    delete written[pane];
    if (!state.syncEnabled || deps.isNarrow() || !state.shownResult || preview.pageGeometry().length === 0) return;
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
      const otherPane: PaneName = pane === "md" ? "pdf" : "md";
      const other = paneElement(otherPane);
      other.scrollTop = Math.max(0, mapScroll(anchors, pane, paneElement(pane).scrollTop));
      // Read back: the browser clamps the offset to the pane's range.
      written[otherPane] = other.scrollTop;
    });
  }

  function wireScrollSync(): void {
    if (els.root.dataset.syncWired === "1") return;
    els.root.dataset.syncWired = "1";
    els.mdScroll.addEventListener("scroll", () => onPaneScroll("md"), { passive: true });
    els.pdfScroll.addEventListener("scroll", () => onPaneScroll("pdf"), { passive: true });
  }

  function updateSyncButton(): void {
    els.sync.setAttribute("aria-pressed", state.syncEnabled ? "true" : "false");
    els.sync.classList.toggle("is-off", !state.syncEnabled);
    const label = els.sync.querySelector(".ws-sync-label");
    if (label) label.textContent = state.syncEnabled ? "Sync" : "Sync off";
  }

  return {
    suppressSync,
    buildSyncAnchors,
    syncAnchors: () => anchors,
    mapScroll: (from, offset) => mapScroll(anchors, from, offset),
    onPaneScroll,
    wireScrollSync,
    updateSyncButton,
  };
}
