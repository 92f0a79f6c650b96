import { describe, expect, it } from "vitest";
import type { Line } from "../layout/types";
import { classifyLine, classifyLines, indexPages, repairHeadings } from "./classify";
import { cellsLine, itemsLine, textLine } from "./markdown-records.testkit";
import { item, span } from "../layout/layout-records.testkit";
import type { TextItem } from "../extract/types";
import type { LineKind } from "./types";

const D = 10;
/** Four lines of prose from `top` that reach the text's edge at 550, as a page of prose has. */
const fullLines = (top: number): Line[] =>
  [0, 1, 2, 3].map((k) => ({ ...textLine("x".repeat(100), 50, top + k * 14), x1: 550 }));
const options = { bodyFontSize: D, monoDocument: false, pageWidths: new Map([[1, 612]]) };
const cells = (texts: string[], x = 50, gap = 100): Line["cells"] =>
  texts.map((text, i) => ({ text, x0: x + i * gap, x1: x + i * gap + 60 }));

describe("classifyLine", () => {
  // Each case holds what makes an earlier rule win over a later one.
  it.each<[string, Line, LineKind]>([
    ["a matrix row, whatever it says", textLine("Introduction", 50, 100, 20, { matrixRow: true }), "table"],
    ["a banner line", textLine("Annual report", 50, 100, 10, { banner: true }), "heading"],
    ["a dot-leader line", textLine("Methods .......... 12", 50, 100), "toc"],
    ["three cells", textLine("a b c", 50, 100, 10, { cells: cells(["Name", "Age", "City"]) }), "table"],
    [
      "three cells of a numbered formula",
      textLine("x = y + z (2)", 50, 100, 10, { cells: cells(["x =", "y + z", "(2)"]) }),
      "formula",
    ],
    ["a web address in large type", textLine("See https://example.org", 50, 100, 16), "body"],
    ["a monospace line", textLine("int main(void) {", 50, 100, 10, { monoRatio: 1 }), "code"],
    [
      "a monospace line holding a web address among code signs",
      textLine('<station xmlns="http://example.org/ns">', 50, 100, 10, { monoRatio: 1 }),
      "code",
    ],
    [
      "a monospace web address wrapped in running text",
      textLine("//www.example.org/news/features/everything-", 50, 100, 10, { monoRatio: 1 }),
      "body",
    ],
    [
      "a monospace web address in its brackets, wrapped from running text",
      textLine("(https://www.example.org/distrib/ftplist ).", 50, 100, 10, { monoRatio: 1 }),
      "body",
    ],
    [
      "a monospace web address in angle brackets",
      textLine("<https://example.org/>", 50, 100, 10, { monoRatio: 1 }),
      "body",
    ],
    [
      "a monospace call on a web address",
      textLine('fetch("https://example.org/data")', 50, 100, 10, { monoRatio: 1 }),
      "code",
    ],
    ["a monospace e-mail address", textLine("ann@example.org", 50, 100, 10, { monoRatio: 1 }), "body"],
    ["a section sign", textLine("§ 4 Scope of the rules", 50, 100), "heading"],
    ["a numbered heading at body size", textLine("3.2 Results", 50, 100), "heading"],
    ["a numbered citation", textLine("2 Smith, J. (2019)", 50, 100), "body"],
    ["a numbered heading in small type", textLine("3.2 Results", 50, 100, 9), "body"],
    // Journals set numbered section titles in bold a size below the text.
    [
      "a bold numbered heading a size below",
      textLine("II. MATH AND EQUATIONS", 50, 100, 9, { boldRatio: 1 }),
      "heading",
    ],
    ["a bold numbered sentence a size below", textLine("3.2 Results are shown.", 50, 100, 9, { boldRatio: 1 }), "body"],
    ["a bold numbered heading with a stop", textLine("1. Introduction", 50, 100, 10, { boldRatio: 1 }), "heading"],
    ["an item that opens with a word, then math", textLine("• Resonances: J = (1S)⋆", 50, 100), "list"],
    ["an item that is a formula", textLine("a) sin x = ∑ xⁿ/n!", 50, 100), "formula"],
    ["a wrapped line that starts with a version", textLine("3.10) resp. the core style", 50, 100), "body"],
    ["a large numbered Cyrillic heading", textLine("1. Использование", 50, 100, 14, { boldRatio: 1 }), "heading"],
    ["a numbered heading with an accented capital", textLine("7. Récréation, énigmes", 50, 100), "heading"],
    [
      "a numbered contents entry with its page far right",
      textLine("1 Introduction 3", 50, 100, 10, { boldRatio: 1, cells: cells(["1 Introduction", "3"], 50, 400) }),
      "body",
    ],
    [
      "a large contents entry with its page far right",
      textLine("Conclusion 7", 50, 100, 14, { cells: cells(["Conclusion", "vii"], 50, 400) }),
      "body",
    ],
    ["a number of 100 or more", textLine("120 Main Street", 50, 100), "body"],
    ["a roman heading", textLine("IV. RESULTS", 50, 100), "heading"],
    ["a formula", textLine("α² + β² = γ²", 50, 100), "formula"],
    ["a list item with a letter marker", textLine("B. Second option", 50, 100), "list"],
    ["a list item with a Cyrillic letter marker", textLine("б) устанавливает шрифты", 50, 100), "list"],
    ["a Greek letter marker", textLine("β) δεύτερη επιλογή", 50, 100), "list"],
    ["a wrapped line opening with a Russian abbreviation", textLine("в. Кроме того, пакет", 50, 100), "body"],
    ["a large unit line", textLine("12 mg/kg", 50, 100, 13), "body"],
    ["a large count with a counter character", textLine("4,095 人", 50, 100, 13), "body"],
    ["a large numbered title in a script without capitals", textLine("3.4 起動", 50, 100, 12), "heading"],
    ["a numbered title in a script without capitals", textLine("4.4.4 图形控制", 50, 100), "heading"],
    ["a numbered Hangul title", textLine("3.3 밑줄 긋기", 50, 100), "heading"],
    [
      "a sentence opening with section numbers",
      textLine("5.1.1 和 5.1.2 小节中介绍的命令用法，即属此类。", 50, 100),
      "body",
    ],
    ["a contents entry without capitals", textLine("8.1 自定义命令和环境 . . . . . 95 附录", 50, 100), "body"],
    [
      "a running head setting the chapter beside the section",
      cellsLine(
        [
          ["6.1 封面及基本信息", 50],
          ["第 6 章正文编写", 400],
        ],
        100,
      ),
      "body",
    ],
    ...[
      "September 3, 2017",
      "Oct. 10, 2008",
      "Monday 21 October 2019",
      "11th December 2001",
      "13. Juni 2013",
      "26 января 2012",
      "2022-11-10",
      "2016 年 5 月 25 日",
      "2016년 5월 25일",
    ].map((date): [string, Line, LineKind] => [`a large date alone: ${date}`, textLine(date, 50, 100, 12), "body"]),
    ["a large heading that names a year", textLine("Results of 2019", 50, 100, 14), "heading"],
    ["a large line without letters or digits", textLine("— — —", 50, 100, 14), "body"],
    ["a large short line", textLine("Results of the study", 50, 100, 14), "heading"],
    ["a large long line", textLine("x".repeat(95), 50, 100, 14), "body"],
    ["a bold short line", textLine("Key findings", 50, 100, 10, { boldRatio: 1 }), "heading"],
    ["a bold two-character CJK line", textLine("中文", 50, 100, 10, { boldRatio: 1 }), "heading"],
    ["a bold two-letter line", textLine("ab", 50, 100, 10, { boldRatio: 1 }), "body"],
    ["a bold line ending with a colon", textLine("Key findings:", 50, 100, 10, { boldRatio: 1 }), "body"],
    ["a centred capitals line", textLine("CONCLUSIONS", 270, 100), "heading"],
    ["capitals at the left margin", textLine("CONCLUSIONS", 50, 100), "body"],
    ["plain prose", textLine("The study ran for two years.", 50, 100), "body"],
  ])("%s", (_name, line, kind) => {
    expect(classifyLine(line, options)).toBe(kind);
  });

  // A leading number, then the line's text; [number size, number in the typewriter face, text, text typed].
  const numbered = (size: number, numberMono: boolean, text: string, typed: boolean): Line => {
    const mono = (on: boolean): Partial<TextItem> => (on ? { mono: true } : {});
    return itemsLine([item("81", 50, 102, size, mono(numberMono)), item(text, 70, 100, 10, mono(typed))]);
  };
  it.each<[string, Line, LineKind]>([
    ["its number small in the text face, its code typed", numbered(8, false, "}", true), "code"],
    ["its number small in the text face, an equation typed", numbered(8, false, "k = n + 1;", true), "code"],
    ["its number set smaller than its text", numbered(8, false, "Thank you very much", false), "body"],
    ["its number set like its text: a section", numbered(10, false, "Thank you very much", false), "heading"],
    ["its number set like its typed title: a section", numbered(10, false, "Internal calls", true), "heading"],
    ["its number typed too, at the text's size", numbered(10, true, "Results", true), "code"],
  ])("a numbered line with %s", (_name, line, kind) => {
    expect(classifyLine(line, options)).toBe(kind);
  });

  it("does not take monospace lines for code in a document that is mostly monospace", () => {
    const line = textLine("int main(void) {", 50, 100, 10, { monoRatio: 1 });
    expect(classifyLine(line, { ...options, monoDocument: true })).toBe("body");
  });
});

