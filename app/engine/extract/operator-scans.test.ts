import { readFile } from "node:fs/promises";
import { join } from "node:path";
import * as pdfjs from "pdfjs-dist/legacy/build/pdf.mjs";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { ops, type OpListBuilder } from "./op-list-builder.testkit";
import { FILL_OPS, PDF_OPS, STROKE_OPS } from "./operator-geometry";
import {
  pageHasTextInk,
  scanBgRectsFromOpList,
  scanBulletMarksFromOpList,
  scanPageOperators,
  type OperatorScanFields,
} from "./operator-scans";
import type { TextItem } from "./types";
import { item } from "./records.testkit";

const W = 595;
const H = 842;
const FLIP = [1, 0, 0, -1, 0, H] as const;

describe("operation codes", () => {
  it("match the library's", () => {
    for (const [name, code] of Object.entries(PDF_OPS)) {
      expect(pdfjs.OPS[name as keyof typeof pdfjs.OPS], name).toBe(code);
    }
    expect([...FILL_OPS].sort()).toEqual([22, 23, 24, 25, 26, 27]);
    expect([...STROKE_OPS].sort()).toEqual([20, 21, 24, 25, 26, 27]);
  });
});

describe("pageHasTextInk", () => {
  it.each([
    ["showText", PDF_OPS.showText, true],
    ["showSpacedText", PDF_OPS.showSpacedText, true],
    ["nextLineShowText", PDF_OPS.nextLineShowText, true],
    ["only drawing", PDF_OPS.fill, false],
  ])("%s", (_, fn, expected) => {
    expect(pageHasTextInk(ops().rect(0, 0, 5, 5).op(fn, [[]]))).toBe(expected);
  });
});

const bands = (b: OpListBuilder) => scanBgRectsFromOpList(b, PDF_OPS, FILL_OPS, W, H);

describe("scanBgRectsFromOpList", () => {
  it("records a wide coloured fill with its page rectangle and colour", () => {
    expect(bands(ops().rgb(204, 230, 255).rect(50, 742, 400, 20).fill())).toEqual([
      { rect: [50, 80, 400, 20], color: [204, 230, 255] },
    ]);
  });

  it.each<[string, OpListBuilder]>([
    ["under 40% of the page width", ops().rgb(200, 200, 255).rect(50, 742, 200, 20).fill()],
    ["before any colour operation", ops().rect(50, 742, 400, 20).fill()],
    ["stroked, not filled", ops().rgb(200, 200, 255).rect(50, 742, 400, 20).stroke()],
    ["of no height", ops().rgb(200, 200, 255).path(["m", 50, 700], ["l", 450, 700]).fill()],
    ["whose box is not finite (curves only)", ops().rgb(200, 200, 255).path(["c", 0, 0, 400, 0, 400, 20]).fill()],
  ])("records nothing for a fill %s", (_, b) => {
    expect(bands(b)).toEqual([]);
  });

  it("uses the path once: a second fill without a new path records nothing", () => {
    expect(bands(ops().rgb(1, 2, 3).rect(0, 0, 300, 10).fill().fill())).toHaveLength(1);
  });

  it.each([
    ["grey", PDF_OPS.setFillGray, [0.5], [128, 128, 128]],
    ["CMYK", PDF_OPS.setFillCMYKColor, [0, 0.5, 1, 0.2], [204, 102, 0]],
    ["RGB out of range", PDF_OPS.setFillRGBColor, [-3, 300.4, 127.5], [0, 255, 128]],
  ])("converts a %s colour to clamped RGB", (_, fn, args, color) => {
    expect(bands(ops().op(fn, args).rect(0, 0, 300, 10).fill())[0].color).toEqual(color);
  });

  it("follows the CTM through save and restore, keeping the colour across restore", () => {
    const b = ops()
      .save()
      .rgb(9, 9, 9)
      .transform(2, 0, 0, 2, 10, 20)
      .rect(0, 0, 150, 10)
      .fill()
      .restore()
      .rect(0, 0, 300, 10)
      .fill();
    expect(bands(b)).toEqual([
      { rect: [10, H - 40, 300, 20], color: [9, 9, 9] },
      { rect: [0, H - 10, 300, 10], color: [9, 9, 9] },
    ]);
  });
});

