// Text that only looks like page furniture, through real extraction and the whole assembly
// (tests/fixtures/gen/furniture.mjs): a table's turned column heads and a title that later pages
// repeat as their running head stay in the body, and so does a page set sideways; the real
// furniture beside them still goes.
import { describe, expect, it } from "vitest";
import { openFixture } from "../extract/fixtures.testkit";
// @ts-ignore plain ES module without types
import * as gen from "../../../tests/fixtures/gen/furniture.mjs";
import { documentMarkdown } from "./markdown-records.testkit";
import { APPENDIX_RULE } from "../layout/running-furniture";

/** The Markdown before the appendix, and the appendix's lines. */
async function bodyAndAppendix(file: string): Promise<{ body: string; appendix: string[] }> {
  const { markdown } = await documentMarkdown(await openFixture(file));
  const at = markdown.indexOf(`\n${APPENDIX_RULE}\n`);
  return at < 0
    ? { body: markdown, appendix: [] }
    : {
        body: markdown.slice(0, at),
        appendix: markdown
          .slice(at)
          .split("\n")
          .filter((l) => l.startsWith("- ")),
      };
}

const headRow = `| ${gen.ROTATED_FIRST_HEAD as string} | ${(gen.ROTATED_HEADS as string[]).join(" | ")} |`;
const firstRow = `| ${(gen.ROTATED_ROWS as string[][])[0].join(" | ")} |`;

describe("text that looks like furniture", () => {
  it("keeps a table's turned column heads as its header row and moves only the margin text out", async () => {
    const { body, appendix } = await bodyAndAppendix(gen.ROTATED_HEADS_FILE as string);
    const lines = body.split("\n");
    const head = lines.indexOf(headRow);
    expect(head).toBeGreaterThan(0);
    expect(lines.slice(head + 2, head + 3)).toEqual([firstRow]);
    expect(appendix).toEqual([`- ${gen.SIDE_TEXT as string}  *(p.1)*`]);
  });

  it("starts the document with its title and moves only the later pages' running heads out", async () => {
    const { body, appendix } = await bodyAndAppendix(gen.TITLE_FILE as string);
    const title = gen.TITLE_TEXT as string;
    expect(body.split("\n")[0]).toMatch(new RegExp(`^#+ ${title}$`));
    expect(body.split(title)).toHaveLength(2);
    expect(appendix).toEqual([`- ${title}  *(pp.2–${gen.TITLE_PAGES as number})*`]);
  });

  it("reads a page set sideways in its own direction, in the body, its table a table", async () => {
    const { body, appendix } = await bodyAndAppendix(gen.SIDEWAYS_FILE as string);
    const lines = body.split("\n");
    const title = lines.findIndex((l) => l.endsWith(gen.SIDEWAYS_TITLE as string));
    const head = lines.indexOf(headRow);
    const prose = lines.indexOf((gen.SIDEWAYS_PROSE as string[]).join(" "));
    expect(title).toBeGreaterThan(0);
    expect([head > title, lines[head + 2], prose > head]).toEqual([true, firstRow, true]);
    expect(appendix.join("\n")).not.toContain(gen.SIDEWAYS_TITLE as string);
  });
});
