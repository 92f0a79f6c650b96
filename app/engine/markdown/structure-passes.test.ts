import { describe, expect, it } from "vitest";
import type { BulletMark } from "../extract/types";
import { item, page } from "../layout/layout-records.testkit";
import { entry, itemsLine, stack, textLine } from "./markdown-records.testkit";
import { isQuotationText } from "./quotations";
import {
  markNumberedListings,
  joinMultiLineFormulas,
  markNumberedRuns,
  markOutdentedHeadingLists,
  markVectorBullets,
} from "./structure-passes";
import type { ClassifiedLine } from "./types";

const texts = (lines: ClassifiedLine[]): string[] => lines.map((c) => c.l.text);
const kinds = (lines: ClassifiedLine[]): string[] => lines.map((c) => c.kind);

describe("markNumberedRuns", () => {
  const run = (labels: string[]): ClassifiedLine[] => stack(labels, 50, 100).map((l) => entry(l));

  it("makes five lines numbered in sequence a list, keeping their numbers", () => {
    const lines = run(["2 Collect", "3) Sort", "4. Count", "5 Report", "6 Archive"]);
    markNumberedRuns(lines);
    expect(kinds(lines)).toEqual(Array(5).fill("list"));
    expect(texts(lines)).toEqual(["2. Collect", "3. Sort", "4. Count", "5. Report", "6. Archive"]);
  });

  it.each([
    ["four lines", ["1 One", "2 Two", "3 Three", "4 Four"]],
    ["a line going on in lower case", ["1 One", "2 Two", "3. and then", "4 Four", "5 Five"]],
    ["a gap in the sequence", ["1 One", "2 Two", "4 Four", "5 Five", "6 Six"]],
  ])("leaves %s alone", (_name, labels) => {
    const lines = run(labels);
    markNumberedRuns(lines);
    expect(kinds(lines)).toEqual(Array(labels.length).fill("body"));
  });
});

