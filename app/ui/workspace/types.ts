// Records of the workspace controller: the open documents, the options of an open and the
// page elements the controller and the review panes work on.
import type { ConversionResult, DifficultyReport } from "../../engine/service/types";
import type { ReviewElements } from "../review/types";

export type { MarkdownView, PaneName } from "../review/types";

/** One converted document, kept in memory for the life of the page. */
export interface OpenDocument {
  id: string;
  fileName: string;
  /** the open flow's own copy of the PDF bytes */
  file: File;
  result: ConversionResult;
  difficulty: DifficultyReport;
  password?: string;
}

export interface OpenOptions {
  password?: string;
  /** bytes the bridge already read, so they are not read twice */
  preloadedBytes?: ArrayBuffer;
  /** only from the window API: shown in the password dialog */
  passwordHint?: string;
}

/** The review panes' elements, and those of the controls, screens and overlays around them. */
export interface WorkspaceElements extends ReviewElements {
  work: HTMLElement;
  empty: HTMLElement;
  zone: HTMLElement;
  zoneTitle: HTMLElement;
  zoneSub: HTMLElement;
  zoneCta: HTMLElement;
  fileInput: HTMLInputElement;
  trySample: HTMLElement;
  body: HTMLElement;
  actions: HTMLElement;
  exit: HTMLElement;
  add: HTMLElement;
  docset: HTMLElement;
  pdfHead: HTMLElement;
  mdHead: HTMLElement;
  fname: HTMLElement;
  fnameHead: HTMLElement;
  fnameTail: HTMLElement;
  switcher: HTMLElement;
  switchBtn: HTMLElement;
  switchHead: HTMLElement;
  switchTail: HTMLElement;
  pdfPane: HTMLElement;
  mdPane: HTMLElement;
  tabs: HTMLElement[];
  badge: HTMLElement;
  ocrStrip: HTMLElement;
  loading: HTMLElement;
  loadTitle: HTMLElement;
  loadSub: HTMLElement;
  loadTip: HTMLElement;
  bar: HTMLElement;
  error: HTMLElement;
  errorMsg: HTMLElement;
  retry: HTMLElement;
  report: HTMLElement;
  password: HTMLElement;
  passwordForm: HTMLFormElement;
  passwordHint: HTMLElement;
  passwordInput: HTMLInputElement;
  passwordError: HTMLElement;
  passwordCancel: HTMLElement;
}
