import { describe, expect, it } from "vitest";
import type { PageRecord, TextItem } from "../extract/types";
import { item, page, span } from "./layout-records.testkit";
import {
  bestBlockCut,
  blockColumnCuts,
  orderBlocksByGeometry,
  splitBlockLevelEnumItems,
  structTextScrambled,
  type PositionedBlock,
} from "./block-order";
import type { Rect } from "../shared/geometry";

const block = (md: string, rect: Rect, type = "para"): PositionedBlock => ({ type, md, page: 1, rect });

/** A full-width text line at y: four words of 112 pt with 6 pt between them (72..538). */
function fullLine(y: number): TextItem[] {
  return [0, 1, 2, 3].map((k) => span(`word${k}`, 72 + k * 118, y, 112));
}

/** Two text columns (72..290 and 322..540) of `rows` lines from y = 100. */
function twoColumnItems(rows: number, from = 100): TextItem[] {
  return Array.from({ length: rows }, (_, i) => [
    span("left column text", 72, from + i * 14, 218),
    span("right column text", 322, from + i * 14, 218),
  ]).flat();
}

describe("structTextScrambled", () => {
  /** 10 full-width rows 20 pt apart; `split` of them are each cut between two blocks side by side. */
  function singleColumn(split: number, splitLine = fullLine): { blocks: PositionedBlock[]; p: PageRecord } {
    const blocks: PositionedBlock[] = [];
    const items: TextItem[] = [];
    for (let i = 0; i < 10; i++) {
      const y = 100 + i * 20;
      items.push(...(i < split ? splitLine(y) : fullLine(y)));
      if (i < split) blocks.push(block(`a${i}`, [70, y, 230, 10]), block(`b${i}`, [306, y, 236, 10]));
      else blocks.push(block(`row ${i}`, [70, y, 472, 10]));
    }
    return { blocks, p: page(items) };
  }

  it.each([
    [3, true],
    [2, false],
    [0, false],
  ])("a single-column page with %i of 10 lines split between blocks: %s", (split, scrambled) => {
    const { blocks, p } = singleColumn(split);
    expect(structTextScrambled(blocks, p, null)).toBe(scrambled);
  });

  it("does not count a line with holes as solid when a stray item ends inside it", () => {
    // Ink 397 of a 468 pt span (under 85%); the last item by x is a 5 pt one inside the third run.
    const holey = (y: number) => [
      span("a", 72, y, 100),
      span("b", 210, y, 150),
      span("c", 398, y, 142),
      span("d", 400, y, 5),
    ];
    const { blocks, p } = singleColumn(3, holey);
    expect(structTextScrambled(blocks, p, null)).toBe(false);
  });

  it("never calls a page of 39 items scrambled", () => {
    const { blocks, p } = singleColumn(10);
    p.items = p.items.slice(0, 39);
    expect(structTextScrambled(blocks, p, null)).toBe(false);
  });

  it("trusts the tagged order on a two-column page", () => {
    const items = twoColumnItems(25);
    const blocks = [block("left", [70, 100, 222, 350]), block("right", [320, 100, 222, 350])];
    const p = page(items);
    expect(structTextScrambled(blocks, p, null)).toBe(false);
    // The same blocks on a single-column page of full lines are scrambled.
    const single = page(Array.from({ length: 25 }, (_, i) => fullLine(100 + i * 14)).flat());
    expect(structTextScrambled(blocks, single, null)).toBe(true);
  });

  it.each([
    [
      "blocks that run the main text into its side notes",
      true,
      [
        [70, 100, 472, 110],
        [70, 212, 312, 360],
      ],
    ],
    [
      "separate blocks for the text and its side notes",
      false,
      [
        [70, 100, 312, 470],
        [428, 100, 124, 110],
      ],
    ],
  ] as [string, boolean, Rect[]][])("a page with a side column and %s: %s", (_name, scrambled, rects) => {
    // 34 lines of text (72..380), the first 8 with a side note at 430..550.
    const items: TextItem[] = [];
    for (let i = 0; i < 34; i++) {
      items.push(span(`main text line ${i}`, 72, 100 + i * 14, 308));
      if (i < 8) items.push(span(`note ${i}`, 430, 100 + i * 14, 120));
    }
    const blocks = rects.map((r, i) => block(`b${i}`, r));
    expect(structTextScrambled(blocks, page(items), null)).toBe(scrambled);
  });

  it("ignores tables and images and needs a text block", () => {
    const { p } = singleColumn(0);
    const blocks = [block("t", [70, 100, 230, 10], "image"), block("u", [306, 100, 236, 10], "image")];
    expect(structTextScrambled(blocks, p, null)).toBe(false);
  });

  it("trusts a page whose table blocks cover more than 15% of it", () => {
    const { blocks, p } = singleColumn(5);
    blocks.push(block("| a |", [72, 400, 468, 160], "table"));
    expect(structTextScrambled(blocks, p, null)).toBe(false);
  });
});

