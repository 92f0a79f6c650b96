import { describe, expect, it } from "vitest";
import type { PageRecord, TextItem, VerticalTextItem } from "../extract/types";
import { item, page, span } from "./layout-records.testkit";
import {
  dedupeRunningFurniture,
  detectMarginRail,
  detectRunningHeaders,
  furnitureHash,
  furnitureTextKey,
  groupRunningFurniture,
  pageRangeLabel,
  placeBodyVerticalTexts,
  renderFurnitureAppendix,
  verticalSideTexts,
  type FurnitureBlock,
  type FurnitureCandidate,
} from "./running-furniture";
import type { Rect } from "../shared/geometry";

const WORDS = "alpha bravo charlie delta echo foxtrot golf hotel india juliet kilo lima mike november oscar papa".split(
  " ",
);

/** Body lines whose letters differ from page to page (digits do not count in the row hash). */
function body(pageNo: number, lines = 20, top = 100): TextItem[] {
  return Array.from({ length: lines }, (_, i) => {
    const words = [0, 1, 2, 3].map((k) => WORDS[(pageNo * 7 + i * 3 + k * 5) % WORDS.length]);
    return item(`${words.join(" ")} ${WORDS[(pageNo + i) % WORDS.length]}`, 72, top + i * 14);
  });
}

function docPage(index: number, items: TextItem[]): PageRecord {
  return page(items, { index });
}

const texts = (p: PageRecord) => p.items.map((it) => it.str);

