import { beforeAll, describe, expect, it } from "vitest";
// @ts-ignore plain ES module without types
import { CLIPS } from "../../../tests/fixtures/gen/clips.mjs";
// @ts-ignore plain ES module without types
import { CROP_LISTINGS } from "../../../tests/fixtures/gen/crop-listings.mjs";
import { openFixture, vectorCropRequests } from "../extract/fixtures.testkit";
import { extractPages } from "../extract/extract-pages";
import type { ImageEntry, PageRecord } from "../extract/types";
import { hRule, item, page } from "../layout/layout-records.testkit";
import type { Line } from "../layout/types";
import { buildMarkdown } from "./build-markdown";
import {
  attachImageCaptions,
  collectFigureLabels,
  gridTablesOverImages,
  imagePrecedesInColumn,
  placeFigures,
  prepareFigures,
} from "./figures";
import { assemblyContext, cellsLine, stack, textLine } from "./markdown-records.testkit";
import type { AssemblyContext, AssemblyResult, FigurePreparation, MarkdownBlock } from "./types";
import { rectBottom, rectFromBox, type Rect } from "../shared/geometry";

const image = (id: string, rect: Rect): ImageEntry => ({ id, rect });
const pageWith = (images: ImageEntry[], extra: Partial<PageRecord> = {}): PageRecord => page([], { images, ...extra });
/** An image 200 x 150 pt at (100, 100): its bottom is y = 250. */
const PHOTO = image("img-p1-1", [100, 100, 200, 150]);

describe("attachImageCaptions", () => {
  it.each([
    [
      "a caption 6 pt below wins over a body line 2 pt below",
      [textLine("a plain body line", 110, 252), textLine("Figure 3: Results", 110, 256)],
      "Figure 3: Results",
      ["Figure 3: Results"],
    ],
    [
      "a caption of five lines takes three continuation lines",
      [
        textLine("Figure 1: A long caption that", 100, 256),
        textLine("runs on over a second line", 100, 268),
        textLine("and a third line", 100, 280),
        textLine("and a fourth line", 100, 292),
        textLine("and a fifth line", 100, 304),
      ],
      "Figure 1: A long caption that runs on over a second line and a third line and a fourth line",
      ["Figure 1: A long caption that", "runs on over a second line", "and a third line", "and a fourth line"],
    ],
    [
      "a caption that ends a sentence takes no continuation",
      [textLine("Fig. 2. The set-up.", 100, 256), textLine("Body text goes on here", 100, 268)],
      "Fig. 2. The set-up.",
      ["Fig. 2. The set-up."],
    ],
    [
      "a continuation in another size is left",
      [textLine("Table 4 shows", 100, 256), textLine("the costs", 100, 268, 12)],
      "Table 4 shows",
      ["Table 4 shows"],
    ],
    ["only body text below: no caption", [textLine("A paragraph under the photo", 100, 254)], undefined, []],
    ["a caption beside the image, not under it: none", [textLine("Figure 5: Elsewhere", 320, 256)], undefined, []],
    ["a caption too far below: none", [textLine("Figure 5: Far", 100, 300)], undefined, []],
  ])("%s", (_name, lines, caption, consumedTexts) => {
    const consumed = new Set<Line>();
    const captions = attachImageCaptions([pageWith([PHOTO])], lines, consumed);
    expect(captions.get(PHOTO.id)).toBe(caption);
    expect([...consumed].map((l) => l.text)).toEqual(consumedTexts);
  });
});

