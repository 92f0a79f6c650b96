import { describe, expect, it } from "vitest";
import { SCRIPT_RANGES, charClass, dropSpacesInUnspacedScripts, isCjkChar, type ScriptRange } from "./scripts";

const inClass = (range: ScriptRange, ch: string) => new RegExp(`^[${charClass(range)}]$`, "u").test(ch);

describe("script ranges", () => {
  it.each<[ScriptRange, string, string]>([
    // class, characters inside, characters outside
    ["basicLatin", "AZaz", "0À_é"],
    ["latinExtended", "Àéÿǅɏ×", "zʰͰ"],
    ["latin1Letters", "ÀÖØöøÿ", "×÷ĀA"],
    ["latinExtendedLower", "ßàɏ", "ÀÞa"],
    ["greek", "ͰαΩϿ", "ЀzÀ"],
    ["greekLetters", "αςωΑΩ", "ϊΆͰ"],
    ["greekLower", "άαωώ", "ΑΩΆ"],
    ["cyrillic", "ЀДяӿ", "ԀΩ"],
    ["cyrillicLower", "аяёџ", "АЯЁѠ"],
    ["kana", "ぁアヿ\u3040", "ㄅ一"],
    ["cjkExtensionA", "\u3400\u4DBF", "\u4DC0一"],
    ["cjkUnified", "一鿿中", "\u4DBF가"],
    ["cjkIdeographs", "\u3400\u4DC0一鿿", "ヿ가"],
    ["cjkCompatibility", "\uF900\uFAFF", "\uFB00"],
    ["hangul", "가힣\uD7AF", "\uD7B0ㄱ"],
    ["fullWidthDigits", "０９", "0Ａ"],
    ["fullWidthLatin", "ＡＺａｚ", "０A"],
    ["cjkPunctuation", "、。「」（），：", "〈〉\u302E\u3000"],
  ])("%s", (range, inside, outside) => {
    for (const ch of inside) expect(inClass(range, ch), `${ch} in ${range}`).toBe(true);
    for (const ch of outside) expect(inClass(range, ch), `${ch} not in ${range}`).toBe(false);
  });

  it("every range is a valid class body", () => {
    for (const body of Object.values(SCRIPT_RANGES)) expect(() => new RegExp(`[${body}]`, "u")).not.toThrow();
  });
});

describe("isCjkChar", () => {
  it.each([
    ["あ", true],
    ["ア", true],
    ["中", true],
    ["\u4DC0", true], // a hexagram symbol between the two ideograph blocks
    ["한", true],
    ["\uF900", false], // compatibility ideographs are not in the CJK test
    ["a", false],
    ["Ω", false],
    ["", false],
    ["\u{20000}", false], // an ideograph beyond the basic plane
  ])("%j -> %s", (ch, want) => {
    expect(isCjkChar(ch)).toBe(want);
  });
});

describe("dropSpacesInUnspacedScripts", () => {
  it.each([
    ["a justified line spread between every two letters", "起 初 ， 美 国 数 学 学 会 （", "起初，美国数学学会（"],
    [
      "kana spread out, the brackets set close",
      "ATP（ア デ ノ シ ン 三 リ ン 酸） の 構 造",
      "ATP（アデノシン三リン酸）の構造",
    ],
    ["Latin words keep their spaces", "的 开 发 Plain TEX 活 动", "的开发 Plain TEX 活动"],
    ["a space among letters set close is the author's", "第1节 简要说明", "第1节 简要说明"],
    ["one spread pair may be a name set apart", "孙麟 教授", "孙麟 教授"],
    ["Korean is written with spaces", "나는 여름 방학이", "나는 여름 방학이"],
    ["TeX's metavariable brackets", "〈min〉 〈max〉 〈unit〉", "〈min〉 〈max〉 〈unit〉"],
  ])("%s", (_name, text, want) => {
    expect(dropSpacesInUnspacedScripts(text)).toBe(want);
  });
});
