import { describe, expect, it } from "vitest";
import type { BackgroundBand, RuleSegment, TextItem } from "../extract/types";
import {
  bannerLines,
  detectColumns,
  detectNarrowLeftBand,
  detectSparseSideColumn,
  isBannerBand,
  sideBySideRegionLines,
} from "./page-regions";
import { item, page, span } from "./layout-records.testkit";

const W = 612;
const H = 792;

const rowTops = (n: number, from = 100, step = 14): number[] => Array.from({ length: n }, (_, i) => from + i * step);

describe("isBannerBand", () => {
  it.each<[string, BackgroundBand, boolean]>([
    ["a dark blue title band", { rect: [50, 40, 490, 30], color: [20, 40, 120] }, true],
    ["a dark grey band", { rect: [50, 40, 490, 30], color: [60, 60, 60] }, true],
    ["a pale grey band", { rect: [50, 40, 490, 30], color: [240, 238, 236] }, false],
    ["a light grey band", { rect: [50, 40, 490, 30], color: [200, 200, 190] }, false],
    ["a narrow band", { rect: [50, 40, 300, 30], color: [20, 40, 120] }, false],
    ["a hairline", { rect: [50, 40, 490, 3], color: [20, 40, 120] }, false],
    ["a tall panel", { rect: [50, 40, 490, 200], color: [20, 40, 120] }, false],
  ])("%s -> %s", (_name, band, want) => expect(isBannerBand(band, W, H)).toBe(want));
});

describe("bannerLines", () => {
  const band: BackgroundBand = { rect: [50, 40, 0.8 * W, 30], color: [20, 40, 120] };
  const title = span("Annual Notes", 60, 48, 80, 14);
  const body = item("Body text below the band", 60, 120);

  it("turns a title on a band in the upper half into a banner line", () => {
    const split = bannerLines(page([title, body], { index: 4, bgRects: [band] }), [title, body]);
    expect(split.lines).toHaveLength(1);
    expect(split.lines[0]).toMatchObject({ text: "Annual Notes", banner: true, page: 4 });
    expect([...split.used]).toEqual([title]);
  });

  it.each([
    ["a band in the lower half", [{ ...band, rect: [50, 500, 0.8 * W, 30] }] as BackgroundBand[], [title]],
    ["a pale grey band", [{ ...band, color: [240, 238, 236] }] as BackgroundBand[], [title]],
    ["a row over 60 characters", [band], [span("x".repeat(61), 60, 48, 400, 14)]],
    ["no bands", undefined, [title]],
    ["a typewriter row (a listing's line)", [band], [{ ...title, mono: true as const }]],
    [
      "a frame's border painted over by a white panel",
      [band, { rect: [52, 42, 0.8 * W - 4, 26], color: [255, 255, 255] }] as BackgroundBand[],
      [title],
    ],
    [
      "a shaded panel under four rows",
      [{ ...band, rect: [50, 40, 0.8 * W, 60] }] as BackgroundBand[],
      rowTops(4, 42, 14).map((y) => span("x = 1", 60, y, 40)),
    ],
  ])("gives nothing for %s", (_name, bands, items) => {
    const split = bannerLines(page(items, { index: 4, ...(bands ? { bgRects: bands } : {}) }), items);
    expect(split.lines).toEqual([]);
    expect(split.used.size).toBe(0);
  });
});

/** Column text rows of single runs; 10 pt type, 14 pt apart. */
function column(x: number, width: number, rows: number, text = "column text line"): TextItem[] {
  return rowTops(rows).map((y) => span(text, x, y, width));
}

