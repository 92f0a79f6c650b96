import { describe, expect, it } from "vitest";
import { powerNumbersToTex, renderPipeTable } from "./pipe-tables";

describe("renderPipeTable", () => {
  it("writes the header, the rule row and the body", () => {
    expect(
      renderPipeTable([
        ["Name", "Qty"],
        ["Apple", "3"],
      ]),
    ).toBe("| Name | Qty |\n| --- | --- |\n| Apple | 3 |");
  });

  it("escapes bars and writes powers of numbers as TeX", () => {
    expect(
      renderPipeTable([
        ["a|b", "10^3"],
        ["$x^{2} + y$", "2^8 and 3^2"],
      ]),
    ).toBe("| a\\|b | $10^{3}$ |\n| --- | --- |\n| $x^{2} + y$ | $2^{8}$ and $3^{2}$ |");
  });

  it("gives nothing for no rows", () => {
    expect(renderPipeTable([])).toBe("");
  });
});

describe("powerNumbersToTex", () => {
  it.each([
    ["10^3", "$10^{3}$"],
    ["x^2", "x^2"],
    ["cost $10^3", "cost $10^3"],
    ["", ""],
  ])("%j gives %j", (text, want) => expect(powerNumbersToTex(text)).toBe(want));
});
