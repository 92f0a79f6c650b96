import { describe, expect, it } from "vitest";
import { badgeFor } from "./ocr-badge";
import { barPercent, ocrReadingText } from "./ocr-strip";
import { resultOf } from "../review/results.testkit";

function scanned(pending: number[], read: number[] | null, level: "easy" | "medium" | "hard" = "easy") {
  const result = resultOf({ difficulty: { level, needsOcrPages: pending } });
  if (read) result.stats.ocrPages = read;
  return result;
}

describe("badgeFor", () => {
  it.each([
    [
      "every scanned page read",
      scanned([], [1, 2]),
      "is-ok",
      "Scanned text unlocked",
      "OCR recovered text from scanned pages on your device.",
    ],
    [
      "two pages left after a pass",
      scanned([3, 7], [5]),
      "is-warn",
      "2 pages kept as images",
      "Pages 3, 7 are image-only and couldn't be read — the rest converted fine.",
    ],
    [
      "one page left after a pass",
      scanned([4], [1, 2]),
      "is-warn",
      "1 page kept as image",
      "Page 4 is image-only and couldn't be read — the rest converted fine.",
    ],
    [
      "pages waiting for a pass",
      scanned([1], null),
      "is-neutral",
      "Scanned",
      "This looks like a scanned PDF — text extraction is limited. We show what we could read; we don't fake the rest.",
    ],
    ["a hard document with nothing to read", scanned([], null, "hard"), "is-neutral", "Scanned", expect.any(String)],
    ["an empty read list", scanned([2], [], "medium"), "is-neutral", "Scanned", expect.any(String)],
  ])("%s: %s %j", (_, result, kind, label, title) => {
    expect(badgeFor(result)).toEqual({ kind, label, title });
  });

  it("shows nothing for a plain text document, nor when the lists are missing", () => {
    expect(badgeFor(resultOf())).toBeNull();
    const bare = resultOf();
    delete (bare.difficulty as { needsOcrPages?: number[] }).needsOcrPages;
    expect(badgeFor(bare)).toBeNull();
  });
});

describe("OCR strip texts", () => {
  it.each([
    [1, 5, "Reading scanned text... 1/5"],
    [5, 5, "Reading scanned text... 5/5"],
    [1, 1, "Reading scanned text..."],
    [undefined, undefined, "Reading scanned text..."],
    [0, 3, "Reading scanned text... 1/3"],
    [2, 0, "Reading scanned text..."],
  ])("page %j of %j reads %j", (page, total, text) => {
    expect(ocrReadingText(page, total)).toBe(text);
  });

  it.each([
    [0, 2],
    [0.004, 2],
    [0.06, 6],
    [0.555, 56],
    [1, 100],
    [1.7, 100],
  ])("a fraction of %d fills %d %%", (fraction, percent) => {
    expect(barPercent(fraction)).toBe(percent);
  });
});
