import { describe, expect, it } from "vitest";
import {
  BIBLIOGRAPHY_ENTRY_RE,
  DOT_LEADER_RE,
  isAddressOnlyText,
  isAllCapsText,
  isTocContinuationText,
  isUnitNumberText,
  leaderlessTocEntry,
  LIST_MARKER_RE,
  NUMBERED_HEADING_RE,
  pageDigitsValue,
  looksLikeCitation,
  romanPageValue,
  parseTocEntries,
  TOC_LINE_RE,
} from "../shared/patterns";
import { isCentredLine } from "./heading-cues";

describe("line patterns", () => {
  it.each([
    ["B. Second option", "B."],
    ["b) second", "b)"],
    ["12. Twelfth", "12."],
    ["• item", "•"],
    ["- dash item", "-"],
    ["‧ 更换了三个漂移的探头", "‧"],
  ])("LIST_MARKER_RE takes %j with marker %j", (text, marker) => {
    expect(LIST_MARKER_RE.exec(text)?.[1]).toBe(marker);
  });

  it.each([
    ["12", 12],
    ["۱۲", 12],
    ["٣٠", 30],
    ["１０", 10],
    ["12a", undefined],
    ["12345", undefined],
  ])("pageDigitsValue reads %j as %j", (text, value) => {
    expect(pageDigitsValue(text)).toBe(value);
  });

  it.each([
    ["i", 1],
    ["iv", 4],
    ["ix", 9],
    ["xiv", 14],
    ["xlii", 42],
    ["iiii", undefined],
    ["vx", undefined],
    ["IV", undefined],
    ["", undefined],
  ])("romanPageValue reads %j as %j", (text, value) => {
    expect(romanPageValue(text)).toBe(value);
  });

  it.each([
    ["1.4.1 Standard Use-Case", true],
    ["1.4.2 A Macro to Draw Rules", true],
    ["3 Результаты", true],
    ["2 a lower-case start", false],
    ["4 A", false],
    ["1.5 million", false],
  ])("NUMBERED_HEADING_RE on %j: %j", (text, want) => {
    expect(NUMBERED_HEADING_RE.test(text)).toBe(want);
  });

  // A ballot box is how a drawn form box reads: the form's field, beside its label.
  it.each(["Bob went home", "1.5 million", "AB. no", "☐ Yes"])("LIST_MARKER_RE refuses %j", (text) => {
    expect(LIST_MARKER_RE.test(text)).toBe(false);
  });

  it.each([
    ["[12] Ørsted, H. C.", true],
    ["[3] Élan vital", true],
    ["[3] lower case", false],
  ])("BIBLIOGRAPHY_ENTRY_RE on %j is %s (upper case of any script)", (text, want) => {
    expect(BIBLIOGRAPHY_ENTRY_RE.test(text)).toBe(want);
  });

  it.each([
    ["Introduction ........ 3", true],
    ["Preface . . . . . xii", true],
    ["Results … … … 12, 14", true],
    ["The end. 3", false],
  ])("TOC_LINE_RE on %j is %s", (text, want) => {
    expect(TOC_LINE_RE.test(text)).toBe(want);
  });

  it.each([
    ["Introduction ........ 3", ["Introduction", "3"]],
    ["Preface . . . . . xii", ["Preface", "xii"]],
    ["Results … … … 12, 14", ["Results", "12, 14"]],
    ["Annex\t....\t１２", ["Annex", "１２"]],
    ["\u0645\u062b\u0627\u0644\u0647\u0627 . . . . . \u0663", ["\u0645\u062b\u0627\u0644\u0647\u0627", "\u0663"]],
    ["\u0645\u0642\u062f\u0645\u0647 ........ \u06f1\u06f4", ["\u0645\u0642\u062f\u0645\u0647", "\u06f1\u06f4"]],
    ["Annex .. 3", null],
    ["Figures ........ 3 more", null],
  ])("a row's dot leader and a contents line read %j alike", (text, parts) => {
    expect(DOT_LEADER_RE.test(text)).toBe(parts !== null);
    expect(TOC_LINE_RE.exec(text)?.slice(1, 3) ?? null).toEqual(parts);
  });

  it.each([
    ["1 Introduction 3", { title: "1 Introduction", page: "3" }],
    ["Chapter 10 Writing your own . . 98", { title: "Chapter 10 Writing your own", page: "98" }],
    // A title of one character: a CJK preface.
    ["序 iii", { title: "序", page: "iii" }],
    ["Smith, 12", undefined],
  ])("leaderlessTocEntry(%j) is %j", (text, want) => {
    expect(leaderlessTocEntry(text)).toEqual(want);
  });

  it("parses entries run together and keeps the text between them", () => {
    expect(parseTocEntries(["Contents", "Intro ..... 1 Methods ....... 4,  7", "end"])).toEqual({
      entries: [
        { title: "Contents Intro", page: "1" },
        { title: "Methods", page: "4, 7" },
      ],
      leftover: ["end"],
    });
  });

  it.each([
    ["2 Smith, J. (2019)", true],
    ["see Jones et al for more", true],
    ["2 Methods", false],
    ['He said "hello there" twice', true],
  ])("looksLikeCitation(%j) is %s", (text, want) => {
    expect(looksLikeCitation(text)).toBe(want);
  });

  it.each([
    ["12 mg/kg", true],
    ["≥ 30 %", true],
    ["25 °C – 30 °C", true],
    ["Chapter 12", false],
    ["mg", false],
    // A counter of one character is a unit; a numbered title in a script without capitals is not.
    ["4,095 人", true],
    ["5 кг", true],
    ["3.4 起動", false],
    ["3 Итоги", false],
  ])("isUnitNumberText(%j) is %s", (text, want) => {
    expect(isUnitNumberText(text)).toBe(want);
  });

  it.each([
    ["ann@example.org, bob@example.org", true],
    ["{ann, bob}@example.org", true],
    ["Write to ann@example.org for details", false],
    ["no address here", false],
  ])("isAddressOnlyText(%j) is %s", (text, want) => {
    expect(isAddressOnlyText(text)).toBe(want);
  });

  it.each([
    ["INTRODUCTION", true],
    ["ÉTUDE GÉNÉRALE", true],
    ["AB", false],
    ["Introduction", false],
    ["第一章 ABC", false],
  ])("isAllCapsText(%j) is %s", (text, want) => {
    expect(isAllCapsText(text)).toBe(want);
  });

  it.each([
    [{ x0: 200, x1: 412 }, 612, true],
    [{ x0: 50, x1: 562 }, 612, false],
    [{ x0: 100, x1: 400 }, 612, false],
    [{ x0: 200, x1: 412 }, 0, false],
  ])("isCentredLine(%j, %d) is %s", (line, w, want) => {
    expect(isCentredLine(line, w)).toBe(want);
  });

  it.each([
    ["Smith v. Jones", true],
    ["First part of a title,", true],
    ["PART ONE", true],
    ["An ordinary sentence.", false],
    ["an ordinary line", false],
  ])("isTocContinuationText(%j) is %s", (text, want) => {
    expect(isTocContinuationText(text)).toBe(want);
  });
});
