// Synthetic lines for the Markdown assembly tests.
import type { PageRecord, TextItem, ExtractOptions } from "../extract/types";
import { item, lineOf } from "../layout/layout-records.testkit";
import { APPENDIX_RULE } from "../layout/running-furniture";
import type { Line } from "../layout/types";
import type { PDFDocumentProxy } from "pdfjs-dist";
import { extractPages } from "../extract/index";
import { buildMarkdown, newStats } from "./build-markdown";
import { renderDocument } from "./render";
import type { AssemblyContext, AssemblyResult, ClassifiedLine, LineKind, MarkdownBlock } from "./types";

/** A one-item line of text with its top at y; fields in `extra` override the built line's. */
export function textLine(text: string, x: number, y: number, fontSize = 10, extra: Partial<Line> = {}): Line {
  return { ...lineOf([item(text, x, y, fontSize)], extra.page ?? 1), ...extra };
}

/** A line built from several items (words, marks), sorted by x. */
export function itemsLine(items: TextItem[], pageNo = 1, extra: Partial<Line> = {}): Line {
  return { ...lineOf(items, pageNo), ...extra };
}

export function entry(l: Line, kind: LineKind = "body"): ClassifiedLine {
  return { l, kind };
}

/** Body lines of text, one under the other, `step` points apart from `y`. */
export function stack(texts: readonly string[], x: number, y: number, step = 14, fontSize = 10, pageNo = 1): Line[] {
  return texts.map((t, i) => textLine(t, x, y + i * step, fontSize, { page: pageNo }));
}

/** A line of cells, each [text, x], with its top at y; one item per cell. */
export function cellsLine(cells: readonly (readonly [string, number])[], y: number, fontSize = 10, pageNo = 1): Line {
  return itemsLine(
    cells.map(([t, x]) => item(t, x, y, fontSize)),
    pageNo,
  );
}

/** The context the passes after line building read, for the given pages and body size. */
export function assemblyContext(pages: PageRecord[], bodyFontSize = 10): AssemblyContext {
  return {
    pages,
    pageByIndex: new Map(pages.map((p) => [p.index, p])),
    bodyFontSize,
    monoDocument: false,
    ocrPages: new Set(),
    allLines: [],
    footnotes: { removedLines: new Set(), footnoteMarks: new Map(), footnoteDefinitions: [] },
    stats: newStats(pages.length, []),
    columns: new Map(),
    shortLines: new Set(),
    indexPages: new Set(),
    furniture: [],
  };
}

/** A block on page 1 in a 10 pt square; fields in `extra` override. */
export const markdownBlock = (
  type: MarkdownBlock["type"],
  md: string,
  extra: Partial<MarkdownBlock> = {},
): MarkdownBlock => ({
  type,
  md,
  page: 1,
  rect: [0, 0, 10, 10],
  lineStart: 0,
  ...extra,
});

/** A rendered document of the blocks, as the heuristic assembly leaves it. */
export function renderedDocument(blocks: MarkdownBlock[]): { markdown: string; blocks: MarkdownBlock[] } {
  return { markdown: renderDocument(blocks, [], []), blocks };
}

/** Whether a Markdown table reads as a GFM pipe table: a header, a rule row, rows of as many cells. */
export function gfmTableShape(md: string): { columns: number; rows: number } | null {
  const lines = md.split("\n");
  const cells = (l: string): string[] | null => {
    if (!l.startsWith("|") || !l.endsWith("|")) return null;
    return l.slice(1, -1).split(/(?<!\\)\|/);
  };
  const head = cells(lines[0] ?? "");
  const rule = cells(lines[1] ?? "");
  if (!head || !rule || head.length !== rule.length || !rule.every((c) => /^\s*:?-{3,}:?\s*$/.test(c))) return null;
  for (const l of lines.slice(2)) if (cells(l)?.length !== head.length) return null;
  return { columns: head.length, rows: lines.length - 2 };
}

/** The head of a weekly schedule of six columns. */
export const DAYS: [string, number][] = [
  ["Time", 50],
  ["Monday", 130],
  ["Tuesday", 210],
  ["Wednesday", 290],
  ["Thursday", 370],
  ["Friday", 450],
];
/** A schedule whose rows under the head fill one or two of its six columns, as [text, x] cells. */
export const SCHEDULE: [string, number][][] = [
  DAYS,
  [
    ["08:00", 50],
    ["Maths", 130],
  ],
  [
    ["09:00", 50],
    ["Physics", 290],
  ],
  [
    ["10:00", 50],
    ["Chemistry", 370],
    ["Music", 450],
  ],
  [
    ["11:00", 50],
    ["Biology", 210],
  ],
];

/** The assembled result of a whole opened document, through real extraction; the document is closed after. */
export async function documentMarkdown(doc: PDFDocumentProxy, options: ExtractOptions = {}): Promise<AssemblyResult> {
  try {
    const { pages } = await extractPages(doc, doc.numPages, options);
    return buildMarkdown(pages);
  } finally {
    await doc.destroy();
  }
}

/** The Markdown before the appendix of furniture, where a document has one. */
export function bodyMarkdown(markdown: string): string {
  const at = markdown.indexOf(`\n${APPENDIX_RULE}\n`);
  return at < 0 ? markdown : markdown.slice(0, at).trimEnd();
}