describe("classifyLines", () => {
  it.each<[string, [string, number][], LineKind[]]>([
    [
      "dash-marked lines indented under an item",
      [
        ["• Sort the belongings:", 60],
        ["– keep the meters", 90],
        ["∗ the blue one", 110],
      ],
      ["list", "list", "list"],
    ],
    [
      "a dash-marked line under a wrapped item",
      [
        ["• Sort the belongings before the", 60],
        ["move:", 70],
        ["– keep the meters", 90],
      ],
      ["list", "body", "list"],
    ],
    [
      "a prose line opened by a dash",
      [
        ["The meters were read at seven, as every day", 50],
        ["– and twice on Sundays.", 90],
      ],
      ["body", "body"],
    ],
    [
      "a dash-marked line back at its level after a deeper bulleted item",
      [
        ["• Sampling gear", 60],
        ["– Sediment corer", 90],
        ["• Spare liners", 120],
        ["– Cool box with ice packs", 90],
      ],
      ["list", "list", "list", "list"],
    ],
    [
      "a dash-marked line at the item's own edge",
      [
        ["• Sort the belongings:", 60],
        ["– keep the meters", 60],
      ],
      ["list", "body"],
    ],
  ])("keeps %s apart", (_name, rows, want) => {
    const lines = rows.map(([t, x], k) => textLine(t, x, 100 + k * 13));
    expect(classifyLines(lines, options).map((c) => c.kind)).toEqual(want);
  });

  // A typed word alone under a sentence's line: the rest of the sentence where that line runs to
  // the column's edge and goes on; a listing's line under a sentence that ends, or a short line.
  it.each<[string, string, number, LineKind]>([
    ["ends a sentence its line broke", "and add the content of the file named", 500, "body"],
    ["stands under a sentence that ends", "Then run the command below:", 500, "code"],
    ["stands under a short line", "\\begin{hangingpar} text", 200, "code"],
  ])("a typed word alone %s", (_name, above, right, want) => {
    const lines = [
      { ...textLine("x".repeat(80), 50, 86), x1: 500 },
      { ...textLine(above, 50, 100), x1: right },
      textLine("otptest_user/.ssh/id_rsa.pub.", 50, 113, 10, { monoRatio: 1 }),
    ];
    expect(classifyLines(lines, options)[2].kind).toBe(want);
  });

  // Numbered titles one right under the other are a list of sections (contents without page
  // numbers); headings stand apart by white above them.
  it.each<[string, number, LineKind[]]>([
    ["numbered titles at the text's pitch", 12, ["list", "list", "list"]],
    ["numbered titles with white between them", 30, ["heading", "heading", "heading"]],
  ])("reads %s", (_name, pitch, want) => {
    const titles = ["5 Title page", "5.1 Title", "5.2 Authors and institutions"];
    const lines = titles.map((t, k) => textLine(t, k === 0 ? 42 : 56, 100 + k * pitch));
    expect(classifyLines(lines, options).map((c) => c.kind)).toEqual(want);
  });

  // A sign set apart before its text, in a column of other signs: a table of operators, whose
  // "-" and "*" are operators like the rest, not bullets.
  it.each<[string, string[], LineKind[]]>([
    ["bullets among other signs", ["-", "+", "!", "*"], ["body", "body", "body", "body"]],
    ["bullets over bullets", ["-", "-", "*"], ["list", "list", "list"]],
  ])("reads %s", (_name, signs, want) => {
    const lines = signs.map((sign, k) =>
      cellsLine(
        [
          [sign, 60],
          ["does what it does", 110],
        ],
        100 + k * 13,
      ),
    );
    expect(classifyLines(lines, options).map((c) => c.kind)).toEqual(want);
  });

  // Centred lines in capitals at the body's size, one right under the other.
  it.each<[string, string, string, LineKind[]]>([
    [
      "wraps a title after a comma",
      "COLLAPSED CORES IN GLOBULAR CLUSTERS,",
      "GAUGE-BOSON COUPLINGS",
      ["heading", "heading"],
    ],
    ["ends an address over its town", "HARBOUR OFFICE, PIER 4,", "Oldtown", ["body", "body"]],
  ])("a line in capitals ending in a comma that %s", (_name, first, second, want) => {
    const centred = (text: string, y: number): Line => ({ ...textLine(text, 200, y), x1: 412 });
    expect(classifyLines([centred(first, 100), centred(second, 111)], options).map((c) => c.kind)).toEqual(want);
  });
});

