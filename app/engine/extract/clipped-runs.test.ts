import { describe, expect, it } from "vitest";
import { scanClippedTextRunsFromOpList } from "./clipped-runs";
import { ops, type OpListBuilder } from "./op-list-builder.testkit";
import { PDF_OPS } from "./operator-geometry";

const W = 595;
const H = 842;
const FLIP = [1, 0, 0, -1, 0, H] as const;
const scan = (b: OpListBuilder) => scanClippedTextRunsFromOpList(b, PDF_OPS, FLIP, W, H);

/** A form 200 x 20 placed at (300, 600) of user space, drawing "Hidden" at (x, y) of its own space. */
function form(
  x: number,
  y: number,
  glyphs: Parameters<OpListBuilder["text"]>[3] = "Hidden",
  bbox: [number, number, number, number] | null = [0, 0, 200, 20],
) {
  return ops().save().formBegin([1, 0, 0, 1, 300, 600], bbox).text(x, y, 10, glyphs).formEnd().restore();
}

describe("scanClippedTextRunsFromOpList", () => {
  it("records text a form draws far from its box, up to the last glyph's origin", () => {
    // page origin of the run: (300 - 250, 842 - (600 - 200)) = (50, 442); glyphs advance 5 pt each
    expect(scan(form(-250, -200))).toEqual([{ rect: [50, 432, 25, 10], str: "Hidden" }]);
  });

  it("makes runs of white space one space and trims the text; spaces do not widen the run", () => {
    const glyphs = [" ", "a", " ", " ", "b", " "].map((unicode) => ({ unicode }));
    expect(scan(form(-250, -200, glyphs))).toEqual([{ rect: [55, 432, 15, 10], str: "a b" }]);
  });

  it("moves TJ adjustments with the text position", () => {
    const [run] = scan(form(-250, -200, [{ unicode: "a" }, -1000, { unicode: "b" }]));
    expect(run.rect[2]).toBe(15);
  });

  it.each<[string, OpListBuilder]>([
    ["inside its form's box", form(5, 5)],
    ["within 1 pt of the box", form(-26, 5)],
    ["off the page", form(1000, 0)],
    ["outside any form", ops().text(50, 300, 10, "Plain")],
    [
      "after its form has ended",
      ops().formBegin([1, 0, 0, 1, 300, 600], [0, 0, 200, 20]).formEnd().text(50, 300, 10, "Later"),
    ],
    ["in a form without a box", form(-250, -200, "Hidden", null)],
    ["of only spaces", form(-250, -200, " ")],
  ])("records nothing for text %s", (_, b) => {
    expect(scan(b)).toEqual([]);
  });

  it.each([
    [0.85, 1],
    [0.9, 0],
  ])("with a form box covering %s of the page records %s runs", (share, count) => {
    expect(
      scan(
        ops()
          .formBegin(null, [0, 0, W, share * H])
          .text(10, 0.95 * H, 10, "Top"),
      ),
    ).toHaveLength(count);
  });

  it("clips with the intersection of nested forms; disjoint boxes clip to nothing", () => {
    const nested = (inner: [number, number, number, number]) =>
      ops()
        .formBegin([1, 0, 0, 1, 300, 600], [0, 0, 200, 20])
        .formBegin(null, inner)
        .text(-250, -200, 10, "Deep")
        .formEnd()
        .formEnd();
    expect(scan(nested([100, 0, 300, 20]))).toHaveLength(1);
    expect(scan(nested([500, 500, 600, 600]))).toEqual([]);
  });

  it("keeps the form's clip across a save and restore inside it, and restores the page clip after", () => {
    const b = ops()
      .formBegin([1, 0, 0, 1, 300, 600], [0, 0, 200, 20])
      .save()
      .restore()
      .text(-250, -200, 10, "In")
      .formEnd()
      .text(50, 300, 10, "Out");
    expect(scan(b).map((r) => r.str)).toEqual(["In"]);
  });

  it("takes the form matrix into the box and the text", () => {
    // scaled by 2: the box spans (300..700, 600..640) of user space, the text starts at (100, 200)
    const b = ops().formBegin([2, 0, 0, 2, 300, 600], [0, 0, 200, 20]).text(-100, -200, 5, "Big").formEnd();
    expect(scan(b)).toEqual([{ rect: [100, 632, 10, 10], str: "Big" }]);
  });

  it("skips vertical glyphs", () => {
    const b = ops()
      .formBegin([1, 0, 0, 1, 300, 600], [0, 0, 200, 20])
      .transform(0, 1, -1, 0, 0, 0)
      .text(-250, -200, 10, "Up")
      .formEnd();
    expect(scan(b)).toEqual([]);
  });
});
