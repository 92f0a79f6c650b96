import { describe, expect, it } from "vitest";
import {
  chartClusterRegions,
  clusterFigureSeeds,
  framedFigureRegions,
  groupImageRegions,
  growFigureRegion,
  hasInkInside,
  isTickLabelText,
  pathFigureRegions,
  ruledGridRegions,
  textCoverageRatio,
  type PathBox,
} from "./figure-regions";
import type { TextItem } from "./types";
import type { Box } from "../shared/geometry";

const PW = 600;
const PH = 800;
const never = () => false;

const box = (x0: number, y0: number, x1: number, y1: number): Box => ({ x0, y0, x1, y1 });
const path = (x0: number, y0: number, x1: number, y1: number, filled = true, stroked = false): PathBox => ({
  x0,
  y0,
  x1,
  y1,
  filled,
  stroked,
});
const item = (str: string, x: number, y: number, w = str.length * 5, h = 8): TextItem => ({
  str,
  x,
  y,
  w,
  h,
  fontSize: h,
});

/** Twelve bars standing on y = 400 from x = 100, with the heights given. */
const BAR_HEIGHTS = [40, 70, 55, 90, 100, 60, 80, 45, 95, 65, 85, 50];
const bars = BAR_HEIGHTS.map((h, i) => path(100 + 15 * i, 400 - h, 110 + 15 * i, 400));
const ticks = ["0", "10", "20", "30"].map((t, i) => item(t, 80, 392 - 30 * i, 12));
const crossingLine = item("The results show a steady rise across all the measured groups over time", 50, 350, 500, 10);

describe("chartClusterRegions", () => {
  it.each([
    ["bars with four tick values beside them", ticks, 1],
    ["the same bars crossed by a paragraph line", [...ticks, crossingLine], 0],
    ["bars with only two tick values", ticks.slice(0, 2), 0],
    [
      "bars with more word labels than tick values",
      [...ticks, ...["North", "South", "East", "West", "Other"].map((t, i) => item(t, 290, 320 + 15 * i))],
      0,
    ],
  ])("%s", (_name, items, count) => {
    const regions = chartClusterRegions(bars, items, PW, PH, never, []);
    expect(regions).toHaveLength(count);
    if (count) expect(regions[0]).toEqual(box(100, 300, 275, 400));
  });

  it("leaves out a chart the caller excludes or a grid holds", () => {
    expect(chartClusterRegions(bars, ticks, PW, PH, () => true, [])).toEqual([]);
    expect(chartClusterRegions(bars, ticks, PW, PH, never, [box(90, 290, 290, 410)])).toEqual([]);
  });

  it("needs at least six bars", () => {
    expect(chartClusterRegions(bars.slice(0, 5), ticks, PW, PH, never, [])).toEqual([]);
  });
});

/** A drawing of 30 filled squares, 30 pt on a side, 10 pt apart: 230 x 190 pt from (100, 200). */
const drawing = Array.from({ length: 30 }, (_, i) => {
  const x = 100 + 40 * (i % 6);
  const y = 200 + 40 * Math.floor(i / 6);
  return path(x, y, x + 30, y + 30);
});
const DRAWING_BOX = box(100, 200, 330, 390);
/** Twenty thin rules of a table right under the drawing. */
const tableRules = Array.from({ length: 20 }, (_, i) => path(100, 398 + 6 * i, 330, 398.5 + 6 * i));
const TABLE = box(100, 398, 330, 512.5);

