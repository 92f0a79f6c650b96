import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { ResultBlock } from "../../engine/service/types";
import { asHtml, el, installFakeDom, type FakeDom, type FakeElement } from "./fake-dom.testkit";
import { resultOf } from "./results.testkit";
import { LEADER_HOLD_MS, createScrollSync, mapScroll, type SyncAnchor } from "./scroll-sync";
import type { PageGeometry } from "./types";

const block = (page: number, y: number): ResultBlock => ({
  type: "para",
  md: "text",
  page,
  bbox: [72, y, 300, 12],
  confidence: 1,
});

/** Two measured pages, 1000 px high with a 10 px gap, of 800 pt each. */
const TWO_PAGES: PageGeometry[] = [
  { top: 0, height: 1000, ph: 800 },
  { top: 1010, height: 1000, ph: 800 },
];

describe("mapScroll", () => {
  const anchors: SyncAnchor[] = [
    { md: 100, pdf: 200 },
    { md: 300, pdf: 600 },
    { md: 300, pdf: 700 },
    { md: 500, pdf: 800 },
  ];
  it.each([
    ["without anchors an offset maps to itself", [], "md", 250, 250],
    ["above the first anchor the panes move in parallel", anchors, "md", 40, 140],
    ["never above the top", [{ md: 400, pdf: 100 }], "md", 50, 0],
    ["between two anchors the offset is interpolated", anchors, "md", 200, 400],
    ["two anchors at one Markdown offset give the first one's place", anchors, "md", 300, 700],
    ["past the last anchor the panes move in parallel", anchors, "md", 650, 950],
    ["the preview maps back the same way", anchors, "pdf", 400, 200],
    ["one anchor: parallel on both sides", [{ md: 100, pdf: 300 }], "md", 160, 360],
  ] as const)("%s", (_, list, from, offset, expected) => {
    expect(mapScroll(list, from, offset)).toBe(expected);
  });
});