describe("detectRunningHeaders", () => {
  it("leaves a two-page document alone", () => {
    const pages = [1, 2].map((n) => docPage(n, [item("Annual Report 2023", 72, 30), ...body(n)]));
    expect(detectRunningHeaders(pages)).toEqual([]);
    expect(pages.every((p) => p.items.length === 21)).toBe(true);
  });

  // Too short for repetition to show: only a page's own number alone at its edge is furniture.
  it.each([
    ["a one-page print's number under the text", [[item("1", 300, 740)]], ["1"], [[]]],
    [
      "each page's own number of a two-page document",
      [[item("1", 300, 740)], [item("2", 300, 740)]],
      ["1", "2"],
      [[], []],
    ],
    ["the number over the text", [[item("1", 300, 40)]], ["1"], [[]]],
    ["a number that is not the page's", [[item("7", 300, 740)]], [], [["7"]]],
    ["the page's number amid the page", [[item("1", 300, 392)]], [], [["1"]]],
    [
      "the page's number beside words on its row",
      [[item("1", 300, 740), item("Draft", 72, 740)]],
      [],
      [["1", "Draft"]],
    ],
  ])("in a short document: %s", (_name, edges, numbers, kept) => {
    const pages = edges.map((extra, k) => docPage(k + 1, [...body(k + 1), ...extra]));
    const groups = detectRunningHeaders(pages);
    expect(groups.flatMap((g) => g.texts)).toEqual(numbers);
    expect(pages.map((p) => texts(p).slice(20))).toEqual(kept);
  });

  it.each([
    ["stands a fifth of an A4 page above its foot", 693, ["1"]],
    ["stands amid the lower half", 560, []],
  ])("in a short document, a page's own number that %s", (_name, y, numbers) => {
    const pages = [page([...body(1), item("1", 300, y)], { height: 842 })];
    expect(detectRunningHeaders(pages).flatMap((g) => g.texts)).toEqual(numbers);
  });

  it("leaves a page whose only text is its number", () => {
    const pages = [docPage(1, [item("1", 300, 740)])];
    expect(detectRunningHeaders(pages)).toEqual([]);
    expect(texts(pages[0])).toEqual(["1"]);
  });

  it("takes a line repeated at the top of three pages out of every page", () => {
    const pages = [1, 2, 3].map((n) => docPage(n, [item("Annual Report 2023", 72, 30), ...body(n)]));
    const groups = detectRunningHeaders(pages);
    expect(groups).toEqual([{ kind: "header", pages: [1, 2, 3], texts: ["Annual Report 2023"] }]);
    expect(pages.every((p) => !texts(p).includes("Annual Report 2023") && p.items.length === 20)).toBe(true);
    expect(renderFurnitureAppendix(groups).split("\n").at(-1)).toBe("- Annual Report 2023  *(pp.1–3)*");
  });

  it.each([3, 5])(
    "keeps the title set large on page 1 of %i pages whose later pages repeat it small at the top",
    (n) => {
      const title = (p: number) => (p === 1 ? item("Field Manual", 72, 60, 24) : item("Field Manual", 72, 30, 8));
      const pages = Array.from({ length: n }, (_, k) => docPage(k + 1, [title(k + 1), ...body(k + 1)]));
      const later = pages.slice(1).map((p) => p.index);
      expect(detectRunningHeaders(pages)).toEqual([{ kind: "header", pages: later, texts: ["Field Manual"] }]);
      expect(pages.map((p) => texts(p).includes("Field Manual"))).toEqual(pages.map((p) => p.index === 1));
    },
  );

  it("groups numbered footers that differ only in their digits", () => {
    const pages = [1, 2, 3, 4].map((n) => docPage(n, [...body(n), item(`Page ${n * 3}`, 300, 760)]));
    const groups = detectRunningHeaders(pages);
    expect(groups).toEqual([{ kind: "footer", pages: [1, 2, 3, 4], texts: ["Page 3", "Page 6", "Page 9", "Page 12"] }]);
    expect(pages.every((p) => p.items.length === 20)).toBe(true);
  });

  // 9 pages: a row repeated on 6 pages (the threshold) counts wherever it stands; on fewer pages
  // it counts only where it is an edge row and the edge pages include three consecutive ones.
  it.each([
    ["on 6 pages counts anywhere", [1, 2, 3, 4, 5, 6], [2], [1, 2, 3, 4, 5, 6]],
    ["on 5 pages counts only at the edge, with a run of three", [1, 2, 3, 5, 7], [5], [1, 2, 3, 7]],
    ["on 5 pages without a run of three does not count", [1, 3, 5, 7, 9], [], []],
  ])("a top row %s", (_name, onPages, crowded, expected) => {
    const pages = Array.from({ length: 9 }, (_, i) => {
      const n = i + 1;
      if (!onPages.includes(n)) return docPage(n, body(n, 20, 30));
      // A crowded page has body text right below the row, so the row is no edge row there.
      const top = crowded.includes(n) ? 40 : 100;
      return docPage(n, [item("Company Confidential", 72, 30), ...body(n, 20, top)]);
    });
    const groups = detectRunningHeaders(pages);
    const found = pages.filter((p) => onPages.includes(p.index) && !texts(p).includes("Company Confidential"));
    expect(found.map((p) => p.index)).toEqual(expected);
    expect(groups.find((g) => g.texts.includes("Company Confidential"))?.pages ?? []).toEqual(expected);
  });

  // 30 pages numbered in their running heads, front matter unnumbered; chapter openings carry
  // their number alone at the foot instead.
  it.each([
    ["counts on with the pages at one offset", [7, 8, 14, 20], (p: number) => String(p - 6), [7, 8, 14, 20]],
    ["follows no count of the pages", [7, 8, 14, 20], (p: number) => String((p * 7) % 23), []],
    ["stands on two pages only", [7, 14], (p: number) => String(p - 6), []],
    [
      "counts on in Roman numerals",
      [7, 8, 14, 20],
      (p: number) => ({ 1: "i", 2: "ii", 8: "viii", 14: "xiv" })[p - 6]!,
      [7, 8, 14, 20],
    ],
    [
      "counts on in Roman numerals over two front pages, the body numbered at the foot too",
      [3, 4, 7, 8, 14, 20],
      (p: number) => (p <= 4 ? ["i", "ii"][p - 3] : String(p - 6)),
      [3, 4, 7, 8, 14, 20],
    ],
    ["counts on in Roman numerals over two pages alone", [3, 4], (p: number) => ["i", "ii"][p - 3], []],
    [
      "counts in letters that are no Roman numerals on two of its pages",
      [7, 8, 14, 20],
      (p: number) => ({ 1: "i", 2: "ii", 8: "iiiiiiii", 14: "xiiii" })[p - 6]!,
      [],
    ],
  ])("a number alone at a page's foot that %s is furniture there", (_name, onPages, number, removed) => {
    const pages = Array.from({ length: 30 }, (_, i) => {
      const n = i + 1;
      if (onPages.includes(n)) return docPage(n, [...body(n), item(number(n), 300, 760)]);
      return docPage(n, [item(`Chapter ${n} page`, 72, 30), ...body(n)]);
    });
    detectRunningHeaders(pages);
    const gone = onPages.filter((n) => texts(pages[n - 1]).length === 20);
    expect(gone).toEqual(removed);
  });

  // Four pages: the first numbered alone at its foot, the others alone at their heads.
  it.each([
    ["counts on with the heads' numbers", (p: number) => String(p), 1],
    ["follows no count of the pages", () => "7", 0],
  ])("a first page's number at its foot that %s goes with them", (_name, first, removed) => {
    const pages = [1, 2, 3, 4].map((n) =>
      docPage(n, n === 1 ? [...body(n), item(first(n), 300, 760)] : [item(String(n), 72, 30), ...body(n)]),
    );
    detectRunningHeaders(pages);
    expect(21 - pages[0].items.length).toBe(removed);
    expect(pages.slice(1).every((p) => p.items.length === 20)).toBe(true);
  });

  // 30 pages numbered at the foot, i to viii, then 1 to 22; what leaves the page with the number.
  it.each<[string, (n: number) => TextItem[], (p: PageRecord, n: number) => boolean]>([
    [
      // A footnote's last line, set smaller, comes level with the number.
      "a footnote's last line level with the number stays",
      (n) => (n === 12 ? [item("different heights.", 72, 756, 8)] : []),
      (p, n) => n !== 12 || texts(p).includes("different heights."),
    ],
    [
      // The number sits closer to a first line set larger than itself: the white between counts.
      "a number over a first line set larger goes",
      () => [],
      (p) => !texts(p).some((t) => /^[0-9ivx]+$/.test(t)),
    ],
  ])("%s", (_name, extra, holds) => {
    const number = (n: number): string =>
      n <= 8 ? ["i", "ii", "iii", "iv", "v", "vi", "vii", "viii"][n - 1] : String(n - 8);
    const pages = Array.from({ length: 30 }, (_, i) => {
      const n = i + 1;
      return docPage(n, [
        item(number(n), 300, 40),
        ...body(n, 20, 57).map((it) => ({ ...it, fontSize: 12, h: 12 })),
        ...extra(n),
        item(number(n), 300, 760),
      ]);
    });
    const groups = detectRunningHeaders(pages);
    expect(pages.every((p, k) => holds(p, k + 1))).toBe(true);
    // The numbers alone at each edge make one group, Roman and Arabic together.
    expect(groups.filter((g) => g.texts.includes("iii") && g.texts.includes("12"))).toHaveLength(2);
  });

  // 12 pages, each under its own chapter's head (too few pages for its text to repeat), from page 5
  // numbered from 1 at one end of the head.
  it.each([
    [
      "at the head's far end, counting on with the pages",
      (n: number, t: string) => [item(t, 72, 30), item(`${n - 4}`, 500, 30)],
      0,
    ],
    [
      "at the head's near end on a facing page",
      (n: number, t: string) => [item(`${n - 4}`, 72, 30), item(t, 300, 30)],
      0,
    ],
    [
      "set right after the head's text",
      (n: number, t: string) => [item(t, 72, 30), item(`${n - 4}`, 82 + t.length * 5, 30)],
      2,
    ],
    [
      "following no count of the pages",
      (n: number, t: string) => [item(t, 72, 30), item(`${(n * 7) % 23}`, 500, 30)],
      2,
    ],
  ])("a running head with its page's number %s", (_name, head, kept) => {
    const pages = Array.from({ length: 12 }, (_, i) => {
      const n = i + 1;
      const title = `Chapter: ${WORDS[n]} ${WORDS[n + 2]}`;
      return docPage(n, n < 5 ? body(n) : [...head(n, title), ...body(n)]);
    });
    detectRunningHeaders(pages);
    expect(pages.slice(4).map((p) => texts(p).length - 20)).toEqual(pages.slice(4).map(() => kept));
  });

  // 8 slides: a navigation bar repeated at every foot, the slide's number in a row of its own over it.
  it.each([
    ["counts on with the slides", (p: number) => String(p), true],
    ["follows no count of the slides", (p: number) => String((p * 5) % 7), false],
  ])("a number over a running foot that %s is furniture", (_name, number, removed) => {
    const pages = Array.from({ length: 8 }, (_, i) => {
      const n = i + 1;
      return docPage(n, [...body(n, 5), item(number(n), 300, 730), item("Introduction Methods Results", 72, 760)]);
    });
    detectRunningHeaders(pages);
    expect(pages.map((p) => texts(p).length)).toEqual(pages.map(() => (removed ? 5 : 6)));
  });

  it("lists a small item that is part of a running row once, under the row", () => {
    const pages = [1, 2, 3].map((n) => docPage(n, [item("Annual Report", 72, 30, 8), ...body(n)]));
    const groups = detectRunningHeaders(pages);
    expect(groups).toEqual([{ kind: "header", pages: [1, 2, 3], texts: ["Annual Report"] }]);
  });

  describe("small repeated items", () => {
    /** n pages; a small "DRAFT" mark mid-page on every page and a small superscript on `scriptPages`. */
    function marked(n: number, scriptPages: number[]): PageRecord[] {
      return Array.from({ length: n }, (_, i) => {
        const p = i + 1;
        const items = [...body(p), item("DRAFT", 500, 300, 7)];
        if (scriptPages.includes(p)) items.push(item("2", 150, 153, 7));
        return docPage(p, items);
      });
    }

    it("takes a mark that repeats on most pages", () => {
      const pages = marked(6, []);
      const groups = detectRunningHeaders(pages);
      expect(groups).toEqual([{ kind: "header", pages: [1, 2, 3, 4, 5, 6], texts: ["DRAFT"] }]);
      expect(pages.every((p) => !texts(p).includes("DRAFT"))).toBe(true);
    });

    // A fixed count of three pages would take, in a long document, any superscript that happens
    // to sit at the same spot on three pages.
    it.each([
      [30, [4, 11, 25], false],
      [300, [3, 50, 90, 140, 199], false],
      [6, [1, 2, 3, 4], true],
    ])("in %i pages a superscript on pages %j leaves the body: %s", (n, scriptPages, removed) => {
      const pages = marked(n, scriptPages);
      detectRunningHeaders(pages);
      const stillThere = scriptPages.filter((p) => texts(pages[p - 1]).includes("2"));
      expect(stillThere).toEqual(removed ? [] : scriptPages);
      expect(pages.every((p) => !texts(p).includes("DRAFT"))).toBe(true);
    });

    // A small value after its label on every page ("Engine:" then the engine's name), and a
    // footer made of small pieces that all repeat.
    it.each<[string, (p: number) => TextItem[], string[]]>([
      [
        "a piece of a line whose label does not repeat small stays in the body",
        () => [item("Engine:", 400, 200, 10)],
        ["XeTeX"],
      ],
      // two sizes of white from it, as a table's head row sets its cells apart
      [
        "a piece of a line set a few spaces from its label stays in the body",
        () => [item("Engine:", 389, 200, 10)],
        ["XeTeX"],
      ],
      ["a piece of a line whose other pieces repeat with it goes with them", () => [item("Version:", 400, 200, 7)], []],
    ])("%s", (_name, beside, kept) => {
      const pages = Array.from({ length: 6 }, (_, i) =>
        docPage(i + 1, [...body(i + 1), ...beside(i + 1), item("XeTeX", 438, 200, 7)]),
      );
      detectRunningHeaders(pages);
      expect(pages.map((p) => texts(p).includes("XeTeX"))).toEqual(pages.map(() => kept.length > 0));
    });
  });
});