describe("typewriter lines in a paragraph", () => {
  const typed = (t: string, y: number): Line => textLine(t, 72, y, D, { monoRatio: 1 });
  it.each([
    [
      "the rest of a web address broken at the line above carries on the paragraph",
      [
        "The license text can be found at https://www.gnu.org/copyleft/",
        "gpl.html and /usr/share/common-licenses/GPL-3",
      ],
      ["body", "body"],
    ],
    [
      "a listing under a sentence stays code",
      ["The list of mirrors is at https://www.debian.org/mirror/", "apt-get update && apt-get install gpl.html"],
      ["body", "code"],
    ],
  ])("%s", (_name, [prose, code], want) => {
    const lines = [textLine(prose, 72, 100, D, { monoRatio: 0.4 }), typed(code, 113)];
    expect(classifyLines(lines, options).map((c) => c.kind)).toEqual(want);
  });
});

describe("a title set in the typewriter face", () => {
  // A class's name heads its section at a heading's size, typed like the listings under it.
  const typed = (t: string, y: number): Line => textLine(t, 72, y, 14, { monoRatio: 1 });
  const prose = (t: string, y: number): Line => textLine(t, 72, y, D);
  it.each<[string, string, number, Line, LineKind]>([
    [
      "is a heading over the text it heads",
      "TableStyle(commandSequence)",
      124,
      prose("Creates a style.", 146),
      "heading",
    ],
    [
      "is a listing's line when it ends a sentence",
      "Table styles loaded.",
      124,
      prose("Then it prints this.", 146),
      "code",
    ],
    [
      "is a listing's line with a typed line of its size under it",
      "TableStyle(cmds)",
      124,
      typed("add(cmd)", 140),
      "code",
    ],
    [
      "is a listing's line when set close under the text above",
      "TableStyle(commandSequence)",
      113,
      prose("Creates.", 135),
      "code",
    ],
  ])("%s", (_name, title, y, under, want) => {
    const lines = [prose("The styles are set out below.", 100), typed(title, y), under];
    expect(classifyLines(lines, options)[1].kind).toBe(want);
  });
});

