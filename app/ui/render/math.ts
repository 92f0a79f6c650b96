// TeX typesetting through the page's KaTeX, which loads on its own and may be missing.
import type { Typesetter } from "./types";
import { escapeHtml } from "./escape";

/** The page global `katex`, looked up afresh on every formula. */
function pageTypesetter(): Typesetter | undefined {
  if (typeof window === "undefined") return undefined;
  const k = (window as unknown as { katex?: Typesetter }).katex;
  return k && typeof k.renderToString === "function" ? k : undefined;
}

/**
 * The formula typeset, or undefined without a typesetter or when it throws. The typesetter's
 * default `trust: false` stays: a formula can never make a link, an image or any other request.
 */
export function typesetTex(tex: string, displayMode: boolean): string | undefined {
  const k = pageTypesetter();
  if (!k) return undefined;
  try {
    return k.renderToString(tex, { throwOnError: false, displayMode });
  } catch {
    return undefined;
  }
}

/** The hidden copy of a formula's source that follows every typeset formula. */
export function texSourceSpan(tex: string, display: boolean): string {
  const sign = display ? "$$" : "$";
  return `<span class="pexo-tex-src" aria-hidden="true">${escapeHtml(sign + tex + sign)}</span>`;
}
