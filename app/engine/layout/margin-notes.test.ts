import { describe, expect, it } from "vitest";
import type { TextItem } from "../extract/types";
import { span } from "./layout-records.testkit";
import { detectMarginNotes, placeMarginNotes } from "./margin-notes";
import { byTop, rowsToLines } from "./rows";

/** Twelve body lines from x 120 to 450, 13 pt apart from y 100. */
const body = (): TextItem[] =>
  Array.from({ length: 12 }, (_, i) => span(`body line ${i + 1} of the running text`, 120, 100 + i * 13, 330));
const PAGE_W = 612;

describe("margin notes", () => {
  it.each<[string, TextItem[], string[]]>([
    ["a note in the right margin", [span("a side note", 470, 126, 50, 8)], ["a side note"]],
    ["a note in the left margin", [span("Remark", 40, 152, 40, 8)], ["Remark"]],
    ["line numbers in the margin", [span("5", 100, 152, 5), span("10R", 470, 165, 15)], []],
    [
      "a label column whose heading runs into the body",
      [span("Label", 40, 126, 40), span("SECTION HEADING RUNNING ON", 40, 87, 200)],
      [],
    ],
    ["a note that reaches into the body", [span("too close", 455, 126, 50, 8)], []],
  ])("%s", (_, extra, expected) => {
    const split = detectMarginNotes([...body(), ...extra], PAGE_W, []);
    expect(split?.notes.flat().map((it) => it.str) ?? []).toEqual(expected);
  });

  // Names set flush right against one edge 8 pt left of the body (under a free note's gap of one
  // size): two or more sharing the edge are labels.
  const typed = { mono: true } as const;
  it.each<[string, TextItem[], string[]]>([
    [
      "typed names sharing their right edge",
      [span("\\title", 80, 126, 32, 10, typed), span("\\subtitle", 66, 152, 46, 10, typed)],
      ["\\subtitle", "\\title"],
    ],
    ["one such name alone", [span("\\title", 80, 126, 32, 10, typed)], []],
    [
      "names whose right edges differ",
      [span("\\title", 81, 126, 32, 10, typed), span("\\subtitle", 65, 152, 46, 10, typed)],
      [],
    ],
    ["item numbers hung in the margin", [span("(ii)", 96, 126, 16), span("(iii)", 92, 152, 20)], []],
    ["section numbers of a contents list", [span("E.1", 98, 126, 14), span("E.2", 98, 152, 14)], []],
    [
      "section labels that hold a number",
      [span("제", 84, 126, 8), span("1", 94, 126, 4), span("절", 100, 126, 12)].concat([
        span("제", 84, 152, 8),
        span("2", 94, 152, 4),
        span("절", 100, 152, 12),
      ]),
      [],
    ],
    [
      "typed lines of one length that start together",
      [span("\\usepackage{dad}", 80, 126, 32, 10, typed), span("\\begin{document}", 80, 152, 32, 10, typed)],
      [],
    ],
  ])("%s", (_, extra, expected) => {
    const split = detectMarginNotes([...body(), ...extra], PAGE_W, []);
    expect((split?.notes.flat().map((it) => it.str) ?? []).sort()).toEqual(expected);
  });

  it("takes a table's names in front of a second cell for no labels", () => {
    // Descriptions from 200 make the body's edge; each name is followed by its default at 160.
    const rows = Array.from({ length: 8 }, (_, i) => [
      span(`option${i}`, 110, 100 + i * 26, 40),
      span("false", 160, 100 + i * 26, 25),
      span(`Sets the option number ${i} of the package in full`, 200, 100 + i * 26, 320),
    ]).flat();
    expect(detectMarginNotes(rows, PAGE_W, [])).toBeNull();
  });

  it("takes no notes from inside a table that sticks out of the body", () => {
    const cell = span("Name in list", 470, 126, 50);
    const table = { x0: 120, y0: 120, x1: 520, y1: 140 };
    expect(detectMarginNotes([...body(), cell], PAGE_W, [table])).toBeNull();
  });

  it("takes no notes beside a single column that fills less than half the page", () => {
    const narrow = Array.from({ length: 12 }, (_, i) => span(`narrow column line ${i}`, 56, 100 + i * 13, 240));
    expect(detectMarginNotes([...narrow, span("May 2006", 480, 260, 60)], PAGE_W, [])).toBeNull();
  });
});

/** Body lines from x 120 to 450, 13 pt apart from y 100, each `[text, x0, right edge]`; a gap row is an empty text. */
function bodyOf(rows: readonly [string, number, number][]): TextItem[] {
  return rows.flatMap(([text, x0, x1], i) => (text === "" ? [] : [span(text, x0, 100 + i * 13, x1 - x0)]));
}

/** The page's lines in the order the notes are placed among the body lines. */
function placed(items: TextItem[]): string[] {
  const split = detectMarginNotes(items, PAGE_W, []);
  if (!split) throw new Error("no notes found");
  return placeMarginNotes(byTop(rowsToLines(split.body, 1)), split, 1).map((l) => l.text);
}