const bullets = (b: OpListBuilder) => scanBulletMarksFromOpList(b, PDF_OPS, FILL_OPS, W, H);

describe("scanBulletMarksFromOpList", () => {
  // a nested list's hollow mark is drawn by its outline alone
  it.each<[string, OpListBuilder]>([
    ["a small filled circle", ops().circle(60, 650, 2.5).fill()],
    ["a small circle stroked only", ops().lineWidth(0.75).circle(60, 650, 2.5).stroke()],
  ])("records %s, curve control points included, centred on it", (_, b) => {
    const [mark] = bullets(b);
    expect(mark.cx).toBeCloseTo(60);
    expect(mark.cy).toBeCloseTo(H - 650);
    expect(mark.w).toBeCloseTo(5);
    expect(mark.h).toBeCloseTo(5);
  });

  it.each<[string, OpListBuilder]>([
    ["a 20 pt circle", ops().circle(60, 650, 10).fill()],
    ["a 3 x 12 bar", ops().rect(60, 650, 3, 12).fill()],
    ["a 1 pt dot", ops().rect(60, 650, 1, 1).fill()],
    ["a stroked square", ops().rect(60, 650, 5, 5).stroke()],
    [
      "a stroked square drawn as lines",
      ops()
        .lines(
          [
            [60, 650],
            [65, 650],
            [65, 655],
            [60, 655],
          ],
          true,
        )
        .stroke(),
    ],
    ["a 20 pt circle stroked only", ops().circle(60, 650, 10).stroke()],
    ["an open arc stroked (an arrow's curve)", ops().path(["m", 60, 650], ["c", 62, 654, 64, 654, 65, 652]).stroke()],
    ["a square left of the page", ops().rect(-3, 650, 5, 5).fill()],
    ["a square over the top edge", ops().rect(60, 840, 5, 5).fill()],
  ])("records nothing for %s", (_, b) => {
    expect(bullets(b)).toEqual([]);
  });

  it("allows shapes a little past the right and bottom edges", () => {
    expect(
      bullets(
        ops()
          .rect(W - 2, -3, 5, 5)
          .fill(),
      ),
    ).toHaveLength(1);
    expect(
      bullets(
        ops()
          .rect(W + 1, 100, 5, 5)
          .fill(),
      ),
    ).toEqual([]);
  });
});

describe("scanPageOperators", () => {
  const geometry = { width: W, height: H, viewportTransform: FLIP };

  it("leaves out every empty list and answers hasTextInk false for a blank page", () => {
    expect(scanPageOperators(ops(), geometry, [])).toEqual({ hasTextInk: false });
  });

  it("tests text ink only on pages whose items hold fewer than 40 characters", () => {
    const shows = ops().text(10, 10, 10, "a");
    expect(scanPageOperators(shows, geometry, [item("x".repeat(39), 0, 0)]).hasTextInk).toBe(true);
    expect(scanPageOperators(shows, geometry, [item("x".repeat(40), 0, 0)]).hasTextInk).toBe(false);
    expect(scanPageOperators(shows, geometry, [item(`  ${"x".repeat(39)}  `, 0, 0)]).hasTextInk).toBe(true);
  });

  it("turns a drawn check box into an item beside its label", () => {
    const items = [item("Yes", 113, H - 658, 8)];
    const fields = scanPageOperators(ops().rect(100, 650, 8, 8).stroke(), geometry, items);
    expect(fields).toEqual({ hasTextInk: false });
    expect(items.map((i) => i.str)).toEqual(["Yes", "☐"]);
  });

  it("keeps the other fields when one scan fails", () => {
    // Only the band scan reads the RGB colour code.
    const codes = {
      ...PDF_OPS,
      get setFillRGBColor(): number {
        throw new Error("broken");
      },
    };
    const b = ops().rgb(1, 2, 3).rect(0, 0, 300, 1).fill();
    const fields = scanPageOperators(b, geometry, [], codes);
    expect(fields.bgRects).toBeUndefined();
    expect(fields.ruleSegs).toEqual([{ x0: 0, y0: H - 1, x1: 300, y1: H, filled: true }]);
  });
});