describe("large repeated items drawn across the text", () => {
  // 6 pages of body lines (x 72 to about 230, y 100 to 366); a large word at x on the pages listed.
  it.each<[string, boolean, number, number[]]>([
    ["a watermark over the text of every page", true, 100, [1, 2, 3, 4, 5, 6]],
    ["a watermark over the text of two pages", false, 100, [2, 5]],
    ["a large word beside the text on every page", false, 300, [1, 2, 3, 4, 5, 6]],
  ])("%s leaves the body: %s", (_name, removed, x, onPages) => {
    const pages = Array.from({ length: 6 }, (_, i) => {
      const n = i + 1;
      return docPage(n, [...body(n), ...(onPages.includes(n) ? [item("DRAFT", x, 150, 60)] : [])]);
    });
    detectRunningHeaders(pages);
    const left = pages.filter((p) => texts(p).includes("DRAFT")).length;
    expect(left).toBe(removed ? 0 : onPages.length);
  });
});

describe("detectMarginRail", () => {
  /** 45 full-width body lines plus a rail of single items at x on the right margin. */
  function railPage(rail: string[], bodyLines = 45, extra: (i: number) => TextItem[] = () => []): PageRecord {
    const items = Array.from({ length: bodyLines }, (_, i) => item("x".repeat(80), 72, 60 + i * 15));
    rail.forEach((s, i) => items.push(item(s, 560, 100 + i * 25), ...extra(i)));
    return docPage(1, items);
  }
  const LETTERS = [..."ABCDEFGHIJKLMNOPQRST"];

  it("takes a rail of single letters beside the text and keeps it as one joined text", () => {
    const p = railPage(LETTERS);
    expect(detectMarginRail([p])).toEqual([{ kind: "header", pages: [1], texts: ["ABCDEFGHIJKLMNOPQRST"] }]);
    expect(p.items).toHaveLength(45);
  });

  it.each([
    ["a page of 59 items", railPage(LETTERS, 39)],
    ["a column of line numbers", railPage(LETTERS.map((_, i) => String(i + 1)))],
    ["a rail of 14 letters", railPage(LETTERS.slice(0, 14))],
    ["long words in the margin", railPage(LETTERS.map((l) => `${l}word`))],
    // A table's last column: its short cells share their rows with others of the column.
    ["a column with two cells to a row", railPage(LETTERS, 45, (i) => [item("n", 575, 100 + i * 25)])],
    // The last column of a table whose one long row reaches past it.
    [
      "short items with a row reaching past them",
      railPage(LETTERS, 45, (i) => (i === 3 ? [span("wide", 72, 188, 530)] : [])),
    ],
    // A nomenclature: each term on the baseline of its meaning, the meanings the text body.
    [
      "a column of terms beside their meanings",
      docPage(1, [
        ...LETTERS.flatMap((l, i) => [item(`${l}P`, 85, 190 + i * 19), item("m".repeat(40), 184, 190 + i * 19)]),
        ...Array.from({ length: 25 }, (_, i) => item("m".repeat(60), 184, 570 + i * 15)),
      ]),
    ],
  ])("leaves %s alone", (_name, p) => {
    const before = p.items.length;
    expect(detectMarginRail([p])).toEqual([]);
    expect(p.items).toHaveLength(before);
  });
});

