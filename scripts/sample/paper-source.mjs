// The text of the built-in sample: a short paper of our own, printed into a PDF at build time.
export const PAPER = {
  title: "Reading Order in Printed Papers",
  authors: "A. Lindqvist and R. Okafor",
  affiliation: "Vellix Sample Press",
  abstract:
    "Printed papers place text in columns, tables, figures and notes, and a reader must put them back in order. " +
    "This short paper describes a simple procedure for recovering that order from positioned glyphs, and measures it " +
    "on a small collection of two-column articles.",
  sections: [
    {
      heading: "1 Introduction",
      paragraphs: [
        "A page of a paper is a set of positioned words. Readers recover the order of those words without effort, " +
          "but a program sees only coordinates. Columns, running heads and footnotes all break the simple rule of " +
          "reading from the top of the page to its bottom.",
        "We describe a procedure that finds the gutter between two columns, groups words into lines, and emits the " +
          "lines of the left column before those of the right one. The procedure needs no training data.",
      ],
      footnote: { mark: "1", text: "The procedure runs on the reader's own machine; nothing is uploaded." },
    },
    {
      heading: "2 Method",
      paragraphs: [
        "Words are first grouped into rows by their baselines. A gutter is a vertical band that no row crosses over " +
          "most of the page height. When such a band exists near the middle of the page, the page has two columns.",
        "Each line is scored by the distance of its left edge to the nearest column start. The score of a page is " +
          "the mean of its line scores, as the formula below states.",
      ],
      formula: [
        ["S = (1/n) ", "it"],
        ["Σ", "sym"],
        [" d(l", "it"],
        ["i", "sub"],
        [")", "it"],
      ],
    },
    {
      heading: "3 Results",
      paragraphs: [
        "Table 1 lists the share of pages whose reading order was recovered without error, by layout. Figure 1 " +
          "shows the same figures as bars.",
      ],
      footnote: { mark: "2", text: "Pages with full-width figures were counted with the two-column pages." },
    },
  ],
  table: {
    caption: "Table 1: Pages read in the right order, by layout.",
    header: ["Layout", "Pages", "Correct", "Share"],
    rows: [
      ["One column", "40", "40", "100%"],
      ["Two columns", "52", "49", "94%"],
      ["Mixed", "18", "15", "83%"],
    ],
  },
  figure: { caption: "Figure 1: Share of pages read in the right order.", bars: [1, 0.94, 0.83] },
  conclusion:
    "A gutter test and a line score recover the reading order of most two-column pages. Source text and the " +
    "printing script are part of the Vellix repository; see https://example.org/vellix-sample for notes.",
  link: "https://example.org/vellix-sample",
};
