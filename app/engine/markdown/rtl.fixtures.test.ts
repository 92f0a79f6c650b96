// Right-to-left paragraphs and lists as a browser prints them (tests/fixtures/gen/rtl.mjs), through
// real extraction and the whole assembly. Their lines start at the right, so a last line short of
// the left margin is no new column, an item's mark stands right of its text, items of different
// lengths are one level, and Arabic's shaped glyphs come out as its letters.
import { describe, expect, it } from "vitest";
import { openFixture } from "../extract/fixtures.testkit";
// @ts-ignore plain ES module without types
import { RTL_BLOCKS_FIXTURE } from "../../../tests/fixtures/gen/rtl.mjs";
import { documentMarkdown } from "./markdown-records.testkit";

const WANT = `## עברית

הבוקר כיסה ערפל כבד את הנמל, והמעבורת יצאה באיחור של ארבעים דקות. אחר הצהריים התבהר מזג האוויר והדייגים חזרו לים לעבודתם הרגילה.

- הלחץ עולה לאט

- הרוח מערבית ומתונה לאורך כל היום

## العربية

غطى ضباب كثيف الميناء هذا الصباح، وغادرت العبّارة متأخرة أربعين دقيقة. وفي فترة بعد الظهر صفا الجو وعاد الصيادون إلى البحر.

- الضغط يرتفع ببطء

- الرياح غربية معتدلة طوال اليوم كله`;

describe("right-to-left blocks", () => {
  it("reads each paragraph whole, each list as items of one level, in plain letters", async () => {
    const { markdown } = await documentMarkdown(await openFixture(RTL_BLOCKS_FIXTURE as string));
    expect(markdown).toBe(WANT);
  });
});
