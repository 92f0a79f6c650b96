import { describe, expect, it } from "vitest";
import { item, page } from "../layout/layout-records.testkit";
import {
  emphasisAcrossLines,
  autolinkUrls,
  escapeTagStarts,
  boldItalicMarkdown,
  dollarsMarkdown,
  lineMarkdownTexts,
  linkAnnotationsToMarkdown,
  markdownLinkTarget,
} from "./inline-markdown";
import { itemsLine } from "./markdown-records.testkit";
import { joinLines } from "../shared/text-folding";
import type { MarkdownBlock } from "./types";
import type { Rect } from "../shared/geometry";

/** Words laid out left to right with one blank's gap, each with its own flags. */
function wordsLine(words: [string, { bold?: true; italic?: true }?][]) {
  let x = 50;
  const items = words.map(([str, flags]) => {
    // Punctuation touches the word before it.
    if (/^[,.;]$/.test(str)) x -= 3;
    const it = item(str, x, 100, 10, flags ?? {});
    x += it.w + 3;
    return it;
  });
  return itemsLine(items);
}

/** Runs set straight against each other, as text without word spaces is. */
function touchingLine(words: [string, { bold?: true; italic?: true }?][]) {
  let x = 50;
  const line = itemsLine(
    words.map(([str, flags]) => {
      const it = item(str, x, 100, 10, flags ?? {});
      x += it.w;
      return it;
    }),
  );
  return { ...line, text: words.map(([str]) => str).join("") };
}

describe("boldItalicMarkdown", () => {
  it.each([
    [
      "all bold",
      wordsLine([
        ["Key", { bold: true }],
        ["findings", { bold: true }],
      ]),
      "**Key findings**",
    ],
    [
      "a bold word takes its comma",
      wordsLine([
        ["Note", { bold: true }],
        [",", { bold: true }],
        ["then", {}],
      ]),
      "**Note,** then",
    ],
    [
      "bold and italic",
      wordsLine([
        ["See", {}],
        ["this", { bold: true, italic: true }],
      ]),
      "See ***this***",
    ],
    [
      "italic",
      wordsLine([
        ["in", {}],
        ["vivo", { italic: true }],
        ["tests", {}],
      ]),
      "in *vivo* tests",
    ],
    [
      "Korean words keep their spaces",
      // The line's text as rows join it: Hangul keeps its word spaces.
      { ...wordsLine([["이것은"], ["굵은", { bold: true }], ["글자입니다"]]), text: "이것은 굵은 글자입니다" },
      "이것은 **굵은** 글자입니다",
    ],
    [
      "a bold word inside unspaced Chinese",
      touchingLine([["中文里的"], ["粗体", { bold: true }], ["字"]]),
      "中文里的**粗体**字",
    ],
    ["a bold Japanese word", touchingLine([["これは"], ["太字", { bold: true }], ["です。"]]), "これは**太字**です。"],
    [
      "bold Chinese whose punctuation touches the next word",
      touchingLine([["这是"], ["「粗体」，", { bold: true }], ["然后"]]),
      "这是「**粗体」**，然后",
    ],
    [
      "an italic formula whose comma touches Chinese",
      touchingLine([["函数"], ["f(x)，", { italic: true }], ["而且"]]),
      "函数*f(x)*，而且",
    ],
  ])("%s", (_name, line, want) => {
    expect(boldItalicMarkdown(line)).toBe(want);
  });

  it("gives nothing for a line that already holds an asterisk or has no styled item", () => {
    expect(boldItalicMarkdown(wordsLine([["a*b", { bold: true }]]))).toBeUndefined();
    expect(boldItalicMarkdown(wordsLine([["plain"], ["words"]]))).toBeUndefined();
  });

  it("gives nothing when the items do not rebuild the line's text", () => {
    const line = { ...wordsLine([["Key", { bold: true }], ["findings"]]), text: "Key findings overprinted" };
    expect(boldItalicMarkdown(line)).toBeUndefined();
  });
});

