// An index of one text that answers "does this string occur in it?" in time proportional to the
// string alone: a suffix automaton, built in one linear pass. It replaces one full search of the
// text per query, which grows quadratically when a long document is checked item by item.
// Characters are UTF-16 code units.

const NONE = -1;
const LOAD_LIMIT = 0.6;
/** States with more outgoing edges than this keep them in the hash map instead of a list. */
const LIST_LIMIT = 32;

/**
 * Open-addressing map from (state, code unit) to the next state. Each slot holds state, code and
 * target side by side, so a probe touches one cache line.
 */
class Transitions {
  private slots: Int32Array;
  private mask: number;
  private count = 0;

  constructor() {
    this.mask = 1023;
    this.slots = Transitions.empty(this.mask + 1);
  }

  private static empty(cap: number): Int32Array {
    const slots = new Int32Array(cap * 3);
    for (let i = 0; i < slots.length; i += 3) slots[i] = NONE;
    return slots;
  }

  /** Offset of the slot holding (state, code), or of the empty slot where it belongs. */
  private find(state: number, code: number): number {
    let h = Math.imul(state, 0x9e3779b1) ^ Math.imul(code + 1, 0x85ebca6b);
    h ^= h >>> 15;
    let i = h & this.mask;
    const slots = this.slots;
    while (slots[i * 3] !== NONE && (slots[i * 3] !== state || slots[i * 3 + 1] !== code)) {
      i = (i + 1) & this.mask;
    }
    return i * 3;
  }

  get(state: number, code: number): number {
    const o = this.find(state, code);
    return this.slots[o] === NONE ? NONE : this.slots[o + 2];
  }

  set(state: number, code: number, target: number): void {
    const o = this.find(state, code);
    if (this.slots[o] === NONE) {
      this.slots[o] = state;
      this.slots[o + 1] = code;
      this.count++;
    }
    this.slots[o + 2] = target;
    if (this.count > LOAD_LIMIT * (this.mask + 1)) this.grow();
  }

  private grow(): void {
    const old = this.slots;
    const cap = (this.mask + 1) * 2;
    this.slots = Transitions.empty(cap);
    this.mask = cap - 1;
    for (let i = 0; i < old.length; i += 3) {
      if (old[i] === NONE) continue;
      const o = this.find(old[i], old[i + 1]);
      this.slots[o] = old[i];
      this.slots[o + 1] = old[i + 1];
      this.slots[o + 2] = old[i + 2];
    }
  }
}

export class SubstringIndex {
  // Edges: the start state leads to every distinct character (a direct table); most other states
  // have a handful of edges (a short list); the few with many (single CJK characters) use a map.
  private readonly root = new Int32Array(0x10000).fill(NONE);
  private readonly wide = new Transitions();
  private readonly firstOut: Int32Array;
  private readonly degree: Int32Array;
  private readonly nextOut: Int32Array;
  private readonly outCode: Uint16Array;
  private readonly outTo: Int32Array;
  private edges = 0;

  constructor(text: string) {
    const n = text.length;
    // A suffix automaton of n characters has at most 2n states and 3n transitions.
    const len = new Int32Array(2 * n + 2);
    const link = new Int32Array(2 * n + 2);
    this.firstOut = new Int32Array(2 * n + 2).fill(NONE);
    this.degree = new Int32Array(2 * n + 2);
    this.nextOut = new Int32Array(3 * n + 4);
    this.outCode = new Uint16Array(3 * n + 4);
    this.outTo = new Int32Array(3 * n + 4);

    link[0] = NONE;
    let size = 1;
    let last = 0;
    for (let k = 0; k < n; k++) {
      const c = text.charCodeAt(k);
      const cur = size++;
      len[cur] = len[last] + 1;
      let p = last;
      while (p !== NONE && this.get(p, c) === NONE) {
        this.add(p, c, cur);
        p = link[p];
      }
      if (p === NONE) {
        link[cur] = 0;
      } else {
        const q = this.get(p, c);
        if (len[p] + 1 === len[q]) {
          link[cur] = q;
        } else {
          const clone = size++;
          len[clone] = len[p] + 1;
          link[clone] = link[q];
          for (let e = this.firstOut[q]; e !== NONE; e = this.nextOut[e]) {
            const code = this.outCode[e];
            this.add(clone, code, this.degree[q] > LIST_LIMIT ? this.wide.get(q, code) : this.outTo[e]);
          }
          while (p !== NONE && this.get(p, c) === q) {
            this.redirect(p, c, clone);
            p = link[p];
          }
          link[q] = clone;
          link[cur] = clone;
        }
      }
      last = cur;
    }
  }

  /** The list edge of (state, code), or NONE. */
  private listEdge(state: number, code: number): number {
    let e = this.firstOut[state];
    while (e !== NONE && this.outCode[e] !== code) e = this.nextOut[e];
    return e;
  }

  private get(state: number, code: number): number {
    if (state === 0) return this.root[code];
    if (this.degree[state] > LIST_LIMIT) return this.wide.get(state, code);
    const e = this.listEdge(state, code);
    return e === NONE ? NONE : this.outTo[e];
  }

  /** A new edge; the list always records it so that a clone can copy the state's edges. */
  private add(state: number, code: number, target: number): void {
    if (state === 0) {
      this.root[code] = target;
      return;
    }
    const e = this.edges++;
    this.outCode[e] = code;
    this.outTo[e] = target;
    this.nextOut[e] = this.firstOut[state];
    this.firstOut[state] = e;
    const d = ++this.degree[state];
    if (d === LIST_LIMIT + 1) {
      for (let x = this.firstOut[state]; x !== NONE; x = this.nextOut[x]) {
        this.wide.set(state, this.outCode[x], this.outTo[x]);
      }
    } else if (d > LIST_LIMIT + 1) {
      this.wide.set(state, code, target);
    }
  }

  private redirect(state: number, code: number, target: number): void {
    if (state === 0) this.root[code] = target;
    else if (this.degree[state] > LIST_LIMIT) this.wide.set(state, code, target);
    else this.outTo[this.listEdge(state, code)] = target;
  }

  /** Whether `s` occurs in the indexed text (the empty string always does). */
  contains(s: string): boolean {
    let state = 0;
    for (let k = 0; k < s.length && state !== NONE; k++) state = this.get(state, s.charCodeAt(k));
    return state !== NONE;
  }
}
