// The document set in the pane head: the shown document's name, and from two documents on a
// switcher button with a listbox of every document.
import type { WorkspaceElements } from "./types";

export const FNAME_TAIL_CHARS = 10;
export const MENU_GAP_PX = 6;
export const MENU_EDGE_PX = 10;
export const SCANNED_TAG = "Scanned";
const MENU_LABEL = "Switch document";

export interface SwitcherDocument {
  id: string;
  fileName: string;
  difficulty: { level: string };
}

export interface SwitcherState {
  documents: readonly SwitcherDocument[];
  activeId: string | null;
}

/** The workspace's elements the switcher reads and writes. */
export type SwitcherElements = Pick<
  WorkspaceElements,
  "root" | "fname" | "fnameHead" | "fnameTail" | "switcher" | "switchBtn" | "switchHead" | "switchTail"
>;

export interface SwitcherHost {
  state: SwitcherState;
  els: SwitcherElements;
  activate(id: string): void;
}

export function isScanned(doc: SwitcherDocument): boolean {
  return doc.difficulty.level === "hard";
}

/** The head shrinks with an ellipsis; the tail, the name's end and extension, always shows. */
export function fileNameParts(name: string): { head: string; tail: string } {
  const cut = Math.max(0, name.length - FNAME_TAIL_CHARS);
  return { head: name.slice(0, cut), tail: name.slice(cut) };
}

/**
 * The ordinal each document's name shows in the menu: none for the first document of a name,
 * 2, 3, … for later ones of the same name, so that a file opened twice gives two entries apart.
 */
export function repeatOrdinals(documents: readonly { fileName: string }[]): (number | undefined)[] {
  const seen = new Map<string, number>();
  return documents.map((doc) => {
    const n = (seen.get(doc.fileName) ?? 0) + 1;
    seen.set(doc.fileName, n);
    return n > 1 ? n : undefined;
  });
}

export function splitFileName(head: HTMLElement, tail: HTMLElement, name: string): void {
  const parts = fileNameParts(name);
  head.textContent = parts.head;
  tail.textContent = parts.tail;
}

export function ensureSwitcherMenu(root: HTMLElement): HTMLElement {
  const found = root.querySelector<HTMLElement>("[data-ws-switch-menu]");
  if (found) return found;
  const menu = document.createElement("div");
  menu.className = "ws-switch-menu";
  menu.setAttribute("data-ws-switch-menu", "");
  menu.setAttribute("role", "listbox");
  menu.setAttribute("aria-label", MENU_LABEL);
  menu.hidden = true;
  root.append(menu);
  return menu;
}

/** Focuses an option, scrolling only the menu: a scroll of anything else would close it. */
function focusOption(menu: HTMLElement, option: HTMLElement | undefined): void {
  if (!option) return;
  option.focus({ preventScroll: true });
  const top = option.offsetTop;
  const bottom = top + option.offsetHeight;
  if (top < menu.scrollTop) menu.scrollTop = top;
  else if (bottom > menu.scrollTop + menu.clientHeight) menu.scrollTop = bottom - menu.clientHeight;
}

function menuOptions(menu: HTMLElement): HTMLElement[] {
  return [...menu.querySelectorAll<HTMLElement>(".ws-switch-opt")];
}

/** Under the button, its width at least, kept 10 px inside the viewport's sides. */
export function menuPosition(
  button: { left: number; bottom: number; width: number },
  menuWidth: number,
  viewportWidth: number,
): { left: number; top: number; minWidth: number } {
  return {
    minWidth: Math.round(button.width),
    top: Math.round(button.bottom + MENU_GAP_PX),
    left: Math.round(Math.max(MENU_EDGE_PX, Math.min(button.left, viewportWidth - menuWidth - MENU_EDGE_PX))),
  };
}

export interface Switcher {
  isSwitcherOpen(): boolean;
  buildSwitcherMenu(): void;
  placeSwitcherMenu(): void;
  openSwitcher(): void;
  closeSwitcher(): void;
  /** Shows the file name for one document, the switcher for more, nothing without an active one. */
  updateDocset(): void;
  /** Wires the button, the menu keys and the page-wide closers. */
  wireSwitcher(): void;
}