describe("verticalSideTexts", () => {
  const v = (str: string, x: number, y: number, fontSize = 8): VerticalTextItem => ({
    str,
    x,
    y,
    w: 100,
    h: fontSize,
    fontSize,
  });

  it("joins each column of rotated runs and notes its pages", () => {
    const pages = [
      page([], { index: 1, verticalItems: [v("arXiv:2301", 20, 400), v(".00001v1", 24, 480), v("x", 590, 100)] }),
      page([], { index: 2, verticalItems: [v("  ", 20, 400)] }),
      page([], { index: 3, verticalItems: [v("Draft copy", 20, 300), v("Side 2", 590, 300)] }),
      // Two lines of one block turned upwards: the second lies right of the first.
      page([], { index: 4, verticalItems: [v("second page", 40, 300), v("front page", 32, 320)] }),
      // Two texts far apart on one line: a cover's title and a note at its foot.
      page([], { index: 5, verticalItems: [v("Cover title", 20, 200), v("back", 20, 500)] }),
    ];
    expect(verticalSideTexts(pages)).toEqual({
      kind: "header",
      pages: [1, 3, 4, 5],
      texts: ["arXiv:2301.00001v1", "Draft copy", "Side 2", "front page second page", "Cover title back"],
    });
  });

  it("gives null without rotated text worth keeping", () => {
    expect(verticalSideTexts([page([], { verticalItems: [v("—", 20, 100)] }), page([])])).toBeNull();
  });
});

