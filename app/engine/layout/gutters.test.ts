import { describe, expect, it } from "vitest";
import type { RuleSegment, TextItem } from "../extract/types";
import {
  detectDocGutter,
  detectGutter,
  gutterColumnsTooSparse,
  gutterConsensus,
  gutterCutsRuledRows,
  gutterDividesColumns,
  gutterRightIsNumeric,
  gutterSplitsKvPairs,
  isTocPage,
  refineGutter,
  rowCrossesCut,
  ruledFullWidthBands,
  tablesAcrossGutter,
  validatedGutter,
  type DocumentGutter,
  type GutterSample,
} from "./gutters";
import { hRule, item, page, span } from "./layout-records.testkit";

const W = 612;
const H = 792;

type Cell = (x: number, y: number, row: number, w: number) => TextItem;
const word: Cell = (x, y, _r, w) => span("word", x, y, w);

/** Word starts and widths of one 230 pt column line; they shift from row to row as in prose. */
function proseWords(left: number, row: number): Array<[number, number]> {
  const d = ((row * 7) % 20) - 10;
  const e = ((row * 11) % 14) - 7;
  const widths = [60 + d, 80 - d + e, 70 - e];
  let x = left;
  return widths.map((w) => {
    const at: [number, number] = [x, w];
    x += w + 10;
    return at;
  });
}

/** Rows of three words per column: the left column spans 50-280, the right 320-550. */
function twoColumns(rows = 20, pitch = 14, top = 100, right: Cell = word): TextItem[] {
  const out: TextItem[] = [];
  for (let r = 0; r < rows; r++) {
    const y = top + r * pitch;
    for (const [x, w] of proseWords(50, r)) out.push(word(x, y, r, w));
    for (const [x, w] of proseWords(320, r)) out.push(right(x, y, r, w));
  }
  return out;
}

/**
 * One 250 pt run per column with an 8 pt gutter between 300 and 308; `ragged` ends the left
 * column's lines up to 40 pt short of it, `gap` sets the gutter's width.
 */
function narrowGutter(ragged = false, gap = 8): TextItem[] {
  const out: TextItem[] = [];
  for (let r = 0; r < 20; r++) {
    const short = ragged ? (r * 13) % 41 : 0;
    out.push(span("left text", 50, 100 + r * 14, 250 - short), span("right text", 300 + gap, 100 + r * 14, 250));
  }
  return out;
}

/** Ten head rows of touching runs, one per histogram bin. */
function touchingHead(): TextItem[] {
  const head: TextItem[] = [];
  for (let r = 0; r < 10; r++) {
    for (let k = 4; k <= 45; k++) head.push(span("ab", (k * W) / 50, 60 + r * 14, W / 50 + 0.5));
  }
  return head;
}

/** Title, authors and affiliations: one centred run per row, all across the gutter. */
function centredTitleBlock(): TextItem[] {
  return Array.from({ length: 24 }, (_, r) => {
    const w = 120 + ((r * 37) % 100);
    return span("Author and affiliation", 306 - w / 2, 40 + r * 10, w, 8);
  });
}

/** Four centred title lines and three lines of an abstract across the page, all over the gutter. */
function abstractLines(): TextItem[] {
  const head = Array.from({ length: 4 }, (_, r) => {
    const w = 120 + ((r * 37) % 100);
    return span("Author and affiliation", 306 - w / 2, 40 + r * 12, w, 9);
  });
  const lines = Array.from({ length: 3 }, (_, r) => [
    span("abstract words", 54, 200 + r * 12, 200),
    span("more abstract words", 258, 200 + r * 12, 304),
  ]);
  return [...head, ...lines.flat()];
}

/** 22 rows per column below 40% of the page height, each column line one run (54-299, 317-562). */
function oneRunColumns(): TextItem[] {
  return Array.from({ length: 22 }, (_, r) => [
    span("left column line", 54, 330 + r * 12, 245),
    span("right column line", 317, 330 + r * 12, 245),
  ]).flat();
}

