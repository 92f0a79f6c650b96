import { describe, expect, it } from "vitest";
import { SCRIPT_RANGES, charClass, isCjkChar, type ScriptRange } from "./scripts";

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
