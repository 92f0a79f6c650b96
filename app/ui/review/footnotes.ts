// Clicks in the Markdown pane: locate a block, follow a footnote reference and come back, and
// the popover that shows a footnote while the pointer rests on its reference.
import type { Locator } from "./locate";
import type { Preview } from "./preview";
import type { ReviewElements } from "./types";

export const FOOTNOTE_GAP_PX = 16;
export const POPOVER_HIDE_MS = 120;
export const POPOVER_MARGIN_PX = 8;

export interface MarkdownClickDeps {
  els: Pick<ReviewElements, "mdBody" | "mdScroll">;
  isNarrow(): boolean;
  preview: Pick<Preview, "isReady">;
  locator: Pick<Locator, "locateBlock" | "animateScroll" | "flashElement">;
}

const byId = (id: string) => document.querySelector(`#${CSS.escape(id)}`);

function hasSelection(): boolean {
  const selection = window.getSelection();
  return selection !== null && !selection.isCollapsed && selection.toString() !== "";
}

function referenceLink(target: EventTarget | null): HTMLAnchorElement | null {
  const link = (target as Element | null)?.closest?.("sup.md-fnref a") as HTMLAnchorElement | null;
  return link && (link.getAttribute("href") ?? "").startsWith("#fn-") ? link : null;
}

/** Above the reference where it fits, else below it; kept 8 px inside the viewport's sides. */
export function popoverPosition(
  ref: { left: number; top: number; bottom: number },
  box: { width: number; height: number },
  viewportWidth: number,
): { left: number; top: number } {
  const left = Math.max(POPOVER_MARGIN_PX, Math.min(ref.left, viewportWidth - box.width - POPOVER_MARGIN_PX));
  const above = ref.top - box.height - POPOVER_MARGIN_PX;
  return { left, top: above >= POPOVER_MARGIN_PX ? above : ref.bottom + POPOVER_MARGIN_PX };
}

/** Wires the pane's clicks and the footnote popover; the return offsets and the popover live here. */
export function wireMarkdownClicks(deps: MarkdownClickDeps): void {
  const { els } = deps;
  /** Markdown pane scroll offsets from before a footnote reference was followed, by label. */
  const returnPositions = new Map<string, number>();
  let popover: HTMLElement | undefined;
  let hideTimer: ReturnType<typeof setTimeout> | undefined;

  function onLocateClick(event: MouseEvent): void {
    const target = event.target as Element | null;
    if (!target || deps.isNarrow() || !deps.preview.isReady() || target.closest("a") || hasSelection()) return;
    const tagged = target.closest("[data-blk]");
    const value = tagged ? Number(tagged.getAttribute("data-blk")) : NaN;
    if (tagged && Number.isFinite(value)) deps.locator.locateBlock(value, tagged);
  }

  function onFootnoteClick(event: MouseEvent): void {
    const link = (event.target as Element | null)?.closest("a");
    const href = link?.getAttribute("href") ?? "";
    if (!link || !/^#fn(ref)?-/.test(href)) return;
    event.preventDefault();
    els.mdBody.classList.add("ws-no-hover");
    const scroller = els.mdScroll;
    const offsetOf = (el: Element) =>
      scroller.scrollTop + el.getBoundingClientRect().top - scroller.getBoundingClientRect().top - FOOTNOTE_GAP_PX;
    if (href.startsWith("#fn-")) {
      const label = href.slice("#fn-".length);
      returnPositions.set(label, scroller.scrollTop);
      const note = byId(`fn-${label}`);
      if (note)
        deps.locator.animateScroll(
          scroller,
          () => offsetOf(note),
          () => deps.locator.flashElement(note),
        );
      return;
    }
    const label = href.slice("#fnref-".length);
    const ref = byId(`fnref-${label}`);
    const flashTarget = ref ? (ref.closest("[data-blk]") ?? ref) : undefined;
    const done = () => flashTarget && deps.locator.flashElement(flashTarget);
    const stored = returnPositions.get(label);
    if (stored !== undefined) {
      returnPositions.delete(label);
      deps.locator.animateScroll(scroller, stored, done);
    } else if (ref) deps.locator.animateScroll(scroller, () => offsetOf(ref), done);
  }

  function hidePopover(): void {
    if (popover) popover.hidden = true;
  }

  function scheduleHide(): void {
    if (hideTimer !== undefined) clearTimeout(hideTimer);
    hideTimer = setTimeout(hidePopover, POPOVER_HIDE_MS);
  }

  function cancelHide(): void {
    if (hideTimer !== undefined) clearTimeout(hideTimer);
    hideTimer = undefined;
  }

  function ensurePopover(): HTMLElement {
    if (popover) return popover;
    popover = document.createElement("div");
    popover.className = "md-fn-pop";
    popover.hidden = true;
    popover.addEventListener("pointerenter", cancelHide);
    popover.addEventListener("pointerleave", scheduleHide);
    document.body.append(popover);
    return popover;
  }

  function showPopover(link: HTMLAnchorElement): void {
    cancelHide();
    const label = (link.getAttribute("href") ?? "").slice("#fn-".length);
    const text = byId(`fn-${label}`)?.querySelector(".md-fn-text");
    if (!text) return;
    const pop = ensurePopover();
    const num = document.createElement("span");
    num.className = "md-fn-pop-num";
    num.textContent = `${label}.`;
    const copy = text.cloneNode(true) as Element;
    for (const back of copy.querySelectorAll(".md-fn-back")) back.remove();
    pop.replaceChildren(num, copy);
    pop.style.left = "-9999px";
    pop.style.top = "0px";
    pop.hidden = false;
    const place = popoverPosition(link.getBoundingClientRect(), pop.getBoundingClientRect(), window.innerWidth);
    pop.style.left = `${place.left}px`;
    pop.style.top = `${place.top}px`;
  }

  els.mdBody.addEventListener("click", onLocateClick);
  els.mdBody.addEventListener("click", onFootnoteClick);
  els.mdBody.addEventListener("pointermove", () => els.mdBody.classList.remove("ws-no-hover"));
  els.mdBody.addEventListener("pointerover", (event) => {
    const link = referenceLink(event.target);
    if (link && !deps.isNarrow()) showPopover(link);
  });
  els.mdBody.addEventListener("pointerout", (event) => {
    if (referenceLink(event.target)) scheduleHide();
  });
  els.mdScroll.addEventListener("scroll", hidePopover, { passive: true });
}
