import { describe, expect, it } from "vitest";
import type { TextItem } from "../extract/types";
import { coupleTableRows, dropOverprintedItems, groupRows, lineFromRow, rowBlocks, rowsToLines } from "./rows";
import { item } from "./layout-records.testkit";
import { buildTextItems } from "../extract/text-items";
import { dominantFontSize } from "./font-sizes";
import { foldTypography, isNumericText, joinLines } from "../shared/text-folding";
import { isCjkChar } from "../shared/scripts";
import { mathTextFromItems, richTextFromItems } from "./inline-scripts";
import { median } from "../shared/geometry";

/** A run whose baseline sits `raise` points above (negative: below) a 10 pt baseline at top y. */
function script(str: string, x: number, y: number, size: number, raise: number): TextItem {
  return item(str, x, y + 10 - size - raise, size);
}

describe("median", () => {
  it.each([
    [[], 0],
    [[5], 5],
    [[1, 2, 3, 4], 3],
    [[4, 1, 3], 3],
  ])("of %j is %d", (values, want) => expect(median(values)).toBe(want));
});

describe("foldTypography", () => {
  it.each([
    ["\uFB01nal", "final"],
    ["e\uFB03cient \u0132ssel", "efficient IJssel"],
    ["\u201Cquoted\u201D", '"quoted"'],
    ["it\u2019s \u2018a\u2019 \u201Bb", "it's 'a' 'b"],
    ["1\u20442", "1/2"],
    ["\u201Elow\u201C \u00ABg\u00BB \u2032", '\u201Elow" \u00ABg\u00BB \u2032'],
    // Arabic shaped forms (as xelatex maps them) are their letters; lam-alef is two letters.
    ["\uFECF\uFEC4\uFEF0 \uFEFB", "\u063A\u0637\u0649 \u0644\u0627"],
    // Kangxi radicals (as Chromium maps Noto CJK glyphs) are their ideographs.
    ["\u2F42\u5B57 \u2F00\u2F29\u65F6", "\u6587\u5B57 \u4E00\u5C0F\u65F6"],
  ])("%s -> %s", (input, want) => expect(foldTypography(input)).toBe(want));
});

describe("isCjkChar", () => {
  it.each([
    ["あ", true],
    ["カ", true],
    ["漢", true],
    ["㐀", true],
    ["한", true],
    ["A", false],
    ["、", false],
    ["", false],
  ])("%s -> %s", (ch, want) => expect(isCjkChar(ch)).toBe(want));
});

describe("joinLines", () => {
  it.each([
    [["inter-", "national"], "international"],
    [["Inter-", "National"], "Inter- National"],
    [["co\u00AD", "Operation"], "coOperation"],
    // One-letter pieces: the hyphen test reads across the pieces joined before.
    [["a-", "b-", "c"], "abc"],
    [["ab", "c\u00AD", "d"], "ab cd"],
    [["-", "x"], "- x"],
    [["self\u2010", "aware"], "selfaware"],
    [["12-", "month"], "12- month"],
    [["日本", "語です"], "日本語です"],
    // Korean is written with spaces: a break next to a Hangul syllable is one; kana and ideographs run on.
    [["돌입한", "와중에"], "돌입한 와중에"],
    [["韓國語", "한글"], "韓國語 한글"],
    [["中文", "かな"], "中文かな"],
    // Cyrillic and Greek break words with a hyphen as Latin does; an upper-case start keeps it.
    [["ци-", "фрового"], "цифрового"],
    [["ци‐", "фрового"], "цифрового"],
    [["λέ-", "ξη"], "λέξη"],
    [["Северо-", "Запад"], "Северо- Запад"],
    // Armenian sets a hyphen sign of its own.
    [["մտա֊", "հոգվելու"], "մտահոգվելու"],
    // A compound is broken only at its own hyphens: one of its other parts holds one too. Russian
    // typesetting hyphenates inside a compound's parts as well.
    [["state-of-the-", "art design"], "state-of-the-art design"],
    [["--compare-", "versions"], "--compare-versions"],
    [["auto-", "multiple-choice."], "auto-multiple-choice."],
    [["по-крас-", "норечива"], "по-красноречива"],
    // A web address broken after one of its marks goes on without a blank, its hyphen kept.
    [
      ["at https://example.org/harbour/", "records/2020.csv daily"],
      "at https://example.org/harbour/records/2020.csv daily",
    ],
    [["at https://example.org/all-", "stations.csv"], "at https://example.org/all-stations.csv"],
    [
      ["see https://example.org/questions/to-use-t2a-", "encoded-fonts."],
      "see https://example.org/questions/to-use-t2a-encoded-fonts.",
    ],
    [["see https:", "//www.debian.org/doc/"], "see https://www.debian.org/doc/"],
    [["from (https://", "www.debian.org/distrib/)."], "from (https://www.debian.org/distrib/)."],
    [["at https://example.org/", "whenever it is open"], "at https://example.org/ whenever it is open"],
    [["https://a.example.org/", "https://b.example.org/"], "https://a.example.org/ https://b.example.org/"],
    [["  ", "first\tline ", "", "second   line"], "first line second line"],
    [[], ""],
  ])("%j -> %s", (texts, want) => expect(joinLines(texts)).toBe(want));
});