describe("markVectorBullets", () => {
  const bullets = (ys: number[]): BulletMark[] => ys.map((cy) => ({ cx: 53, cy, w: 4, h: 4 }));
  const mark = (cx: number, cy: number, side = 4): BulletMark => ({ cx, cy, w: side, h: side });

  it("makes the lines beside three drawn bullets list items, with their wrapped lines", () => {
    const ls = [
      textLine("First point", 62, 100),
      textLine("Second point that wraps", 62, 130),
      textLine("onto a second line", 62, 143),
      textLine("Third point", 62, 170),
    ];
    const lines = ls.map((l) => entry(l));
    markVectorBullets(lines, [page([], { bulletMarks: bullets([105, 135, 175]) })]);
    expect(texts(lines)).toEqual(["First point", "Second point that wraps onto a second line", "Third point"]);
    expect(kinds(lines)).toEqual(["list", "list", "list"]);
  });

  it("works each page of a document on its own lines", () => {
    const onPage = (n: number) =>
      [
        textLine("First point", 62, 100, 10, { page: n }),
        textLine("Second point that wraps", 62, 130, 10, { page: n }),
        textLine("onto a second line", 62, 143, 10, { page: n }),
        textLine("Third point", 62, 170, 10, { page: n }),
      ].map((l) => entry(l));
    const lines = [...onPage(1), ...onPage(2)];
    const marks = { bulletMarks: bullets([105, 135, 175]) };
    markVectorBullets(lines, [page([], { index: 1, ...marks }), page([], { index: 2, ...marks })]);
    expect(lines.map((c) => [c.l.page, c.kind, c.l.text.split(" ")[0]])).toEqual([
      [1, "list", "First"],
      [1, "list", "Second"],
      [1, "list", "Third"],
      [2, "list", "First"],
      [2, "list", "Second"],
      [2, "list", "Third"],
    ]);
  });

  it("makes a tightly set list of items, one bullet a line, list items", () => {
    const lines = stack(["Rinse the meters", "Upload the photographs", "Hand in the crates"], 62, 100, 11).map((l) =>
      entry(l),
    );
    markVectorBullets(lines, [page([], { bulletMarks: bullets([105, 116, 127]) })]);
    expect(kinds(lines)).toEqual(["list", "list", "list"]);
    expect(texts(lines)).toEqual(["Rinse the meters", "Upload the photographs", "Hand in the crates"]);
  });

  // a list of three with a deeper level of two items: nested between its items, or after its last
  // (two marks of one size set into the list's text are items of their own)
  it.each<[string, number[], string[]]>([
    ["inside the list's span", [150, 162], ["list", "list", "list", "list", "list"]],
    ["below the list", [195, 210], ["list", "list", "list", "list", "list"]],
  ])("reads a column of two deeper bullets %s", (_name, deep, want) => {
    const top = [105, 135, 175].map((cy, k) =>
      textLine(["Sampling gear", "Sediment corer", "Cool box"][k], 62, cy - 5),
    );
    const sub = deep.map((cy, k) => textLine(["Spare liners", "Cap seals"][k], 82, cy - 5));
    const lines = [...top, ...sub].sort((a, b) => a.yTop - b.yTop).map((l) => entry(l));
    const marks = [...bullets([105, 135, 175]), ...deep.map((cy) => ({ cx: 73, cy, w: 4, h: 4 }))];
    markVectorBullets(lines, [page([], { bulletMarks: marks })]);
    expect(lines.map((c) => [c.l.text, c.kind])).toEqual(
      [...top, ...sub].sort((a, b) => a.yTop - b.yTop).map((l, k) => [l.text, want[k]]),
    );
  });

  // a paragraph line at 50, then two items at 62 whose marks stand at 55 (or in the margin at 40)
  it.each<[string, BulletMark[], string[]]>([
    ["two marks of one size in the text's column", [mark(55, 135), mark(55, 165)], ["body", "list", "list"]],
    ["two marks of different sizes", [mark(55, 135), mark(55, 165, 2.5)], ["body", "body", "body"]],
    ["two marks left of the paragraph", [mark(40, 135), mark(40, 165)], ["body", "body", "body"]],
  ])("reads %s", (_name, marks, want) => {
    const lines = [textLine("The crew agreed on two changes:", 50, 100), ...stack(["Rinse", "Weigh"], 62, 130, 30)];
    const entries = lines.map((l) => entry(l));
    markVectorBullets(entries, [page([], { bulletMarks: marks })]);
    expect(kinds(entries)).toEqual(want);
  });

  it("takes no circled number for a bullet", () => {
    const lines = ["First point", "Second point", "Third point"].map((t, k) => entry(textLine(t, 62, 100 + 30 * k)));
    const digits = [105, 135, 165].map((cy, k) => item(String(k + 1), 51, cy - 5, 10));
    markVectorBullets(lines, [page(digits, { bulletMarks: bullets([105, 135, 165]) })]);
    expect(kinds(lines)).toEqual(["body", "body", "body"]);
  });

  it("makes a tight list whose short items start in lower case, beside a wider paragraph, list items", () => {
    const lines = [
      textLine("Two readings were taken over the whole basin during the spring tides:", 50, 80, 12),
      ...stack(["the depth at the mouth", "the width of the basin"], 62, 100, 16.5, 12),
    ].map((l) => entry(l));
    markVectorBullets(lines, [page([], { bulletMarks: [mark(55, 106), mark(55, 122.5)] })]);
    expect(kinds(lines)).toEqual(["body", "list", "list"]);
  });

  it("leaves a dense block with a bullet on every line alone", () => {
    const lines = stack(["a one", "b two", "c three", "d four"], 62, 100, 11).map((l) => entry(l));
    markVectorBullets(lines, [page([], { bulletMarks: bullets([105, 116, 127, 138]) })]);
    expect(kinds(lines)).toEqual(Array(4).fill("body"));
  });

  it("leaves the whole column alone when one item runs over eight lines", () => {
    const long = stack(
      Array.from({ length: 9 }, (_, k) => `line ${k}`),
      62,
      130,
      13,
    );
    const lines = [textLine("First", 62, 100), ...long, textLine("Third", 62, 260)].map((l) => entry(l));
    markVectorBullets(lines, [page([], { bulletMarks: bullets([105, 135, 265]) })]);
    expect(kinds(lines).every((k) => k === "body")).toBe(true);
  });
});

