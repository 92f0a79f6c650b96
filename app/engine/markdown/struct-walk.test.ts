import { describe, expect, it } from "vitest";
import { extractPages } from "../extract/extract-pages";
import { openFixture } from "../extract/fixtures.testkit";
import type { MathCarrier, PageRecord, StructNode, TextItem } from "../extract/types";
import { coverageReport, snapshotSource } from "../layout/coverage";
import { buildMarkdown } from "./build-markdown";
import { assessStruct } from "./struct-assess";
import { el, leaf, structPage, table } from "./struct.testkit";
import { buildFromStruct, type PageImage } from "./struct-walk";
import type { StructPage } from "./types";
// @ts-ignore plain ES module without types
import * as fixtures from "../../../tests/fixtures/gen/math-inline-scripts.mjs";

/** A paragraph of one line set in a monospaced font, 6 pt a character, starting at x. */
const typed = (text: string, x: number, y: number): StructNode =>
  el("P", { ...leaf(`\n${text}`, [x, y, 6 * text.length, 10]), lineX: [x], lineY: [y], mono: true });

const mds = (
  pages: StructPage[],
  ...rest: Parameters<typeof buildFromStruct> extends [unknown, ...infer R] ? R : never
) => buildFromStruct(pages, ...rest).blocks.map((b) => b.md);
const para = (text: string, y: number, x = 50) => el("P", leaf(text, [x, y, 200, 10]));

/** The page records, carriers and images of a generated document, as the runner hands them over. */
async function tagged(file: string) {
  const { pages } = await extractPages(await openFixture(file), 40, { images: true });
  return buildFromStruct(
    pages.map((p) => ({ index: p.index, root: p.struct })),
    new Map(pages.filter((p) => p.carriers).map((p) => [p.index, p.carriers as MathCarrier[]])),
    new Map(pages.map((p) => [p.index, (p.images ?? []).map(({ id, rect }) => ({ id, rect }))])),
    new Map(pages.map((p) => [p.index, p])),
  );
}

describe("buildFromStruct on documents printed from HTML", () => {
  it("gives the report's headings, paragraphs, lists, table, figure, quote, code and formulas", async () => {
    const result = await tagged("tagged-report.pdf");
    expect(result.blocks.map((b) => b.md)).toEqual([
      "# Field report",
      "The survey covered **twelve sites** along the river and ran for *three seasons*.",
      "## Methods",
      "Samples were taken at dawn and sealed on site before transport to the laboratory.",
      "### Equipment",
      "- Water sampler\n- Field notebook\n    1. Pencil\n    2. Spare pages\n- Cooler box",
      "1. Collect the sample\n2. Label the bottle",
      "## Results",
      "| Site | Depth | Clarity |\n| --- | --- | --- |\n| North bend | 2.4 | good |\n| Old mill | 1.1 | poor |",
      "![Map of the sampling sites](images/image-1.png)",
      "> Clear water is not always clean water.",
      "```\ndepth = read_gauge(site)\nlog(site, depth)\n```",
      "$$\\frac{q}{A}$$",
      "$\\alpha$",
      "All sites will be visited again next spring.",
    ]);
    const image = result.blocks.find((b) => b.type === "image");
    expect(image).toMatchObject({
      caption: "Map of the sampling sites",
      assetId: "img-p1-1",
      assetPath: "images/image-1.png",
    });
    expect(result.blocks.every((b) => !("alt" in b))).toBe(true);
    expect(result.stats).toMatchObject({ headings: 4, tables: 1, lists: 7, paras: 4, formulas: 2, images: 1, code: 1 });
  });

  it("cuts banner rows out of a table and flattens a two-row header and merged cells", async () => {
    const md = (await tagged("tagged-tables.pdf")).markdown;
    expect(md).toContain(
      "| Item | Count | Share |\n| --- | --- | --- |\n\n**Fruit from the orchards of the northern valley**\n\n| Apples | 12 | 40% |",
    );
    expect(md).toContain("| Region | Sales Q1 | Sales Q2 | Costs Q1 | Costs Q2 |");
    expect(md).toContain(
      "| France | Lyon | 2021 | 310 |\n| France | Lyon | 2022 | 340 |\n| France | Nice | 2022 | 220 |\n| Spain | Seville | 2022 | 280 |\n\n*Source: city tourism offices*",
    );
    expect(md).toContain("<!-- vellix: merged cells expanded so each table row is self-contained -->\n\n| Country |");
  });

  it("links the text under link annotations and turns back-linked end notes into footnotes", async () => {
    const result = await tagged("tagged-links.pdf");
    expect(result.markdown).toBe(
      [
        "# Harbour links",
        "The tide tables are on the [harbour website](https://example.org/harbour/tides) every morning.",
        "- Ferry times: [ferry office](https://example.org/harbour/ferry)\n- Weather at sea",
        "Write to [https://example.org/harbour/contact](https://example.org/harbour/contact) with questions.",
        "The pier was rebuilt in spring.[^1] Boats moor on its east side.",
        "The crane lifts up to four tonnes.[^2]",
        "[^1]: Work started in March and ended in May.\n[^2]: Heavier loads need the mobile crane.\n",
      ].join("\n\n"),
    );
  });

  it("joins a table continued on the next page into one", async () => {
    const result = await tagged("tagged-continued.pdf");
    expect(result.blocks.map((b) => b.md)).toEqual([
      "# Station log",
      "| Station | Reading | Remark |\n| --- | --- | --- |\n| A1 | 14 | calm |\n| A2 | 17 | wind from the north east |\n| A3 | 12 | rain |",
    ]);
    expect(result.markdown.endsWith("| A3 | 12 | rain |\n")).toBe(true);
  });
});

