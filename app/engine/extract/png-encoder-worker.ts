// The helper thread of the PNG encoder: draws each bitmap it is sent on a canvas of its size and
// answers the PNG bytes.
self.addEventListener("message", (e: MessageEvent<{ id: number; bitmap: ImageBitmap }>) => {
  const { id, bitmap } = e.data;
  void (async () => {
    try {
      const canvas = new OffscreenCanvas(bitmap.width, bitmap.height);
      const ctx = canvas.getContext("2d");
      if (!ctx) throw new Error("no 2D context");
      ctx.drawImage(bitmap, 0, 0);
      bitmap.close();
      const bytes = await (await canvas.convertToBlob({ type: "image/png" })).arrayBuffer();
      self.postMessage({ id, bytes }, { transfer: [bytes] });
    } catch (err) {
      self.postMessage({ id, error: String(err) });
    }
  })();
});
