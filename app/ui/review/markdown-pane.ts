// The Markdown pane: the shown result in the raw or the rendered view, every element of a block
// tagged with the block's index in `data-blk`, and the result's images as object URLs.
import type { ConversionResult, ResultBlock } from "../../engine/service/types";
import {
  collectFootnotes,
  footnotesSection,
  renderMarkdown,
  renderSourceView,
  withoutFootnoteDefinitions,
} from "../render/markdown";
import { splitLines } from "../render/line-syntax";
import type { Preview } from "./preview";
import type { ScrollSync } from "./scroll-sync";
import type { MarkdownView, ReviewElements, ReviewState } from "./types";

const IMAGE_PATH_RE = /^images\//i;
const MIN_IMAGE_WIDTH_PCT = 22;
const MAX_IMAGE_WIDTH_PCT = 100;

/** One block index per line, or nothing when no block carries a line. */
export function lineToBlockMap(blocks: readonly ResultBlock[], markdown: string): number[] | undefined {
  if (blocks.length === 0 || !blocks.some((b) => typeof b.line === "number")) return undefined;
  const count = splitLines(markdown).length;
  const map: number[] = [];
  let cursor = 0;
  let last = 0;
  for (let n = 0; n < count; n++) {
    while (cursor < blocks.length) {
      const line = blocks[cursor].line;
      if (typeof line !== "number" || line > n) break;
      last = cursor;
      cursor++;
    }
    map.push(last);
  }
  return map;
}

export function applyImageWidth(element: Element, block: ResultBlock | undefined): void {
  if (!block || block.type !== "image" || typeof block.widthRatio !== "number" || !Number.isFinite(block.widthRatio)) {
    return;
  }
  const pct = Math.min(MAX_IMAGE_WIDTH_PCT, Math.max(MIN_IMAGE_WIDTH_PCT, Math.round(block.widthRatio * 100)));
  const images = element.matches("img.md-img") ? [element] : [...element.querySelectorAll("img.md-img")];
  for (const img of images) (img as HTMLElement).style.maxWidth = `${pct}%`;
}

function htmlElements(html: string): Element[] {
  const holder = document.createElement("div");
  holder.innerHTML = html;
  return [...holder.children];
}

/** The element's top within the container's scroll content. */
export function elementOffsetIn(container: Element, element: Element): number {
  return element.getBoundingClientRect().top - container.getBoundingClientRect().top + container.scrollTop;
}

export interface MarkdownPaneDeps {
  state: Pick<ReviewState, "shownResult" | "currentView" | "liveOcrDocId" | "activeId">;
  els: Pick<ReviewElements, "root" | "mdBody" | "mdScroll" | "pdfScroll" | "viewButtons">;
  isNarrow(): boolean;
  preview: Pick<Preview, "pageGeometry">;
  sync: Pick<ScrollSync, "buildSyncAnchors" | "mapScroll">;
  /** the badge for a result about to be shown */
  setBadgeFor(result: ConversionResult): void;
}

export interface MarkdownPane {
  releaseAssetUrls(): void;
  renderMarkdownPane(markdown: string, blocks: readonly ResultBlock[]): void;
  /** renders the shown result in the current view */
  renderPaneView(): void;
  /** Sets the badge for the result, then renders it. */
  applyResult(result: ConversionResult): void;
  firstVisibleBlock(): number;
  /** Marks the buttons and the root for the view without rendering anything. */
  markView(view: MarkdownView): void;
  setView(view: MarkdownView): void;
}

