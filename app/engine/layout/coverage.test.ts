import { describe, expect, it } from "vitest";
import { item, page } from "./layout-records.testkit";
import { coverageKey, coverageReport, snapshotSource, type SourceTextItem } from "./coverage";
import { LIST_MARKER_RE } from "../shared/patterns";
import { SubstringIndex } from "./substring-index";
import type { Rect } from "../shared/geometry";

function rnd(seed: number): () => number {
  let s = seed >>> 0;
  return () => {
    s = (Math.imul(s, 1664525) + 1013904223) >>> 0;
    return s / 4294967296;
  };
}

function randomText(r: () => number, n: number, alphabet: string): string {
  let out = "";
  for (let i = 0; i < n; i++) out += alphabet[Math.floor(r() * alphabet.length)];
  return out;
}

const src = (str: string, page = 1, rect: Rect = [0, 0, 50, 10]): SourceTextItem => ({ page, str, rect });

describe("SubstringIndex", () => {
  it.each([
    ["", "ab"],
    ["a", "ab"],
    ["abababab", "ab"],
    ["mississippi", "imps"],
    ["kana かなカナ and 漢字 한글", "かなカ漢字한글 "],
  ])("answers like a plain search over every substring of %j", (text, alphabet) => {
    const index = new SubstringIndex(text);
    for (let i = 0; i <= text.length; i++) {
      for (let j = i; j <= text.length; j++) expect(index.contains(text.slice(i, j))).toBe(true);
    }
    const r = rnd(text.length + 1);
    for (let k = 0; k < 300; k++) {
      const probe = randomText(r, 1 + Math.floor(r() * 6), alphabet);
      expect(index.contains(probe)).toBe(text.includes(probe));
    }
  });

  // A small alphabet repeats long stretches; a large one gives states with many edges (CJK).
  const ideographs = Array.from({ length: 300 }, (_, i) => String.fromCharCode(0x4e00 + i)).join("");
  it.each([
    ["a small alphabet", "abc", 20000],
    ["a large alphabet", ideographs, 20000],
    ["a large alphabet, heavily skewed", "的的的的的的的的的的一是" + ideographs.slice(0, 80), 20000],
  ])("agrees with a plain search on a long text of %s", (_name, alphabet, n) => {
    const r = rnd(42);
    const text = randomText(r, n, alphabet);
    const index = new SubstringIndex(text);
    for (let k = 0; k < 3000; k++) {
      const start = Math.floor(r() * (n - 20));
      const probe =
        k % 2 ? text.slice(start, start + 1 + Math.floor(r() * 12)) : randomText(r, 1 + Math.floor(r() * 4), alphabet);
      expect(index.contains(probe)).toBe(text.includes(probe));
    }
  });
});

describe("coverageKey and LIST_MARKER_RE", () => {
  it.each([
    ["Reconstruc-\ntion of the **ﬁle**", "reconstructionofthefile"],
    ["Ünïcode — Ωmega, 123!", "ünïcodeωmega123"],
    ["“Quoted” 漢字 한글 かな", "quoted漢字한글かな"],
  ])("%j -> %j", (text, key) => {
    expect(coverageKey(text)).toBe(key);
  });

  it.each([
    ["• Item", "Item"],
    ["- Item", "Item"],
    ["12) Item", "Item"],
    ["B. Item", "Item"],
    ["  3. Scope", "Scope"],
    ["3.Scope", "3.Scope"],
    ["ab. Item", "ab. Item"],
  ])("marker of %j removed gives %j", (text, rest) => {
    expect(text.replace(LIST_MARKER_RE, "")).toBe(rest);
  });
});

describe("snapshotSource", () => {
  it("keeps every non-blank item with its page number and rectangle", () => {
    const pages = [
      page([item("Title", 72, 40, 20), item("  ", 10, 10), item("body", 72, 100)], { index: 1 }),
      page([], { index: 2 }),
      page([item("end", 72, 100)], { index: 3 }),
    ];
    expect(snapshotSource(pages)).toEqual([
      { page: 1, str: "Title", rect: [72, 40, 50, 20] },
      { page: 1, str: "body", rect: [72, 100, 20, 10] },
      { page: 3, str: "end", rect: [72, 100, 15, 10] },
    ]);
  });
});

