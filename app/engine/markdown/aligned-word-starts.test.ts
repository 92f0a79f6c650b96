import { describe, expect, it } from "vitest";
import { item, page, span } from "../layout/layout-records.testkit";
import { markAlignedWordStarts } from "./aligned-word-starts";
import { assemblyContext, entry, itemsLine } from "./markdown-records.testkit";
import type { ClassifiedLine, LineKind } from "./types";

const kinds = (lines: readonly ClassifiedLine[]): LineKind[] => lines.map((c) => c.kind);

describe("markAlignedWordStarts", () => {
  /** Body lines of three words each, one line per list of word positions, 13 pt apart. */
  const lines = (starts: number[][]): ClassifiedLine[] =>
    starts.map((xs, k) => entry(itemsLine(["Name", "Role", "Place"].map((t, j) => item(t, xs[j], 100 + 13 * k)))));

  it.each([
    [
      "three lines whose word starts line up at two positions",
      [
        [50, 150, 250],
        [50, 151, 249],
        [50, 150, 250],
      ],
      "table",
    ],
    [
      "two such lines",
      [
        [50, 150, 250],
        [50, 150, 250],
      ],
      "body",
    ],
    [
      "three lines whose second start does not line up",
      [
        [50, 150, 250],
        [50, 190, 300],
        [50, 190, 330],
      ],
      "body",
    ],
  ])("%s: %s", (_name, starts, kind) => {
    const ls = lines(starts);
    markAlignedWordStarts(ls, assemblyContext([page([])]));
    expect(kinds(ls)).toEqual(Array(starts.length).fill(kind));
  });

  // A header line of three aligned words, then lines of a left and a right text at x 50 and 250.
  const underHeader = (pairs: [string, string][]): ClassifiedLine[] => [
    ...lines([[50, 150, 250]]),
    ...pairs.map(([a, b], k) =>
      entry(itemsLine([span(a, 50, 113 + 13 * k, 5 * a.length), span(b, 250, 113 + 13 * k, 5 * b.length)])),
    ),
  ];
  const PROSE = "running text of a column";

  it.each<[string, [string, string][], LineKind]>([
    [
      "rows that fill the first and the last column",
      [
        ["North", "12.5"],
        ["South", "8.0"],
        ["East", "4.2"],
      ],
      "table",
    ],
    [
      "two columns of prose read across",
      [
        [PROSE, PROSE],
        [PROSE, PROSE],
        [PROSE, PROSE],
      ],
      "body",
    ],
  ])("under a header of aligned words, %s", (_name, pairs, kind) => {
    const ls = underHeader(pairs);
    markAlignedWordStarts(ls, assemblyContext([page([])]));
    expect(kinds(ls)).toEqual(Array(ls.length).fill(kind));
  });
});
