import { describe, expect, it } from "vitest";
import { extractPages } from "./extract-pages";
import {
  assembleMcidRuns,
  extractCarriers,
  normalizeStructTree,
  structRunsFromContent,
  type StructRun,
} from "./struct-tree";
import { openFixture } from "./fixtures.testkit";
import type { StructNode } from "./types";

/** A run of `str` at (x, top y) of size fs; width from the text unless given. */
function run(str: string, x: number, y: number, fs = 10, more: Partial<StructRun> = {}): StructRun {
  return { id: "m1", str, x, y, w: str.length * fs * 0.5, fs, hasEOL: false, ...more };
}

describe("assembleMcidRuns", () => {
  it.each([
    ["a gap of 3 at 10 pt is a word space", [run("abcdefghij", 100, 50), run("next", 153, 50)], "abcdefghij next"],
    ["a gap of 2 is none", [run("abcdefghij", 100, 50), run("next", 152, 50)], "abcdefghijnext"],
    ["a run 7 pt lower starts a line", [run("abcdefghij", 100, 50), run("next", 153, 57)], "abcdefghij\nnext"],
    ["a run 5 pt lower stays on the line", [run("abcdefghij", 100, 50), run("next", 153, 55)], "abcdefghij next"],
    [
      "an empty run with a line end starts a line",
      [run("one", 100, 50), run("", 0, 0, 0, { hasEOL: true }), run("two", 115, 50)],
      "one\ntwo",
    ],
    ["a run ending a line starts a line", [run("one", 100, 50, 10, { hasEOL: true }), run("two", 115, 50)], "one\ntwo"],
    ["white space at the join adds no space", [run("one ", 100, 50), run("two", 140, 50)], "one two"],
    [
      "a run drawn again a hair to the side is read once",
      [run("Blind.", 100.3, 50), run("Blind.", 100, 50), run("You", 133, 50)],
      "Blind. You",
    ],
    ["the same word further along the line stays", [run("the", 100, 50), run("the", 118, 50)], "the the"],
  ])("%s", (_name, runs, text) => {
    expect(assembleMcidRuns(runs).get("m1")?.text).toBe(text);
  });

  it.each<[string, StructRun[], true | undefined]>([
    ["all its inked runs monospaced", [run("x = 1", 50, 100, 10, { mono: true }), run(" ", 80, 100)], true],
    [
      "one of its runs in a proportional face",
      [run("set", 50, 100, 10, { mono: true }), run("it", 70, 100)],
      undefined,
    ],
  ])("marks a sequence monospaced with %s", (_name, runs, mono) => {
    expect(assembleMcidRuns(runs).get("m1")?.mono).toBe(mono);
  });

  it("measures the separator against the previous run of any id", () => {
    const texts = assembleMcidRuns([run("first", 100, 50, 10, { id: "a" }), run("second", 100, 70, 10, { id: "b" })]);
    expect(texts.get("a")?.text).toBe("first");
    expect(texts.get("b")?.text).toBe("\nsecond");
  });

  it("gives two lines a box around both and one size per line", () => {
    const t = assembleMcidRuns([run("Big title", 50, 100, 18), run("small", 50, 124, 12)]).get("m1");
    expect(t?.text).toBe("Big title\nsmall");
    expect(t?.box).toEqual([50, 100, 81, 36]);
    expect(t?.lineFs).toEqual([18, 12]);
  });

  it("gives each line the x where its ink starts and its top, a leading blank run left out", () => {
    const t = assembleMcidRuns([run("def f():", 50, 100, 10), run(" ", 50, 114, 10), run("return 1", 74, 114, 10)]).get(
      "m1",
    );
    expect(t?.text).toBe("def f():\n return 1");
    expect(t?.lineX).toEqual([50, 74]);
    expect(t?.lineY).toEqual([100, 114]);
  });

  it("takes the upper median size of a line, each character voting once", () => {
    const t = assembleMcidRuns([run("x", 50, 100, 14), run("abc", 58, 104, 10)]).get("m1");
    expect(t?.lineFs).toEqual([10]);
  });

  it("keeps a blank gap-filling run out of the box of the text after it", () => {
    const t = assembleMcidRuns([
      run("Item", 60, 50, 10, { id: "c1" }),
      { ...run(" ", 80, 50, 10, { id: "c2" }), w: 80 },
      run("Count", 170, 50, 10, { id: "c2" }),
    ]).get("c2");
    expect(t?.text).toBe(" Count");
    expect(t?.box).toEqual([170, 50, 25, 10]);
  });

  describe("a large initial beside the rest of its word", () => {
    // 30 pt "W" and 10 pt "ord" on one baseline (y + fs = 130).
    const initial = (gap: number) => [
      { ...run("W", 100, 100, 30), w: 28 },
      run(" ", 128, 120, 10, { w: 0.5 }),
      run("ord", 128 + gap, 120, 10),
    ];
    it.each([
      ["touching: the space goes", 0, "Word"],
      ["10 pt apart: the space stays", 10, "W ord"],
    ])("%s", (_name, gap, text) => {
      const t = assembleMcidRuns(initial(gap)).get("m1");
      expect(t?.text).toBe(text);
      expect(t?.lineFs).toHaveLength(1);
    });
    it("only within one marked-content sequence", () => {
      const runs = initial(0).map((r, i) => ({ ...r, id: i === 2 ? "m2" : "m1" }));
      expect(assembleMcidRuns(runs).get("m1")?.text).toBe("W ");
    });
  });
});

