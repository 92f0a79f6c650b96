// The memory budget of one extractPages call: how many PNG bytes and images may still be made.
import type { ExtractOptions, ImageBudget } from "./types";

export const DEFAULT_MAX_IMAGE_BYTES = 512 * 1024 * 1024;

export function createImageBudget(options: ExtractOptions = {}): ImageBudget {
  if (options.maxImages === 0) return { bytes: 0, count: 0, dropped: 0 };
  return {
    bytes: options.maxImageBytes ?? DEFAULT_MAX_IMAGE_BYTES,
    count: options.maxImages ?? Infinity,
    dropped: 0,
  };
}

export function budgetAllows(budget: ImageBudget): boolean {
  return budget.bytes > 0 && budget.count > 0;
}

/** Spends one image of `bytes` from the budget; the last one may take the bytes below 0. */
export function chargeBudget(budget: ImageBudget, bytes: number): void {
  budget.bytes -= bytes;
  budget.count -= 1;
}

/**
 * The most bytes a PNG of at most `maxEdge` pixels a side can take: twice its raw RGBA rows.
 * Deflate's stored blocks and the PNG chunks add far less than the rows themselves.
 */
export function worstPngBytes(maxEdge: number): number {
  const edge = Math.max(1, Math.ceil(maxEdge));
  return 2 * edge * (4 * edge + 1) + 65536;
}

/** Whether `images` more images of at most `maxEdge` pixels a side leave the budget allowing, whatever their sizes. */
export function budgetOutlasts(budget: ImageBudget, images: number, maxEdge: number): boolean {
  return budget.bytes - images * worstPngBytes(maxEdge) > 0 && budget.count - images > 0;
}

/** Images let go ahead of those before them; settled once they are charged (or give nothing). */
export interface BudgetTicket {
  /** True when everything before it was charged first: the budget stands as in page order. */
  readonly exact: boolean;
  settle(): void;
}

/**
 * Budget decisions in page order while the images they pay for are still being made. Images may
 * be made side by side only while the budget cannot run out before any of them: what is left,
 * less the largest size of every image still in the making, stays above zero, in bytes and in
 * count. Then every check of the budget answers as it would one image after another. Otherwise
 * an image waits until those before it are charged and the budget stands exactly.
 */
export interface BudgetLedger {
  /** Waits for the turn of `images` images whose PNGs are at most `maxEdge` pixels a side. */
  admit(images: number, maxEdge: number): Promise<BudgetTicket>;
  /** Work that fills a page's entries after its figure steps have answered. */
  defer(work: Promise<unknown>): void;
  /** Settles once everything deferred so far is done. */
  made(): Promise<void>;
  /** The next ticket given out, unless `stop` comes first. */
  nextTurn(): { ticket: Promise<BudgetTicket>; stop(): void };
}

const ledgers = new WeakMap<ImageBudget, BudgetLedger>();

/** The ledger of an extraction's budget; absent where images are made one after another. */
export function budgetLedger(budget: ImageBudget): BudgetLedger | undefined {
  return ledgers.get(budget);
}

export function openBudgetLedger(budget: ImageBudget): BudgetLedger {
  let pendingBytes = 0;
  let pendingCount = 0;
  /** Tickets out, exact ones included: an exact ticket holds back every later image. */
  let out = 0;
  let exactOut = false;
  let drained: Array<() => void> = [];
  const deferred = new Set<Promise<unknown>>();
  let watchers: Array<(t: BudgetTicket) => void> = [];
  const wake = () => {
    if (out > 0) return;
    const waiting = drained;
    drained = [];
    for (const w of waiting) w();
  };
  const idle = () => new Promise<void>((resolve) => drained.push(resolve));
  // Admissions are decided strictly in call order, each after the one before.
  let turn: Promise<unknown> = Promise.resolve();
  const ticket = (bytes: number, count: number, exact: boolean): BudgetTicket => {
    let open = true;
    out++;
    pendingBytes += bytes;
    pendingCount += count;
    if (exact) exactOut = true;
    const given: BudgetTicket = {
      exact,
      settle() {
        if (!open) return;
        open = false;
        out--;
        pendingBytes -= bytes;
        pendingCount -= count;
        if (exact) exactOut = false;
        wake();
      },
    };
    const waiting = watchers;
    watchers = [];
    for (const w of waiting) w(given);
    return given;
  };
  const ledger: BudgetLedger = {
    admit(images, maxEdge) {
      const next = turn.then(async () => {
        const bytes = images * worstPngBytes(maxEdge);
        const provable =
          !exactOut && budget.bytes - (pendingBytes + bytes) > 0 && budget.count - (pendingCount + images) > 0;
        if (provable) return ticket(bytes, images, false);
        if (out > 0) await idle();
        return ticket(0, 0, true);
      });
      turn = next;
      return next;
    },
    defer(work) {
      const tracked = work.then(
        () => undefined,
        () => undefined,
      );
      deferred.add(tracked);
      void tracked.then(() => deferred.delete(tracked));
    },
    async made() {
      await Promise.all([...deferred]);
    },
    nextTurn() {
      let watcher: ((t: BudgetTicket) => void) | undefined;
      const ticket = new Promise<BudgetTicket>((resolve) => {
        watcher = resolve;
        watchers.push(resolve);
      });
      return { ticket, stop: () => void (watchers = watchers.filter((w) => w !== watcher)) };
    },
  };
  ledgers.set(budget, ledger);
  return ledger;
}
