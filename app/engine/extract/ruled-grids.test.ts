import { describe, expect, it } from "vitest";
import {
  CAPTION_LABEL_RE,
  captionClamp,
  captionTextRows,
  findRuledGrids,
  findRuledGridsFromSegments,
  findRuleFrames,
  isLabelLikeText,
  isProseRow,
  type BoxedItem,
} from "./ruled-grids";
import { gridPages } from "./grids-fixture.testkit";
import type { Box } from "../shared/geometry";

const item = (str: string, x: number, y: number, w = str.length * 5, h = 10): BoxedItem => ({ str, x, y, w, h });

/** A thin horizontal rule from x0 to x1 at y (0.5 pt thick). */
const hRule = (y: number, x0: number, x1: number): Box => ({ x0, y0: y - 0.25, x1, y1: y + 0.25 });
const vRule = (x: number, y0: number, y1: number): Box => ({ x0: x - 0.25, y0, x1: x + 0.25, y1 });

/** Full lattice: a rule at every y across and at every x down. */
function lattice(ys: number[], xs: number[]): Box[] {
  const x0 = xs[0];
  const x1 = xs[xs.length - 1];
  const y0 = ys[0];
  const y1 = ys[ys.length - 1];
  return [...ys.map((y) => hRule(y, x0, x1)), ...xs.map((x) => vRule(x, y0, y1))];
}

describe("CAPTION_LABEL_RE", () => {
  it.each(["Figure 3", "Fig. 2", "TABLE 1", "Tab. 4", "Abb. 5", "图1", "表2", "  figura 7"])("matches %s", (t) => {
    expect(CAPTION_LABEL_RE.test(t)).toBe(true);
  });
  it.each(["Figures", "Tablet", "Tabelle", "图 1", "表格", "A table"])("does not match %s", (t) => {
    expect(CAPTION_LABEL_RE.test(t)).toBe(false);
  });
});

describe("isLabelLikeText", () => {
  it.each([
    ["0.25", true],
    ["1,000", true],
    ["2019", true],
    ["45%", true],
    ["Q3 2021", true],
    ["Revenue", false],
    ["", false],
    ["—/—", false],
    ["Table 12", false],
    // 30 characters, two thirds digits: long texts need 70%
    ["1234567890abcde1234567890fghij", false],
    ["12345678901234567890123456789a", true],
    // the short-text rule reaches 24 characters, the long one 64
    ["123456789012abcdefghijkl", true],
    ["1234567890123abcdefghijkl", false],
    ["1".repeat(64), true],
    ["1".repeat(65), false],
  ])("%j -> %s", (t, want) => {
    expect(isLabelLikeText(t)).toBe(want);
  });
});

describe("captionTextRows", () => {
  it("joins items of one row without separators and keeps separate rows apart", () => {
    const rows = captionTextRows([
      item("world", 40, 100),
      item("Hello ", 10, 100),
      item("Next", 10, 120),
      item(" ", 5, 140),
    ]);
    expect(rows.map((r) => r.text)).toEqual(["Hello world", "Next"]);
    expect(rows[0]).toMatchObject({ x0: 10, y0: 100, x1: 65, y1: 110 });
  });

  it("starts a new row for an item too far right of the row", () => {
    const rows = captionTextRows([item("a", 10, 100, 5), item("b", 10 + 5 + 31, 100, 5)]);
    expect(rows).toHaveLength(2);
  });
});

describe("isProseRow", () => {
  it.each([
    [{ x0: 0, y0: 0, x1: 310, y1: 10, text: "short" }, true],
    [{ x0: 0, y0: 0, x1: 100, y1: 10, text: "x".repeat(51) }, true],
    [{ x0: 0, y0: 0, x1: 100, y1: 10, text: "Axis label" }, false],
  ])("%j -> %s", (row, want) => {
    expect(isProseRow(row, 600)).toBe(want);
  });
});

describe("captionClamp", () => {
  const fig: Box = { x0: 100, y0: 200, x1: 300, y1: 400 };
  it.each([
    ["row ending 4 pt above", [item("Some text above", 120, 186)], { top: 199, bottom: Infinity }],
    ["caption starting 5 pt below", [item("Figure 1: A plot", 120, 405)], { top: -Infinity, bottom: 407.5 }],
    ["plain row starting 5 pt below", [item("Body text goes on", 120, 405)], { top: -Infinity, bottom: 405 }],
    [
      "rows beyond pad + 3",
      [item("Far above", 120, 180), item("Far below", 120, 410)],
      { top: -Infinity, bottom: Infinity },
    ],
    [
      "rows exactly pad + 3 away",
      [item("Edge above", 120, 181), item("Edge below", 120, 409)],
      { top: -Infinity, bottom: Infinity },
    ],
    ["a row ending 2 pt into the box top", [item("Overlap above", 120, 192)], { top: 205, bottom: Infinity }],
    [
      "a plain row starting 2 pt inside the box bottom",
      [item("Overlap below", 120, 398)],
      { top: -Infinity, bottom: 398 },
    ],
    ["rows beside the box", [item("Left side", 10, 186, 60)], { top: -Infinity, bottom: Infinity }],
  ])("%s", (_name, items, want) => {
    expect(captionClamp(fig, items)).toEqual(want);
  });

  it("widens with a larger pad", () => {
    expect(captionClamp(fig, [item("Far below", 120, 410)], 12).bottom).toBe(410);
  });
});

