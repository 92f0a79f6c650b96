import { describe, expect, it } from "vitest";
import { ops, type OpListBuilder } from "./op-list-builder.testkit";
import { FILL_OPS, PDF_OPS, STROKE_OPS, type Matrix } from "./operator-geometry";
import { MAX_STROKED_SEGMENTS, pageRuleScan, scanRuleSegmentsFromOpList, segmentKey } from "./rule-segments";

const W = 595;
const H = 842;
const scan = (b: OpListBuilder) => scanRuleSegmentsFromOpList(b, PDF_OPS, FILL_OPS, STROKE_OPS, W, H);

describe("segmentKey", () => {
  it.each([
    [{ x0: 10, y0: 20, x1: 110, y1: 20.5 }, "h:41:20:220"],
    [{ x0: 10.26, y0: 20, x1: 10.76, y1: 80 }, "v:21:40:160"],
    [{ x0: 0, y0: 0, x1: 4, y1: 4 }, "h:4:0:8"],
  ])("%o is %s", (box, key) => {
    expect(segmentKey(box)).toBe(key);
  });
});

describe("rules from thin rectangles", () => {
  it.each([
    ["filled", ops().rect(50, 700, 300, 0.5).fill(), true],
    ["stroked", ops().rect(50, 700, 300, 0.5).stroke(), false],
    ["filled and stroked", ops().rect(50, 700, 300, 0.5).op(PDF_OPS.fillStroke), true],
  ])("a %s one is a rule without figure ink", (_, b, filled) => {
    expect(scan(b)).toEqual({
      segs: [{ x0: 50, y0: H - 700.5, x1: 350, y1: H - 700, filled }],
      ink: [],
      checkboxes: [],
    });
  });

  it.each([
    ["too short", ops().rect(50, 700, 9, 0.5).fill()],
    ["too thick", ops().rect(50, 700, 300, 2.6).fill()],
    ["never painted", ops().rect(50, 700, 300, 0.5).op(PDF_OPS.closePath)],
  ])("none when %s", (_, b) => {
    expect(scan(b).segs).toEqual([]);
  });

  it("goes through the CTM and uses each path once", () => {
    const { segs } = scan(ops().transform(1, 0, 0, 1, 100, 0).rect(0, 700, 0.5, 50).fill().fill());
    expect(segs).toEqual([{ x0: 100, y0: H - 750, x1: 100.5, y1: H - 700, filled: true }]);
  });

  it("goes through a form's matrix until the form ends", () => {
    const b = ops()
      .formBegin([2, 0, 0, 1, 100, 500], [0, 0, 400, 20])
      .rect(0, 0, 150, 0.5)
      .fill()
      .formEnd()
      .rect(0, 0, 150, 0.5)
      .fill();
    expect(scan(b).segs).toEqual([
      { x0: 100, y0: H - 500.5, x1: 400, y1: H - 500, filled: true },
      { x0: 0, y0: H - 0.5, x1: 150, y1: H, filled: true },
    ]);
  });
});