describe("isNumericText", () => {
  it.each([
    ["12.5%", true],
    ["(1,234)", true],
    ["$ 10 – 20", true],
    ["+3-4", true],
    ["€5 £6 ¥7", true],
    ["", false],
    ["  ", false],
    ["%", false],
    ["12a", false],
    ["1/2", false],
  ])("%j -> %s", (text, want) => expect(isNumericText(text)).toBe(want));
});

describe("rowBlocks", () => {
  it("merges overlapping and touching intervals in x order", () => {
    const items = [item("cc", 50, 0), item("aa", 0, 0), item("b", 10, 0), item("dd", 40, 0)];
    expect(rowBlocks(items)).toEqual([
      { x0: 0, x1: 15 },
      { x0: 40, x1: 60 },
    ]);
  });
});

describe("groupRows", () => {
  it("drops blank items and returns an empty list when nothing is left", () => {
    expect(groupRows([item("  ", 0, 0), item("", 10, 0)])).toEqual([]);
  });

  it.each([
    ["5 pt at 10 pt type shares a row", 10, 5, 1],
    ["6 pt at 10 pt type splits", 10, 6, 2],
    ["1.9 pt at 2 pt type shares a row (2 pt floor)", 2, 1.9, 1],
    ["2.1 pt at 2 pt type splits", 2, 2.1, 2],
  ])("tops differing by %s", (_name, fs, dy, rows) => {
    expect(groupRows([item("a", 0, 100, fs), item("b", 50, 100 + dy, fs)])).toHaveLength(rows);
  });

  it.each([
    // The row's mean top drifts down to 102 with the items at 103, so the label at 106.5 is within
    // its tolerance; it lies under "Surname" on a baseline 6.5 pt lower and starts its own row.
    ["a label under an item of a drifting row", item("label", 100, 106.5), ["Surname Given Middle", "label"]],
    ["a run beside the row at the same offset", item("label", 400, 106.5), ["Surname Given Middle label"]],
    ["a duplicate drawn over an item on its baseline", item("Surname", 100, 100), ["Surname Surname Given Middle"]],
  ])("%s", (_name, extra, want) => {
    const row = [item("Surname", 100, 100), item("Given", 200, 103), item("Middle", 300, 103)];
    const texts = (rows: TextItem[][]) => rows.map((r) => r.map((it) => it.str).join(" "));
    expect(texts(groupRows([...row, extra]))).toEqual(want);
  });

  it("orders rows top to bottom and keeps the caller's objects", () => {
    const a = item("lower", 0, 200);
    const b = item("upper", 0, 100);
    const rows = groupRows([a, b]);
    expect(rows).toEqual([[b], [a]]);
    expect(rows[0][0]).toBe(b);
  });

  it("gives a drop cap its own row ahead of the lines beside it", () => {
    const cap = { ...item("W", 50, 100, 40), w: 36 };
    const lines = [100, 112, 124].map((y) => [item("hen the", 90, y), item("story", 140, y)]);
    const rows = groupRows([cap, ...lines.flat()]);
    expect(rows.map((r) => r.map((it) => it.str).join(" "))).toEqual([
      "W",
      "hen the story",
      "hen the story",
      "hen the story",
    ]);
  });

  it("keeps a tall bracket in its row", () => {
    const brace = { ...item("{", 50, 100, 40), w: 10 };
    const lines = [100, 112, 124].map((y) => item("case", 90, y));
    expect(groupRows([brace, ...lines, item("x", 200, 100)])).toHaveLength(1);
  });

  it("merges a small subscript row into its line only in merge mode", () => {
    const row = [item("H", 100, 100), item("O", 113, 100)];
    const sub = item("2", 106, 107, 6);
    expect(groupRows([...row, sub])).toHaveLength(2);
    const merged = groupRows([...row, sub], true);
    expect(merged).toHaveLength(1);
    expect(merged[0]).toContain(sub);
  });

  // A 12 pt line "a e" with a row of its own below it: 10 pt (a browser's script size) or 7 pt.
  it.each([
    ["a browser-size script on the edge of its base", 10, 106, 1],
    ["a row of that size apart from any glyph's edge", 10, 108.5, 2],
    ["a smaller script apart from any glyph's edge", 7, 108.5, 1],
  ])("merging %s gives %i row(s)", (_what, size, x, rows) => {
    const line = [item("a", 100, 100, 12), item("e", 113, 100, 12)];
    expect(groupRows([...line, item("0", x, 107, size)], true)).toHaveLength(rows);
  });

  it.each<[string, TextItem[], number]>([
    // A column of terms set small and tight beside a line of body text that reaches down into it.
    [
      "the next term of a column, a line under a term of its size, gives 2 rows",
      [
        item("example", 77.7, 732.3, 7.2),
        item("A series of environments.", 118.8, 736.1, 11),
        item("lemma", 77.7, 742.3, 7.2),
      ],
      2,
    ],
    [
      "a subscript under a superscript of one base",
      [item("x", 100, 100), script("2", 105, 100, 7, 3.6), script("i", 105, 100, 7, -2.5)],
      1,
    ],
  ])("merging %s", (_what, items, rows) => {
    expect(groupRows(items, true)).toHaveLength(rows);
  });

  // Ten formulas on one line ("SO₄, SO₄, …"): their subscripts come as a row of ten.
  it.each([
    ["each at the right edge of its base", 0, 1],
    ["each apart from every glyph's edge", 3, 2],
  ])("a long row of scripts %s", (_what, dx, rows) => {
    const bases = Array.from({ length: 10 }, (_, i) => item("SO", 100 + 30 * i, 100));
    const subs = Array.from({ length: 10 }, (_, i) => item("4", 110 + 30 * i + dx, 106, 7));
    expect(groupRows([...bases, ...subs], true)).toHaveLength(rows);
  });

  it("leaves a small row alone when it lies outside its neighbour's extent", () => {
    expect(groupRows([item("H", 100, 100), item("note", 300, 107, 6)], true)).toHaveLength(2);
  });

  // TeX hangs a root sign from above, so its top lies nearer the line above than its own.
  it.each([
    ["a one-letter radicand", "x", ["x", "and", "√"]],
    ["a radicand the library gives as one run of letters", "gh", ["gh", "and", "√"]],
    ["no letter after it", "(3)", ["(3)", "and"]],
  ])("a lowered radical sign before %s", (_what, radicand, want) => {
    const top = [item("the", 0, 100), item("value", 20, 100), item("√", 80, 104)];
    const next = [item(radicand, 86, 110), item("and", 120, 110)];
    const rows = groupRows([...top, ...next], true);
    expect(rows).toHaveLength(2);
    expect(rows[1].map((it) => it.str)).toEqual(want);
  });
});

