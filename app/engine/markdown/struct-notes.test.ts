import { describe, expect, it } from "vitest";
import type { StructNode } from "../extract/types";
import { el, leaf, structPage } from "./struct.testkit";
import { buildFromStruct } from "./struct-walk";

/** A paragraph at y whose text is followed by a number leaf of size `refFs` (body text is 10 pt). */
const referring = (text: string, ref: string, y: number, refFs = 6) =>
  el("P", leaf(text, [50, y, 200, 10]), el("Link", leaf(ref, [252, y - 2, 4, refFs], [refFs])));
const backLinked = (label: string, text: string, y: number) =>
  el("LI", el("Lbl", leaf(label, [50, y, 8, 8], [8])), el("LBody", leaf(`${text} ↩︎`, [60, y, 200, 8], [8])));

describe("notes of tagged pages", () => {
  it.each<[string, StructNode[], string]>([
    [
      "an end-of-document list whose items link back becomes footnotes",
      [referring("Rebuilt in spring.", "1", 100), el("L", backLinked("1.", "Work ended in May.", 600))],
      "Rebuilt in spring.[^1]\n\n[^1]: Work ended in May.\n",
    ],
    [
      "a note element named by its marker",
      [
        referring("Lifts four tonnes.", "3", 100),
        el("Note", leaf("3 Heavier loads need the crane.", [50, 600, 200, 8], [8])),
      ],
      "Lifts four tonnes.[^3]\n\n[^3]: Heavier loads need the crane.\n",
    ],
    [
      "a number at the size of the text around it is no reference",
      [referring("Rebuilt in spring.", "1", 100, 10), el("L", backLinked("1.", "Work ended in May.", 600))],
      "Rebuilt in spring.1\n\n1. Work ended in May. ↩︎\n",
    ],
    [
      "a list with an item that does not link back is no note list",
      [
        referring("Rebuilt in spring.", "1", 100),
        el(
          "L",
          backLinked("1.", "Work ended in May.", 600),
          el("LI", el("Lbl", leaf("2.")), el("LBody", leaf("Plain"))),
        ),
      ],
      "Rebuilt in spring.1\n\n1. Work ended in May. ↩︎\n2. Plain\n",
    ],
  ])("%s", (_name, children, markdown) => {
    expect(buildFromStruct([structPage(1, ...children)]).markdown).toBe(markdown);
  });

  it("names its page's note or one on a later page, and gives a number used before the next free label", () => {
    const pages = [
      structPage(
        1,
        referring("First page.", "1", 100),
        el("Note", leaf("1 Note of page one.", [50, 600, 200, 8], [8])),
      ),
      structPage(2, referring("Second page.", "1", 100)),
      structPage(3, el("L", backLinked("1.", "End note.", 600))),
    ];
    expect(buildFromStruct(pages).markdown).toBe(
      "First page.[^1]\n\nSecond page.[^2]\n\n[^1]: Note of page one.\n[^2]: End note.\n",
    );
  });
});
