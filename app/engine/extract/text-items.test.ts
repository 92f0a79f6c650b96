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

  it.each([
    ["a mirrored glyph lies left of its origin", "E", 6, 94],
    ["a mirrored run with the upright text the library merged into it starts at its origin", "E TeX here", 40, 100],
  ])("%s", (_, str, width, x) => {
    expect(buildTextItems([run(str, [-10, 0, 0, 10, 100, 742], width)], VT).items[0].x).toBe(x);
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

  describe("accents set over the next letter", () => {
    // 10 pt runs: the accent ends its run at 70; the letter's run starts under it, 5 pt back.
    const at = (str: string, x: number, width: number, y = 700, size = 10) => run(str, [size, 0, 0, size, x, y], width);
    const built = (entries: unknown[]) => buildTextItems(entries, VT);

    it.each([
      ["a diaeresis over a letter", [at("k\u00A8", 60, 10), at("ummern", 65, 30)], ["k", "\u00FCmmern"]],
      ["an acute over a capital", [at("B\u00B4", 60, 10), at("ezier", 64, 25)], ["B", "\u00E9zier"]],
      ["an accent that is a run of its own", [at("\u00A8", 65, 5), at("a", 65, 5)], ["\u00E4"]],
      ["a diaeresis the next run does not start under", [at("k\u00A8", 60, 10), at("u", 70, 5)], ["k\u00A8", "u"]],
      ["a backquote before code on its own", [at("`", 60, 5), at("cmd", 66, 15)], ["`", "cmd"]],
      [
        "a math accent given as the combining mark, a blank run after it",
        [at("\u0302", 65, 5), at(" ", 60, 4), at("xy", 64.5, 10)],
        [" ", "x\u0302y"],
      ],
      // TeX raises an accent over a capital by the capital's height above the x-height.
      ["an acute raised over a capital", [at("\u00B4", 65, 4, 703), at("Etudes", 64, 30)], ["\u00C9tudes"]],
      [
        "an acute raised more than a capital's height",
        [at("\u00B4", 65, 4, 705), at("Etudes", 64, 30)],
        ["\u00B4", "Etudes"],
      ],
      ["a wide tilde over three letters", [at("\u02DC", 65, 14), at("xyz", 64, 16)], ["x\u0303yz"]],
      ["a wide tilde reaching past the letters", [at("\u02DC", 65, 14), at("x", 64, 6)], ["\u02DC", "x"]],
      [
        "an accent over a run on another line",
        [at("k\u00A8", 60, 10), at("ummern", 65, 30, 680)],
        ["k\u00A8", "ummern"],
      ],
    ])("%s", (_name, entries, strs) => {
      const out = built(entries);
      expect(out.items.map((it) => it.str)).toEqual(strs);
      expect(out.fontNames).toHaveLength(strs.length);
    });
  });

  describe("blank runs as word breaks", () => {
    // 10 pt runs on the baseline y = 700: "and" ends at 70, the next run starts 1.5 pt on.
    const at = (str: string, x: number, width: number, y = 700, size = 10) => run(str, [size, 0, 0, size, x, y], width);
    const strs = (entries: unknown[]) => buildTextItems(entries, VT).items.map((it) => it.str);

    it.each([
      ["a narrow blank run between them", [at("and", 50, 20), at(" ", 70, 1.5), at("paragraph", 71.5, 45)], "and "],
      [
        "a blank run of no width, a move of the text position",
        [at("[", 50, 20), at(" ", 70, 0.001), at("2", 70, 5)],
        "[",
      ],
      ["a blank run as narrow as an italic correction", [at("f", 50, 20), at(" ", 70, 1.1), at("(x)", 71.1, 10)], "f"],
      ["a blank run before a comma", [at("\\foo", 50, 20), at(" ", 70, 1.6), at(", and", 71.6, 20)], "\\foo"],
      ["a blank run after a slash", [at("text/", 50, 20), at(" ", 70, 1.6), at("math", 71.6, 20)], "text/"],
      ["a blank run before a slash", [at("text", 50, 20), at(" ", 70, 1.6), at("/math", 71.6, 20)], "text"],
      ["a blank run on another baseline", [at("and", 50, 20), at(" ", 70, 1.5, 690), at("paragraph", 71.5, 45)], "and"],
      [
        "a gap a space at its own size, but not at the larger next run's",
        [at("your", 50, 20), at(" ", 70, 1.75), at("REPO/.git", 71.75, 50, 700, 11)],
        "your ",
      ],
      [
        "a gap a space at a lowered script's size, whatever the next run's",
        [at("0", 50, 4, 698.5, 7), at(" ", 54, 1.4, 698.5, 7), at("and", 55.4, 20)],
        "0",
      ],
      ["a gap that reads as a space already", [at("and", 50, 20), at(" ", 70, 3), at("paragraph", 73, 45)], "and"],
      ["a blank run between Han characters", [at("汉字", 50, 20), at(" ", 70, 1.5), at("中文", 71.5, 20)], "汉字"],
      ["a blank run between Hebrew words", [at("שלום", 50, 20), at(" ", 70, 1.5), at("עולם", 71.5, 20)], "שלום"],
    ])("gives the first of two runs with %s the text it needs", (_name, entries, first) => {
      expect(strs(entries)[0]).toBe(first);
    });
  });
});