describe("a listing that goes on at the top of the next page", () => {
  it("is one code block, its lines indented as printed", async () => {
    const result = await tagged("tagged-code-break.pdf");
    expect(result.blocks.map((b) => [b.page, b.md])).toEqual([
      [1, "# Gauge script"],
      [1, "The script below reads the gauges of every station and keeps the highest reading."],
      [
        1,
        [
          "```",
          "def highest(stations):",
          "    best = 0",
          "    for station in stations:",
          "        level = station.read()",
          "        if level > best:",
          "            best = level",
          "    return best",
          "```",
        ].join("\n"),
      ],
    ]);
    expect(result.stats.code).toBe(1);
  });
});

describe("blank lines inside a listing", () => {
  it("are kept where the lines step down further, two in a row as one", async () => {
    const code = (await tagged("tagged-code-blank.pdf")).blocks.find((b) => b.md.startsWith("```"));
    expect(code?.md).toBe(
      '```\nimport csv\n\ndef level(row):\n    return float(row["level"])\n\nprint(level({"level": "2.5"}))\n```',
    );
  });
});

describe("a display formula printed as styled spans", () => {
  it("is a formula block, as the heuristic reading of the page gives it", async () => {
    expect((await tagged("tagged-formula.pdf")).blocks.map((b) => [b.type, b.md])).toEqual([
      ["heading", "# Basin damping"],
      ["para", "With a linear friction coefficient *r* the amplitude decays as"],
      ["formula", "$$a(t) = a_{0}e^{−rt/2}$$"],
      ["para", "so that the logarithm of successive peaks falls on a straight line."],
    ]);
  });
});

describe("inline scripts in a tagged paragraph", () => {
  it("reads a print's formulas as its untagged reading does", async () => {
    const file = (f: string) => fixtures.INLINE_SCRIPTS_FIXTURES[f] as string;
    const tagged_ = (await tagged(file("tagged"))).markdown;
    const { pages } = await extractPages(await openFixture(file("untagged")), 40, {});
    const untagged = buildMarkdown(pages).markdown;
    for (const md of [tagged_, untagged]) {
      for (const [, tex] of fixtures.INLINE_FORMULAS as string[][]) expect(md).toContain(tex);
      expect(md).toContain(`${fixtures.MARKED_WORD as string}3 for`);
    }
    const displays = (md: string) => [...md.matchAll(/\$\$[^$]+\$\$/g)].map((m) => m[0]);
    expect(displays(tagged_)).toEqual(displays(untagged));
    expect(displays(tagged_)).toHaveLength(1);
    for (const s of fixtures.DISPLAY_SCRIPTS as string[]) expect(displays(tagged_)[0]).toContain(s);
    // Both write them in a list item and a heading by the paragraph's rule.
    const blocks = fixtures.BLOCK_FORMULAS as Record<string, string[]>;
    for (const md of [tagged_, untagged]) {
      expect(md).toContain(`\n${blocks.item[1]}\n`);
      expect(md).toContain(`\n## ${blocks.heading[1]}\n`);
    }
  });

  // A 12 pt paragraph; the script leaf is 10 pt, its baseline `raise` points above its base's.
  const scripted = (base: StructNode, script: string, x: number, raise: number, after = " then.") =>
    el("P", base, leaf(script, [x, 112 - raise - 10, 8, 10]), leaf(after, [x + 8, 100, 40, 12]));
  it.each<[string, StructNode, string]>([
    [
      "a raised exponent on a number",
      scripted(leaf("grows as 10", [50, 100, 60, 12]), "3", 110, 4.7),
      "grows as $10^{3}$ then.",
    ],
    [
      "a subscript on an emphasised letter",
      scripted(el("P", leaf("take "), el("Em", leaf("a", [80, 100, 7, 12]))), "0", 87, -3),
      "take $a_{0}$ then.",
    ],
    [
      "a base on the second line of its leaf",
      el(
        "P",
        { ...leaf("one line that wraps\nand x", [50, 100, 200, 30], [12, 12]), lineX: [50, 50], lineY: [100, 118] },
        leaf("2", [80, 130 - 4.7 - 10, 6, 10]),
      ),
      "one line that wraps and $x^{2}$",
    ],
    [
      "a raised mark after a word as text",
      scripted(leaf("the estimates", [50, 100, 70, 12]), "3", 120, 4.7),
      "the estimates3 then.",
    ],
    [
      "a small run on the line's baseline as text",
      scripted(leaf("size x", [50, 100, 40, 12]), "2", 90, 0),
      "size x2 then.",
    ],
  ])("writes %s", (_what, p, md) => {
    expect(mds([structPage(1, el("H1", leaf("Title", [50, 60, 50, 20])), p)])).toEqual(["# Title", md]);
  });
});

