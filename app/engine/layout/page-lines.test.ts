import { describe, expect, it } from "vitest";
import type { TextItem } from "../extract/types";
import type { Line } from "./types";
import { buildPageLines, rejoinWedgedLabels, splitAtSideColumn, splitByColumnCuts } from "./page-lines";
import { hRule, lineOf, page, span } from "./layout-records.testkit";

const texts = (lines: readonly Line[]): string[] => lines.map((l) => l.text);
const tops = (n: number, from: number, step = 14): number[] => Array.from({ length: n }, (_, i) => from + i * step);

/** One column row of three words, each 76 pt wide with 6 pt between them. */
function colRow(label: string, x: number, y: number): TextItem[] {
  return [0, 1, 2].map((k) => span(`${label}${"abc"[k]}`, x + k * 82, y, 76));
}

/** Two columns (50-290, 322-562) of `rows` rows from `from`; texts "L{i}a L{i}b L{i}c" / "R{i}...". */
function twoColumns(rows: number, from: number, tag = ""): TextItem[] {
  return tops(rows, from).flatMap((y, i) => [...colRow(`L${tag}${i}`, 50, y), ...colRow(`R${tag}${i}`, 322, y)]);
}

const colText = (side: string, i: number | string): string => `${side}${i}a ${side}${i}b ${side}${i}c`;

/** A line of prose across the page, read as "{tag} prose start and its end". */
const prose = (tag: string, y: number): TextItem[] => [
  span(`${tag} prose start`, 50, y, 220),
  span("and its end", 272, y, 250),
];