describe("a listing's typed lines that blanks part into cells", () => {
  // An R session printing a matrix: its rows are typed like the commands, their blanks wide.
  const mono = { mono: true } as const;
  const typedRow = (cells: Array<[string, number]>, y: number): Line =>
    itemsLine(cells.map(([t, x]) => item(t, x, y, 9, mono)));
  const matrixRows = (y: number): Line[] => [
    typedRow(
      [
        ["[1,]", 60],
        ["1", 110],
        ["3", 150],
      ],
      y,
    ),
    typedRow(
      [
        ["[2,]", 60],
        ["2", 110],
        ["4", 150],
      ],
      y + 11,
    ),
  ];
  it.each<[string, Line[], LineKind[]]>([
    [
      "are the listing's lines",
      [typedRow([["> m", 60]], 100), typedRow([["     [,1] [,2]", 60]], 111), ...matrixRows(122)],
      ["code", "code", "code", "code"],
    ],
    ["are a table away from a listing", matrixRows(122), ["table", "table"]],
  ])("%s", (_name, lines, want) => {
    expect(classifyLines(lines, options).map((c) => c.kind)).toEqual(want);
  });
});

describe("a listing's lines that hold CJK text", () => {
  const mono = { mono: true } as const;
  // Typed characters, then CJK text in the text's own face (which has no typewriter form).
  const typed = (code: string, cjk: string, y: number, size = 9): Line => {
    const a = item(code, 60, y, size, mono);
    const b = item(cjk, 60 + a.w, y, size);
    return itemsLine([a, b].filter((it) => it.str !== ""));
  };
  const prose = (y: number): Line => textLine("これは本文の段落です。説明が続きます。", 60, y, 10);

  it.each<[string, Line[], LineKind[]]>([
    [
      "a listing's lines, one of them CJK text alone",
      [
        prose(80),
        typed("# AMC-TXT ", "ソースファイル", 100),
        typed("Lang: JA", "", 111),
        // a blank line of the listing's above
        typed("Presentation: ", "以下の設問に最も適切な解答を", 133),
        typed("", "選択してください。", 144),
        typed("* ", "カメルーンの首都はどれですか？", 155),
        typed("+ 2", "", 166),
        prose(190),
      ],
      ["body", "code", "code", "code", "code", "code", "code", "body"],
    ],
    [
      // The space set round a listing is no whole number of lines.
      "a paragraph's line naming a command over a listing in the body's size",
      [
        prose(80),
        typed("\\usepackage ", "命令调用宏包。", 95.5, 10),
        typed("\\documentclass{article}", "", 119, 10),
        typed("\\begin{document}", "", 134.5, 10),
        typed("% ", "正文内容", 150, 10),
      ],
      ["body", "body", "code", "code", "code"],
    ],
    [
      // Set in the body's size right under the listing, a line naming a command is body.
      "a body line with a typed word under a listing",
      [
        prose(80),
        typed("make", "", 100),
        typed("make install", "", 111),
        typed("make ", "コマンドを使います。", 123, 10),
      ],
      ["body", "code", "code", "body"],
    ],
  ])("%s", (_name, lines, want) => {
    expect(classifyLines(lines, options).map((c) => c.kind)).toEqual(want);
  });
});

