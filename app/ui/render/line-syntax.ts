// Line-level tests shared by the rendered view and the source view.

/** A larger number before "." or ")" is not a list number (years, amounts). */
export const MAX_LIST_NUMBER = 999;

export const HEADING_RE = /^(#{1,6})\s+(.*)$/;
export const BULLET_ITEM_RE = /^(\s*)([-*+])\s+(.*)$/;
export const NUMBERED_ITEM_RE = /^(\s*)(\d+)[.)]\s+(.*)$/;
const BASE10_RE = /^\d+$/;

/** The text's lines after CR LF and lone CR became LF. */
export function splitLines(text: string): string[] {
  return text.replace(/\r\n?/g, "\n").split("\n");
}

export const isBlank = (line: string) => line.trim() === "";

export function isListNumber(text: string): boolean {
  return BASE10_RE.test(text) && Number(text) <= MAX_LIST_NUMBER;
}

/** The numbered-item match of a line whose number is a list number. */
export function numberedItem(line: string): RegExpExecArray | undefined {
  const m = NUMBERED_ITEM_RE.exec(line);
  return m && isListNumber(m[2]) ? m : undefined;
}
