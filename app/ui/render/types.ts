// Records of the Markdown renderer.

/** One footnote definition line: its label as written and its text rendered inline. */
export interface RenderedFootnote {
  label: string;
  html: string;
}

/** A fenced block's resolved language (possibly empty) and its code as HTML. */
export interface FenceHighlight {
  lang: string;
  html: string;
}

/** The part of the page's math typesetter that the renderer calls. */
export interface Typesetter {
  renderToString(tex: string, options: { throwOnError: boolean; displayMode: boolean }): string;
}