describe("dominantFontSize", () => {
  it.each<[string, TextItem[], number]>([
    ["empty", [], 10],
    ["the larger of two sizes that each hold 30%", [item("10", 0, 0), item("-3", 20, 0, 7)], 10],
    ["the size holding most of the text", [item("long body text", 0, 0, 9), item("H", 0, 20, 20)], 9],
    ["buckets within half a point", [item("aaaa", 0, 0, 10), item("bbbb", 0, 0, 10.4), item("cc", 0, 0, 14)], 10],
    ["the median when no bucket holds 30%", [8, 9, 10, 11, 12].map((fs) => item("x", 0, 0, fs)), 10],
  ])("%s", (_name, items, want) => expect(dominantFontSize(items)).toBe(want));
});

describe("dropOverprintedItems", () => {
  it("removes the same word drawn again 0.3 pt to the right", () => {
    const a = item("Bold", 10, 100);
    const b = item("Bold", 10.3, 100);
    expect(dropOverprintedItems([a, b])).toEqual([a]);
  });

  it.each([
    ["different text", item("Other", 10.3, 100)],
    ["a different size", item("Bold", 10.3, 100, 14)],
    ["another line", item("Bold", 10.3, 105)],
    ["little overlap", item("Bold", 25, 100)],
  ])("keeps an item with %s", (_name, second) => {
    expect(dropOverprintedItems([item("Bold", 10, 100), second])).toHaveLength(2);
  });

  it.each([
    ["a letter drawn again over its own place in a word", item("Bold", 10, 100), item("o", 15.3, 100)],
    [
      "the letter set inside a circle the font maps to ©",
      item("©", 141.2, 100, 10, { w: 10.9 }),
      item("c", 144.3, 99.7, 10, { w: 4.85 }),
    ],
  ])("removes %s", (_name, first, second) => {
    expect(dropOverprintedItems([first, second])).toEqual([first]);
  });

  it("keeps a letter that a wider run before it holds only at its other end", () => {
    // "Résumé" with its accented letters composed: the run "ésum" reaches over the last "é".
    const run = item("ésum", 259, 100, 9, { w: 28.95 });
    const last = item("é", 282.84, 100, 9, { w: 4.87 });
    expect(dropOverprintedItems([run, last])).toEqual([run, last]);
  });

  it("keeps zero-width items and never uses them as references", () => {
    const zero = { ...item("Bold", 10, 100), w: 0 };
    const real = item("Bold", 10, 100);
    expect(dropOverprintedItems([zero, real])).toEqual([zero, real]);
  });
});

