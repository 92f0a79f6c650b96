import { describe, expect, it } from "vitest";
import { item } from "../layout/layout-records.testkit";
import type { Line } from "../layout/types";
import { detectFootnotes } from "./footnotes";
import { lineMarkdownTexts } from "./inline-markdown";
import { itemsLine, textLine } from "./markdown-records.testkit";

const D = 10;
const BODY = "The survey ran over two years in all regions";

/** A body line ending with a raised small mark. */
function markedLine(y: number, mark: string, pageNo: number, text = BODY): Line {
  const words = item(text, 50, y, 10);
  return itemsLine([words, item(mark, 50 + words.w + 1, y - 3, 6)], pageNo);
}

/** Body lines at the top, then note lines in small type at the bottom of the page. */
function pageLines(pageNo: number, body: Line[], notes: string[], noteTop = 700): Line[] {
  const fill = [0, 1, 2].map((k) =>
    textLine(`Plain body line number ${k} of the page.`, 50, 300 + k * 14, 10, { page: pageNo }),
  );
  const area = notes.map((t, k) => textLine(t, 50, noteTop + k * 10, 8, { page: pageNo }));
  return [...body, ...fill, ...area];
}

describe("detectFootnotes", () => {
  it("numbers notes of two pages that both start from 1 as 1 and then the next free number", () => {
    const ref1 = markedLine(100, "1", 1);
    const ref2 = markedLine(100, "1", 2);
    const lines = [...pageLines(1, [ref1], ["1 See the appendix."]), ...pageLines(2, [ref2], ["1 Counted twice."])];
    const state = detectFootnotes(lines, D);
    expect(state.footnoteDefinitions.map((f) => f.def)).toEqual(["[^1]: See the appendix.", "[^2]: Counted twice."]);
    expect(lineMarkdownTexts([ref1, ref2], state.footnoteMarks)).toEqual([`${BODY}[^1]`, `${BODY}[^2]`]);
    expect([...state.removedLines].map((l) => l.text)).toEqual(["1 See the appendix.", "1 Counted twice."]);
  });

  it("matches raised star variants with a note marked *, and a two-digit mark", () => {
    const star = markedLine(100, "∗", 1);
    const twelve = markedLine(120, "12", 1, "Another line of body text that has a mark");
    const state = detectFootnotes(pageLines(1, [star, twelve], ["* Starred note.", "12 See the appendix."]), D);
    expect(state.footnoteDefinitions.map((f) => f.def)).toEqual(["[^*]: Starred note.", "[^12]: See the appendix."]);
  });

  it("reads a note that opens in lower case right after its raised marker", () => {
    const ref = markedLine(100, "1", 1);
    const note = itemsLine([item("1", 50, 698, 6), item("http://example.org/gauges.", 53.7, 700, 8)], 1);
    const lines = [...pageLines(1, [ref], []), note];
    const state = detectFootnotes(lines, D);
    expect(state.footnoteDefinitions.map((f) => f.def)).toEqual(["[^1]: <http://example.org/gauges>."]);
  });

  // A Persian text numbers its notes in Persian digits; a note in the right-to-left script has its
  // raised marker at the line's right edge, one in Latin script at its left.
  it.each([
    ["Latin note after a Persian digit", "۴", "4", [item("۴", 50, 698, 6), item("Blank", 53.5, 700, 8)], "Blank"],
    [
      "Persian note, its marker at the right",
      "۷",
      "7",
      [item("به جای آن از این استفاده کنید.", 300, 700, 8), item("۷", 420, 698, 6)],
      "به جای آن از این استفاده کنید.",
    ],
    ["full-width digit", "１", "1", [item("１", 50, 698, 6), item("Blank", 53.5, 700, 8)], "Blank"],
  ])("reads a note numbered in another script's digits: %s", (_name, mark, label, noteItems, text) => {
    const ref = markedLine(100, mark, 1, "فاصلۀ سفید مانند حرف فاصله");
    const note = itemsLine(noteItems, 1, { text: `${mark}${text}` });
    const state = detectFootnotes([...pageLines(1, [ref], []), note], D);
    expect(state.footnoteDefinitions.map((f) => f.def)).toEqual([`[^${label}]: ${text}`]);
    expect(state.removedLines.has(note)).toBe(true);
  });

  it.each([
    ["ending an exponent", ["2", "x", "+", "3"]],
    ["inside an exponent", ["5", "x", "−", "3", "y"]],
  ])("takes no raised digit %s for a mark", (_name, exponent) => {
    const base = item("Solve the equation 3", 50, 100, 10);
    let x = 50 + base.w;
    const raised = exponent.map((t) => {
      const it = item(t, x, 97, 7);
      x += it.w;
      return it;
    });
    const line = itemsLine([base, ...raised, item("= 4 for x.", x + 3, 100, 10)], 1);
    const state = detectFootnotes(pageLines(1, [line], ["3 A note about the equation."]), D);
    expect(state.footnoteDefinitions).toEqual([]);
  });

  it("stops the notes at a listing whose line numbers sit smaller on its lines' baseline", () => {
    // The body's raised 5 is a note's mark; the listing's line 5 above the note is no note.
    const ref = markedLine(100, "5", 1);
    const listing = [620, 630].map((y, k) =>
      itemsLine([item(String(5 + k), 50, y + 2.4, 4), item(`\\gauge{${k}}`, 56, y, 6.4)], 1),
    );
    const note = textLine("5 See the appendix.", 50, 700, 8);
    const state = detectFootnotes([...pageLines(1, [ref], []), ...listing, note], D);
    expect(state.footnoteDefinitions.map((f) => f.def)).toEqual(["[^5]: See the appendix."]);
    expect(listing.some((l) => state.removedLines.has(l))).toBe(false);
  });

  it("leaves a note that no mark references in the body", () => {
    const state = detectFootnotes(pageLines(1, [textLine(BODY, 50, 100)], ["1 Nobody points here."]), D);
    expect(state.footnoteDefinitions).toEqual([]);
    expect(state.removedLines.size).toBe(0);
  });

  // A note that did not fit under its mark's page stands at the foot of the next; a mark already
  // named by a note of its own page is no other note's.
  it.each([
    ["a mark on the page before that no note of its own names", [], "[^1]: Moved over the page."],
    ["no mark left free on the page before", ["1 Its own note."], "[^1]: Its own note."],
  ])("links a note no mark of its page names to %s", (_name, ownNotes, want) => {
    const ref = markedLine(100, "1", 1);
    const lines = [...pageLines(1, [ref], ownNotes), ...pageLines(2, [], ["1 Moved over the page."])];
    const state = detectFootnotes(lines, D);
    expect(state.footnoteDefinitions.map((f) => f.def)).toEqual([want]);
    expect(lineMarkdownTexts([ref], state.footnoteMarks)).toEqual([`${BODY}[^1]`]);
  });

  // A short print: two body lines and a note, with its page number under them or with the number
  // already taken as furniture.
  it.each([
    ["under its page number", ["1"]],
    ["without its page number", []],
  ])("finds the note of a page of two body lines %s", (_name, foot) => {
    const ref = markedLine(100, "1", 1);
    const lines = [
      ref,
      textLine("Plain body line of the page.", 50, 114, 10),
      textLine("1 Measured by the gauge.", 50, 660, 8),
      ...foot.map((t) => textLine(t, 300, 690, 10)),
    ];
    expect(detectFootnotes(lines, D).footnoteDefinitions.map((f) => f.def)).toEqual(["[^1]: Measured by the gauge."]);
  });

  it("skips a page too short to hold body text and a note, and does not continue an open note past it", () => {
    const ref = markedLine(100, "1", 1);
    const p1 = pageLines(1, [ref], ["1 A note that goes on"]);
    const p2 = [
      textLine("Short page", 50, 100, 10, { page: 2 }),
      textLine("carries on here.", 50, 700, 8, { page: 2 }),
    ];
    const p3 = pageLines(3, [], ["and ends on page three."]);
    const state = detectFootnotes([...p1, ...p2, ...p3], D);
    expect(state.footnoteDefinitions.map((f) => f.def)).toEqual(["[^1]: A note that goes on"]);
  });

  it("continues an unfinished note at the top of the next page's area, joining a hyphenated word", () => {
    const ref = markedLine(100, "1", 1);
    const p1 = pageLines(1, [ref], ["1 A note with an exam-"]);
    const p2 = pageLines(
      2,
      [textLine("Next page body text, long enough.", 50, 100, 10, { page: 2 })],
      ["ple that ends here."],
    );
    const state = detectFootnotes([...p1, ...p2], D);
    expect(state.footnoteDefinitions.map((f) => f.def)).toEqual(["[^1]: A note with an example that ends here."]);
    expect(state.removedLines.has(p2[p2.length - 1])).toBe(true);
  });

  // Small type at the next page's foot that is a section of its own, not the rest of the note.
  it.each<[string, Line[]]>([
    [
      "a title in capitals over small type",
      [
        textLine("REFERENCES", 270, 690, 8, { page: 2 }),
        textLine("Auri\u00e8re, M. 1982, A&A, 109, 301", 50, 704, 8, { page: 2 }),
      ],
    ],
    [
      "small type in two columns side by side",
      [
        textLine("Auri\u00e8re, M. 1982, A&A, 109, 301", 50, 704, 8, { page: 2 }),
        textLine("Kron, G. E. 1984, PASP, 96, 198", 320, 704, 8, { page: 2 }),
      ],
    ],
  ])("leaves an unfinished note as it stands under %s on the next page", (_name, foot) => {
    const ref = markedLine(100, "5", 1);
    const p1 = pageLines(1, [ref], ["5 Patron, Alonso's Bar and Grill"]);
    const p2 = [
      ...pageLines(2, [textLine("Next page body text, long enough.", 50, 100, 10, { page: 2 })], []),
      ...foot,
    ];
    const state = detectFootnotes([...p1, ...p2], D);
    expect(state.footnoteDefinitions.map((f) => f.def)).toEqual(["[^5]: Patron, Alonso's Bar and Grill"]);
    expect(foot.some((l) => state.removedLines.has(l))).toBe(false);
  });

  it("takes a note that is a web address alone for whole, not continued by small type on the next page", () => {
    const ref = markedLine(100, "8", 1);
    const p1 = pageLines(1, [ref], ["8 http://www.example.org/"]);
    const code = textLine("\\documentclass{article}", 50, 700, 8, { page: 2 });
    const p2 = [...pageLines(2, [textLine("Next page body text, long enough.", 50, 100, 10, { page: 2 })], []), code];
    const state = detectFootnotes([...p1, ...p2], D);
    expect(state.footnoteDefinitions.map((f) => f.def)).toEqual(["[^8]: <http://www.example.org/>"]);
    expect(state.removedLines.has(code)).toBe(false);
  });

  it("finds notes at the foot of the left column beside the right column's body lines", () => {
    // Width 0.5 × size per character: the left column's lines end before 290, the right's start at
    // 320 and run down beside the notes to just above the last.
    const ref = markedLine(100, "1", 1, "The survey ran over two years");
    const ref2 = markedLine(114, "2", 1, "It was repeated in");
    const left = [0, 1, 2].map((k) => textLine(`Left column body line ${k}.`, 50, 300 + k * 14, 10));
    const right = Array.from({ length: 12 }, (_, k) =>
      textLine(`Right column line ${k} goes on`, 320, 500 + k * 12, 10),
    );
    const notes = [
      "1 A note at the column's foot",
      "that runs on.",
      "2 Another note under it,",
      "running on",
      "too.",
    ].map((t, k) => textLine(t, 50, 600 + k * 10, 8));
    const state = detectFootnotes([ref, ref2, ...left, ...right, ...notes], D);
    expect(state.footnoteDefinitions.map((f) => f.def)).toEqual([
      "[^1]: A note at the column's foot that runs on.",
      "[^2]: Another note under it, running on too.",
    ]);
    expect(right.some((l) => state.removedLines.has(l))).toBe(false);
  });

  it("takes a raised digit over a small figure for a fraction's numerator, not a mark", () => {
    // "P = ½(1 + γ)": 1 raised over 2, then the text.
    const words = item("P =", 50, 100, 10);
    const fraction = itemsLine(
      [words, item("1", 70, 97, 6), item("2", 70, 104, 6), item("(1 + γ) is a projection", 74, 100, 10)],
      1,
    );
    const lines = pageLines(1, [fraction], ["1 A real note."]);
    expect(detectFootnotes(lines, D).footnoteMarks.size).toBe(0);
  });

  it("drops a separator rule above the notes and autolinks a web address in a note", () => {
    const ref = markedLine(100, "2", 1);
    const lines = pageLines(1, [ref], ["———", "2 Data at https://example.org/data."]);
    const state = detectFootnotes(lines, D);
    expect(state.footnoteDefinitions.map((f) => f.def)).toEqual(["[^2]: Data at <https://example.org/data>."]);
    expect(state.removedLines.size).toBe(2);
  });

  it.each([
    ["a running foot in capitals", "2 FREE CULTURE INTRODUCTION 3", []],
    ["a row of a matrix", "2 0 1 0", []],
    [
      "a note opening with capitals in a script without case",
      "2TEX 也不单单是那几个大腕儿完成的。",
      ["[^2]: TEX 也不单单是那几个大腕儿完成的。"],
    ],
  ])("reads %s at the foot of the page", (_what, note, defs) => {
    const state = detectFootnotes(pageLines(1, [markedLine(100, "2", 1)], [note]), D);
    expect(state.footnoteDefinitions.map((f) => f.def)).toEqual(defs);
  });

  it("does not run a note on into the other column's lines beside it", () => {
    const ref = markedLine(100, "1", 1);
    const note = textLine("1 A note in the right column", 320, 700, 8);
    const beside = textLine("left column text beside it", 50, 710, 8);
    const under = textLine("that ends under itself.", 320, 710, 8);
    const state = detectFootnotes(pageLines(1, [ref], []).concat([note, beside, under]), D);
    expect(state.footnoteDefinitions.map((f) => f.def)).toEqual([
      "[^1]: A note in the right column that ends under itself.",
    ]);
    expect(state.removedLines.has(beside)).toBe(false);
  });
});
