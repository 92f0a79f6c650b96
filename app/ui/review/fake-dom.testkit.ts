// A small stand-in for the page in Node, enough for the review panes' tests: elements with
// classes, attributes, boxes, scroll offsets and bubbling events, simple selectors (tag, id,
// class and attribute compounds joined by spaces), animation frames run by hand, and observers
// the test fires itself. Install it in `beforeEach` and undo it with `vi.unstubAllGlobals()`.
import { vi } from "vitest";

export interface Box {
  top: number;
  left: number;
  width: number;
  height: number;
}

export interface FakeEvent {
  type: string;
  target: FakeElement;
  defaultPrevented: boolean;
  preventDefault(): void;
}

type Listener = (event: FakeEvent) => void;

const kebab = (name: string) => name.replace(/[A-Z]/g, (c) => `-${c.toLowerCase()}`);

/** Unset style properties read as "", as on a page. */
function fakeStyle(): Record<string, string> & { setProperty(name: string, value: string): void } {
  const values: Record<string, string> = {};
  return new Proxy(values, {
    get: (target, prop) => {
      if (prop === "setProperty") return (name: string, value: string) => (target[name] = value);
      return typeof prop === "string" ? (target[prop] ?? "") : undefined;
    },
  }) as Record<string, string> & { setProperty(name: string, value: string): void };
}

interface Compound {
  tag?: string;
  id?: string;
  classes: string[];
  attrs: { name: string; value?: string }[];
}

const COMPOUND_RE = /([a-z][a-z0-9]*)|#([\w-]+)|\.([\w-]+)|\[([\w-]+)(?:="([^"]*)")?\]/gi;

function parseSelector(selector: string): Compound[] {
  return selector
    .trim()
    .split(/\s+/)
    .map((part) => {
      const c: Compound = { classes: [], attrs: [] };
      for (const m of part.matchAll(COMPOUND_RE)) {
        if (m[1]) c.tag = m[1].toLowerCase();
        else if (m[2]) c.id = m[2];
        else if (m[3]) c.classes.push(m[3]);
        else c.attrs.push({ name: m[4], ...(m[5] !== undefined ? { value: m[5] } : {}) });
      }
      return c;
    });
}

export class FakeElement {
  readonly tagName: string;
  parentElement: FakeElement | null = null;
  hidden = false;
  scrollTop = 0;
  clientHeight = 0;
  scrollHeight = 0;
  /** the canvas's size, for canvas elements */
  width = 0;
  height = 0;
  box: Box = { top: 0, left: 0, width: 0, height: 0 };
  readonly style = fakeStyle();
  readonly dataset: Record<string, string | undefined>;
  /** every `scrollTo` the element was asked for */
  readonly scrolls: { top: number; behavior?: string }[] = [];
  private kids: FakeElement[] = [];
  private text = "";
  private html = "";
  private readonly attrs = new Map<string, string>();
  private readonly classes = new Set<string>();
  private readonly listeners = new Map<string, Listener[]>();

  constructor(tag: string) {
    this.tagName = tag.toUpperCase();
    this.dataset = new Proxy({} as Record<string, string | undefined>, {
      get: (_, prop) =>
        typeof prop === "string" ? (this.getAttribute(`data-${kebab(prop)}`) ?? undefined) : undefined,
      set: (_, prop, value) => {
        this.setAttribute(`data-${kebab(String(prop))}`, String(value));
        return true;
      },
      deleteProperty: (_, prop) => {
        this.removeAttribute(`data-${kebab(String(prop))}`);
        return true;
      },
    });
  }

  get className(): string {
    return [...this.classes].join(" ");
  }
  set className(value: string) {
    this.classes.clear();
    for (const c of value.split(/\s+/)) if (c) this.classes.add(c);
  }
  readonly classList = {
    add: (...names: string[]) => names.forEach((n) => this.classes.add(n)),
    remove: (...names: string[]) => names.forEach((n) => this.classes.delete(n)),
    contains: (name: string) => this.classes.has(name),
    toggle: (name: string, force?: boolean) => {
      const on = force ?? !this.classes.has(name);
      if (on) this.classes.add(name);
      else this.classes.delete(name);
      return on;
    },
  };