describe("emphasis over a line break", () => {
  it.each<[string, string[], string]>([
    ["one bold run", ["**a clause set**", "**in bold.**"], "**a clause set in bold.**"],
    [
      "a run that starts inside the line",
      ["see **the clause**", "**on warranty** here"],
      "see **the clause on warranty** here",
    ],
    ["a word broken at its hyphen", ["**no war-**", "**ranty at all**"], "**no warranty at all**"],
    ["three lines", ["**one**", "**two**", "**three**"], "**one two three**"],
    // Runs of two styles meet: each keeps its own marks.
    ["bold over italic", ["**bold**", "*italic*"], "**bold** *italic*"],
    ["a plain line between", ["**bold**", "plain", "**bold**"], "**bold** plain **bold**"],
  ])("joins %s", (_name, texts, want) => {
    expect(joinLines(emphasisAcrossLines(texts))).toBe(want);
  });
});

describe("dollarsMarkdown", () => {
  it.each([
    ["shell prompts", "user@host:~$ whoami user@host:~$ exit", "user@host:~\\$ whoami user@host:~\\$ exit"],
    ["prices", "from $5 to $10", "from \\$5 to \\$10"],
    ["a formula kept", "the rate $k_{0}$ holds", "the rate $k_{0}$ holds"],
    ["a root kept", "so $\\sqrt{x}$.", "so $\\sqrt{x}$."],
    ["touching formulas joined", "$k_{0}$$r_{0}$ and $x^{2}$", "$k_{0}r_{0}$ and $x^{2}$"],
    ["a price before a formula", "costs $5 per $m^{2}$", "costs \\$5 per $m^{2}$"],
    ["an escaped dollar left alone", "pay \\$5", "pay \\$5"],
    ["a lone dollar at the end", "cost in $", "cost in \\$"],
  ])("%s", (_, text, expected) => {
    expect(dollarsMarkdown(text)).toBe(expected);
  });

  it("applies to a line's written text", () => {
    expect(lineMarkdownTexts([wordsLine([["~$"], ["ls"]])], new Map())).toEqual(["~\\$ ls"]);
  });

  const mono = { mono: true } as const;
  it.each([
    [
      "dollars typed in typewriter type are text, TeX commands and all",
      [item("$\\hat", 50, 100, 10, mono), item("x$", 90, 100, 10, mono), item("gives", 110, 100)],
      "\\$\\hat x\\$ gives",
    ],
    [
      "a typewriter line without dollars keeps its rebuilt subscript",
      [item("X", 50, 100, 10), item("0", 55, 104, 7), item("0 1 1 0 0 1 1 0 1 0 1", 70, 100, 10, mono)],
      "$X_{0}$ 0 1 1 0 0 1 1 0 1 0 1",
    ],
  ])("%s", (_, items, expected) => {
    expect(lineMarkdownTexts([itemsLine(items)], new Map())).toEqual([expected]);
  });
});

describe("autolinkUrls", () => {
  it.each([
    ["See https://example.org/a.", "See <https://example.org/a>."],
    ["[site](https://example.org) and https://b.example", "[site](https://example.org) and <https://b.example>"],
    ["<https://example.org> stays", "<https://example.org> stays"],
    ["no address", "no address"],
    // An address may hold a bracketed part of its own; a bracket round the address is no part of it.
    ["(https://en.wikipedia.org/wiki/Pioneer_Day_(Utah))", "(<https://en.wikipedia.org/wiki/Pioneer_Day_(Utah)>)"],
    ["See https://example.org/a_(b)_c.", "See <https://example.org/a_(b)_c>."],
    ["See (https://example.org/a).", "See (<https://example.org/a>)."],
  ])("%j", (text, want) => {
    expect(autolinkUrls(text)).toBe(want);
  });
});

describe("escapeTagStarts", () => {
  it.each([
    ["to your source file <filename>.tex", "to your source file \\<filename>.tex"],
    [
      "\\cleartorecto <top of typeblock> and </b> and <!DOCTYPE html>",
      "\\cleartorecto \\<top of typeblock> and \\</b> and \\<!DOCTYPE html>",
    ],
    // Not a tag's shape, the engine's own HTML, code spans, links and autolinks.
    ["a < b, x<3 and <- here", "a < b, x<3 and <- here"],
    ["a<br>b <!-- clipped --> <https://example.org>", "a<br>b <!-- clipped --> <https://example.org>"],
    ["`<img>` and [<b>](https://example.org)", "`<img>` and [<b>](https://example.org)"],
  ])("%j", (text, want) => {
    expect(escapeTagStarts(text)).toBe(want);
  });
});