describe("rules from stroked lines", () => {
  it("makes a segment of the line width across, centred on the line", () => {
    const { segs, ink } = scan(
      ops()
        .lineWidth(0.5)
        .lines([
          [50, 500],
          [350, 500],
        ])
        .stroke(),
    );
    expect(segs).toEqual([{ x0: 50, y0: H - 500.25, x1: 350, y1: H - 499.75, filled: false, strokeLine: true }]);
    expect(ink).toEqual([]);
  });

  it("marks the sides of closed cells and skips a side already recorded", () => {
    const b = ops()
      .lineWidth(0.5)
      .lines(
        [
          [50, 600],
          [200, 600],
          [200, 570],
          [50, 570],
        ],
        true,
      )
      .stroke()
      .lines(
        [
          [200, 600],
          [350, 600],
          [350, 570],
          [200, 570],
        ],
        true,
      )
      .stroke();
    const { segs, ink } = scan(b);
    expect(segs).toHaveLength(7);
    expect(segs.every((s) => s.strokeLine && s.boxSeg && !s.filled)).toBe(true);
    expect(ink).toEqual([]);
  });

  it("skips a stroked line lying on a filled rule", () => {
    const { segs } = scan(
      ops()
        .rect(50, 500, 300, 0.5)
        .fill()
        .lines([
          [50, 500.25],
          [350, 500.25],
        ])
        .stroke(),
    );
    expect(segs).toEqual([expect.objectContaining({ filled: true })]);
  });

  it.each<[string, number, Matrix, number]>([
    ["a thin line drawn 0.5 thick", 0.2, [1, 0, 0, 1, 0, 0], 0.5],
    ["the width scaled by the CTM", 4, [0.5, 0, 0, 0.5, 0, 0], 2],
  ])("uses %s", (_, width, ctm, thickness) => {
    const [seg] = scan(
      ops()
        .transform(...ctm)
        .lineWidth(width)
        .lines([
          [100, 500],
          [700, 500],
        ])
        .stroke(),
    ).segs;
    expect(seg.y1 - seg.y0).toBeCloseTo(thickness);
  });

  it.each<[string, OpListBuilder]>([
    [
      "lines wider than 2.5",
      ops()
        .lineWidth(3)
        .lines([
          [50, 500],
          [350, 500],
        ])
        .stroke(),
    ],
    [
      "a filled line path",
      ops()
        .lines([
          [50, 500],
          [350, 500],
        ])
        .fill(),
    ],
    [
      "a path with one diagonal piece",
      ops()
        .lines([
          [50, 500],
          [350, 500],
          [400, 550],
        ])
        .stroke(),
    ],
    [
      "a piece under 4 long",
      ops()
        .lines([
          [50, 500],
          [53.5, 500],
        ])
        .stroke(),
    ],
  ])("none for %s", (_, b) => {
    expect(scan(b).segs).toEqual([]);
  });

  it("traces a polyline that strays at most 2 pt off the axes, keeping the straight enough pieces", () => {
    const b = ops()
      .lines([
        [50, 500],
        [200, 500.8],
        [200.5, 600],
        [300, 601.5],
      ])
      .stroke();
    const { segs } = scan(b);
    expect(segs.map((s) => [Math.round(s.x1 - s.x0), Math.round(s.y1 - s.y0)])).toEqual([
      [150, 1],
      [1, 99],
    ]);
  });

  it("ignores a line width that is not a number", () => {
    const { segs } = scan(
      ops()
        .lineWidth(3)
        .op(PDF_OPS.setLineWidth, [NaN])
        .lines([
          [50, 500],
          [350, 500],
        ])
        .stroke(),
    );
    expect(segs).toEqual([]);
  });

  it(`records at most ${MAX_STROKED_SEGMENTS} stroked segments on a page`, () => {
    const b = ops();
    for (let i = 0; i <= MAX_STROKED_SEGMENTS; i++)
      b.lines([
        [10, i * 0.5],
        [20, i * 0.5],
      ]).stroke();
    const { segs } = scan(b);
    expect(segs).toHaveLength(MAX_STROKED_SEGMENTS);
    // the default line width of 1 makes each segment 1 thick
    expect(segs.at(-1)?.y0).toBeCloseTo(H - (MAX_STROKED_SEGMENTS - 1) * 0.5 - 0.5);
  });
});