describe("collectFigureLabels", () => {
  const wide = "a line of running prose that spans most of the width of the page";
  it.each([
    ["a tick value inside the image vanishes", [textLine("0.5", 150, 150)], undefined, ["0.5"]],
    ["a short word inside the image becomes its label", [textLine("Encoder", 150, 150)], ["Encoder"], ["Encoder"]],
    [
      "a short line with prose right under it stays body text",
      [textLine("Encoder", 150, 150), textLine(wide, 120, 162, 10, { x1: 580 })],
      undefined,
      [],
    ],
    ["a caption-like line is no label", [textLine("Figure 1", 150, 150)], undefined, []],
    ["a large line is no label", [textLine("Encoder", 150, 150, 16)], undefined, []],
  ])("%s", (_name, lines, labels, consumedTexts) => {
    const consumed = new Set<Line>();
    const found = collectFigureLabels([pageWith([PHOTO])], lines, consumed, 10);
    expect(found.get(PHOTO.id)?.map((l) => l.text)).toEqual(labels);
    expect([...consumed].map((l) => l.text)).toEqual(consumedTexts);
  });

  // Lines inside PHOTO (x 100..300, y 100..250) at 13 pt steps unless said otherwise.
  const mono = (text: string, y: number) => textLine(text, 110, y, 10, { monoRatio: 1 });
  const row = (cells: [string, number][], y: number) => cellsLine(cells, y);
  it.each([
    [
      "a paragraph under a heading set apart in a title band stays text",
      [
        textLine("Season summary", 110, 104, 12),
        ...stack(["Twelve sites sampled", "from March to", "October in all."], 110, 140, 13),
      ],
      undefined,
      [],
    ],
    [
      "a code listing stays text, its numbers too",
      [mono("sampler:", 110), mono("retries: 3", 123), mono("120", 136)],
      undefined,
      [],
    ],
    [
      "two short lines in a monospaced font stay labels",
      [mono("standard", 110), mono("compact", 123)],
      ["standard", "compact"],
      ["standard", "compact"],
    ],
    [
      "the rows of a table stay text, rows of numbers too",
      [
        row(
          [
            ["Site", 110],
            ["Depth", 200],
          ],
          110,
        ),
        row(
          [
            ["North", 110],
            ["2.4", 200],
          ],
          123,
        ),
        row(
          [
            ["12", 110],
            ["1.1", 200],
          ],
          136,
        ),
      ],
      undefined,
      [],
    ],
    [
      "a bullet list and a numbered list stay text",
      [
        ...stack(["• Water sampler", "• Field notebook", "• Cooler box"], 110, 110, 13),
        ...stack(["1. Collect", "2. Label", "3. Seal"], 110, 160, 13),
      ],
      undefined,
      [],
    ],
    [
      "tick values stacked up an axis still vanish",
      stack(["30", "20", "10", "0"], 110, 110, 12),
      undefined,
      ["30", "20", "10", "0"],
    ],
    [
      "an axis title over stacked tick values stays a label; the ticks vanish",
      [textLine("Units", 110, 104), ...stack(["30", "20", "10"], 110, 118, 12)],
      ["Units"],
      ["Units", "30", "20", "10"],
    ],
    [
      "two short labels one under the other stay labels",
      stack(["Encoder", "Decoder"], 150, 150, 13),
      ["Encoder", "Decoder"],
      ["Encoder", "Decoder"],
    ],
    [
      "result lines of mostly digits stay text: a relation is no tick value",
      [mono("Z_1 = 0.9999999999...", 110), mono("Z_2 = 2.0000000000...", 123), mono("Z_3 = 2.9999999999...", 136)],
      undefined,
      [],
    ],
    [
      "a lone relation inside a chart is a label, not a tick that vanishes",
      [textLine("R2 = 0.93", 150, 150)],
      ["R2 = 0.93"],
      ["R2 = 0.93"],
    ],
    [
      "a listing whose lines are one blank line apart stays text",
      [mono("import graph;", 110), mono("size(250,200);", 132), mono("draw(graph(exp),red);", 154)],
      undefined,
      [],
    ],
    [
      "short labels one blank line apart, not on one left edge, stay labels",
      [textLine("Prove", 120, 110), textLine("Sherlock", 140, 132), textLine("Yes", 160, 154)],
      ["Prove", "Sherlock", "Yes"],
      ["Prove", "Sherlock", "Yes"],
    ],
    [
      "a comment mark set left of a listing's lines, between two of them, stays text",
      [
        mono("\\poldef f(x);", 110),
        textLine("%", 101, 123, 10, { monoRatio: 1 }),
        ...stack(["\\PolToSturm{f}{f}", "\\PolPrint{f}"], 110, 136, 13, 10).map((l) => ({ ...l, monoRatio: 1 })),
      ],
      undefined,
      [],
    ],
    [
      "a short line among a listing's rows that stacks with neither neighbour stays text",
      [
        mono("alpha = beta + gamma;", 110),
        mono("x;", 123),
        mono("y;", 136),
        mono("z;", 149),
        textLine("end", 180, 142, 10, { monoRatio: 1 }),
      ],
      undefined,
      [],
    ],
  ])("%s", (_name, lines, labels, consumedTexts) => {
    const consumed = new Set<Line>();
    const found = collectFigureLabels([pageWith([PHOTO])], lines, consumed, 10);
    expect(found.get(PHOTO.id)?.map((l) => l.text)).toEqual(labels);
    expect([...consumed].map((l) => l.text).sort()).toEqual([...consumedTexts].sort());
  });

  it("gives an image covering more than half the page no labels", () => {
    const consumed = new Set<Line>();
    const big = image("img-p1-1", [0, 0, 612, 500]);
    expect(collectFigureLabels([pageWith([big])], [textLine("Encoder", 150, 150)], consumed, 10).size).toBe(0);
  });
});