  get id(): string {
    return this.getAttribute("id") ?? "";
  }
  get children(): FakeElement[] {
    return [...this.kids];
  }
  get firstElementChild(): FakeElement | null {
    return this.kids[0] ?? null;
  }
  get textContent(): string {
    return this.text + this.kids.map((k) => k.textContent).join("");
  }
  set textContent(value: string) {
    this.replaceChildren();
    this.text = value;
  }
  /** Markup is kept as text, not parsed: the test puts in the elements it stands for. */
  get innerHTML(): string {
    return this.html;
  }
  set innerHTML(value: string) {
    this.replaceChildren();
    this.html = value;
  }
  get offsetWidth(): number {
    return this.box.width;
  }

  getAttribute(name: string): string | null {
    return this.attrs.get(name) ?? null;
  }
  setAttribute(name: string, value: string): void {
    if (name === "class") this.className = value;
    else this.attrs.set(name, value);
  }
  hasAttribute(name: string): boolean {
    return this.attrs.has(name);
  }
  removeAttribute(name: string): void {
    this.attrs.delete(name);
  }

  append(...nodes: FakeElement[]): void {
    for (const node of nodes) {
      node.remove();
      node.parentElement = this;
      this.kids.push(node);
    }
  }
  prepend(...nodes: FakeElement[]): void {
    for (const node of [...nodes].reverse()) {
      node.remove();
      node.parentElement = this;
      this.kids.unshift(node);
    }
  }
  remove(): void {
    const parent = this.parentElement;
    if (!parent) return;
    parent.kids = parent.kids.filter((k) => k !== this);
    this.parentElement = null;
  }
  replaceChildren(...nodes: FakeElement[]): void {
    for (const kid of [...this.kids]) kid.remove();
    this.text = "";
    this.html = "";
    this.append(...nodes);
  }
  contains(node: FakeElement | null): boolean {
    for (let n = node; n; n = n.parentElement) if (n === this) return true;
    return false;
  }
  cloneNode(deep = false): FakeElement {
    const copy = new FakeElement(this.tagName);
    copy.className = this.className;
    for (const [k, v] of this.attrs) copy.attrs.set(k, v);
    copy.text = this.text;
    if (deep) for (const kid of this.kids) copy.append(kid.cloneNode(true));
    return copy;
  }

  private matchesCompound(c: Compound): boolean {
    if (c.tag && this.tagName.toLowerCase() !== c.tag) return false;
    if (c.id && this.id !== c.id) return false;
    if (c.classes.some((k) => !this.classes.has(k))) return false;
    return c.attrs.every((a) =>
      a.value === undefined ? this.hasAttribute(a.name) : this.getAttribute(a.name) === a.value,
    );
  }
  matches(selector: string): boolean {
    const parts = parseSelector(selector);
    if (!this.matchesCompound(parts[parts.length - 1])) return false;
    let at = parts.length - 2;
    for (let n = this.parentElement; n && at >= 0; n = n.parentElement) if (n.matchesCompound(parts[at])) at--;
    return at < 0;
  }
  /** The element, then its ancestors up to the root. */
  private *lineage(): Generator<FakeElement> {
    yield this;
    if (this.parentElement) yield* this.parentElement.lineage();
  }
  closest(selector: string): FakeElement | null {
    for (const n of this.lineage()) if (n.matches(selector)) return n;
    return null;
  }
  querySelectorAll(selector: string): FakeElement[] {
    const out: FakeElement[] = [];
    const walk = (el: FakeElement) => {
      for (const kid of el.kids) {
        if (kid.matches(selector)) out.push(kid);
        walk(kid);
      }
    };
    walk(this);
    return out;
  }
  querySelector(selector: string): FakeElement | null {
    return this.querySelectorAll(selector)[0] ?? null;
  }

  getBoundingClientRect() {
    const { top, left, width, height } = this.box;
    return { top, left, width, height, bottom: top + height, right: left + width };
  }
  scrollTo(options: { top: number; behavior?: string }): void {
    this.scrolls.push(options);
    this.scrollTop = options.top;
  }

  getContext(): { drawImage(): void } | null {
    return { drawImage() {} };
  }
  toDataURL(type: string): string {
    return `data:${type};fake`;
  }

  addEventListener(type: string, listener: Listener): void {
    this.listeners.set(type, [...(this.listeners.get(type) ?? []), listener]);
  }
  /** Fires an event at this element that bubbles up through its ancestors. */
  fire(type: string): FakeEvent {
    const event: FakeEvent = {
      type,
      target: this,
      defaultPrevented: false,
      preventDefault() {
        event.defaultPrevented = true;
      },
    };
    for (const n of this.lineage()) {
      for (const listener of n.listeners.get(type) ?? []) listener(event);
    }
    return event;
  }
}