describe("placeBodyVerticalTexts", () => {
  const v = (str: string, x: number, y: number, w: number, downward = false): VerticalTextItem => ({
    str,
    x,
    y,
    w,
    h: 10,
    fontSize: 10,
    ...(downward ? { downward: true as const } : {}),
  });
  // A table's first row under heads standing on y = 200, in columns at x = 200 and 260.
  const cells = [item("alpha", 72, 206), item("yes", 200, 206), item("no", 260, 206)];

  it.each([
    [
      "upwards, standing on the row",
      [v("Installed", 210, 200, 40), v("Tested", 270, 200, 30)],
      ["Installed", "Tested"],
    ],
    ["upwards in two runs", [v("Max", 210, 200, 20), v("imum", 210, 180, 25)], ["Maximum"]],
    ["in two lines, upwards", [v("Max", 205, 200, 20), v("load", 212, 200, 20)], ["Max load"]],
    ["downwards in two runs", [v("Tes", 200, 170, 15, true), v("ted", 200, 185, 15, true)], ["Tested"]],
    ["in two lines, downwards", [v("load", 201, 180, 20, true), v("Max", 208, 180, 20, true)], ["Max load"]],
  ])("moves rotated column heads read %s into the items, at the heads' foot", (_, heads, moved) => {
    const p = page([...cells], { verticalItems: heads });
    placeBodyVerticalTexts([p]);
    expect(p.items.slice(cells.length).map((it) => [it.str, it.y + it.h])).toEqual(moved.map((t) => [t, 200]));
    expect(p.verticalItems).toBeUndefined();
    expect(verticalSideTexts([p])).toBeNull();
  });

  it.each([
    ["a margin text beside the body", v("Draft copy, do not circulate", 36, 400, 120)],
    ["a watermark drawn across the text", v("CONFIDENTIAL", 230, 260, 150)],
    ["a side text far above the text", v("Side note", 210, 120, 40)],
  ])("leaves %s for the appendix", (_, run) => {
    const p = page([...cells], { verticalItems: [run] });
    placeBodyVerticalTexts([p]);
    expect(p.items).toHaveLength(cells.length);
    expect(verticalSideTexts([p])?.texts).toEqual([run.str]);
  });
});