describe("gridTablesOverImages", () => {
  // A 2 x 2 table ruled over a scanned image of the same place.
  const rules = [
    ...[100, 130, 160].map((y) => hRule(y, 100, 300)),
    ...[100, 200, 300].map((x) => ({ x0: x - 0.25, y0: 100, x1: x + 0.25, y1: 160, filled: true })),
  ];
  const cells = [item("Name", 110, 110), item("Age", 210, 110), item("Ann", 110, 140), item("42", 210, 140)];
  const scan = image("img-p1-1", [98, 98, 204, 64]);

  it.each([
    ["a grid over a scanned table becomes a table and hides the image", [scan], 1, ["img-p1-1"]],
    ["a grid beside a small image is left alone", [image("img-p1-1", [400, 100, 50, 50])], 0, []],
  ])("%s", (_name, images, tables, suppressed) => {
    const p = page(cells, { images, ruleSegs: rules });
    const consumed = new Set<Line>();
    const inside = textLine("Name Age", 110, 110);
    const result = gridTablesOverImages([p], [inside], consumed);
    expect(result.gridTables).toHaveLength(tables);
    expect([...result.suppressed]).toEqual(suppressed);
    expect(consumed.has(inside)).toBe(tables === 1);
    if (tables) {
      expect(result.gridTables[0]).toMatchObject({ type: "table", page: 1, rect: [100, 100, 200, 60] });
      expect(result.gridTables[0].md).toContain("Ann");
    }
  });
});

describe("imagePrecedesInColumn", () => {
  const gutter = { x: 300, bandW: 10 };
  it.each([
    ["a left-column image before a right-column block above it", [50, 400, 200, 100], [320, 100, 200, 20], true],
    ["a right-column image after a left-column block below it", [320, 100, 200, 100], [50, 500, 200, 20], false],
    ["same column: the higher one first", [50, 100, 200, 100], [50, 300, 200, 20], true],
    ["same column, image lower", [50, 400, 200, 100], [50, 300, 200, 20], false],
    ["an image straddling the gutter", [200, 100, 200, 100], [50, 300, 200, 20], null],
    ["an image without width", [50, 100, 0, 100], [50, 300, 200, 20], null],
  ])("%s", (_name, img, block, expected) => {
    expect(imagePrecedesInColumn(img as Rect, block as Rect, gutter)).toBe(expected);
  });
});

const contextOf = (pages: PageRecord[], allLines: Line[] = []): AssemblyContext => ({
  ...assemblyContext(pages),
  allLines,
});

const para = (md: string, pageNo: number, rect: Rect): MarkdownBlock => ({
  type: "para",
  md,
  page: pageNo,
  rect,
  lineStart: 0,
});
/** A page of two columns of text (gutter near x = 240), holding the given images. */
const twoColumnPage = (images: ImageEntry[]): PageRecord =>
  page(
    Array.from({ length: 60 }, (_, row) =>
      [60, 330].map((x) => item("word word word word", x, 40 + row * 12, 10)),
    ).flat(),
    { images },
  );
const COLUMN_BLOCKS = [
  para("left top", 1, [60, 50, 200, 200]),
  para("left low", 1, [60, 450, 200, 200]),
  para("right top", 1, [330, 50, 200, 40]),
  para("right low", 1, [330, 250, 200, 200]),
];
const noPrep = (extra: Partial<FigurePreparation> = {}): FigurePreparation => ({
  consumedLines: new Set(),
  captions: new Map(),
  labels: new Map(),
  suppressed: new Set(),
  gridTables: [],
  ...extra,
});

