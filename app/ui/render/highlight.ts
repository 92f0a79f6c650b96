// Code highlighting: one regular-expression tokenizer per call, one pass over the code.
import type { FenceHighlight } from "./types";
import { escapeHtml } from "./escape";
import {
  BLOCK_COMMENT_PATTERNS,
  CASE_INSENSITIVE_LANGUAGES,
  LANGUAGE_ALIASES,
  LINE_COMMENT_MARKERS,
  isKnownLanguage,
  keywordSet,
} from "./languages";

const STRING_SOURCE = String.raw`"(?:\\.|[^"\\\n])*"|'(?:\\.|[^'\\\n])*'|` + "`(?:\\\\.|[^`\\\\])*`";
const NUMBER_SOURCE = String.raw`\b0[xX][0-9a-fA-F]+\b|\b\d+(?:\.\d+)?(?:[eE][+-]?\d+)?\b`;
const IDENTIFIER_SOURCE = String.raw`[A-Za-z_$][A-Za-z0-9_$]*`;
const PUNCT_SOURCE = String.raw`[{}()\[\];,.:=+\-*/%<>!&|^~?]+`;
const REGEX_SPECIALS_RE = /[.*+?^${}()|[\]\\/]/g;
const INFO_CHARS_RE = /[^a-z0-9+#-]/g;

/** The language a fence's info text names, through the aliases; empty when it names none. */
export function resolveLanguage(info: string): string {
  const word = (info.trim().split(/\s+/)[0] ?? "").toLowerCase().replace(INFO_CHARS_RE, "");
  return Object.hasOwn(LANGUAGE_ALIASES, word) ? LANGUAGE_ALIASES[word] : word;
}

/**
 * A token wrapped in its class. A token that runs over line feeds (a block comment, a backtick
 * string) is closed before each one and reopened after it, so that every line stays well formed
 * when the HTML is later cut into lines.
 */
function token(kind: string, text: string): string {
  return text
    .split("\n")
    .map((part) => (part ? `<span class="hl-${kind}">${escapeHtml(part)}</span>` : ""))
    .join("\n");
}

/** HTML of code in a known language; unknown ones come back only escaped. */
export function highlightCode(code: string, language: string): string {
  const groups: string[] = [];
  const block = Object.hasOwn(BLOCK_COMMENT_PATTERNS, language) ? BLOCK_COMMENT_PATTERNS[language] : undefined;
  if (block) groups.push(`(?<bc>${block})`);
  const marker = Object.hasOwn(LINE_COMMENT_MARKERS, language) ? LINE_COMMENT_MARKERS[language] : undefined;
  if (marker) groups.push(`(?<lc>${marker.replace(REGEX_SPECIALS_RE, "\\$&")}[^\\n]*)`);
  groups.push(`(?<str>${STRING_SOURCE})`, `(?<num>${NUMBER_SOURCE})`, `(?<id>${IDENTIFIER_SOURCE})`);
  groups.push(`(?<punct>${PUNCT_SOURCE})`);
  const tokenizer = new RegExp(groups.join("|"), "g");
  const foldCase = CASE_INSENSITIVE_LANGUAGES.has(language);
  const listed = keywordSet(language) ?? new Set<string>();
  const keywords = foldCase ? new Set([...listed].map((w) => w.toLowerCase())) : listed;

  let out = "";
  let last = 0;
  for (const m of code.matchAll(tokenizer)) {
    const at = m.index ?? 0;
    const g = m.groups ?? {};
    out += escapeHtml(code.slice(last, at));
    last = at + m[0].length;
    if (g.bc !== undefined || g.lc !== undefined) out += token("com", m[0]);
    else if (g.str !== undefined) out += token("str", m[0]);
    else if (g.num !== undefined) out += token("num", m[0]);
    else if (g.id !== undefined) {
      if (keywords.has(foldCase ? m[0].toLowerCase() : m[0])) out += token("kw", m[0]);
      else if (code[last] === "(") out += token("fn", m[0]);
      else out += escapeHtml(m[0]);
    } else out += token("punct", m[0]);
  }
  return out + escapeHtml(code.slice(last));
}

/** A fenced block's language and HTML: highlighted when the language is known, else escaped. */
export function highlightFence(code: string, info: string): FenceHighlight {
  const lang = resolveLanguage(info);
  return { lang, html: lang && isKnownLanguage(lang) ? highlightCode(code, lang) : escapeHtml(code) };
}
