import { describe, expect, it } from "vitest";
import { chargeBudget, createImageBudget, openBudgetLedger, worstPngBytes, type BudgetTicket } from "./image-budget";
import type { ExtractOptions } from "./types";

const EDGE = 100;
const WORST = worstPngBytes(EDGE);

/** Whether `p` has settled once the pending callbacks have run. */
async function settled(p: Promise<unknown>): Promise<boolean> {
  let done = false;
  void p.then(() => (done = true));
  for (let i = 0; i < 10; i++) await Promise.resolve();
  return done;
}

describe("worstPngBytes", () => {
  it("is more than the raw RGBA rows of the largest PNG", () => {
    expect(WORST).toBeGreaterThan(EDGE * (4 * EDGE + 1));
  });
});

describe("openBudgetLedger", () => {
  it.each<[string, ExtractOptions, boolean]>([
    ["a budget that cannot run out", {}, true],
    ["a byte budget that two images may spend", { maxImageBytes: 2 * WORST }, false],
    ["a count of two images", { maxImages: 2 }, false],
  ])("with %s, the second image goes beside the first: %s", async (_, options, beside) => {
    const budget = createImageBudget(options);
    const ledger = openBudgetLedger(budget);
    const first = await ledger.admit(1, EDGE);
    expect(first.exact).toBe(false);
    const second = ledger.admit(1, EDGE);
    expect(await settled(second)).toBe(beside);
    chargeBudget(budget, 10);
    first.settle();
    expect((await second).exact).toBe(!beside);
  });

  it("holds every later image back while one decides on the exact budget", async () => {
    const budget = createImageBudget({ maxImages: 1 });
    const ledger = openBudgetLedger(budget);
    const exact = await ledger.admit(1, EDGE);
    expect(exact.exact).toBe(true);
    const later = ledger.admit(1, EDGE);
    expect(await settled(later)).toBe(false);
    exact.settle();
    expect((await later).exact).toBe(true);
  });

  it("decides in the order asked, a waiting image holding back those after it", async () => {
    const budget = createImageBudget({ maxImageBytes: 2 * WORST + 1 });
    const ledger = openBudgetLedger(budget);
    const order: string[] = [];
    const first = await ledger.admit(1, EDGE);
    const tickets: Array<Promise<BudgetTicket>> = ["second", "third"].map((name) =>
      ledger.admit(1, EDGE).then((t) => {
        order.push(name);
        return t;
      }),
    );
    // The second may go beside the first; the third must wait for both.
    expect(await settled(tickets[0])).toBe(true);
    expect(await settled(tickets[1])).toBe(false);
    first.settle();
    expect(await settled(tickets[1])).toBe(false);
    (await tickets[0]).settle();
    expect((await tickets[1]).exact).toBe(true);
    expect(order).toEqual(["second", "third"]);
  });

  it("tells when the work left in the making is done", async () => {
    const ledger = openBudgetLedger(createImageBudget());
    let finish!: () => void;
    ledger.defer(new Promise<void>((r) => (finish = r)));
    ledger.defer(Promise.reject(new Error("a failed image is done too")));
    const made = ledger.made();
    expect(await settled(made)).toBe(false);
    finish();
    expect(await settled(made)).toBe(true);
  });

  it("hands the next ticket to whoever watches for it, unless the watch stopped", async () => {
    const ledger = openBudgetLedger(createImageBudget());
    const watched = ledger.nextTurn();
    const stopped = ledger.nextTurn();
    stopped.stop();
    const ticket = await ledger.admit(1, EDGE);
    expect(await watched.ticket).toBe(ticket);
    expect(await settled(stopped.ticket)).toBe(false);
  });
});