describe("assembleMcidRuns on right-to-left lines", () => {
  // Runs as a printer writes them: left to right as the page shows them, one per word or glyph.
  const words = (texts: string[], x0: number, y: number) => {
    let x = x0;
    return texts.map((t) => {
      const r = run(t, x, y, 10, { w: t === " " ? 3 : t.length * 5 });
      x += r.w;
      return r;
    });
  };
  it.each([
    ["a one-line paragraph read from the right", [words(["שלום", " ", "עולם"], 100, 50)], "עולם שלום"],
    [
      "a left-to-right paragraph: its flush-left last line keeps its period at the end",
      [
        words(["ג", " ", "ב", " ", "א"], 100, 50),
        words(["ה", " ", "ד", "."], 100, 64).map((r) => ({ ...r, hasEOL: false })),
      ],
      "א ב ג\nד ה.",
    ],
    [
      "a right-to-left paragraph: its flush-right last line opens with its period on the left",
      [words(["ג", " ", "ב", " ", "א"], 100, 50), words([".", "ד", " ", "ה"], 112, 64)],
      "א ב ג\nה ד.",
    ],
    ["a line ending a sentence in a left-to-right print", [words(["ב", " ", "א", "."], 100, 50)], "א ב."],
    ["shaped glyphs one per run become letters", [words(["ﺔ", "ﻴ", "ﺑ", "ﺮ", "ﻌ", "ﻟ", "ا"], 100, 50)], "العربية"],
    [
      "a blank the next glyph starts on is no word space",
      [
        [
          run("ﺎ", 100, 50, 10, { w: 4 }),
          run("ّ", 102, 50, 10, { w: 0 }),
          run(" ", 104, 50),
          run("ﺒ", 104, 50, 10, { w: 4 }),
        ],
      ],
      "بّا",
    ],
    [
      "a mark set apart from its letter joins it",
      [[run("ﻰ", 100, 50, 10, { w: 4 }), run("ٰ", 104, 50, 10, { w: 1 }), run("ﻋﻠ", 108, 50, 10, { w: 8 })]],
      "علٰى",
    ],
  ])("%s", (_name, lines, text) => {
    expect(assembleMcidRuns(lines.flat()).get("m1")?.text).toBe(text);
  });

  it("starts a line with the sequence that opens it at its right end", () => {
    // The second line is written from its left end: "b" first, then "c", which is read first.
    const texts = assembleMcidRuns([
      run("שלום", 100, 50, 10, { id: "a", w: 20 }),
      run("סוף", 100, 64, 10, { id: "b", w: 15 }),
      run(" ", 115, 64, 10, { id: "c", w: 3 }),
      run("התחלה", 118, 64, 10, { id: "c", w: 25 }),
    ]);
    expect([texts.get("c")?.text, texts.get("b")?.text]).toEqual(["\nהתחלה ", "\nסוף"]);
  });
});