describe("buildPageLines", () => {
  it("gives nothing for a page without text", () => {
    expect(buildPageLines(page([span("  ", 50, 50, 10)], { index: 3 }))).toEqual([]);
  });

  it("gives just the banner lines when all text sits on banner bands", () => {
    const bgRects = [
      { rect: [40, 60, 520, 30] as [number, number, number, number], color: [10, 50, 140] as [number, number, number] },
    ];
    const lines = buildPageLines(page([span("Quarterly Review", 60, 68, 120, 14)], { index: 3, bgRects }));
    expect(lines).toHaveLength(1);
    expect(lines[0]).toMatchObject({ text: "Quarterly Review", banner: true, page: 3 });
  });

  it("reads a two-column page left column first, then right", () => {
    const lines = buildPageLines(page(twoColumns(20, 100), { index: 3 }));
    const n = [...Array(20).keys()];
    expect(texts(lines)).toEqual([...n.map((i) => colText("L", i)), ...n.map((i) => colText("R", i))]);
    expect(lines.every((l) => l.page === 3)).toBe(true);
  });

  it("reads the two columns under a centred title block that holds more runs than a column one after the other", () => {
    const head = Array.from({ length: 24 }, (_, r) => {
      const w = 120 + ((r * 37) % 100);
      return span(`Head ${r}`, 306 - w / 2, 40 + r * 10, w, 8);
    });
    const rows = [...Array(22).keys()];
    const body = rows.flatMap((i) => [
      span(`Left ${i}`, 54, 330 + i * 12, 245),
      span(`Right ${i}`, 317, 330 + i * 12, 245),
    ]);
    expect(texts(buildPageLines(page([...head, ...body], { index: 3 })))).toEqual([
      ...head.map((it) => it.str),
      ...rows.map((i) => `Left ${i}`),
      ...rows.map((i) => `Right ${i}`),
    ]);
  });

  it("puts a banner line before a two-column body that starts above it", () => {
    const bgRects = [
      { rect: [40, 210, 520, 24] as [number, number, number, number], color: [90, 20, 20] as [number, number, number] },
    ];
    const items = [...twoColumns(8, 100, "u"), span("Section banner", 60, 216, 100, 12), ...twoColumns(12, 250, "d")];
    const lines = buildPageLines(page(items, { index: 3, bgRects }));
    expect(lines[0]).toMatchObject({ text: "Section banner", banner: true });
    expect(texts(lines.slice(1, 3))).toEqual([colText("Lu", 0), colText("Lu", 1)]);
    expect(lines.filter((l) => l.banner)).toHaveLength(1);
  });

  it("splits the reading order at a full-width heading: left-right, heading, left-right", () => {
    const items = [
      ...twoColumns(10, 100, "u"),
      span("A heading across both columns", 50, 250, 350, 12),
      ...twoColumns(10, 275, "d"),
    ];
    const n = [...Array(10).keys()];
    expect(texts(buildPageLines(page(items, { index: 3 })))).toEqual([
      ...n.map((i) => colText("Lu", i)),
      ...n.map((i) => colText("Ru", i)),
      "A heading across both columns",
      ...n.map((i) => colText("Ld", i)),
      ...n.map((i) => colText("Rd", i)),
    ]);
  });

  // Below the right column's end and above more of the left column, a line from the left column's
  // start into the right column's first half is the left column's own, set too wide for it. Where
  // lines across the page cross the gutter too, it is read as a break across both columns.
  it.each<[string, boolean]>([
    ["a clean gutter", false],
    ["a gutter that lines across the page cross", true],
  ])("reads a line set too wide for the left column in its column beside %s", (_name, crossed) => {
    // the left column leaves the wide line a row of its own, after its eleventh line
    const left = tops(20, 100).flatMap((y, i) => colRow(`L${i}`, 50, i < 11 ? y : y + 14));
    const right = tops(8, 100).flatMap((y, i) => colRow(`R${i}`, 322, y));
    const wide = span("A line set too wide for its column", 50, 100 + 11 * 14, 330);
    const across = crossed ? [0, 1].map((k) => span(`A line across the page ${k}`, 50, 40 + k * 14, 512)) : [];
    const lines = buildPageLines(page([...across, ...left, ...right, wide]), { x: 306, tol: 30 });
    const l = (from: number, to: number): string[] => [...Array(to - from).keys()].map((i) => colText("L", from + i));
    const r = [...Array(8).keys()].map((i) => colText("R", i));
    const acrossText = across.map((it) => it.str);
    expect(texts(lines)).toEqual(
      crossed
        ? [...acrossText, ...l(0, 11), ...r, wide.str, ...l(11, 20)]
        : [...l(0, 11), wide.str, ...l(11, 20), ...r],
    );
  });

  it("keeps rows of a ruled full-width band whole and tags them with the band", () => {
    // the band rows leave only 10 pt at the cut: they bridge it only because they lie in the band
    const band = [312, 326].flatMap((y, i) => [
      span(`Band key ${i}`, 50, y, 245),
      span(`band value ${i}`, 305, y, 255),
    ]);
    const items = [...twoColumns(10, 100, "u"), ...band, ...twoColumns(10, 345, "d")];
    const ruleSegs = [hRule(308, 40, 572), hRule(338, 40, 572)];
    const lines = buildPageLines(page(items, { index: 3, ruleSegs }));
    const n = [...Array(10).keys()];
    expect(texts(lines)).toEqual([
      ...n.map((i) => colText("Lu", i)),
      ...n.map((i) => colText("Ru", i)),
      "Band key 0 band value 0",
      "Band key 1 band value 1",
      ...n.map((i) => colText("Ld", i)),
      ...n.map((i) => colText("Rd", i)),
    ]);
    expect(lines.filter((l) => l.ruledBandId !== undefined).map((l) => [l.text, l.ruledBandId])).toEqual([
      ["Band key 0 band value 0", "3:0"],
      ["Band key 1 band value 1", "3:0"],
    ]);
  });

  it("lays out a key/value page flagged by the gutter test row by row", () => {
    const items = tops(10, 100, 16).flatMap((y, i) => [
      span(`Key ${i}:`, 50, y, 60),
      ...[0, 1, 2].map((k) => span(`value${i}${k}`, 330 + k * 76, y, 70)),
    ]);
    const p = page(items, { index: 3 });
    const lines = buildPageLines(p);
    expect(p.kvSheet).toBe(true);
    expect(texts(lines)).toEqual(tops(10, 0).map((_, i) => `Key ${i}: value${i}0 value${i}1 value${i}2`));
  });

  it("reads a three-column page column by column, stopped by a big-type row", () => {
    // 16 pt gutters: the rows are one cell each and no row bridges a cut
    const cols = [50, 226, 402];
    const items: TextItem[] = [];
    tops(24, 100).forEach((y, i) => {
      cols.forEach((x, c) => {
        if (i !== 10) items.push(span(`c${c}r${i}`, x, y, 160));
      });
      if (i === 10) items.push(span("Section Title", 226, y, 98, 15));
    });
    const lines = buildPageLines(page(items, { index: 3 }));
    const col = (c: number, rows: number[]): string[] => rows.map((r) => `c${c}r${r}`);
    const upper = [...Array(10).keys()];
    const lower = [...Array(13).keys()].map((i) => i + 11);
    expect(texts(lines)).toEqual([
      ...col(0, upper),
      ...col(1, upper),
      ...col(2, upper),
      "Section Title",
      ...col(0, lower),
      ...col(1, lower),
      ...col(2, lower),
    ]);
  });

  it("reads prose beside a sparse side column before the notes", () => {
    const noteRows = [1, 3, 5, 8, 11, 14];
    const items = tops(20, 100).flatMap((y, i) => [
      span(`prose ${i} first half`, 50, y, 160),
      span(`second half ${i}`, 212, y, 168),
      ...(noteRows.includes(i) ? [span(`note ${i}`, 430, y, 40)] : []),
    ]);
    expect(texts(buildPageLines(page(items, { index: 3 })))).toEqual([
      ...tops(20, 0).map((_, i) => `prose ${i} first half second half ${i}`),
      ...noteRows.map((i) => `note ${i}`),
    ]);
  });

  it("reads a narrow left label band apart from the prose above and below it", () => {
    const items: TextItem[] = [];
    tops(5, 100).forEach((y, i) => items.push(...prose(`above ${i}`, y)));
    const labelTops = tops(8, 180, 16);
    labelTops.forEach((y, i) => {
      const shift = i >= 4 ? 16 : 0;
      items.push(
        span(`Label ${i}`, 50, y + shift, 60),
        span(`Text ${i}`, 184, y + shift, 120),
        span("more", 306, y + shift, 194),
      );
    });
    items.push(span("A row across the boundary", 50, 244, 350));
    tops(5, 340).forEach((y, i) => items.push(...prose(`below ${i}`, y)));
    const label = (is: number[]): string[] => is.map((i) => `Label ${i}`);
    const text = (is: number[]): string[] => is.map((i) => `Text ${i} more`);
    expect(texts(buildPageLines(page(items, { index: 3 })))).toEqual([
      ...[0, 1, 2, 3, 4].map((i) => `above ${i} prose start and its end`),
      ...label([0, 1, 2, 3]),
      ...text([0, 1, 2, 3]),
      "A row across the boundary",
      ...label([4, 5, 6, 7]),
      ...text([4, 5, 6, 7]),
      ...[0, 1, 2, 3, 4].map((i) => `below ${i} prose start and its end`),
    ]);
  });

  it("reads a band of terms whose descriptions end in full stops entry by entry", () => {
    const items: TextItem[] = [];
    tops(5, 100).forEach((y, i) => items.push(...prose(`above ${i}`, y)));
    // [term, description lines]; the first description wraps onto a second line
    const entries: Array<[string, string[]]> = [
      ["r, l", ["a triangular matrix giving the coefficients for the system to be", "solved."]],
      ["x", ["a matrix whose columns give the right-hand sides."]],
      ["k", ["the number of columns of r and rows of x to use."]],
      ["upper.tri", ["logical; whether the upper triangular part is used."]],
      ["transpose", ["logical; whether to solve the transposed system."]],
    ];
    let y = 180;
    for (const [term, lines] of entries) {
      items.push(span(term, 50, y, 40));
      for (const line of lines) {
        items.push(span(line, 184, y, 320));
        y += 16;
      }
    }
    tops(5, y + 20).forEach((yy, i) => items.push(...prose(`below ${i}`, yy)));
    expect(texts(buildPageLines(page(items, { index: 3 })))).toEqual([
      ...[0, 1, 2, 3, 4].map((i) => `above ${i} prose start and its end`),
      ...entries.flatMap(([term, lines]) => [term, ...lines]),
      ...[0, 1, 2, 3, 4].map((i) => `below ${i} prose start and its end`),
    ]);
  });

  it("reads a local side-by-side region side by side", () => {
    const rows = tops(5, 200).flatMap((y, i) => [
      span(`left block text line ${i} goes on`, 50, y, 230),
      span(`right block text line ${i} goes on`, 300, y, 230),
    ]);
    const lines = buildPageLines(page([span("A heading above both blocks", 50, 170, 200), ...rows], { index: 3 }));
    expect(texts(lines)).toEqual([
      "A heading above both blocks",
      ...[0, 1, 2, 3, 4].map((i) => `left block text line ${i} goes on`),
      ...[0, 1, 2, 3, 4].map((i) => `right block text line ${i} goes on`),
    ]);
    expect(lines.filter((l) => l.regionStart).map((l) => l.text)).toEqual([
      "left block text line 0 goes on",
      "right block text line 0 goes on",
    ]);
  });

  it("couples row labels printed lower than their values inside a table rectangle", () => {
    const cols = [200, 280, 360];
    const items = [span("Item", 56, 100, 20), ...cols.map((x, c) => span(`Q${c + 1}`, x, 100, 10))];
    ["Revenue", "Costs", "Margin"].forEach((label, r) => {
      const y = 120 + r * 20;
      items.push(...cols.map((x, c) => span(`${r}${c}.5`, x, y, 15)));
      // 6 pt lower: past the row tolerance, within the coupling limit
      items.push(span(label, 56, y + 6, 35));
    });
    const lines = buildPageLines(page(items, { index: 3 }));
    expect(lines.map((l) => [l.text, l.coupled === true])).toEqual([
      ["Item Q1 Q2 Q3", false],
      ["Revenue 00.5 01.5 02.5", true],
      ["Costs 10.5 11.5 12.5", true],
      // the last label lies below the rectangle, which ends with the last row of values
      ["20.5 21.5 22.5", false],
      ["Margin", false],
    ]);
  });

  it("does not change the page's items", () => {
    const items = twoColumns(20, 100);
    const p = page(items, { index: 3 });
    const before = JSON.stringify(p.items);
    buildPageLines(p);
    expect(p.items).toBe(items);
    expect(JSON.stringify(p.items)).toBe(before);
  });
});

