import { afterEach, describe, expect, it, vi } from "vitest";
import katex from "katex";
import { escapeHtml, renderInline } from "./inline";

const A = 'rel="noopener nofollow" target="_blank"';

describe("renderInline without the typesetter", () => {
  it.each([
    // code spans come first: nothing inside them is read
    ["`a<b`", '<code class="md-inline-code">a&lt;b</code>'],
    ["`*x* $y$`", '<code class="md-inline-code">*x* $y$</code>'],
    ["a ` b", "a ` b"],
    // math left as its text
    ["$x^2$", "$x^2$"],
    ["$5 and $10", "$5 and $10"],
    ["$x$5", "$x$5"],
    ["$ x$", "$ x$"],
    ["\\$x$", "$x$"],
    // a backslash before a punctuation mark: the mark as text; before a letter: itself
    ["costs \\$5 and \\$6", "costs $5 and $6"],
    ["\\# 1 \\> b \\*x\\* \\`c\\` \\[d](e)", "# 1 &gt; b *x* `c` [d](e)"],
    ["\\hfil \\\\ a\\", "\\hfil \\ a\\"],
    // underscore runs, strong emphasis, strong, emphasis
    ["a ___ b", "a ___ b"],
    ["snake_case_name", "snake<em>case</em>name"],
    ["2 * 3 * 4", "2 <em> 3 </em> 4"],
    ["**bold", "**bold"],
    ["****", "<strong></strong>"],
    ["***x***", "<em><strong>x</strong></em>"],
    ["__b__ and **c**", "<strong>b</strong> and <strong>c</strong>"],
    ["**a *b* c**", "<strong>a <em>b</em> c</strong>"],
    // images only from the result's own files and inline data
    ["![a](images/image-1.png)", '<img class="md-img" src="images/image-1.png" alt="a" loading="lazy" />'],
    ["![A](IMAGES/x.png)", '<img class="md-img" src="IMAGES/x.png" alt="A" loading="lazy" />'],
    [
      "![d]( data:image/png;base64,AA )",
      '<img class="md-img" src="data:image/png;base64,AA" alt="d" loading="lazy" />',
    ],
    ["![chart](figure.png)", '<span class="md-img-ph">[image: chart]</span>'],
    ["![](figure.png)", '<span class="md-img-ph">[image]</span>'],
    ["![x](https://example.org/t.png)", '<span class="md-img-ph">[image: x]</span>'],
    ["![x](/etc/t.png)", '<span class="md-img-ph">[image: x]</span>'],
    ["![x](//example.org/t.png)", '<span class="md-img-ph">[image: x]</span>'],
    ['![a"b](images/q".png)', '<img class="md-img" src="images/q&quot;.png" alt="a&quot;b" loading="lazy" />'],
    ["![alt](", "![alt]("],
    // footnote references
    ["x[^1]", 'x<sup class="md-fnref" id="fnref-1"><a href="#fn-1">1</a></sup>'],
    ["[^†]", '<sup class="md-fnref" id="fnref-†"><a href="#fn-†">†</a></sup>'],
    ["[^a b]", "[^a b]"],
    // links, with the address test
    ["[t](https://e.org/x)", `<a href="https://e.org/x" ${A}>t</a>`],
    ["[t](MAILTO:a@b.c)", `<a href="MAILTO:a@b.c" ${A}>t</a>`],
    ["[t](#sec)", `<a href="#sec" ${A}>t</a>`],
    ["[t](ftp://e.org)", `<a href="#" ${A}>t</a>`],
    ["[t](javascript:alert(1))", `<a href="#" ${A}>t</a>)`],
    ["[**b** http://x.y <http://z.w>](/p)", `<a href="/p" ${A}><strong>b</strong> http://x.y &lt;http://z.w&gt;</a>`],
    // angle autolinks and bare addresses
    ["<mailto:a@b.c>", `<a href="mailto:a@b.c" ${A}>a@b.c</a>`],
    ["<https://e.org>", `<a href="https://e.org" ${A}>https://e.org</a>`],
    ["<not a link>", "&lt;not a link&gt;"],
    ["see https://e.org/a).", `see <a href="https://e.org/a" ${A}>https://e.org/a</a>).`],
    ["HTTP://E.ORG x", `<a href="HTTP://E.ORG" ${A}>HTTP://E.ORG</a> x`],
    ["http://a<b", `<a href="http://a" ${A}>http://a</a>&lt;b`],
    // raw HTML shows as text
    ["<script>alert(1)</script>", "&lt;script&gt;alert(1)&lt;/script&gt;"],
    ['<img src=x onerror="alert(1)">', "&lt;img src=x onerror=&quot;alert(1)&quot;&gt;"],
    ["Tom's &amp; co", "Tom's &amp;amp; co"],
  ])("%s", (text, html) => {
    expect(renderInline(text)).toBe(html);
  });

  it("writes an apostrophe as it is and escapes the other four signs", () => {
    expect(escapeHtml(`<a href="x">'&'</a>`)).toBe("&lt;a href=&quot;x&quot;&gt;'&amp;'&lt;/a&gt;");
  });
});

describe("renderInline with the typesetter", () => {
  afterEach(() => vi.unstubAllGlobals());

  it.each([
    ["$x^2$", "x^2", "$x^2$"],
    ["a $\\alpha$ b", "\\alpha", "$\\alpha$"],
    ["$a<b$", "a<b", "$a&lt;b$"],
  ])("typesets %s and keeps its source in a hidden span", (text, tex, shown) => {
    vi.stubGlobal("window", { katex });
    const html = renderInline(text);
    const typeset = katex.renderToString(tex, { throwOnError: false, displayMode: false });
    expect(html).toContain(typeset + `<span class="pexo-tex-src" aria-hidden="true">${shown}</span>`);
  });

  it("passes exactly the two options and leaves math alone when the typesetter throws", () => {
    const calls: unknown[] = [];
    vi.stubGlobal("window", {
      katex: {
        renderToString(tex: string, options: unknown) {
          calls.push(options);
          if (tex === "bad") throw new Error("no");
          return "<T>";
        },
      },
    });
    expect(renderInline("$ok$ $bad$")).toBe('<T><span class="pexo-tex-src" aria-hidden="true">$ok$</span> $bad$');
    expect(calls).toEqual([
      { throwOnError: false, displayMode: false },
      { throwOnError: false, displayMode: false },
    ]);
  });

  it.each([
    "\\href{javascript:alert(1)}{x}",
    "\\includegraphics{https://example.org/t.png}",
    "\\url{https://example.org}",
  ])("grants a formula no links or images: %s", (tex) => {
    vi.stubGlobal("window", { katex });
    const typeset = renderInline(`$${tex}$`).split('<span class="pexo-tex-src"')[0];
    expect(typeset).not.toMatch(/<a\b|<img\b|href=|src=/);
  });
});
