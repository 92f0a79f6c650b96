import { afterEach, describe, expect, it, vi } from "vitest";
import katex from "katex";
import { renderGridTable } from "../../engine/layout/grid-tables";
import { renderPipeTable } from "../../engine/layout/pipe-tables";
import { collectFootnotes, footnotesSection, renderMarkdown, withoutFootnoteDefinitions } from "./markdown";

const A = 'rel="noopener nofollow" target="_blank"';
const ZW = "\u200B";

describe("renderMarkdown blocks", () => {
  it.each([
    ["", ""],
    ["\n  \n\t\n", ""],
    ["a\r\nb", '<p class="render" data-srcline="0">a b</p>'],
    ["a\nb", '<p class="render" data-srcline="0">a b</p>'],
    ["a  \nb  ", '<p class="render" data-srcline="0">a<br>b</p>'],
    ["<script>alert(1)</script>", '<p class="render" data-srcline="0">&lt;script&gt;alert(1)&lt;/script&gt;</p>'],
    // headings
    ["# Title #", '<h1 class="md-h md-h1" data-srcline="0">Title #</h1>'],
    ["###### *six*", '<h6 class="md-h md-h6" data-srcline="0"><em>six</em></h6>'],
    [" # Title", '<p class="render" data-srcline="0"># Title</p>'],
    ["####### seven", '<p class="render" data-srcline="0">####### seven</p>'],
    // rules come before lists
    ["* * *", '<hr class="md-hr" data-srcline="0" />'],
    ["- - -", '<hr class="md-hr" data-srcline="0" />'],
    ["___", '<hr class="md-hr" data-srcline="0" />'],
    // quotes
    ["> a\n>b\n> > c", '<blockquote class="md-quote" data-srcline="0">a b &gt; c</blockquote>'],
    // lists and their levels
    ["2024. A year in review", '<p class="render" data-srcline="0">2024. A year in review</p>'],
    ["999. x", '<ol class="md-list" data-srcline="0" start="999"><li>x</li></ol>'],
    ["1. x\n2) y", '<ol class="md-list" data-srcline="0"><li>x</li><li>y</li></ol>'],
    [
      "- a\n\t- b\n     * c\n" + " ".repeat(40) + "+ d",
      '<ul class="md-list" data-srcline="0"><li>a</li><li class="md-list-lvl-1">b</li>' +
        '<li class="md-list-lvl-2">c</li><li class="md-list-lvl-8">d</li></ul>',
    ],
    [
      "- a\n\n- b",
      '<ul class="md-list" data-srcline="0"><li>a</li></ul>\n<ul class="md-list" data-srcline="2"><li>b</li></ul>',
    ],
    [
      "- a\n1. b",
      '<ul class="md-list" data-srcline="0"><li>a</li></ul>\n<ol class="md-list" data-srcline="1"><li>b</li></ol>',
    ],
    // tables
    [
      "| a | b |\n|---|---|\n| 1 | 2.5 |\n| x<br/>y | — |",
      '<div class="md-table-wrap"><table class="md-table" data-srcline="0"><thead><tr><th>a</th><th>b</th></tr></thead>' +
        '<tbody><tr><td class="num">1</td><td class="num">2.5</td></tr><tr><td>x<br>y</td><td class="num">—</td></tr>' +
        "</tbody></table></div>",
    ],
    ["| a |\n|---|", '<p class="render" data-srcline="0">| a | |---|</p>'],
    [
      "| a \\| b | c |\n|---|---|\n| \\|x\\| | y \\|",
      '<div class="md-table-wrap"><table class="md-table" data-srcline="0"><thead><tr><th>a | b</th><th>c</th></tr></thead>' +
        "<tbody><tr><td>|x|</td><td>y |</td></tr></tbody></table></div>",
    ],
    [
      "a | b\n:-- | --:\n1 | 2 | 3\n\nafter",
      '<div class="md-table-wrap"><table class="md-table" data-srcline="0"><thead><tr><th>a</th><th>b</th></tr></thead>' +
        '<tbody><tr><td class="num">1</td><td class="num">2</td><td class="num">3</td></tr></tbody></table></div>\n' +
        '<p class="render" data-srcline="4">after</p>',
    ],
    // fenced code
    [
      "```\n<b>\n\n```",
      `<pre class="md-pre" data-srcline="0"><code><span class="cl">&lt;b&gt;</span><span class="cl">${ZW}</span></code></pre>`,
    ],
    [
      "```text\nx\n```\nafter",
      '<pre class="md-pre" data-srcline="0"><code class="language-text"><span class="cl">x</span></code></pre>\n' +
        '<p class="render" data-srcline="3">after</p>',
    ],
    [
      "```python\nx\n\ny",
      '<pre class="md-pre" data-srcline="0"><code class="language-python"><span class="cl">x</span>' +
        `<span class="cl">${ZW}</span><span class="cl">y</span></code></pre>`,
    ],
    [
      "```\n~~~\n[^1]: not a note\n```",
      '<pre class="md-pre" data-srcline="0"><code><span class="cl">~~~</span><span class="cl">[^1]: not a note</span></code></pre>',
    ],
    // comments
    ["<!-- note -->\nnext", '<p class="render" data-srcline="1">next</p>'],
    ["<!--\ntext\n-->\nnext", '<p class="render" data-srcline="3">next</p>'],
    ["<!--\nnever closed\n# gone", ""],
    // figures
    [
      "![a](images/image-1.png)\n\n\n*Figure 1: Setup*",
      '<figure class="md-figure" data-srcline="0"><img class="md-img" src="images/image-1.png" alt="a" loading="lazy" />' +
        '<figcaption class="md-figcap"><em>Figure 1: Setup</em></figcaption></figure>',
    ],
    [
      "![a](images/image-1.png)\nFigure 1",
      '<figure class="md-figure" data-srcline="0"><img class="md-img" src="images/image-1.png" alt="a" loading="lazy" /></figure>\n' +
        '<p class="render" data-srcline="1">Figure 1</p>',
    ],
    [
      "  ![x](https://example.org/t.png)  ",
      '<figure class="md-figure" data-srcline="0"><span class="md-img-ph">[image: x]</span></figure>',
    ],
    // what joins a paragraph and what ends it
    [
      "text\n[^2]: note\n___\n$$a$$\n<!-- c -->\n![i](images/i.png)",
      '<p class="render" data-srcline="0">text <sup class="md-fnref" id="fnref-2"><a href="#fn-2">2</a></sup>: note ' +
        '___ $$a$$ &lt;!-- c --&gt; <img class="md-img" src="images/i.png" alt="i" loading="lazy" /></p>',
    ],
    [
      "p\n# h\nq\n> r\ns\n- t\nu\n| a | b |\n|--|--|",
      '<p class="render" data-srcline="0">p</p>\n<h1 class="md-h md-h1" data-srcline="1">h</h1>\n' +
        '<p class="render" data-srcline="2">q</p>\n<blockquote class="md-quote" data-srcline="3">r</blockquote>\n' +
        '<p class="render" data-srcline="4">s</p>\n<ul class="md-list" data-srcline="5"><li>t</li></ul>\n' +
        '<p class="render" data-srcline="6">u</p>\n<div class="md-table-wrap"><table class="md-table" data-srcline="7">' +
        "<thead><tr><th>a</th><th>b</th></tr></thead><tbody></tbody></table></div>",
    ],
    ["see [here](https://e.org)", `<p class="render" data-srcline="0">see <a href="https://e.org" ${A}>here</a></p>`],
  ])("%j", (text, html) => {
    expect(renderMarkdown(text)).toBe(html);
  });

  it("cuts highlighted code into well-formed lines when a comment spans them", () => {
    const html = renderMarkdown("```js\n/* a\nb */ x\n```");
    expect(html).toBe(
      '<pre class="md-pre" data-srcline="0"><code class="language-javascript">' +
        '<span class="cl"><span class="hl-com">/* a</span></span>' +
        '<span class="cl"><span class="hl-com">b */</span> x</span></code></pre>',
    );
  });
});