describe("detectColumns", () => {
  it("cuts a three-column page in its two gutters", () => {
    const items = [...column(50, 160, 20), ...column(224, 160, 20), ...column(398, 160, 20)];
    const cuts = detectColumns(items, W, H);
    expect(cuts).toHaveLength(2);
    expect(cuts[0]).toBeGreaterThan(210);
    expect(cuts[0]).toBeLessThan(224);
    expect(cuts[1]).toBeGreaterThan(384);
    expect(cuts[1]).toBeLessThan(398);
  });

  it.each([
    ["a two-column page", [...column(50, 250, 30), ...column(320, 250, 30)]],
    ["a third column of 7 items", [...column(50, 160, 30), ...column(224, 160, 30), ...column(398, 160, 7)]],
    ["fewer than 60 items", [...column(50, 160, 19), ...column(224, 160, 19), ...column(398, 160, 19)]],
    ["text narrower than half the page", [...column(50, 80, 20), ...column(144, 80, 20), ...column(238, 50, 20)]],
  ])("gives no cuts for %s", (_name, items) => expect(detectColumns(items, W, H)).toEqual([]));

  it("ignores a valley within 6% of the text's outer edges", () => {
    // line numbers at the left edge leave a valley there, which would make a column too narrow
    const numbers = rowTops(20).map((y, i) => item(String(i + 1).padStart(2, "0"), 30, y));
    const items = [...numbers, ...column(50, 160, 20), ...column(224, 160, 20), ...column(398, 160, 20)];
    const cuts = detectColumns(items, W, H);
    expect(cuts).toHaveLength(2);
    expect(cuts[0]).toBeGreaterThan(210);
    expect(cuts[1]).toBeGreaterThan(384);
  });

  it("leaves table rows out of the count, but not rows of prose on one baseline grid", () => {
    // gaps wide enough to make every row a three-cell row
    const cells = [...column(50, 150, 20, "12.5 kg"), ...column(230, 150, 20, "North"), ...column(410, 150, 20, "A-7")];
    expect(detectColumns(cells, W, H)).toEqual([]);
    const prose = [...column(50, 150, 20), ...column(230, 150, 20), ...column(410, 150, 20)];
    expect(detectColumns(prose, W, H)).toHaveLength(2);
  });

  it("cuts an index page whose columns' entries mostly share rows", () => {
    // an entry is its name, its leaders and its page number; 21 rows hold an entry in each column,
    // 9 hold two (where a group letter or a wrapped entry stands in the third column)
    const entry = (x: number, y: number): TextItem[] => [
      span("\\entry", x, y, 40),
      span(". . . .", x + 42, y, 80),
      span("12", x + 124, y, 14),
    ];
    const shared = rowTops(21).flatMap((y) => [50, 224, 398].flatMap((x) => entry(x, y)));
    const apart = rowTops(9, 100 + 21 * 14).flatMap((y, i) =>
      [50, 224, 398].filter((_x, k) => k !== i % 3).flatMap((x) => entry(x, y)),
    );
    expect(detectColumns([...shared, ...apart], W, H)).toHaveLength(2);
  });
});

describe("detectColumns on a card of ruled key/value tables", () => {
  // Three panels of 170 pt, 30 pt apart, each a table: keys, a column rule 66 pt in, values after
  // it; rows on shared baselines, so every page-wide row has six cells.
  const PANELS = [30, 230, 430];
  const items = PANELS.flatMap((x) => [...column(x + 4, 50, 20, "cmd"), ...column(x + 72, 94, 20, "what it does")]);
  const h = (x0: number, x1: number, y: number): RuleSegment => ({ x0, y0: y - 0.25, x1, y1: y + 0.25, filled: false });
  const v = (x: number, y0: number, y1: number): RuleSegment => ({ x0: x - 0.25, y0, x1: x + 0.25, y1, filled: false });
  const rules = PANELS.flatMap((x) => [
    v(x + 66, 98, 378),
    ...rowTops(21, 98).flatMap((y) => [h(x, x + 66, y), h(x + 66, x + 170, y)]),
  ]);

  it.each([
    ["without its rules: rows of many cells, no cuts", [], 0],
    ["with its rules: a cut between each two panels, none at a column rule", rules, 2],
  ])("%s", (_name, segs, count) => {
    const cuts = detectColumns(items, W, H, segs);
    expect(cuts).toHaveLength(count);
    for (const [k, c] of cuts.entries()) {
      expect(c).toBeGreaterThan(PANELS[k] + 170);
      expect(c).toBeLessThan(PANELS[k + 1]);
    }
  });
});