describe("detectGutter", () => {
  it("finds the middle of the widest empty run between two columns", () => {
    const g = detectGutter(twoColumns(), W, H);
    expect(g).not.toBeNull();
    expect(g!.minCover).toBe(0);
    expect(g!.x).toBeGreaterThan(290);
    expect(g!.x).toBeLessThan(310);
    expect(g!.bandW).toBeGreaterThan(30);
  });

  it("needs 40 items", () => {
    expect(detectGutter(twoColumns().slice(0, 39), W, H)).toBeNull();
  });

  it("is no gutter when one side holds fewer than a quarter of the items", () => {
    const items = twoColumns().filter((it, i) => it.x < 300 || i % 12 === 3);
    expect(detectGutter(items, W, H)).toBeNull();
  });

  it.each<[string, () => TextItem[], () => TextItem[]]>([
    [
      "ten rows of touching runs, one per histogram bin, so no middle bin is empty",
      touchingHead,
      () => twoColumns(20, 14, 330),
    ],
    ["24 centred runs, more than a column's lines, that leave a middle bin empty", centredTitleBlock, oneRunColumns],
    ["centred title lines and an abstract across the page, all crossing the channel", abstractLines, oneRunColumns],
  ])("finds two columns under a full-width head through the lower part of the page: %s", (_, head, body) => {
    const g = detectGutter([...head(), ...body()], W, H);
    expect(g).not.toBeNull();
    expect(g!.x).toBeGreaterThan(280);
    expect(g!.x).toBeLessThan(320);
    expect(g!.minCover).toBe(0);
  });
});

describe("refineGutter", () => {
  it("reports no samples on a page without width", () => {
    expect(refineGutter(twoColumns(), 300, 0)).toEqual({ x: 300, bandW: 0, minCover: Infinity });
  });

  it.each([
    ["ends past the right end of the window", 190],
    ["starts before its left end", 410],
  ])("follows a gutter that %s to its whole width", (_name, coarse) => {
    const items = twoColumns();
    const centred = refineGutter(items, 300, W);
    const off = refineGutter(items, coarse, W);
    const step = W / 240;
    expect(off.minCover).toBe(0);
    expect(Math.abs(off.x - centred.x)).toBeLessThanOrEqual(step);
    expect(Math.abs(off.bandW - centred.bandW)).toBeLessThanOrEqual(step);
  });
});

describe("gutterConsensus", () => {
  const sample = (gx: number): GutterSample => ({ gx, bandW: 20, fs: 10 });
  it.each([
    ["three pages, two close", [300, 302, 420].map(sample), { x: 302, tol: 30.6 }],
    ["two pages far apart", [300, 420].map(sample), null],
    ["no samples", [], null],
    ["only narrow bands", [{ gx: 300, bandW: 8, fs: 10 }], null],
  ])("%s", (_name, samples, want) => {
    const got = gutterConsensus(samples, W);
    if (want === null) expect(got).toBeNull();
    else {
      expect(got!.x).toBe(want.x);
      expect(got!.tol).toBeCloseTo(want.tol, 6);
    }
  });

  it("needs a positive reference width", () => {
    expect(gutterConsensus([sample(300)], 0)).toBeNull();
  });
});

describe("detectDocGutter", () => {
  it("agrees on the gutter of the two-column pages and ignores a one-column page", () => {
    const single = Array.from({ length: 45 }, (_, r) => span("a full width line of text", 50, 60 + r * 14, 500));
    const pages = [page(twoColumns()), page(twoColumns(), { index: 2 }), page(single, { index: 3 })];
    const g = detectDocGutter(pages);
    expect(g).not.toBeNull();
    expect(g!.x).toBeGreaterThan(290);
    expect(g!.x).toBeLessThan(310);
    expect(g!.tol).toBeCloseTo(30.6, 6);
  });

  // the short column may sit anywhere on its page: only its own page is split at it
  it("takes no vote from a page whose right column ends after a few lines", () => {
    const short = (): TextItem[] => [
      ...Array.from({ length: 40 }, (_, r) => span("justified left column line", 50, 60 + r * 14, 250)),
      ...Array.from({ length: 3 }, (_, r) => span("justified right column line", 320, 60 + r * 14, 230)),
    ];
    const pages = [page(short()), page(short(), { index: 2 })];
    expect(detectGutter(pages[0].items, W, H)).not.toBeNull();
    expect(detectDocGutter(pages)).toBeNull();
  });

  it("gives none for a document without two-column pages", () => {
    expect(detectDocGutter([page([item("Title", 50, 50)])])).toBeNull();
  });
});