describe("pathFigureRegions", () => {
  it.each([
    ["a dense drawing with little text", drawing, [], [], [DRAWING_BOX]],
    ["a drawing above the thin rules of a found table", [...drawing, ...tableRules], [TABLE], [], [DRAWING_BOX]],
    [
      "the same without the table: the rules join the drawing",
      [...drawing, ...tableRules],
      [],
      [],
      [box(100, 200, 330, 512.5)],
    ],
    ["a drawing inside a ruled grid", drawing, [], [box(90, 190, 340, 400)], []],
    ["fewer than three paths", drawing.slice(0, 2), [], [], []],
  ])("%s", (_name, paths, tables, grids, expected) => {
    expect(pathFigureRegions(paths, tables, [], PW, PH, never, grids)).toEqual(expected);
  });

  it("keeps a region out when text covers much of it or the caller excludes it", () => {
    const prose = Array.from({ length: 19 }, (_, i) => item("x".repeat(46), 100, 200 + 10 * i, 230, 10));
    expect(pathFigureRegions(drawing, [], prose, PW, PH, never, [])).toEqual([]);
    expect(pathFigureRegions(drawing, [], [], PW, PH, () => true, [])).toEqual([]);
  });

  it.each([
    ["eight small filled shapes inside", 8, [box(100, 200, 250, 270)]],
    ["only five of them", 5, []],
  ])("a page-wide frame is never a region itself; %s", (_name, n, expected) => {
    const frame = path(5, 5, 595, 795, false, true);
    const inner = Array.from({ length: n }, (_, i) => {
      const x = 100 + 40 * (i % 4);
      const y = 200 + 40 * Math.floor(i / 4);
      return path(x, y, x + 30, y + 30);
    });
    const regions = pathFigureRegions([frame, ...inner], [], [], PW, PH, never, []);
    expect(regions).toEqual(n === 5 ? [] : expected);
  });
});

describe("ruledGridRegions", () => {
  const rules = [
    ...[100, 130, 160].map((y) => box(50, y, 250, y + 0.5)),
    ...[50, 150, 250].map((x) => box(x, 100, x + 0.5, 160)),
  ];
  it("answers a drawn table, unless three or more figure-ink boxes cross it", () => {
    expect(ruledGridRegions(rules, [], PW, PH)).toHaveLength(1);
    const ink = [box(60, 110, 70, 120), box(160, 110, 170, 120), box(200, 140, 210, 150)];
    expect(ruledGridRegions(rules, ink, PW, PH)).toEqual([]);
  });
});

describe("framedFigureRegions", () => {
  const photos = [box(100, 210, 295, 355), box(305, 210, 500, 355), box(100, 365, 295, 510), box(305, 365, 500, 510)];
  it("takes four photos inside a stroked frame as one region", () => {
    expect(framedFigureRegions([path(90, 200, 510, 520, false, true)], photos, PW, PH)).toEqual([
      { rect: box(90, 200, 510, 520), seeds: [0, 1, 2, 3] },
    ]);
  });
  it.each([
    ["a filled frame", path(90, 200, 510, 520, true, true)],
    ["a frame the photos cover less than half of", path(20, 100, 580, 700, false, true)],
  ])("ignores %s", (_name, frame) => {
    expect(framedFigureRegions([frame], photos, PW, PH)).toEqual([]);
  });
});

describe("clusterFigureSeeds", () => {
  const left = box(60, 300, 260, 450);
  const right = box(270, 300, 470, 450);
  it.each([
    ["two photos side by side with an empty gap", [left, right], [], [[0, 1]]],
    ["a text item centred in the gap", [left, right], [item("x", 263, 370, 4)], [[0], [1]]],
    ["two photos stacked with an empty gap", [box(60, 100, 260, 200), box(60, 210, 260, 310)], [], [[0, 1]]],
    ["two photos far apart", [box(60, 100, 160, 200), box(400, 500, 500, 600)], [], [[0], [1]]],
    [
      "five images in one connected row",
      Array.from({ length: 5 }, (_, i) => box(20 + 110 * i, 300, 120 + 110 * i, 400)),
      [],
      [[0], [1], [2], [3], [4]],
    ],
  ])("%s", (_name, boxes, items, groups) => {
    expect(clusterFigureSeeds(boxes, items, PW, PH)).toEqual(groups);
  });
});

