// Word spaces through real extraction and assembly of the generated documents of
// tests/fixtures/gen/words*.mjs.
import { describe, expect, it } from "vitest";
import { openFixture } from "../extract/fixtures.testkit";
import { documentMarkdown } from "./markdown-records.testkit";
import { APPENDIX_RULE } from "../layout/running-furniture";

describe("word spaces of generated documents", () => {
  it("keeps the word gaps of a justified line drawn with its character spacing taken back after each letter", async () => {
    const { markdown } = await documentMarkdown(await openFixture("words-spacing.pdf"));
    expect(markdown.trim()).toBe(
      "Letters representing the words of this justified line are set close while its words stand apart",
    );
  });

  it("joins Korean lines with a space and rejoins a Cyrillic word hyphenated at the line end", async () => {
    const { markdown } = await documentMarkdown(await openFixture("words-scripts.pdf"));
    expect(markdown.trim().split("\n\n")).toEqual([
      "한국어는 단어 사이를 띄어 쓰는 언어로 본격적인 경쟁에 돌입한 와중에 새로운 글꼴이 나왔다.",
      "Переход к новой модели цифрового вещания завершён в срок.",
    ]);
  });
});

describe("word breaks the page's blank runs show", () => {
  it("keeps the narrow spaces before and after words in another font", async () => {
    const { markdown } = await documentMarkdown(await openFixture("words-breaks.pdf"));
    expect(markdown.trim()).toBe("Use the commands section and paragraph for headings.");
  });
});

describe("gaps and edge marks that are not body words", () => {
  it("reads names on either side of a slash with a thin kern as one compound", async () => {
    const { markdown } = await documentMarkdown(await openFixture("words-slash.pdf"));
    expect(markdown.trim()).toBe("The packages newtxtext/newtxmath go together.");
  });

  it("puts accents set over the next letter on that letter", async () => {
    const { markdown } = await documentMarkdown(await openFixture("words-accents.pdf"));
    expect(markdown.trim()).toBe("Die zus\u00E4tzliche Dokumentation f\u00FCr J\u00FCrgen.");
  });

  it("reads a mirrored letter where it is drawn, left of its origin", async () => {
    const { markdown } = await documentMarkdown(await openFixture("words-mirrored.pdf"));
    expect(markdown.trim()).toBe("The book was typeset with XETeX in two days.");
  });

  it("keeps a small line set close under display type a line of its own", async () => {
    const { markdown } = await documentMarkdown(await openFixture("words-display-title.pdf"));
    const lines = markdown.trim().split(/\n+/);
    expect(lines.filter((l) => /Tide|Gauges|2\.4\.1|May/.test(l))).toEqual([
      "# Tide",
      "Gauges for Harbours",
      "2.4.1",
      "3rd May 2021",
    ]);
  });

  it("moves the page number of a one-page print to the appendix", async () => {
    const { markdown } = await documentMarkdown(await openFixture("words-page-number.pdf"));
    const [body, appendix] = markdown.split(APPENDIX_RULE);
    expect(body.trim().endsWith("northern channel next spring.")).toBe(true);
    expect(appendix.trim().split("\n").at(-1)).toBe("- 1  *(p.1)*");
  });
});

describe("emphasis in text without word spaces", () => {
  it("marks a bold word inside a Chinese and a Japanese sentence", async () => {
    const { markdown } = await documentMarkdown(await openFixture("words-cjk-bold.pdf"));
    expect(markdown.trim()).toBe("这段话中有**粗体**的词。この文には**太字**の言葉があります。");
  });
});