describe("figure ink", () => {
  it.each<[string, OpListBuilder, number]>([
    ["a curve, whatever its size", ops().circle(100, 100, 1).stroke(), 1],
    [
      "an open polyline",
      ops()
        .lines([
          [50, 400],
          [150, 450],
          [250, 400],
        ])
        .stroke(),
      1,
    ],
    [
      "a filled triangle",
      ops()
        .lines(
          [
            [50, 400],
            [150, 450],
            [250, 400],
          ],
          true,
        )
        .fill(),
      1,
    ],
    ["a narrow tall rectangle", ops().rect(50, 400, 100, 9).fill(), 1],
    [
      "a rectangle 30% of the page wide",
      ops()
        .rect(50, 400, 0.3 * W, 50)
        .fill(),
      0,
    ],
    ["a rectangle 8 high", ops().rect(50, 400, 50, 8).fill(), 0],
    [
      "a small polygon",
      ops()
        .lines(
          [
            [50, 400],
            [54, 408],
            [58, 400],
          ],
          true,
        )
        .fill(),
      0,
    ],
    [
      "a stroked closed box of lines",
      ops()
        .lines(
          [
            [50, 400],
            [150, 400],
            [150, 450],
            [50, 450],
          ],
          true,
        )
        .stroke(),
      0,
    ],
  ])("%s", (_, b, count) => {
    expect(scan(b).ink).toHaveLength(count);
  });

  it("skips a path whose box is not finite and forgets the path before it", () => {
    const b = ops().rect(50, 400, 100, 50).path(["c", 0, 0, 10, 10, 20, 0]).fill();
    expect(scan(b)).toEqual({ segs: [], ink: [], checkboxes: [] });
  });
});

describe("check boxes", () => {
  it.each<[string, OpListBuilder, number]>([
    ["a stroked 8 pt square", ops().rect(100, 700, 8, 8).stroke(), 1],
    ["a stroked 3.5 pt square", ops().rect(100, 700, 3.5, 3.5).stroke(), 1],
    ["a 14 x 11 rectangle", ops().rect(100, 700, 14, 11).stroke(), 1],
    [
      "a square of four stroked lines",
      ops()
        .lines(
          [
            [100, 700],
            [108, 700],
            [108, 708],
            [100, 708],
          ],
          true,
        )
        .stroke(),
      1,
    ],
    ["a 15 pt square", ops().rect(100, 700, 15, 15).stroke(), 0],
    ["a 3 pt square", ops().rect(100, 700, 3, 3).stroke(), 0],
    ["a 10 x 6 rectangle", ops().rect(100, 700, 10, 6).stroke(), 0],
    ["a filled square", ops().rect(100, 700, 8, 8).fill(), 0],
    [
      "an open three-sided square",
      ops()
        .lines([
          [100, 700],
          [108, 700],
          [108, 708],
          [100, 708],
        ])
        .stroke(),
      0,
    ],
    ["two rectangles", ops().path(["re", 100, 700, 8, 8], ["re", 101, 701, 6, 6]).stroke(), 0],
    ["a stroked circle", ops().circle(104, 704, 4).stroke(), 0],
  ])("%s", (_, b, count) => {
    expect(scan(b).checkboxes).toHaveLength(count);
  });

  it("records a square drawn twice once, in page space", () => {
    const { checkboxes } = scan(ops().rect(100, 700, 8, 8).stroke().rect(100, 700, 8, 8).op(PDF_OPS.fillStroke));
    expect(checkboxes).toEqual([{ x0: 100, y0: H - 708, x1: 108, y1: H - 700 }]);
  });
});

describe("pageRuleScan", () => {
  const list = ops().rect(50, 700, 300, 0.5).fill().rect(50, 600, 300, 0.5).op(PDF_OPS.shadingFill);
  const once = pageRuleScan(list, PDF_OPS, FILL_OPS, STROKE_OPS, W, H);
  const shadings = new Set([...FILL_OPS, PDF_OPS.shadingFill]);

  it.each([
    ["the same arguments", PDF_OPS, FILL_OPS, W, true],
    ["codes of the same numbers", { ...PDF_OPS }, FILL_OPS, W, true],
    ["other fills", PDF_OPS, shadings, W, false],
    ["another page width", PDF_OPS, FILL_OPS, W + 1, false],
  ])("answers the walk it made for %s: %s", (_, codes, fills, width, same) => {
    const again = pageRuleScan(list, codes, fills, STROKE_OPS, width, H);
    expect(again === once).toBe(same);
    expect(again).toEqual(scanRuleSegmentsFromOpList(list, codes, fills, STROKE_OPS, width, H));
  });
});
