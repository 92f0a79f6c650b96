import { describe, expect, it } from "vitest";
import { applyCheckboxSynthesis } from "./check-boxes";
import type { CheckboxBox, TextItem } from "./types";
import { item } from "./records.testkit";

/** An 8 pt box with its top left at (100, 100). */
const BOX: CheckboxBox = { x0: 100, y0: 100, x1: 108, y1: 108 };

/** An item whose centre is the box's centre. */
const centred = (str: string) => item(str, 102, 100, 8);

function run(items: TextItem[], boxes: CheckboxBox[] = [BOX]): TextItem[] {
  applyCheckboxSynthesis(items, boxes);
  return items;
}

describe("marks inside a box", () => {
  it.each([
    ["✓", "☑"],
    ["✔", "☑"],
    ["x", "☒"],
    ["X", "☒"],
    ["✗", "☒"],
    ["✕", "☒"],
    ["×", "☒"],
    [" x ", "☒"],
  ])("%j becomes %s, and no box item is added", (mark, expected) => {
    expect(run([centred(mark), item("Label", 113, 100, 8)]).map((i) => i.str)).toEqual([expected, "Label"]);
  });

  it("takes a centre within the tolerance as inside", () => {
    // tolerance max(1.5, 0.25 x 8) = 2: the centre 1.9 pt right of the box still counts
    expect(run([item("x", 107.9, 100, 8)])[0].str).toBe("☒");
    expect(run([item("x", 108.1, 100, 8)])[0].str).toBe("x");
  });

  it("lets a later mark replace an earlier one", () => {
    expect(run([centred("x"), centred("✓")]).map((i) => i.str)).toEqual(["x", "☑"]);
  });

  it.each([
    ["two letters", [centred("ab"), item("Label", 113, 100, 8)]],
    ["a mark beside other text", [centred("x"), centred("o"), item("Label", 113, 100, 8)]],
  ])("leaves a box holding %s alone", (_, items) => {
    const before = items.map((i) => ({ ...i }));
    expect(run(items)).toEqual(before);
  });

  it("does not count blank items as text inside", () => {
    expect(run([centred("  "), centred("x")]).map((i) => i.str)).toEqual(["  ", "☒"]);
  });
});

describe("empty boxes with a label", () => {
  it("get a ☐ item at the box's left edge, on the label's top, with its size", () => {
    const label = item("Yes", 113, 99, 9);
    expect(run([label]).at(-1)).toEqual({ str: "☐", x: 100, y: 99, w: 8, h: 9, fontSize: 9 });
  });

  it.each([
    ["5 pt to the right", true, item("Yes", 113, 100, 8)],
    ["5 pt to the left", true, item("Yes", 83, 100, 8, { w: 12 })],
    ["overlapping the box sideways", true, item("Yes", 105, 100, 8)],
    ["2.5 box widths away", true, item("Yes", 128, 100, 8)],
    ["further than 2.5 box widths", false, item("Yes", 128.5, 100, 8)],
    ["half its height off the box's line", true, item("Yes", 113, 104, 8)],
    ["more than half off the box's line", false, item("Yes", 113, 104.5, 8)],
  ])("a label %s: added %s", (_, added, label) => {
    expect(run([label]).length).toBe(added ? 2 : 1);
  });

  it.each([
    ["a small box reaches 14 pt", { x0: 100, y0: 100, x1: 104, y1: 104 }, 118, 118.5],
    ["a wide box reaches 2.5 widths", { x0: 100, y0: 100, x1: 112, y1: 108 }, 142, 142.5],
  ])("%s", (_, box, inside, beyond) => {
    expect(run([item("Yes", inside, 100, 8)], [box])).toHaveLength(2);
    expect(run([item("Yes", beyond, 100, 8)], [box])).toHaveLength(1);
  });

  it("take the nearest label, the first one on a tie", () => {
    const far = item("Far", 120, 97, 10);
    const near = item("Near", 112, 99, 9);
    expect(run([far, near]).at(-1)).toMatchObject({ y: 99, fontSize: 9 });
    const twin = item("Twin", 112, 98, 9);
    expect(run([near, twin]).at(-1)).toMatchObject({ y: 99 });
  });

  it("fall back to the box height for a label without a font size", () => {
    const label = { ...item("Yes", 113, 100, 8, { h: 9 }), fontSize: 0 };
    expect(run([label]).at(-1)).toMatchObject({ h: 9, fontSize: 8 });
  });

  it("are appended after every box is done, in box order", () => {
    const second: CheckboxBox = { x0: 100, y0: 200, x1: 108, y1: 208 };
    const items = run([item("One", 113, 100, 8), item("Two", 113, 200, 8)], [BOX, second]);
    expect(items.map((i) => [i.str, i.y])).toEqual([
      ["One", 100],
      ["Two", 200],
      ["☐", 100],
      ["☐", 200],
    ]);
  });
});

it("does nothing for an empty box without a label, or without boxes", () => {
  expect(run([])).toEqual([]);
  expect(run([item("Yes", 113, 100, 8)], [])).toHaveLength(1);
});