describe("display math", () => {
  afterEach(() => vi.unstubAllGlobals());

  it.each([
    ["$$x^2$$", "x^2", 0],
    ["  $$ a+b $$  ", "a+b", 0],
    ["\n$$\n\\frac{1}{2}\n+ c\n$$", "\\frac{1}{2}\n+ c", 1],
    ["$$\nnever closed", "never closed", 0],
  ])("%j typesets in display mode with its source kept", (text, tex, srcline) => {
    vi.stubGlobal("window", { katex });
    const typeset = katex.renderToString(tex, { throwOnError: false, displayMode: true });
    const source = `$$${tex}$$`.replace(/</g, "&lt;");
    expect(renderMarkdown(text)).toBe(
      `<div class="md-eq" data-srcline="${srcline}">${typeset}<span class="pexo-tex-src" aria-hidden="true">${source}</span></div>`,
    );
  });

  it.each([
    ["$$x^2$$", '<pre class="md-pre" data-srcline="0"><code>x^2</code></pre>'],
    ["$$\na<b\n$$", '<pre class="md-pre" data-srcline="0"><code>a&lt;b</code></pre>'],
    ["$$a$$b$$", '<p class="render" data-srcline="0">$$a$$b$$</p>'],
  ])("%j without the typesetter shows its TeX", (text, html) => {
    expect(renderMarkdown(text)).toBe(html);
  });

  it("shows the TeX when the typesetter throws", () => {
    vi.stubGlobal("window", {
      katex: {
        renderToString() {
          throw new Error("broken");
        },
      },
    });
    expect(renderMarkdown("$$y$$")).toBe('<pre class="md-pre" data-srcline="0"><code>y</code></pre>');
  });
});

