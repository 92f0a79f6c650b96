// What the code highlighter knows of each language: aliases, keywords and comment syntax.

export const LANGUAGE_ALIASES: Readonly<Record<string, string>> = {
  js: "javascript",
  jsx: "javascript",
  mjs: "javascript",
  cjs: "javascript",
  node: "javascript",
  ts: "typescript",
  tsx: "typescript",
  py: "python",
  py3: "python",
  python3: "python",
  sh: "bash",
  shell: "bash",
  zsh: "bash",
  console: "bash",
  shellscript: "bash",
  yml: "yaml",
  md: "markdown",
  "c++": "cpp",
  cplusplus: "cpp",
  "c#": "csharp",
  cs: "csharp",
  rs: "rust",
  golang: "go",
  rb: "ruby",
  kt: "kotlin",
  kts: "kotlin",
  "objective-c": "objc",
  objectivec: "objc",
  "obj-c": "objc",
  "f#": "fsharp",
  fs: "fsharp",
  ml: "ocaml",
  ps: "powershell",
  ps1: "powershell",
  pwsh: "powershell",
  hs: "haskell",
  lhs: "haskell",
  ex: "elixir",
  exs: "elixir",
  erl: "erlang",
  clj: "clojure",
  cljs: "clojure",
  edn: "clojure",
  scm: "scheme",
  rkt: "scheme",
  racket: "scheme",
  cl: "lisp",
  elisp: "lisp",
  "emacs-lisp": "lisp",
  jl: "julia",
  m: "matlab",
  octave: "matlab",
  tex: "latex",
  pl: "perl",
  pm: "perl",
  vb: "vbnet",
  docker: "dockerfile",
  make: "makefile",
  mk: "makefile",
  htm: "html",
  xhtml: "html",
  sass: "scss",
  sol: "solidity",
  gql: "graphql",
  tf: "hcl",
  terraform: "hcl",
};

const JAVASCRIPT =
  "const let var function return if else for while do switch case break continue new class extends super " +
  "this typeof instanceof in of await async yield import export from default try catch finally throw delete " +
  "void null undefined true false";

export const LANGUAGE_KEYWORDS: Readonly<Record<string, string>> = {
  javascript: JAVASCRIPT,
  typescript:
    JAVASCRIPT +
    " interface type enum implements public private protected readonly as keyof namespace declare abstract",
  python:
    "def class return if elif else for while break continue pass import from as with try except finally raise " +
    "lambda yield global nonlocal assert del in is not and or None True False async await match case",
  bash:
    "if then else elif fi for while do done case esac function in select until echo export local return read " +
    "set unset source alias",
  sql:
    "select from where insert into update delete create table drop alter join left right inner outer on group " +
    "by order having limit offset union all as distinct values set primary key foreign references and or not " +
    "null is in like between",
  go:
    "break case chan const continue default defer else fallthrough for func go goto if import interface map " +
    "package range return select struct switch type var nil true",
  rust:
    "as async await break const continue crate dyn else enum extern false fn for if impl in let loop match mod " +
    "move mut pub ref return self static struct trait true type use where while",
  java:
    "abstract assert boolean break byte case catch char class const continue default do double else enum " +
    "extends final finally float for goto if implements import instanceof int interface long native new " +
    "package private protected public return short static super switch this throw try",
  csharp:
    "abstract as base bool break byte case catch char class const continue decimal default delegate do double " +
    "else enum event explicit extern false finally float for foreach if interface internal namespace new null " +
    "object override private protected public return",
  cpp:
    "auto bool break case catch char class const constexpr continue default delete do double else enum " +
    "explicit extern false float for friend if inline int long namespace new nullptr operator private " +
    "protected public return static struct template this true virtual",
  c:
    "auto break case char const continue default do double else enum extern float for goto if inline int long " +
    "return short signed sizeof static struct switch typedef union unsigned void",
  ruby:
    "alias and begin break case class def defined do else elsif end ensure false for if in module next nil not " +
    "or redo rescue retry return self super then true unless",
  php:
    "abstract and array as break case catch class clone const continue declare default do echo else elseif " +
    "empty extends final finally fn for foreach function global if implements include interface isset namespace new null",
  kotlin:
    "as break class continue do else false for fun if in interface is null object package return super this " +
    "throw true try typealias typeof val var when while by catch constructor data enum finally import init " +
    "internal lateinit open override",
  swift:
    "associatedtype class deinit enum extension fileprivate func import init inout internal let open operator " +
    "private protocol public rethrows static struct subscript typealias var break case continue default defer " +
    "do else fallthrough for guard if in repeat return switch where while as catch false is nil self super throw",
  scala:
    "abstract case catch class def do else extends false final finally for forSome if implicit import lazy " +
    "match new null object override package private protected return sealed super this throw trait true try type",
  dart:
    "abstract as assert async await break case catch class const continue covariant default deferred do " +
    "dynamic else enum export extends extension external factory false final finally for get if implements " +
    "import in is late library mixin new null on",
  r: "if else repeat while function for in next break TRUE FALSE NULL Inf NaN NA library return require",
  julia:
    "baremodule begin break catch const continue do else elseif end export false finally for function global " +
    "if import let local macro module quote return struct true try using while mutable abstract nothing",
  lua: "and break do else elseif end false for function goto if in local nil not or repeat return then true until",
  perl:
    "my our local sub if elsif else unless while until for foreach do last next redo return use require " +
    "package print say die eval defined undef and or not xor",
  haskell:
    "case class data default deriving do else foreign if import in infix infixl infixr instance let module " +
    "newtype of then type where",
  elixir:
    "def defp defmodule defstruct defmacro defimpl defprotocol do end fn if else unless case cond when with for " +
    "receive after try catch rescue raise import alias require use quote true",
  erlang: "after and andalso begin case catch end fun if of or orelse receive try when not",
  clojure: "def defn defmacro let fn if do loop recur when cond case ns require import nil true",
  scheme: "define lambda let let* letrec if cond case and or begin do delay quasiquote quote set! else define-syntax",
  lisp:
    "defun defvar defparameter defmacro defclass defmethod let let* lambda if cond when unless progn loop setq " +
    "setf nil t defstruct",
  objc:
    "@interface @implementation @end @property @synthesize self super nil YES NO id instancetype if else for " +
    "while do switch case break continue return void int float double char BOOL static const struct typedef",
  groovy:
    "def class interface enum trait extends implements import package if else for while do switch case break " +
    "continue return new null true false this super",
  powershell:
    "begin break catch class continue data do dynamicparam else elseif end exit filter finally for foreach " +
    "from function if in param process return switch",
  matlab:
    "break case catch classdef continue else elseif end for function global if otherwise parfor persistent " +
    "return spmd switch try",
  fsharp:
    "abstract and as assert base begin class default delegate do done downcast else end exception false " +
    "finally for fun function if in inherit inline interface let match",
  ocaml:
    "and as assert begin class constraint do done downto else end exception external false for fun function " +
    "functor if in let match",
  vbnet:
    "Function Sub End If Then Else ElseIf For Each Next While Do Loop Return Class Module Dim As New Public " +
    "Private Protected Shared Imports Try Catch Finally Throw Nothing True False And Or Not Is",
  nim:
    "addr and as asm bind block break case cast concept const continue converter defer discard distinct div do " +
    "elif else end enum except export finally for from func",
  zig:
    "align allowzero and anyframe anytype asm async await break catch comptime const continue defer else enum " +
    "errdefer error export extern fn for if inline",
  solidity:
    "contract library interface function modifier event struct enum mapping address bool string bytes uint " +
    "int public private internal external view pure payable returns return if else for while do break " +
    "continue emit require",
  graphql:
    "query mutation subscription fragment on type interface union enum input scalar schema extend directive " +
    "implements null",
  toml: "true false",
  json: "true false null",
  yaml: "true false null yes no",
};

