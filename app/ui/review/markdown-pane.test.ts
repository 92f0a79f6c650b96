import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { ConversionResult, ResultBlock } from "../../engine/service/types";
import { asHtml, el, installFakeDom, type FakeDom, type FakeElement } from "./fake-dom.testkit";
import { applyImageWidth, createMarkdownPane, lineToBlockMap } from "./markdown-pane";
import { resultOf } from "./results.testkit";
import type { MarkdownView, PageGeometry } from "./types";

const block = (fields: Partial<ResultBlock> = {}): ResultBlock => ({
  type: "para",
  md: "text",
  page: 1,
  bbox: [0, 0, 10, 10],
  confidence: 1,
  ...fields,
});

describe("lineToBlockMap", () => {
  it.each([
    ["no blocks", [], "a\nb", undefined],
    ["blocks without lines", [block(), block()], "a\nb", undefined],
    ["one block", [block({ line: 0 })], "# T\n", [0, 0]],
    [
      "each line to the last block starting at or above it, the lines above the first to the first",
      [block({ line: 1 }), block({ line: 3 }), block({ line: 4 })],
      "\n# T\n\nBody\nMore\nend",
      [0, 0, 0, 1, 2, 2],
    ],
    ["Windows line ends counted once", [block({ line: 0 }), block({ line: 2 })], "a\r\n\r\nb", [0, 0, 1]],
  ])("maps %s", (_, blocks, markdown, expected) => {
    expect(lineToBlockMap(blocks, markdown)).toEqual(expected);
  });
});

describe("applyImageWidth", () => {
  beforeEach(() => installFakeDom());
  afterEach(() => vi.unstubAllGlobals());

  it.each([
    ["its share of the column", 0.5, "50%"],
    ["no narrower than 22%", 0.05, "22%"],
    ["no wider than the column", 1.7, "100%"],
  ])("gives an image block's pictures %s", (_, widthRatio, width) => {
    const img = el("img", { class: "md-img" });
    applyImageWidth(asHtml(el("p", {}, img)), block({ type: "image", widthRatio }));
    expect(img.style.maxWidth).toBe(width);
  });

  it.each([
    ["a block of text", block({ widthRatio: 0.5 })],
    ["an image block without a width", block({ type: "image" })],
    ["an image block with a width that is not a number", block({ type: "image", widthRatio: NaN })],
    ["no block", undefined],
  ])("leaves the pictures of %s alone", (_, b) => {
    const img = el("img", { class: "md-img" });
    applyImageWidth(asHtml(el("p", {}, img)), b);
    expect(img.style.maxWidth).toBe("");
  });

  it("sizes the element itself when it is the picture", () => {
    const img = el("img", { class: "md-img" });
    applyImageWidth(asHtml(img), block({ type: "image", widthRatio: 0.3 }));
    expect(img.style.maxWidth).toBe("30%");
  });
});

