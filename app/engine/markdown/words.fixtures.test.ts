// Word spaces through real extraction and assembly of the generated documents of
// tests/fixtures/gen/words.mjs.
import { describe, expect, it } from "vitest";
import { openFixture } from "../extract/fixtures.testkit";
import { documentMarkdown } from "./markdown-records.testkit";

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
