// Records of the review panes: the panes and views, and what the panes read of the workspace's
// state and elements, which the workspace hands them.
import type { ConversionResult } from "../../engine/service/types";

export type PaneName = "md" | "pdf";
export type MarkdownView = "raw" | "rendered";

/** The controller state the panes read; of it they set only the Markdown view. */
export interface ReviewState {
  readonly activeId: string | null;
  readonly shownResult: ConversionResult | null;
  /** supersedes older preview work */
  readonly generation: number;
  readonly syncEnabled: boolean;
  readonly liveOcrDocId: string | null;
  currentView: MarkdownView;
}

/** The page elements the panes work on. */
export interface ReviewElements {
  root: HTMLElement;
  sync: HTMLElement;
  pageInd: HTMLElement;
  pdfScroll: HTMLElement;
  pdfPrep: HTMLElement;
  pdfPages: HTMLElement;
  mdScroll: HTMLElement;
  mdBody: HTMLElement;
  viewButtons: HTMLElement[];
}

/** One page's place in the preview's scroll content. */
export interface PageGeometry {
  top: number;
  height: number;
  ph: number;
}
