// The scanned badge of the Markdown pane head: whether the shown result's scanned pages were read.
import type { ConversionResult } from "../../engine/service/types";

export type BadgeKind = "is-ok" | "is-warn" | "is-neutral";

export interface BadgeState {
  kind: BadgeKind;
  label: string;
  title: string;
}

const BADGE_KINDS: readonly BadgeKind[] = ["is-ok", "is-warn", "is-neutral"];
export const BADGE_OK_LABEL = "Scanned text unlocked";
export const BADGE_OK_TITLE = "OCR recovered text from scanned pages on your device.";
export const BADGE_SCANNED_LABEL = "Scanned";
export const BADGE_SCANNED_TITLE =
  "This looks like a scanned PDF — text extraction is limited. We show what we could read; we don't fake the rest.";

/** The badge a result calls for, or null when it shows none. */
export function badgeFor(result: ConversionResult): BadgeState | null {
  const pending = result.difficulty?.needsOcrPages ?? [];
  const read = result.stats?.ocrPages ?? [];
  if (read.length > 0 && pending.length === 0) {
    return { kind: "is-ok", label: BADGE_OK_LABEL, title: BADGE_OK_TITLE };
  }
  if (read.length > 0) {
    const n = pending.length;
    const s = n > 1 ? "s" : "";
    return {
      kind: "is-warn",
      label: `${n} page${s} kept as image${s}`,
      title: `Page${s} ${pending.join(", ")} ${n > 1 ? "are" : "is"} image-only and couldn't be read — the rest converted fine.`,
    };
  }
  if (result.difficulty?.level === "hard" || pending.length > 0) {
    return { kind: "is-neutral", label: BADGE_SCANNED_LABEL, title: BADGE_SCANNED_TITLE };
  }
  return null;
}

/** The badge's text element, inside the badge. */
function badgeText(badge: HTMLElement): HTMLElement {
  return badge.querySelector<HTMLElement>("[data-ws-ocr-badge-text]") ?? badge;
}

export function setBadge(badge: HTMLElement, state: BadgeState): void {
  for (const kind of BADGE_KINDS) badge.classList.toggle(kind, kind === state.kind);
  badge.title = state.title;
  badge.setAttribute("aria-label", state.label);
  badgeText(badge).textContent = state.label;
  badge.hidden = false;
}

export function hideBadge(badge: HTMLElement): void {
  badge.hidden = true;
}

/** Sets or hides the badge for a result about to be shown. */
export function setBadgeFor(badge: HTMLElement, result: ConversionResult): void {
  const state = badgeFor(result);
  if (state) setBadge(badge, state);
  else hideBadge(badge);
}