describe("coverageReport", () => {
  it("gives ratio 1 when nothing is long enough to count", () => {
    expect(coverageReport([src("ab"), src(" - "), src("∑ ∫")], "nothing")).toEqual({
      counted: 0,
      covered: 0,
      ordinalOnly: 0,
      lost: 0,
      ratio: 1,
      strictRatio: 1,
      samples: [],
    });
  });

  it.each([
    ["a renumbered list item counts as ordinal-only", "3. Scope", "1. Scope", "ordinalOnly"],
    ["a bullet the Markdown writes as a hyphen", "• Keep the order", "- Keep the order", "covered"],
    ["a hyphenated word the Markdown joins", "reconstruc-", "The reconstruction holds", "covered"],
    ["emphasis and line breaks in the Markdown", "bold words here", "**bold** _words_\nhere", "covered"],
    ["a missing item", "Lost sentence", "Something else", "lost"],
    ["an item in a script the Markdown lacks", "漢字の本", "Latin text only", "lost"],
    ["a Latin item in a Markdown with ideographs", "café menu", "漢字 and the café menu", "covered"],
  ])("%s", (_name, text, markdown, outcome) => {
    const r = coverageReport([src(text)], markdown);
    expect({ covered: r.covered, ordinalOnly: r.ordinalOnly, lost: r.lost }).toEqual({
      covered: outcome === "covered" ? 1 : 0,
      ordinalOnly: outcome === "ordinalOnly" ? 1 : 0,
      lost: outcome === "lost" ? 1 : 0,
    });
  });

  it("samples at most 50 lost items, trimmed and cut to 120 characters", () => {
    const items = Array.from({ length: 51 }, (_, i) => src(`  lost item number ${i} ${"z".repeat(150)}  `, i + 1));
    const r = coverageReport([src("found text"), ...items], "found text");
    expect(r).toMatchObject({ counted: 52, covered: 1, ordinalOnly: 0, lost: 51 });
    expect(r.ratio).toBeCloseTo(1 / 52);
    expect(r.samples).toHaveLength(50);
    expect(r.samples[0]).toEqual({ page: 1, text: `lost item number 0 ${"z".repeat(101)}`, rect: [0, 0, 50, 10] });
    expect(r.samples[49].page).toBe(50);
  });

  it("ratio counts ordinal-only items, the strict ratio does not", () => {
    const r = coverageReport(
      [src("1. First point"), src("2) Second point"), src("Third")],
      "- First point\n- Second point",
    );
    expect(r).toMatchObject({ counted: 3, covered: 0, ordinalOnly: 2, lost: 1 });
    expect(r.ratio).toBeCloseTo(2 / 3);
    expect(r.strictRatio).toBe(0);
  });

  it.each([
    ["more than half covered", [20, 0, 30, 10] as Rect, 0],
    ["exactly half covered", [25, 0, 30, 10] as Rect, 1],
    ["on another page", null, 1],
  ])("an excluded rectangle %s", (_name, rect, counted) => {
    const exclusions = new Map<number, Rect[]>(rect ? [[1, [rect]]] : [[2, [[0, 0, 100, 100]]]]);
    expect(coverageReport([src("Lost sentence")], "", exclusions).counted).toBe(counted);
  });

  // Mixed scripts give keys of one and of two bytes per unit; a shuffled Markdown sends every
  // search away from where the previous one ended.
  it.each([
    ["plain words, in order", "model layer token input output vector matrix scale shift value query key", false],
    ["mixed scripts, in order", "ﬁle “quote” café Ωmega 漢字 한글 かな naïve résumé x", false],
    ["mixed scripts, shuffled", "ﬁle “quote” café Ωmega 漢字 한글 かな naïve résumé x", true],
  ])("agrees with a plain search per item on a generated document of %s", (_name, vocabulary, shuffled) => {
    const r = rnd(7);
    const words = vocabulary.split(" ");
    const source: SourceTextItem[] = [];
    const kept: string[] = [];
    for (let i = 0; i < 3000; i++) {
      const text = `${i % 9 === 0 ? `${(i % 7) + 1}. ` : ""}${Array.from({ length: 1 + Math.floor(r() * 6) }, () => words[Math.floor(r() * words.length)]).join(" ")}`;
      source.push(src(text, 1 + Math.floor(i / 30)));
      const roll = r();
      if (roll < 0.9) kept.push(text);
      else if (roll < 0.95) kept.push(text.replace(LIST_MARKER_RE, "1. "));
    }
    if (shuffled) kept.sort(() => r() - 0.5);
    const markdown = kept.join("\n");
    const mdKey = coverageKey(markdown);
    const expected = { covered: 0, ordinalOnly: 0, lost: 0 };
    for (const it of source) {
      const key = coverageKey(it.str);
      if (key.length < 3) continue;
      const unmarked = coverageKey(it.str.replace(LIST_MARKER_RE, ""));
      if (mdKey.includes(key)) expected.covered++;
      else if (unmarked.length >= 2 && unmarked !== key && mdKey.includes(unmarked)) expected.ordinalOnly++;
      else expected.lost++;
    }
    expect(coverageReport(source, markdown)).toMatchObject(expected);
    expect(expected.lost).toBeGreaterThan(0);
  });
});