describe("Chinese text that wraps between two ideographs", () => {
  it("runs on without a space in paragraphs and table cells", async () => {
    expect((await tagged("tagged-cjk-wrap.pdf")).blocks.map((b) => b.md)).toEqual([
      "# 港务规则",
      "每艘进港的船只都必须在到达后到办公室报到并登记船名和停泊位置。",
      "| 停泊 | 访客停在东码头的泊位，居住者停在西码头的泊位。 |\n| --- | --- |\n| 费率 | 港务费在船只离港之前到办公室缴纳。 |",
    ]);
  });

  it.each([
    ["two ideographs", "办\n公室", "办公室"],
    ["an ideograph and a Latin word", "使用\nPython", "使用 Python"],
    ["two Hangul syllables", "항구\n규칙", "항구 규칙"],
    ["two Latin words", "harbour\nrules", "harbour rules"],
    ["the parts of a word broken at its hyphen", "harbour mas-\nter", "harbour master"],
    [
      "the parts of a word broken at a soft hyphen",
      "Minister\u00ADpr\u00E4\u00AD\nsident",
      "Minister\u00ADpr\u00E4sident",
    ],
  ])("reads a line break between %s as the script writes it", (_what, text, expected) => {
    expect(mds([structPage(1, el("P", leaf(text, [50, 100, 100, 24], [12, 12])))])).toEqual([expected]);
  });
});

describe("right-to-left text printed by Chromium", () => {
  // The printer writes Hebrew one run per word and shaped Arabic one run per glyph, left to right
  // as the page shows them, inside left-to-right paragraphs.
  it("reads Hebrew and Arabic paragraphs, headings and list items in logical order", async () => {
    const result = await tagged("tagged-rtl.pdf");
    expect(result.blocks.map((b) => b.md)).toEqual([
      "# Harbour notes",
      "## עברית",
      "הבוקר כיסה ערפל כבד את הנמל, והמעבורת יצאה באיחור של ארבעים דקות. אחר הצהריים התבהר מזג האוויר והדייגים חזרו לים.",
      "- הלחץ עולה לאט",
      "## العربية",
      "غطى ضباب كثيف الميناء هذا الصباح، وغادرت العبّارة متأخرة أربعين دقيقة. وفي فترة بعد الظهر صفا الجو وعاد الصيادون إلى البحر.",
      "- الرياح غربية معتدلة",
    ]);
  });
});

describe("a form whose bold labels are drawn twice", () => {
  it("reads each label once", async () => {
    expect((await tagged("tagged-form.pdf")).blocks.map((b) => b.md).slice(2)).toEqual([
      "Age. You were born before January 2, 1960.",
      "Blind. You are blind.",
    ]);
  });
});

describe("the tagged path beside the heuristic one", () => {
  it("takes the tagged print and leaves the untagged one, both keeping the source text", async () => {
    for (const [file, usable] of [
      ["tagged-report.pdf", true],
      ["untagged-report.pdf", false],
    ] as const) {
      const { pages } = await extractPages(await openFixture(file), 40, { images: true });
      const source = snapshotSource(pages);
      const structPages = pages.map((p) => ({ index: p.index, root: p.struct }));
      expect(assessStruct(structPages).usable).toBe(usable);
      const markdown = usable
        ? buildFromStruct(structPages, undefined, undefined, new Map(pages.map((p) => [p.index, p]))).markdown
        : buildMarkdown(pages).markdown;
      expect(coverageReport(source, markdown).ratio).toBeGreaterThanOrEqual(0.95);
    }
  });
});