describe("splitByColumnCuts", () => {
  it("keeps a row that bridges every cut whole", () => {
    const items = [
      span("left", 50, 100, 100),
      span("middle", 250, 100, 100),
      span("right", 450, 100, 100),
      span("One line running across the whole width of the page", 50, 120, 500),
      span("left2", 50, 140, 100),
      span("middle2", 250, 140, 100),
    ];
    expect(texts(splitByColumnCuts(page(items, { index: 3 }), items, [200, 400]))).toEqual([
      "left",
      "middle",
      "right",
      "One line running across the whole width of the page",
      "left2",
      "middle2",
    ]);
  });
  // Three index columns whose entries run on to their column's edge, 10 pt from the next column.
  const indexPage = (): TextItem[] => [
    span("INDEX", 225, 50, 40),
    ...tops(6, 90).flatMap((y, i) => [
      span(`a${i} . . . . 1`, 100, y, 90),
      span(`b${i} . . . . 2`, 200, y + (i === 2 ? 4 : 0), 90),
      span(`c${i} . . . . 3`, 300, y, 90),
    ]),
  ];
  it("reads index columns column by column where their lines meet across narrow channels", () => {
    const items = indexPage();
    const got = texts(splitByColumnCuts(page(items), items, [195, 295]));
    const col = (c: string): string[] => [...Array(6).keys()].map((i) => `${c}${i} . . . . ${"abc".indexOf(c) + 1}`);
    expect(got).toEqual(["INDEX", ...col("a"), ...col("b"), ...col("c")]);
  });
});

