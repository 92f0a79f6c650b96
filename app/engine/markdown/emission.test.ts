import { describe, expect, it } from "vitest";
import { item, page } from "../layout/layout-records.testkit";
import { emitBlocks } from "./emission";
import type { ClassifiedLine, TextColumnGeometry } from "./types";
import { assemblyContext, cellsLine, entry, itemsLine, textLine } from "./markdown-records.testkit";

/** The blocks of lines on one page. */
const emitted = (lines: ClassifiedLine[]) => emitBlocks(lines, assemblyContext([page([], { index: 1 })]));

describe("heading lines one under the other", () => {
  // An empty section's title over the next section's, both left-aligned at one size; the
  // contents on the page above list what the document calls its sections.
  it.each<[string, string[], string[]]>([
    [
      "are two headings when the contents list each",
      ["Introduction 1", "New or improved commands 1"],
      ["Introduction", "New or improved commands"],
    ],
    [
      "are one heading when the contents list them as one title",
      ["Introduction New or improved commands 1"],
      ["Introduction New or improved commands"],
    ],
    ["are one heading without contents", [], ["Introduction New or improved commands"]],
  ])("%s", (_name, contents, want) => {
    const toc = contents.map((t, k) => entry(textLine(t, 50, 80 + 14 * k), "toc"));
    const heads = [
      entry(textLine("Introduction", 50, 300, 12), "heading"),
      entry(textLine("New or improved commands", 50, 318, 12), "heading"),
    ];
    expect(
      emitted([...toc, ...heads])
        .filter((b) => b.type === "heading")
        .map((b) => b.md.replace(/^#+ /, "")),
    ).toEqual(want);
  });
});

describe("rows of a term or a sign set apart before its text", () => {
  // Each row is an entry, a text that wraps under itself included; two columns of single words
  // are a word list, which runs on as it did.
  it.each<[string, (readonly [string, string] | string)[], string[]]>([
    [
      "entries of a table of operators",
      [
        ["+", "Plus, unary or binary"],
        ["!", "Unary not"],
        ["~", "Tilde, used for model formulae, either unary or"],
        "binary",
        ["?", "Help"],
      ],
      [
        "\\+ Plus, unary or binary",
        "! Unary not",
        "~ Tilde, used for model formulae, either unary or binary",
        "? Help",
      ],
    ],
    [
      "a word list in two columns",
      [
        ["fibroza", "fiziološko"],
        ["fibroze", "fizici"],
      ],
      ["fibroza fiziološko fibroze fizici"],
    ],
    // Chinese has no word spaces to tell an entry's text by: these are labels in the margin.
    [
      "margin labels beside a Chinese paragraph",
      [
        ["GBK", "指明编写文档时使用的编码，CTEX 宏集无法检测"],
        ["UTF8", "通过选项声明。"],
      ],
      ["GBK 指明编写文档时使用的编码，CTEX 宏集无法检测 UTF8 通过选项声明。"],
    ],
  ])("keep %s", (_name, rows, want) => {
    const lines = rows.map((r, k) =>
      entry(
        typeof r === "string"
          ? textLine(r, 110, 100 + 13 * k)
          : cellsLine(
              [
                [r[0], 60],
                [r[1], 110],
              ],
              100 + 13 * k,
            ),
      ),
    );
    expect(emitted(lines).map((b) => b.md)).toEqual(want);
  });
});

describe("entries set with a hanging indent", () => {
  // [text, x, right end] per line; each entry's first line runs to the edge at 500, the rest hang
  // in by one size.
  it.each<[string, [string, number, number][], number]>([
    [
      "a reference list",
      [
        ["Abril, P. and Plant, R. 2007. The patent holder's dilemma: buy, sell, or", 50, 500],
        ["troll? Commun. ACM 50, 1, 36-44.", 60, 250],
        ["Andler, S. 1979. Predicate path expressions. In Proceedings of the 6th", 50, 500],
        ["symposium on principles of programming languages, 226-236.", 60, 400],
        ["Anisi, D. A. 2003. Optimal motion control of a ground vehicle. Master's", 50, 500],
      ],
      3,
    ],
    [
      "a term in the margin, its sentence running on",
      [
        ["\\endnumbering The \\beginnumbering macro resets the line number, reads an", 50, 500],
        ["auxiliary file called jobname.nn, where nn is the number of the section", 60, 500],
        ["and then creates a new version of this file.", 50, 300],
      ],
      1,
    ],
    [
      "pieces of a formula one under the other",
      [
        ["Restriction of a map: f", 50, 200],
        ["U.", 60, 80],
        ["f at the set.", 50, 120],
      ],
      1,
    ],
  ])("reads %s", (_name, rows, paragraphs) => {
    // Read alike where the page measures its column and where it measures none.
    for (const measured of [true, false]) {
      const ctx = assemblyContext([page([], { index: 1 })]);
      if (measured) ctx.columns = new Map([[1, [{ left: 50, right: 500, leadBase: 3, spaceW: 2.5 }]]]);
      const lines = rows.map(([t, x, x1], k) => entry({ ...textLine(t, x, 100 + 13 * k), x1 }));
      expect(emitBlocks(lines, ctx).filter((b) => b.type === "para")).toHaveLength(paragraphs);
    }
  });
});

describe("a list item's lines", () => {
  // The item's marker at 181, its text at 189; the body's edge at 169. A paragraph after the list
  // whose first line is indented as far as the item's text goes on at the body's edge.
  it.each<[string, string, string, string[]]>([
    [
      "leave the paragraph after the list its indented first line",
      "If count is missing, it defaults to 1. A priori the values need not be unique nor",
      "sorted, but the commands expect them to be.",
      [
        "A macro containing such a list.",
        "If count is missing, it defaults to 1. A priori the values need not be unique nor sorted, but the commands expect them to be.",
      ],
    ],
    [
      "keep a line that hangs at the item's text",
      "Its second sentence hangs at the item's text.",
      "The paragraph after the list.",
      [
        "A macro containing such a list. Its second sentence hangs at the item's text.",
        "The paragraph after the list.",
      ],
    ],
  ])("%s", (_name, hung, atEdge, want) => {
    const lines = [
      entry(textLine("• A macro containing such a list.", 181, 100), "list"),
      entry(textLine(hung, 189, 114)),
      entry(textLine(atEdge, 169, 128)),
    ];
    expect(emitted(lines).map((b) => b.md)).toEqual(want);
  });

  // An item set without a hanging indent wraps back to its bullet's edge.
  it.each<[string, string, string[]]>([
    [
      "takes the end of a word broken at its hyphen",
      "dundancy; Robotics.",
      ["Computer systems organization; Embedded systems; Redundancy; Robotics."],
    ],
    [
      "leaves a whole line at the bullet's edge",
      "Permission to copy.",
      ["Computer systems organization; Embedded systems; Re-", "Permission to copy."],
    ],
  ])("%s", (_name, under, want) => {
    const lines = [
      entry(textLine("• Computer systems organization; Embedded systems; Re-", 72, 100), "list"),
      entry(textLine(under, 72, 112)),
    ];
    expect(emitted(lines).map((b) => b.md)).toEqual(want);
  });
});

describe("a bulleted line whose text wraps back to the column's edge", () => {
  // The column runs from 50 to 500; the bullet stands at the paragraphs' indent.
  it.each<[string, number, string, number, string[]]>([
    [
      "takes the lines under it while each line above is full",
      500,
      "than the native one. When using it the binaries become incompatible, so the",
      113,
      [
        "list: GNU MP library. It provides a kernel, which is faster than the native one. When using it the binaries become incompatible, so the resulting library is renamed.",
        "para: Next paragraph.",
      ],
    ],
    [
      "leaves them when it stops short",
      300,
      "than the native one. When using it the binaries become incompatible, so the",
      113,
      [
        "list: GNU MP library. It provides a kernel, which is faster",
        "para: than the native one. When using it the binaries become incompatible, so the resulting library is renamed.",
        "para: Next paragraph.",
      ],
    ],
    [
      "leaves a sentence that opens back at the edge",
      500,
      "Than the native one. When using it the binaries become incompatible, so the",
      113,
      [
        "list: GNU MP library. It provides a kernel, which is faster",
        "para: Than the native one. When using it the binaries become incompatible, so the resulting library is renamed.",
        "para: Next paragraph.",
      ],
    ],
    [
      "leaves a line set a line's white under it",
      500,
      "than the native one. When using it the binaries become incompatible, so the",
      121,
      [
        "list: GNU MP library. It provides a kernel, which is faster",
        "para: than the native one. When using it the binaries become incompatible, so the resulting library is renamed.",
        "para: Next paragraph.",
      ],
    ],
  ])("%s", (_name, right, second, y, want) => {
    const ctx = assemblyContext([page([], { index: 1 })]);
    ctx.columns = new Map([[1, [{ left: 50, right: 500, leadBase: 3, spaceW: 2.5 }]]]);
    const lines = [
      entry({ ...textLine("• GNU MP library. It provides a kernel, which is faster", 62, 100), x1: right }, "list"),
      entry({ ...textLine(second, 50, y), x1: 500 }),
      entry({ ...textLine("resulting library is renamed.", 50, y + 13), x1: 200 }),
      entry({ ...textLine("Next paragraph.", 62, y + 32), x1: 200 }),
    ];
    const blocks = emitBlocks(lines, ctx);
    expect(blocks.map((b) => `${b.type}: ${b.md}`)).toEqual(want);
    // Its level is measured where its bullet stands.
    expect(blocks[0].rect[0]).toBe(62);
  });
});

describe("a lettered line whose sentence goes on back at the column's edge", () => {
  // The column runs from 50 to 500; the lettered line is indented as a paragraph's first line is.
  it.each<[string, number, string[]]>([
    [
      "is a paragraph's first line with a run-in head when it runs to the edge",
      500,
      ["para: a. Syntax The argument of the command may be a single key, or a list of keys."],
    ],
    [
      "stays an item when it stops short",
      300,
      ["list: Syntax The argument of the command may be a single", "para: key, or a list of keys."],
    ],
  ])("%s", (_name, right, want) => {
    const ctx = assemblyContext([page([], { index: 1 })]);
    ctx.columns = new Map([[1, [{ left: 50, right: 500, leadBase: 3, spaceW: 2.5 }]]]);
    const lines = [
      entry({ ...textLine("a. Syntax The argument of the command may be a single", 62, 100), x1: right }, "list"),
      entry({ ...textLine("key, or a list of keys.", 50, 113), x1: 200 }),
    ];
    expect(emitBlocks(lines, ctx).map((b) => `${b.type}: ${b.md}`)).toEqual(want);
  });
});

describe("a line mostly of typewriter words set smaller than the text", () => {
  // The document scales its typewriter face down: the middle line's measured size is 8, its text's 10.
  const typed = (t: string, x: number, y: number) => item(t, x, y + 1, 8, { mono: true });
  const middle = itemsLine([
    item("same", 50, 113),
    typed("dir run git clone git@host:you/glyphs.git", 75, 113),
    item("please", 250, 113),
  ]);
  const under = textLine("do not rename the folder.", 50, 126);
  it.each<[string, ReturnType<typeof itemsLine>, number]>([
    [
      "goes on with the sentence the line above runs on with",
      textLine("To fork the repository, go inside the", 50, 100),
      1,
    ],
    [
      "starts a paragraph under a line that ends in a typed command",
      itemsLine([item("To fork the repository, run", 50, 100), typed("git fork", 190, 100)]),
      2,
    ],
  ])("%s", (_name, above, paragraphs) => {
    const blocks = emitBlocks([entry(above), entry(middle), entry(under)], assemblyContext([page([], { index: 1 })]));
    expect(blocks.map((b) => b.type)).toEqual(Array(paragraphs).fill("para"));
  });
});

describe("a bold line over a body line", () => {
  // A heading breaks no word at its line's end; a bold paragraph does.
  it.each<[string, string, string, string[]]>([
    [
      "finishing a word broken at its hyphen is a paragraph's",
      "The macros may be used by themselves, or inside the environ-",
      "ments.",
      ["para: The macros may be used by themselves, or inside the environments."],
    ],
    [
      "under a heading's whole words stays apart",
      "Options of the environments",
      "ments are set by keys.",
      ["heading: Options of the environments", "para: ments are set by keys."],
    ],
  ])("%s", (_name, bold, body, want) => {
    const lines = [entry(textLine(bold, 72, 100, 10, { boldRatio: 1 }), "heading"), entry(textLine(body, 72, 112))];
    expect(emitted(lines).map((b) => `${b.type}: ${b.md}`)).toEqual(want);
  });
});

describe("a line ending in a label and its value", () => {
  // "Default: 0pt" flush right ends its paragraph; what stands left of it may finish the sentence above.
  it.each<[string, string, string, string[]]>([
    [
      "reading on from the sentence above is its paragraph's last line",
      "A negative value will cause the typeset material to",
      "extend beyond the edge of the galley.",
      ["A negative value will cause the typeset material to extend beyond the edge of the galley. Default: 0pt"],
    ],
    [
      "after a finished sentence stands apart",
      "A negative value moves the margin outwards.",
      "Left margin",
      ["A negative value moves the margin outwards.", "Left margin Default: 0pt"],
    ],
  ])("%s", (_name, above, label, want) => {
    const lines = [
      entry(textLine(above, 72, 100)),
      entry(
        cellsLine(
          [
            [label, 72],
            ["Default: 0pt", 460],
          ],
          112,
        ),
      ),
    ];
    expect(emitted(lines).map((b) => b.md)).toEqual(want);
  });
});

describe("a word broken at a line's end across text columns' edges", () => {
  // The page measures two text columns: one from 72, one from 188 (a description's hanging text).
  const columns: TextColumnGeometry[] = [
    { left: 72, right: 540, leadBase: 3, spaceW: 2.5, justified: true },
    { left: 188, right: 540, leadBase: 2, spaceW: 2.5, justified: true },
  ];
  it.each<[string, number, number, string[]]>([
    [
      "goes on in the line right under it",
      188,
      112,
      ["compare-color To distinguish real glyphs from missing but substituted glyphs, they can be colored."],
    ],
    [
      "in a line beside it, higher on the page, is another column's",
      300,
      60,
      ["compare-color To distinguish real glyphs from missing but sub-", "stituted glyphs, they can be colored."],
    ],
  ])("%s", (_name, x, y, want) => {
    const ctx = assemblyContext([page([], { index: 1 })]);
    ctx.columns = new Map([[1, columns]]);
    const lines = [
      entry(textLine("compare-color To distinguish real glyphs from missing but sub-", 168, 100)),
      entry(textLine("stituted glyphs, they can be colored.", x, y)),
    ];
    expect(emitBlocks(lines, ctx).map((b) => b.md)).toEqual(want);
  });
});

describe("typed lines between two lines of running text", () => {
  it.each<[string, string[], number, boolean]>([
    ["indented past both is a one-line listing", ["tar -xf R-x.y.z.tar.gz"], 101, true],
    ["at the text's edge is a wrapped part of the paragraph", ["tar -xf R-x.y.z.tar.gz"], 72, false],
    ["two of them indented past both are a listing", ["tar -xf R-x.y.z.tar.gz", "cd R-x.y.z"], 101, true],
  ])("%s", (_name, code, x, fenced) => {
    const lines = [
      entry(textLine("Unpack the sources with", 72, 100, 11)),
      ...code.map((t, k) => entry(textLine(t, x, 116 + 14 * k, 11, { monoRatio: 1 }), "code")),
      entry(textLine("on systems that have a suitable tar.", 72, 118 + 14 * code.length, 11)),
    ];
    const mds = emitted(lines).map((b) => b.md);
    expect(mds.includes(["```", ...code, "```"].join("\n"))).toBe(fenced);
    expect(mds.join(" ")).toContain("on systems that have a suitable tar.");
  });
});

describe("a list item broken by a page's end", () => {
  // Page 2's text stands 18 pt right of page 1's (a two-sided layout).
  const column = (left: number): TextColumnGeometry => ({ left, right: left + 400, leadBase: 2, spaceW: 2.5 });
  it.each<[string, string, string[]]>([
    [
      "goes on at the next page's top in mid-sentence",
      "scripts, including some of the",
      [
        "Bash extensions are to be avoided in shell scripts, including some of the shells used by older systems.",
        "After the list.",
      ],
    ],
    [
      "ends at a sentence's end",
      "scripts and makefiles.",
      [
        "Bash extensions are to be avoided in shell scripts and makefiles.",
        "shells used by older systems. After the list.",
      ],
    ],
  ])("%s", (_name, lastLine, want) => {
    const ctx = assemblyContext([page([], { index: 1 }), page([], { index: 2 })]);
    ctx.columns = new Map([
      [1, [column(72)]],
      [2, [column(90)]],
    ]);
    const lines = [
      entry(textLine("• Bash extensions are to be avoided in shell", 72, 700), "list"),
      entry(textLine(lastLine, 82, 712)),
      entry(textLine("shells used by older systems.", 100, 80, 10, { page: 2 })),
      entry(textLine("After the list.", 90, 92, 10, { page: 2 })),
    ];
    expect(emitBlocks(lines, ctx).map((b) => b.md)).toEqual(want);
  });
});

describe("the entries of an index page", () => {
  // Entries whose names fill the column keep no leader; a list of pages that wraps ends in a comma,
  // one that wraps after its leader is indented under it. Each line is [text, x].
  const rows: Array<[string, number]> = [
    ["\\crossrule 424, 490, 506", 73],
    ["\\definitnumero 280, 284", 73],
    ["N", 73],
    ["\\ifwarn 5, 13,", 73],
    ["38, 53, 67", 73],
    ["\\keysname . . . .", 73],
    [". 209, 267", 90],
    ["\\newif 4–8, 16", 73],
  ];
  const prose = rows.map(([t]) => t).join(" ");
  it.each<[string, number[], string[]]>([
    [
      "stand one to a paragraph, each with its wrapped pages",
      [1],
      [
        "\\crossrule 424, 490, 506",
        "\\definitnumero 280, 284",
        "N",
        "\\ifwarn 5, 13, 38, 53, 67",
        "\\keysname . . . . . 209, 267",
        "\\newif 4–8, 16",
      ],
    ],
    [
      "run on as prose on a page that is no index",
      [],
      [prose.slice(0, prose.indexOf(" . 209")), prose.slice(prose.indexOf(". 209"))],
    ],
  ])("%s", (_name, indexPages, want) => {
    const ctx = assemblyContext([page([], { index: 1 })]);
    ctx.indexPages = new Set(indexPages);
    const lines = rows.map(([t, x], i) => entry(textLine(t, x, 100 + 12 * i)));
    expect(emitBlocks(lines, ctx).map((b) => b.md)).toEqual(want);
  });
});

describe("a line ending in a dot leader with its page numbers wrapped under it", () => {
  // An index entry's page numbers wrap onto an indented line under its leader; the next entry
  // starts at the column's edge below them.
  it.each<[string, string, string[]]>([
    [
      "ends its entry",
      "\\@tempb . . . . . . . . . .",
      ["82, 84, 86, 90, 94, 98", "\\@tempb . . . . . . . . . .", "85, 86, 89"],
    ],
    ["unless it ends in an ellipsis", "and so on . . .", ["82, 84, 86, 90, 94, 98 and so on . . .", "85, 86, 89"]],
  ])("%s", (_name, leader, want) => {
    const lines = [
      entry(textLine("82, 84, 86, 90, 94, 98", 107, 100)),
      entry(textLine(leader, 73, 112)),
      entry(textLine("85, 86, 89", 107, 124)),
    ];
    expect(emitted(lines).map((b) => b.md)).toEqual(want);
  });
});
