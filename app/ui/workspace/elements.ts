// The workspace's elements, looked up once at start-up from the `workspace` element and its hooks.
import type { WorkspaceElements } from "./types";

function pick<T extends HTMLElement>(root: HTMLElement, selector: string): T {
  const el = root.querySelector<T>(selector);
  // A missing hook falls back to a detached element, so a partial page never throws.
  return el ?? (document.createElement("div") as unknown as T);
}

/** The workspace's elements, or null on a page without a `workspace` element. */
export function lookUpElements(): WorkspaceElements | null {
  const root = document.getElementById("workspace");
  if (!root) return null;
  const q = <T extends HTMLElement = HTMLElement>(s: string) => pick<T>(root, s);
  const zone = q("[data-zone]");
  return {
    root,
    work: q("[data-ws-work]"),
    empty: q("[data-ws-empty]"),
    zone,
    zoneTitle: pick(zone, "[data-title]"),
    zoneSub: pick(zone, "[data-sub]"),
    zoneCta: pick(zone, "[data-cta]"),
    fileInput: pick<HTMLInputElement>(zone, "input[data-file]"),
    trySample: q("[data-try-sample]"),
    body: q("[data-ws-body]"),
    actions: q("[data-ws-actions]"),
    exit: q("[data-ws-exit]"),
    add: q("[data-ws-add]"),
    docset: q("[data-ws-docset]"),
    pdfHead: q("[data-ws-pdf-head]"),
    mdHead: q(".ws-md-head"),
    fname: q("[data-ws-fname]"),
    fnameHead: q("[data-ws-fname-head]"),
    fnameTail: q("[data-ws-fname-tail]"),
    switcher: q("[data-ws-switch]"),
    switchBtn: q("[data-ws-switch-btn]"),
    switchHead: q("[data-ws-switch-head]"),
    switchTail: q("[data-ws-switch-tail]"),
    pageInd: q("[data-ws-pageind]"),
    sync: q("[data-ws-sync]"),
    pdfPane: q('[data-ws-pane="pdf"]'),
    mdPane: q('[data-ws-pane="md"]'),
    pdfScroll: q("[data-ws-pdf-scroll]"),
    pdfPrep: q("[data-ws-pdf-prep]"),
    pdfPages: q("[data-ws-pdf-pages]"),
    mdScroll: q("[data-ws-md-scroll]"),
    mdBody: q("[data-ws-md-body]"),
    viewButtons: [...root.querySelectorAll<HTMLElement>("[data-ws-view]")],
    tabs: [...root.querySelectorAll<HTMLElement>("[data-ws-tab]")],
    badge: q("[data-ws-ocr-badge]"),
    ocrStrip: q("[data-ws-ocr]"),
    loading: q("[data-ws-loading]"),
    loadTitle: q("[data-ws-load-title]"),
    loadSub: q("[data-ws-load-sub]"),
    loadTip: q("[data-ws-load-tip]"),
    bar: q("[data-ws-bar]"),
    error: q("[data-ws-error]"),
    errorMsg: q("[data-ws-error-msg]"),
    retry: q("[data-ws-retry]"),
    report: q("[data-ws-fb-report]"),
    password: q("[data-ws-password]"),
    passwordForm: q<HTMLFormElement>("[data-ws-password-form]"),
    passwordHint: q("[data-ws-password-hint]"),
    passwordInput: q<HTMLInputElement>("[data-ws-password-input]"),
    passwordError: q("[data-ws-password-error]"),
    passwordCancel: q("[data-ws-password-cancel]"),
  };
}