describe("ligature words printed by Chromium", () => {
  // Chromium puts each ligature glyph, and often the word space before it, in a marked-content
  // sequence of its own inside the paragraph's: the tagged text must still hold them.
  const WORDS = [
    "Key findings",
    "spring field",
    "used fixed schedules",
    "controller firmware",
    "office staff",
    "may afflict",
  ];
  it.each(["tagged", "heuristic"] as const)("read whole on the %s path", async (path) => {
    const { pages } = await extractPages(await openFixture("tagged-ligatures.pdf"), 40, { images: true });
    const structPages = pages.map((p) => ({ index: p.index, root: p.struct }));
    expect(assessStruct(structPages).usable).toBe(true);
    const markdown =
      path === "tagged"
        ? buildFromStruct(structPages, undefined, undefined, new Map(pages.map((p) => [p.index, p]))).markdown
        : buildMarkdown(pages).markdown;
    for (const word of WORDS) expect(markdown).toContain(word);
  });
});

describe("buildFromStruct on hand-built trees", () => {
  it.each<[string, StructNode, string[]]>([
    ["a title", el("Title", leaf("Report")), ["# Report"]],
    ["an H with spread white space", el("H", leaf(" A \n title ")), ["# A title"]],
    [
      "a heading running two numbered headings together",
      el("H1", leaf("2 Methods\n2.1 Data", [50, 50, 100, 40], [18, 12])),
      ["# 2 Methods", "### 2.1 Data"],
    ],
    ["an unnumbered two-line heading", el("H2", leaf("Long\ntitle", [50, 50, 100, 40], [18, 12])), ["## Long title"]],
    ["a quote over lines", el("BlockQuote", leaf("one\n  two")), ["> one two"]],
    ["a caption", el("Caption", leaf("Figure 1: Sites")), ["*Figure 1: Sites*"]],
    ["code", el("Code", leaf("\n  x = 1;   \n\n\n\ny = 2\n")), ["```\n  x = 1;\n\ny = 2\n```"]],
    ["a paragraph that is code", el("P", el("Code", leaf("run(a, b);")), leaf(" ")), ["```\nrun(a, b);\n```"]],
    [
      "a paragraph with inline code",
      el("P", leaf("Call "), el("Code", leaf(" run() ")), leaf(" now .")),
      ["Call `run()` now."],
    ],
    [
      "inline code whose word space the reader gave to the code",
      el("P", leaf("The file named"), el("Code", leaf(" tide.conf")), leaf(". Each line")),
      ["The file named `tide.conf`. Each line"],
    ],
    ["a figure inside a paragraph", el("P", leaf("See"), el("Figure", leaf("a chart"))), ["![a chart]()", "See"]],
    ["an unknown leaf role", el("Span"), []],
    ["a table that is prose", table(el("TR", el("TD", leaf("word ".repeat(25))))), ["word ".repeat(25).trim()]],
    ["a table without cells", el("Table", leaf("stray text")), ["stray text"]],
    // A paragraph that opens with a block's sign reads as its text, not as a list or a heading.
    [
      "a paragraph that opens with a bullet sign",
      el("P", leaf("+ Plus, unary or binary")),
      ["\\+ Plus, unary or binary"],
    ],
    ["a paragraph that opens with a hash", el("P", leaf("# comment")), ["\\# comment"]],
  ])("%s", (_name, node, expected) => {
    expect(mds([structPage(1, node)])).toEqual(expected);
  });

  // A listing whose every line the tags made a paragraph, in a monospaced font: one fence, its
  // indentation from where each line starts.
  it.each<[string, StructNode[], string[]]>([
    [
      "paragraphs of typed lines are one listing",
      [typed("\\newcommand{\\x}{%", 50, 100), typed("% code here.", 62, 114), typed("}", 50, 128)],
      ["```\n\\newcommand{\\x}{%\n  % code here.\n}\n```"],
    ],
    ["one typed line stays a paragraph", [typed("tool.py run", 50, 100)], ["tool.py run"]],
    [
      "a paragraph with words in a proportional face is none",
      [typed("x = 1", 50, 100), el("P", { ...leaf("\nset x = 1", [50, 114, 60, 10]), mono: true }, leaf(" here"))],
      ["x = 1", "set x = 1 here"],
    ],
  ])("%s", (_name, nodes, expected) => {
    expect(mds([structPage(1, el("Sect", ...nodes))])).toEqual(expected);
  });

  it("splices an inline formula on a paragraph's line into it, and gives one elsewhere its own block", () => {
    const onLine: MathCarrier = { tex: "E=mc^2", display: false, x: 130, y: 110 };
    const apart: MathCarrier = { tex: "a^2", display: false, x: 50, y: 400 };
    const p = el("P", leaf("the energy", [50, 100, 70, 10]));
    const result = buildFromStruct([structPage(1, p)], new Map([[1, [onLine, apart]]]));
    expect(result.blocks.map((b) => [b.type, b.md])).toEqual([
      ["para", "the energy $E=mc^2$"],
      ["formula", "$a^2$"],
    ]);
    expect(result.stats.formulas).toBe(1);
  });

  it("numbers the images that figures claim and lists unclaimed raster images, never drawn crops", () => {
    const images: PageImage[] = [
      { id: "img-p1-1", rect: [50, 100, 200, 100] },
      { id: "vec-p1-2", rect: [50, 250, 200, 100] },
      { id: "img-p1-3", rect: [50, 400, 200, 100] },
    ];
    const figure = el("Figure", leaf("", undefined));
    figure.alt = "Revenue [2024] chart";
    const blocks = buildFromStruct([structPage(1, figure)], undefined, new Map([[1, images]])).blocks;
    expect(blocks.map((b) => b.md)).toEqual([
      "![Revenue 2024 chart](images/image-1.png)",
      "![image-2](images/image-2.png)",
    ]);
    expect(blocks[0]).toMatchObject({ caption: "Revenue [2024] chart", rect: [50, 100, 200, 100] });
    expect(blocks[1]).not.toHaveProperty("caption");
  });

  it.each([
    ["14 pt apart: one paragraph", 14, ["first line second line"]],
    ["20 pt apart: two", 20, ["first line", "second line"]],
  ])("joins text left directly under a section by position, %s", (_name, gap, expected) => {
    const sect = el("Sect", leaf("first line", [50, 100, 60, 10]), leaf("second line", [50, 100 + gap, 70, 10]));
    expect(mds([structPage(1, sect)])).toEqual(expected);
  });

  it("joins leftover pieces of one line with a space only across a gap", () => {
    const sect = el(
      "Sect",
      leaf("tight", [50, 100, 30, 10]),
      leaf("ly", [80, 100, 10, 10]),
      leaf("apart", [100, 100, 20, 10]),
    );
    expect(mds([structPage(1, sect)])).toEqual(["tightly apart"]);
  });

  it("places a lowered subscript of a leftover formula line where it stands, not at the line's end", () => {
    // The superscript sits highest, the subscript lowest: sorted by top, the subscript comes last.
    const sect = el(
      "NonStruct",
      leaf("a(t) = a", [263, 526, 46, 12]),
      leaf("0", [309.4, 531.1, 6.4, 10]),
      leaf("e", [315.8, 526, 7.1, 12]),
      leaf("−rt/2", [322.9, 523.3, 27, 10]),
    );
    expect(mds([structPage(1, sect)])).toEqual(["$$a(t) = a_{0}e^{−rt/2}$$"]);
  });

  it("keeps a leftover line of prose that holds an equals sign a paragraph", () => {
    const sect = el(
      "NonStruct",
      leaf("The gauge reads", [50, 526, 80, 12]),
      leaf("h = 2.4", [134, 526, 40, 12]),
      leaf("at the north pier after the evening tide", [178, 526, 200, 12]),
    );
    expect(mds([structPage(1, sect)])).toEqual(["The gauge reads h = 2.4 at the north pier after the evening tide"]);
  });

  it("moves a running header tagged into paragraphs to the appendix", () => {
    const bodies = ["Apples grow on trees.", "Pears ripen late.", "Plums fall early.", "Figs dry in the sun."];
    const pages = bodies.map((body, i) =>
      structPage(
        i + 1,
        el("P", leaf(`Annual Report\n${body}`, [50, 40, 300, 24])),
        para(`Page ${i + 1} ends with ${bodies[3 - i]}`, 400),
      ),
    );
    const result = buildFromStruct(pages);
    expect(result.blocks.map((b) => b.md).slice(0, 2)).toEqual([
      "Apples grow on trees.",
      "Page 1 ends with Figs dry in the sun.",
    ]);
    expect(result.markdown.match(/Annual Report/g)).toHaveLength(1);
    expect(result.markdown).toMatch(/- Annual Report {2}\*\(pp\.1–4\)\*\n$/);
  });

  it("ends the Markdown with one line break and counts each block's first line", () => {
    const result = buildFromStruct([
      structPage(
        1,
        el("H1", leaf("Title", [50, 50, 50, 20])),
        el("L", el("LI", leaf("a", [50, 100, 10, 10])), el("LI", leaf("b", [50, 115, 10, 10]))),
        para("end", 300),
      ),
      { index: 2, root: null },
    ]);
    expect(result.markdown).toBe("# Title\n\n- a\n- b\n\nend\n");
    expect(result.blocks.map((b) => b.lineStart)).toEqual([0, 2, 5]);
    expect(result.stats).toMatchObject({ pages: 2, headings: 1, lists: 2, paras: 1 });
  });

  it("splits requirement-style items run together in one paragraph into list items", () => {
    const text = "Security Requirement SR-1: encrypt data. Security Requirement SR-2: log access.";
    expect(mds([structPage(1, el("P", leaf(text)))])).toEqual([
      "- Security Requirement SR-1: encrypt data.",
      "- Security Requirement SR-2: log access.",
    ]);
  });

  it("orders blocks by position when no page record is given", () => {
    expect(mds([structPage(1, para("lower", 300), para("upper", 100), para("right", 102, 300))])).toEqual([
      "upper",
      "right",
      "lower",
    ]);
  });
});