describe("findRuledGrids", () => {
  it("finds a 3 x 3 table of thin rectangles", () => {
    const grids = findRuledGrids(lattice([100, 120, 140, 160], [50, 83, 116, 150]));
    expect(grids).toHaveLength(1);
    expect(grids[0].rowYs).toHaveLength(4);
    expect(grids[0].colXs).toHaveLength(4);
    expect(grids[0].rect).toEqual({ x0: 50, y0: 100, x1: 150, y1: 160 });
    expect(grids[0].railXs).toBeUndefined();
  });

  it.each([
    ["narrower than 40", lattice([100, 120, 140, 160], [50, 62, 74, 85])],
    ["lower than 20", lattice([100, 105, 110, 115], [50, 83, 116, 150])],
    ["one vertical rule", [hRule(100, 50, 150), hRule(150, 50, 150), vRule(50, 100, 150)]],
    [
      "thick boxes",
      [
        { x0: 0, y0: 0, x1: 100, y1: 5 },
        { x0: 0, y0: 50, x1: 100, y1: 55 },
        { x0: 0, y0: 0, x1: 5, y1: 55 },
        { x0: 95, y0: 0, x1: 100, y1: 55 },
      ],
    ],
    ["nothing", []],
  ])("gives no grid: %s", (_name, boxes) => {
    expect(findRuledGrids(boxes)).toEqual([]);
  });

  it("merges pieces of one rule and returns separate tables top to bottom", () => {
    const lower = lattice([300, 320, 340], [200, 300]);
    const upper = [
      hRule(100, 50, 100),
      hRule(100.5, 100, 150),
      hRule(140, 50, 150),
      vRule(50, 100, 140),
      vRule(150, 100, 140),
    ];
    const grids = findRuledGrids([...lower, ...upper]);
    expect(grids.map((g) => g.rect.y0)).toEqual([100.25, 300]);
    expect(grids[0].rowYs).toEqual([100.25, 140]);
  });
});

describe("findRuledGridsFromSegments", () => {
  it("keeps the drawn rails of a fully ruled table", () => {
    const [g] = findRuledGridsFromSegments(lattice([100, 120, 140, 160], [50, 100, 150]));
    expect(g.rowYs).toEqual([100, 120, 140, 160]);
    expect(g.colXs).toEqual([50, 100, 150]);
    expect(g.railXs).toEqual([50, 100, 150]);
    expect(g.railYs).toEqual([100, 120, 140, 160]);
  });

  it("takes inner rows from the cuts in the vertical rules", () => {
    // header rule at 115, no rules at 130 and 145, but every vertical is drawn cell by cell
    const segs = [hRule(100, 50, 150), hRule(115, 50, 150), hRule(160, 50, 150)];
    for (const x of [50, 100, 150]) {
      for (const [a, b] of [
        [100, 115],
        [115, 130],
        [130, 145],
        [145, 160],
      ])
        segs.push(vRule(x, a, b));
    }
    const [g] = findRuledGridsFromSegments(segs);
    expect(g.rowYs.map(Math.round)).toEqual([100, 115, 130, 145, 160]);
    expect(g.railYs).toEqual([100, 115, 160]);
  });

  it("takes column boundaries from the ends of split horizontal rules", () => {
    // the inner column has no vertical rule, but three rules break there
    const segs = [vRule(50, 100, 160), vRule(150, 100, 160)];
    for (const y of [100, 130, 160]) segs.push(hRule(y, 50, 100), hRule(y, 100, 150));
    const [g] = findRuledGridsFromSegments(segs);
    expect(g.colXs).toEqual([50, 100, 150]);
    expect(g.railXs).toEqual([50, 150]);
  });

  it.each([
    [15, true],
    [30, false],
  ])("a loose rule %d pt above a grid of 14 pt rows is an extra row: %s", (dist, taken) => {
    const segs = lattice([100, 114, 128, 142], [50, 100, 150]);
    segs.push(hRule(100 - dist, 50, 150));
    const [g] = findRuledGridsFromSegments(segs);
    expect(g.rowYs[0]).toBe(taken ? 100 - dist : 100);
    expect(g.railYs?.[0]).toBe(taken ? 100 - dist : 100);
  });

  it("does not take a loose rule that covers too little of the grid's width", () => {
    const segs = lattice([100, 114, 128, 142], [50, 100, 150]);
    segs.push(hRule(85, 50, 100));
    expect(findRuledGridsFromSegments(segs)[0].rowYs[0]).toBe(100);
  });

  it.each([
    ["two horizontal rules", lattice([100, 160], [50, 100, 150])],
    ["no vertical rule", [hRule(100, 50, 150), hRule(120, 50, 150), hRule(140, 50, 150)]],
    ["only two column boundaries", lattice([100, 120, 140], [50, 150])],
  ])("gives no grid: %s", (_name, segs) => {
    expect(findRuledGridsFromSegments(segs)).toEqual([]);
  });

  it("keeps tables side by side apart when their rules lie at one height across a gap", () => {
    // two key/value tables 34 pt apart, ruled between rows, one column rule each
    const table = (x0: number) => [
      vRule(x0 + 95, 100, 160),
      ...[100, 120, 140, 160].flatMap((y) => [hRule(y, x0, x0 + 95), hRule(y, x0 + 95, x0 + 237)]),
    ];
    const grids = findRuledGridsFromSegments([...table(28), ...table(299)]);
    expect(grids.map((g) => [g.rect.x0, g.rect.x1])).toEqual([
      [28, 265],
      [299, 536],
    ]);
  });

  it.each([
    ["below the last rule", [100, 120, 140], [100, 160], [100, 120, 140, 160]],
    ["above the first rule", [120, 140, 160], [100, 160], [100, 120, 140, 160]],
    ["past the last rule by more than three rows", [100, 110, 120], [100, 160], [100, 110, 120]],
  ])("ends the rows where the column rules end %s", (_name, ys, [v0, v1], rowYs) => {
    const segs = [vRule(100, v0, v1), ...ys.flatMap((y) => [hRule(y, 50, 100), hRule(y, 100, 150)])];
    expect(findRuledGridsFromSegments(segs)[0].rowYs.map(Math.round)).toEqual(rowYs);
  });

  it("accepts one vertical rule when the rules' ends give the columns", () => {
    const segs = [vRule(50, 100, 140)];
    for (const y of [100, 120, 140]) segs.push(hRule(y, 50, 100), hRule(y, 100, 150));
    const [g] = findRuledGridsFromSegments(segs);
    expect(g.colXs).toEqual([50, 100, 150]);
  });
});