describe("growFigureRegion", () => {
  const photo = box(100, 200, 300, 350);
  it.each([
    ["a numeric label just right of it", [item("42", 305, 270, 12)], box(100, 200, 317, 350)],
    ["a short word label above it", [item("Encoder", 150, 186, 35, 10)], box(100, 186, 300, 350)],
    [
      "the last line of a paragraph above it",
      [
        item("First line of text", 100, 150, 90, 10),
        item("Second line here", 100, 163, 80, 10),
        item("Last line", 100, 176, 45, 10),
      ],
      photo,
    ],
    [
      "a tick value under a caption row",
      [item("Figure 1: Results", 100, 352, 85, 10), item("10", 150, 364, 10)],
      box(100, 200, 300, 350),
    ],
    ["a prose row beside it", [item("y".repeat(60), 305, 270, 250)], photo],
    [
      "the first of the result lines stacked under it, digits as they are",
      [
        item("Z1 = 0.00000095367", 150, 356, 90, 10),
        item("Z2 = 0.0000019073", 150, 368, 85, 10),
        item("Z3 = 0.000003814", 150, 380, 80, 10),
      ],
      photo,
    ],
    ["a lone relation beside it", [item("R2 = 0.93", 305, 270, 45)], box(100, 200, 350, 350)],
  ])("%s", (_name, items, expected) => {
    expect(growFigureRegion(photo, items, PW, PH, [])).toEqual(expected);
  });

  it("stops a quarter of the way into a caption row that it overlaps", () => {
    const grown = growFigureRegion(box(100, 200, 300, 360), [item("Figure 1: Results", 100, 352, 85, 10)], PW, PH, []);
    expect(grown.y1).toBe(354.5);
  });

  it.each([
    ["Z_1 = 0.9999999999...", false],
    ["1 < x < 2", false],
    ["R2 = 0.93", false],
    ["0.25", true],
    ["-1.5", true],
    ["< 5", true],
    ["2019", true],
  ])("takes %s for a tick label: %s", (text, tick) => {
    expect(isTickLabelText(text)).toBe(tick);
  });

  it("answers tiny and huge boxes unchanged", () => {
    const label = [item("42", 45, 50, 10)];
    expect(growFigureRegion(box(10, 10, 40, 40), label, PW, PH, [])).toEqual(box(10, 10, 40, 40));
    expect(growFigureRegion(box(0, 0, 600, 700), label, PW, PH, [])).toEqual(box(0, 0, 600, 700));
  });
});

describe("groupImageRegions", () => {
  it("tells a lone photo (single) from one that grew over a label and from a framed panel", () => {
    const lone = groupImageRegions([box(100, 200, 300, 350)], [], [], PW, PH);
    expect(lone).toEqual([{ seedIdxs: [0], region: box(100, 200, 300, 350), single: true }]);
    const labelled = groupImageRegions([box(100, 200, 300, 350)], [], [item("42", 305, 270, 12)], PW, PH);
    expect(labelled[0]).toEqual({ seedIdxs: [0], region: box(100, 200, 317, 350) });
    const photos = [box(100, 210, 295, 355), box(305, 210, 500, 355), box(100, 365, 295, 510), box(305, 365, 500, 510)];
    const framed = groupImageRegions(photos, [path(90, 200, 510, 520, false, true)], [], PW, PH);
    expect(framed).toEqual([{ seedIdxs: [0, 1, 2, 3], region: box(90, 200, 510, 520), framed: true }]);
  });
});

describe("geometry helpers", () => {
  it("hasInkInside looks past the outer 5% and at pieces of real size", () => {
    const b = box(0, 0, 100, 100);
    expect(hasInkInside(b, [box(50, 50, 60, 60)])).toBe(true);
    expect(hasInkInside(b, [box(0, 0, 4, 100)])).toBe(false);
    expect(hasInkInside(b, [box(50, 10, 51, 90)])).toBe(false);
    expect(hasInkInside(box(0, 0, 0, 10), [box(0, 0, 5, 5)])).toBe(false);
  });
  it("textCoverageRatio is 1 without area and at most 1", () => {
    expect(textCoverageRatio(box(0, 0, 0, 10), [])).toBe(1);
    expect(textCoverageRatio(box(0, 0, 10, 10), [item("a", 0, 0, 10, 10), item("b", 0, 0, 10, 10)])).toBe(1);
    expect(textCoverageRatio(box(0, 0, 10, 10), [item("a", 5, 0, 10, 10)])).toBe(0.5);
  });
});