describe("placeFigures", () => {
  const order = (blocks: MarkdownBlock[]) => blocks.map((b) => (b.type === "image" ? `${b.assetId} ${b.md}` : b.md));

  it.each([
    [
      "an image between the paragraphs above and below it",
      [pageWith([PHOTO])],
      [para("above", 1, [100, 50, 400, 20]), para("below", 1, [100, 300, 400, 20])],
      ["above", "img-p1-1 ![image-1](images/image-1.png)", "below"],
    ],
    [
      "an image on a page without text comes before the first block of a later page",
      [pageWith([PHOTO]), page([], { index: 2 })],
      [para("later", 2, [100, 50, 400, 20])],
      ["img-p1-1 ![image-1](images/image-1.png)", "later"],
    ],
    [
      "an image after the last block follows it",
      [pageWith([PHOTO])],
      [para("first", 1, [100, 20, 400, 20])],
      ["first", "img-p1-1 ![image-1](images/image-1.png)"],
    ],
    [
      "images side by side read left to right and are numbered so",
      [pageWith([image("img-p1-2", [320, 100, 200, 150]), image("img-p1-1", [100, 110, 200, 150])])],
      [para("below", 1, [100, 300, 400, 20])],
      ["img-p1-1 ![image-1](images/image-1.png)", "img-p1-2 ![image-2](images/image-2.png)", "below"],
    ],
    [
      "an inset figure waits for the block its bottom clears",
      [pageWith([image("img-p1-1", [300, 40, 150, 100])])],
      [para("beside", 1, [100, 60, 400, 40]), para("under", 1, [100, 150, 400, 20])],
      ["beside", "img-p1-1 ![image-1](images/image-1.png)", "under"],
    ],
    [
      "on a two-column page each image waits in its own column for the block below it",
      [twoColumnPage([image("img-p1-1", [60, 300, 150, 100]), image("img-p1-2", [330, 100, 150, 100])])],
      COLUMN_BLOCKS,
      [
        "left top",
        "img-p1-1 ![image-1](images/image-1.png)",
        "left low",
        "right top",
        "img-p1-2 ![image-2](images/image-2.png)",
        "right low",
      ],
    ],
    [
      "a left-column image below the column's last block comes before the right column",
      [twoColumnPage([image("img-p1-1", [60, 700, 150, 60])])],
      COLUMN_BLOCKS,
      ["left top", "left low", "img-p1-1 ![image-1](images/image-1.png)", "right top", "right low"],
    ],
  ])("%s", (_name, pages, blocks, expected) => {
    expect(order(placeFigures(blocks, noPrep(), contextOf(pages)))).toEqual(expected);
  });

  it("writes the caption and labels into the alt text without brackets", () => {
    const prep = noPrep({
      captions: new Map([["img-p1-1", "Figure 1: Loss [log scale]"]]),
      labels: new Map([["img-p1-1", [textLine("Epoch", 150, 200), textLine("Loss", 120, 150)]]]),
    });
    const [img] = placeFigures([], prep, contextOf([pageWith([PHOTO])]));
    expect(img).toMatchObject({
      md: "![Figure 1: Loss log scale Loss Epoch](images/image-1.png)",
      caption: "Figure 1: Loss [log scale]",
      figureLabels: "Loss Epoch",
      assetPath: "images/image-1.png",
    });
  });

  it.each([
    ["an image 50 pt wide against 500 pt of text is clamped to 0.15", [100, 100, 50, 50], 0.15],
    ["an image wider than the text gets 1", [20, 100, 560, 50], 1],
    ["an image half the text's width gets 0.5", [100, 100, 250, 50], 0.5],
  ])("width ratio: %s", (_name, rect, ratio) => {
    const lines = [textLine("x".repeat(100), 50, 300, 10)];
    const ctx = contextOf([pageWith([image("img-p1-1", rect as Rect)])], lines);
    const [img] = placeFigures([], noPrep(), ctx);
    expect(img.widthRatio).toBeCloseTo(ratio, 9);
    expect(ctx.stats.images).toBe(1);
  });

  it("places grid tables and leaves covered images out", () => {
    const table: MarkdownBlock = {
      type: "table",
      md: "| a |\n| --- |",
      page: 1,
      rect: [100, 100, 200, 150],
      lineStart: 0,
    };
    const placed = placeFigures(
      [para("after", 1, [100, 300, 400, 20])],
      noPrep({ suppressed: new Set(["img-p1-1"]), gridTables: [table] }),
      contextOf([pageWith([PHOTO])]),
    );
    expect(placed.map((b) => b.type)).toEqual(["table", "para"]);
  });
});

