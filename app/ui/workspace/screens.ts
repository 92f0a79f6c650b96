// What the work area shows: the empty state, the body, or one of the three overlays.
import { LOADING_TIPS, ZONE_SUB, ZONE_TITLE } from "./messages";
import type { WorkspaceElements } from "./types";

export const TIP_INTERVAL_MS = 3600;
export const TIP_FADE_MS = 250;
const START_PROGRESS_PCT = 4;

/** The workspace's elements the screens show and hide. */
export type ScreenElements = Pick<
  WorkspaceElements,
  | "empty"
  | "body"
  | "fname"
  | "switcher"
  | "badge"
  | "actions"
  | "zoneTitle"
  | "zoneSub"
  | "loading"
  | "loadTitle"
  | "loadSub"
  | "loadTip"
  | "bar"
  | "error"
  | "errorMsg"
  | "password"
>;

export interface Screens {
  stopTips(): void;
  startTips(): void;
  hideOverlays(): void;
  showEmptyState(): void;
  showBody(): void;
  showLoading(title: string, sub: string): void;
  hideWorkContent(): void;
  setProgress(fraction: number): void;
  setLoadingDetail(text: string): void;
  setLoadingTitle(text: string): void;
  showError(text: string): void;
  setZoneText(title: string, sub: string): void;
  resetZoneText(): void;
}

export function createScreens(els: ScreenElements): Screens {
  let tipTimer: ReturnType<typeof setInterval> | undefined;
  let tipIndex = 0;

  function stopTips(): void {
    if (tipTimer !== undefined) clearInterval(tipTimer);
    tipTimer = undefined;
    tipIndex = 0;
  }

  function startTips(): void {
    stopTips();
    tipTimer = setInterval(() => {
      if (els.loading.hidden) return stopTips();
      els.loadTip.style.opacity = "0";
      setTimeout(() => {
        if (els.loading.hidden) return;
        tipIndex = (tipIndex + 1) % LOADING_TIPS.length;
        els.loadTip.textContent = LOADING_TIPS[tipIndex];
        els.loadTip.style.opacity = "1";
      }, TIP_FADE_MS);
    }, TIP_INTERVAL_MS);
  }

  function hideOverlays(): void {
    stopTips();
    els.loading.hidden = true;
    els.error.hidden = true;
    els.password.hidden = true;
  }

  function hideWorkContent(): void {
    els.body.hidden = true;
    els.empty.hidden = true;
  }

  function setZoneText(title: string, sub: string): void {
    els.zoneTitle.textContent = title;
    els.zoneSub.textContent = sub;
  }

  return {
    stopTips,
    startTips,
    hideOverlays,
    showEmptyState() {
      hideOverlays();
      els.empty.hidden = false;
      for (const el of [els.body, els.fname, els.switcher, els.badge, els.actions]) el.hidden = true;
    },
    showBody() {
      hideOverlays();
      els.empty.hidden = true;
      els.body.hidden = false;
      els.actions.hidden = false;
    },
    showLoading(title, sub) {
      els.error.hidden = true;
      els.loading.hidden = false;
      els.loadTitle.textContent = title;
      els.loadSub.textContent = sub;
      els.loadTip.textContent = "";
      els.loadTip.style.opacity = "0";
      els.bar.style.width = `${START_PROGRESS_PCT}%`;
      startTips();
    },
    hideWorkContent,
    setProgress(fraction) {
      els.bar.style.width = `${Math.max(2, Math.min(100, Math.round(fraction * 100)))}%`;
    },
    setLoadingDetail(text) {
      els.loadSub.textContent = text;
    },
    setLoadingTitle(text) {
      els.loadTitle.textContent = text;
    },
    showError(text) {
      hideOverlays();
      hideWorkContent();
      els.errorMsg.textContent = text;
      els.error.hidden = false;
    },
    setZoneText,
    resetZoneText() {
      setZoneText(ZONE_TITLE, ZONE_SUB);
    },
  };
}
