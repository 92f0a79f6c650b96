// Link annotations and the values of text and choice form fields.
import type { PDFPageProxy } from "pdfjs-dist";
import type { LinkEntry, TextItem } from "./types";

/** Field flag 14: the text field holds a password, whose value must never be copied out. */
const PASSWORD_FIELD_FLAG = 1 << 13;
const FIELD_MIN_SIZE = 6;
const FIELD_MAX_SIZE = 24;
const FIELD_SIZE_RATIO = 0.7;
/** Height assumed for a field whose rectangle has none. */
const FIELD_DEFAULT_HEIGHT = 12;

export interface AnnotationData {
  subtype?: unknown;
  rect?: unknown;
  url?: unknown;
  unsafeUrl?: unknown;
  fieldType?: unknown;
  fieldValue?: unknown;
  fieldFlags?: unknown;
}

export interface AnnotationRead {
  links: LinkEntry[];
  fieldItems: TextItem[];
}

function fieldText(value: unknown): string {
  if (Array.isArray(value))
    return value
      .map((v) => (v == null ? "" : String(v)))
      .join(", ")
      .trim();
  return value == null ? "" : String(value).trim();
}

/** Pure part: annotations as the library lists them, on a page of the given height. */
export function annotationsToRecords(annotations: readonly unknown[], height: number): AnnotationRead {
  const out: AnnotationRead = { links: [], fieldItems: [] };
  for (const raw of annotations) {
    const a = raw as AnnotationData;
    const r = a?.rect;
    if (!Array.isArray(r) && !ArrayBuffer.isView(r)) continue;
    const rect = Array.from(r as ArrayLike<number>);
    if (rect.length < 4 || !rect.slice(0, 4).every((n) => typeof n === "number" && Number.isFinite(n))) continue;
    const [x1, y1, x2, y2] = rect;
    const left = Math.min(x1, x2);
    const w = Math.abs(x2 - x1);
    const top = height - Math.max(y1, y2);
    const h = Math.abs(y2 - y1);
    if (a.subtype === "Link") {
      const url = typeof a.url === "string" && a.url ? a.url : typeof a.unsafeUrl === "string" ? a.unsafeUrl : "";
      if (url) out.links.push({ url, rect: [left, top, w, h] });
    } else if (a.subtype === "Widget" && (a.fieldType === "Tx" || a.fieldType === "Ch")) {
      const flags = typeof a.fieldFlags === "number" ? a.fieldFlags : 0;
      if (a.fieldType === "Tx" && flags & PASSWORD_FIELD_FLAG) continue;
      const value = fieldText(a.fieldValue);
      if (!value) continue;
      const fs = Math.max(FIELD_MIN_SIZE, Math.min(FIELD_MAX_SIZE, FIELD_SIZE_RATIO * (h || FIELD_DEFAULT_HEIGHT)));
      out.fieldItems.push({ str: value, x: left + 1, y: top + Math.max(0, (h - fs) / 2), w, h: fs, fontSize: fs });
    }
  }
  return out;
}

/** A page whose annotations cannot be read has no links and no field values. */
export async function readAnnotations(page: PDFPageProxy, height: number): Promise<AnnotationRead> {
  let annotations: unknown[];
  try {
    annotations = await page.getAnnotations();
  } catch {
    return { links: [], fieldItems: [] };
  }
  return annotationsToRecords(Array.isArray(annotations) ? annotations : [], height);
}