describe("lineFromRow", () => {
  it("returns null for an empty row or blank text", () => {
    expect(lineFromRow([], 1)).toBeNull();
    expect(lineFromRow([item("  ", 0, 0)], 1)).toBeNull();
  });

  it.each([
    ["17 pt starts a new cell", 17, "left right", ["left", "right"]],
    ["2 pt gives a space", 2, "left right", ["left right"]],
    ["1.5 pt gives nothing", 1.5, "leftright", ["leftright"]],
  ])("in a 10 pt line a gap of %s", (_name, gap, text, cells) => {
    const left = item("left", 100, 50);
    const line = lineFromRow([item("right", 120 + gap, 50), left], 3)!;
    expect(line.text).toBe(text);
    expect(line.cells.map((c) => c.text)).toEqual(cells);
  });

  it("keeps the word spaces of Hangul set as conjoining jamo, each vowel and final drawn over its initial", () => {
    // As the library gives a TeX print of old Hangul: only initials advance, blanks of no width between.
    const at = (str: string, x: number, width: number) => ({ str, transform: [10, 0, 0, 10, x, 700], width });
    const entries = [
      at("\u110B", 99.7, 10),
      at("\u1175", 109.7, 0),
      at(" ", 109.7, 3.3),
      at("\u1106", 113, 10),
      at("\u1169", 123, 0),
      at(" ", 123, 0),
      at("\u11B7", 123, 0),
      at(" ", 123, 3.3),
      at("\u1109", 126.3, 10),
      at("\u1161", 136.3, 0),
    ];
    const { items } = buildTextItems(entries, [1, 0, 0, -1, 0, 842]);
    // Lines are built from the runs that hold text, as the page's lines are.
    const inked = items.filter((it) => it.str.trim() !== "");
    expect(lineFromRow(inked, 1)!.text.normalize("NFC")).toBe("이 몸 사");
  });

  it("fills extents, sizes, ratios and cells from the items", () => {
    const a = item("Total", 100, 50, 10, { bold: true });
    const b = item("ﬁgures shown", 130, 52, 12);
    const c = item("42", 300, 50, 10, { mono: true });
    const line = lineFromRow([c, b, a], 7)!;
    expect(line).toMatchObject({
      page: 7,
      yTop: 50,
      yBot: 64,
      x0: 100,
      x1: 310,
      fontSize: 10,
      textFs: 12,
      text: "Total figures shown 42",
      boldRatio: 5 / 19,
      monoRatio: 2 / 19,
    });
    expect(line.items).toEqual([a, b, c]);
    expect(line.cells).toEqual([
      { text: "Total figures shown", x0: 100, x1: 202 },
      { text: "42", x0: 300, x1: 310 },
    ]);
    expect(line).not.toHaveProperty("mathText");
    expect(line).not.toHaveProperty("richText");
  });

  it.each<[string, string, number]>([
    ["a CJK heading in a fixed-pitch CJK font", "序", 0],
    ["CJK text and full-width punctuation", "看什么看，没见过空白页？", 0],
    ["Latin code in that font, with a CJK comment", "x = 1 # 注释", 8 / 10],
    ["a metavariable's angle brackets, as TeX's fonts map them", "\\cmd{〈name〉}", 1],
  ])("counts no CJK character as typewriter text: %s", (_n, str, ratio) => {
    expect(lineFromRow([item(str, 100, 50, 10, { mono: true })], 1)!.monoRatio).toBeCloseTo(ratio);
  });

  it("shows a cell break between two CJK characters as one space", () => {
    const line = lineFromRow([item("日本", 0, 0), item("語", 5, 0), item("中文", 100, 0)], 1)!;
    expect(line.cells.map((c) => c.text)).toEqual(["日本語", "中文"]);
    expect(line.text).toBe("日本語 中文");
  });

  // Two-character runs 10 pt wide at 10 pt type, 3 pt apart: a word gap.
  it.each([
    ["Hangul words", "한국", "단어", "한국 단어"],
    ["Hangul beside an ideograph", "韓國", "단어", "韓國 단어"],
    ["ideographs", "日本", "語で", "日本語で"],
    ["kana", "かな", "カナ", "かなカナ"],
  ])("reads a word gap between %s", (_, a, b, want) => {
    expect(lineFromRow([item(a, 0, 0), item(b, 13, 0)], 1)!.text).toBe(want);
  });

  it("keeps a word drawn twice once in text and items", () => {
    const line = lineFromRow([item("Heading", 50, 10), item("Heading", 50.3, 10)], 1)!;
    expect(line.text).toBe("Heading");
    expect(line.items).toHaveLength(1);
  });

  it("never gives a single-item line math or rich text", () => {
    const line = lineFromRow([item("x", 0, 0)], 1)!;
    expect(line).not.toHaveProperty("mathText");
    expect(line).not.toHaveProperty("richText");
  });

  it.each([
    ["x with a raised 2", [item("x", 100, 50), script("2", 105, 50, 7, 3)], "x^{2}", "$x^{2}$"],
    ["10 with a raised −3", [item("10", 100, 50), script("−3", 110, 50, 7, 3)], "10^{−3}", "$10^{−3}$"],
    [
      "H with a lowered 2 then O",
      [item("H", 100, 50), script("2", 105, 50, 6, -2), item("O", 109, 50)],
      "H_{2}O",
      "$H_{2}$O",
    ],
    ["a word with a raised footnote mark", [item("word", 100, 50), script("1", 120, 50, 7, 3)], "word^{1}", undefined],
  ])("%s", (_name, row, mathText, richText) => {
    const line = lineFromRow(row, 1)!;
    expect(line.mathText).toBe(mathText);
    expect(line.richText).toBe(richText);
  });
});