export function createMarkdownPane(deps: MarkdownPaneDeps): MarkdownPane {
  const { state, els } = deps;
  const assetUrlCache = new Map<string, string>();

  function releaseAssetUrls(): void {
    for (const url of assetUrlCache.values()) URL.revokeObjectURL(url);
    assetUrlCache.clear();
  }

  /** Turns `images/…` addresses into object URLs of the shown result's bytes, or placeholders. */
  function resolveAssetImages(container: Element): void {
    const result = state.shownResult;
    if (!result) return;
    const bytes = new Map<string, Uint8Array>();
    for (const asset of result.assets) if (asset.path && asset.blob) bytes.set(asset.path, asset.blob);
    for (const img of [...container.querySelectorAll<HTMLImageElement>("img.md-img")]) {
      const src = img.getAttribute("src") ?? "";
      if (!IMAGE_PATH_RE.test(src)) continue;
      const data = bytes.get(src);
      if (data) {
        let url = assetUrlCache.get(src);
        if (!url) {
          url = URL.createObjectURL(new Blob([data as BlobPart], { type: "image/png" }));
          assetUrlCache.set(src, url);
        }
        img.loading = "lazy";
        img.decoding = "async";
        img.src = url;
      } else {
        const ph = document.createElement("span");
        ph.className = "md-img-ph";
        const alt = img.getAttribute("alt") ?? "";
        ph.textContent = alt ? `[image: ${alt}]` : "[image]";
        img.replaceWith(ph);
      }
    }
  }

  /** The rendered view's HTML: each block's lines rendered on their own and tagged with its index. */
  function renderPreviewByBlocks(blocks: readonly ResultBlock[], markdown: string): string {
    const out = document.createElement("div");
    if (blocks.length === 0 || !blocks.some((b) => typeof b.line === "number")) {
      out.innerHTML = renderMarkdown(markdown);
      resolveAssetImages(out);
      const top = [...out.children].slice(0, Math.min(out.children.length, blocks.length));
      top.forEach((el, i) => {
        el.setAttribute("data-blk", String(i));
        applyImageWidth(el, blocks[i]);
      });
      return out.innerHTML;
    }
    const lines = splitLines(markdown);
    blocks.forEach((block, n) => {
      if (typeof block.line !== "number") return;
      const next = blocks[n + 1]?.line;
      const end = typeof next === "number" ? next : lines.length;
      // The definitions go to the notes section at the end; those inside fenced code are code.
      const slice = withoutFootnoteDefinitions(lines.slice(block.line, end).join("\n"));
      if (slice.trim() === "") return;
      for (const el of htmlElements(renderMarkdown(slice))) {
        el.setAttribute("data-blk", String(n));
        applyImageWidth(el, block);
        out.append(el);
      }
    });
    const notes = footnotesSection(collectFootnotes(markdown));
    for (const el of htmlElements(notes)) {
      el.setAttribute("data-blk", String(blocks.length - 1));
      out.append(el);
    }
    resolveAssetImages(out);
    return out.innerHTML;
  }

  function renderMarkdownPane(markdown: string, blocks: readonly ResultBlock[]): void {
    if (state.currentView === "raw") {
      els.mdBody.className = "ws-md-body ws-md-raw";
      els.mdBody.innerHTML = renderSourceView(markdown, lineToBlockMap(blocks, markdown));
    } else {
      els.mdBody.className = "ws-md-body ws-md-rendered";
      els.mdBody.innerHTML = renderPreviewByBlocks(blocks, markdown);
    }
  }

  function renderPaneView(): void {
    const result = state.shownResult;
    if (result) renderMarkdownPane(result.markdown || "", result.blocks || []);
  }

  function applyResult(result: ConversionResult): void {
    deps.setBadgeFor(result);
    renderPaneView();
  }

  function firstVisibleBlock(): number {
    const top = els.mdScroll.getBoundingClientRect().top;
    for (const el of els.mdBody.querySelectorAll("[data-blk]")) {
      if (el.getBoundingClientRect().bottom > top) return Number(el.getAttribute("data-blk"));
    }
    return -1;
  }

  function markView(view: MarkdownView): void {
    state.currentView = view;
    for (const button of els.viewButtons) {
      const on = button.dataset.wsView === view;
      button.classList.toggle("is-on", on);
      button.setAttribute("aria-pressed", on ? "true" : "false");
    }
    els.root.classList.toggle("view-raw", view === "raw");
  }

  function setView(view: MarkdownView): void {
    if (view === state.currentView) return;
    const noted = firstVisibleBlock();
    markView(view);
    if (!state.shownResult) return;
    const offset = els.mdScroll.scrollTop;
    renderPaneView();
    if (state.liveOcrDocId !== null && state.liveOcrDocId === state.activeId) {
      els.mdScroll.scrollTop = offset;
      return;
    }
    requestAnimationFrame(() => {
      if (!deps.isNarrow() && deps.preview.pageGeometry().length > 0) {
        deps.sync.buildSyncAnchors();
        els.mdScroll.scrollTop = deps.sync.mapScroll("pdf", els.pdfScroll.scrollTop);
      } else if (noted >= 0) {
        const el = els.mdBody.querySelector(`[data-blk="${noted}"]`);
        if (el) els.mdScroll.scrollTop = elementOffsetIn(els.mdScroll, el);
      }
    });
  }

  return {
    releaseAssetUrls,
    renderMarkdownPane,
    renderPaneView,
    applyResult,
    firstVisibleBlock,
    markView,
    setView,
  };
}
