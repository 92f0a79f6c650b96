import { describe, expect, it } from "vitest";
import { demoteTitleBlock } from "./title-block";
import { entry, textLine } from "./markdown-records.testkit";
import type { ClassifiedLine } from "./types";

// A title centred at x 250 on its page, author lines under it at 12 pt, then a bold section.
const title = (): ClassifiedLine => entry(textLine("The tidegauge package", 165, 120, 17), "heading");
const section = (): ClassifiedLine => entry(textLine("1 Overview", 100, 300, 14, { boldRatio: 1 }), "heading");
const name = (text: string, x: number, y = 160): ClassifiedLine => entry(textLine(text, x, y, 12), "heading");

describe("the lines under a title", () => {
  it.each<[string, () => ClassifiedLine[], string[]]>([
    ["one name centred under it", () => [name("Ada Marsh", 222)], ["Ada Marsh"]],
    // Each name stands off the title's axis; the row they make is centred on it.
    [
      "two names side by side on one row",
      () => [name("Ada Marsh", 150), name("Ben Quay", 300)],
      ["Ada Marsh", "Ben Quay"],
    ],
    ["a name set off to one side alone", () => [name("Ada Marsh", 60)], []],
    // Two rows, each off the axis: a line under another is no part of its row.
    ["names on rows of their own, off the axis", () => [name("Ada Marsh", 60), name("Ben Quay", 360, 180)], []],
  ])("reads %s", (_name, under, text) => {
    const lines = [title(), ...under(), section()];
    const demoted = demoteTitleBlock(lines, 10);
    expect([...demoted].map((l) => l.text)).toEqual(text);
    expect(lines[lines.length - 1].kind).toBe("heading");
  });
});