describe("block boxes beside the page's column cuts", () => {
  // Lines of four words in each column, 14 pt apart from y = 100 to 380.
  const items: TextItem[] = [];
  for (const x0 of [50, 320])
    for (let l = 0; l < 21; l++)
      ["alpha", "beta", "gamma", "delta"].forEach((w, i) =>
        items.push({ str: `${w}${l}`, x: x0 + i * 58, y: 100 + l * 14, w: 50, h: 10, fontSize: 10 }),
      );
  const record: PageRecord = { index: 1, width: 600, height: 800, items, struct: null, hasTextInk: false };
  const text = (t: string, x: number, from: number, to: number) =>
    leaf(t, [x, 100 + from * 14, 224, (to - from) * 14 + 10]);

  it("keeps the whole box of a table whose header cells stand above its first cell", async () => {
    const { blocks } = await tagged("tagged-tables.pdf");
    const regions = blocks.find((b) => b.md.startsWith("| Region |"));
    expect(regions?.rect[2]).toBeGreaterThan(300);
  });

  it("keeps a paragraph that goes on in the next column where it starts", () => {
    const page = structPage(
      1,
      el("H2", text("Abstract", 50, 0, 0)),
      el("P", text("We estimate the damping.", 50, 1, 5)),
      el("H2", text("1 Model", 50, 6, 6)),
      el("P", text("Let the surface be flat.", 50, 7, 11)),
      el("P", text("With friction the amplitude", 50, 12, 20), text(" decays.", 320, 0, 2)),
      el("H2", text("2 Results", 320, 3, 3)),
      el("P", text("The fitted rate was small.", 320, 4, 20)),
    );
    expect(buildFromStruct([page], undefined, undefined, new Map([[1, record]])).blocks.map((b) => b.md)).toEqual([
      "## Abstract",
      "We estimate the damping.",
      "## 1 Model",
      "Let the surface be flat.",
      "With friction the amplitude decays.",
      "## 2 Results",
      "The fitted rate was small.",
    ]);
  });
});

