// A page whose text is set sideways (a wide table or a sample sheet turned on a portrait page)
// is read turned, so that its text stands upright: its runs become the page's lines instead of
// margin texts, and every position of the record turns with them.
import { type Box, type QuarterTurns, type Rect, boxFromRect, rectFromBox, turnRect } from "../shared/geometry";
import { fontSizeOr10 } from "../shared/params";
import { EXTRACT_PARAMS } from "./params";
import type { PageRecord, TextItem, VerticalTextItem } from "./types";

/** Characters of turned text a page needs before it is read turned, as a text-rich page has. */
export const SIDEWAYS_MIN_CHARS = 120;
/** How many times the upright text's characters the turned text's must be. */
export const SIDEWAYS_MIN_SHARE = 3;

const charsOf = (runs: readonly { str: string }[]): number => runs.reduce((n, r) => n + r.str.trim().length, 0);

/** The box a turned run's glyphs cover: beside its origin line, towards its top. */
export function verticalRunBox(run: VerticalTextItem): Box {
  const fs = fontSizeOr10(run.fontSize);
  const len = run.w > 0 ? run.w : run.str.length * fs * EXTRACT_PARAMS.charWidthEm;
  return run.downward
    ? { x0: run.x, x1: run.x + fs, y0: run.y, y1: run.y + len }
    : { x0: run.x - fs, x1: run.x, y0: run.y - len, y1: run.y };
}

/**
 * The quarter turns that set the page's text upright: one for text that reads upwards, three
 * for text that reads downwards; undefined for a page whose text is mostly upright already.
 */
export function sidewaysTurns(page: Pick<PageRecord, "items" | "verticalItems" | "struct">): 1 | 3 | undefined {
  // A tagged page keeps the boxes of its tree in the page's own view.
  if (page.struct !== null || !page.verticalItems) return undefined;
  const up = charsOf(page.verticalItems.filter((r) => !r.downward));
  const down = charsOf(page.verticalItems.filter((r) => r.downward));
  const turned = Math.max(up, down);
  if (turned < SIDEWAYS_MIN_CHARS || turned < SIDEWAYS_MIN_SHARE * charsOf(page.items)) return undefined;
  return up >= down ? 1 : 3;
}

/** An item of a run that reads along the turned view's lines. */
function uprightItem(run: VerticalTextItem, turns: 1 | 3, w: number, h: number): TextItem {
  const fs = fontSizeOr10(run.fontSize);
  if ((run.downward === true) === (turns === 3)) {
    // the run's origin is where its line starts, its glyphs' tops on the side the view's top is
    const x = turns === 1 ? h - run.y : run.y;
    const top = turns === 1 ? run.x - fs : w - run.x - fs;
    return { str: run.str, x, y: top, w: run.w, h: fs, fontSize: fs };
  }
  // Text of the other direction stands on its head in the turned view: placed by its box.
  const [x, y, bw] = turnRect(rectFromBox(verticalRunBox(run)), turns, w, h);
  return { str: run.str, x, y, w: bw, h: fs, fontSize: fs };
}

/** The run an upright item turns into: in the turned view it reads down the page for one turn, up for three. */
function turnedRun(it: TextItem, turns: 1 | 3, w: number, h: number): VerticalTextItem {
  const base = it.y + it.fontSize;
  return turns === 1
    ? { str: it.str, x: h - base, y: it.x, w: it.w, h: it.h, fontSize: it.fontSize, downward: true }
    : { str: it.str, x: base, y: w - it.x, w: it.w, h: it.h, fontSize: it.fontSize };
}

const turnBox = (b: Box, turns: QuarterTurns, w: number, h: number): Box =>
  boxFromRect(turnRect(rectFromBox(b), turns, w, h));

/**
 * Turns every box of the record but its text by `turns` quarter turns clockwise, its size with
 * them. Changes `page`.
 */
function turnGeometry(page: PageRecord, turns: QuarterTurns): void {
  const { width: w, height: h } = page;
  const rect = (r: Rect): Rect => turnRect(r, turns, w, h);
  if (turns % 2 === 1) [page.width, page.height] = [h, w];
  if (page.images) page.images = page.images.map((img) => ({ ...img, rect: rect(img.rect) }));
  if (page.links) page.links = page.links.map((l) => ({ ...l, rect: rect(l.rect) }));
  if (page.bgRects) page.bgRects = page.bgRects.map((b) => ({ ...b, rect: rect(b.rect) }));
  if (page.clippedRuns) page.clippedRuns = page.clippedRuns.map((c) => ({ ...c, rect: rect(c.rect) }));
  if (page.figureInk) page.figureInk = page.figureInk.map((b) => turnBox(b, turns, w, h));
  if (page.ruleSegs) page.ruleSegs = page.ruleSegs.map((s) => ({ ...s, ...turnBox(s, turns, w, h) }));
  if (page.bulletMarks)
    page.bulletMarks = page.bulletMarks.map((m) => {
      const [x, y, bw, bh] = rect([m.cx - m.w / 2, m.cy - m.h / 2, m.w, m.h]);
      return { cx: x + bw / 2, cy: y + bh / 2, w: bw, h: bh };
    });
}

/** Reads a page whose text is set sideways in the view that sets it upright. Changes `page`. */
export function turnSidewaysPage(page: PageRecord): void {
  const turns = sidewaysTurns(page);
  if (turns === undefined) return;
  const { width: w, height: h } = page;
  const upright = page.verticalItems!.map((run) => uprightItem(run, turns, w, h));
  const aside = page.items.map((it) => turnedRun(it, turns, w, h));
  page.items = upright;
  if (aside.length > 0) page.verticalItems = aside;
  else delete page.verticalItems;
  turnGeometry(page, turns);
  page.viewTurns = turns;
  // a formula's source is matched to its upright run, which this page no longer has
  delete page.carriers;
}

/**
 * Gives a page read turned its own view back, for a reading of its rendered image, which is
 * taken in that view: its boxes turn back, and its text, which the reading replaces, goes.
 * Changes `page`.
 */
export function restoreOwnView(page: PageRecord): void {
  if (page.viewTurns === undefined) return;
  turnGeometry(page, ((4 - page.viewTurns) % 4) as QuarterTurns);
  delete page.viewTurns;
  page.items = [];
  delete page.verticalItems;
}
