// The thin strip above the Markdown pane that reports an OCR enhancement pass.
export const OCR_STRIP_TEXTS = {
  preparing: "Preparing scanned text...",
  recognising: "Reading scanned text...",
  success: "Scanned text unlocked",
  engineFailure: "OCR couldn't start. Scanned pages were kept as images.",
  pagesLeft: "Some scanned text wasn't read. Page images were kept.",
} as const;

export const OCR_START_FRACTION = 0.06;
/** The creep approaches this fraction without reaching it until the first page is read. */
export const OCR_CREEP_LIMIT = 0.9;
export const OCR_CREEP_STEP = 0.06;
export const OCR_CREEP_MS = 240;

const STATE_CLASSES = ["is-error", "is-warning", "is-success"];

/** "Reading scanned text..." with "u/d" when the batch has more than one page. */
export function ocrReadingText(page: number | undefined, totalPages: number | undefined): string {
  const d = totalPages || 1;
  const u = page || 1;
  return d > 1 ? `${OCR_STRIP_TEXTS.recognising} ${u}/${d}` : OCR_STRIP_TEXTS.recognising;
}

/** The bar's width in percent for a fraction: rounded, at least 2, at most 100. */
export function barPercent(fraction: number): number {
  return Math.max(2, Math.min(100, Math.round(fraction * 100)));
}

interface StripParts {
  strip: HTMLElement;
  text: HTMLElement | null;
  retry: HTMLElement | null;
  dismiss: HTMLElement | null;
  fill: HTMLElement | null;
}

export interface OcrStrip {
  setOcrText(text: string): void;
  setOcrBar(fraction: number): void;
  stopOcrCreep(): void;
  /** moves the bar slowly towards its limit until the first page is read */
  creepOcrBar(): void;
  showOcrProgress(text: string): void;
  showOcrError(): void;
  showOcrWarning(): void;
  showOcrSuccess(): void;
  hideOcrStrip(): void;
  isOcrSuccessShown(): boolean;
}

/** The strip over its element, whose parts are found inside it; without one it shows nothing. */
export function createOcrStrip(strip: HTMLElement | null): OcrStrip {
  const parts: StripParts | null = strip
    ? {
        strip,
        text: strip.querySelector<HTMLElement>("[data-ws-ocr-text]"),
        retry: strip.querySelector<HTMLElement>("[data-ws-ocr-retry]"),
        dismiss: strip.querySelector<HTMLElement>("[data-ws-ocr-dismiss]"),
        fill: strip.querySelector<HTMLElement>("[data-ws-ocr-bar] i"),
      }
    : null;
  let creepTimer: ReturnType<typeof setInterval> | null = null;

  function setOcrText(text: string): void {
    if (parts?.text) parts.text.textContent = text;
  }

  function setOcrBar(fraction: number): void {
    if (parts?.fill) parts.fill.style.width = `${barPercent(fraction)}%`;
  }

  function stopOcrCreep(): void {
    if (creepTimer !== null) clearInterval(creepTimer);
    creepTimer = null;
  }

  function setState(state: string | null, text: string, retry: boolean): void {
    if (!parts) return;
    stopOcrCreep();
    for (const name of STATE_CLASSES) parts.strip.classList.toggle(name, name === state);
    setOcrText(text);
    if (parts.retry) parts.retry.hidden = !retry;
    parts.strip.hidden = false;
  }

  return {
    setOcrText,
    setOcrBar,
    stopOcrCreep,
    creepOcrBar() {
      stopOcrCreep();
      let t = OCR_START_FRACTION;
      setOcrBar(t);
      creepTimer = setInterval(() => {
        t += (OCR_CREEP_LIMIT - t) * OCR_CREEP_STEP;
        setOcrBar(t);
      }, OCR_CREEP_MS);
    },
    showOcrProgress(text) {
      if (!parts) return;
      parts.strip.classList.remove("is-error", "is-warning");
      setOcrText(text);
      if (parts.retry) parts.retry.hidden = true;
      setOcrBar(OCR_START_FRACTION);
      parts.strip.hidden = false;
    },
    showOcrError() {
      setState("is-error", OCR_STRIP_TEXTS.engineFailure, true);
    },
    showOcrWarning() {
      setState("is-warning", OCR_STRIP_TEXTS.pagesLeft, false);
    },
    showOcrSuccess() {
      setState("is-success", OCR_STRIP_TEXTS.success, false);
      if (parts?.dismiss) parts.dismiss.hidden = false;
    },
    hideOcrStrip() {
      stopOcrCreep();
      if (!parts) return;
      parts.strip.hidden = true;
      parts.strip.classList.remove(...STATE_CLASSES);
      if (parts.dismiss) parts.dismiss.hidden = true;
    },
    isOcrSuccessShown() {
      return parts !== null && !parts.strip.hidden && parts.strip.classList.contains("is-success");
    },
  };
}