describe("a page whose tags cut across its lines", () => {
  const W = 600;
  const words = ["alpha", "beta", "gamma", "delta", "epsilon", "zeta", "theta", "kappa"];
  /** Eight words across the page per line, 10 pt, lines 14 pt apart from y = 120; then the `below` lines. */
  function record(below: readonly string[] = []): PageRecord {
    const items: TextItem[] = [{ str: "Overview", x: 50, y: 80, w: 70, h: 15, fontSize: 15 }];
    for (let l = 0; l < 8; l++)
      words.forEach((wd, i) =>
        items.push({ str: `${wd}${l}`, x: 50 + i * 62, y: 120 + l * 14, w: 60, h: 10, fontSize: 10 }),
      );
    below.forEach((str, k) => items.push({ str, x: 50, y: 260 + k * 14, w: 100, h: 10, fontSize: 10 }));
    return { index: 1, width: W, height: 800, items, struct: null, hasTextInk: false };
  }
  /** Tags that put the left and right halves of the lines into separate paragraphs; `more` after them. */
  function scrambled(...more: StructNode[]): StructPage {
    const half = (side: number) =>
      el(
        "P",
        leaf(
          Array.from({ length: 8 }, (_, l) =>
            words
              .slice(side * 4, side * 4 + 4)
              .map((w) => w + l)
              .join(" "),
          ).join("\n"),
          [50 + side * 248, 120, 246, 108],
        ),
      );
    return structPage(1, el("H2", leaf("Overview", [50, 80, 70, 15])), half(0), half(1), ...more);
  }

  it("is rebuilt from its geometry, headings marked", () => {
    const blocks = buildFromStruct([scrambled()], undefined, undefined, new Map([[1, record()]])).blocks;
    expect(blocks[0].md).toBe("# Overview");
    expect(blocks.some((b) => b.md.startsWith("alpha0 beta0 gamma0 delta0 epsilon0"))).toBe(true);
  });

  it("writes the list items of its rebuilt blocks as the heuristic path does, ordered markers kept", () => {
    const items = ["a) apples and pears", "b) plums", "• figs"];
    const list = el("P", leaf(items.join("\n"), [50, 260, 100, 38]));
    const blocks = buildFromStruct([scrambled(list)], undefined, undefined, new Map([[1, record(items)]])).blocks;
    expect(blocks.filter((b) => b.type === "list").map((b) => b.md)).toEqual([
      "a) apples and pears",
      "b) plums",
      "- figs",
    ]);
  });

  it("keeps the footnotes of its rebuilt page, labels unique in the document", () => {
    // Each page refers with a raised small 1 to its own note 1 at the foot of the page.
    const noted = (index: number, note: string): PageRecord => {
      const r = record();
      r.index = index;
      r.items.push({ str: "1", x: 548, y: 118, w: 4, h: 6, fontSize: 6 });
      r.items.push({ str: `1 ${note}`, x: 50, y: 700, w: 150, h: 8, fontSize: 8 });
      return r;
    };
    const pages = [1, 2].map((index) => ({ ...scrambled(), index }));
    const records = new Map([
      [1, noted(1, "Counted in May.")],
      [2, noted(2, "Counted in June.")],
    ]);
    const { markdown, blocks } = buildFromStruct(pages, undefined, undefined, records);
    expect(markdown).toContain("[^1]: Counted in May.\n[^2]: Counted in June.\n");
    const refs = blocks.map((b) => [...b.md.matchAll(/\[\^(\d)\]/g)].map((m) => `${b.page}:${m[1]}`)).flat();
    expect(refs).toEqual(["1:1", "2:2"]);
  });

  it("keeps its tagged blocks without a page record", () => {
    expect(mds([scrambled()])[1]).toMatch(/^alpha0 beta0 gamma0 delta0 alpha1/);
  });
});