describe("groupRunningFurniture", () => {
  const cand = (
    page: number,
    dist: number,
    extra: Partial<FurnitureCandidate<string>> = {},
  ): FurnitureCandidate<string> => ({
    ref: `p${page}`,
    key: "report",
    side: "top",
    dist,
    text: "**Report**",
    page,
    ...extra,
  });

  it.each([
    [
      "4 pages at a steady distance, first kept",
      [cand(1, 20), cand(2, 24), cand(3, 30), cand(4, 22)],
      true,
      ["p2", "p3", "p4"],
    ],
    ["keep first off", [1, 2, 3, 4].map((p) => cand(p, 20)), false, ["p1", "p2", "p3", "p4"]],
    [
      "a forced candidate",
      [cand(1, 20), cand(2, 20, { forceRemove: true }), cand(3, 20), cand(4, 20)],
      true,
      ["p1", "p2", "p3", "p4"],
    ],
    ["only 3 pages", [1, 2, 3].map((p) => cand(p, 20)), true, []],
    ["a spread of 20 pt", [cand(1, 10), cand(2, 30), cand(3, 10), cand(4, 10)], true, []],
    [
      "a second candidate on one page",
      [cand(1, 20), cand(1, 80, { ref: "dup" }), cand(2, 20), cand(3, 20), cand(4, 20)],
      true,
      ["p2", "p3", "p4"],
    ],
  ])("%s", (_name, candidates, keepFirst, removed) => {
    const { remove, furniture } = groupRunningFurniture(candidates, keepFirst);
    expect(remove).toEqual(removed);
    expect(furniture).toEqual(removed.length ? [{ kind: "header", pages: [1, 2, 3, 4], texts: ["Report"] }] : []);
  });

  // Texts alike but for their numbers: a page number goes up with the pages, a chapter's number
  // slower and either may start again; a contents page's entries jump ahead of the pages.
  it.each([
    ["page numbers", [1, 2, 3, 4], ["Report 11", "Report 12", "Report 13", "Report 14"], ["p2", "p3", "p4"]],
    ["chapter and page, the page starting again", [1, 2, 3, 4], ["3-12", "3-13", "4-1", "4-2"], ["p2", "p3", "p4"]],
    [
      "contents entries of one title",
      [2, 10, 11, 15],
      ["Examples 31", "Examples 133", "Examples 153", "Examples 217"],
      [],
    ],
  ])("groups texts that differ in their numbers only when they keep pace: %s", (_name, pages, texts, removed) => {
    const candidates = pages.map((p, k) => cand(p, 20, { text: texts[k], key: "report" }));
    expect(groupRunningFurniture(candidates).remove).toEqual(removed);
  });

  // A running text comes back page after page, or on every other page, or at least three pages
  // in a row; a section heading opens a few scattered pages.
  it.each([
    ["on every other page", [2, 4, 6, 8], ["p4", "p6", "p8"]],
    ["a heading opening scattered pages", [34, 42, 49, 59, 63, 83], []],
    ["scattered, but three pages in a row", [29, 55, 56, 57], ["p55", "p56", "p57"]],
  ])("tells running texts by how their pages follow: %s", (_name, pages, removed) => {
    expect(groupRunningFurniture(pages.map((p) => cand(p, 20))).remove).toEqual(removed);
  });

  it("keeps top and bottom apart and names the kind by side", () => {
    const bottom = [1, 2, 3, 4].map((p) => cand(p, 30, { side: "bottom", text: "[Report](https://x.test) ﬁle" }));
    const { furniture } = groupRunningFurniture([...[1, 2, 3].map((p) => cand(p, 20)), ...bottom]);
    expect(furniture).toEqual([{ kind: "footer", pages: [1, 2, 3, 4], texts: ["Report file"] }]);
  });
});

