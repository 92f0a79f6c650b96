import { describe, expect, it } from "vitest";
import { demoteTitleBlock } from "./title-block";
import { entry, textLine } from "./markdown-records.testkit";
import type { ClassifiedLine } from "./types";

// A title centred at x 250 on its page, author lines under it at 12 pt, then a bold section.
const title = (): ClassifiedLine => entry(textLine("The tidegauge package", 165, 120, 17), "heading");
const section = (): ClassifiedLine => entry(textLine("1 Overview", 100, 300, 14, { boldRatio: 1 }), "heading");
const name = (text: string, x: number, y = 160): ClassifiedLine => entry(textLine(text, x, y, 12), "heading");

const small = (x0: number, y: number, x1: number): ClassifiedLine =>
  entry({ ...textLine("a package for tide tables in the harbour office", x0, y, 10.5), x1 });

describe("the lines under a title", () => {
  it.each<[string, () => ClassifiedLine[], string[]]>([
    ["one name centred under it", () => [name("Ada Marsh", 222)], ["Ada Marsh"]],
    // Each name stands off the title's axis; the row they make is centred on it.
    [
      "two names side by side on one row",
      () => [name("Ada Marsh", 150), name("Ben Quay", 300)],
      ["Ada Marsh", "Ben Quay"],
    ],
    ["a name set off to one side alone", () => [name("Ada Marsh", 60)], []],
    // Two rows, each off the axis: a line under another is no part of its row.
    ["names on rows of their own, off the axis", () => [name("Ada Marsh", 60), name("Ben Quay", 360, 180)], []],
    // A wide line in a size under the heading's: a subtitle centred, wrapped onto a shorter
    // centred line, is the title's company; the first line of a paragraph under it ends it.
    [
      "a name under a subtitle wrapped on the axis",
      () => [small(100, 140, 400), small(175, 153, 325), name("Ada Marsh", 222, 180)],
      ["Ada Marsh"],
    ],
    [
      "a name under a subtitle inside the edges of the text below",
      () => [small(90, 140, 410), name("Ada Marsh", 222, 160), small(60, 220, 540)],
      ["Ada Marsh"],
    ],
    [
      "a name under a paragraph's lines",
      () => [small(100, 140, 400), small(100, 153, 400), name("Ada Marsh", 222, 180)],
      [],
    ],
  ])("reads %s", (_name, under, text) => {
    const lines = [title(), ...under(), section()];
    const demoted = demoteTitleBlock(lines, 10);
    expect([...demoted].map((l) => l.text)).toEqual(text);
    expect(lines[lines.length - 1].kind).toBe("heading");
  });
});

describe("a title page of its own", () => {
  // A manual's title page: the title flush left and bold, a subtitle flush right, the authors
  // bold at the foot; its text starts on the next page.
  const titlePage = (): ClassifiedLine[] => [
    entry(textLine("An Introduction to Tides", 90, 210, 20, { boldRatio: 1 }), "heading"),
    entry(textLine("Notes on the harbour gauges", 355, 240, 11), "list"),
    entry(textLine("Ada Marsh and Ben Quay", 90, 650, 14, { boldRatio: 1 }), "heading"),
  ];
  const nextPage = (extra: ClassifiedLine[] = []): ClassifiedLine[] => [
    entry(textLine("This manual is for the tidegauge package.", 90, 100, 11, { page: 2 })),
    ...extra,
  ];
  // Its first line indented, as TeX sets a paragraph.
  const indented = (): ClassifiedLine[] => [
    entry(textLine("Overview", 90, 300, 14), "heading"),
    entry({ ...textLine("The gauge at the pier is read every ten minutes and the", 105, 320, 11), x1: 522 }),
    entry({ ...textLine("logger keeps the readings of forty days.", 90, 333, 11), x1: 300 }),
  ];
  const paragraph = (): ClassifiedLine[] => [
    entry(textLine("Overview", 90, 300, 14, { boldRatio: 1 }), "heading"),
    entry({ ...textLine("The gauge at the pier is read every ten minutes and the logger", 90, 320, 11), x1: 522 }),
    entry({ ...textLine("keeps the readings of forty days.", 90, 333, 11), x1: 250 }),
  ];

  it.each<[string, () => ClassifiedLine[], string[]]>([
    [
      "sets everything after the title as text",
      () => [...titlePage(), ...nextPage()],
      ["Notes on the harbour gauges", "Ada Marsh and Ben Quay"],
    ],
    // Unnumbered headings elsewhere set in the authors' size and weight make theirs a heading style.
    [
      "keeps a line set as the document's headings are",
      () => [
        ...titlePage(),
        ...nextPage([entry(textLine("Preface", 90, 200, 14, { boldRatio: 1, page: 2 }), "heading")]),
      ],
      ["Notes on the harbour gauges"],
    ],
    // Headings of that style which do not count: a section whose title opens with a one-letter
    // word, and the wrapped line of a section's title.
    [
      "sets the authors as text though sections are set as they are",
      () => [
        ...titlePage(),
        ...nextPage([
          entry(textLine("1.3 R and statistics", 90, 200, 14, { boldRatio: 1, page: 2 }), "heading"),
          entry(
            textLine("2.7 Index vectors; selecting subsets of a data", 90, 240, 14, { boldRatio: 1, page: 2 }),
            "heading",
          ),
          entry(textLine("set", 118, 256, 14, { boldRatio: 1, page: 2 }), "heading"),
        ]),
      ],
      ["Notes on the harbour gauges", "Ada Marsh and Ben Quay"],
    ],
    // A house number reads as a section's number; set plain at the text's size it heads nothing.
    [
      "sets an address as text",
      () => [...titlePage(), entry(textLine("35 Harbour Road", 90, 680, 11), "heading"), ...nextPage()],
      ["Notes on the harbour gauges", "Ada Marsh and Ben Quay", "35 Harbour Road"],
    ],
    [
      "is no page that heads a section",
      () => [...titlePage(), entry(textLine("1 Overview", 90, 680, 14, { boldRatio: 1 }), "heading"), ...nextPage()],
      [],
    ],
    ["is no page that holds a paragraph", () => [titlePage()[0], ...paragraph(), ...nextPage()], []],
    ["is no page that holds a paragraph indented", () => [titlePage()[0], ...indented(), ...nextPage()], []],
    ["is no page of a document that ends on it", () => titlePage(), []],
  ])("%s", (_name, make, text) => {
    const lines = make();
    const demoted = demoteTitleBlock(lines, 11);
    expect([...demoted].map((l) => l.text)).toEqual(text);
    for (const c of lines) if (demoted.has(c.l)) expect(c.kind).toBe("body");
  });
});