describe("figures through buildMarkdown", () => {
  it("gives an image its caption, takes the caption and tick labels out of the body and numbers it", () => {
    const items = [
      item("Text above the figure.", 72, 60),
      item("0.5", 150, 150),
      item("Figure 1: Growth of [the] sample.", 100, 256),
      item("Text below the figure.", 72, 300),
    ];
    const result = buildMarkdown([
      page(items, { images: [{ ...PHOTO, data: new Uint8Array([1]), mime: "image/png" }] }),
    ]);
    expect(result.markdown).toBe(
      [
        "Text above the figure.",
        "![Figure 1: Growth of the sample.](images/image-1.png)",
        "*Figure 1: Growth of [the] sample.*",
        "Text below the figure.",
      ].join("\n\n"),
    );
    expect(result.stats.images).toBe(1);
  });

  describe("over clips.pdf, its drawings cut as pictures", () => {
    const { report, shaded, listing, chart } = CLIPS;
    /** The rect grown by a crop's 6 pt pad. */
    const padded = ([x, y, w, h]: Rect): Rect => [x - 6, y - 6, w + 12, h + 12];
    // The report's picture is the one its page clip gave before clips were told from drawings,
    // trimmed to the ink of its upper half.
    const crops: Record<number, Rect> = {
      [report.page]: [50, 84, 290, 260],
      [shaded.page]: padded(shaded.box),
      [listing.page]: padded(listing.box),
      [chart.page]: [90, 250, 246, 156],
    };
    let result: AssemblyResult;
    beforeAll(async () => {
      const doc = await openFixture(CLIPS.file);
      try {
        const { pages } = await extractPages(doc, doc.numPages, {});
        for (const p of pages) p.images = [{ id: `vec-p${p.index}-1`, rect: crops[p.index] }];
        result = buildMarkdown(pages);
      } finally {
        await doc.destroy();
      }
    });
    /** The text blocks of a page (all pages without one), ordered items with their numbers, one space for every run of white space. */
    const body = (pageNo?: number) =>
      result.blocks
        .filter((b) => b.type !== "image" && (pageNo === undefined || b.page === pageNo))
        .map((b) => (b.marker === undefined ? b.md : `${b.marker} ${b.md}`))
        .join(" ")
        .replace(/\s+/g, " ");

    it.each([
      ["the report's table rows", report.table.map((r: string[]) => r.join(" | "))],
      ["the report's bullet list", report.bullets],
      ["the report's numbered list", report.numbered],
      ["the shaded box's heading and paragraph", [shaded.heading, ...shaded.lines]],
      ["the listing's code", listing.lines.map((l: string) => l.trim())],
    ])("keeps %s in the body", (_name, texts) => {
      for (const t of texts) expect(body()).toContain(t);
    });

    it("still leaves nothing of the chart in the body and gives its title to the alt text", () => {
      const figure = result.blocks.find((b) => b.type === "image" && b.page === chart.page);
      expect(figure?.md).toBe(`![${chart.caption} ${chart.title}](images/image-4.png)`);
      expect(body(chart.page)).toBe("");
    });
  });

  describe("over crop-listings.pdf, shaded listings cut as pictures as the vector step asks", () => {
    const { results, groups, printed } = CROP_LISTINGS;
    let result: AssemblyResult;
    let crops: Map<number, Rect>;
    beforeAll(async () => {
      const doc = await openFixture(CROP_LISTINGS.file);
      try {
        crops = new Map();
        for (let n = 1; n <= doc.numPages; n++) {
          const [request] = await vectorCropRequests(doc, n);
          if (request) crops.set(n, rectFromBox(request.rect));
        }
        const { pages } = await extractPages(doc, doc.numPages, {});
        for (const p of pages) {
          const rect = crops.get(p.index);
          if (rect) p.images = [{ id: `vec-p${p.index}-1`, rect }];
        }
        result = buildMarkdown(pages);
      } finally {
        await doc.destroy();
      }
    });
    const body = (pageNo: number) =>
      result.blocks
        .filter((b) => b.type !== "image" && b.page === pageNo)
        .map((b) => b.md)
        .join("\n");

    it.each([
      ["result lines of mostly digits", results.page, results.lines.map((l: { text: string }) => l.text)],
      [
        "code lines one blank line apart and the comment mark set left of them",
        groups.page,
        groups.lines.map((l: { text: string }) => l.text),
      ],
      ["the result lines printed under a listing", printed.page, printed.results],
    ])("keeps %s in the body", (_name, pageNo, texts) => {
      expect(crops.has(pageNo)).toBe(true);
      for (const t of texts) expect(body(pageNo)).toContain(t);
    });

    it("leaves the result lines under a listing out of its picture", () => {
      expect(rectBottom(crops.get(printed.page) as Rect)).toBeLessThan(printed.resultsTop);
    });
  });

  it("prepares nothing for pages without images", () => {
    const prep = prepareFigures([page([item("Figure 1: x", 10, 10)])], [textLine("Figure 1: x", 10, 10)], 10);
    expect([prep.consumedLines.size, prep.captions.size, prep.gridTables.length]).toEqual([0, 0, 0]);
  });
});
