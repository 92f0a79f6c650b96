import { describe, expect, it } from "vitest";
import { annotationsToRecords } from "./annotations";

const H = 842;
const widget = (fieldType: string, fieldValue: unknown, rect = [100, 700, 300, 720], fieldFlags = 0) => ({
  subtype: "Widget",
  fieldType,
  fieldValue,
  rect,
  fieldFlags,
});

describe("annotationsToRecords", () => {
  it("puts a text field's trimmed value in the middle of the field", () => {
    const { fieldItems } = annotationsToRecords([widget("Tx", " word ")], H);
    expect(fieldItems).toEqual([{ str: "word", x: 101, y: 125, w: 200, h: 14, fontSize: 14 }]);
  });

  it.each([
    ["a choice field's selected values", widget("Ch", ["English", "German"]), ["English, German"]],
    ["an empty field", widget("Tx", ""), []],
    ["a field without a value", widget("Tx", undefined), []],
    ["a password field", widget("Tx", "hunter2", undefined, 1 << 13), []],
    ["a check box", widget("Btn", "Yes"), []],
    ["a field without a rectangle", { ...widget("Tx", "x"), rect: [1, 2] }, []],
  ])("%s", (_, annotation, values) => {
    expect(annotationsToRecords([annotation], H).fieldItems.map((i) => i.str)).toEqual(values);
  });

  it.each([
    [{ url: "https://example.org/" }, [{ url: "https://example.org/", rect: [72, 86, 88, 18] }]],
    [{ url: "", unsafeUrl: "notes/a.html" }, [{ url: "notes/a.html", rect: [72, 86, 88, 18] }]],
    [{ dest: [{ num: 4 }, { name: "XYZ" }] }, []],
  ])("link %j", (data, links) => {
    const a = { subtype: "Link", rect: [160, 756, 72, 738], ...data };
    expect(annotationsToRecords([a], H).links).toEqual(links);
  });

  it("bounds the field font size", () => {
    const sizes = [
      widget("Tx", "a", [0, 0, 10, 2]),
      widget("Tx", "b", [0, 0, 10, 100]),
      widget("Tx", "c", [0, 5, 10, 5]),
    ].map((a) => annotationsToRecords([a], H).fieldItems[0].fontSize);
    expect(sizes.map((s) => Number(s.toFixed(6)))).toEqual([6, 24, 8.4]);
  });
});