describe("a page of a tagged document that its tree gives nothing of", () => {
  it("is read by position: an untagged page merged in, and a tagged one left out of the page index", async () => {
    const result = await tagged("tagged-untreed-pages.pdf");
    expect(result.blocks.map((b) => [b.page, b.md])).toEqual([
      [1, "# Harbour rules"],
      [1, "Every boat that enters the harbour reports to the office within the hour."],
      [1, "- Keep the fairway clear\n- Slow down inside the breakwater"],
      [2, "## Winter hours"],
      [2, "From November to March the office opens at eight and closes at four in the afternoon."],
      [2, "- The fuel berth is shut on Sundays"],
      [2, "- The crane works by appointment only"],
      [2, "- The showers stay open all night"],
      [3, "## Berths"],
      [3, "Visitors take the berths on the east pier, residents those on the west pier."],
      [4, "## Fees"],
      [4, "The harbour dues are paid at the office before the boat leaves the harbour."],
      [4, "- Day visit: four pounds"],
      [4, "- One week: twenty pounds"],
      [4, "- One season: a hundred pounds"],
    ]);
    expect(result.stats).toMatchObject({ pages: 4, headings: 4, lists: 8, paras: 4 });
  });

  const LINES = ["Ropes are coiled on deck", "and never left on the pier"];
  const record: PageRecord = {
    index: 2,
    width: 600,
    height: 800,
    items: LINES.map((str, k) => ({ str, x: 50, y: 100 + k * 14, w: 140, h: 10, fontSize: 10 })),
    struct: null,
    hasTextInk: true,
  };
  it.each([
    ["without a root", null],
    ["whose tree holds only marked content the page never shows", el("Document", el("P", leaf("")))],
  ])("keeps the text of a short page %s", (_what, root) => {
    const pages = [structPage(1, para("The harbour is open all year.", 100)), { index: 2, root }];
    const { markdown } = buildFromStruct(pages, undefined, undefined, new Map([[2, record]]));
    expect(markdown).toContain(LINES.join(" "));
  });

  it("gives nothing for a page without a root or a record", () => {
    const pages = [structPage(1, para("The harbour is open all year.", 100)), { index: 2, root: null }];
    expect(mds(pages)).toEqual(["The harbour is open all year."]);
  });
});