describe("mathTextFromItems", () => {
  it("escapes braces and underscores but leaves TeX with a backslash alone", () => {
    expect(mathTextFromItems([item("a_b", 0, 0), script("{c}", 15, 0, 6, 3)])).toBe("a\\_b^{\\{c\\}}");
    expect(mathTextFromItems([item("\\alpha_1", 0, 0), script("2", 40, 0, 6, 3)])).toBe("\\alpha_1^{2}");
  });

  it("writes lowered groups before raised ones", () => {
    expect(
      mathTextFromItems([item("x", 0, 0), script("i", 5, 0, 6, -2), script("2", 5, 0, 6, 3), item("y", 20, 0)]),
    ).toBe("x_{i}^{2} y");
  });

  it("gives nothing when no glyph is raised or lowered", () => {
    expect(mathTextFromItems([item("a", 0, 0), item("b", 20, 0)])).toBeUndefined();
  });
});

describe("richTextFromItems", () => {
  it("turns a radical over a script into a square root", () => {
    const out = richTextFromItems([item("area", 0, 0), item("√", 30, 0, 7), script("x", 35, 0, 7, 3)]);
    expect(out).toBe("area $\\sqrt{x}$");
  });

  it.each([
    ["spaced single letters as one base", [item("x y", 0, 0), script("n", 16, 0, 7, 3)], "$xy^{n}$"],
    // a digit after a base of two or more letters reads as a footnote mark
    ["a digit after spaced letters as plain text", [item("x y", 0, 0), script("2", 16, 0, 7, 3)], undefined],
    [
      "a digit after a word whose last letter is an item of its own as plain text",
      [item("Th", 0, 0), item("e", 10, 0), script("2", 15, 0, 7, 3)],
      undefined,
    ],
    // each bracketed text is 5 pt a character wide, its script set against the bracket
    ["a bracketed term squared", [item("w = (v + 7)", 0, 0), script("2", 55, 0, 7, 3)], "w = $(v + 7)^{2}$"],
    ["a mark after bracketed prose as plain text", [item("(see Fig. 2)", 0, 0), script("3", 60, 0, 7, 3)], undefined],
    ["a mark after a bracketed year as plain text", [item("(2010)", 0, 0), script("3", 30, 0, 7, 3)], undefined],
  ])("writes %s", (_name, items, want) => expect(richTextFromItems(items)).toBe(want));

  it("puts a replacement text in place of its item", () => {
    const mark = script("3", 20, 0, 7, 3);
    expect(richTextFromItems([item("text", 0, 0), mark], new Map([[mark, "[^3]"]]))).toBe("text[^3]");
  });

  it("adds no space before closing punctuation", () => {
    expect(richTextFromItems([item("x", 0, 0), script("2", 5, 0, 7, 3), item(", then", 20, 0)])).toBe("$x^{2}$, then");
  });

  it.each([
    ["Korean words keep the space between them", ["한국어", "문장"], "한국어 문장 $x^{2}$"],
    ["Chinese runs on", ["中文", "句子"], "中文句子 $x^{2}$"],
  ])("%s", (_name, [a, b], want) => {
    expect(richTextFromItems([item(a, 0, 0), item(b, 40, 0), item("x", 70, 0), script("2", 75, 0, 7, 3)])).toBe(want);
  });
});