const FULL = 450;
const PROSE: [string, number, number][] = [
  ["Prose runs on to the right edge of the body", 120, FULL],
  ["and ends its paragraph on a short line.", 120, 300],
  ["Another paragraph runs on to the right edge", 120, FULL],
  ["and goes on closely below it as well", 120, FULL],
  ["before its last line.", 120, 250],
  ["A third paragraph follows it.", 120, 280],
  ["The last paragraph of the page runs on to", 120, FULL],
  ["the right edge of the body for a few more", 120, FULL],
  ["lines of text, so the body has its edges", 120, FULL],
  ["found.", 120, 160],
];

describe("margin note placement", () => {
  it.each<[string, [string, number, number][], TextItem[], string[]]>([
    [
      "a name beside each list item goes after the whole list",
      [
        ["• first: an item that runs on to the right edge", 120, FULL],
        ["of the body with an indented second line", 130, 400],
        ["• second: a short item", 120, 300],
        ["• third: another short item", 120, 300],
        ["A paragraph after the list.", 120, 300],
        ...PROSE,
      ],
      [span("first", 470, 100, 30, 8), span("second", 470, 126, 35, 8)],
      [
        "• first: an item that runs on to the right edge",
        "of the body with an indented second line",
        "• second: a short item",
        "• third: another short item",
        "first",
        "second",
        "A paragraph after the list.",
        ...PROSE.map(([t]) => t),
      ],
    ],
    [
      "a note of running text reaching beside the next paragraph stays whole",
      PROSE,
      [span("a note of", 470, 113, 40, 8), span("running text", 470, 122, 50, 8), span("ending here", 470, 131, 45, 8)],
      [PROSE[0][0], PROSE[1][0], "a note of", "running text", "ending here", ...PROSE.slice(2).map(([t]) => t)],
    ],
    [
      "names beside consecutive paragraphs follow each its own paragraph",
      PROSE,
      [span("\\one", 470, 113, 30, 8), span("\\two", 470, 122, 30, 8)],
      [
        PROSE[0][0],
        PROSE[1][0],
        "\\one",
        ...PROSE.slice(2, 5).map(([t]) => t),
        "\\two",
        ...PROSE.slice(5).map(([t]) => t),
      ],
    ],
    [
      "a label ending in a bracket, then a name beside the next paragraph",
      PROSE,
      [span("one (Opt.)", 470, 113, 40, 8), span("\\two", 470, 122, 30, 8)],
      [
        PROSE[0][0],
        PROSE[1][0],
        "one (Opt.)",
        ...PROSE.slice(2, 5).map(([t]) => t),
        "\\two",
        ...PROSE.slice(5).map(([t]) => t),
      ],
    ],
    [
      "a column of names beside one paragraph, then one beside the next",
      PROSE,
      ["\\a", "\\b", "\\c", "\\d", "\\e"].map((name, i) => span(name, 470, 126 + i * 9, 20, 8)),
      [
        ...PROSE.slice(0, 5).map(([t]) => t),
        "\\a",
        "\\b",
        "\\c",
        "\\d",
        PROSE[5][0],
        "\\e",
        ...PROSE.slice(6).map(([t]) => t),
      ],
    ],
  ])("%s", (_, rows, notes, expected) => {
    expect(placed([...bodyOf(rows), ...notes])).toEqual(expected);
  });
});

describe("labels beside a listing", () => {
  // A typed name flush right beside the first of three short typed lines, a prose line below.
  const mono = { mono: true } as const;
  const items = [
    ...bodyOf(PROSE.slice(0, 2)),
    span("10 \\def\\foo{%", 120, 126, 70, 10, mono),
    span("11 \\relax", 120, 139, 55, 10, mono),
    span("12 }", 120, 152, 20, 10, mono),
    ...PROSE.slice(2).map(([text, x0, x1], i) => span(text, x0, 178 + i * 13, x1 - x0)),
    span("\\foo", 90, 126, 22, 10, mono),
    span("\\barx", 84, 178, 28, 10, mono),
  ];

  it("go before the listing or paragraph they name, as blocks of their own", () => {
    const split = detectMarginNotes(items, PAGE_W, []);
    if (!split) throw new Error("no labels found");
    const lines = placeMarginNotes(byTop(rowsToLines(split.body, 1)), split, 1);
    const texts = lines.map((l) => l.text);
    expect(texts.slice(0, 7)).toEqual([
      PROSE[0][0],
      PROSE[1][0],
      "\\foo",
      "10 \\def\\foo{%",
      "11 \\relax",
      "12 }",
      "\\barx",
    ]);
    expect(texts[7]).toBe(PROSE[2][0]);
    for (const k of [2, 3, 6, 7]) expect(lines[k].regionStart).toBe(true);
    expect(lines[4].regionStart).toBeUndefined();
  });
});
