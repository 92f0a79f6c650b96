import { describe, expect, it } from "vitest";
import { buildTextItems } from "./text-items";

// Page 842 pt high at scale 1: the viewport flips y.
const VT = [1, 0, 0, -1, 0, 842] as const;
const run = (str: string, transform: number[], width = 0, fontName = "f1") => ({ str, transform, width, fontName });

describe("buildTextItems", () => {
  it("places a 12 pt run by its top and keeps its font id", () => {
    const { items, fontNames } = buildTextItems([run("Hello", [12, 0, 0, 12, 72, 742], 30)], VT);
    expect(items).toEqual([{ str: "Hello", x: 72, y: 88, w: 30, h: 12, fontSize: 12 }]);
    expect(fontNames).toEqual(["f1"]);
  });

  it("estimates the width of a run reported without one", () => {
    expect(buildTextItems([run("abcd", [10, 0, 0, 10, 0, 0])], VT).items[0].w).toBe(20);
  });

  it.each([
    ["upwards", [0, 12, -12, 0, 540, 300], {}],
    ["downwards", [0, -12, 12, 0, 540, 300], { downward: true }],
  ])("keeps runs that read %s apart, by their origin point and with their direction", (_, transform, dir) => {
    const out = buildTextItems([run("Side", transform, 40)], VT);
    expect(out.items).toEqual([]);
    expect(out.verticalItems).toEqual([{ str: "Side", x: 540, y: 542, w: 40, h: 12, fontSize: 12, ...dir }]);
  });

  it("drops the library's empty line-start entries and marked-content markers", () => {
    const out = buildTextItems(
      [run("", [1, 0, 0, 1, 0, 0]), { type: "beginMarkedContent" }, run("x", [0, 0, 0, 0, 5, 5])],
      VT,
    );
    expect(out.items).toEqual([{ str: "x", x: 5, y: 827, w: 5, h: 10, fontSize: 10 }]);
  });

  it("sets right the brackets the library reversed in a right-to-left run, and only there", () => {
    const at = (str: string, dir: string) => ({ ...run(str, [12, 0, 0, 12, 72, 742], 30), dir });
    const out = buildTextItems([at(")6 نقاط(", "rtl"), at("f(x) = (a)", "ltr"), at("(1", "ltr")], VT);
    expect(out.items.map((it) => it.str)).toEqual(["(6 نقاط)", "f(x) = (a)", "(1"]);
  });
});
