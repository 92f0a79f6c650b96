import { describe, expect, it } from "vitest";
import type { TextItem } from "../extract/types";
import { item, page } from "./layout-records.testkit";
import {
  detectDocMatrixColumns,
  impactMatrixLines,
  isKeyValueSheet,
  isMatrixCode,
  isStrictMatrixCode,
  keyValueSheetLines,
  matrixRowLine,
  pageMatrixColumns,
  type MatrixColumns,
} from "./special-sheets";

/** One item per word, 10 pt, a 3 pt space between words. */
function words(text: string, x: number, y: number): TextItem[] {
  const out: TextItem[] = [];
  for (const w of text.split(" ")) {
    const it = item(w, x, y);
    out.push(it);
    x += it.w + 3;
  }
  return out;
}

/** A sheet row: its text at 50 and its codes at 400 and 480 (an empty or missing code is left out). */
type SheetRow = [string, (string | undefined)?, (string | undefined)?];

function sheet(rows: SheetRow[], textX = 50, codeXs = [400, 480]): TextItem[] {
  return rows.flatMap(([text, ...codes], r) => {
    const y = 100 + r * 14;
    const out = text ? words(text, textX, y) : [];
    codes.forEach((c, k) => {
      if (c) out.push(item(c, codeXs[k], y));
    });
    return out;
  });
}

const matrixRows: SheetRow[] = [
  ["Environmental issue", "Before", "After"],
  ["Air quality impacts from traffic", "LTS", "LTS"],
  ["and construction dust"],
  ["NOISE AND VIBRATION"],
  ["Noise from the new road", "SU", "LTS"],
  ["Water quality of nearby rivers", "SU", "LTS"],
  ["Traffic on local roads", "LTS", "S"],
  ["Visual impact on the area", "NI", "NI"],
  ["Cultural heritage sites", "LTS", "N/A"],
  [""],
  ["A closing remark about the whole table"],
];

describe("impact codes", () => {
  it.each([
    ["LTS", true, true],
    [" less than significant ", true, true],
    ["Significant and Unavoidable", true, true],
    ["S", true, false],
    ["No Impact.", true, false],
    ["Impact", false, false],
  ])("%j: code %s, strict %s", (text, code, strict) => {
    expect(isMatrixCode(text)).toBe(code);
    expect(isStrictMatrixCode(text)).toBe(strict);
  });
});

describe("pageMatrixColumns", () => {
  it("finds two code columns beside a text column", () => {
    const cols = pageMatrixColumns(sheet(matrixRows), 612);
    expect(cols?.codeColXs).toEqual([400, 480]);
  });

  it.each<[string, SheetRow[], number]>([
    ["only bare S codes", matrixRows.map(([t, a, b]) => [t, a && "S", b && "S"]), 50],
    ["codes less than three font sizes after the text", matrixRows, 270],
    [
      "a text column narrower than 18% of the page",
      matrixRows.map(([t, a, b]) => [t && t.split(" ")[0] + " and", a, b]),
      50,
    ],
  ])("gives none for %s", (_name, rows, textX) => expect(pageMatrixColumns(sheet(rows, textX), 612)).toBeNull());
});

describe("impactMatrixLines", () => {
  it("builds the header, the matrix rows with their wrapped text, a section row and plain lines", () => {
    const items = sheet(matrixRows);
    const lines = impactMatrixLines(page(items, { index: 3 }), items, null)!;
    expect(lines.map((l) => [l.text, l.matrixRow ?? false, l.cells.length])).toEqual([
      ["Environmental issue\tBefore\tAfter", true, 3],
      ["Air quality impacts from traffic and construction dust\tLTS\tLTS", true, 3],
      ["NOISE AND VIBRATION", true, 1],
      ["Noise from the new road\tSU\tLTS", true, 3],
      ["Water quality of nearby rivers\tSU\tLTS", true, 3],
      ["Traffic on local roads\tLTS\tS", true, 3],
      ["Visual impact on the area\tNI\tNI", true, 3],
      ["Cultural heritage sites\tLTS\tN/A", true, 3],
      ["A closing remark about the whole table", false, 1],
    ]);
    expect(lines.every((l) => l.page === 3)).toBe(true);
    expect(lines[1].cells.map((c) => [c.x0, c.x1])).toEqual([
      [50, 400],
      [400, 480],
      [480, 495],
    ]);
    expect(lines[1].items).toHaveLength(10);
  });

  it("keeps a section title above the column header a plain line", () => {
    const rows: SheetRow[] = [["IMPACT SUMMARY"], ...matrixRows];
    const lines = impactMatrixLines(page(sheet(rows)), sheet(rows), null)!;
    expect(lines[0].text).toBe("IMPACT SUMMARY");
    expect(lines[0].matrixRow).toBeUndefined();
  });

  it("leaves a column header of five rows as plain lines", () => {
    const head: SheetRow[] = [
      ["Environmental", "Before"],
      ["issue of the", "mitig-"],
      ["project and", "ation"],
      ["its area as", "level"],
      ["a whole", "shown"],
    ];
    const rows = [...head, ...matrixRows.slice(1)];
    const lines = impactMatrixLines(page(sheet(rows)), sheet(rows), null)!;
    expect(lines.slice(0, 5).map((l) => l.matrixRow ?? false)).toEqual([false, false, false, false, false]);
    expect(lines[0].text).toBe("Environmental Before");
  });

  it("gives a note in an empty code column as that cell's text and keeps a note beside a code", () => {
    const rows = [...matrixRows];
    rows[4] = ["Noise from the new road", "LTS", ""];
    const items = sheet(rows).concat(item("see text", 480, 156), item("if mitigated", 425, 170));
    const lines = impactMatrixLines(page(items), items, null)!;
    expect(lines.find((l) => l.text.startsWith("Noise"))?.cells.map((c) => c.text)).toEqual([
      "Noise from the new road",
      "LTS",
      "see text",
    ]);
    expect(lines.find((l) => l.text.startsWith("Water"))?.cells.map((c) => c.text)).toEqual([
      "Water quality of nearby rivers",
      "SU if mitigated",
      "LTS",
    ]);
  });

  describe("with document columns", () => {
    const doc: MatrixColumns = { textRight: 200, codeColXs: [400, 480] };
    // Rows 24 pt apart, so that no row continues the one above.
    const prose = Array.from({ length: 10 }, (_, r) => words("Plain words in a row", 50, 100 + r * 24)).flat();

    it("lays out a page without codes normally", () => {
      expect(impactMatrixLines(page(prose), prose, doc)).toBeNull();
    });

    it("takes a page with a single S code as a matrix sheet", () => {
      const items = [...prose, item("S", 405, 148)];
      const lines = impactMatrixLines(page(items), items, doc)!;
      expect(lines).toHaveLength(10);
      expect(lines.filter((l) => l.matrixRow).map((l) => l.text)).toEqual(["Plain words in a row\tS"]);
    });
  });
});

