// The loss measure's word splitting and comparison, and the round-trip scores built on them: a
// fault here reports loss that is not there, or hides loss that is.
import { beforeAll, describe, expect, it } from "vitest";
import { foldTypography } from "../../app/engine/shared/text-folding";
// @ts-ignore plain ES module without types
import * as wordsLost from "../../tools/words-lost.mjs";
// @ts-ignore plain ES module without types
import { editDistance, scoreDocument } from "../../bench/roundtrip/score.mjs";
// @ts-ignore plain ES module without types
import { longtableAsTabular } from "../../bench/roundtrip/producers.mjs";

const { compareWords, markdownText, markdownWords, pageText, splitWords, useFolding } = wordsLost;

interface Token {
  word: string;
  alt?: string;
}

beforeAll(() => {
  useFolding(foldTypography);
});

const words = (text: string): string[] => (splitWords(text) as Token[]).map((t) => t.word);

describe("splitting words", () => {
  it.each([
    [
      "Latin words, punctuation between",
      "Key findings: the fish-ladder (2024).",
      ["key", "findings", "the", "fish", "ladder", "2024"],
    ],
    [
      "ligatures and curly quotes fold as the engine folds them",
      "\uFB01rst \u201Co\uFB03ce\u201D",
      ["first", "office"],
    ],
    ["mathematical letters fold to plain ones", "\u{1D465} + \u{1D466}\u00B2", ["x", "y2"]],
    ["Cyrillic and Greek keep their letters", "Утром туман. Το πρωί", ["утром", "туман", "το", "πρωί"]],
    ["combining marks stay in their word", "e\u0301te\u0301 l'été", ["été", "l", "été"]],
    ["Hebrew and Arabic words", "הנמל الميناء", ["הנמל", "الميناء"]],
    ["Han and kana one word per character", "港口観測は", ["港", "口", "観", "測", "は"]],
    ["Hangul words are space-separated runs", "항구에는 안개가", ["항구에는", "안개가"]],
    [
      "a spacing accent before its letter is that letter's",
      "zus\u00A8atzlich B\u00B4ezier `a",
      ["zusätzlich", "bézier", "a"],
    ],
    ["a backquote inside a word is a grave accent, elsewhere code", "H`an The Th`anh `a", ["hàn", "the", "thành", "a"]],
    ["Latin next to Han splits at the script change", "PDF文件", ["pdf", "文", "件"]],
    [
      "Latin glued to Persian splits at the script change",
      "پسوندBibTeX Styleتنظیم",
      ["پسوند", "bibtex", "style", "تنظیم"],
    ],
  ])("%s", (_name, text, expected) => {
    expect(words(text)).toEqual(expected);
  });

  it.each([
    ["a hyphen at a line end", "spring-\nfield day", "springfield"],
    ["a soft hyphen", "spring\u00ADfield", "springfield"],
  ])("%s gives both parts the joined word", (_name, text, joined) => {
    const [a, b] = splitWords(text) as Token[];
    expect([a.alt, b.alt]).toEqual([joined, joined]);
  });
});

describe("the readable text of Markdown", () => {
  it.each([
    ["emphasis and escapes", "**bold** and \\_under\\_ and *it*", ["bold", "and", "under", "and", "it"]],
    [
      "a link keeps its text, not its target",
      "[programme website](https://example.org/calibration)",
      ["programme", "website"],
    ],
    ["an autolink keeps its address", "<https://example.org/x>", ["https", "example", "org", "x"]],
    ["an image keeps its alt text", "![tide gauge](images/p1.png)", ["tide", "gauge"]],
    ["table pipes", "| Station | Depth |\n|---|--:|\n| N1 | 4.2 |", ["station", "depth", "n1", "4", "2"]],
    ["TeX command names go, Greek letters stay", "$\\eta(x,t) = \\sqrt{g h}$", ["η", "x", "t", "g", "h"]],
    ["a display formula over lines", "$$\n\\alpha +\n\\beta\n$$ done", ["α", "β", "done"]],
    [
      "code keeps its dollars and backslashes",
      '```sh\necho "$HOME\\n"\n```\nand `a$b`',
      ["echo", "home", "n", "and", "a", "b"],
    ],
    [
      "escaped dollars are text, not TeX",
      "\\$\\hat x\\$ costs \\$5 and $\\beta$",
      ["hat", "x", "costs", "5", "and", "β"],
    ],
    ["HTML tags and entities", "<sup>2</sup>&amp;&#946;", ["2", "β"]],
    ["an escaped backquote between letters is no accent", "{si\\`ecle}", ["si", "ecle"]],
    ["a placeholder in angle brackets is text", "as <sturmname> prefix<br>next", ["as", "sturmname", "prefix", "next"]],
    ["an escaped tag is text", "the \\<img> tag", ["the", "img", "tag"]],
    [
      "TeX accents write their marks on the first letter, as the PDF gives a wide one",
      "$\\widetilde{xyz}, \\hat x, \\tilde{x}, \\vec{v}$",
      ["x\u0303yz", "x\u0302", "x\u0303", "v\u20D7"],
    ],
  ])("%s", (_name, md, expected) => {
    expect(words(markdownText(md))).toEqual(expected);
  });
});

