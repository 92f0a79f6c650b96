// Furniture found on generated documents read back through the real page extraction.
import { readFile } from "node:fs/promises";
import { describe, expect, it } from "vitest";
import { extractPages } from "../extract/extract-pages";
import { loadDoc } from "../extract/load-doc";
import type { PageRecord } from "../extract/types";
import { detectRunningHeaders, renderFurnitureAppendix, verticalSideTexts } from "./running-furniture";
// @ts-ignore plain ES module without types
import * as gen from "../../../tests/fixtures/gen/furniture.mjs";

const OUT = new URL("../../../tests/fixtures/out/", import.meta.url);

async function readPages(file: string): Promise<PageRecord[]> {
  const doc = await loadDoc(new Uint8Array(await readFile(new URL(file, OUT))));
  try {
    return (await extractPages(doc, 1000, {})).pages;
  } finally {
    await doc.destroy();
  }
}

const allText = (pages: PageRecord[]) => pages.flatMap((p) => p.items.map((it) => it.str));

describe("furniture of a generated document", () => {
  it("moves the running header, the numbered footer and the side text out of the body into the appendix", async () => {
    const pages = await readPages(gen.RUNNING_FILE);
    expect(pages).toHaveLength(gen.RUNNING_PAGES);
    const bodyBefore = allText(pages).filter((s) => s !== gen.HEADER_TEXT && !/^Page \d/.test(s));

    const groups = detectRunningHeaders(pages);
    const side = verticalSideTexts(pages);

    const all = Array.from({ length: gen.RUNNING_PAGES }, (_, i) => i + 1);
    expect(groups).toEqual([
      { kind: "header", pages: all, texts: [gen.HEADER_TEXT] },
      { kind: "footer", pages: all, texts: all.map((p) => gen.footerText(p, gen.RUNNING_PAGES)) },
    ]);
    expect(side).toEqual({ kind: "header", pages: all, texts: [gen.SIDE_TEXT] });
    expect(allText(pages)).toEqual(bodyBefore);

    const appendix = renderFurnitureAppendix([...groups, side!]);
    expect(appendix.split("\n").slice(-3)).toEqual([
      `- ${gen.HEADER_TEXT}  *(pp.1–6)*`,
      `- ${all.map((p) => gen.footerText(p, gen.RUNNING_PAGES)).join(" · ")}  *(pp.1–6)*`,
      `- ${gen.SIDE_TEXT}  *(pp.1–6)*`,
    ]);
  });

  it("keeps the super- and subscripts of a long document's body text in the body", async () => {
    const pages = await readPages(gen.LONG_FILE);
    expect(pages).toHaveLength(gen.LONG_PAGES);
    const scripts = pages.flatMap((p) => p.items.filter((it) => it.fontSize < 8));
    expect(scripts.length).toBeGreaterThan(10000);

    const groups = detectRunningHeaders(pages);

    expect(groups.map((g) => [g.kind, g.pages.length])).toEqual([
      ["header", gen.LONG_PAGES],
      ["footer", gen.LONG_PAGES],
    ]);
    const kept = new Set(pages.flatMap((p) => p.items));
    expect(scripts.filter((it) => !kept.has(it))).toEqual([]);
  }, 60000);
});
