import { describe, expect, it } from "vitest";
// @ts-ignore katex ships no type declarations
import katex from "katex";
import { isMalformedTex, looksLikeMath, unicodeToTex } from "./math-tex";

function typesets(tex: string): boolean {
  try {
    katex.renderToString(tex, { throwOnError: true, strict: "ignore" });
    return true;
  } catch {
    return false;
  }
}

describe("looksLikeMath", () => {
  it.each([
    ["E = mc²", true],
    ["α + β", true],
    ["∑ xᵢ ≤ 1", true],
    ["a² + b² = c²", true],
    ["f(x) = 3x + 2", true],
    ["The value is x = 5 in this case", false],
    ["1, 2, 3, 4", false],
    ["5 μm", false],
    ["an area of 3 m² is enough", false],
    ["x", false],
    ["plain words with no symbols", false],
    ["We define the sum as follows: ∑", false],
    ["12 × 34 · 56", false],
    ["12 × 34 = 56", true],
    // Words carry most of the letters: prose, settings and Greek sentences, whatever symbols they hold.
    ["unit vector u = ⟨a, b⟩ is", false],
    ["USER = ALICE", false],
    ["@book{lessig2004, title = {Free Culture}, year = 2004}", false],
    ["Το πρωί ο ουρανός ήταν συννεφιασμένος", false],
    ["Ελληνικά", false],
    ["Το Δίκτυο", false],
    ["Rotation A =", false],
    // A bibliography's settings, a line with a mail address, a sentence before a symbol it names.
    ["۴ key={7},", false],
    ["year={2002},", false],
    ["ε 554502177@qq.com", false],
    ["To achieve ∫", false],
    ["dx dy = r dr dθ", true],
    // Function names are a formula's own words; one short word beside symbols stays math.
    ["sin θ + cos θ = 1", true],
    ["∞ cost | ∞ sint", true],
    ["Clairaut's thm.: 𝑓𝑥𝑦(𝑎, 𝑏) = 𝑓𝑦𝑥(𝑎, 𝑏)", true],
    ["curl(∇𝑓) = 0, div curlF = 0", true],
    ["xyz = 1", true],
    ["ut = 6uux − uxxx", true],
  ])("%s -> %s", (text, expected) => {
    expect(looksLikeMath(text)).toBe(expected);
  });

  it("gives up beyond 200 characters", () => {
    const line = "x=" + "1+".repeat(99) + "1";
    expect(line.length).toBe(201);
    expect(looksLikeMath(line)).toBe(false);
    expect(looksLikeMath(line.slice(0, 200))).toBe(true);
  });

  // A word of two CJK characters or more is prose, whatever share of the line it holds.
  it.each([
    ["価格 = 税込価格", false],
    ["SOURCE_DATE_EPOCH=1000000000 のように環境変数を設定すると D:20010909014640Z", false],
    ["令 ƒ(x) = eˣ − x − 1。则当 x > 0 时有", false],
    ["x₁ + 若 = 2", true],
  ])("reads CJK words as prose: %s -> %s", (text, expected) => {
    expect(looksLikeMath(text)).toBe(expected);
  });
});

describe("unicodeToTex", () => {
  it.each([
    ["x² + y₁₂", "x^{2} + y_{12}"],
    ["α ≤ β", "\\alpha \\leq \\beta"],
    ["90°", "90^{\\circ}"],
    ["a ± b", "a \\pm b"],
    ["xⁿ⁺¹", "x^{n+1}"],
    ["√x  +   ∞", "\\sqrt x + \\infty"],
    ["ο and ς", "ο and ς"],
    // NFC first: a combining ring stays a letter, not an operator.
    ["A\u030A", "\u00C5"],
    // A brace drawn from its pieces (top, extension, middle, bottom) is one brace.
    ["\uF8F1\uF8F4\uF8F2\uF8F4\uF8F3 x = 1", "\\{ x = 1"],
    ["(a\uF8F7\uF8F8)", "(a )"],
  ])("%s -> %s", (text, expected) => {
    expect(unicodeToTex(text)).toBe(expected);
  });

  it.each([
    ["x = 50% of y", "x = 50\\% of y"],
    ["a & b", "a \\& b"],
    ["#3 + 1", "\\#3 + 1"],
    ["x ~ y", "x \\sim y"],
    ["≈ 5%", "\\approx 5\\%"],
    ["already \\% escaped", "already \\% escaped"],
  ])("escapes TeX's own characters: %s -> %s", (text, expected) => {
    const tex = unicodeToTex(text);
    expect(tex).toBe(expected);
    expect(typesets(tex)).toBe(true);
  });

  it("keeps everything after a percent sign when typeset", () => {
    const html = katex.renderToString(unicodeToTex("x = 50% of y"), { throwOnError: true });
    expect(html).toContain(">y<");
  });

  it.each(["α² + β₁ ≤ ∑ xᵢ", "∫ f(x) dx ≈ ∞", "a ⊆ B ∪ C ⇒ ∀ x ∈ A", "E = mc²", "Δ ≠ 0 ~ 3%"])(
    "typesets %s without error",
    (text) => {
      const tex = unicodeToTex(text);
      expect(isMalformedTex(tex)).toBe(false);
      expect(typesets(tex)).toBe(true);
    },
  );
});

describe("isMalformedTex", () => {
  it.each([
    ["\\sqrt", true],
    ["\\sqrt )", true],
    ["\\sqrt, x", true],
    ["\\frac12", true],
    ["\\sum \\int", true],
    ["{} ^{} + \\prod", true],
    ["x + \\sqrt{2}", false],
    ["\\frac{1}{2}", false],
    ["\\frac {1}{2}", false],
    ["\\alpha \\beta", false],
    ["\\sum x", false],
  ])("%s -> %s", (tex, expected) => {
    expect(isMalformedTex(tex)).toBe(expected);
  });
});