describe("a page's text from the library's runs", () => {
  const run = (str: string, x: number, width: number, hasEOL = false, y = 700) => ({
    str,
    transform: [10, 0, 0, 10, x, y],
    width,
    hasEOL,
  });
  it.each([
    ["runs side by side join as given", [run("Key fin", 100, 35), run("dings", 135, 25)], "Key findings"],
    ["a line break the library marks", [run("end", 100, 15, true), run("next", 100, 20)], "end\nnext"],
    [
      "a margin label drawn after the body text beside it",
      [run("is needed for", 180, 60), run("nofontenc", 100, 42)],
      "nofontenc is needed for",
    ],
    [
      "a margin label between the halves of a word broken at the line end",
      [
        run("if only 1 affilia-", 180, 80),
        run("\\affiliation", 90, 60),
        run("", 180, 0, true),
        run("tion)", 180, 20, false, 688),
      ],
      "\\affiliation if only 1 affilia-\ntion)",
    ],
    [
      "glyphs a garbled font draws leftwards, in the page's order",
      [run("A", 515.8, 3.2), run("•", 510.1, 5.7), run("G", 506.8, 3.3), run("æ", 498, 8.1)],
      "æG•A",
    ],
    [
      "the same text drawn again over itself (a glow) is read once",
      [
        run("curr-graph", 204.1, 99),
        run("curr-graph", 204.6, 99, false, 699.6),
        run("curr-graph", 204.2, 99, false, 700.4),
      ],
      "curr-graph",
    ],
    ["the same text set again further along the line stays", [run("ab", 100, 10), run("ab", 115, 10)], "abab"],
    [
      "a space run narrower than a word space is a kern, not a break",
      [run("samāʾ", 254.9, 24.4), run(" ", 279.3, 1.2), run("un", 280.4, 8, false, 703.6)],
      "samāʾun",
    ],
    [
      "a space run of a fraction of a point before a word space stays",
      [run("the", 100, 14), run(" ", 114, 0.3), run("data", 116.5, 18)],
      "the data",
    ],
    [
      "a run on another line with no line break marked",
      [run("#refcard", 300, 40), run("Debian", 300, 30, false, 540)],
      "#refcard Debian",
    ],
    [
      "a subtitle set close under display type, with no line break marked",
      [
        { ...run("CoDi", 81, 312), transform: [140, 0, 0, 140, 81, 675.6] },
        { ...run("Commutative", 81, 120, false, 651.6), transform: [22, 0, 0, 22, 81, 651.6] },
      ],
      "CoDi Commutative",
    ],
    [
      "a raised footnote mark stays with its word",
      [run("specified", 100, 40), run("4", 140, 3, false, 704)],
      "specified4",
    ],
    [
      "a mirrored letter and the blank after it, drawn leftwards from their origins",
      [
        run("X", 145.4, 7.1),
        { ...run("E", 157.1, 6.1, false, 697.7), transform: [-10, 0, 0, 10, 157.1, 697.7] },
        { ...run(" ", 151.1, 4.3, false, 697.7), transform: [-10, 0, 0, 10, 151.1, 697.7] },
        run("T", 155.3, 6.4),
        run("E", 159.9, 6.1, false, 697.7),
        run("X.", 164.6, 10),
      ],
      "XETEX.",
    ],
    ["control characters of a symbol font's codes are no text", [run("la\u0002bj", 100, 20)], "labj"],
    ["a line number in the margin after its line", [run("bi-ʾayyi", 70, 40), run("6", 57, 3)], "6 bi-ʾayyi"],
    [
      "right-to-left runs, each ending where the one before starts",
      [run("الم", 150, 20), run("يناء", 125, 25)],
      "الميناء",
    ],
    ["a right-to-left mark set right of its letter's start", [run("إسح", 150, 1), run("اق", 138, 6)], "إسحاق"],
    [
      "right-to-left words drawn from the left, the thin blank between them a word space",
      [run("کوتاه بالای نمایش", 343.6, 74.8), run(" ", 418.3, 1), run("فاصله", 419.3, 25.6)],
      "فاصلهکوتاه بالای نمایش",
    ],
    [
      "a blank of no width between a Hangul vowel and the final drawn over it",
      [
        run("\u1106", 113, 10),
        run("\u1169", 123, 0),
        run(" ", 123, 0),
        run("\u11B7", 123, 0),
        run(" ", 123, 3.3),
        run("\u1109", 126.3, 10),
      ],
      "\u1106\u1169\u11B7 \u1109",
    ],
    [
      "right-to-left pieces of a word drawn from the left, overlapping",
      [run("جریمه", 383.9, 28.8), run("اضافه بر", 410.5, 34.4)],
      "اضافه برجریمه",
    ],
  ])("%s", (_name, items, text) => {
    expect(pageText(items)).toBe(text);
  });
});