describe("splitAtSideColumn", () => {
  it.each([
    ["stays whole with a spanning item centred near the boundary", [span("wide", 150, 120, 200)], true],
    ["stays whole with a spanning item and nothing left of it", [span("wide", 250, 120, 250)], true],
    [
      "stays whole with a spanning item right after left text",
      [span("lead", 100, 120, 140), span("wide", 245, 120, 250)],
      true,
    ],
    [
      "is split with a spanning item far from the left text",
      [span("lead", 100, 120, 60), span("wide", 245, 120, 250)],
      false,
    ],
  ])("a row %s", (_name, row, whole) => {
    const items = [span("above left", 100, 100, 60), span("above right", 400, 100, 60), ...row];
    const out = texts(splitAtSideColumn(page(items, { index: 3 }), items, 300));
    if (whole) expect(out[2]).toBe(row.map((it) => it.str).join(" "));
    else expect(out).toEqual(["above left", "lead", "above right", "wide"]);
  });
});

function lineAt(str: string, x: number, y: number, w: number, pageNo = 3): Line {
  return lineOf([span(str, x, y, w)], pageNo);
}

describe("rejoinWedgedLabels", () => {
  const a = lineAt("first line", 100, 100, 200);
  const label = lineAt("Note", 50, 107, 20);
  const b = lineAt("second line", 100, 114, 200);

  it("joins a label wedged between the two lines of its text", () => {
    const out = rejoinWedgedLabels([lineAt("far above", 100, 60, 200), a, label, b]);
    expect(out).toHaveLength(2);
    expect(out[1]).toMatchObject({
      text: "Note first line second line",
      yTop: 100,
      yBot: 124,
      x0: 50,
      x1: 300,
      cells: [{ text: "Note first line second line", x0: 50, x1: 300 }],
    });
    expect(out[1].items).toEqual([...label.items, ...a.items, ...b.items]);
  });

  it("drops the label's own TeX renderings, which would stand for the joined text", () => {
    const marked = lineOf([span("Note", 50, 107, 20), span("1", 70, 104, 4, 7)], 3);
    expect(marked.richText).toBeUndefined();
    expect(marked.mathText).toBe("Note^{1}");
    const [joined] = rejoinWedgedLabels([a, marked, b]);
    expect(joined.text).toBe("Note1 first line second line");
    expect(joined).not.toHaveProperty("mathText");
    expect(joined).not.toHaveProperty("richText");
  });

  it.each([
    ["a third text line close below", [a, label, b, lineAt("third line", 100, 128, 200)]],
    ["a line close above", [lineAt("close above", 100, 86, 200), a, label, b]],
    ["a label reaching the text", [a, lineAt("Note", 50, 107, 45), b]],
    ["text lines not aligned", [a, label, lineAt("second line", 110, 114, 200)]],
    ["the label on another page", [a, lineAt("Note", 50, 107, 20, 4), b]],
    ["a margin label placed as a block of its own", [a, { ...label, regionStart: true as const }, b]],
  ])("leaves lines alone with %s", (_name, lines) => {
    expect(rejoinWedgedLabels(lines)).toEqual(lines);
  });
});