describe("matrixRowLine", () => {
  it("gives no line without items", () => {
    expect(matrixRowLine([], [[], []], [400, 480], 1)).toBeNull();
  });
});

describe("detectDocMatrixColumns", () => {
  const p = (index: number) => page(sheet(matrixRows), { index });
  it("agrees on the code columns of two matrix pages", () => {
    expect(detectDocMatrixColumns([p(1), p(2), page([item("Title", 50, 50)], { index: 3 })])?.codeColXs).toEqual([
      400, 480,
    ]);
  });
  it("needs two matrix pages", () => {
    expect(detectDocMatrixColumns([p(1)])).toBeNull();
  });
});

/** Label rows: a key at 50, its value at 120 (none when the value is ""), or a bare text row at 120. */
function labels(rows: Array<[string, string] | string>): TextItem[] {
  return rows.flatMap((row, r) => {
    const y = 100 + r * 14;
    if (typeof row === "string") return [item(row, 120, y)];
    const [key, value] = row;
    return value ? [item(key, 50, y), item(value, 120, y)] : [item(key, 50, y)];
  });
}

const labelRows: Array<[string, string] | string> = [
  ["【Name】", "Taro Yamada"],
  ["【Address】", "1-2-3 Chiyoda"],
  "Tokyo, Japan",
  ["【Phone】", "03-1234-5678"],
  ["【Mail】", "taro@example.jp"],
  ["【Note】", "Call ahead"],
];

describe("isKeyValueSheet", () => {
  it.each<[string, Array<[string, string] | string>, boolean]>([
    ["five key rows beside aligned values", labelRows, true],
    ["four key rows", [...labelRows.slice(0, 5), "more text", "and more"], false],
    ["a key after leading white space", labelRows.map((r, i) => (i === 3 ? ["  【Phone】", "03"] : r)), true],
  ])("%s", (_name, rows, want) => expect(isKeyValueSheet(labels(rows))).toBe(want));

  it("needs the keys at one x", () => {
    const items = labels(labelRows).map((it) => (it.str === "【Phone】" ? { ...it, x: 70 } : it));
    expect(isKeyValueSheet(items)).toBe(false);
  });
});

describe("keyValueSheetLines", () => {
  it("gives key and value cells and joins a wrapped value with <br>", () => {
    const items = labels(labelRows);
    const lines = keyValueSheetLines(page(items), items);
    expect(lines.map((l) => l.text)).toEqual([
      "【Name】 Taro Yamada",
      "【Address】 1-2-3 Chiyoda Tokyo, Japan",
      "【Phone】 03-1234-5678",
      "【Mail】 taro@example.jp",
      "【Note】 Call ahead",
    ]);
    expect(lines[1].cells.map((c) => c.text)).toEqual(["【Address】", "1-2-3 Chiyoda<br>Tokyo, Japan"]);
    expect(lines[1].yBot).toBe(138);
    expect(lines.every((l) => l.matrixRow)).toBe(true);
  });

  it("emits a key without value as a plain line that closes the open key", () => {
    const items = labels([["【Name】", "Taro"], ["【Empty】", ""], "stray text"]);
    const lines = keyValueSheetLines(page(items), items);
    expect(lines.map((l) => [l.text, l.matrixRow ?? false])).toEqual([
      ["【Name】 Taro", true],
      ["【Empty】", false],
      ["stray text", false],
    ]);
  });
});