describe("contents entries without leaders", () => {
  // Rows of a title at 72 and its page number (none when "") at 500, on page `pageNo`.
  const entryLines = (rows: [string, string][], pageNo = 1): Line[] =>
    rows.map(([title, page], k) =>
      cellsLine(
        page === ""
          ? [[title, 72]]
          : [
              [title, 72],
              [page, 500],
            ],
        60 + k * 14,
        10,
        pageNo,
      ),
    );
  const kindsOf = (rows: [string, string][]): LineKind[] => classifyLines(entryLines(rows), options).map((c) => c.kind);

  it.each<[string, [string, string][], LineKind[]]>([
    [
      "entries flush right under a Contents heading",
      [
        ["Contents", ""],
        ["1 Introduction", "3"],
        ["2 Methods", "5"],
        ["3 Results", "9"],
      ],
      ["body", "toc", "toc", "toc"],
    ],
    [
      // The running head of the contents' second page names the contents and its page number.
      "a running head of the contents' own title and page",
      [
        ["Contents", "2"],
        ["3.1 Sampling . . . . . . . .", "15"],
        ["3.2 Weather . . . . . . . .", "15"],
        ["3.3 Tides . . . . . . . . .", "16"],
      ],
      ["body", "toc", "toc", "toc"],
    ],
  ])("%s", (_name, rows, want) => {
    expect(kindsOf(rows)).toEqual(want);
  });

  // Entries whose page numbers end flush at 505 under a Contents heading, around one set otherwise.
  const entry = (title: string, page: string, y: number): Line =>
    cellsLine(
      [
        [title, 72],
        [page, 500],
      ],
      y,
    );
  it.each<[string, Line[]]>([
    [
      // The title fills the line; its page number, shrunk, is set right against it.
      "an entry whose page number touches its title",
      [itemsLine([span("8.3 DocPara(self, expr, format=None, escape=True)", 72, 88, 428), item("9", 500, 88, 10)])],
    ],
    [
      // A wrapped entry's first line reads as a numbered heading until its second line is seen.
      "a wrapped entry's first line",
      [textLine("9.1 Preformatted(text, style,", 72, 88), textLine("maxLineLength=None) . . . . . . . . 9", 82, 102)],
    ],
    [
      // A title broken before its web address: the second line hangs under the number, in a bracket.
      "a wrapped entry whose second line hangs under it and opens with a bracket",
      [
        textLine("8.2 Version 2.12 [2015 July 24 Pioneer Day (Utah)", 72, 88),
        textLine("(https://en.wikipedia.org/wiki/Pioneer_Day)] . . . . 9", 86, 102),
      ],
    ],
    ...[". . 9", ". .9"].map((end): [string, Line[]] => [
      // The title filled the line: two dots are all the leader there was room for.
      `a wrapped entry that ends in a leader of two dots ("${end}")`,
      [
        textLine("8.4 Version 2.10 [2010 June 8 World Ocean Day", 72, 88),
        textLine(`(https://en.wikipedia.org/wiki/World_Oceans_Day)]${end}`, 86, 102, 10, { x1: 505 }),
      ],
    ]),
    [
      // An address that cannot break pushes the title's last line, page number and all, past the edge.
      "a wrapped entry whose second line runs past the page numbers' edge",
      [
        textLine("8.5 Version 2.9 [2009 July 17 World Day", 72, 88),
        textLine("(https://en.wikipedia.org/wiki/World_Day_for_International_Justice)]. .9", 86, 102, 10, { x1: 560 }),
      ],
    ],
  ])("goes on past %s to the entries after it", (_name, middle) => {
    const lines = [
      cellsLine([["Contents", 72]], 60),
      entry("1 Introduction", "3", 74),
      ...middle,
      textLine("9.2 XPreformatted(text, style) . . 9", 72, 116, 10, { x1: 505 }),
      entry("9.3 Image(filename)", "9", 130),
    ];
    expect(classifyLines(lines, options).map((c) => c.kind)).toEqual(["body", ...lines.slice(1).map(() => "toc")]);
  });

  // Contents under their heading on one page, and on the next page lines of a title and a page
  // number flush right: they run on only where that page opens with one.
  it.each<[string, [string, string][], LineKind[]]>([
    [
      "the next page opening with an entry",
      [
        ["Arrows", "62"],
        ["Boxes", "63"],
        ["Circles", "67"],
      ],
      ["toc", "toc", "toc"],
    ],
    [
      "the next page opening with prose",
      [
        ["The styles are described in the order of the list above.", ""],
        ["Arrows", "62"],
        ["Boxes", "63"],
        ["Circles", "67"],
      ],
      ["body", "body", "body", "body"],
    ],
  ])("takes leaderless entries on %s", (_name, rows, want) => {
    const first = entryLines(
      [
        ["Contents", ""],
        ["1 Introduction", "3"],
        ["2 Methods", "5"],
        ["3 Results", "9"],
      ],
      1,
    );
    const kinds = classifyLines([...first, ...entryLines(rows, 2)], options).map((c) => c.kind);
    expect(kinds.slice(first.length)).toEqual(want);
  });

  // A line over an entry that opens with a number of its own, or a title with no number over an
  // entry set further in: each is a title of its own, not the first line of the entry under it.
  it.each<[string, Line, Line]>([
    [
      "a chapter over its first section",
      textLine("2 Methods", 72, 88),
      textLine("2.1 Sampling . . . . . . 5", 86, 102),
    ],
    [
      "a part title over a chapter",
      textLine("Part One Foundations", 72, 88),
      textLine("Introduction . . . . . 3", 86, 102),
    ],
  ])("keeps %s apart", (_name, title, under) => {
    const lines = [cellsLine([["Contents", 72]], 60), entry("1 Introduction", "3", 74), title, under];
    expect(classifyLines(lines, options)[2].kind).not.toBe("toc");
  });

  // A right-to-left entry starts at the right, a sub-entry further in, its page number flush left.
  it("takes right-to-left entries with Persian page numbers under a Persian contents heading", () => {
    const rows: [string, string, number][] = [
      ["\u06f1 \u0645\u0642\u062f\u0645\u0647", "\u06f1", 400],
      ["\u06f1.\u06f1 \u0645\u062b\u0627\u0644\u0647\u0627", "\u06f2", 360],
      ["\u06f2 \u067e\u0631\u0633\u0634", "\u06f4", 410],
    ];
    const lines = [
      cellsLine([["\u0641\u0647\u0631\u0633\u062a \u0645\u0637\u0627\u0644\u0628", 420]], 60),
      ...rows.map(([title, page, x], k) =>
        cellsLine(
          [
            [page, 72],
            [title, x],
          ],
          74 + k * 14,
        ),
      ),
    ];
    expect(classifyLines(lines, options).map((c) => c.kind)).toEqual(["body", "toc", "toc", "toc"]);
  });
});