describe("markNumberedListings", () => {
  // A listing line: its small number right-aligned at x = 73, then its code (or comment) at 85.
  const row = (n: number, code: string | undefined, kind: "code" | "body", y: number): ClassifiedLine => {
    const num = item(String(n), 73 - 3.5 * String(n).length, y, 7);
    return entry(itemsLine(code === undefined ? [num] : [num, item(code, 85, y, 9.5)]), kind);
  };
  const kotex: ClassifiedLine[] = [
    row(1, "\\documentclass{article}", "code", 100),
    row(2, undefined, "body", 111),
    row(3, "\\usepackage{kotex}", "code", 122),
    row(4, undefined, "body", 133),
    row(5, undefined, "body", 144),
    row(6, "처음 문서를 작성합니다.", "body", 155),
    row(7, "\\end{document}", "code", 166),
  ];
  const broken: ClassifiedLine[] = [
    row(1, "\\documentclass{article}", "code", 100),
    row(2, undefined, "body", 111),
    row(3, "\\usepackage{kotex}", "code", 122),
    row(5, "처음 문서를 작성합니다.", "body", 133),
    row(6, undefined, "body", 144),
  ];

  it.each<[string, ClassifiedLine[], string[]]>([
    [
      "its empty lines join a numbered listing; a line of text in it stays text",
      kotex,
      ["code", "code", "code", "code", "code", "body", "code"],
    ],
    ["a break in the count ends the listing", broken, ["code", "code", "code", "body", "body"]],
    [
      "numbered lines that are mostly text stay text",
      [row(1, "First step", "body", 100), row(2, "x = 1;", "code", 111), row(3, "Second step", "body", 122)],
      ["body", "code", "body"],
    ],
  ])("%s", (_n, lines, expected) => {
    markNumberedListings(lines);
    expect(kinds(lines)).toEqual(expected);
  });
});

describe("markOutdentedHeadingLists", () => {
  it.each<[string, boolean, string[]]>([
    ["short indented chunks are list items", false, ["heading", "list", "list"]],
    ["the lines a title page sets under its title stay text", true, ["heading", "body", "body"]],
  ])("under an outdented heading, %s", (_n, underTitle, expected) => {
    const lines = [
      entry(textLine("Services", 50, 100, 12), "heading"),
      entry(textLine("Cleaning of the rooms", 70, 120)),
      entry(textLine("Laundry on request", 70, 140)),
    ];
    markOutdentedHeadingLists(lines, 10, new Set(underTitle ? lines.slice(1).map((e) => e.l) : []));
    expect(kinds(lines)).toEqual(expected);
  });

  it("leaves a page of more than 16 lines alone", () => {
    const lines = [
      entry(textLine("Services", 50, 100, 12), "heading"),
      ...stack(
        Array.from({ length: 16 }, (_, k) => `Item ${k}`),
        70,
        120,
        20,
      ).map((l) => entry(l)),
    ];
    markOutdentedHeadingLists(lines, 10);
    expect(
      kinds(lines)
        .slice(1)
        .every((k) => k === "body"),
    ).toBe(true);
  });
});