describe("dedupeRunningFurniture", () => {
  const block = (page: number, md: string, rect: Rect, type = "para"): FurnitureBlock => ({ type, md, page, rect });
  /** One page's blocks: `head` at y, then two body blocks. */
  const pageBlocks = (page: number, head: string, y: number): FurnitureBlock[] => [
    block(page, head, [200, y, 200, 14], "heading"),
    block(page, `Body text ${page} of ${WORDS[page]}`, [72, 300, 450, 200]),
    block(page, `More body text on ${WORDS[page + 3]}`, [72, 520, 450, 200]),
  ];

  it("keeps the first of a repeated top title and removes the rest", () => {
    const blocks = [1, 2, 3, 4, 5, 6].flatMap((p) => pageBlocks(p, p === 1 ? "Preface" : "A Centred Title", 40));
    const groups = dedupeRunningFurniture(blocks, 6);
    expect(groups).toEqual([{ kind: "header", pages: [2, 3, 4, 5, 6], texts: ["A Centred Title"] }]);
    expect(blocks.filter((b) => b.md === "A Centred Title").map((b) => b.page)).toEqual([2]);
    expect(blocks).toHaveLength(14);
  });

  it("removes a first block standing apart at the top of every page, the first included", () => {
    const blocks = [1, 2, 3, 4].flatMap((p) => pageBlocks(p, "Chapter Notes", 120 + (p % 2) * 10));
    const groups = dedupeRunningFurniture(blocks, 4);
    expect(groups).toEqual([{ kind: "header", pages: [1, 2, 3, 4], texts: ["Chapter Notes"] }]);
    expect(blocks.some((b) => b.md === "Chapter Notes")).toBe(false);
  });

  it("measures bottom distances against the given page heights", () => {
    const blocks = [1, 2, 3, 4].flatMap((p) => [
      ...pageBlocks(p, `Heading ${WORDS[p]}`, 120).slice(0, 2),
      block(p, `Footer line ${p}`, [72, 840, 300, 12]),
    ]);
    const heights = new Map([1, 2, 3, 4].map((p) => [p, 900]));
    const groups = dedupeRunningFurniture(blocks, 4, heights);
    expect(groups).toEqual([
      {
        kind: "footer",
        pages: [1, 2, 3, 4],
        texts: ["Footer line 1", "Footer line 2", "Footer line 3", "Footer line 4"],
      },
    ]);
    // A footer keeps no first in the body, as a title set on its page does.
    expect(blocks.filter((b) => b.md.startsWith("Footer")).map((b) => b.page)).toEqual([]);
  });

  it("takes a footer whose pieces a bar parts", () => {
    const blocks = [1, 2, 3, 4].flatMap((p) => [
      ...pageBlocks(p, `Heading ${WORDS[p]}`, 120).slice(0, 2),
      block(p, `Ericsson AB. All Rights Reserved.: SSH | ${p}`, [72, 770, 300, 12]),
    ]);
    const groups = dedupeRunningFurniture(blocks, 4, new Map([1, 2, 3, 4].map((p) => [p, 842])));
    expect(groups.map((g) => [g.kind, g.pages])).toEqual([["footer", [1, 2, 3, 4]]]);
    expect(blocks.filter((b) => b.md.includes("SSH")).map((b) => b.page)).toEqual([]);
  });

  it.each([
    ["a 3-page document", [1, 2, 3].flatMap((p) => pageBlocks(p, "Running Title", 40)), 3],
    ["5 blocks", [1, 2, 3, 4, 5].map((p) => block(p, "Running Title", [200, 40, 200, 14])), 5],
    [
      "table, image and formula blocks",
      [1, 2, 3, 4, 5, 6].map((p) => block(p, p % 2 ? "| a | b |" : "$$x$$", [200, 40, 200, 14])),
      6,
    ],
  ])("changes nothing for %s", (_name, blocks, pageCount) => {
    const before = [...blocks];
    expect(dedupeRunningFurniture(blocks, pageCount)).toEqual([]);
    expect(blocks).toEqual(before);
  });
});