describe("the scroll sync", () => {
  let dom: FakeDom;
  let mdScroll: FakeElement;
  let mdBody: FakeElement;
  let pdfScroll: FakeElement;
  let sync: FakeElement;
  let state: { syncEnabled: boolean; shownResult: ReturnType<typeof resultOf> | null };
  let geometry: PageGeometry[];
  let narrow: boolean;
  let indicatorUpdates: number;

  /** A Markdown element of block `index` (as its attribute reads) `at` px down the pane's content. */
  const mark = (index: string, at: number) => {
    const node = el("div", { "data-blk": index, "data-at": String(at) });
    node.box = { top: 0, left: 0, width: 100, height: 10 };
    return node;
  };
  /** Scrolls a pane as the user would: the Markdown elements move with it, then the event comes. */
  const scroll = (pane: FakeElement, top: number) => {
    pane.scrollTop = top;
    for (const node of mdBody.children) node.box.top = mdScroll.box.top + Number(node.dataset.at) - mdScroll.scrollTop;
    pane.fire("scroll");
  };

  const make = () =>
    createScrollSync({
      state,
      els: {
        root: asHtml(el("div")),
        sync: asHtml(sync),
        mdScroll: asHtml(mdScroll),
        mdBody: asHtml(mdBody),
        pdfScroll: asHtml(pdfScroll),
      },
      isNarrow: () => narrow,
      preview: { pageGeometry: () => geometry, updatePageIndicator: () => void indicatorUpdates++ },
    });

  beforeEach(() => {
    dom = installFakeDom();
    mdBody = el("div");
    mdScroll = el("div", {}, mdBody);
    mdScroll.box = { top: 100, left: 0, width: 500, height: 600 };
    pdfScroll = el("div");
    sync = el("button", {}, el("span", { class: "ws-sync-label" }));
    geometry = TWO_PAGES;
    narrow = false;
    indicatorUpdates = 0;
    state = { syncEnabled: true, shownResult: resultOf({ blocks: [block(1, 80), block(1, 400)] }) };
  });

  afterEach(() => {
    vi.useRealTimers();
    vi.unstubAllGlobals();
  });

  it("anchors each block's first element to its place on its page, never climbing back up the preview", () => {
    state.shownResult = resultOf({
      blocks: [block(1, 80), block(0, 1600), block(5, 0), block(1, 200)],
    });
    mdBody.append(
      mark("0", 50),
      mark("0", 70), // the same block again: its first element anchors it
      mark(" ", 90), // no index
      mark("1", 140), // page 0 reads as the first page; a y past the page's foot as its foot
      mark("9", 240), // no such block
      mark("2", 340), // a page past the last measured one is the last one
      mark("3", 440), // higher up its page than the block before: held at that block's place
    );
    const s = make();
    // Measured with the pane scrolled, the anchors still hold offsets in its content.
    scroll(mdScroll, 40);
    s.buildSyncAnchors();
    expect(s.syncAnchors()).toEqual([
      { md: 50, pdf: 100 },
      { md: 140, pdf: 1000 },
      { md: 340, pdf: 1010 },
      { md: 440, pdf: 1010 },
    ]);
  });

  it.each([
    ["no result is shown", () => (state.shownResult = null)],
    ["the preview has no measured pages", () => (geometry = [])],
  ])("builds no anchors when %s", (_, change) => {
    mdBody.append(mark("0", 110));
    const s = make();
    scroll(mdScroll, 0);
    s.buildSyncAnchors();
    expect(s.syncAnchors()).toHaveLength(1);
    change();
    s.buildSyncAnchors();
    expect(s.syncAnchors()).toEqual([]);
  });

  describe("while the panes scroll", () => {
    beforeEach(() => {
      mdBody.append(mark("0", 0), mark("1", 500));
    });

    it("moves the preview with the Markdown pane on the next frame, and not the other way while it leads", () => {
      vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout"] });
      const s = make();
      s.wireScrollSync();
      scroll(mdScroll, 250);
      expect(pdfScroll.scrollTop).toBe(0);
      dom.runFrames();
      // Anchors md 0 → pdf 100 and md 500 → pdf 500: 250 lies halfway.
      expect(pdfScroll.scrollTop).toBe(300);
      // The preview's own scroll event from that move does not drive the Markdown pane back.
      pdfScroll.fire("scroll");
      expect(dom.pendingFrames()).toBe(0);
      expect(mdScroll.scrollTop).toBe(250);
      vi.advanceTimersByTime(LEADER_HOLD_MS);
      scroll(pdfScroll, 500);
      dom.runFrames();
      expect(mdScroll.scrollTop).toBe(500);
    });

    it.each([
      ["sync is off", () => (state.syncEnabled = false)],
      ["the layout is narrow", () => (narrow = true)],
      ["nothing is shown", () => (state.shownResult = null)],
      ["the preview has no measured pages", () => (geometry = [])],
    ])("leaves the other pane alone when %s, and still counts the preview's pages", (_, change) => {
      change();
      const s = make();
      s.wireScrollSync();
      scroll(pdfScroll, 400);
      dom.runFrames();
      expect(mdScroll.scrollTop).toBe(0);
      expect(indicatorUpdates).toBe(1);
    });

    it("holds still until the suppression ends", () => {
      const s = make();
      s.wireScrollSync();
      s.suppressSync(performance.now() + 60000);
      scroll(mdScroll, 250);
      expect(dom.pendingFrames()).toBe(0);
      s.suppressSync(0);
      scroll(mdScroll, 250);
      dom.runFrames();
      expect(pdfScroll.scrollTop).toBe(300);
    });

    it("listens to each pane once however often it is wired", () => {
      const s = make();
      s.wireScrollSync();
      s.wireScrollSync();
      pdfScroll.fire("scroll");
      expect(indicatorUpdates).toBe(1);
    });
  });

  it.each([
    [true, "true", false, "Sync"],
    [false, "false", true, "Sync off"],
  ])("shows sync %s on its button", (enabled, pressed, off, label) => {
    state.syncEnabled = enabled;
    make().updateSyncButton();
    expect([sync.getAttribute("aria-pressed"), sync.classList.contains("is-off"), sync.textContent]).toEqual([
      pressed,
      off,
      label,
    ]);
  });
});