describe("the Markdown pane", () => {
  let dom: FakeDom;
  let root: FakeElement;
  let mdScroll: FakeElement;
  let mdBody: FakeElement;
  let pdfScroll: FakeElement;
  let buttons: FakeElement[];
  let state: {
    shownResult: ConversionResult | null;
    currentView: MarkdownView;
    liveOcrDocId: string | null;
    activeId: string | null;
  };
  let narrow: boolean;
  let geometry: PageGeometry[];
  let seen: { badges: ConversionResult[]; anchored: number };

  const make = () =>
    createMarkdownPane({
      state,
      els: {
        root: asHtml(root),
        mdBody: asHtml(mdBody),
        mdScroll: asHtml(mdScroll),
        pdfScroll: asHtml(pdfScroll),
        viewButtons: buttons.map(asHtml),
      },
      isNarrow: () => narrow,
      preview: { pageGeometry: () => geometry },
      // A stand-in mapping: the Markdown pane sits at twice the preview's offset.
      sync: { buildSyncAnchors: () => void seen.anchored++, mapScroll: (_, offset) => 2 * offset },
      setBadgeFor: (result) => void seen.badges.push(result),
    });

  /** Lays out the pane's blocks `[index, top in the viewport, height]`, as a render would. */
  const layOut = (...marks: [number, number, number][]) =>
    mdBody.replaceChildren(
      ...marks.map(([index, top, height]) => {
        const node = el("p", { "data-blk": String(index) });
        node.box = { top, left: 0, width: 500, height };
        return node;
      }),
    );

  beforeEach(() => {
    dom = installFakeDom();
    mdBody = el("div");
    mdScroll = el("div", {}, mdBody);
    mdScroll.box = { top: 100, left: 0, width: 500, height: 600 };
    pdfScroll = el("div");
    buttons = [el("button", { "data-ws-view": "raw" }), el("button", { "data-ws-view": "rendered" })];
    root = el("div", {}, ...buttons, mdScroll, pdfScroll);
    state = { shownResult: resultOf(), currentView: "rendered", liveOcrDocId: null, activeId: "a" };
    narrow = false;
    geometry = [{ top: 0, height: 1000, ph: 800 }];
    seen = { badges: [], anchored: 0 };
  });

  afterEach(() => vi.unstubAllGlobals());

  it("marks the view on its buttons and the root without rendering", () => {
    const pane = make();
    pane.markView("raw");
    expect(buttons.map((b) => [b.classList.contains("is-on"), b.getAttribute("aria-pressed")])).toEqual([
      [true, "true"],
      [false, "false"],
    ]);
    expect([root.classList.contains("view-raw"), state.currentView, mdBody.className]).toEqual([true, "raw", ""]);
    pane.markView("rendered");
    expect([root.classList.contains("view-raw"), buttons[1].classList.contains("is-on")]).toEqual([false, true]);
  });

  it("sets the badge for a result before showing it", () => {
    const result = resultOf({ markdown: "# Shown\n" });
    state.shownResult = result;
    state.currentView = "raw";
    make().applyResult(result);
    expect(seen.badges).toEqual([result]);
    expect(mdBody.className).toBe("ws-md-body ws-md-raw");
    expect(mdBody.innerHTML).toContain("Shown");
  });

  it("names the first block still in view, or none", () => {
    const pane = make();
    layOut([0, 20, 60], [1, 80, 40], [2, 120, 300]);
    expect(pane.firstVisibleBlock()).toBe(1);
    layOut([0, 20, 60]);
    expect(pane.firstVisibleBlock()).toBe(-1);
  });

  describe("a switch of view", () => {
    beforeEach(() => {
      mdScroll.scrollTop = 500;
      pdfScroll.scrollTop = 300;
      // Block 4 is at the top of the pane before the switch.
      layOut([3, 40, 50], [4, 95, 30], [5, 125, 30]);
    });

    it("follows the preview in the wide layout once the new view is laid out", () => {
      make().setView("raw");
      expect(mdBody.className).toBe("ws-md-body ws-md-raw");
      layOut([3, 20, 50], [4, 300, 30]);
      dom.runFrames();
      expect([seen.anchored, mdScroll.scrollTop]).toEqual([1, 600]);
    });

    it.each([
      ["in the narrow layout", () => (narrow = true)],
      ["without measured pages", () => (geometry = [])],
    ])("keeps the block that was at the top %s", (_, change) => {
      change();
      make().setView("raw");
      layOut([3, -200, 50], [4, 340, 30]);
      dom.runFrames();
      // Block 4 lies 240 px down the content of the pane scrolled to 500.
      expect([seen.anchored, mdScroll.scrollTop]).toEqual([0, 500 + 340 - 100]);
    });

    it("keeps the pane exactly where it was while the shown document's pass streams text", () => {
      state.liveOcrDocId = "a";
      make().setView("raw");
      expect([mdScroll.scrollTop, dom.pendingFrames(), mdBody.className]).toEqual([500, 0, "ws-md-body ws-md-raw"]);
    });

    it("re-anchors a document whose pass streams for another one", () => {
      state.liveOcrDocId = "b";
      make().setView("raw");
      expect(dom.pendingFrames()).toBe(1);
    });

    it.each([
      ["to the view shown", () => (state.currentView = "raw")],
      ["with nothing shown, though it marks the view", () => (state.shownResult = null)],
    ])("does not render %s", (_, change) => {
      change();
      make().setView("raw");
      // A render would have replaced the laid-out blocks.
      expect([mdBody.children.length, dom.pendingFrames(), state.currentView]).toEqual([3, 0, "raw"]);
    });
  });
});
