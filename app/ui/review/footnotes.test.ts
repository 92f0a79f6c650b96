import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { FOOTNOTE_GAP_PX, POPOVER_HIDE_MS, popoverPosition, wireMarkdownClicks } from "./footnotes";
import { asHtml, el, installFakeDom, type FakeDom, type FakeElement } from "./fake-dom.testkit";
import type { Locator } from "./locate";

describe("popoverPosition", () => {
  it.each([
    ["above the reference where it fits", { left: 100, top: 300, bottom: 320 }, 1000, 100, 192],
    ["below the reference without room above", { left: 100, top: 50, bottom: 70 }, 1000, 100, 78],
    ["pulled in from the right edge", { left: 900, top: 300, bottom: 320 }, 1000, 792, 192],
    ["never past the left edge", { left: 2, top: 300, bottom: 320 }, 1000, 8, 192],
    ["at the left in a viewport narrower than itself", { left: 100, top: 300, bottom: 320 }, 150, 8, 192],
  ])("%s", (_, ref, viewport, left, top) => {
    expect(popoverPosition(ref, { width: 200, height: 100 }, viewport)).toEqual({ left, top });
  });
});

describe("the Markdown pane's clicks", () => {
  let dom: FakeDom;
  let mdScroll: FakeElement;
  let mdBody: FakeElement;
  let claim: FakeElement;
  let plain: FakeElement;
  let refLink: FakeElement;
  let backLink: FakeElement;
  let note: FakeElement;
  let narrow: boolean;
  let ready: boolean;
  let seen: { located: [number, FakeElement][]; scrolled: number[]; flashed: FakeElement[] };

  /** Scrolls at once and reports the end, so a test reads where each animation was headed. */
  const locator: Pick<Locator, "locateBlock" | "animateScroll" | "flashElement"> = {
    locateBlock: (index, element) => void seen.located.push([index, element as unknown as FakeElement]),
    animateScroll(container, target, done) {
      container.scrollTop = typeof target === "function" ? target() : target;
      seen.scrolled.push(container.scrollTop);
      done?.();
    },
    flashElement: (element) => void seen.flashed.push(element as unknown as FakeElement),
  };

  beforeEach(() => {
    dom = installFakeDom();
    refLink = el("a", { href: "#fn-1" }, "1");
    claim = el("p", { "data-blk": "0" }, "A claim", el("sup", { class: "md-fnref", id: "fnref-1" }, refLink));
    plain = el("p", { "data-blk": "1" }, el("em", {}, "Plain"), " words");
    backLink = el("a", { class: "md-fn-back", href: "#fnref-1" }, "↩");
    note = el(
      "div",
      { class: "md-fn", id: "fn-1" },
      el("span", { class: "md-fn-num" }, "1."),
      el("span", { class: "md-fn-text" }, "The note text. ", backLink),
    );
    mdBody = el("div", {}, claim, plain, el("p", { "data-blk": "x" }, "odd"), el("section", {}, note));
    mdScroll = el("div", {}, mdBody);
    dom.document.body.append(mdScroll);
    mdScroll.box = { top: 100, left: 0, width: 600, height: 500 };
    narrow = false;
    ready = true;
    seen = { located: [], scrolled: [], flashed: [] };
    wireMarkdownClicks({
      els: { mdBody: asHtml(mdBody), mdScroll: asHtml(mdScroll) },
      isNarrow: () => narrow,
      preview: { isReady: () => ready },
      locator,
    });
  });

  afterEach(() => {
    vi.useRealTimers();
    vi.unstubAllGlobals();
  });

  it("follows a reference to its note and the back link to where the reader was", () => {
    mdScroll.scrollTop = 120;
    note.box.top = 2100;
    const followed = refLink.fire("click");
    expect(followed.defaultPrevented).toBe(true);
    expect(mdBody.classList.contains("ws-no-hover")).toBe(true);
    expect(seen.scrolled).toEqual([120 + 2100 - 100 - FOOTNOTE_GAP_PX]);
    expect(seen.flashed).toEqual([note]);
    // Back goes to the offset the reader left, not to wherever the reference now sits.
    (refLink.parentElement as FakeElement).box.top = 300;
    backLink.fire("click");
    expect(seen.scrolled.at(-1)).toBe(120);
    expect(seen.flashed.at(-1)).toBe(claim);
    // A second back with no stored offset goes to the reference.
    backLink.fire("click");
    expect(seen.scrolled.at(-1)).toBe(120 + 300 - 100 - FOOTNOTE_GAP_PX);
    // Following a link never locates its block.
    expect(seen.located).toEqual([]);
    mdBody.fire("pointermove");
    expect(mdBody.classList.contains("ws-no-hover")).toBe(false);
  });

  it("locates the block of a clicked element", () => {
    plain.firstElementChild?.fire("click");
    expect(seen.located).toEqual([[1, plain]]);
  });

  it.each([
    ["in the narrow layout", () => (narrow = true), () => plain],
    ["before the preview is built", () => (ready = false), () => plain],
    ["while the reader selects text", () => (dom.selection = "Plain"), () => plain],
    ["on an element outside any block", () => {}, () => mdBody],
    ["on a block whose index does not read as a number", () => {}, () => mdBody.children[2]],
  ])("locates nothing %s", (_, change, target) => {
    change();
    target().fire("click");
    expect(seen.located).toEqual([]);
  });

  describe("the popover", () => {
    const popover = () => dom.document.body.querySelector(".md-fn-pop");

    it("shows the note without its back link by the reference, and hides a moment after the pointer leaves", () => {
      vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout"] });
      refLink.box = { top: 300, left: 50, width: 8, height: 14 };
      refLink.fire("pointerover");
      const pop = popover() as FakeElement;
      expect([pop.hidden, pop.textContent, pop.style.left, pop.style.top]).toEqual([
        false,
        "1.The note text. ",
        "50px",
        "292px",
      ]);
      expect(note.querySelector(".md-fn-back")).toBe(backLink);
      refLink.fire("pointerout");
      vi.advanceTimersByTime(POPOVER_HIDE_MS - 1);
      // Moving onto the popover keeps it.
      pop.fire("pointerenter");
      vi.advanceTimersByTime(POPOVER_HIDE_MS);
      expect(pop.hidden).toBe(false);
      pop.fire("pointerleave");
      vi.advanceTimersByTime(POPOVER_HIDE_MS);
      expect(pop.hidden).toBe(true);
    });

    it("goes when the pane scrolls", () => {
      refLink.fire("pointerover");
      mdScroll.fire("scroll");
      expect(popover()?.hidden).toBe(true);
    });

    it.each([
      ["in the narrow layout", () => (narrow = true)],
      ["for a reference whose note is missing", () => note.remove()],
    ])("does not show %s", (_, change) => {
      change();
      refLink.fire("pointerover");
      expect(popover()).toBeNull();
    });
  });
});