describe("a page whose tagged result keeps less than the heuristic reading of it", () => {
  it("takes that reading for a page tagged as one picture and one tagged as loose lines", async () => {
    const result = await tagged("tagged-poor-pages.pdf");
    expect(result.blocks.map((b) => b.md)).toEqual([
      "# Harbour handbook",
      "The harbour opens at six in the morning and closes at ten at night in every season.",
      "## Moorings",
      "- Visitors moor at the east pier\n- Residents keep their own berths",
      // Four paragraphs of one line each, set a paragraph's space apart.
      "High water on Monday comes at a quarter past seven in the morning.",
      "Low water on Monday follows at half past one in the afternoon.",
      "Spring tides bring the water over the lower steps of the slipway.",
      "Neap tides leave the inner basin shallow for the larger boats.",
      "## Fuel and water",
      "The fuel berth sells diesel to boats of every size during opening hours.",
      "- Fresh water is free at the fuel berth",
      "- Diesel is paid for at the office",
      "- Waste oil goes into the tank by the crane",
    ]);
    expect(result.stats).toMatchObject({ headings: 3, lists: 5, images: 0 });
  });

  it("gives the notes of a page it takes their labels back, and no definition without its reference", () => {
    const body = ["The basin holds water", "for the smaller boats", "when the tide is out", "and the gates are shut"];
    const items: TextItem[] = [
      { str: "Rebuilt in spring.", x: 50, y: 100, w: 90, h: 10, fontSize: 10 },
      { str: "1", x: 141, y: 98, w: 4, h: 6, fontSize: 6 },
      ...body.map((str, k) => ({ str, x: 50, y: 130 + k * 14, w: 120, h: 10, fontSize: 10 })),
      { str: "1 Work ended in May.", x: 50, y: 700, w: 100, h: 8, fontSize: 8 },
    ];
    const figure = el("Figure", ...body.map((t, k) => leaf(t, [50, 130 + k * 14, 120, 10])));
    figure.alt = "Basin";
    const page = structPage(
      1,
      el("P", leaf("Rebuilt in spring.", [50, 100, 90, 10]), el("Link", leaf("1", [141, 98, 4, 6], [6]))),
      figure,
      el("Note", leaf("1 Work ended in May.", [50, 700, 100, 8], [8])),
    );
    const record: PageRecord = { index: 1, width: 600, height: 800, items, struct: null, hasTextInk: true };
    const { markdown } = buildFromStruct([page], undefined, undefined, new Map([[1, record]]));
    expect(markdown).toContain("The basin holds water");
    expect(markdown.match(/^\[\^\d+\]:.*$/gm)).toEqual(["[^1]: Work ended in May."]);
    expect(markdown).toContain("spring.[^1]");
  });

  // A listing tagged as code, on a page whose running head and page number lie outside the tree;
  // `untagged` more of its lines are left out of the tree too.
  const LISTING = ["open the valve slowly", "wait for the gauge", "close the valve again", "write down the reading"];
  function listingPage(untagged: number): { page: StructPage; record: PageRecord } {
    const lines = [...LISTING, "check the seals", "report any leak", "lock the pump house"];
    const items: TextItem[] = [{ str: "Pump house manual", x: 50, y: 40, w: 120, h: 9, fontSize: 9 }];
    lines.forEach((str, k) => items.push({ str, x: 50, y: 100 + k * 14, w: 160, h: 10, fontSize: 10, mono: true }));
    items.push({ str: "Page 12", x: 280, y: 760, w: 40, h: 9, fontSize: 9 });
    const tagged = lines.slice(0, LISTING.length + 3 - untagged);
    const code = el("Code", leaf(tagged.join("\n"), [50, 100, 160, tagged.length * 14 - 4]));
    return {
      page: structPage(1, code),
      record: { index: 1, width: 600, height: 800, items, struct: null, hasTextInk: true },
    };
  }

  it.each([
    ["running head and page number alone", 0, true],
    ["three lines of the page's body too", 3, false],
  ])("keeps the tagged page when the tree leaves out its %s: %s", (_what, untagged, kept) => {
    const { page, record } = listingPage(untagged);
    const first = buildFromStruct([page], undefined, undefined, new Map([[1, record]])).blocks[0].md;
    expect(first.startsWith("```\nopen the valve slowly")).toBe(kept);
  });
});
