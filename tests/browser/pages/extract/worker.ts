// The engine's side: open a document by URL, extract its pages and render one page.
import {
  extractPages,
  getPdfjs,
  loadDoc,
  renderPage,
  sharedPdfWorker,
  warmPdf,
} from "../../../../app/engine/extract/index";

/** Share of pixels that are not near white. */
function inkShare(data: Uint8ClampedArray): number {
  let ink = 0;
  for (let i = 0; i < data.length; i += 4) if (data[i] + data[i + 1] + data[i + 2] < 600 && data[i + 3] > 0) ink++;
  return ink / (data.length / 4);
}

self.onmessage = async (e: MessageEvent<{ file: string; password?: string }>) => {
  try {
    // The warm-up waits for the parsing worker's own "ready"; one that never comes fails the test.
    const warmed = await Promise.race([
      warmPdf().then(() => true),
      new Promise((r) => setTimeout(() => r(false), 10000)),
    ]);
    const bytes = new Uint8Array(await (await fetch(e.data.file)).arrayBuffer());
    const doc = await loadDoc(bytes, e.data.password);
    const { pages } = await extractPages(doc);
    const canvas = new OffscreenCanvas(1, 1);
    const rendered = await renderPage(doc, 1, canvas, 1);
    const ctx = canvas.getContext("2d")!;
    const ink = inkShare(ctx.getImageData(0, 0, canvas.width, canvas.height).data);
    const worker = sharedPdfWorker(await getPdfjs());
    await doc.destroy();
    self.postMessage({
      kind: "result",
      warmed,
      pages,
      rendered,
      ink,
      ownPort: worker.port instanceof Worker,
      workerAlive: !worker.destroyed,
    });
  } catch (err) {
    const { name, message, code } = err as { name?: string; message?: string; code?: string };
    self.postMessage({ kind: "result", error: { name, message, code } });
  }
};
