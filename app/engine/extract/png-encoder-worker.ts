// The helper thread of the PNG encoder: encodes each canvas's pixels it is sent as they are, and
// makes each image object's picture it is sent into its PNG as the engine's thread would.
import { drawnImageToPng } from "./image-objects";
import { encodeHere, type EncodeRequest, type HelperReply, type PictureRequest } from "./png-encoder";

async function answer(msg: EncodeRequest | PictureRequest): Promise<HelperReply> {
  if ("picture" in msg) {
    const { id, picture, width, height, maxEdge, rotation } = msg;
    try {
      const png = await drawnImageToPng(
        { bitmap: picture, width, height },
        width,
        height,
        maxEdge,
        rotation,
        encodeHere,
      );
      return png ? { id, bytes: png.data.buffer as ArrayBuffer } : { id };
    } finally {
      picture.close();
    }
  }
  const { id, bitmap } = msg;
  const canvas = new OffscreenCanvas(bitmap.width, bitmap.height);
  const ctx = canvas.getContext("2d");
  if (!ctx) throw new Error("no 2D context");
  ctx.drawImage(bitmap, 0, 0);
  bitmap.close();
  const bytes = await (await canvas.convertToBlob({ type: "image/png" })).arrayBuffer();
  return { id, bytes };
}

self.addEventListener("message", (e: MessageEvent<EncodeRequest | PictureRequest>) => {
  const { id } = e.data;
  answer(e.data).then(
    (reply) => self.postMessage(reply, { transfer: reply.bytes ? [reply.bytes] : [] }),
    (err: unknown) => self.postMessage({ id, error: String(err) } satisfies HelperReply),
  );
});
