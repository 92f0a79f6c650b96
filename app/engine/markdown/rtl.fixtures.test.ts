// Right-to-left text as printers set it (tests/fixtures/gen/rtl-ltr-layout.mjs and rtl.mjs),
// through real extraction and the whole assembly. Lines set from the right start at their right
// edge, so a last line short of the left margin is no new column, an item's mark stands right of
// its text, items of different lengths are one level, and Arabic's shaped glyphs come out as its
// letters.
import { describe, expect, it } from "vitest";
import { openFixture } from "../extract/fixtures.testkit";
// @ts-ignore plain ES module without types
import * as ltrLayout from "../../../tests/fixtures/gen/rtl-ltr-layout.mjs";
// @ts-ignore plain ES module without types
import { RTL_BLOCKS_FIXTURE } from "../../../tests/fixtures/gen/rtl.mjs";
import { documentMarkdown } from "./markdown-records.testkit";

const BLOCKS_MARKDOWN = `## עברית

הבוקר כיסה ערפל כבד את הנמל, והמעבורת יצאה באיחור של ארבעים דקות. אחר הצהריים התבהר מזג האוויר והדייגים חזרו לים לעבודתם הרגילה.

- הלחץ עולה לאט

- הרוח מערבית ומתונה לאורך כל היום

## العربية

غطى ضباب كثيف الميناء هذا الصباح، وغادرت العبّارة متأخرة أربعين دقيقة. وفي فترة بعد الظهر صفا الجو وعاد الصيادون إلى البحر.

- الضغط يرتفع ببطء

- الرياح غربية معتدلة طوال اليوم كله`;

describe("right-to-left text in documents", () => {
  it("reads Hebrew set in left-to-right paragraphs: full stops end their sentences, bullets open list items", async () => {
    const { markdown } = await documentMarkdown(await openFixture(ltrLayout.RTL_LTR_LAYOUT_FIXTURE as string));
    expect(markdown).toBe(ltrLayout.RTL_LTR_LAYOUT_MARKDOWN);
  });

  it("reads paragraphs set from the right whole, each list as items of one level, in plain letters", async () => {
    const { markdown } = await documentMarkdown(await openFixture(RTL_BLOCKS_FIXTURE as string));
    expect(markdown).toBe(BLOCKS_MARKDOWN);
  });
});
