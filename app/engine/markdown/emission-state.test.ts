import { describe, expect, it } from "vitest";
import { item, page } from "../layout/layout-records.testkit";
import { newEmissionState, pushHardBreakPara } from "./emission-state";
import { assemblyContext, itemsLine, textLine } from "./markdown-records.testkit";

describe("pushHardBreakPara", () => {
  it("keeps a line's footnote reference, so the note's definition has a place to show", () => {
    const words = item("Letter Transliteration", 50, 100, 10);
    const mark = item("9", words.x + words.w, 97, 6);
    const header = itemsLine([words, mark], 1);
    const row = textLine("b b b", 50, 114);
    const ctx = assemblyContext([page([], { index: 1 })]);
    ctx.footnotes.footnoteMarks.set(header, new Map([[mark, "[^9]"]]));
    const state = newEmissionState();
    pushHardBreakPara(state, ctx, [header, row]);
    expect(state.blocks.map((b) => b.md)).toEqual(["Letter Transliteration[^9]  \nb b b"]);
  });
});
