// The user-facing texts of the open flow and how progress and failures map to them.
import type { ProgressEvent } from "../../engine/service/types";

export const NOT_PDF_TEXT = "That doesn't look like a PDF. Drop a .pdf file to convert.";
export const TOO_LARGE_TEXT = "That file is over 100MB. Try a smaller PDF.";
export const EMPTY_FILE_TEXT = "That PDF appears to be empty (0 bytes). Try another file.";
export const UNREADABLE_TEXT =
  "Couldn't read this file. If it's stored in iCloud or another cloud drive, it may still be downloading — wait for it to finish, then try again.";
export const SAMPLE_SLOW_TEXT =
  "The sample is taking too long to load — your connection looks slow. Try again, or upload your own PDF.";
export const SAMPLE_FAILED_TEXT = "We couldn't load the sample. Try uploading a PDF instead.";
export const PREPARING_TEXT = "Preparing the converter…";
export const ZONE_TITLE = "Drop a PDF here";
export const ZONE_SUB = "or click to browse — your file stays on your device";
export const ZONE_NOT_PDF_TITLE = "This isn't a PDF";
export const ZONE_NOT_PDF_SUB = "Drop a .pdf file to convert.";

export const LOADING_TIPS = [
  "Processing right here on your device",
  "Your file never leaves this device",
  "No upload, your file never leaves this device",
  "Working through each page",
];

const PHASE_TITLES: Readonly<Record<string, string>> = {
  load: "Opening your PDF",
  extract: "Reading the pages",
  analyze: "Finding structure",
  build: "Building Markdown",
  done: "Done",
};

export function phaseTitle(event: ProgressEvent): string {
  return PHASE_TITLES[event.phase] ?? "Working";
}

export function phaseDetail(event: ProgressEvent): string {
  const pct = Math.round((event.progress || 0) * 100);
  if (event.phase === "extract" && event.totalPages) {
    return `Reading ${event.totalPages} page${event.totalPages === 1 ? "" : "s"} · ${pct}%`;
  }
  return `${pct}%`;
}

const CONVERSION_ERRORS: readonly [RegExp, string][] = [
  [/password|encrypt/i, "This PDF looks password-protected — we can't open it."],
  [
    /invalid|corrupt|structure|xref|header|empty|not a pdf/i,
    "We couldn't read that PDF — it looks corrupted or isn't a real PDF.",
  ],
];
export const CONVERSION_FAILED_TEXT = "We couldn't convert that PDF. Try another file.";

export function conversionErrorMessage(error: unknown): string {
  if (!(error instanceof Error)) return CONVERSION_FAILED_TEXT;
  return CONVERSION_ERRORS.find(([re]) => re.test(error.message))?.[1] ?? CONVERSION_FAILED_TEXT;
}

export const REPORT_ADDRESS = "feedback@vellix.app";
export const REPORT_SUBJECT = "Vellix — what broke";
export const REPORT_BODY = "What went wrong? (feel free to describe the file or what broke)\n\n\n";

export function reportMailto(): string {
  return `mailto:${REPORT_ADDRESS}?subject=${encodeURIComponent(REPORT_SUBJECT)}&body=${encodeURIComponent(REPORT_BODY)}`;
}
