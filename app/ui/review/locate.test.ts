import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { ResultBlock } from "../../engine/service/types";
import { asHtml, el, installFakeDom, type FakeDom, type FakeElement } from "./fake-dom.testkit";
import { FLASH_MS, HIGHLIGHT_MS, LOCATE_HOLD_MS, createLocator } from "./locate";
import { resultOf } from "./results.testkit";
import type { PageGeometry } from "./types";

const block = (page: number, bbox: [number, number, number, number]): ResultBlock => ({
  type: "para",
  md: "text",
  page,
  bbox,
  confidence: 1,
});

/** Two pages of 600 × 800 pt shown 1000 px high, 10 px apart, the pane scrolled to the top. */
const GEOMETRY: PageGeometry[] = [
  { top: 0, height: 1000, ph: 800 },
  { top: 1010, height: 1000, ph: 800 },
];

describe("the locator", () => {
  let dom: FakeDom;
  let pdfScroll: FakeElement;
  let pdfPages: FakeElement;
  let mdBody: FakeElement;
  let clicked: FakeElement;
  let state: { shownResult: ReturnType<typeof resultOf> | null };
  let ready: boolean;
  let geometry: PageGeometry[];
  let suppressed: number[];

  const make = () =>
    createLocator({
      state,
      els: { pdfScroll: asHtml(pdfScroll), pdfPages: asHtml(pdfPages), mdBody: asHtml(mdBody) },
      preview: { isReady: () => ready, pageGeometry: () => geometry },
      sync: { suppressSync: (until) => void suppressed.push(until) },
    });

  const page = (n: number) => pdfPages.querySelector(`.ws-pdf-page[data-page="${n}"]`) as FakeElement;
  const highlights = () =>
    pdfPages.querySelectorAll(".ws-pdf-hl").map((box) => ({
      page: box.closest(".ws-pdf-page")?.dataset.page,
      left: box.style.left,
      top: box.style.top,
      width: box.style.width,
      height: box.style.height,
    }));

  beforeEach(() => {
    dom = installFakeDom();
    pdfPages = el(
      "div",
      {},
      ...GEOMETRY.map((g, i) => {
        const p = el("div", { class: "ws-pdf-page", "data-page": String(i + 1), "data-pw": "600", "data-ph": "800" });
        p.box = { top: g.top, left: 0, width: 750, height: g.height };
        return p;
      }),
    );
    pdfScroll = el("div", {}, pdfPages);
    pdfScroll.clientHeight = 500;
    clicked = el("p", { "data-blk": "0" });
    mdBody = el("div", {}, clicked);
    state = { shownResult: resultOf({ blocks: [block(2, [60, 200, 300, 40])] }) };
    ready = true;
    geometry = GEOMETRY;
    suppressed = [];
  });

  afterEach(() => {
    vi.useRealTimers();
    vi.unstubAllGlobals();
  });

  it.each([
    [
      "marks the block's box on its page and brings it 22% down the preview",
      block(2, [60, 200, 300, 40]),
      [{ page: "2", left: "10%", top: "25%", width: "50%", height: "5%" }],
      1010 + 250 - 110,
    ],
    [
      "keeps the mark on the page",
      block(1, [-30, 760, 900, 120]),
      [{ page: "1", left: "0%", top: "95%", width: "100%", height: "15%" }],
      950 - 110,
    ],
    ["brings a block without a box to its page's top", block(2, [60, 200, 0, 0]), [], 1010 - 110],
    ["reads page 0 as the first page", block(0, [0, 0, 0, 0]), [], 0],
    ["reads a page past the last as the last", block(7, [0, 0, 0, 0]), [], 1010 - 110],
  ])("%s", (_, b, boxes, top) => {
    state.shownResult = resultOf({ blocks: [b] });
    const before = performance.now();
    make().locateBlock(0, asHtml(clicked) as Element);
    const after = performance.now();
    expect(highlights()).toEqual(boxes);
    expect(clicked.classList.contains("blk-located")).toBe(true);
    expect(pdfScroll.scrolls).toEqual([{ top, behavior: "smooth" }]);
    // The preview's own scroll must not drive the Markdown pane back for a while.
    expect(suppressed).toHaveLength(1);
    expect(suppressed[0]).toBeGreaterThanOrEqual(before + LOCATE_HOLD_MS);
    expect(suppressed[0]).toBeLessThanOrEqual(after + LOCATE_HOLD_MS);
  });

  it("jumps rather than glides for a reader who asks for less motion", () => {
    dom.reducedMotion = true;
    make().locateBlock(0, asHtml(clicked) as Element);
    expect(pdfScroll.scrolls).toEqual([{ top: 1150, behavior: "auto" }]);
  });

  it.each([
    ["the preview is not built", () => (ready = false)],
    ["the preview has no measured pages", () => (geometry = [])],
    ["nothing is shown", () => (state.shownResult = null)],
    ["the result has no such block", () => (state.shownResult = resultOf({ blocks: [] }))],
    ["the page is not laid out", () => page(2).remove()],
  ])("does nothing when %s", (_, change) => {
    change();
    make().locateBlock(0, asHtml(clicked) as Element);
    expect([highlights(), clicked.classList.contains("blk-located"), pdfScroll.scrolls, suppressed]).toEqual([
      [],
      false,
      [],
      [],
    ]);
  });

  it("shows one located block at a time, and lets its mark go after two seconds", () => {
    vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout"] });
    const other = el("p", { "data-blk": "1" });
    mdBody.append(other);
    state.shownResult = resultOf({ blocks: [block(1, [0, 0, 10, 10]), block(2, [0, 0, 10, 10])] });
    const locator = make();
    locator.locateBlock(0, asHtml(clicked) as Element);
    vi.advanceTimersByTime(HIGHLIGHT_MS - 1);
    locator.locateBlock(1, asHtml(other) as Element);
    expect(highlights().map((h) => h.page)).toEqual(["2"]);
    expect(mdBody.querySelectorAll(".blk-located")).toEqual([other]);
    // The first mark's timer went with it: the second mark has its full two seconds.
    vi.advanceTimersByTime(HIGHLIGHT_MS - 1);
    expect(highlights()).toHaveLength(1);
    vi.advanceTimersByTime(1);
    expect([highlights(), mdBody.querySelectorAll(".blk-located")]).toEqual([[], []]);
  });

  describe("animateScroll", () => {
    let pane: FakeElement;
    beforeEach(() => {
      pane = el("div");
      pane.clientHeight = 500;
      pane.scrollHeight = 3000;
    });

    it.each([
      ["a far target", 1200, 1200],
      ["past the end", 9000, 2500],
      ["above the top", -40, 0],
    ])("with less motion jumps straight to %s", (_, target, top) => {
      dom.reducedMotion = true;
      const done = vi.fn();
      make().animateScroll(asHtml(pane), target, done);
      expect([pane.scrollTop, done.mock.calls.length, dom.pendingFrames()]).toEqual([top, 1, 0]);
    });

    it("ends at once on a target less than a pixel away", () => {
      pane.scrollTop = 400;
      const done = vi.fn();
      make().animateScroll(asHtml(pane), 400.5, done);
      expect([pane.scrollTop, done.mock.calls.length, dom.pendingFrames()]).toEqual([400, 1, 0]);
    });

    it("glides frame by frame to a target it reads again each frame, and ends there", () => {
      const done = vi.fn();
      let target = 1000;
      make().animateScroll(asHtml(pane), () => target, done);
      dom.runFrames();
      expect(pane.scrollTop).toBeGreaterThanOrEqual(0);
      expect(pane.scrollTop).toBeLessThan(1000);
      target = 1500;
      dom.runFrames(performance.now() + 60000);
      expect([pane.scrollTop, done.mock.calls.length, dom.pendingFrames()]).toEqual([1500, 1, 0]);
    });

    it("runs one animation at a time: a new one ends the old one, whose end never comes", () => {
      const first = vi.fn();
      const second = vi.fn();
      const locator = make();
      locator.animateScroll(asHtml(pane), 1000, first);
      locator.animateScroll(asHtml(pane), 200, second);
      expect(dom.pendingFrames()).toBe(1);
      dom.runFrames(performance.now() + 60000);
      expect([pane.scrollTop, first.mock.calls.length, second.mock.calls.length]).toEqual([200, 0, 1]);
    });
  });

  it("flashes one element at a time for a second", () => {
    vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout"] });
    const a = el("p");
    const b = el("p");
    const locator = make();
    locator.flashElement(asHtml(a) as Element);
    expect(a.classList.contains("fn-flash")).toBe(true);
    locator.flashElement(asHtml(b) as Element);
    expect([a.classList.contains("fn-flash"), b.classList.contains("fn-flash")]).toEqual([false, true]);
    vi.advanceTimersByTime(FLASH_MS);
    expect(b.classList.contains("fn-flash")).toBe(false);
  });
});
