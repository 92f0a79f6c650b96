// Inline Markdown inside one block: a single left-to-right scan, first matching rule wins.
// Markup in the text is never passed through: every character reaches the output escaped.
import { escapeHtml } from "./escape";
import { texSourceSpan, typesetTex } from "./math";

export { escapeHtml } from "./escape";
export { texSourceSpan } from "./math";

/**
 * Images come only from the result's own exported files and inline data: any other address
 * (a remote or root path that text in a PDF happened to spell) would make the view fetch it.
 */
export const IMAGE_ADDRESS_RE = /^(data:image\/|images\/)/i;
export const LINK_ADDRESS_RE = /^(https?:\/\/|\/|#|mailto:)/i;
export const AUTOLINK_RE = /^(https?:\/\/|mailto:)[^\s<>]+$/i;
const BARE_ADDRESS_START_RE = /^https?:\/\//i;
const BARE_ADDRESS_RE = /^https?:\/\/[^\s<>]+/i;
const BARE_ADDRESS_TRAIL_RE = /[.,;:!?'")\]]+$/;
const FOOTNOTE_LABEL_RE = /^[\w*†‡§¶-]+$/;
const MAILTO_RE = /^mailto:/i;
const WHITE_RE = /\s/;
const DIGIT_RE = /\d/;
const ESCAPABLE_RE = /^[!-/:-@[-`{-~]$/;
const LINK_ATTRS = 'rel="noopener nofollow" target="_blank"';

const isWhite = (c: string | undefined) => c !== undefined && WHITE_RE.test(c);

/** Index of the closing `$` of inline math opened at `open`, or -1. */
function closingDollar(text: string, open: number): number {
  for (let j = text.indexOf("$", open + 1); j >= 0; j = text.indexOf("$", j + 1)) {
    const prev = text[j - 1];
    if (prev !== "\\" && !isWhite(prev) && !DIGIT_RE.test(text[j + 1] ?? "")) return j;
  }
  return -1;
}

function link(href: string, inner: string): string {
  return `<a href="${escapeHtml(href)}" ${LINK_ATTRS}>${inner}</a>`;
}

/** The text of one block as HTML; `inLink` is set for the text of a link. */
export function renderInline(text: string, inLink = false): string {
  let out = "";
  let i = 0;
  const n = text.length;
  const nested = (from: number, to: number) => renderInline(text.slice(from, to), inLink);
  while (i < n) {
    const c = text[i];
    // A backslash makes the punctuation mark after it plain text ("\$5", "\# 1"), as Markdown
    // readers show it; before anything else it is a character of its own (TeX's "\hfil").
    if (c === "\\" && ESCAPABLE_RE.test(text[i + 1] ?? "")) {
      out += escapeHtml(text[i + 1]);
      i += 2;
      continue;
    }
    if (c === "`") {
      const j = text.indexOf("`", i + 1);
      if (j >= 0) {
        out += `<code class="md-inline-code">${escapeHtml(text.slice(i + 1, j))}</code>`;
        i = j + 1;
        continue;
      }
    }
    if (c === "$" && i + 1 < n && text[i + 1] !== "$" && !isWhite(text[i + 1]) && text[i - 1] !== "\\") {
      const j = closingDollar(text, i);
      if (j >= 0) {
        const tex = text.slice(i + 1, j);
        const typeset = typesetTex(tex, false);
        out += typeset === undefined ? escapeHtml(text.slice(i, j + 1)) : typeset + texSourceSpan(tex, false);
        i = j + 1;
        continue;
      }
    }
    if (c === "_" && text.startsWith("___", i)) {
      let j = i;
      while (text[j] === "_") j++;
      out += text.slice(i, j);
      i = j;
      continue;
    }
    if (text.startsWith("***", i)) {
      const j = text.indexOf("***", i + 3);
      if (j >= 0) {
        out += `<em><strong>${nested(i + 3, j)}</strong></em>`;
        i = j + 3;
        continue;
      }
    }
    if (text.startsWith("**", i) || text.startsWith("__", i)) {
      const j = text.indexOf(c + c, i + 2);
      if (j >= 0) {
        out += `<strong>${nested(i + 2, j)}</strong>`;
        i = j + 2;
        continue;
      }
    }
    if (c === "*" || c === "_") {
      const j = text.indexOf(c, i + 1);
      if (j > i + 1) {
        out += `<em>${nested(i + 1, j)}</em>`;
        i = j + 1;
        continue;
      }
    }
    if (c === "!" && text[i + 1] === "[") {
      const k = text.indexOf("](", i + 2);
      const m = k >= 0 ? text.indexOf(")", k + 2) : -1;
      if (m >= 0) {
        const alt = text.slice(i + 2, k);
        const src = text.slice(k + 2, m).trim();
        if (IMAGE_ADDRESS_RE.test(src)) {
          out += `<img class="md-img" src="${escapeHtml(src)}" alt="${escapeHtml(alt)}" loading="lazy" />`;
        } else {
          out += `<span class="md-img-ph">${alt ? `[image: ${escapeHtml(alt)}]` : "[image]"}</span>`;
        }
        i = m + 1;
        continue;
      }
    }
    if (c === "[" && text[i + 1] === "^") {
      const k = text.indexOf("]", i + 2);
      const label = k >= 0 ? text.slice(i + 2, k) : "";
      if (k >= 0 && text[k + 1] !== "(" && FOOTNOTE_LABEL_RE.test(label)) {
        const l = escapeHtml(label);
        out += `<sup class="md-fnref" id="fnref-${l}"><a href="#fn-${l}">${l}</a></sup>`;
        i = k + 1;
        continue;
      }
    }
    if (c === "[") {
      const k = text.indexOf("](", i + 1);
      const m = k >= 0 ? text.indexOf(")", k + 2) : -1;
      if (m >= 0) {
        const address = text.slice(k + 2, m).trim();
        out += link(LINK_ADDRESS_RE.test(address) ? address : "#", renderInline(text.slice(i + 1, k), true));
        i = m + 1;
        continue;
      }
    }
    if (c === "<" && !inLink) {
      const g = text.indexOf(">", i + 1);
      const address = g >= 0 ? text.slice(i + 1, g).trim() : "";
      if (g >= 0 && AUTOLINK_RE.test(address)) {
        out += link(address, escapeHtml(address.replace(MAILTO_RE, "")));
        i = g + 1;
        continue;
      }
    }
    if ((c === "h" || c === "H") && !inLink && BARE_ADDRESS_START_RE.test(text.slice(i, i + 8))) {
      const run = BARE_ADDRESS_RE.exec(text.slice(i));
      if (run) {
        const trail = BARE_ADDRESS_TRAIL_RE.exec(run[0])?.[0] ?? "";
        const address = run[0].slice(0, run[0].length - trail.length);
        out += link(address, escapeHtml(address)) + escapeHtml(trail);
        i += run[0].length;
        continue;
      }
    }
    out += escapeHtml(c);
    i++;
  }
  return out;
}
