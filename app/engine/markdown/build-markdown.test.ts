import { describe, expect, it } from "vitest";
import type { PageRecord, TextItem } from "../extract/types";
import { item, page, span } from "../layout/layout-records.testkit";
import { buildMarkdown, documentBodyFontSize } from "./build-markdown";
import { textLine } from "./markdown-records.testkit";

const BODY = "The survey ran over two years and covered every region of the country.";

/** Lines of text down a page, each [text, x, y, size, flags]. */
function pageOf(rows: [string, number, number, number?, Partial<TextItem>?][], index = 1): PageRecord {
  return page(
    rows.map(([t, x, y, fs, extra]) => item(t, x, y, fs ?? 10, extra ?? {})),
    { index },
  );
}

/** Several plain body lines to settle the body size at 10. */
const filler = (y: number, n = 4): [string, number, number][] =>
  Array.from({ length: n }, (_, k) => [`${BODY} ${k}`, 50, y + k * 14]);

describe("buildMarkdown", () => {
  it("gives one paragraph at line 0 for a document of one body line", () => {
    const r = buildMarkdown([pageOf([[BODY, 50, 100]])]);
    expect(r.markdown).toBe(BODY);
    expect(r.blocks).toMatchObject([{ type: "para", md: BODY, page: 1, lineStart: 0 }]);
    expect(r.stats).toMatchObject({ pages: 1, paras: 1, chars: BODY.length, emptyPages: [] });
  });

  it("counts every page of a document without lines as empty and uses body size 10", () => {
    const r = buildMarkdown([pageOf([]), pageOf([["ab", 50, 100]], 2)]);
    expect(r.markdown).toBe("ab");
    expect(r.stats.emptyPages).toEqual([1, 2]);
  });

  it.each([
    [
      "a lower-case start after no sentence end continues",
      "the country and",
      "beyond it.",
      "the country and beyond it.",
    ],
    ["a capital start breaks", "the country and", "Beyond it.", "the country and\n\nBeyond it."],
    ["a sentence end breaks", "the country.", "and beyond it.", "the country.\n\nand beyond it."],
  ])("across a page break, %s", (_name, last, first, want) => {
    const r = buildMarkdown([pageOf([[last, 50, 700]]), pageOf([[first, 50, 80]], 2)]);
    expect(r.markdown).toBe(want);
  });

  it.each<[string, [string, number][], number]>([
    [
      "two lines of one paragraph",
      [
        ["the survey ran over two years and", 10],
        ["covered every region of the country.", 10],
      ],
      1,
    ],
    [
      "a bibliography entry",
      [
        ["[1] Smith, A. Birds of the river.", 10],
        ["[2] Jones, B. Nests and eggs.", 10],
      ],
      2,
    ],
    [
      "a change of text size",
      [
        ["the survey ran over two years and", 10],
        ["covered every region of the country.", 10.9],
      ],
      2,
    ],
    [
      "a short capitals line above",
      [
        ["FIELD NOTES", 10],
        ["The survey ran over two years.", 10],
      ],
      2,
    ],
    [
      "a CJK enumeration",
      [
        ["调查进行了两年，覆盖了全国", 10],
        ["一、总则和适用范围", 10],
      ],
      2,
    ],
  ])("breaks paragraphs on %s into the right number of blocks", (_name, rows, paras) => {
    const r = buildMarkdown([pageOf(rows.map(([t, fs], k) => [t, 50, 100 + k * 13, fs]))]);
    expect(r.blocks.filter((b) => b.type === "para")).toHaveLength(paras);
  });

  it.each([
    ["12 pt", "Background", 12, "### Background"],
    ["19 pt", "Background", 19, "# Background"],
    ["a numbered 12 pt", "3.1.2 Methods", 12, "## 3.1.2 Methods"],
  ])("gives a %s heading its level", (_name, text, fs, want) => {
    const r = buildMarkdown([pageOf([[text, 50, 60, fs], ...filler(100)])]);
    expect(r.markdown.split("\n")[0]).toBe(want);
  });

  it("sets contents entries without leaders one to a paragraph, none as a heading", () => {
    const bold = { bold: true } as const;
    const r = buildMarkdown([
      pageOf([
        ["1 Introduction", 50, 60, 10, bold],
        ["3", 500, 60, 10, bold],
        ["2 Changes", 50, 74, 10, bold],
        ["3", 500, 74, 10, bold],
        ["3 Installation", 50, 88, 10, bold],
        ["7", 500, 88, 10, bold],
        ...filler(120),
      ]),
    ]);
    expect(r.blocks.slice(0, 3).map((b) => [b.type, b.md])).toEqual([
      ["para", "**1 Introduction 3**"],
      ["para", "**2 Changes 3**"],
      ["para", "**3 Installation 7**"],
    ]);
  });

  it("parts a contents entry's page number set right against its title from the title", () => {
    const r = buildMarkdown([
      pageOf([
        ["Contents", 50, 46],
        ["1 Introduction", 50, 60],
        ["3", 500, 60],
        ["8.3 DocPara(self, expr, escape=True)", 50, 74, 10, { w: 450 }],
        ["9", 500, 74],
        ["9.3 Image(filename)", 50, 88],
        ["9", 500, 88],
        ...filler(120),
      ]),
    ]);
    expect(r.markdown).toContain("\n\n8.3 DocPara(self, expr, escape=True) — 9\n\n");
  });

  it("takes a row of figures with one far right for no contents entry", () => {
    const r = buildMarkdown([
      pageOf([...filler(40), ["0 1 2", 50, 120], ["3", 300, 120], ["x", 60, 134], ...filler(180)]),
    ]);
    expect(r.markdown).toContain("0 1 2 3 x");
  });

  it("merges two heading lines of one size and edge, but not a numbered line below them", () => {
    const r = buildMarkdown([
      pageOf([
        ["Results of the", 50, 60, 14],
        ["Second Survey", 50, 78, 14],
        ["2 Methods Used", 50, 96, 14],
        ...filler(130),
      ]),
    ]);
    expect(r.blocks.slice(0, 2).map((b) => [b.type, b.md])).toEqual([
      ["heading", "Results of the Second Survey"],
      ["heading", "2 Methods Used"],
    ]);
  });

  // The second case's first line fills the measure with even margins, as if centred.
  it.each([
    ["2.7 Index vectors and how they select parts", 80],
    ["3.1 Index vectors and how they select parts of a vector, matrix or a list", 80],
    // An appendix numbers its sections with its letter.
    ["A.2 Index vectors and how they select parts", 80],
  ])("merges the numbered heading %s with its line hung under its title, right of its number", (first, x) => {
    const r = buildMarkdown([pageOf([[first, 50, 60, 14], ["of a data set", x, 78, 14], ...filler(130)])]);
    expect(r.blocks[0]).toMatchObject({ type: "heading", md: `${first} of a data set` });
  });

  // The number is a run of its own, the title set apart from it; the wrapped line under the title
  // fills the measure with even margins, as if centred, and the title ends in a question.
  it("merges a numbered title set apart from its number with the line hung under the title", () => {
    const r = buildMarkdown([
      pageOf([
        ["1.5", 50, 60, 14],
        ["What is the difference between the gauges and", 90, 60, 14],
        ["the tide tables? Why should a harbour keep both of them at all?", 90, 78, 14],
        ...filler(130),
      ]),
    ]);
    expect(r.blocks[0]).toMatchObject({
      type: "heading",
      md: "1.5 What is the difference between the gauges and the tide tables? Why should a harbour keep both of them at all?",
    });
  });

  it("lines up items marked by drawn bullets with the numbered items under them", () => {
    const items: [string, number, number][] = [
      ["Water sampler", 66, 100],
      ["Field notebook", 66, 116],
      ["Cooler box", 66, 132],
      ["1. Collect the sample", 52, 156],
      ["2. Label the bottle", 52, 170],
    ];
    const p = pageOf([...filler(40, 3), ...items, ...filler(200, 3)]);
    p.bulletMarks = [100, 116, 132].map((y) => ({ cx: 56, cy: y + 5, w: 4, h: 4 }));
    const r = buildMarkdown([p]);
    expect(r.markdown).toContain(
      ["- Water sampler", "- Field notebook", "- Cooler box", "1. Collect the sample", "2. Label the bottle"].join(
        "\n\n",
      ),
    );
  });

  it("keeps an ordered marker and renders bullets with a hyphen", () => {
    const r = buildMarkdown([
      pageOf([...filler(60, 2), ["2) second item", 50, 100], ["• a bullet item", 50, 114], ...filler(140, 2)]),
    ]);
    const lists = r.blocks.filter((b) => b.type === "list");
    expect(lists.map((b) => [b.marker, b.md])).toEqual([
      ["2)", "second item"],
      [undefined, "a bullet item"],
    ]);
    expect(r.markdown).toContain("\n\n2) second item\n\n- a bullet item\n\n");
  });

  // An item's lines hang at the edge its text starts at, right of its marker.
  it.each<[string, [string, number, number][], string[], string]>([
    [
      "ends at the next paragraph's indented start, left of that edge",
      [
        ["1. Precision The conversions are done to full", 56, 130],
        ["precision, and those by write follow the digits.", 72, 144],
        ["2. Encodings Text files do not contain metadata", 56, 158],
        ["on their encodings, so the file must be targetted.", 72, 172],
        ["Function write.matrix in package MASS gives a", 65, 186],
        ["special interface for writing matrices in blocks.", 50, 200],
      ],
      [
        "Precision The conversions are done to full precision, and those by write follow the digits.",
        "Encodings Text files do not contain metadata on their encodings, so the file must be targetted.",
      ],
      "\n\nFunction write.matrix in package MASS gives a special interface",
    ],
    [
      "goes on at that edge after a display set further in",
      [
        ["1. The aux file is read first. If a line of type", 56, 130],
        ["\\newlabel{name}{number}", 90, 144],
        ["is found, then a new macro is created for it.", 72, 158],
        ["2. When a reference to a constant is found, then", 56, 172],
        ["it prints a symbol for unknown constants.", 72, 186],
      ],
      [
        "The aux file is read first. If a line of type \\newlabel{name}{number} is found, then a new macro is created for it.",
        "When a reference to a constant is found, then it prints a symbol for unknown constants.",
      ],
      "\n\n2. When a reference",
    ],
  ])("a list item %s", (_, body, items, after) => {
    const r = buildMarkdown([pageOf([...filler(60), ...body, ...filler(260)])]);
    expect(r.blocks.filter((b) => b.type === "list").map((b) => b.md)).toEqual(items);
    expect(r.markdown).toContain(after);
  });

  // A list breaks to page 2. A facing page sets its whole text block 55 pt further right; a sub-item
  // stands 20 pt in from its list.
  it.each([
    ["on a facing page is measured from that page's text block", 105, 111, "\n\n- third item goes on"],
    ["further in on a page of the same text block stays nested", 50, 76, "\n\n    - third item goes on"],
  ])("a list item at the top of page 2 %s", (_, margin, itemX, want) => {
    const r = buildMarkdown([
      pageOf([...filler(60), ["- first item of the list", 56, 130], ["- a sub-item under it", 76, 144]]),
      pageOf(
        [
          ["- third item goes on", itemX, 60],
          ...filler(80).map(([t, , y]): [string, number, number] => [t, margin, y]),
        ],
        2,
      ),
    ]);
    expect(r.markdown).toContain("\n\n- first item of the list\n\n    - a sub-item under it");
    expect(r.markdown).toContain(want);
  });

  it("makes a code block only from lines with enough code punctuation", () => {
    const mono = { mono: true } as const;
    const code = buildMarkdown([
      pageOf([
        ...filler(60),
        ["int main(void) {", 50, 130, 10, mono],
        ["return 0;", 62, 144, 10, mono],
        ["}", 50, 158, 10, mono],
      ]),
    ]);
    expect(code.markdown).toContain("```\nint main(void) {\n  return 0;\n}\n```");
    const plain = buildMarkdown([pageOf([...filler(60), ["make install", 50, 130, 10, mono]])]);
    expect(plain.markdown).not.toContain("```");
  });

  it.each([
    ["three stacked lines without code punctuation are a listing", 14, "```\n./configure\nmake\nmake install\n```"],
    ["terms set apart by blank lines are not", 30, "./configure make make install"],
  ])("%s", (_name, step, md) => {
    const mono = { mono: true } as const;
    const rows = ["./configure", "make", "make install"].map(
      (t, k): [string, number, number, number, Partial<TextItem>] => [t, 50, 130 + k * step, 10, mono],
    );
    const r = buildMarkdown([pageOf([...filler(60), ...rows, ...filler(260)])]);
    expect(r.markdown).toContain(`\n\n${md}\n\n`);
  });

  it("goes on with a listing broken by a page break in the same fence, indented from each page's margin", () => {
    const mono = { mono: true } as const;
    // The second page's margin lies 20 pt further right, as on facing pages.
    const right = (rows: [string, number, number][]) =>
      rows.map(([t, x, y]): [string, number, number] => [t, x + 20, y]);
    const r = buildMarkdown([
      pageOf([...filler(60, 8), ["def level(row):", 50, 700, 10, mono], ["x = row[0]", 60, 714, 10, mono]]),
      pageOf([["return x", 80, 60, 10, mono], ...right(filler(90, 8))], 2),
    ]);
    expect(r.markdown).toContain("\n\n```\ndef level(row):\n  x = row[0]\n  return x\n```\n\n");
    expect(r.blocks.filter((b) => b.md.startsWith("```")).map((b) => b.page)).toEqual([1]);
  });

  it("indents a listing's part on the next page from that page's margin, not from labels left of the first", () => {
    const mono = { mono: true } as const;
    // Two typed names set flush right just left of the first page's text, beside the listing.
    const labels: [string, number, number, number, Partial<TextItem>][] = [
      ["\\level", 14, 700, 10, { ...mono, w: 30 }],
      ["\\lvl", 24, 714, 10, { ...mono, w: 20 }],
    ];
    const r = buildMarkdown([
      pageOf([...filler(60, 8), ...labels, ["def level(row):", 50, 700, 10, mono], ["x = row[0]", 60, 714, 10, mono]]),
      pageOf([["return x", 60, 60, 10, mono], ...filler(90, 8)], 2),
    ]);
    expect(r.markdown).toContain("```\ndef level(row):\n  x = row[0]\n  return x\n```");
  });

  it("keeps a blank between a listing's line numbers in a smaller face and its code", () => {
    const mono = { mono: true } as const;
    const rows = ["\\newif\\if@full", "\\newif\\if@wide", "\\fullfalse"].flatMap(
      (code, k): [string, number, number, number?, Partial<TextItem>?][] => [
        [String(k + 3), 40, 132 + k * 14, 7],
        [code, 46, 130 + k * 14, 9, mono],
      ],
    );
    const r = buildMarkdown([pageOf([...filler(60), ...rows, ...filler(200)])]);
    expect(r.markdown).toContain("```\n3 \\newif\\if@full\n4 \\newif\\if@wide\n5 \\fullfalse\n```");
  });

  it("sets a listing whose items have no size on the line's grid", () => {
    const mono = { mono: true } as const;
    const r = buildMarkdown([
      pageOf([
        ...filler(60),
        ["if (x) {", 50, 130, 10, mono],
        ["y();", 60, 144, 0, mono],
        ["}", 50, 158, 10, mono],
        ...filler(200),
      ]),
    ]);
    expect(r.markdown).toMatch(/```\nif \(x\) \{\n+ {2}y\(\);\n+\}\n```/);
  });

  it("keeps the blanks of a listing set in a face called monospace whose glyphs differ in width", () => {
    const mono = { mono: true } as const;
    // Widths as a typewriter face with proportional digits and signs sets them.
    const rows = [
      ["\\author[", 38.25, "1", 4.13, "]{Author one}", 62.7],
      ["\\affiliation[", 50.9, "1", 4.13, "]{Affiliation one}", 77.78],
      ["\\author[", 38.25, "2", 5.74, "]{Author two}", 63.1],
    ] as const;
    const items = rows.flatMap(([a, wa, n, wn, b, wb], k) => [
      span(a, 120, 130 + k * 12, wa, 9.96, mono),
      span(n, 120 + wa, 130 + k * 12, wn, 9.96, mono),
      span(b, 120 + wa + wn, 130 + k * 12, wb, 9.96, mono),
    ]);
    const r = buildMarkdown([page([...pageOf(filler(60)).items, ...items, ...pageOf(filler(200)).items])]);
    expect(r.markdown).toContain(
      "```\n\\author[1]{Author one}\n\\affiliation[1]{Affiliation one}\n\\author[2]{Author two}\n```",
    );
  });

  it("keeps the blanks of a listing whose only single glyphs are angle brackets of another width", () => {
    const mono = { mono: true } as const;
    // A typewriter face of 0.525 em; the brackets, 0.389 em, come from the symbol face.
    const pitch = 0.525 * 9.96;
    const runs = (k: number, ...strs: string[]): TextItem[] => {
      let x = 120;
      return strs.map((str) => {
        const w = /^[〈〉]$/.test(str) ? 0.389 * 9.96 : [...str].length * pitch;
        const it = span(str, x, 130 + k * 12, w, 9.96, mono);
        x += w;
        return it;
      });
    };
    const items = [
      ...runs(
        0,
        "\\preCutedStrip{",
        "〈",
        "...",
        "〉",
        "} and \\postCutedStrip{",
        "〈",
        "...",
        "〉",
        "} can be used to add",
      ),
      ...runs(1, "extra stuff before and after the strip;"),
      ...runs(2, "(2021/10/04):", "rewrite with new balance algorithm"),
    ];
    const r = buildMarkdown([page([...pageOf(filler(60)).items, ...items, ...pageOf(filler(200)).items])]);
    expect(r.markdown).toContain("\nextra stuff before and after the strip;\n");
  });

  it("adds no blanks after the CJK text of a listing's line, each character as wide as two", () => {
    // The typewriter face at 0.525 em; the Hangul, in the text's face, a little under 1 em.
    const pitch = 0.525 * 10;
    const line = (k: number, ...strs: string[]): TextItem[] => {
      let x = 120;
      return strs.map((str) => {
        const hangul = /[가-힯]/.test(str);
        const w = hangul ? [...str].reduce((sum, ch) => sum + (ch === " " ? pitch : 9.4), 0) : [...str].length * pitch;
        const it = span(str, x, 130 + k * 12, w, 10, hangul ? {} : { mono: true });
        x += w;
        return it;
      });
    };
    const items = [
      ...line(0, "\\documentclass{article}"),
      ...line(1, "\\author{", "저자명", "}"),
      ...line(2, "\\title{", "최소 작성례", "}"),
      ...line(3, "\\begin{document}"),
    ];
    const r = buildMarkdown([page([...pageOf(filler(60)).items, ...items, ...pageOf(filler(200)).items])]);
    expect(r.markdown).toContain("\n\\author{저자명}\n\\title{최소 작성례}\n");
  });

  it("keeps the aligned blanks of a listing one of whose lines holds CJK characters of the typewriter face", () => {
    const pitch = 0.525 * 10;
    // words at their columns; a CJK character well under two columns wide
    const line = (k: number, ...words: [string, number][]): TextItem[] =>
      words.flatMap(([str, col]) => {
        let x = 120 + col * pitch;
        return [...str.matchAll(/\p{sc=Han}+|\P{sc=Han}+/gu)].map(([part]) => {
          const w = /\p{sc=Han}/u.test(part) ? 8.5 * part.length : part.length * pitch;
          const it = span(part, x, 130 + k * 12, w, 10, { mono: true });
          x += w;
          return it;
        });
      });
    const items = [
      ...line(0, ["section", 0], ["=", 8], ["{", 10]),
      ...line(1, ["format", 2], ["=", 12], ["\\raggedright,", 14]),
      ...line(2, ["name", 2], ["=", 12], ["{第,节},", 14], ["%", 24], ["name", 26]),
      ...line(3, ["number", 2], ["=", 12], ["\\chinese{section},", 14]),
      ...line(4, ["}", 0]),
    ];
    const r = buildMarkdown([page([...pageOf(filler(60)).items, ...items, ...pageOf(filler(200)).items])]);
    expect(r.markdown).toContain(
      "\nsection = {\n  format    = \\raggedright,\n  name      = {第,节},   % name\n  number    = \\chinese{section},\n}\n",
    );
  });

  it("measures a listing's grid on its monospace face, not on line numbers in another face", () => {
    const mono = { mono: true } as const;
    const items = ["\\def\\alpha{1}", "\\def\\beta{2}", "\\def\\gamma{3}"].flatMap((code, k) => [
      span(String(41 + k), 38, 131 + k * 14, 8, 7),
      item(code, 50, 130 + k * 14, 10, mono),
      item("% a short note", 125, 130 + k * 14, 10, mono),
    ]);
    const r = buildMarkdown([page([...pageOf(filler(60)).items, ...items, ...pageOf(filler(200)).items])]);
    expect(r.markdown).toMatch(/```\n41 +\\def\\alpha\{1\} +% a short note\n/);
  });

  it("writes a numbered formula as display TeX with its tag", () => {
    const r = buildMarkdown([pageOf([...filler(60), ["α² + β² = γ² (3)", 200, 130], ...filler(160)])]);
    const f = r.blocks.find((b) => b.type === "formula");
    expect(f?.md).toMatch(/^\$\$.*\\tag\{3\}\$\$$/);
    expect(r.stats.formulas).toBe(1);
  });

  // A definition shows only where its reference stands: the reference keeps its place in every kind
  // of block, and in a line of right-to-left script.
  it.each([
    ["a paragraph", BODY, 10, `${BODY}[^1]`],
    ["a heading", "The gauge package", 18, "# The gauge package[^1]"],
    ["a list item's first line", "• All the gauges needed", 10, "- All the gauges needed[^1]"],
    ["a right-to-left line", "فاصلۀ سفید مانند حرف فاصله", 10, "فاصلۀ سفید مانند حرف فاصله[^1]"],
  ])("puts a footnote's reference in %s, its definition after the blocks", (_name, text, fs, want) => {
    const words = item(text, 50, 100, fs);
    const rtl = /[\u0600-\u06FF]/.test(text);
    // The mark follows the text in reading order: right of it, or left of it in right-to-left script.
    const mark = item("1", 0, fs > 10 ? 99 : 97, 6);
    mark.x = rtl ? words.x - mark.w : words.x + words.w + 1;
    const p = page(
      [words, mark, ...filler(140, 3).map(([t, x, y]) => item(t, x, y)), item("1 See the appendix.", 50, 700, 8)],
      { index: 1 },
    );
    const r = buildMarkdown([p]);
    expect(r.markdown.endsWith(`\n\n[^1]: See the appendix.`)).toBe(true);
    expect(r.markdown.split("\n\n")[0]).toBe(want);
  });

  it("keeps the text above a table of contents before it when the contents take back its last line", () => {
    const r = buildMarkdown([
      pageOf([
        ["The guide opens with a short word to the reader", 50, 100],
        ["PART ONE", 50, 114],
        ["Introduction ........ 1", 50, 128],
        ["Methods ........ 4", 50, 142],
      ]),
    ]);
    expect(r.markdown).toBe(
      "The guide opens with a short word to the reader\n\nPART ONE Introduction — 1\n\nMethods — 4",
    );
  });

  it("gives a contents title wrapped over two lines, its leader squeezed to a dot, as one entry", () => {
    const r = buildMarkdown([
      pageOf([
        ["1 Introduction . . . . . . . . . . . . .", 50, 114],
        ["3", 400, 114],
        ["1.1 Choosing the fonts for", 60, 128],
        ["Mathematics and text .", 70, 142],
        ["5", 400, 142],
        ["2 Methods . . . . . . . . . . . . . . .", 50, 156],
        ["9", 400, 156],
        ["3 Results . . . . . . . . . . . . . . .", 50, 170],
        ["9", 400, 170],
      ]),
    ]);
    expect(r.markdown).toBe(
      "1 Introduction — 3\n\n1.1 Choosing the fonts for Mathematics and text — 5\n\n2 Methods — 9\n\n3 Results — 9",
    );
  });

  it("reads a page set in bold throughout as plain text: no emphasis, no bold headings", () => {
    const bold = { bold: true } as const;
    const speech = (who: string, y: number): [string, number, number, number, Partial<TextItem>][] => [
      [`${who}: the harbour was quiet this morning and the boats stayed in`, 50, y, 10, bold],
      ["until the wind turned after noon.", 50, y + 14, 10, bold],
      [`${who === "Sultan" ? "Vizier" : "Sultan"}: So it is.`, 50, y + 28, 10, bold],
    ];
    const r = buildMarkdown([pageOf([0, 1, 2, 3].flatMap((k) => speech(k % 2 ? "Vizier" : "Sultan", 100 + k * 50)))]);
    expect(r.markdown).not.toMatch(/\*\*|^#/m);
    expect(r.markdown).toContain("the boats stayed in until the wind turned after noon.");
  });

  it("writes clipped text as a comment and leaves its items out of the body", () => {
    const p = pageOf([...filler(60, 2), ["Hidden draft", 50, 300], ...filler(400, 2)]);
    p.clippedRuns = [{ rect: [50, 300, 60, 10], str: "Hidden -- draft <x>" }];
    const r = buildMarkdown([p]);
    expect(r.markdown).toContain("<!-- clipped (not rendered in source PDF): Hidden – draft x -->");
    expect(r.markdown.match(/Hidden/g)).toHaveLength(1);
  });

  it("gives every block the first line it has in the Markdown", () => {
    const r = buildMarkdown([
      pageOf([["Background", 50, 60, 14], ...filler(100, 2), ["• an item", 50, 200], ...filler(300, 1)]),
    ]);
    const lines = r.markdown.split("\n");
    for (const b of r.blocks) expect(lines[b.lineStart]).toContain(b.md.slice(0, 10));
  });

  it("changes no text item it is given: a build over copies first gives the same result", () => {
    const make = (): PageRecord[] => [
      pageOf([["Background", 50, 60, 14], ...filler(100), ["x₁ + y² = z (2)", 200, 200]]),
      pageOf([...filler(60), ["Page 2 of 2", 280, 760]], 2),
    ];
    const pages = make();
    const snapshot = JSON.stringify(pages.map((p) => p.items));
    const copies = pages.map((p) => ({ ...p, items: [...p.items] }));
    const partial = buildMarkdown(copies.slice(0, 1));
    expect(JSON.stringify(pages.map((p) => p.items))).toBe(snapshot);
    expect(partial.markdown).not.toBe("");
    expect(buildMarkdown(pages)).toEqual(buildMarkdown(make()));
  });

  it("escapes literal dollars in a heading, as in the paragraph under it", () => {
    const r = buildMarkdown([
      pageOf([
        ["Costs in $ and $ per unit", 50, 60, 16, { bold: true }],
        ...filler(100),
        ["A ticket costs $5 or $7.", 50, 160],
      ]),
    ]);
    expect(r.markdown).toMatch(/^#+ Costs in \\\$ and \\\$ per unit$/m);
    expect(r.markdown).toContain("A ticket costs \\$5 or \\$7.");
  });
});

describe("documentBodyFontSize", () => {
  const prose = (n: number) => Array.from({ length: n }, (_, k) => textLine("p".repeat(60), 72, 100 + k * 14, 12));
  const code = (n: number, size = 9) =>
    Array.from({ length: n }, (_, k) => textLine("c".repeat(60), 72, 400 + k * 11, size, { monoRatio: 1 }));
  const small = (n: number, size: number) =>
    Array.from({ length: n }, (_, k) => textLine("s".repeat(60), 72, 600 + k * 10, size));
  const cells = ["0 2 1", "1370.99", "57.35", "6.651120"].map((text, i) => ({
    text,
    x0: 72 + i * 80,
    x1: 120 + i * 80,
  }));
  const rows = (n: number, size: number) =>
    Array.from({ length: n }, (_, k) => ({ ...textLine("r".repeat(60), 72, 600 + k * 10, size), cells }));
  it.each([
    ["prose only", [...prose(5)], 12],
    ["listings holding most of the text beside a fair share of prose", [...prose(3), ...code(9)], 12],
    ["a listing with a few proportional lines: the listing is the body", [...prose(1), ...code(9)], 9],
    ["listings set larger than the prose keep their votes", [...prose(3), ...code(9, 13)], 13],
    // Prose at 12 holds 48% of the text, tables at 8 38%, a few notes at 10 the rest: the
    // median falls on the notes' size.
    [
      "prose beside much small print, the median on a size few lines have",
      [...prose(10), ...small(8, 8), ...small(3, 10)],
      12,
    ],
    ["a median on a size of its own share stays", [...prose(8), ...small(5, 8), ...small(7, 10)], 10],
    // A paper whose tables and references at 8 run as long as its prose at 12, with captions at 7.
    ["small print as long as the prose", [...prose(10), ...small(10, 8), ...small(3, 7)], 12],
    ["small print clearly longer than the prose", [...prose(8), ...small(10, 8), ...small(3, 7)], 8],
    // Rows of a table read their cells, not running text: they do not outvote the prose.
    ["a table's rows clearly longer than the prose", [...prose(8), ...rows(10, 8), ...small(3, 7)], 12],
  ])("%s", (_, lines, want) => {
    expect(documentBodyFontSize(lines)).toBe(want);
  });
});