describe("ordered list items", () => {
  const kindsOf = (rows: [string, number, Partial<Line>?][]): LineKind[] =>
    classifyLines(
      rows.map(([t, x, extra], k) => textLine(t, x, 100 + k * 14, 10, extra)),
      options,
    ).map((c) => c.kind);

  it.each<[string, [string, number, Partial<Line>?][], LineKind[]]>([
    [
      "three numbered lines in sequence",
      [
        ["1. Read the meters at every station.", 60],
        ["2. Start the R program on the laptop.", 60],
        ["3. Send the file to the office.", 60],
      ],
      ["list", "list", "list"],
    ],
    [
      "a numbered list nested in another",
      [
        ["1. Check the weather forecast", 60],
        ["2. Load the boat", 60],
        ["1. Instruments first", 80],
        ["2. Sample crates second", 80],
        ["3. Sail to the first station", 60],
      ],
      ["list", "list", "list", "list", "list"],
    ],
    [
      "a lone numbered line between paragraphs",
      [
        ["The weights of the first kind were listed above.", 50],
        ["2. Root systems", 50],
        ["A root system is a finite set of vectors.", 50],
      ],
      ["body", "heading", "body"],
    ],
    [
      "an ordered list that goes on over a page break",
      [
        ["1. Check the weather forecast", 60, { yTop: 700, yBot: 710 }],
        ["2. Load the boat", 60, { yTop: 714, yBot: 724 }],
        ["3. Return before the evening tide", 60, { page: 2, yTop: 72, yBot: 82 }],
        ["The crew went home.", 50, { page: 2, yTop: 90, yBot: 100 }],
      ],
      ["list", "list", "list", "body"],
    ],
    [
      "numbered sections a paragraph apart across a page break",
      [
        ["1. Introduction", 50, { yTop: 650, yBot: 660 }],
        ["The weights of the first kind were listed above and", 50, { yTop: 664, yBot: 674 }],
        ["their orbits under the group were counted one by", 50, { yTop: 678, yBot: 688 }],
        ["one for every rank up to the fourth, as the tables", 50, { yTop: 692, yBot: 702 }],
        ["of the appendix show for each of the classical", 50, { page: 2, yTop: 72, yBot: 82 }],
        ["groups and for the exceptional ones as well.", 50, { page: 2, yTop: 86, yBot: 96 }],
        ["2. Root systems", 50, { page: 2, yTop: 100, yBot: 110 }],
      ],
      ["heading", "body", "body", "body", "body", "body", "heading"],
    ],
    [
      // Its last item runs on over several lines to the next page: the next number goes on with it.
      "an ordered list whose item runs long before the next one",
      [
        ["1. Precision The conversions are done to full precision.", 60],
        ["2. Header line The file has no entry for the row names,", 60],
        ...Array.from({ length: 6 }, (_, k): [string, number, Partial<Line>] => [
          "so the file looks like the one shown below, with a blank",
          70,
          { yTop: 130 + k * 14, yBot: 140 + k * 14 },
        ]),
        ["3. Encodings", 60, { page: 2, yTop: 72, yBot: 82 }],
        ["Text files do not contain metadata on their encodings.", 60, { page: 2, yTop: 86, yBot: 96 }],
      ],
      ["list", "list", "body", "body", "body", "body", "body", "body", "list", "body"],
    ],
    [
      // Small capitals set smaller than the body; the next section stands level in the other column.
      "numbered sections in small capitals a column apart",
      [
        ["1. INTRODUCTION", 50, { fontSize: 8, yTop: 100, yBot: 108 }],
        ["A focal problem today in the dynamics of clusters.", 50, { yTop: 112, yBot: 122 }],
        ["2. OBSERVATIONS", 320, { fontSize: 8, yTop: 104, yBot: 112 }],
        ["All our observations were short exposures.", 320, { yTop: 116, yBot: 126 }],
      ],
      ["heading", "body", "heading", "body"],
    ],
    [
      "a running head in capitals ending in its page number",
      [["2 FREE CULTURE INTRODUCTION 3", 50, { fontSize: 8 }]],
      ["body"],
    ],
    [
      "bold numbered lines in sequence",
      [
        ["1. Introduction", 50, { boldRatio: 1 }],
        ["2. Methods", 50, { boldRatio: 1 }],
      ],
      ["heading", "heading"],
    ],
  ])("takes %s for what they are", (_name, rows, want) => {
    expect(kindsOf(rows)).toEqual(want);
  });
});