describe("comparing the PDF's words with the Markdown's", () => {
  it.each([
    ["every word found", "the quarterly report", "The **quarterly** report", 0, []],
    [
      "a missing word, counted per occurrence, listed once",
      "tide tide gauge",
      "gauge",
      2,
      [{ word: "tide", count: 2 }],
    ],
    ["a word broken at a line end found whole", "cali-\nbration done", "calibration done", 0, []],
    [
      "a word broken at a page foot, its end after the next page's head",
      "tables in serializa-\nChapter 1 Internals\ntion format",
      "tables in serialization format\n\nChapter 1 Internals",
      0,
      [],
    ],
    ["a word the library gave without its space", "thefull code", "the full code", 0, []],
    [
      "a word broken at a line end with margin labels of the next lines first",
      "bei zus\u00A8atz-\n\\author\n\\subject\nlicher Doku",
      "bei zusätzlicher Doku\n\n\\author \\subject",
      0,
      [],
    ],
    ["a vowelled Arabic phrase the library gave as one word", "وَمَاتَقَبْلَأَنْيُتِمَّ", "وَمَاتَ قَبْلَ أَنْ يُتِمَّ", 0, []],
    ["a footnote mark the library glued to its word", "specified4 here", "specified[^6] here", 0, []],
    ["a footnote's text starting with its mark", "1Wiki says so", "Text.[^2]\n\n[^2]: Wiki says so", 0, []],
    ["Persian footnote marks glued before and after words", "گوگل۱ تشکر ۱ویکی", "گوگل[^1] تشکر\n\n[^1]: ویکی", 0, []],
    [
      "footnote marks glued to words ending in digits, and to a word broken at the line end",
      "ISO/IEC 605591 and -std=gnu994 if in-\nstalled22",
      "ISO/IEC 60559[^1] and -std=gnu99[^4] if installed[^22]",
      0,
      [],
    ],
    ["a word with a number the Markdown lacks is lost", "mysql1 here", "mysql here", 1, [{ word: "mysql1", count: 1 }]],
    [
      "four Latin words glued into one are still lost",
      "thefullcodeblock",
      "the full code block",
      1,
      [{ word: "thefullcodeblock", count: 1 }],
    ],
    [
      "words the engine glued are lost",
      "representing the data",
      "representingthe data",
      2,
      [
        { word: "representing", count: 1 },
        { word: "the", count: 1 },
      ],
    ],
    [
      "Korean lines joined without their space are lost",
      "돌입한 와중에",
      "돌입한와중에",
      2,
      [
        { word: "돌입한", count: 1 },
        { word: "와중에", count: 1 },
      ],
    ],
    ["letters the page spreads out, one a word in the library's text", "T h i s i s a file", "This is a file", 0, []],
    [
      "one-letter words that join into no Markdown word stay lost",
      "x y z",
      "the xyzzy",
      3,
      [
        { word: "x", count: 1 },
        { word: "y", count: 1 },
        { word: "z", count: 1 },
      ],
    ],
    [
      "a word inside a link's text is found, one in its target is not",
      "website example",
      "[website](https://example.org)",
      1,
      [{ word: "example", count: 1 }],
    ],
  ])("%s", (_name, pdf, md, lost, lostWords) => {
    const r = compareWords(splitWords(pdf), markdownWords(md));
    expect([r.lost, r.lostWords]).toEqual([lost, lostWords]);
  });
});