describe("footnotes", () => {
  const note = (label: string, html: string) =>
    `<div class="md-fn" id="fn-${label}"><span class="md-fn-num">${label}.</span><span class="md-fn-text">${html} ` +
    `<a class="md-fn-back" href="#fnref-${label}" aria-label="back to reference">\u21A9\uFE0E</a></span></div>`;
  const section = (...notes: string[]) =>
    `<hr class="md-fn-sep" /><section class="md-footnotes" aria-label="Footnotes">${notes.join("")}</section>`;

  it("gathers definitions that start a block into the section, in order, twice when defined twice", () => {
    const html = renderMarkdown("Text[^1] and[^a].\n\n[^1]: a\n[^a]: *b*\n  [^1]: c");
    expect(html).toBe(
      '<p class="render" data-srcline="0">Text<sup class="md-fnref" id="fnref-1"><a href="#fn-1">1</a></sup> and' +
        '<sup class="md-fnref" id="fnref-a"><a href="#fn-a">a</a></sup>.</p>\n' +
        section(note("1", "a"), note("a", "<em>b</em>"), note("1", "c")),
    );
  });

  it("leaves a definition inside a paragraph out of the section", () => {
    expect(renderMarkdown("para\n[^2]: text")).not.toContain("md-footnotes");
  });

  it("escapes labels in ids, links and text", () => {
    expect(footnotesSection([{ label: 'x"<', html: "h" }])).toBe(section(note("x&quot;&lt;", "h")));
    expect(footnotesSection([])).toBe("");
  });

  it("collects definitions anywhere but inside fenced code, and drops only those from the text", () => {
    const text = "intro\n[^1]: one\n```\n[^2]: code\n```\n\n[^3]: three";
    expect(collectFootnotes(text)).toEqual([
      { label: "1", html: "one" },
      { label: "3", html: "three" },
    ]);
    expect(withoutFootnoteDefinitions(text)).toBe("intro\n```\n[^2]: code\n```\n");
  });

  it("renders a section made of collected definitions the same way the walk does", () => {
    const text = "[^n]: **x**";
    expect(renderMarkdown(text)).toBe(footnotesSection(collectFootnotes(text)));
  });
});

describe("every table the engine writes", () => {
  // The shapes assembly emits: a header row over a dashed separator, escaped bars, merged
  // grid-cell entries joined with <br>, empty cells, and rows longer or shorter than the header.
  it.each([
    ["| Name | Value |\n| --- | --- |\n| a | 1 |", 2],
    ["| a \\| b | c |\n|---|---|\n| x | y |", 2],
    ["| h1 | h2 | h3 |\n|:--|:-:|--:|\n| | | |", 3],
    ["| k | v |\n|---|---|\n| one<br>two<br />three | 4 |", 2],
    ["|a|b|\n|-|-|\n|1|", 2],
  ])("%j renders as a table", (md, headerCells) => {
    const html = renderMarkdown(md);
    expect(html.startsWith('<div class="md-table-wrap"><table class="md-table" data-srcline="0">')).toBe(true);
    expect(html.match(/<th[ >]/g)?.length).toBe(headerCells);
  });

  // Grid cells arrive with their bars already escaped, as the grid reader writes them.
  const escapeBars = (g: string[][]) => g.map((row) => row.map((c) => c.replace(/\|/g, "\\|")));
  const GRIDS = [
    [
      ["Year", "Share"],
      ["2023", "10^3"],
      ["a | b", ""],
    ],
    [
      ["", "", ""],
      ["x<br>y", "1.5%", "—"],
    ],
  ];
  it.each([
    ["pipe table", (g: string[][]) => renderPipeTable(g), 0],
    ["grid table", (g: string[][]) => renderGridTable(escapeBars(g)), 0],
    ["headerless grid table", (g: string[][]) => renderGridTable(escapeBars(g), { headerless: true }), 1],
  ])("renders the engine's %s with every row and cell", (_kind, write, addedHeader) => {
    for (const grid of GRIDS) {
      const html = renderMarkdown(write(grid));
      const rows = grid.length + addedHeader;
      expect(html).toMatch(/^<div class="md-table-wrap"><table class="md-table" data-srcline="0">/);
      expect(html.match(/<tr>/g)?.length).toBe(rows);
      expect(html.match(/<t[dh][ >]/g)?.length).toBe(rows * grid[0].length);
    }
  });
});