export function createSwitcher(host: SwitcherHost): Switcher {
  const { state, els } = host;
  let switcherOpen = false;

  function buildSwitcherMenu(): void {
    const menu = ensureSwitcherMenu(els.root);
    menu.replaceChildren();
    const ordinals = repeatOrdinals(state.documents);
    for (const [i, doc] of state.documents.entries()) {
      const active = doc.id === state.activeId;
      const option = document.createElement("button");
      option.type = "button";
      option.className = active ? "ws-switch-opt is-active" : "ws-switch-opt";
      option.setAttribute("role", "option");
      option.setAttribute("aria-selected", active ? "true" : "false");
      const name = document.createElement("span");
      name.className = "ws-switch-opt-name";
      name.textContent = doc.fileName;
      option.append(name);
      const ordinal = ordinals[i];
      if (ordinal !== undefined) {
        const nth = document.createElement("span");
        nth.className = "ws-switch-opt-nth";
        nth.textContent = `(${ordinal})`;
        option.append(nth);
      }
      if (isScanned(doc)) {
        const tag = document.createElement("span");
        tag.className = "ws-switch-opt-tag";
        tag.textContent = SCANNED_TAG;
        option.append(tag);
      }
      option.addEventListener("click", () => {
        closeSwitcher();
        els.switchBtn.focus();
        if (doc.id !== state.activeId) host.activate(doc.id);
      });
      menu.append(option);
    }
  }

  function placeSwitcherMenu(): void {
    const menu = ensureSwitcherMenu(els.root);
    const r = els.switchBtn.getBoundingClientRect();
    menu.style.position = "fixed";
    menu.style.minWidth = `${Math.round(r.width)}px`;
    const place = menuPosition(r, menu.getBoundingClientRect().width, document.documentElement.clientWidth);
    menu.style.top = `${place.top}px`;
    menu.style.left = `${place.left}px`;
  }

  function openSwitcher(): void {
    buildSwitcherMenu();
    const menu = ensureSwitcherMenu(els.root);
    menu.hidden = false;
    switcherOpen = true;
    els.switchBtn.setAttribute("aria-expanded", "true");
    placeSwitcherMenu();
    const options = menuOptions(menu);
    focusOption(menu, options.find((o) => o.classList.contains("is-active")) ?? options[0]);
  }

  function closeSwitcher(): void {
    if (!switcherOpen) return;
    ensureSwitcherMenu(els.root).hidden = true;
    switcherOpen = false;
    els.switchBtn.setAttribute("aria-expanded", "false");
  }

  function updateDocset(): void {
    const active = state.documents.find((d) => d.id === state.activeId);
    if (!active) {
      els.fname.hidden = true;
      els.switcher.hidden = true;
      return;
    }
    if (state.documents.length === 1) {
      els.switcher.hidden = true;
      els.fname.hidden = false;
      splitFileName(els.fnameHead, els.fnameTail, active.fileName);
      els.fname.title = active.fileName;
      return;
    }
    els.fname.hidden = true;
    els.switcher.hidden = false;
    splitFileName(els.switchHead, els.switchTail, active.fileName);
    els.switchBtn.title = active.fileName;
    closeSwitcher();
  }

  function onMenuKey(event: KeyboardEvent, menu: HTMLElement): void {
    const options = menuOptions(menu);
    if (options.length === 0) return;
    const at = options.indexOf(document.activeElement as HTMLElement);
    let next: number | null = null;
    if (event.key === "ArrowDown") next = at < 0 ? 0 : Math.min(options.length - 1, at + 1);
    else if (event.key === "ArrowUp") next = at < 0 ? 0 : Math.max(0, at - 1);
    else if (event.key === "Home") next = 0;
    else if (event.key === "End") next = options.length - 1;
    else if (event.key === "Escape") {
      event.preventDefault();
      closeSwitcher();
      els.switchBtn.focus();
      return;
    }
    if (next === null) return;
    event.preventDefault();
    focusOption(menu, options[next]);
  }

  function wireSwitcher(): void {
    switcherOpen = false;
    const menu = ensureSwitcherMenu(els.root);
    els.switchBtn.addEventListener("click", () => (switcherOpen ? closeSwitcher() : openSwitcher()));
    els.switchBtn.addEventListener("keydown", (event) => {
      if (event.key !== "ArrowDown" || switcherOpen) return;
      event.preventDefault();
      openSwitcher();
    });
    menu.addEventListener("keydown", (event) => onMenuKey(event, menu));
    document.addEventListener("pointerdown", (event) => {
      if (!switcherOpen) return;
      const target = event.target as Node | null;
      const m = ensureSwitcherMenu(els.root);
      if (target && (m.contains(target) || els.switchBtn.contains(target))) return;
      closeSwitcher();
    });
    // Capture phase, so that scrolls of the inner panes count too; the menu's own scroll (keys
    // moving the focus down a long list) leaves it open.
    document.addEventListener(
      "scroll",
      (event) => {
        const target = event.target as Node | null;
        if (target && ensureSwitcherMenu(els.root).contains(target)) return;
        closeSwitcher();
      },
      true,
    );
    window.addEventListener("resize", () => closeSwitcher());
  }

  return {
    isSwitcherOpen: () => switcherOpen,
    buildSwitcherMenu,
    placeSwitcherMenu,
    openSwitcher,
    closeSwitcher,
    updateDocset,
    wireSwitcher,
  };
}