describe("round-trip scores", () => {
  it("word order as edit distance over words", () => {
    expect([
      editDistance(["a", "b", "c"], ["a", "c", "b"]),
      editDistance([], ["x"]),
      editDistance(["a"], ["a"]),
    ]).toEqual([2, 1, 0]);
  });

  const SOURCE = [
    "# Title",
    "## Part one",
    "- item one",
    "  - nested item",
    "| A | B |",
    "|---|---|",
    "| x1 | y1 |",
    "```",
    "code line",
    "```",
    "See [site](https://example.org/a).[^1] Speed $c = \\sqrt{g h}$ and $a_0$.",
    "[^1]: A footnote text.",
  ].join("\n");

  it.each([
    [
      "the source itself scores 1 everywhere",
      SOURCE,
      { headings: 1, lists: 1, tables: 1, code: 1, links: 1, footnotes: 1, formulas: 1 },
    ],
    [
      "another level, flat lists, half a table, code with trailing space, TeX with braces",
      [
        "## Title",
        "## Part one",
        "- item one",
        "- nested item",
        "| A | B |",
        "|---|---|",
        "| x1 | z |",
        "```",
        "code line   ",
        "```",
        "See site. $c=\\sqrt{gh}$ and $a_{0}$",
        "[^1]: A footnote text.",
      ].join("\n"),
      { headings: 0.75, lists: 0.75, tables: 0.75, code: 1, links: 0, footnotes: 1, formulas: 1 },
    ],
    [
      "nothing kept",
      "plain words only",
      { headings: 0, lists: 0, tables: 0, code: 0, links: 0, footnotes: 0, formulas: 0 },
    ],
  ])("%s", (_name, out, expected) => {
    const s = scoreDocument(SOURCE, out);
    const got = Object.fromEntries(Object.keys(expected).map((k) => [k, s[k]]));
    expect(got).toEqual(expected);
  });

  it.each([
    ["TeX kept as TeX, spacing and braces aside", "$c = \\sqrt{g h}$", "$c=\\sqrt{gh}$", 1],
    [
      "a formula written in Unicode with italic letters",
      "$Q = \\omega / r$ and $\\eta(x,t)$",
      "*Q* = *ω*/*r* and *η*(*x*,*t*)",
      1,
    ],
    ["a fraction read as a slash", "$\\frac{1}{2} x$", "1/2 x", 1],
    ["a superscript kept as inline TeX", "$r = 1.8 \\times 10^{-4}$", "*r* = 1.8 × $10^{−4}$", 1],
    ["a superscript read as plain digits is lost", "$r = 1.8 \\times 10^{-4}$", "*r* = 1.8 × 10−4", 0],
    [
      "a display formula split over two blocks is lost",
      "$$a(t) = a_0 e^{-r t / 2}$$",
      "$$a(t)$$\n\n$$= a_{0}e^{−rt/2}$$",
      0,
    ],
    [
      "a lone italic letter is no formula to count",
      "length $L$ and period $T = 2L/c$",
      "length and period *T* = 2*L*/*c*",
      1,
    ],
    ["only lone letters: nothing to count", "length $L$ and depth $h$", "length and depth", undefined],
    ["a formula inside code is not found", "$x = 2$", "`x = 2`", 0],
  ])("the math score: %s", (_name, source, out, expected) => {
    expect(scoreDocument(source, out).formulas).toBe(expected);
  });

  it.each([
    ["the same words in the same order", "the tide turns at noon", 1],
    [
      "the furniture appendix after the body is not read for order",
      "the tide turns at noon\n\n---\n\n## Repeated content (headers / footers / watermarks)\n\n- 1  *(p. 1)*",
      1,
    ],
    ["a moved word costs its edits", "turns the tide at noon", 0.6],
  ])("the order score: %s", (_name, out, expected) => {
    expect(scoreDocument("The tide turns at noon.", out).order).toBeCloseTo(expected);
  });

  it("counts words of four or more letters and each CJK character", () => {
    const s = scoreDocument("港口 the harbour pier", "the pier");
    expect([s.lostWords, s.words]).toEqual([["港", "口", "harbour"], 0.25]);
  });

  it("sets pandoc's longtable as a tabular for two columns", () => {
    const tex =
      "\\begin{longtable}[]{@{}ll@{}}\n\\toprule\nA & B \\\\\n\\midrule\n\\endhead\nx & y \\\\\n\\bottomrule\n\\end{longtable}";
    expect(longtableAsTabular(tex)).toBe(
      "\\begin{center}\\begin{tabular}{@{}ll@{}}\n\\toprule\nA & B \\\\\n\\midrule\n\nx & y \\\\\n\\bottomrule\n\\end{tabular}\\end{center}",
    );
  });
});
