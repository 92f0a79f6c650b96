// The page's controller module: the preview's parsing worker, the text layer's font names, and
// the workspace's start-up once the document is parsed.
import * as pdfjs from "pdfjs-dist";
import pdfWorkerUrl from "pdfjs-dist/build/pdf.worker.min.mjs?url";
import "../review/review.css";
import { initWorkspace } from "./controller";

pdfjs.GlobalWorkerOptions.workerSrc = pdfWorkerUrl;

// With an inspector present, the library's text layer names each span's font, so that spans can
// be drawn in the document's own embedded fonts.
const w = window as unknown as { FontInspector?: unknown };
w.FontInspector ??= { enabled: true, fontAdded() {} };

if (document.readyState === "loading") document.addEventListener("DOMContentLoaded", initWorkspace, { once: true });
else initWorkspace();
