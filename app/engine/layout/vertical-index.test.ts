import { describe, expect, it } from "vitest";
import { positionsMeeting, verticalIndex } from "./vertical-index";

/** Spans of every length from every start, reversed and unplaced ones among them. */
function spans(): Array<[number, number]> {
  const out: Array<[number, number]> = [];
  for (let top = -3; top <= 12; top += 1.5) for (let len = -2; len <= 9; len += 2.5) out.push([top, top + len]);
  out.push([NaN, 4], [2, NaN]);
  return out;
}

describe("records by vertical extent", () => {
  const list = spans();
  const index = verticalIndex(
    list,
    ([top]) => top,
    ([, bottom]) => bottom,
  );
  it.each([
    [0, 5],
    [4, 4],
    [7.5, 9],
    [-10, -5],
    [20, 30],
    [6, 2],
  ])("range [%d, %d]: every record meeting it, and every unplaced one, in list order", (y0, y1) => {
    const direct = list.flatMap(([top, bottom], i) =>
      !(Number.isFinite(top) && !Number.isNaN(bottom)) || (top <= y1 && bottom >= y0) ? [i] : [],
    );
    expect(positionsMeeting(index, y0, y1)).toEqual(direct);
  });
});