describe("validatedGutter", () => {
  const tocRight: Cell = (x, y, r, w) => (x > 450 && r % 2 === 0 ? span(". . . . . . 12", x, y, w) : word(x, y, r, w));
  const numbersRight: Cell = (x, y) => (x < 330 ? span("1,234", 390, y, 30) : span("56.7", 520, y, 30));
  const halfNumbers: Cell = (x, y, r, w) =>
    x < 330 || (x < 450 && r % 2 === 0) ? word(x, y, r, w) : span("12.5", x, y, 20);
  const formPage = (): TextItem[] => {
    const out: TextItem[] = [];
    for (let r = 0; r < 20; r++)
      out.push(span("Name:", 50, 100 + r * 14, 40), span("value", 330 + (r % 5) * 20, 100 + r * 14, 60));
    return out;
  };
  const kvPage = (): TextItem[] => {
    const out: TextItem[] = [];
    for (let r = 0; r < 10; r++) {
      out.push(span("Key", 50, 100 + r * 14, 60));
      for (const x of [320, 400, 480]) out.push(span("value", x, 100 + r * 14, 70));
    }
    return out;
  };
  // One column whose lines run across the page as single runs, as Ghostscript writes them, each
  // next to a line broken at one place (where an inline formula breaks it): a wide channel, but
  // between two lines across it never more than one line on either side.
  const crossedChannel = (): TextItem[] =>
    Array.from({ length: 28 }, (_, r) =>
      r % 2 === 0
        ? [span("a full line of the one column", 50, 100 + r * 14, 510)]
        : [span("a line broken", 50, 100 + r * 14, 240), span("by a formula", 310, 100 + r * 14, 250)],
    ).flat();
  // Entry labels, each with a description line indented below it, and dates set flush right.
  const flushRightDates = (date = "2019 to 2021"): TextItem[] =>
    Array.from({ length: 15 }, (_, r) => {
      const y = 100 + r * 30;
      const w = 40 + (r % 5) * 10;
      return [
        span("Organisation", 50, y, 100 + (r % 3) * 30),
        span(date, 560 - w, y, w),
        span("description of the entry", 70, y + 14, 120 + (r % 4) * 25),
      ];
    }).flat();
  const ruled12 = twoColumns(12, 18, 100);
  const ruleSegs: RuleSegment[] = Array.from({ length: 12 }, (_, k) => hRule(96 + 18 * k, 40, 570));
  const table = { x0: 40, y0: 100, x1: 570, y1: 250 };

  it.each<[string, TextItem[], DocumentGutter | null, RuleSegment[], boolean, boolean]>([
    ["a plain two-column page", twoColumns(), null, [], true, false],
    // justified columns set close, as a TeX article sets them: both sides flush against the gutter
    ["a gutter narrower than the type between flush columns", narrowGutter(), null, [], true, false],
    ["a gutter narrower than the type beside a ragged column", narrowGutter(true), null, [], false, false],
    ["a word space between two runs cut at one place in every row", narrowGutter(false, 2), null, [], false, false],
    [
      "a narrow gutter between flush columns that lines across the page cross",
      [...narrowGutter(), ...[0, 1, 2, 3, 4, 5].map((r) => span("a line across the page", 50, 400 + r * 14, 508))],
      null,
      [],
      false,
      false,
    ],
    [
      "the same narrow gutter inside the document gutter's tolerance",
      narrowGutter(),
      { x: 304, tol: 30.6 },
      [],
      true,
      false,
    ],
    ["a table of contents", twoColumns(20, 14, 100, tocRight), null, [], false, false],
    ["two right-aligned number columns on the right", twoColumns(20, 14, 100, numbersRight), null, [], false, false],
    ["a form of flush labels and ragged values", formPage(), null, [], false, false],
    ["rows between rules across the gutter", ruled12, null, ruleSegs, false, false],
    ["short keys beside flush values", kvPage(), null, [], false, true],
    ["one column whose lines run across a wide channel", crossedChannel(), null, [], false, false],
    [
      "a few lines of the right column under a line across the page",
      [
        span("A title across the page", 50, 60, 510),
        ...Array.from({ length: 20 }, (_, r) => span("left column line", 50, 100 + r * 14, 240)),
        ...Array.from({ length: 3 }, (_, r) => span("right column line", 310, 100 + r * 14, 250)),
        ...Array.from({ length: 20 }, (_, r) => span("more", 50, 400 + r * 14, 30)),
      ],
      null,
      [],
      true,
      false,
    ],
    ["dates set flush right beside entries", flushRightDates(), null, [], false, false],
    ["right-to-left lines ending on one x", flushRightDates("\u05e9\u05e0\u05d4"), null, [], true, false],
  ])("%s", (_name, items, doc, segs, accepted, kv) => {
    const p = page(items, segs.length > 0 ? { ruleSegs: segs } : {});
    expect(detectGutter(items, W, H)).not.toBeNull();
    const g = validatedGutter(items, p, doc, []);
    expect(g !== null).toBe(accepted);
    expect(p.kvSheet).toBe(kv ? true : undefined);
  });

  // Each column a contents list of its own, its leaders and page numbers run together.
  it("splits a contents page in two columns, even where table inference took it for a table", () => {
    const items = Array.from({ length: 20 }, (_, r) =>
      [50, 320].flatMap((x) => [
        span("Section title", x, 100 + r * 14, 150),
        span(". . . . . . 12", x + 155, 100 + r * 14, 75),
      ]),
    ).flat();
    const p = page(items);
    expect(validatedGutter(items, p, null, [])).not.toBeNull();
    expect(validatedGutter(items, p, null, [{ ...table, y1: 400 }])).not.toBeNull();
  });

  it("refuses a gutter inside tables with numbers on its right", () => {
    const items = twoColumns(20, 14, 100, halfNumbers);
    const p = page(items);
    expect(validatedGutter(items, p, null, [])).not.toBeNull();
    expect(validatedGutter(items, p, null, [{ ...table, y1: 200 }])).not.toBeNull();
    expect(validatedGutter(items, p, null, [table])).toBeNull();
  });
});

