// The two toasts of the page: the unsupported-runtime notice and the controller's short messages.
// Their texts are set as text, never as markup: they may carry a host's or a file's words.
import { DESKTOP_GLOBAL } from "./bridge-contract";

export const UNSUPPORTED_DESKTOP_TEXT = "This system version isn't supported. Update your system to continue.";
export const UNSUPPORTED_BROWSER_TEXT =
  "This browser version isn't supported. Update your browser or device software to continue.";
export const UNSUPPORTED_TOAST_MS = 7000;
export const TOAST_FADE_MS = 6000;
export const TOAST_REMOVE_MS = 6500;
const SLIDE_PX = 14;

export function isRuntimeSupported(): boolean {
  return typeof (Promise as unknown as { withResolvers?: unknown }).withResolvers === "function";
}

/** Whether the runtime can open documents; shows the unsupported toast first when it cannot. */
export function ensureSupported(): boolean {
  const ok = isRuntimeSupported();
  if (!ok) showUnsupportedToast();
  return ok;
}

export function showUnsupportedToast(): void {
  document.querySelector("[data-unsupported-toast]")?.remove();
  const toast = document.createElement("div");
  toast.setAttribute("role", "alert");
  toast.setAttribute("data-unsupported-toast", "");
  const desktop = (window as unknown as { [DESKTOP_GLOBAL]?: unknown })[DESKTOP_GLOBAL];
  toast.textContent = desktop ? UNSUPPORTED_DESKTOP_TEXT : UNSUPPORTED_BROWSER_TEXT;
  Object.assign(toast.style, {
    position: "fixed",
    left: "50%",
    bottom: "26px",
    width: "max-content",
    maxWidth: "min(92vw, 420px)",
    boxSizing: "border-box",
    padding: "12px 16px",
    textAlign: "center",
    borderRadius: "12px",
    background: "#3D362C",
    color: "#F7F2E8",
    borderLeft: "3px solid #C36A4A",
    fontWeight: "500",
    fontSize: "0.9rem",
    zIndex: "9998",
    opacity: "0",
    transform: `translate(-50%, ${SLIDE_PX}px)`,
    transition: "opacity 0.25s ease, transform 0.25s ease",
  });
  document.body.appendChild(toast);
  requestAnimationFrame(() => {
    toast.style.opacity = "1";
    toast.style.transform = "translate(-50%, 0)";
  });
  setTimeout(() => {
    toast.addEventListener("transitionend", () => toast.remove(), { once: true });
    toast.style.opacity = "0";
    toast.style.transform = `translate(-50%, ${SLIDE_PX}px)`;
  }, UNSUPPORTED_TOAST_MS);
}

export function showToast(text: string): void {
  for (const old of document.querySelectorAll(".ws-toast")) old.remove();
  const toast = document.createElement("div");
  toast.className = "ws-toast";
  toast.setAttribute("role", "status");
  toast.textContent = text;
  Object.assign(toast.style, {
    position: "fixed",
    left: "50%",
    bottom: "28px",
    transform: "translateX(-50%)",
    maxWidth: "460px",
    padding: "12px 16px",
    borderRadius: "10px",
    background: "#211E1A",
    color: "#FBF7F0",
    fontSize: "14px",
    lineHeight: "1.45",
    fontFamily: '"Inter", system-ui, sans-serif',
    boxShadow: "0 6px 24px rgba(0, 0, 0, 0.22)",
    zIndex: "10000",
    transition: "opacity 0.4s ease",
  });
  document.body.appendChild(toast);
  setTimeout(() => (toast.style.opacity = "0"), TOAST_FADE_MS);
  setTimeout(() => toast.remove(), TOAST_REMOVE_MS);
}