describe("orderBlocksByGeometry", () => {
  const order = (blocks: PositionedBlock[], p: PageRecord) => {
    orderBlocksByGeometry(blocks, p);
    return blocks.map((b) => b.md);
  };

  it("orders a page of 11 items by rows only", () => {
    const p = page(twoColumnItems(5).concat(item("x", 72, 700)));
    const blocks = [block("R1", [322, 100, 218, 30]), block("L2", [72, 300, 218, 30]), block("L1", [72, 101, 218, 30])];
    expect(order(blocks, p)).toEqual(["L1", "R1", "L2"]);
  });

  it("puts the banner first, then the left column, then the right one", () => {
    const items = [item("Annual Summary", 80, 52, 14), ...twoColumnItems(30)];
    const p = page(items, { bgRects: [{ rect: [60, 45, 492, 30], color: [20, 60, 140] }] });
    const blocks = [
      block("R1", [322, 100, 218, 130]),
      block("L1", [72, 100, 218, 130]),
      block("R2", [322, 250, 218, 250]),
      block("Banner", [80, 52, 140, 14], "heading"),
      block("L2", [72, 250, 218, 250]),
    ];
    expect(order(blocks, p)).toEqual(["Banner", "L1", "L2", "R1", "R2"]);
  });

  it("keeps a full-width heading between two two-column sections", () => {
    const items = [
      ...twoColumnItems(15, 100),
      span("Section Two Heading", 72, 330, 468, 14),
      ...twoColumnItems(15, 360),
    ];
    const blocks = [
      block("L1", [72, 100, 218, 200]),
      block("R1", [322, 100, 218, 200]),
      block("Heading", [72, 330, 468, 14], "heading"),
      block("R2", [322, 360, 218, 200]),
      block("L2", [72, 360, 218, 200]),
    ];
    expect(order(blocks, page(items))).toEqual(["L1", "R1", "Heading", "L2", "R2"]);
  });

  it("places a full-height figure across both columns by its bottom, in the column of its left edge", () => {
    const blocks = [
      block("R1", [322, 80, 218, 100]),
      block("Figure", [72, 60, 468, 600], "image"),
      block("L1", [72, 80, 218, 100]),
      block("R2", [322, 200, 218, 50]),
      block("L2", [72, 200, 218, 50]),
    ];
    // Sorted by its top the figure would come first; by its bottom it follows the left column.
    expect(order(blocks, page(twoColumnItems(45, 60)))).toEqual(["L1", "L2", "Figure", "R1", "R2"]);
  });

  it("finds columns from the blocks when the text shows none", () => {
    const items = Array.from({ length: 20 }, (_, i) => item(`w${i}`, 72 + (i % 2) * 250, 100 + i * 20));
    const blocks = [0, 1, 2].flatMap((k) => [
      block(`R${k}`, [322, 100 + k * 150, 218, 120]),
      block(`L${k}`, [72, 100 + k * 150, 218, 120]),
    ]);
    expect(order(blocks, page(items))).toEqual(["L0", "L1", "L2", "R0", "R1", "R2"]);
  });
});