describe("furniture keys and labels", () => {
  it.each([
    ["Page 3", "Page 12", true],
    ["Page\u00A03", "Page 3", true],
    ["Page 3", "Page A", false],
    [
      "\u06F4 \u0661 \u062F\u06CC\u0628\u0627\u0686\u0647",
      "\u06F1\u06F2 \u0661 \u062F\u06CC\u0628\u0627\u0686\u0647",
      true,
    ],
    ["\u0663 \u0641\u0635\u0644", "\u0664 \u0641\u0635\u0644", true],
    ["\uFF13 \u7AE0", "\uFF14 \u7AE0", true],
  ])("hash of %s equals hash of %s: %s", (a, b, same) => {
    expect(furnitureHash(a) === furnitureHash(b)).toBe(same);
  });

  it("keys fold ligatures and drop digits and case", () => {
    expect(furnitureTextKey("  Chapter 12 \u2014 The  \uFB01nal  Word ")).toBe("chapter \u2014 the final word");
    expect(furnitureTextKey("\u06F4\u06F5 \u062F\u06CC\u0628\u0627\u0686\u0647")).toBe(
      "\u062F\u06CC\u0628\u0627\u0686\u0647",
    );
  });

  it.each([
    [[3, 4, 5], "pp.3–5"],
    [[2, 4, 5], "pp.2, 4, 5"],
    [[7], "p.7"],
    [[5, 3, 4, 3], "pp.3–5"],
  ])("pages %j read %s", (pages, label) => {
    expect(pageRangeLabel(pages)).toBe(label);
  });

  it("renders the appendix with its rule, title and note", () => {
    const md = renderFurnitureAppendix([
      { kind: "header", pages: [1, 2, 3], texts: ["Annual Report", "Annual report"] },
      { kind: "footer", pages: [2], texts: [] },
      { kind: "footer", pages: [2, 4], texts: ["Page 2", "Page 4"] },
    ]);
    expect(md).toBe(
      [
        "---",
        "",
        "## Repeated content (headers / footers / watermarks)",
        "",
        "> The following appeared on most pages and was moved out of the body to keep reading order clean — kept here, not deleted.",
        "",
        "- Annual Report · Annual report  *(pp.1–3)*",
        "- Page 2 · Page 4  *(pp.2, 4)*",
      ].join("\n"),
    );
  });

  it("renders nothing without texts", () => {
    expect(renderFurnitureAppendix([])).toBe("");
    expect(renderFurnitureAppendix([{ kind: "header", pages: [1], texts: [] }])).toBe("");
  });
});