describe("markdownLinkTarget", () => {
  it.each([
    ["https://example.org/a b", "https://example.org/a%20b"],
    ["HTTP://example.org/(x)", "HTTP://example.org/%28x%29"],
    ["MailTo:ann@example.org", "MailTo:ann@example.org"],
    ["#section-2", "#section-2"],
  ])("links %j as %j", (url, want) => {
    expect(markdownLinkTarget(url)).toBe(want);
  });

  it.each(["javascript:alert(1)", "file:///etc/passwd", "data:text/html,x", "ftp://example.org", "#", "relative/path"])(
    "refuses %j",
    (url) => {
      expect(markdownLinkTarget(url)).toBeUndefined();
    },
  );
});

describe("linkAnnotationsToMarkdown", () => {
  const block = (md: string, rect: Rect = [40, 90, 400, 30]): MarkdownBlock => ({
    type: "para",
    md,
    page: 1,
    rect,
    lineStart: 0,
  });
  const pageWith = (url: string, words: string[] = ["Read", "the", "manual"], cover: [number, number] = [1, 2]) => {
    let x = 50;
    const items = words.map((w) => {
      const it = item(w, x, 100, 10);
      x += it.w + 3;
      return it;
    });
    const [a, b] = cover.map((k) => items[k]);
    const rect: Rect = [a.x - 1, 99, b.x + b.w - a.x + 2, 12];
    return page(items, { links: [{ url, rect }] });
  };

  it("links the first occurrence of the link text", () => {
    const blocks = [block("Read the manual, the manual says so")];
    linkAnnotationsToMarkdown(blocks, [pageWith("https://example.org/doc (v2)")]);
    expect(blocks[0].md).toBe("Read [the manual](https://example.org/doc%20%28v2%29), the manual says so");
  });

  // A text the block holds more than once is linked where the rectangle lies: the copies before
  // it on its line and on the lines above are counted.
  it.each<[string, string[], string[], number, string]>([
    [
      "a later copy on the same line",
      ["pseudocode", "or", "pseudo", "itself"],
      [],
      2,
      "pseudocode or [pseudo](URL) itself",
    ],
    [
      "a copy on the line above",
      ["installed", "by", "AMC", "itself"],
      ["see", "the", "AMC", "site"],
      2,
      "installed by AMC itself see the [AMC](URL) site",
    ],
    ["the first copy", ["the", "AMC", "site", "of", "AMC"], [], 1, "the [AMC](URL) site of AMC"],
  ])("links %s", (_name, upper, lower, at, want) => {
    let x = 50;
    const place = (w: string, y: number) => {
      const it = item(w, x, y, 10);
      x += it.w + 3;
      return it;
    };
    const top = upper.map((w) => place(w, 100));
    x = 50;
    const bottom = lower.map((w) => place(w, 112));
    const target = (lower.length ? bottom : top)[at];
    const url = "https://example.org/pkg";
    const links = [{ url, rect: [target.x - 1, target.y - 1, target.w + 2, 12] as Rect }];
    const blocks = [block([...upper, ...lower].join(" "))];
    linkAnnotationsToMarkdown(blocks, [page([...top, ...bottom], { links })]);
    expect(blocks[0].md).toBe(want.replace("URL", url));
  });

  // The rectangle takes in the words it covers; a text that spells the target is that address.
  it.each<[string, string[], [number, number], string, string]>([
    [
      "a word the rectangle took in beside a bare address",
      ["license", "is", "in", "http://www.latex-project.org/lppl.txt", "and"],
      [2, 3],
      "http://www.latex-project.org/lppl.txt",
      "license is in [http://www.latex-project.org/lppl.txt](http://www.latex-project.org/lppl.txt) and",
    ],
    [
      "a word taken in before a bare address that ends a sentence",
      ["discussion", "at", "https://example.org/q/what-about."],
      [1, 2],
      "https://example.org/q/what-about",
      "discussion at [https://example.org/q/what-about](https://example.org/q/what-about).",
    ],
    [
      "an address broken over two lines",
      ["See", "https://", "www.ctan.org/pkg/zitie."],
      [1, 2],
      "https://www.ctan.org/pkg/zitie",
      "See [https://www.ctan.org/pkg/zitie](https://www.ctan.org/pkg/zitie).",
    ],
    [
      "a name with its address in brackets",
      ["Visit", "GNU", "(https://www.gnu.org/)"],
      [1, 2],
      "https://www.gnu.org/",
      "Visit [GNU (https://www.gnu.org/)](https://www.gnu.org/)",
    ],
    [
      "a name with its address in brackets broken over two lines",
      ["the", "copyleft", "(https://", "www.gnu.org/copyleft/)", "terms"],
      [1, 3],
      "https://www.gnu.org/copyleft/",
      "the [copyleft (https://www.gnu.org/copyleft/)](https://www.gnu.org/copyleft/) terms",
    ],
  ])("links %s", (_name, words, cover, url, want) => {
    const blocks = [block(words.join(" "))];
    linkAnnotationsToMarkdown(blocks, [pageWith(url, words, cover)]);
    expect(blocks[0].md).toBe(want);
  });

  it("links no text inside a code span", () => {
    const blocks = [block("Read `the manual`, the manual says so")];
    linkAnnotationsToMarkdown(blocks, [pageWith("https://example.org/doc")]);
    expect(blocks[0].md).toBe("Read `the manual`, [the manual](https://example.org/doc) says so");
  });

  it("writes the text of a target with another scheme without a link", () => {
    const blocks = [block("Read the manual")];
    linkAnnotationsToMarkdown(blocks, [pageWith("javascript:alert(1)")]);
    expect(blocks[0].md).toBe("Read the manual");
  });

  it("adds no second link to a block that has one, and skips blocks elsewhere on the page", () => {
    const linked = [block("Read [the manual](https://a.example)")];
    linkAnnotationsToMarkdown(linked, [pageWith("https://example.org")]);
    expect(linked[0].md).toBe("Read [the manual](https://a.example)");
    const far = [block("Read the manual", [40, 500, 400, 30])];
    linkAnnotationsToMarkdown(far, [pageWith("https://example.org")]);
    expect(far[0].md).toBe("Read the manual");
  });

  it("leaves a code block's listing as it is, even where a link covers its text", () => {
    const blocks = [block("```\nRead the manual\n```")];
    linkAnnotationsToMarkdown(blocks, [pageWith("https://example.org")]);
    expect(blocks[0].md).toBe("```\nRead the manual\n```");
  });

  it("links only the words under the link when one item holds the whole line", () => {
    const line = item("Notes are at https://example.org/notes for readers.", 50, 100, 10);
    const perChar = line.w / line.str.length;
    const from = 50 + line.str.indexOf("https") * perChar;
    const to = 50 + line.str.indexOf(" for") * perChar;
    const blocks = [block(line.str)];
    linkAnnotationsToMarkdown(blocks, [
      page([line], { links: [{ url: "https://example.org/notes", rect: [from - 1, 99, to - from + 2, 12] }] }),
    ]);
    expect(blocks[0].md).toBe("Notes are at [https://example.org/notes](https://example.org/notes) for readers.");
  });

  it("gives one block each of its links", () => {
    const words = ["Read", "the", "manual", "and", "the", "guide"];
    const two = pageWith("https://example.org/manual", words, [1, 2]);
    const guide = pageWith("https://example.org/guide", words, [4, 5]).links ?? [];
    const blocks = [block("Read the manual and the guide")];
    linkAnnotationsToMarkdown(blocks, [{ ...two, links: [...(two.links ?? []), ...guide] }]);
    expect(blocks[0].md).toBe(
      "Read [the manual](https://example.org/manual) and [the guide](https://example.org/guide)",
    );
  });

  // A link broken over two lines has an annotation per line: its parts make one link. The top
  // line's part starts `from` characters in; the bottom line's part is its first `taken` characters.
  it.each<[string, string, string, number, number, string, string, string]>([
    [
      "an address, spelled without the line's blank",
      "see http://example.org/",
      "notes.txt for more",
      4,
      9,
      "http://example.org/notes.txt",
      "see http://example.org/ notes.txt for more",
      "see [http://example.org/notes.txt](http://example.org/notes.txt) for more",
    ],
    [
      "a word broken with its hyphen, found where the joined word goes on",
      'see the "R for Win-',
      'dows FAQ" for more',
      8,
      9,
      "https://example.org/rw-FAQ.html",
      'see the "R for Windows FAQ" for more',
      'see the ["R for Windows FAQ"](https://example.org/rw-FAQ.html) for more',
    ],
  ])("makes one link of the parts of %s", (_name, upper, lower, from, taken, url, md, want) => {
    const top = item(upper, 50, 100, 10);
    const bottom = item(lower, 50, 112, 10);
    const perChar = top.w / top.str.length;
    const x = 50 + from * perChar;
    const links = [
      { url, rect: [x, 99, 50 + top.w - x + 1, 12] as Rect },
      { url, rect: [49, 111, taken * perChar + 1, 12] as Rect },
    ];
    const blocks = [block(md)];
    linkAnnotationsToMarkdown(blocks, [page([top, bottom], { links })]);
    expect(blocks[0].md).toBe(want);
  });

  // The words at a link's ends are taken whole: a bracket of the text round the link stays outside,
  // or the Markdown link would not close.
  it.each([
    [
      "[2010 June 8 Ocean Day (http://example.org/ocean)]",
      "[2010 June 8 [Ocean Day (http://example.org/ocean)](http://example.org/ocean)]",
    ],
    ["(see http://example.org/ocean) then", "(see [http://example.org/ocean](http://example.org/ocean)) then"],
  ])("keeps a bracket round the link outside it: %j", (text, want) => {
    const words = text.split(" ");
    const first = words.findIndex((w) => /Ocean|http/.test(w));
    const last = words.findIndex((w) => w.includes("http"));
    const blocks = [block(text)];
    linkAnnotationsToMarkdown(blocks, [pageWith("http://example.org/ocean", words, [first, last])]);
    expect(autolinkUrls(blocks[0].md)).toBe(want);
  });

  // The link's first part covers its first line from `from` characters on, the second part the
  // second line's first `upTo` characters.
  it.each([
    [
      "a bracketed address",
      ["package MASS (https://CRAN.R-", "project.org/package=MASS) provides"],
      [8, 25],
      "package [MASS (https://CRAN.R- project.org/package=MASS)](URL) provides",
    ],
    [
      "a link inside a bracket opened before it",
      ["Version 2.10 [2010 June 8 Ocean Day", "(https://example.org/ocean)] . . 9"],
      [26, 28],
      "Version 2.10 [2010 June 8 [Ocean Day (https://example.org/ocean)](URL)] . . 9",
    ],
  ])("keeps %s broken over two lines whole in one link", (_name, [first, second], [from, upTo], want) => {
    const top = item(first, 50, 100, 10);
    const bottom = item(second, 50, 112, 10);
    const url = "https://example.org/ocean";
    const perChar = top.w / top.str.length;
    const x = 50 + from * perChar;
    const links = [
      { url, rect: [x, 99, 50 + top.w - x + 1, 12] as Rect },
      { url, rect: [49, 111, upTo * perChar + 1, 12] as Rect },
    ];
    const blocks = [block(`${first} ${second}`)];
    linkAnnotationsToMarkdown(blocks, [page([top, bottom], { links })]);
    expect(blocks[0].md).toBe(want.replace("URL", url));
  });

  it("ignores a link over a single character", () => {
    const blocks = [block("A b c")];
    linkAnnotationsToMarkdown(blocks, [pageWith("https://example.org", ["A", "b", "c"], [1, 1])]);
    expect(blocks[0].md).toBe("A b c");
  });
});