describe("drawing.pdf through the library", () => {
  const root = join(__dirname, "../../..");
  let doc: pdfjs.PDFDocumentProxy;
  beforeAll(async () => {
    const data = new Uint8Array(await readFile(join(root, "tests/fixtures/out/drawing.pdf")));
    doc = await pdfjs.getDocument({
      data,
      standardFontDataUrl: join(root, "node_modules/pdfjs-dist/standard_fonts/"),
      verbosity: 0,
    }).promise;
  });
  afterAll(() => doc?.destroy());

  /** The page's text items the way extraction builds them, then every scan. */
  async function scanPage(n: number): Promise<{ fields: OperatorScanFields; items: TextItem[] }> {
    const page = await doc.getPage(n);
    const vp = page.getViewport({ scale: 1 });
    const content = await page.getTextContent();
    const items: TextItem[] = [];
    for (const it of content.items) {
      if (!("str" in it) || !it.str) continue;
      const m = pdfjs.Util.transform(vp.transform, it.transform);
      const fs = Math.hypot(m[2], m[3]) || 10;
      items.push({ str: it.str, x: m[4], y: m[5] - fs, w: it.width || it.str.length * fs * 0.5, h: fs, fontSize: fs });
    }
    const opList = await page.getOperatorList();
    const fields = scanPageOperators(
      opList,
      { width: vp.width, height: vp.height, viewportTransform: vp.transform as never },
      items,
      pdfjs.OPS,
    );
    return { fields, items };
  }

  it("finds the bands, with grey turned to RGB by the library, and the one small bullet", async () => {
    const { fields } = await scanPage(1);
    expect(fields.bgRects).toEqual([
      { rect: [50, 80, 400, 20], color: [204, 230, 255] },
      { rect: [50, 312, 500, 30], color: [230, 230, 230] },
    ]);
    expect(fields.bulletMarks).toHaveLength(1);
    expect(fields.bulletMarks?.[0]).toMatchObject({ cx: 60, cy: 192 });
  });

  it("finds filled rules, stroked cell sides once each, an open rule, and a diagonal as ink", async () => {
    const { fields } = await scanPage(2);
    const segs = fields.ruleSegs ?? [];
    expect(segs.filter((s) => s.filled)).toHaveLength(6);
    const stroked = segs.filter((s) => s.strokeLine);
    expect(stroked.filter((s) => s.boxSeg)).toHaveLength(7);
    expect(stroked.filter((s) => !s.boxSeg)).toEqual([
      { x0: 50, y0: 341.75, x1: 350, y1: 342.25, filled: false, strokeLine: true },
    ]);
    expect(fields.figureInk).toEqual([{ x0: 50, y0: 392, x1: 150, y1: 442 }]);
  });

  it("marks the crossed box, adds empty boxes beside their labels and leaves the rest", async () => {
    const { items } = await scanPage(3);
    expect(items.map((i) => i.str)).toEqual(["☒", "Yes", "ab", "Big", "Wide", "Far", "Lines", "☐", "☐"]);
    const added = items.slice(-2);
    expect(added.map((i) => [i.x, i.y, i.w])).toEqual([
      [100, 183, 8],
      [100, 433, 8],
    ]);
  });

  it("records only the text a form draws away from its own box", async () => {
    const { fields } = await scanPage(4);
    expect(fields.clippedRuns).toHaveLength(1);
    expect(fields.clippedRuns?.[0].str).toBe("Hidden overflow");
    expect(fields.clippedRuns?.[0].rect.slice(0, 2)).toEqual([50, 432]);
  });

  it("places a rule that a form draws by the form's matrix", async () => {
    const { fields } = await scanPage(4);
    expect(fields.ruleSegs).toEqual([{ x0: 300, y0: 641.5, x1: 450, y1: 642, filled: true }]);
  });
});