describe("block cuts", () => {
  const columns = (n: number): Rect[] =>
    Array.from({ length: n }, (_, i) => [i % 2 ? 322 : 72, 100 + Math.floor(i / 2) * 100, 218, 80] as Rect);

  it.each([
    ["six rectangles in two columns", columns(6), true],
    ["five rectangles", columns(5), false],
    ["full-width rectangles", Array.from({ length: 8 }, (_, i) => [72, 100 + i * 50, 468, 40] as Rect), false],
  ])("%s", (_name, rects, found) => {
    const cut = bestBlockCut(rects, 72, 540);
    expect(cut !== null).toBe(found);
    if (found) expect(cut).toBeGreaterThan(290);
    if (found) expect(cut).toBeLessThan(322);
    expect(blockColumnCuts(rects)).toHaveLength(found ? 1 : 0);
  });

  it("scans up to 65% of the range: a gap just there is a cut", () => {
    // 50..550: the positions run from 225 to 375 in steps of 500 / 120; the gap holds only the last.
    const rects = Array.from({ length: 3 }, (_, i) => [
      [50, 100 + i * 100, 324.9, 80] as Rect,
      [375.1, 100 + i * 100, 174.9, 80] as Rect,
    ]).flat();
    expect(bestBlockCut(rects, 50, 550)).toBeCloseTo(375, 6);
  });

  it("splits a side again when it holds columns of its own", () => {
    // A wide left column, and a right half in two narrow columns.
    const rects = Array.from({ length: 4 }, (_, i) => [
      [72, 100 + i * 100, 228, 80] as Rect,
      [320, 100 + i * 100, 100, 80] as Rect,
      [440, 100 + i * 100, 100, 80] as Rect,
    ]).flat();
    const cuts = blockColumnCuts(rects);
    expect(cuts).toHaveLength(2);
    expect(cuts[0]).toBeGreaterThan(300);
    expect(cuts[0]).toBeLessThan(320);
    expect(cuts[1]).toBeGreaterThan(420);
    expect(cuts[1]).toBeLessThan(440);
  });
});

describe("splitBlockLevelEnumItems", () => {
  type B = PositionedBlock & { marker?: string; listLevel?: number };
  const rect: Rect = [72, 100, 400, 40];

  it("splits requirement items run together into a paragraph and list items", () => {
    const para: B = {
      ...block("Intro. Access Control AC-1: Users log in. Access Control AC-2: Sessions expire.", rect),
      marker: "x",
    };
    expect(splitBlockLevelEnumItems([para])).toEqual([
      { type: "para", md: "Intro.", page: 1, rect, marker: "x" },
      { type: "list", md: "Access Control AC-1: Users log in.", page: 1, rect, listLevel: 0 },
      { type: "list", md: "Access Control AC-2: Sessions expire.", page: 1, rect, listLevel: 0 },
    ]);
  });

  it.each([
    ["a single item", block("Access Control AC-1: Users log in.", rect)],
    ["a heading", block("Security Requirement SR-1: a Security Requirement SR-2: b", rect, "heading")],
    ["lower-case words", block("access control AC-1: a, access control AC-2: b", rect)],
  ])("leaves %s alone", (_name, b) => {
    expect(splitBlockLevelEnumItems([b])).toEqual([b]);
  });

  it("starts with the first item when nothing comes before it", () => {
    const out = splitBlockLevelEnumItems([
      block("Security Requirement SR-1: a. Security Requirement SR-2.1: b.", rect),
    ]);
    expect(out.map((b) => [b.type, b.md])).toEqual([
      ["list", "Security Requirement SR-1: a."],
      ["list", "Security Requirement SR-2.1: b."],
    ]);
  });
});