describe("gutterDividesColumns", () => {
  // A channel through a table between its first columns and its last, under a line across it.
  const g = { x: 360, bandW: 3, minCover: 0 };
  const row = (y: number, left: Array<[string, number, number]>, right: Array<[string, number, number]>): TextItem[] =>
    [...left, ...right].map(([t, x, w]) => span(t, x, y, w));
  const table = (rowOf: (y: number) => TextItem[]): TextItem[] => [
    ...[0, 1, 2, 3].flatMap((r) => rowOf(200 + r * 14)),
    span("a line of the text across the page below the table", 50, 270, 510),
  ];
  const lastColumn = table((y) =>
    row(
      y,
      [
        ["Debian", 60, 40],
        ["amd64", 150, 60],
        ["wheezy", 240, 70],
      ],
      [["Johannes Ranke", 400, 70]],
    ),
  );
  const listingBeside = table((y) =>
    row(
      y,
      [["Hugo & 1802 \\\\", 60, 200]],
      [
        ["Hugo", 400, 40],
        ["1802", 480, 30],
      ],
    ),
  );
  const rect = { x0: 55, y0: 195, x1: 560, y1: 255 };
  it.each<[string, TextItem[], boolean, boolean]>([
    ["a table's last column beside its first", lastColumn, true, false],
    ["a listing beside the table it sets", listingBeside, true, true],
  ])("%s: columns without the table found, and with it as given", (_name, items, bare, withTable) => {
    expect(gutterDividesColumns(items, g, W)).toBe(bare);
    expect(gutterDividesColumns(items, g, W, [rect])).toBe(withTable);
  });
});

describe("isTocPage", () => {
  const rows = (texts: string[]) => texts.map((t, r) => span(t, 50, 100 + r * 14, 300));
  const plain = ["Introduction to the topic", "More words here", "Another line", "A fourth line", "Fifth line"];
  it.each([
    [
      "3 of 8 rows end in leaders",
      [...plain, "Chapter one ........ 12", "Chapter two ………… 3", "Annex · · · · iv"],
      true,
    ],
    ["2 leader rows are too few", [...plain, "Chapter one ........ 12", "Chapter two ....... 15"], false],
    ["full-width digits and comma lists", ["A .... １２", "B .... 3, 4", "C .... 5"], true],
    ["leaders without a number", [...plain, "a ........", "b ........", "c ........"], false],
    ["mixed-case roman numerals do not count", [...plain, "a .... Iv", "b .... iV", "c .... Xi"], false],
  ])("%s", (_name, texts, want) => expect(isTocPage(rows(texts))).toBe(want));

  it("joins a row's items without separators before matching", () => {
    const items = [0, 1, 2].flatMap((r) => [
      span("Part", 50, 100 + r * 14, 30),
      span(". . . .", 90, 100 + r * 14, 30),
      span("7", 130, 100 + r * 14, 5),
    ]);
    expect(isTocPage(items)).toBe(true);
  });
});

