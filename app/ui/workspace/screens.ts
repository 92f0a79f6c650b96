// What the work area shows: the empty state, the body, or one of the three overlays.
import { workspaceElements } from "./elements";
import { LOADING_TIPS, ZONE_SUB, ZONE_TITLE } from "./messages";

export const TIP_INTERVAL_MS = 3600;
export const TIP_FADE_MS = 250;
const START_PROGRESS_PCT = 4;

let tipTimer: ReturnType<typeof setInterval> | undefined;
let tipIndex = 0;

export function stopTips(): void {
  if (tipTimer !== undefined) clearInterval(tipTimer);
  tipTimer = undefined;
  tipIndex = 0;
}

export function startTips(): void {
  stopTips();
  const els = workspaceElements();
  if (!els) return;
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

export function hideOverlays(): void {
  stopTips();
  const els = workspaceElements();
  if (!els) return;
  els.loading.hidden = true;
  els.error.hidden = true;
  els.password.hidden = true;
}

export function showEmptyState(): void {
  hideOverlays();
  const els = workspaceElements();
  if (!els) return;
  els.empty.hidden = false;
  for (const el of [els.body, els.fname, els.switcher, els.badge, els.actions]) el.hidden = true;
}

export function showBody(): void {
  hideOverlays();
  const els = workspaceElements();
  if (!els) return;
  els.empty.hidden = true;
  els.body.hidden = false;
  els.actions.hidden = false;
}

export function showLoading(title: string, sub: string): void {
  const els = workspaceElements();
  if (!els) return;
  els.error.hidden = true;
  els.loading.hidden = false;
  els.loadTitle.textContent = title;
  els.loadSub.textContent = sub;
  els.loadTip.textContent = "";
  els.loadTip.style.opacity = "0";
  els.bar.style.width = `${START_PROGRESS_PCT}%`;
  startTips();
}

export function hideWorkContent(): void {
  const els = workspaceElements();
  if (!els) return;
  els.body.hidden = true;
  els.empty.hidden = true;
}

export function setProgress(fraction: number): void {
  const els = workspaceElements();
  if (els) els.bar.style.width = `${Math.max(2, Math.min(100, Math.round(fraction * 100)))}%`;
}

export function setLoadingDetail(text: string): void {
  const els = workspaceElements();
  if (els) els.loadSub.textContent = text;
}

export function setLoadingTitle(text: string): void {
  const els = workspaceElements();
  if (els) els.loadTitle.textContent = text;
}

export function showError(text: string): void {
  hideOverlays();
  const els = workspaceElements();
  if (!els) return;
  hideWorkContent();
  els.errorMsg.textContent = text;
  els.error.hidden = false;
}

export function setZoneText(title: string, sub: string): void {
  const els = workspaceElements();
  if (!els) return;
  els.zoneTitle.textContent = title;
  els.zoneSub.textContent = sub;
}

export function resetZoneText(): void {
  setZoneText(ZONE_TITLE, ZONE_SUB);
}
