// Whether a finished paragraph is a quotation: one long stretch between an opening and a closing
// quotation mark, followed at most by references, punctuation or a page number.

const MIN_QUOTE_LEN = 120;
const OPENING_MARKS = new Set(['"', "“", "«", "‹", "「", "『", "‘"]);
const CLOSING_MARKS = new Set(['"', "”", "»", "›", "」", "』", "’"]);
const QUOTE_TAIL_RE = /^(\[\^[^\]]+\])*[.,;:]?\s*(\(?\d[\d.,\s]*\)?)?[.,;:]?$/;
// A closing mark followed by a new sentence or a new quotation: two quotations, not one.
const INNER_BREAK_RE = /^\s+[A-Z“"]/;

export function isQuotationText(text: string): boolean {
  const t = text.trim();
  if (t.length < MIN_QUOTE_LEN || !OPENING_MARKS.has(t[0])) return false;
  let last = -1;
  for (let k = t.length - 1; k > 0; k--) {
    if (CLOSING_MARKS.has(t[k])) {
      last = k;
      break;
    }
  }
  if (last < 0) return false;
  const tail = t.slice(last + 1).trim();
  if (tail !== "" && !QUOTE_TAIL_RE.test(tail)) return false;
  for (let k = 1; k < last; k++) {
    if (CLOSING_MARKS.has(t[k]) && INNER_BREAK_RE.test(t.slice(k + 1, k + 8))) return false;
  }
  return true;
}