describe("coupleTableRows and rowsToLines", () => {
  const rect = { x0: 40, y0: 90, x1: 400, y1: 160 };
  // a label row whose top sits 8 pt below the values: past the row tolerance (5.5 pt), inside the coupling limit (12 pt)
  const values = [item("12.5", 200, 100), item("13.1", 300, 100)];
  const label = item("Revenue", 50, 108);

  const sizeless = (it: TextItem): TextItem => ({ ...it, fontSize: 0, h: 0 });

  it.each([
    ["", [...values, label]],
    [" when sizes of 0 count as 10 pt", [...values, label].map(sizeless)],
  ])("joins a lower label left of its values inside a table rectangle%s", (_name, items) => {
    const lines = rowsToLines(items, 2, [rect]);
    expect(lines).toHaveLength(1);
    expect(lines[0]).toMatchObject({ coupled: true, text: "Revenue 12.5 13.1" });
  });

  it.each([
    ["without table rectangles", [...values, label], []],
    ["outside the rectangle", [...values, label], [{ ...rect, y0: 200, y1: 300 }]],
    ["when the label is too far below", [...values, item("Revenue", 50, 114)], [rect]],
    ["when the lower row is not left of the values", [...values, item("note", 220, 108)], [rect]],
  ])("keeps rows apart %s", (_name, items, rects) => {
    const lines = rowsToLines(items, 2, rects);
    expect(lines).toHaveLength(2);
    expect(lines.some((l) => l.coupled)).toBe(false);
  });

  it("returns the rows and all-false flags with no rectangles", () => {
    const rows = [[values[0]], [label]];
    expect(coupleTableRows(rows, [])).toEqual({ rows, coupled: [false, false] });
  });
});
