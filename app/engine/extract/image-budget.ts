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
