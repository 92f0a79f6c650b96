import { describe, expect, it } from "vitest";
import { type QuarterTurns, type Rect, rectFromBox, turnRect } from "../shared/geometry";
import { restoreOwnView, sidewaysTurns, turnSidewaysPage, verticalRunBox } from "./sideways-pages";
import type { PageRecord, TextItem, VerticalTextItem } from "./types";

const W = 612;
const H = 792;
const WORDS = "The survey asked each maintainer four questions";

/** A box of a page read turned, in the page's own view. */
const ownViewRect = (r: Rect, page: PageRecord): Rect =>
  turnRect(r, ((4 - (page.viewTurns ?? 0)) % 4) as QuarterTurns, page.width, page.height);

/**
 * A portrait page whose text reads upwards (lines to the right of each other) or downwards (lines
 * to the left), two runs a line, and an upright page number at its foot.
 */
function sidewaysPage(downward: boolean, lines = 4): PageRecord {
  const verticalItems: VerticalTextItem[] = [];
  for (let k = 0; k < lines; k++) {
    const x = downward ? 500 - k * 14 : 100 + k * 14;
    // the line's first run starts where the line does: at the foot for upward text, the top for downward
    const [start, next] = downward ? [72, 72 + 200] : [720, 720 - 200];
    for (const [i, y] of [start, next].entries()) {
      const run: VerticalTextItem = { str: `${WORDS} ${k}${i}`, x, y, w: 190, h: 10, fontSize: 10 };
      if (downward) run.downward = true;
      verticalItems.push(run);
    }
  }
  const pageNumber: TextItem = { str: "12", x: 300, y: 750, w: 10, h: 9, fontSize: 9 };
  return {
    index: 1,
    width: W,
    height: H,
    items: [pageNumber],
    struct: null,
    hasTextInk: true,
    verticalItems,
    images: [{ id: "vec-p1-1", rect: [300, 200, 100, 50] }],
    ruleSegs: [{ x0: 90, y0: 100, x1: 91, y1: 700, filled: true }],
  } as PageRecord;
}

describe("sidewaysTurns", () => {
  it.each<[string, PageRecord, 1 | 3 | undefined]>([
    ["text reading upwards", sidewaysPage(false), 1],
    ["text reading downwards", sidewaysPage(true), 3],
    [
      "a tagged page, whose tree keeps the page's own view",
      { ...sidewaysPage(false), struct: { role: "Root", children: [] } },
      undefined,
    ],
    [
      "a page of upright text with a turned margin note",
      {
        ...sidewaysPage(false),
        items: Array.from({ length: 9 }, (_, k) => ({
          ...sidewaysPage(false).items[0],
          str: WORDS.repeat(3),
          y: k * 14,
        })),
      },
      undefined,
    ],
    ["a turned label too short to be a page's text", sidewaysPage(false, 0), undefined],
  ])("%s: %s", (_name, page, want) => {
    expect(sidewaysTurns(page)).toBe(want);
  });
});

describe("turnSidewaysPage", () => {
  it.each([
    ["upwards", false],
    ["downwards", true],
  ])("reads text set %s as upright lines, top to bottom and left to right", (_name, downward) => {
    const page = sidewaysPage(downward);
    turnSidewaysPage(page);
    expect([page.width, page.height]).toEqual([H, W]);
    const lines = [...page.items].sort((a, b) => a.y - b.y || a.x - b.x).map((it) => it.str.slice(-2));
    expect(lines).toEqual(["00", "01", "10", "11", "20", "21", "30", "31"]);
    // a line's second run starts past the end of its first
    const [first, second] = [...page.items].sort((a, b) => a.y - b.y || a.x - b.x);
    expect(second.x).toBeGreaterThan(first.x + first.w);
    expect(first.y).toBeGreaterThanOrEqual(0);
    // the upright page number is turned text now, where the page has it
    expect(page.verticalItems?.map((r) => r.str)).toEqual(["12"]);
    expect(ownViewRect(rectFromBox(verticalRunBox(page.verticalItems![0])), page)).toEqual([300, 750, 10, 9]);
  });

  it.each([
    ["upwards", false],
    ["downwards", true],
  ])("turns the boxes of a page set %s so that its own view gets them back", (_name, downward) => {
    const page = sidewaysPage(downward);
    const image: Rect = [...page.images![0].rect];
    turnSidewaysPage(page);
    expect(page.viewTurns).toBe(downward ? 3 : 1);
    expect(ownViewRect(page.images![0].rect, page)).toEqual(image);
    const rule = page.ruleSegs![0];
    // the rule along the page's height runs across the turned view
    expect(rule.x1 - rule.x0).toBeCloseTo(600);
    expect(rule.y1 - rule.y0).toBeCloseTo(1);
    // An OCR reading is taken in the page's own view: the boxes go back to it whole.
    restoreOwnView(page);
    const own = sidewaysPage(downward);
    expect([page.width, page.height, page.viewTurns, page.items]).toEqual([W, H, undefined, []]);
    expect([page.images, page.ruleSegs]).toEqual([own.images, own.ruleSegs]);
  });

  it("leaves a page of upright text as it is", () => {
    const page = sidewaysPage(false);
    delete page.verticalItems;
    const before = JSON.stringify(page);
    turnSidewaysPage(page);
    expect(JSON.stringify(page)).toBe(before);
  });
});
