// Copy and Download: the shown result's Markdown onto the clipboard, or saved as a `.md` file, or
// as a `.zip` holding the `.md` file and its exported images.
import { strToU8, zipSync, type Zippable } from "fflate";
import type { ConversionResult } from "../../engine/service/types";

export const COPY_LABEL = "Copy";
export const COPIED_LABEL = "Copied";
/** Shown when neither the clipboard nor the copy command took the text. */
export const COPY_FALLBACK_LABEL = "Press Ctrl+C";
export const COPY_RESET_MS = 1800;
export const URL_REVOKE_MS = 1000;
export const MARKDOWN_MIME = "text/markdown;charset=utf-8";
export const ZIP_MIME = "application/zip";
export const DEFAULT_BASE_NAME = "document";
export const ZIP_FAILED_LOG = "[workspace] zip failed, falling back to .md";

const PDF_SUFFIX_RE = /\.pdf$/i;

/** What the buttons act on: read once at the click. */
export interface ExportSubject {
  result: ConversionResult;
  fileName: string;
}

export interface ExportImage {
  path: string;
  blob: Uint8Array;
}

export type SaveFn = (data: Blob, fileName: string) => void;

/** The download's name without extension: the file name less a trailing ".pdf", never empty. */
export function exportBaseName(fileName: string): string {
  const bare = fileName.replace(PDF_SUFFIX_RE, "") || DEFAULT_BASE_NAME;
  return bare.trim() || DEFAULT_BASE_NAME;
}

/** Images that carry both a path and their bytes; the others have nothing to save. */
export function exportedImages(result: ConversionResult): ExportImage[] {
  const out: ExportImage[] = [];
  for (const asset of result.assets ?? []) {
    if (asset.type === "image" && asset.path && asset.blob) out.push({ path: asset.path, blob: asset.blob });
  }
  return out;
}

/**
 * The archive's bytes: the Markdown first, then the images in order, all stored uncompressed.
 * A path given twice keeps its first place and the later bytes.
 */
export function buildExportZip(markdown: string, baseName: string, images: readonly ExportImage[]): Uint8Array {
  const entries: Zippable = { [`${baseName}.md`]: strToU8(markdown) };
  for (const image of images) entries[image.path] = new Uint8Array(image.blob);
  return zipSync(entries, { level: 0 });
}

/** Saves through a temporary download link; where the file lands is the web view's business. */
export function saveBlob(data: Blob, fileName: string): void {
  const url = URL.createObjectURL(data);
  const link = document.createElement("a");
  link.href = url;
  link.download = fileName;
  document.body.append(link);
  link.click();
  link.remove();
  setTimeout(() => URL.revokeObjectURL(url), URL_REVOKE_MS);
}

/** Saves the subject as `.md`, or as `.zip` when it has image bytes; a failed archive saves the text. */
export function downloadResult(subject: ExportSubject, save: SaveFn = saveBlob): void {
  const markdown = subject.result.markdown ?? "";
  const base = exportBaseName(subject.fileName);
  const saveMarkdown = () => save(new Blob([strToU8(markdown)], { type: MARKDOWN_MIME }), `${base}.md`);
  let zip: Uint8Array;
  try {
    const images = exportedImages(subject.result);
    if (images.length === 0) {
      saveMarkdown();
      return;
    }
    zip = buildExportZip(markdown, base, images);
  } catch (err) {
    console.error(ZIP_FAILED_LOG, err);
    saveMarkdown();
    return;
  }
  save(new Blob([zip as Uint8Array<ArrayBuffer>], { type: ZIP_MIME }), `${base}.zip`);
}

/** The copy command's way: a hidden text area, selected; false when the command refused. */
function copyWithCommand(text: string): boolean {
  const area = document.createElement("textarea");
  area.value = text;
  area.setAttribute("readonly", "");
  area.style.position = "fixed";
  area.style.top = "0";
  area.style.left = "0";
  area.style.opacity = "0";
  document.body.append(area);
  try {
    area.select();
    return document.execCommand("copy");
  } catch {
    return false;
  } finally {
    area.remove();
  }
}

/** Puts the text on the clipboard; false when both the clipboard and the copy command refused. */
export async function copyText(text: string): Promise<boolean> {
  try {
    await navigator.clipboard.writeText(text);
    return true;
  } catch {
    return copyWithCommand(text);
  }
}

export interface ExportControls {
  copy: HTMLElement;
  copyLabel: HTMLElement;
  download: HTMLElement;
}

/** Wires the two buttons; `shown` answers what they act on, or null while nothing is shown. */
export function wireExport(controls: ExportControls, shown: () => ExportSubject | null, save: SaveFn = saveBlob): void {
  controls.copy.addEventListener("click", async () => {
    const subject = shown();
    if (!subject) return;
    const copied = await copyText(subject.result.markdown ?? "");
    controls.copyLabel.textContent = copied ? COPIED_LABEL : COPY_FALLBACK_LABEL;
    controls.copy.classList.toggle("is-done", copied);
    // Each click runs its own reset, so a second click does not prolong the first one's label.
    setTimeout(() => {
      controls.copyLabel.textContent = COPY_LABEL;
      controls.copy.classList.remove("is-done");
    }, COPY_RESET_MS);
  });
  controls.download.addEventListener("click", () => {
    const subject = shown();
    if (subject) downloadResult(subject, save);
  });
}