describe("gutterRightIsNumeric", () => {
  const rightItems = (edges: number[]) =>
    Array.from({ length: 10 }, (_, r) => edges.map((e) => span("1,234", e - 25, 100 + r * 14, 25))).flat();
  it.each([
    ["two right-aligned number columns", rightItems([420, 540]), true],
    ["one number column", rightItems([540]), false],
    // A contents page's page numbers, right-aligned after titles that end short of them.
    [
      "one column of page numbers",
      Array.from({ length: 10 }, (_, r) => span(String(62 + r), 528, 100 + r * 14, 12)),
      true,
    ],
    [
      "numbers mixed with words",
      [...rightItems([420, 540]), ...Array.from({ length: 6 }, (_, r) => span("word", 330, 100 + r * 14, 30))],
      false,
    ],
  ])("%s", (_name, items, want) => expect(gutterRightIsNumeric(items, 300)).toBe(want));

  it("needs 8 items on the right", () => {
    expect(gutterRightIsNumeric(rightItems([420, 540]).slice(0, 7), 300)).toBe(false);
  });
});

describe("gutterColumnsTooSparse", () => {
  const form = (valueX: (r: number) => number, valueW = 60) =>
    Array.from({ length: 12 }, (_, r) => [
      span("Name:", 50, 100 + r * 14, 40),
      span("v", valueX(r), 100 + r * 14, valueW),
    ]).flat();
  it.each([
    ["flush labels, ragged values", form((r) => 330 + (r % 4) * 20), true],
    ["both sides flush", form(() => 330), false],
    ["values filling their side", form((r) => 310 + (r % 4) * 20, 220), false],
    ["fewer than 20 items", form((r) => 330 + (r % 4) * 20).slice(0, 19), false],
  ])("%s", (_name, items, want) => expect(gutterColumnsTooSparse(items, 300)).toBe(want));
});

describe("gutterCutsRuledRows", () => {
  const rows = twoColumns(12, 18, 100);
  const rules = (n: number, pitch: number, extra: Partial<RuleSegment> = {}) =>
    Array.from({ length: n }, (_, k) => hRule(96 + pitch * k, 40, 570, extra));
  it.each<[string, RuleSegment[], boolean]>([
    ["twelve rules 18 pt apart between the rows", rules(12, 18), true],
    ["five rules are too few", rules(5, 18), false],
    ["box sides do not count", rules(12, 18, { boxSeg: true }), false],
    ["rules spread more than six font sizes apart", rules(12, 70), false],
    ["rules that stop short of the gutter", Array.from({ length: 12 }, (_, k) => hRule(96 + 18 * k, 40, 295)), false],
    ["rules over a small part of the text", rules(6, 9), false],
  ])("%s", (_name, segs, want) => expect(gutterCutsRuledRows(segs, 300, rows, H)).toBe(want));
});

describe("gutterSplitsKvPairs", () => {
  /** Keys 60 pt wide at the left (ending 190 pt before the gutter at 300), values at 320. */
  function kv(pairs: number, keysOnly = 0, keyEnd = 110): TextItem[] {
    const out: TextItem[] = [];
    for (let r = 0; r < pairs + keysOnly; r++) {
      const y = 100 + r * 14;
      out.push(span("Key", keyEnd - 60, y, 60));
      if (r < pairs) out.push(span("a value", 320, y, 200));
    }
    return out;
  }
  it.each([
    ["ten keys beside flush values", kv(10), true],
    ["two keys without values are allowed", kv(10, 2), true],
    ["a third key without value is not", kv(10, 3), false],
    ["keys ending close to the gutter", kv(10, 0, 290), false],
    ["fewer than 8 rows", kv(7), false],
  ])("%s", (_name, items, want) => expect(gutterSplitsKvPairs(items, 300, W)).toBe(want));

  it("needs the values to start at one x", () => {
    const items = kv(10).map((it, i) => (it.x === 320 ? { ...it, x: 320 + (i % 4) * 10 } : it));
    expect(gutterSplitsKvPairs(items, 300, W)).toBe(false);
  });
});