/** Full-width prose rows of two runs ending at x = 380, with side notes at `noteX` on some rows. */
function proseWithNotes(rows: number, noteRows: number[], noteX = 430): TextItem[] {
  return rowTops(rows).flatMap((y, i) => {
    const prose = [span("Lorem ipsum dolor sit", 50, y, 160), span("amet consectetur elit", 212, y, 168)];
    if (!noteRows.includes(i)) return prose;
    return [...prose, span("note", noteX, y, 40)];
  });
}

describe("detectSparseSideColumn", () => {
  const notes = [1, 3, 5, 8, 11, 14];

  it("finds the boundary of a column of short notes at 70% of the width", () => {
    expect(detectSparseSideColumn(proseWithNotes(20, notes), W)).toBeCloseTo((380 + 430) / 2);
  });

  it.each([
    [
      "notes starting left of 45% of the width",
      proseWithNotes(20, notes, 250).map((it) => (it.x === 212 ? { ...it, w: 10 } : it)),
    ],
    ["too few note rows", proseWithNotes(20, [1, 3, 5])],
    ["fewer than 30 items", proseWithNotes(12, notes)],
    [
      "a note row with a second wide gap",
      // in 20 pt type that gap is no cell break, so the row is not left out as a table row
      [
        ...proseWithNotes(20, notes).map((it) =>
          it.str === "note" && it.y === rowTops(20)[8] ? { ...it, fontSize: 20, h: 20 } : it,
        ),
        span("more", 501, rowTops(20)[8], 40, 20),
      ],
    ],
  ])("gives none for %s", (_name, items) => expect(detectSparseSideColumn(items, W)).toBeNull());
});

/** Prose rows, then label rows (label at the left, text from 30% of the width), then prose. */
function labelBand(opts: { innerGapRows?: number } = {}): { items: TextItem[]; labelTops: number[] } {
  const prose = (y: number): TextItem[] => [
    span("Introductory prose text", 50, y, 220),
    span("continues here", 272, y, 250),
  ];
  const items: TextItem[] = [];
  const above = rowTops(5, 100);
  const labelTops = rowTops(8, 180, 16);
  const below = rowTops(5, 320);
  for (const y of above) items.push(...prose(y));
  labelTops.forEach((y, i) => {
    items.push(span("Label", 50, y, 60));
    // an inner gap of 14 pt: wider than 1.1 font sizes, narrower than a cell break
    if (i < (opts.innerGapRows ?? 0)) items.push(span("Text part", 184, y, 120), span("more", 318, y, 182));
    else items.push(span("Text part", 184, y, 120), span("more", 306, y, 194));
  });
  for (const y of below) items.push(...prose(y));
  return { items, labelTops };
}

describe("detectNarrowLeftBand", () => {
  it("finds a label column beside text starting at 30% of the width", () => {
    const { items, labelTops } = labelBand();
    const band = detectNarrowLeftBand(items, W);
    expect(band).not.toBeNull();
    expect(band!.boundary).toBeCloseTo((110 + 184) / 2);
    expect(band!.yTop).toBe(labelTops[0]);
    expect(band!.yBot).toBe(labelTops[labelTops.length - 1] + 15);
  });

  it("refuses a right side with an aligned inner gap on 3 rows (a table)", () => {
    expect(detectNarrowLeftBand(labelBand({ innerGapRows: 3 }).items, W)).toBeNull();
  });

  it("accepts an inner gap on 2 rows", () => {
    expect(detectNarrowLeftBand(labelBand({ innerGapRows: 2 }).items, W)).not.toBeNull();
  });

  it("refuses text starting right of 40% of the width", () => {
    const items = labelBand().items.map((it) => (it.x === 184 ? { ...it, x: 260, w: 40 } : it));
    expect(detectNarrowLeftBand(items, W)).toBeNull();
  });

  // A listing's line numbers, and the row labels of a table printed in a listing, stay on their rows.
  it.each<[string, (it: TextItem, row: number) => TextItem]>([
    ["numbers before the lines", (it, row) => (it.str === "Label" ? { ...it, str: String(34 + row) } : it)],
    ["rows all in a typewriter face", (it) => ({ ...it, mono: true })],
  ])("reads %s row by row", (_name, change) => {
    const { items, labelTops } = labelBand();
    const changed = items.map((it) => {
      const row = labelTops.indexOf(it.y);
      return row < 0 ? it : change(it, row);
    });
    expect(detectNarrowLeftBand(changed, W)).toBeNull();
  });
});

