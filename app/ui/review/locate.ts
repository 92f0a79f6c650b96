// Click-to-locate: a click on a block in the Markdown pane marks the block's box on its PDF page
// and scrolls the preview there; and the smooth scrolling and flashing both panes use.
import { elementOffsetIn } from "./markdown-pane";
import type { Preview } from "./preview";
import type { ScrollSync } from "./scroll-sync";
import type { ReviewElements, ReviewState } from "./types";

export const LOCATE_HOLD_MS = 900;
export const HIGHLIGHT_MS = 2000;
export const LOCATE_POSITION = 0.22;
export const FLASH_MS = 1000;
const MAX_SCROLL_MS = 440;
const BASE_SCROLL_MS = 180;
const SCROLL_MS_PER_PX = 0.16;

export const prefersReducedMotion = () =>
  typeof matchMedia === "function" && matchMedia("(prefers-reduced-motion: reduce)").matches;

export function scrollPaneTo(container: HTMLElement, offset: number, smooth: boolean): void {
  container.scrollTo({ top: Math.max(0, offset), behavior: smooth && !prefersReducedMotion() ? "smooth" : "auto" });
}

export interface LocatorDeps {
  state: Pick<ReviewState, "shownResult">;
  els: Pick<ReviewElements, "pdfPages" | "pdfScroll" | "mdBody">;
  preview: Pick<Preview, "isReady" | "pageGeometry">;
  sync: Pick<ScrollSync, "suppressSync">;
}

export interface Locator {
  clearLocate(): void;
  locateBlock(index: number, element: Element): void;
  /** Scrolls to `target` (an offset, or a function giving one each frame); one animation at a time. */
  animateScroll(container: HTMLElement, target: number | (() => number), done?: () => void): void;
  flashElement(element: Element): void;
}

export function createLocator(deps: LocatorDeps): Locator {
  const { state, els, preview } = deps;
  let highlightTimer: ReturnType<typeof setTimeout> | undefined;
  let animationFrame: number | undefined;
  let flashTimer: ReturnType<typeof setTimeout> | undefined;
  let flashed: Element | undefined;

  function clearLocate(): void {
    if (highlightTimer !== undefined) clearTimeout(highlightTimer);
    highlightTimer = undefined;
    for (const box of els.pdfPages.querySelectorAll(".ws-pdf-hl")) box.remove();
    for (const el of els.mdBody.querySelectorAll(".blk-located")) el.classList.remove("blk-located");
  }

  function locateBlock(index: number, element: Element): void {
    const result = state.shownResult;
    const geometry = preview.pageGeometry();
    if (!result || !preview.isReady() || geometry.length === 0) return;
    const block = result.blocks[index];
    if (!block) return;
    const pageNumber = Math.min(geometry.length, Math.max(1, block.page || 1));
    const page = els.pdfPages.querySelector<HTMLElement>(`.ws-pdf-page[data-page="${pageNumber}"]`);
    if (!page) return;
    clearLocate();
    element.classList.add("blk-located");
    const pw = Number(page.dataset.pw);
    const ph = Number(page.dataset.ph);
    const [x, y, w, h] = block.bbox ?? [0, 0, 0, 0];
    let target = elementOffsetIn(els.pdfScroll, page);
    if (pw > 0 && ph > 0 && w > 0 && h > 0) {
      const box = document.createElement("div");
      box.className = "ws-pdf-hl";
      box.style.left = `${Math.max(0, (100 * x) / pw)}%`;
      box.style.top = `${Math.max(0, (100 * y) / ph)}%`;
      box.style.width = `${Math.min(100, (100 * w) / pw)}%`;
      box.style.height = `${Math.min(100, (100 * h) / ph)}%`;
      page.append(box);
      highlightTimer = setTimeout(clearLocate, HIGHLIGHT_MS);
      target += (y / ph) * page.getBoundingClientRect().height;
    }
    deps.sync.suppressSync(performance.now() + LOCATE_HOLD_MS);
    scrollPaneTo(els.pdfScroll, target - els.pdfScroll.clientHeight * LOCATE_POSITION, true);
  }

  function animateScroll(container: HTMLElement, target: number | (() => number), done?: () => void): void {
    if (animationFrame !== undefined) cancelAnimationFrame(animationFrame);
    animationFrame = undefined;
    const wanted = () => {
      const t = typeof target === "function" ? target() : target;
      return Math.min(Math.max(0, container.scrollHeight - container.clientHeight), Math.max(0, t));
    };
    const goal = wanted();
    const start = container.scrollTop;
    const distance = Math.abs(goal - start);
    if (prefersReducedMotion()) {
      container.scrollTop = goal;
      done?.();
      return;
    }
    if (distance < 1) {
      done?.();
      return;
    }
    const duration = Math.min(MAX_SCROLL_MS, BASE_SCROLL_MS + SCROLL_MS_PER_PX * distance);
    const began = performance.now();
    const step = (now: number) => {
      const p = Math.min(1, (now - began) / duration);
      const to = wanted();
      if (p >= 1) {
        container.scrollTop = to;
        animationFrame = undefined;
        done?.();
        return;
      }
      container.scrollTop = start + (to - start) * (1 - (1 - p) ** 3);
      animationFrame = requestAnimationFrame(step);
    };
    animationFrame = requestAnimationFrame(step);
  }

  function flashElement(element: Element): void {
    if (flashTimer !== undefined) clearTimeout(flashTimer);
    flashed?.classList.remove("fn-flash");
    void (element as HTMLElement).offsetWidth;
    element.classList.add("fn-flash");
    flashed = element;
    flashTimer = setTimeout(() => element.classList.remove("fn-flash"), FLASH_MS);
  }

  return { clearLocate, locateBlock, animateScroll, flashElement };
}
