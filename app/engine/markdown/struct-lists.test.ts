import { describe, expect, it } from "vitest";
import type { StructNode } from "../extract/types";
import { el, leaf } from "./struct.testkit";
import { detachMisparentedListItems, renderList } from "./struct-lists";

const item = (label: string | null, text: string, ...more: StructNode[]) =>
  el("LI", ...(label === null ? [] : [el("Lbl", leaf(label))]), el("LBody", leaf(text), ...more));

describe("renderList", () => {
  it.each([
    ["letters count from 1", ["a)", "b)"], ["1. First", "2. Second"]],
    ["roman numerals count", ["iv.", "v."], ["1. First", "2. Second"]],
    ["bullets become hyphens", ["•", "•"], ["- First", "- Second"]],
    ["empty labels become hyphens", ["", ""], ["- First", "- Second"]],
    [
      "a description list's terms stay the items' first words",
      ["ducks", "marmots"],
      ["- ducks First", "- marmots Second"],
    ],
    ["a bracketed label stays", ["(a)", "(b)"], ["- (a) First", "- (b) Second"]],
  ])("%s", (_name, labels, lines) => {
    expect(renderList(el("L", item(labels[0], "First"), item(labels[1], "Second")))).toEqual(lines);
  });

  it("indents nested lists by four spaces per level", () => {
    const inner = el("L", item("1.", "Deep", el("L", item("•", "Deeper"))));
    expect(renderList(el("L", item("•", "Top", inner), item("•", "Next")))).toEqual([
      "- Top",
      "    1. Deep",
      "        - Deeper",
      "- Next",
    ]);
  });

  it.each([
    ["a number before a digit is no marker", "1.5 kg of flour", "- 1.5 kg of flour"],
    ["a marker written into the text goes", "• Salt", "- Salt"],
    ["a text that is only a marker stays", "b)", "- b)"],
  ])("%s", (_name, text, line) => {
    expect(renderList(el("L", item(null, text)))).toEqual([line]);
  });

  it("reads a label written as the body's first word on the first line", () => {
    const body = el(
      "LBody",
      el("Span", leaf("(a)", [50, 100, 12, 10])),
      el("Span", leaf("Apples and pears", [66, 100, 80, 10])),
    );
    expect(renderList(el("L", el("LI", body)))).toEqual(["- (a) Apples and pears"]);
  });

  it("keeps strong text and lists a stray child as a bullet", () => {
    const li = el("LI", el("Lbl", leaf("1.")), el("LBody", el("Strong", leaf("Bold")), leaf(" step")));
    expect(renderList(el("L", li, el("P", leaf("loose text"))))).toEqual(["1. **Bold** step", "- loose text"]);
  });
});

describe("detachMisparentedListItems", () => {
  const li = (text: string, x: number, y: number) => el("LI", el("LBody", leaf(text, [x, y, 100, 10])));

  it("takes out an item set above the list's first item in its column", () => {
    const list = el("L", li("first", 50, 300), li("second", 50, 315), li("stray", 50, 120));
    const detached = detachMisparentedListItems(list, []);
    expect(detached.map((l) => renderList(l))).toEqual([["- stray"]]);
    expect(renderList(list)).toEqual(["- first", "- second"]);
  });

  it.each([
    ["in another column", [300], 400, 120],
    ["less than 4 pt higher", [], 50, 297],
  ])("leaves an item %s", (_name, cuts, x, y) => {
    const list = el("L", li("first", 50, 300), li("other", x, y));
    expect(detachMisparentedListItems(list, cuts)).toEqual([]);
    expect(list.children).toHaveLength(2);
  });

  it("does nothing for a node that is not a list", () => {
    expect(detachMisparentedListItems(el("P", leaf("x", [0, 0, 1, 1])), [])).toEqual([]);
  });
});