const HASH = "#";
const DASHES = "--";
const SLASHES = "//";

function markers(sign: string, languages: string): [string, string][] {
  return languages.split(" ").map((l) => [l, sign]);
}

export const LINE_COMMENT_MARKERS: Readonly<Record<string, string>> = Object.fromEntries([
  ...markers(
    HASH,
    "python bash yaml ruby r julia perl elixir toml ini dockerfile makefile powershell nim crystal graphql cmake " +
      "hcl coffeescript",
  ),
  ...markers(DASHES, "sql haskell lua"),
  ...markers(
    SLASHES,
    "javascript typescript go rust java csharp cpp c php kotlin swift scala dart objc groovy fsharp zig solidity " +
      "less scss json5 d",
  ),
  ...markers("%", "matlab latex erlang"),
  ...markers(";", "clojure scheme lisp asm"),
  ...markers("'", "vbnet"),
]);

const C_BLOCK = String.raw`\/\*[\s\S]*?\*\/`;

export const BLOCK_COMMENT_PATTERNS: Readonly<Record<string, string>> = Object.fromEntries([
  ...markers(
    C_BLOCK,
    "javascript typescript go rust java csharp cpp c php kotlin swift scala dart objc groovy css scss less " +
      "solidity zig json5 d",
  ),
  ...markers(String.raw`\{-[\s\S]*?-\}`, "haskell"),
  ...markers(String.raw`--\[\[[\s\S]*?\]\]`, "lua"),
  ...markers(String.raw`\(\*[\s\S]*?\*\)`, "ocaml fsharp pascal"),
  ...markers(String.raw`<!--[\s\S]*?-->`, "html xml svelte vue markdown"),
]);

export const CASE_INSENSITIVE_LANGUAGES: ReadonlySet<string> = new Set(["sql", "vbnet", "pascal", "fortran"]);

/** The language's keywords as a set, built again on every call; undefined without a list. */
export function keywordSet(language: string): Set<string> | undefined {
  const list = Object.hasOwn(LANGUAGE_KEYWORDS, language) ? LANGUAGE_KEYWORDS[language] : undefined;
  return list === undefined ? undefined : new Set(list.split(/\s+/).filter(Boolean));
}

export function isKnownLanguage(language: string): boolean {
  return [LANGUAGE_KEYWORDS, LINE_COMMENT_MARKERS, BLOCK_COMMENT_PATTERNS].some((table) =>
    Object.hasOwn(table, language),
  );
}