/** Two prose blocks side by side, one row per line; the right text replaceable. */
function sideBySide(rows: number, right: (i: number) => string, top = 200): TextItem[] {
  return rowTops(rows, top).flatMap((y, i) => [
    span(`left block text line ${i} goes on`, 50, y, 230),
    span(right(i), 300, y, 230),
  ]);
}

/**
 * A sidebar of ragged lines (ending 0 to 60 pt short of 280) beside a block starting at 300,
 * or at up to 45 pt right of it when `raggedRight`; fixed-pitch runs when `mono`.
 */
function raggedSidebar(raggedRight: boolean, mono = false): TextItem[] {
  const extra: Partial<TextItem> = mono ? { mono: true } : {};
  return rowTops(6, 200).flatMap((y, i) => [
    span(`sidebar line ${i} of short words`, 50, y, 230 - ((i * 23) % 61), 10, extra),
    span(`the body text of line ${i} goes on here`, 300 + (raggedRight ? (i * 17) % 46 : 0), y, 230, 10, extra),
  ]);
}

describe("sideBySideRegionLines", () => {
  it("reads a ragged sidebar whole before the flush block beside it", () => {
    const lines = sideBySideRegionLines(raggedSidebar(false), 2)!;
    const n = [0, 1, 2, 3, 4, 5];
    expect(lines.map((l) => l.text)).toEqual([
      ...n.map((i) => `sidebar line ${i} of short words`),
      ...n.map((i) => `the body text of line ${i} goes on here`),
    ]);
  });

  it("reads each side of a region whole, after the rows above it", () => {
    const heading = span("A heading above both blocks", 50, 170, 200);
    const items = [heading, ...sideBySide(5, (i) => `right block text line ${i} goes on`)];
    const lines = sideBySideRegionLines(items, 9)!;
    expect(lines.map((l) => l.text)).toEqual([
      "A heading above both blocks",
      ...[0, 1, 2, 3, 4].map((i) => `left block text line ${i} goes on`),
      ...[0, 1, 2, 3, 4].map((i) => `right block text line ${i} goes on`),
    ]);
    expect(lines.map((l) => l.regionStart === true)).toEqual([
      false,
      true,
      false,
      false,
      false,
      false,
      true,
      false,
      false,
      false,
      false,
    ]);
    expect(lines.every((l) => l.page === 9)).toBe(true);
  });

  it.each([
    ["mostly numbers on the right", sideBySide(5, (i) => `${i}1,234.5 (${i}0%) 12.0 13.5 44`)],
    ["short right rows", sideBySide(5, (i) => `short ${i}`)],
    ["only three rows", sideBySide(3, (i) => `right block text line ${i} goes on`)],
    ["a ragged block beside a ragged block", raggedSidebar(true)],
    ["fixed-pitch lines whose comments start on one column", raggedSidebar(false, true)],
  ])("gives null for %s", (_name, items) => expect(sideBySideRegionLines(items, 1)).toBeNull());

  it("stops a region at a wide vertical step", () => {
    const items = [
      ...sideBySide(3, (i) => `right block text line ${i} goes on`, 200),
      ...sideBySide(3, (i) => `right block text line ${i} goes on`, 300),
    ];
    expect(sideBySideRegionLines(items, 1)).toBeNull();
  });
});