describe("joinMultiLineFormulas", () => {
  it("joins a fraction set on three lines into one formula line", () => {
    const num = itemsLine([item("a + b", 90, 100, 10)]);
    const main = itemsLine([item("y =", 60, 108, 10), item("———", 90, 108, 10)]);
    const den = itemsLine([item("2", 100, 116, 10)]);
    const lines = [entry(num), entry(main), entry(den)];
    joinMultiLineFormulas(lines);
    expect(lines).toHaveLength(1);
    expect(lines[0].kind).toBe("formula");
    expect(lines[0].l.mathText).toContain("\\frac{a + b}{2}");
  });

  it("wraps the denominator in a root when a root sign stands on the main line", () => {
    const num = itemsLine([item("1", 100, 100, 10)]);
    const main = itemsLine([item("f =", 60, 108, 10), item("√", 88, 108, 10), item("——", 95, 108, 10)]);
    const den = itemsLine([item("2π", 98, 116, 10)]);
    const lines = [entry(num), entry(main), entry(den)];
    joinMultiLineFormulas(lines);
    expect(lines[0].l.mathText).toContain("\\frac{1}{\\sqrt{2π}}");
  });

  it("writes a script set on the line above as a script, its braces unescaped", () => {
    const above = itemsLine([item("n", 100, 100, 10)]);
    const main = itemsLine([item("E =", 60, 108, 10), item("∑", 96, 108, 10), item("x", 110, 108, 10)]);
    const lines = [entry(above), entry(main)];
    joinMultiLineFormulas(lines);
    expect(lines[0].l.mathText).toContain("^{n}");
    expect(lines[0].l.mathText).not.toContain("\\{");
  });

  it.each([
    ["∑", "∑"],
    ["∑ with a variation selector", "∑\uFE01"],
  ])(
    "takes TeX's display operators (%s), set in the row above, as the main line's, with their limits",
    (_name, sum) => {
      // The residue theorem as pdfTeX sets it: the integral and sum signs hang from their tops, so
      // they stand in the numerator's row; the sum's lower limit holds an equals sign.
      const at = (str: string, x: number, y: number, w: number, fs = 11.24) => item(str, x, y, fs, { w });
      const lines = [
        entry(
          itemsLine([
            at("1", 230.3, 453.7, 6),
            at("∫", 245.1, 444.2, 7.2),
            at(sum, 277, 449.9, 15.9),
            at("m", 281.2, 451.4, 6.8, 7.49),
          ]),
          "formula",
        ),
        entry(itemsLine([at("f", 258.1, 462.1, 3.5), at("=", 267, 462.1, 7.9), at("n(γ; k)", 294.2, 462.1, 30)])),
        entry(itemsLine([at("2πi", 223.9, 470.4, 17.2)])),
        entry(itemsLine([at("γ", 252.3, 478.4, 4.2, 7.49), at("k=1", 277.9, 479.1, 14.2, 7.49)]), "formula"),
      ];
      joinMultiLineFormulas(lines);
      expect(lines).toHaveLength(1);
      expect(lines[0].l.mathText).toBe(`\\frac{1}{2πi} ∫ _{γ} f = ${sum} _{k=1}^{m} n(γ; k)`);
    },
  );

  it("gives an operator one pair of limits when a limit comes in pieces far apart", () => {
    const at = (str: string, x: number, y: number, w: number, fs = 10) => item(str, x, y, fs, { w });
    const lines = [
      entry(itemsLine([at("S =", 60, 108, 20), at("∫", 90, 100, 24), at("f", 120, 108, 6)]), "formula"),
      entry(itemsLine([at("a", 90, 120, 4, 7), at("b", 108, 120, 4, 7)])),
    ];
    joinMultiLineFormulas(lines);
    expect(lines).toHaveLength(1);
    expect(lines[0].l.mathText).toBe("S = ∫ _{a b} f");
  });

  it("keeps a full-size equation line of small digits out of the formula above it", () => {
    const at = (str: string, x: number, y: number, fs = 10) => item(str, x, y, fs, { w: 6 });
    const first = itemsLine([at("=", 60, 100), at("x", 70, 100), at("+", 80, 100), at("1", 90, 100)]);
    const second = itemsLine([at("=", 60, 112), at("1", 70, 109, 7), at("3", 70, 116, 7), at("2", 80, 109, 7)]);
    const lines = [entry(first, "formula"), entry(second, "formula")];
    joinMultiLineFormulas(lines);
    expect(lines).toHaveLength(2);
  });

  it("leaves short lines without a relation or formula apart", () => {
    const lines = stack(["Alpha", "Beta"], 60, 100, 12).map((l) => entry(l));
    joinMultiLineFormulas(lines);
    expect(lines).toHaveLength(2);
  });

  it.each([
    ["Latin", "The wave speed is then"],
    ["Greek", "Το απόγευμα ο καιρός"],
  ])("keeps a short %s prose line off the formula under it", (_script, prose) => {
    const lines = [entry(textLine(prose, 60, 100)), entry(textLine("c = √gh", 60, 112), "formula")];
    joinMultiLineFormulas(lines);
    expect(texts(lines)).toEqual([prose, "c = √gh"]);
  });
});

describe("isQuotationText", () => {
  const inner =
    "It was the best of times, it was the worst of times, it was the age of wisdom, it was the age of foolishness, it was the epoch of belief";
  it.each([
    [`“${inner}”[^3]`, true],
    [`“${inner}” (12).`, true],
    [`"${inner}" she said, and then something else happened in the room.`, false],
    [`“${inner.slice(0, 50)}” Then “${inner.slice(50)}”`, false],
    [`“short”`, false],
  ])("%j is %s", (text, want) => {
    expect(isQuotationText(text)).toBe(want);
  });
});