describe("repairHeadings", () => {
  const kinds = (lines: Line[]): LineKind[] => {
    const list = classifyLines(lines, options);
    repairHeadings(list, D);
    return list.map((c) => c.kind);
  };

  it("turns a run of large lines that reads as one sentence into body", () => {
    expect(kinds([textLine("Results of the", 50, 100, 14), textLine("study were clear.", 50, 118, 14)])).toEqual([
      "body",
      "body",
    ]);
  });

  it("ends a sentence run where the reading moves up to a title at the head of another column", () => {
    const run = [textLine("Results of the", 50, 300, 14), textLine("study were clear.", 50, 318, 14)];
    expect(kinds([...run, textLine("Preliminaries", 450, 40, 14)])).toEqual(["body", "body", "heading"]);
  });

  // One word and a colon over a box's text labels the box.
  it.each([
    ["Note:", "body"],
    ["Notes on usage", "heading"],
  ])("reads the large line %s as %s", (title, want) => {
    expect(kinds([textLine(title, 50, 100, 14), textLine("The file is read once.", 50, 120)])[0]).toBe(want);
  });

  it.each([
    ["two large heading lines that do not form a sentence", "Results of the", "Study"],
    ["a numbered section title that wraps and ends in a question", "1.5 Why choose the", "harbour gauges?"],
  ])("keeps %s", (_name, first, second) => {
    expect(kinds([textLine(first, 50, 100, 14), textLine(second, 50, 118, 14)])).toEqual(["heading", "heading"]);
  });

  it.each([
    [
      "finishes the word the body line above broke at its hyphen",
      "This notice may be copied, changed and handed on by anyone on the terms set out in the general li-",
      "cence of the group",
      "body",
    ],
    [
      "starts in capitals after a hyphen",
      "This notice may be copied, changed and handed on by anyone on the terms set out in the general co-",
      "Licence of the Group",
      "heading",
    ],
  ])("a short large line that %s", (_name, above, text, want) => {
    // Set in a notice at 12 pt in a document of 10 pt text; the line above is a full body line.
    const body = { ...textLine(above, 50, 100, 12), x1: 300 };
    expect(kinds([body, textLine(text, 50, 114, 12)])[1]).toBe(want);
  });

  // A paragraph of right-to-left text at 13 pt in a document of 10 pt text: its full lines run from
  // x 110 to 440, its last line starts at the right edge and stops short on the left.
  it.each<[string, string, LineKind]>([
    ["ends the paragraph above", "فقرة عربية محاذاة إلى", "body"],
    ["follows a paragraph's end", "فقرة عربية محاذاة إلى.", "heading"],
  ])("a short large right-to-left line that %s", (_name, lastFull, want) => {
    const full = (text: string, y: number): Line => ({ ...textLine(text, 110, y, 13), x1: 440 });
    const lines = [
      full("فقرة عربية محاذاة إلى اليمين فقرة عربية محاذاة إلى اليمين فقرة عربية محاذاة إلى اليمين فقرة", 100),
      full(`عربية محاذاة إلى اليمين فقرة عربية محاذاة إلى اليمين فقرة عربية محاذاة إلى اليمين ${lastFull}`, 114),
      { ...textLine("اليمين فقرة عربية محاذاة إلى اليمين.", 310, 128, 13), x1: 440 },
    ];
    expect(kinds(lines)).toEqual(["body", "body", want]);
  });

  it("reads a paragraph of large right-to-left lines that opens on a short indented line as body", () => {
    // The first line is indented from the right and short of a heading's length; the lines
    // stand a little further apart than the face's size, as an Arabic face's marks set them.
    const lines = [
      { ...textLine("رزمة العربي مساهمة متواضعة من أجل إضافة إمكانية استعمال اللغتين", 110, 100, 13), x1: 425 },
      {
        ...textLine(
          "تيخ لاستغلال كل ما يحتويه هذا العالم الزاخر من إمكانيات في تصفيف النصوص والتي جعلت منه اختيار",
          110,
          121,
          13,
        ),
        x1: 440,
      },
      { ...textLine("المؤسسات والهيئات العالمية في العالم بأسره.", 300, 140, 13), x1: 440 },
    ];
    expect(kinds(lines)).toEqual(["body", "body", "body"]);
  });

  it.each<[string, Line, LineKind]>([
    ["a numbered sentence in the body's size and weight", textLine("1. First proposition.", 50, 100), "list"],
    ["its nested item", textLine("1.1.2. Another note.", 50, 100), "list"],
    ["one that leads into what follows", textLine("3. In your document, start it off like this:", 50, 100), "list"],
    ["one that wraps after a sentence", textLine("1. The file is read first. If a line of type", 50, 100), "list"],
    // An abbreviation's or an initial's stop ends no sentence.
    ["a plain numbered title with an initial", textLine("4 The method of D. Knuth", 50, 100), "heading"],
    ["an exercise item with set signs", textLine("1. Calculer A. 2. Calculer (A ∪ B) ∩ (C ∪ D).", 50, 100), "list"],
    [
      "a bold numbered heading that ends a sentence",
      textLine("2.6 Other methods.", 50, 100, 10, { boldRatio: 1 }),
      "heading",
    ],
  ])("%s", (_name, line, want) => {
    expect(kinds([line])).toEqual([want]);
  });

  it("turns a line lifted by a drop capital into body", () => {
    const line = textLine("The morning was cold", 50, 100, 30, { textFs: 10 });
    expect(kinds([line])).toEqual(["body"]);
  });

  const CJK_HEAD = "请注意：以下选项根据模板的不同，可能会有不同的默认值。有些模板可能不会使用";
  const CJK_BELOW = "某些选项。使用与否以及使用方式是根据学校的论文撰写要求实现的。";
  // A bold line at body size over a body line 12 pt below it, both reaching x 550 unless shorter.
  it.each<[string, string, string, Partial<Line>, LineKind]>([
    [
      "ends in a word broken at its hyphen",
      "Deprecated. It is still there for backward compatibil-",
      "ity. Starts a new section.",
      {},
      "body",
    ],
    [
      "opens a paragraph set in bold",
      "WARNING! There is ongoing work to produce a new version of the",
      "textures support.",
      { boldRatio: 1 },
      "body",
    ],
    ["is one word, over a line of pseudo-code", "else", "i ← 1", { x1: 80 }, "heading"],
    // CJK text shows no case, and its lines stand further apart
    ["is CJK text going on at a CJK line's lead", CJK_HEAD, CJK_BELOW, { yTop: 116, yBot: 126 }, "body"],
    ["is CJK text a heading's space above CJK text", CJK_HEAD, CJK_BELOW, { yTop: 125, yBot: 135 }, "heading"],
    [
      "stands a heading's space above the text",
      "Deprecated. It is still there for backward",
      "compatibility.",
      { yTop: 120, yBot: 130 },
      "heading",
    ],
  ])("a heading line over text reading on from it that %s", (_name, text, below, extra, want) => {
    const head = { ...textLine(text, 50, 100, 10, { boldRatio: 1 }), x1: text.length > 10 ? 550 : 80 };
    const next = { ...textLine(below, 50, 112, 10), x1: 550, ...extra };
    expect(kinds([head, next, ...fullLines(200)])[0]).toBe(want);
  });

  it("keeps a heading's later line with its first, though it runs on in lower case", () => {
    const lines = [
      { ...textLine("This is a column title using the", 50, 100, 10, { boldRatio: 1 }), x1: 550 },
      { ...textLine("lines style. It can be placed where", 50, 112, 10, { boldRatio: 1 }), x1: 550 },
      { ...textLine("wherever you want it.", 50, 124, 10), x1: 200 },
      ...fullLines(200),
    ];
    expect(kinds(lines).slice(0, 2)).toEqual(["heading", "heading"]);
  });

  it("turns a numbered line that runs on into the next body line into body", () => {
    const lines = [
      textLine("3.2 Results of the survey were", 50, 100, 10, { x1: 550 }),
      textLine("read by all of the staff in the group", 50, 114, 10, { x1: 550 }),
      ...fullLines(200),
    ];
    expect(kinds(lines)[0]).toBe("body");
  });

  it("keeps a numbered heading that ends short of the text edge", () => {
    const body = fullLines(200);
    const lines = [textLine("3.2 Results", 50, 100), { ...textLine("read on", 50, 114), x1: 550 }, ...body];
    expect(kinds(lines)[0]).toBe("heading");
  });

  // A paragraph whose last line, or a numbered heading under it, starts with a number.
  it.each<[string, string, number, string]>([
    ["carries on a full line without a sentence end", "discussion of the 1149-", 114, "body"],
    ["follows a paragraph's end", "the paragraph ends here.", 114, "heading"],
    ["stands a space below the line above", "discussion of the 1149-", 124, "heading"],
  ])("a numbered line that %s (above it: %s, its top %d) is %s", (_name, above, top, want) => {
    const body = fullLines(30);
    const lines = [...body, { ...textLine(above, 50, 100), x1: 550 }, textLine("50. Erratum in the journal", 50, top)];
    expect(kinds(lines).at(-1)).toBe(want);
  });

  // A sender's address: the street's number opens a line set like the name above and the town below.
  it.each<[string, number, number, LineKind]>([
    ["set close between the lines of its block", 114, 128, "body"],
    ["with room above it", 124, 138, "heading"],
    ["with room below it", 114, 138, "heading"],
  ])("a numbered line %s (its top %d, the next line's %d) is %s", (_name, top, next, want) => {
    const lines = [
      textLine("Joanna Public", 50, 100),
      textLine("1 Hillside", 50, top),
      textLine("SAMPLESTEAD", 50, next),
    ];
    expect(kinds([...fullLines(200), ...lines])).toEqual([...kinds(fullLines(200)), "body", want, "body"]);
  });

  it("keeps a numbered item under a short line of a slide, whose few lines give no text edge", () => {
    const lines = [
      textLine("A numbered list", 50, 100, 10, { x1: 120 }),
      textLine("1. One eins", 50, 114),
      textLine("2. Two zwei", 50, 128),
      textLine("A closing remark", 50, 150, 10, { x1: 118 }),
      textLine("and one more", 50, 164, 10, { x1: 110 }),
    ];
    expect(kinds(lines).slice(1, 3)).toEqual(["list", "list"]);
  });

  // A lettered line under a full line: a name's initial that a wrap put first, or an item.
  const FROM = "which bases on the drftcite.sty file from";
  it.each<[string, string, string, string, number]>([
    ["carries on a sentence", "body", FROM, "D. Arseneau. When using it", 114],
    ["follows a colon", "list", "the options are the following:", "b) the tight option", 114],
    ["stands a space below", "list", FROM, "D. Arseneau. When using it", 124],
    ["has a bullet", "list", FROM, "• the tight option", 114],
  ])("a marked line that %s is %s", (_name, want, above, line, top) => {
    const body = fullLines(30);
    const lines = [...body, { ...textLine(above, 50, 100), x1: 550 }, textLine(line, 50, top)];
    expect(kinds(lines).at(-1)).toBe(want);
  });

  // Lines at one line's lead, numbered from 13 at x 50; the middle one reads like a heading.
  it.each<[string, string[], number, string]>([
    ["counts on from the line above", ["13 \\begin{letter}%", "14 Institut der Stadt", "15 }"], 50, "body"],
    ["leads into the line below", ["12 ok", "14 Institut der Stadt", "15 }"], 50, "body"],
    ["is a section's number", ["13 \\begin{letter}%", "14.2 Institut der Stadt", "15 }"], 50, "heading"],
    ["starts away from its neighbours", ["13 \\begin{letter}%", "14 Institut der Stadt", "15 }"], 80, "heading"],
  ])("a numbered line that %s is %s", (_name, texts, x, want) => {
    const lines = texts.map((t, k) => textLine(t, k === 1 ? x : 50, 100 + k * 12));
    expect(kinds(lines)[1]).toBe(want);
  });

  // A sentence that wraps before the relation sign of its formula.
  it.each<[string, string, number, number, string]>([
    ["carries on a full line without a sentence end", "and the fundamental period T", 50, 114, "body"],
    ["follows a line that ends with a colon", "the amplitude decays as:", 50, 114, "formula"],
    ["is set in from the text's edge", "and the fundamental period T", 200, 114, "formula"],
    ["stands a space below the line above", "and the fundamental period T", 50, 124, "formula"],
  ])("a formula line that %s (above it: %s, at %d, %d) is %s", (_name, above, x, top, want) => {
    const body = fullLines(30);
    const lines = [...body, { ...textLine(above, 50, 100), x1: 550 }, textLine("= 2L/c.", x, top)];
    expect(kinds(lines).at(-1)).toBe(want);
  });
});

describe("indexPages", () => {
  it("tells an index, whose entries end in lists of pages, from contents with one page each", () => {
    const pageOf = (pageNo: number, pages: (i: number) => string) =>
      [...Array(8).keys()].map((i) => ({
        l: textLine(`\\entry${i} . . . . . . ${pages(i)}`, 73, 100 + 12 * i, 10, { page: pageNo }),
        kind: "body" as LineKind,
      }));
    const lines = [...pageOf(1, (i) => `${i + 3}, ${i + 9}, ${i + 20}`), ...pageOf(2, (i) => `${i + 3}`)];
    expect([...indexPages(lines)]).toEqual([1]);
  });
});