/** An element tree from a compact description: tag, attributes (class included), children. */
export function el(
  tag: string,
  attrs: Record<string, string> = {},
  ...children: (FakeElement | string)[]
): FakeElement {
  const node = new FakeElement(tag);
  for (const [k, v] of Object.entries(attrs)) node.setAttribute(k, v);
  for (const child of children) {
    if (typeof child === "string") {
      const text = new FakeElement("span");
      text.textContent = child;
      node.append(text);
    } else node.append(child);
  }
  return node;
}

export const asHtml = (node: FakeElement) => node as unknown as HTMLElement;

export interface FakeDocument {
  body: FakeElement;
  fonts: {
    /** the page's font faces: a test adds those it has "loaded" */
    faces: { family: string; status: string }[];
    forEach(cb: (face: { family: string; status: string }) => void): void;
    ready: Promise<void>;
  };
  createElement(tag: string): FakeElement;
  querySelector(selector: string): FakeElement | null;
}

export class FakeObserver {
  readonly observed: FakeElement[] = [];
  disconnected = false;
  constructor(
    readonly callback: (entries: { target: FakeElement; isIntersecting?: boolean }[]) => void,
    readonly options?: unknown,
  ) {}
  observe(target: FakeElement): void {
    this.observed.push(target);
  }
  disconnect(): void {
    this.disconnected = true;
  }
  /** Tells the observer's owner about these entries, as the page would. */
  fire(entries: { target: FakeElement; isIntersecting?: boolean }[]): void {
    this.callback(entries);
  }
}

export interface FakeDom {
  document: FakeDocument;
  window: {
    devicePixelRatio: number;
    innerWidth: number;
    getSelection(): { isCollapsed: boolean; toString(): string };
  };
  /** the selected text of the page */
  selection: string;
  reducedMotion: boolean;
  intersections: FakeObserver[];
  resizes: FakeObserver[];
  /** Runs the frames asked for so far with the frame time `now`; frames they ask for wait. */
  runFrames(now?: number): void;
  pendingFrames(): number;
}

export function installFakeDom(): FakeDom {
  const body = new FakeElement("body");
  let frames: { id: number; run: (now: number) => void }[] = [];
  let nextFrame = 1;
  const document: FakeDocument = {
    body,
    fonts: {
      faces: [],
      forEach(cb) {
        this.faces.forEach(cb);
      },
      ready: Promise.resolve(),
    },
    createElement: (tag) => new FakeElement(tag),
    querySelector: (selector) => body.querySelector(selector),
  };
  const dom: FakeDom = {
    document,
    window: {
      devicePixelRatio: 1,
      innerWidth: 1000,
      getSelection: () => ({ isCollapsed: dom.selection === "", toString: () => dom.selection }),
    },
    selection: "",
    reducedMotion: false,
    intersections: [],
    resizes: [],
    runFrames(now = performance.now()) {
      const due = frames;
      frames = [];
      for (const frame of due) frame.run(now);
    },
    pendingFrames: () => frames.length,
  };
  vi.stubGlobal("document", document);
  vi.stubGlobal("window", dom.window);
  vi.stubGlobal("CSS", { escape: (s: string) => s.replace(/[^\w-]/g, (c) => `\\${c}`) });
  vi.stubGlobal("matchMedia", (query: string) => ({ matches: query.includes("reduced-motion") && dom.reducedMotion }));
  vi.stubGlobal("requestAnimationFrame", (run: (now: number) => void) => {
    frames.push({ id: nextFrame, run });
    return nextFrame++;
  });
  vi.stubGlobal("cancelAnimationFrame", (id: number) => {
    frames = frames.filter((f) => f.id !== id);
  });
  const recordedIn = (list: FakeObserver[]) =>
    class extends FakeObserver {
      constructor(...args: ConstructorParameters<typeof FakeObserver>) {
        super(...args);
        list.push(this);
      }
    };
  vi.stubGlobal("IntersectionObserver", recordedIn(dom.intersections));
  vi.stubGlobal("ResizeObserver", recordedIn(dom.resizes));
  return dom;
}
