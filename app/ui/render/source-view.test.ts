import { describe, expect, it } from "vitest";
import { renderSourceView } from "./source-view";

const line = (content: string) => `<span class="line">${content}</span>`;
const mark = (t: string) => `<span class="tok-mark">${t}</span>`;

describe("renderSourceView", () => {
  it.each([
    ["##   Title", mark("## ") + '<span class="tok-h">Title</span>'],
    ["#nospace", "#nospace"],
    ["$$", '<span class="tok-punct">$$</span>'],
    ["  $$ ", '<span class="tok-punct">$$</span>'],
    ["| a | b |", '<span class="tok-meta">| a | b |</span>'],
    ["-   item", mark("- ") + "item"],
    ["    12) item", "    " + mark("12) ") + "item"],
    ["2024. A year", "2024. A year"],
    ["   ", "&nbsp;"],
    ["", "&nbsp;"],
    ["<b>x</b> & y", "&lt;b&gt;x&lt;/b&gt; &amp; y"],
    ["```js", mark("```") + '<span class="tok-meta">js</span>'],
  ])("marks %j", (text, content) => {
    expect(renderSourceView(text)).toBe(line(content));
  });

  it("opens a fence with tildes, highlights inside it, and closes it with backticks whose info is not shown", () => {
    const html = renderSourceView("~~~python\nx = 1 # n\n\n``` ignored\n# Head");
    expect(html).toBe(
      line(mark("~~~") + '<span class="tok-meta">python</span>') +
        line('x <span class="hl-punct">=</span> <span class="hl-num">1</span> <span class="hl-com"># n</span>') +
        line("&nbsp;") +
        line(mark("```")) +
        line(mark("# ") + '<span class="tok-h">Head</span>'),
    );
  });

  it("shows a line of an unknown fence language only escaped, and list-like lines inside fences as code", () => {
    expect(renderSourceView("```fortran\n- a < b\n```")).toBe(
      line(mark("```") + '<span class="tok-meta">fortran</span>') + line("- a &lt; b") + line(mark("```")),
    );
  });

  it("puts each line's block index on its span, only where the map has one", () => {
    expect(renderSourceView("a\r\nb\rc", [0, undefined, 2])).toBe(
      '<span class="line" data-blk="0">a</span><span class="line">b</span><span class="line" data-blk="2">c</span>',
    );
  });
});