describe("structRunsFromContent", () => {
  const IDENTITY = [1, 0, 0, 1, 0, 0] as const;
  const text = (str: string) => ({ str, transform: [10, 0, 0, 10, 0, 100], width: 10 });
  const begin = (tag: string, id: string | null = null) => ({ type: "beginMarkedContentProps", tag, id });
  const end = { type: "endMarkedContent" };
  it.each([
    ["outside marked content", [text("a")], [null]],
    ["in a sequence with an id", [begin("P", "p1_mc0"), text("a"), end], ["p1_mc0"]],
    [
      "in a sequence without an id inside one with an id (a ligature's ActualText span)",
      [begin("P", "p1_mc0"), text("a"), begin("Span"), text("fi"), end, text("b"), end],
      ["p1_mc0", "p1_mc0", "p1_mc0"],
    ],
    ["in an artifact inside tagged content", [begin("P", "p1_mc0"), begin("Artifact"), text("7"), end, end], [null]],
    ["in a sequence without an id outside tagged content", [begin("Span"), text("a"), end], [null]],
    [
      "in a sequence with an id inside an artifact",
      [begin("Artifact"), begin("P", "p1_mc1"), text("a"), end, begin("Span"), text("b"), end, end],
      ["p1_mc1", null],
    ],
  ])("gives text %s its id", (_name, entries, ids) => {
    expect(structRunsFromContent(entries, IDENTITY).map((r) => r.id)).toEqual(ids);
  });

  it("marks the runs of monospaced fonts", () => {
    const entries = [
      { ...text("x"), fontName: "f1" },
      { ...text("y"), fontName: "f2" },
    ];
    expect(structRunsFromContent(entries, IDENTITY, new Set(["f2"])).map((r) => r.mono)).toEqual([undefined, true]);
  });
});

describe("normalizeStructTree", () => {
  const texts = assembleMcidRuns([run("Hello", 10, 10, 10, { id: "p1_mc0" })]);

  it("fills text leaves, keeps alt text and drops object references", () => {
    const tree = {
      role: "Root",
      children: [
        { role: "P", children: [{ type: "content", id: "p1_mc0" }] },
        { role: "Figure", alt: "A chart", children: [{ type: "object", id: "12R" }] },
        { role: "Link", children: [{ type: "annotation", id: "pdfjs_internal_id_9R" }] },
        { role: "", children: [{ type: "content", id: "p1_mc7" }] },
      ],
    };
    expect(normalizeStructTree(tree, texts)).toEqual<StructNode>({
      role: "Root",
      children: [
        {
          role: "P",
          children: [
            {
              role: "#text",
              children: [],
              text: "Hello",
              box: [10, 10, 25, 10],
              lineFs: [10],
              lineX: [10],
              lineY: [10],
            },
          ],
        },
        { role: "Figure", children: [], alt: "A chart" },
        { role: "Link", children: [{ role: "annotation", children: [] }] },
        { role: "Span", children: [{ role: "#text", children: [], text: "" }] },
      ],
    });
  });

  it.each([[null], [undefined], [{ type: "object", id: "3R" }]])("gives null for %j", (node) => {
    expect(normalizeStructTree(node, texts)).toBeNull();
  });
});

describe("extractCarriers", () => {
  const carriersOf = (str: string) => extractCarriers([{ ...run(str, 40, 90), id: null }]);

  it.each([
    ["$$\\frac{a}{b}$$", [{ tex: "\\frac{a}{b}", display: true }]],
    ["costs $x$ each", []],
    ["angle $ \\alpha $ here", [{ tex: "\\alpha", display: false }]],
    ["angle $θ$", [{ tex: "θ", display: false }]],
    [
      "$$ a^2 $$ then $b_1$",
      [
        { tex: "a^2", display: true },
        { tex: "b_1", display: false },
      ],
    ],
    [
      "Flow $$\\frac{q}{A}$$ and rate $\\alpha$ per $x$ day",
      [
        { tex: "\\frac{q}{A}", display: true },
        { tex: "\\alpha", display: false },
      ],
    ],
    ["$5 and $10", []],
  ])("%s", (text, expected) => {
    expect(carriersOf(text).map(({ tex, display }) => ({ tex, display }))).toEqual(expected);
  });

  it("places a carrier at the x and baseline of the run holding its opening sign", () => {
    const runs: StructRun[] = [
      { ...run("the energy", 40, 90), id: null },
      { ...run("$E=mc^2$", 100, 88, 12), id: null },
    ];
    expect(extractCarriers(runs)).toEqual([{ tex: "E=mc^2", display: false, x: 100, y: 100 }]);
  });
});