describe("ruledFullWidthBands", () => {
  const items = twoColumns(4, 14, 100);
  it.each<[string, RuleSegment[], Array<[number, number]>]>([
    ["two long rules 40 pt apart", [hRule(100, 45, 555), hRule(140, 45, 555)], [[100, 140]]],
    ["two long rules 120 pt apart", [hRule(100, 45, 555), hRule(220, 45, 555)], []],
    ["a short rule does not count", [hRule(100, 45, 555), hRule(140, 250, 350)], []],
    [
      "close duplicates count once",
      [hRule(100, 45, 555), hRule(101, 45, 555), hRule(140, 45, 555), hRule(170, 45, 555)],
      [
        [100, 140],
        [140, 170],
      ],
    ],
    ["box sides do not count", [hRule(100, 45, 555, { boxSeg: true }), hRule(140, 45, 555)], []],
  ])("%s", (_name, segs, want) => {
    const got = ruledFullWidthBands(segs, 300, items, 10);
    expect(got.map(([a, b]) => [Math.round(a), Math.round(b)])).toEqual(want);
  });
});

describe("rowCrossesCut", () => {
  const row = (gap: number) => [span("left part", 200, 100, 95), span("right part", 295 + gap, 100, 80)];
  it.each([
    ["parts 12 pt apart at 10 pt type", row(12), 0, true],
    ["parts 20 pt apart", row(20), 0, false],
    ["parts 12 pt apart inside a 10 pt band", row(12), 10, false],
    ["parts 5 pt apart inside a 10 pt band", row(5), 10, true],
    ["one side only", [span("left part", 200, 100, 95)], 0, false],
    [
      "parts 12 pt apart on baselines 4 pt apart",
      [span("left part", 200, 100, 95), span("right part", 307, 104, 80)],
      0,
      false,
    ],
    ["a raised 6 pt part after the gap", [span("left part", 200, 100, 95), span("2", 307, 97, 4, 6)], 0, true],
  ])("%s", (_name, items, bandW, want) => expect(rowCrossesCut(items, 300, W, bandW)).toBe(want));

  it("is bridged by an item that runs across the cut", () => {
    expect(rowCrossesCut([span("a long run across the middle", 250, 100, 120)], 300, W, 0)).toBe(true);
  });
});

describe("tablesAcrossGutter", () => {
  // Two columns of prose under the box, the gutter at 306.
  const columns = Array.from({ length: 10 }, (_, i) => [
    span("left column line", 56, 200 + i * 13, 240),
    span("right column line", 316, 200 + i * 13, 240),
  ]).flat();
  /** Rows of cells [text, x] from y = 100, 14 pt apart; `shift` moves the cells right of the gutter down. */
  const rows = (cells: ReadonlyArray<readonly [string, number]>, n = 5, shift = 0): TextItem[] =>
    Array.from({ length: n }, (_, r) =>
      cells.map(([t, x]) => span(t, x, 100 + r * 14 + (x > 306 ? shift : 0), 30)),
    ).flat();
  const table = rows([
    ["Station", 56],
    ["12.5", 150],
    ["34.1", 236],
    ["14 May", 366],
    ["calm", 466],
  ]);
  const box = { x0: 56, y0: 100, x1: 496, y1: 166 };
  it.each([
    ["a table of five columns over the columns", [...table, ...columns], box, 1],
    [
      "the same table, a left column line running into its top",
      [...table, ...columns, span("run", 56, 88, 240)],
      box,
      0,
    ],
    ["a box over all the text", [...table, ...columns], { ...box, y1: 340 }, 0],
    [
      "two blocks side by side, one cell a side",
      [
        ...rows([
          ["Author One", 56],
          ["Author Two", 366],
        ]),
        ...columns,
      ],
      box,
      0,
    ],
    [
      "two like halves",
      [
        ...rows([
          ["x", 56],
          ["0.10", 150],
          ["x", 330],
          ["1.10", 430],
        ]),
        ...columns,
      ],
      box,
      0,
    ],
    [
      "two things whose rows do not share baselines",
      [
        ...rows(
          [
            ["Station", 56],
            ["12.5", 150],
            ["34.1", 236],
            ["14 May", 366],
            ["calm", 466],
          ],
          5,
          7,
        ),
        ...columns,
      ],
      box,
      0,
    ],
  ])("%s", (_name, items, rect, want) => {
    expect(tablesAcrossGutter([rect], 306, items, 10)).toHaveLength(want);
  });
});
