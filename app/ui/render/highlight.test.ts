import { describe, expect, it } from "vitest";
import { highlightCode, highlightFence, resolveLanguage } from "./highlight";
import { isKnownLanguage, keywordSet } from "./languages";

const span = (kind: string, text: string) => `<span class="hl-${kind}">${text}</span>`;

describe("resolveLanguage", () => {
  it.each([
    ["JS (ES2020)", "javascript"],
    ["PY3", "python"],
    ["  tsx  extra", "typescript"],
    ["text", "text"],
    ["vb.net", "vbnet"],
    ["Obj-C", "objc"],
    ["C++", "cpp"],
    ["c#", "csharp"],
    ["F#", "fsharp"],
    ["pm", "perl"],
    ["shellscript", "bash"],
    ["emacs-lisp", "lisp"],
    ["tf", "hcl"],
    ["", ""],
    ["{.python}", "python"],
  ])("%j names %j", (info, lang) => {
    expect(resolveLanguage(info)).toBe(lang);
  });
});

describe("highlightCode", () => {
  it("reads a line of javascript token by token", () => {
    expect(highlightCode('/* a */ x = "s" + 0x1F; f(1)', "javascript")).toBe(
      span("com", "/* a */") +
        " x " +
        span("punct", "=") +
        " " +
        span("str", "&quot;s&quot;") +
        " " +
        span("punct", "+") +
        " " +
        span("num", "0x1F") +
        span("punct", ";") +
        " " +
        span("fn", "f") +
        span("punct", "(") +
        span("num", "1") +
        span("punct", ")"),
    );
  });

  it.each([
    ["python", "x = 1 # note", "# note"],
    ["bash", "echo hi # done", "# done"],
    ["sql", "select 1 -- why", "-- why"],
    ["haskell", "f = 1 -- why", "-- why"],
    ["rust", "let a = 1; // why", "// why"],
    ["matlab", "a = 1 % why", "% why"],
    ["clojure", "(def a 1) ; why", "; why"],
    ["vbnet", "Dim a ' why", "' why"],
    ["ini", "a=1 # why", "# why"],
  ])("in %s a line comment runs to the end of the line", (lang, code, comment) => {
    expect(highlightCode(code, lang)).toContain(span("com", comment));
  });

  it.each([
    ["c", "/* a */", "/* a */"],
    ["haskell", "{- a -}", "{- a -}"],
    ["lua", "--[[ a ]]", "--[[ a ]]"],
    ["ocaml", "(* a *)", "(* a *)"],
    ["html", "<!-- a -->", "&lt;!-- a --&gt;"],
  ])("in %s a block comment is one token", (lang, code, shown) => {
    expect(highlightCode(code + " b", lang)).toBe(span("com", shown) + " b");
  });

  it("takes a block comment before a line comment at the same place", () => {
    expect(highlightCode("/* x */ y", "c")).toBe(span("com", "/* x */") + " y");
  });

  it.each([
    ["sql", "Select * FROM t", ["Select", "FROM"]],
    ["vbnet", "DIM x As dim", ["DIM", "As", "dim"]],
    ["python", "None none NONE", ["None"]],
    ["javascript", "Const const", ["const"]],
  ])("%s compares keywords by its own case rule", (lang, code, keywords) => {
    const found = [...highlightCode(code, lang).matchAll(/<span class="hl-kw">([^<]*)<\/span>/g)].map((m) => m[1]);
    expect(found).toEqual(keywords);
  });

  it("marks an identifier directly before a parenthesis as a call, not one with a space between", () => {
    expect(highlightCode("g(x) h (y)", "go")).toBe(
      span("fn", "g") +
        span("punct", "(") +
        "x" +
        span("punct", ")") +
        " h " +
        span("punct", "(") +
        "y" +
        span("punct", ")"),
    );
  });

  it.each([
    ["a block comment", "/* one\n\ntwo */ x", [span("com", "/* one"), "", span("com", "two */") + " x"]],
    [
      "a backtick string",
      "s = `a\nb`;",
      ["s " + span("punct", "=") + " " + span("str", "`a"), span("str", "b`") + span("punct", ";")],
    ],
  ])("closes %s at each line feed and reopens it on the next line", (_what, code, lines) => {
    expect(highlightCode(code, "javascript").split("\n")).toEqual(lines);
  });

  it("keeps quoted strings on one line", () => {
    expect(highlightCode('"a\nb"', "python")).toBe("&quot;a\nb&quot;");
  });
});

describe("highlightFence", () => {
  it.each([
    ["fortran", "program x ! <a>", "fortran", "program x ! &lt;a&gt;"],
    ["text", "if (a) <b>", "text", "if (a) &lt;b&gt;"],
    ["", "if x", "", "if x"],
    ["dockerfile", "RUN x # y", "dockerfile", "RUN x " + span("com", "# y")],
  ])("info %j gives language %j", (info, code, lang, html) => {
    expect(highlightFence(code, info)).toEqual({ lang, html });
  });

  it("knows a language by its keywords or its comments alone, not by its case rule", () => {
    expect(["css", "latex", "makefile", "markdown", "json", "fortran"].map(isKnownLanguage)).toEqual([
      true,
      true,
      true,
      true,
      true,
      false,
    ]);
    expect(keywordSet("css")).toBeUndefined();
    expect(keywordSet("json")).toEqual(new Set(["true", "false", "null"]));
  });
});
