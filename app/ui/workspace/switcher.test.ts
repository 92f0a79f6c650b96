import { describe, expect, it } from "vitest";
import { fileNameParts, menuPosition, repeatOrdinals } from "./switcher";

describe("fileNameParts", () => {
  it.each([
    ["", "", ""],
    ["a.pdf", "", "a.pdf"],
    ["abcdef.pdf", "", "abcdef.pdf"],
    ["abcdefg.pdf", "a", "bcdefg.pdf"],
    ["Annual report 2025 final.pdf", "Annual report 2025", " final.pdf"],
  ])("%j keeps its last ten characters whole", (name, head, tail) => {
    expect(fileNameParts(name)).toEqual({ head, tail });
  });
});

describe("menuPosition", () => {
  it.each([
    ["below the button, its width at least", { left: 40, bottom: 50.4, width: 120.6 }, 200, 1000, 40, 56, 121],
    ["pulled in from the right edge", { left: 900, bottom: 40, width: 100 }, 200, 1000, 790, 46, 100],
    ["never past the left edge", { left: 3, bottom: 40, width: 100 }, 200, 1000, 10, 46, 100],
    ["a menu wider than the viewport stays at the left", { left: 100, bottom: 40, width: 100 }, 400, 300, 10, 46, 100],
  ])("%s", (_, button, menuWidth, viewport, left, top, minWidth) => {
    expect(menuPosition(button, menuWidth, viewport)).toEqual({ left, top, minWidth });
  });
});

describe("repeatOrdinals", () => {
  it.each([
    ["distinct names show none", ["a.pdf", "b.pdf"], [undefined, undefined]],
    ["a name opened again counts on", ["a.pdf", "b.pdf", "a.pdf", "a.pdf"], [undefined, undefined, 2, 3]],
    ["names differing in case are distinct", ["A.pdf", "a.pdf"], [undefined, undefined]],
  ])("%s", (_, names, expected) => {
    expect(repeatOrdinals(names.map((fileName) => ({ fileName })))).toEqual(expected);
  });
});