describe("findRuleFrames", () => {
  /** A rule cut into one piece per column, as cell borders are drawn. */
  const cutRule = (y: number, xs: number[]): Box[] => xs.slice(1).map((x, k) => hRule(y, xs[k], x));

  it.each<[string, Box[], { rowYs: number[]; colXs: number[] }[]]>([
    [
      "three whole rules, the head's two narrower about the same centre",
      [hRule(100, 120, 280), hRule(118, 120, 280), hRule(170, 100, 300)],
      [{ rowYs: [100, 118, 170], colXs: [100, 300] }],
    ],
    [
      "rules cut at the same columns",
      [
        ...cutRule(100, [72, 150, 300, 400]),
        ...cutRule(130, [72, 150, 300, 400]),
        ...cutRule(200, [72, 150, 300, 400]),
      ],
      [{ rowYs: [100, 130, 200], colXs: [72, 150, 300, 400] }],
    ],
    [
      "a table's rules, then rules of another width under it",
      [hRule(100, 72, 400), hRule(130, 72, 400), hRule(200, 72, 400), ...[300, 330, 400].map((y) => hRule(y, 72, 523))],
      [
        { rowYs: [100, 130, 200], colXs: [72, 400] },
        { rowYs: [300, 330, 400], colXs: [72, 523] },
      ],
    ],
    [
      "a wider rule on top of a narrower table's rules, about one centre",
      [hRule(100, 72, 400), hRule(120, 90, 382), hRule(140, 90, 382), hRule(200, 90, 382)],
      [{ rowYs: [100, 120, 140, 200], colXs: [72, 400] }],
    ],
    ["two rules", [hRule(100, 72, 400), hRule(200, 72, 400)], []],
    ["rules of one width set off to one side", [hRule(100, 72, 300), hRule(130, 100, 330), hRule(200, 72, 300)], []],
    [
      "fraction bars side by side, three rows of them",
      [100, 130, 160].flatMap((y) => [hRule(y, 72, 130), hRule(y, 160, 218), hRule(y, 248, 306)]),
      [],
    ],
    ["rules a vertical rule touches", [...lattice([100, 130, 200], [72, 400])], []],
  ])("%s", (_, segs, frames) => {
    expect(findRuleFrames(segs).map((f) => ({ rowYs: f.rowYs, colXs: f.colXs }))).toEqual(frames);
  });
});

describe("grids.pdf", () => {
  it("finds the stroked table of page 1 from its drawn rules", async () => {
    const page = (await gridPages())[0];
    const grids = findRuledGridsFromSegments(page.ruleSegs ?? [], page.width, page.height);
    expect(grids).toHaveLength(1);
    expect(grids[0].rowYs).toEqual([100, 125, 165, 190, 215]);
    expect(grids[0].colXs).toEqual([60, 200, 300, 480]);
    expect(findRuledGrids(page.ruleSegs ?? []).map((g) => g.rect)).toEqual([grids[0].rect]);
  });
});
