// An index of one text that answers "does this string occur in it?" without searching the whole
// text per query, which grows quadratically when a long document is checked item by item.
// It lists the positions of every three-character piece (trigram) of the text, grouped by a hash
// of the piece; a query looks only at the positions of its rarest piece and compares there,
// starting near a position the caller expects (texts checked in reading order mostly hit at
// once). It costs one position per character (4 bytes) plus a cache-sized bucket table, and is
// built in two linear passes. Characters are UTF-16 code units.

const GRAM = 3;
/** Bucket count: about one per character, at most 2^18 (2 MiB of heads and counts, cache-sized). */
const MAX_BUCKET_BITS = 18;
const MIN_BUCKET_BITS = 4;
/** Bits of the filter that rules out most absent queries shorter than a trigram. */
const SHORT_FILTER_BITS = 16;

function bucketBits(n: number): number {
  let bits = MIN_BUCKET_BITS;
  while (bits < MAX_BUCKET_BITS && 1 << bits < n) bits++;
  return bits;
}

/** Bucket of the trigram a, b, c (code units). */
function gramBucket(a: number, b: number, c: number, shift: number): number {
  let h = (Math.imul(a, 0x9e3779b1) + Math.imul(b, 0x85ebca6b) + c) | 0;
  h = Math.imul(h ^ (h >>> 15), 0x2c1b3c6d);
  return (h ^ (h >>> 13)) >>> shift;
}

/** Filter slot of a query shorter than a trigram: one or two code units (b is -1 for one). */
function shortSlot(a: number, b: number): number {
  return (Math.imul(a + 1, 0x9e3779b1) ^ Math.imul(b + 2, 0x85ebca6b)) >>> (32 - SHORT_FILTER_BITS);
}

/** A text as its code units; one byte each where none needs more. */
export type KeyUnits = Uint8Array | Uint16Array;

function codeUnits(s: string): Uint16Array {
  const out = new Uint16Array(s.length);
  for (let i = 0; i < s.length; i++) out[i] = s.charCodeAt(i);
  return out;
}

export class SubstringIndex {
  private readonly text: KeyUnits;
  private readonly shift: number;
  /** Per bucket, its first slot in `positions`; a bucket ends where the next begins. */
  private readonly heads: Int32Array;
  /** Start of every trigram, bucket by bucket, ascending within a bucket. */
  private readonly positions: Int32Array;
  /**
   * Set for every code unit and every pair of the text (by hash): a clear slot rules a short query
   * out. Made on the first short query; most checks never ask one.
   */
  private shortSeen: Uint8Array | undefined;

  /** `text` as a string or as its code units (kept, not copied). */
  constructor(text: string | KeyUnits) {
    const t = typeof text === "string" ? codeUnits(text) : text;
    this.text = t;
    const grams = Math.max(0, t.length - GRAM + 1);
    const bits = bucketBits(grams);
    const shift = 32 - bits;
    this.shift = shift;
    const heads = new Int32Array((1 << bits) + 1);
    for (let p = 0; p < grams; p++) heads[gramBucket(t[p], t[p + 1], t[p + 2], shift)]++;
    // Ends of the buckets; filling from the back turns each end into its bucket's first slot.
    for (let h = 1; h < heads.length; h++) heads[h] += heads[h - 1];
    const positions = new Int32Array(grams);
    for (let p = grams - 1; p >= 0; p--) positions[--heads[gramBucket(t[p], t[p + 1], t[p + 2], shift)]] = p;
    this.heads = heads;
    this.positions = positions;
  }

  private shortFilter(): Uint8Array {
    if (this.shortSeen) return this.shortSeen;
    const t = this.text;
    const seen = new Uint8Array(1 << SHORT_FILTER_BITS);
    for (let p = 0; p < t.length; p++) {
      seen[shortSlot(t[p], -1)] = 1;
      if (p + 1 < t.length) seen[shortSlot(t[p], t[p + 1])] = 1;
    }
    this.shortSeen = seen;
    return seen;
  }

  /** Whether `s` occurs in the indexed text (the empty string always does). */
  contains(s: string): boolean {
    return this.indexOfUnits(codeUnits(s)) >= 0;
  }

  /**
   * A position where the code units `q` occur in the indexed text, or -1. The search starts at
   * `near` and goes on after it, then before it; with a good guess it ends at once.
   */
  indexOfUnits(q: KeyUnits, near = 0): number {
    const text = this.text;
    const m = q.length;
    if (m === 0) return 0;
    if (m > text.length) return -1;
    const last = text.length - m;
    if (m < GRAM) {
      if (this.shortFilter()[shortSlot(q[0], m === 1 ? -1 : q[1])] === 0) return -1;
      for (let start = 0; start <= last; start++) if (matchesAt(text, start, q, m)) return start;
      return -1;
    }
    // The piece of `q` whose bucket is smallest: every occurrence of `q` starts that far before
    // one of the bucket's positions.
    let offset = 0;
    let begin = 0;
    let end = Number.MAX_SAFE_INTEGER;
    for (let j = 0; j + GRAM <= m; j++) {
      const h = gramBucket(q[j], q[j + 1], q[j + 2], this.shift);
      const b = this.heads[h];
      const e = this.heads[h + 1];
      if (e === b) return -1;
      if (e - b < end - begin) {
        offset = j;
        begin = b;
        end = e;
      }
    }
    const positions = this.positions;
    // First slot at or after the guess.
    let lo = begin;
    let hi = end;
    const target = near + offset;
    while (lo < hi) {
      const mid = (lo + hi) >>> 1;
      if (positions[mid] < target) lo = mid + 1;
      else hi = mid;
    }
    for (let i = lo; i < end; i++) {
      const start = positions[i] - offset;
      if (start <= last && matchesAt(text, start, q, m)) return start;
    }
    for (let i = lo - 1; i >= begin; i--) {
      const start = positions[i] - offset;
      if (start >= 0 && start <= last && matchesAt(text, start, q, m)) return start;
    }
    return -1;
  }
}

function matchesAt(text: KeyUnits, start: number, q: KeyUnits, m: number): boolean {
  for (let k = 0; k < m; k++) if (text[start + k] !== q[k]) return false;
  return true;
}