/** Depth-first list of [role, text] with blank-free texts, for a compact view of a tree. */
function flatten(node: StructNode, out: Array<[string, string]> = []): Array<[string, string]> {
  if (node.role === "#text") {
    if ((node.text ?? "").trim() !== "") out.push(["#text", (node.text ?? "").trim()]);
  } else if (node.role !== "NonStruct") out.push([node.role, node.alt ?? ""]);
  node.children.forEach((c) => flatten(c, out));
  return out;
}

function leafOf(node: StructNode, text: string): StructNode | undefined {
  if (node.role === "#text" && node.text?.trim() === text) return node;
  for (const c of node.children) {
    const hit = leafOf(c, text);
    if (hit) return hit;
  }
  return undefined;
}

describe("tagged documents printed from HTML", () => {
  it("reads headings, paragraphs, lists, tables, figures and code with their text", async () => {
    const { pages } = await extractPages(await openFixture("tagged-report.pdf"));
    const root = pages[0].struct as StructNode;
    const flat = flatten(root);
    const roles = flat.map(([r]) => r);
    for (const role of [
      "Document",
      "H1",
      "H2",
      "H3",
      "P",
      "Strong",
      "Em",
      "L",
      "LI",
      "Lbl",
      "Table",
      "TR",
      "TH",
      "TD",
      "BlockQuote",
      "Code",
    ])
      expect(roles).toContain(role);
    expect(flat).toContainEqual(["Figure", "Map of the sampling sites"]);
    const sequence = flat.filter(([r]) => r === "#text").map(([, t]) => t);
    expect(sequence.slice(0, 3)).toEqual(["Field report", "The survey covered", "twelve sites"]);
    expect(sequence).toContain("depth = read_gauge(site)\nlog(site, depth)");
    expect(sequence).toEqual(expect.arrayContaining(["1.", "Pencil", "Site", "Depth", "North bend"]));
  });

  it("gives text leaves boxes and line sizes in page space", async () => {
    const { pages } = await extractPages(await openFixture("tagged-report.pdf"));
    const root = pages[0].struct as StructNode;
    const title = leafOf(root, "Field report");
    expect(title?.lineFs?.[0]).toBeCloseTo(24, 1);
    const [x, y, w, h] = title?.box ?? [];
    expect(x).toBeCloseTo(56.7, 0);
    expect(y).toBeGreaterThan(56);
    expect(y).toBeLessThan(90);
    expect(w).toBeGreaterThan(100);
    expect(h).toBeCloseTo(24, 1);
    const code = leafOf(root, "depth = read_gauge(site)\nlog(site, depth)");
    expect(code?.lineFs).toHaveLength(2);
    expect(code?.lineFs?.[0]).toBeCloseTo(10, 1);
    const body = leafOf(root, "The survey covered");
    const heading = leafOf(root, "Methods");
    expect((body?.box?.[1] ?? 0) < (heading?.box?.[1] ?? 0)).toBe(true);
  });

  it("finds TeX in text outside marked content and nowhere else", async () => {
    const { pages } = await extractPages(await openFixture("tagged-report.pdf"));
    expect(pages[0].carriers?.map(({ tex, display }) => ({ tex, display }))).toEqual([
      { tex: "\\frac{q}{A}", display: true },
      { tex: "\\alpha", display: false },
    ]);
    const [c] = pages[0].carriers ?? [];
    expect(c.x).toBeCloseTo(56.7, 0);
    expect(c.y).toBeGreaterThan(100);
  });

  it("leaves an untagged print without a tree or carriers", async () => {
    const { pages } = await extractPages(await openFixture("untagged-report.pdf"));
    expect(pages[0].struct).toBeNull();
    expect(pages[0]).not.toHaveProperty("carriers");
    expect(pages[0].items.length).toBeGreaterThan(10);
  });

  it("reads a tree per page of a two-page document", async () => {
    const { pages } = await extractPages(await openFixture("tagged-continued.pdf"));
    expect(pages.map((p) => flatten(p.struct as StructNode).filter(([r]) => r === "Table").length)).toEqual([1, 1]);
    expect(leafOf(pages[1].struct as StructNode, "north east")).toBeDefined();
  });
});
