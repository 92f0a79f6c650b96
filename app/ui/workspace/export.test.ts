import { describe, expect, it, vi } from "vitest";
import { unzipSync, strFromU8 } from "fflate";
import type { ImageAsset } from "../../engine/service/types";
import {
  MARKDOWN_MIME,
  ZIP_FAILED_LOG,
  ZIP_MIME,
  buildExportZip,
  downloadResult,
  exportBaseName,
  exportedImages,
} from "./export";
import { resultOf } from "../review/results.testkit";

function image(n: number, bytes: number[] | null, path: string | null = `images/image-${n}.png`): ImageAsset {
  return {
    id: `img-p1-${n}`,
    type: "image",
    page: 1,
    bbox: [0, 0, 10, 10],
    ...(path !== null ? { path } : {}),
    ...(bytes !== null ? { blob: new Uint8Array(bytes), mime: "image/png" as const } : {}),
  };
}

/** The local file headers of a ZIP, in order: name, method and stored size. */
function localEntries(zip: Uint8Array): { name: string; method: number; size: number; rawSize: number }[] {
  const view = new DataView(zip.buffer, zip.byteOffset, zip.byteLength);
  const out = [];
  let at = 0;
  while (view.getUint32(at, true) === 0x04034b50) {
    const method = view.getUint16(at + 8, true);
    const size = view.getUint32(at + 18, true);
    const rawSize = view.getUint32(at + 22, true);
    const nameLen = view.getUint16(at + 26, true);
    const extraLen = view.getUint16(at + 28, true);
    const name = strFromU8(zip.subarray(at + 30, at + 30 + nameLen));
    out.push({ name, method, size, rawSize });
    at += 30 + nameLen + extraLen + size;
  }
  return out;
}

async function saved(result = resultOf()) {
  const calls: { name: string; type: string; bytes: Uint8Array }[] = [];
  const pending: Promise<void>[] = [];
  downloadResult({ result, fileName: "Report.pdf" }, (blob, name) => {
    pending.push(blob.arrayBuffer().then((b) => void calls.push({ name, type: blob.type, bytes: new Uint8Array(b) })));
  });
  await Promise.all(pending);
  return calls;
}

describe("exportBaseName", () => {
  it.each([
    ["Quarterly report.pdf", "Quarterly report"],
    ["SCAN.PDF", "SCAN"],
    ["notes.Pdf", "notes"],
    [".pdf", "document"],
    ["  spaced  .pdf", "spaced"],
    ["   .pdf", "document"],
    ["", "document"],
    ["archive.pdf.pdf", "archive.pdf"],
    ["readme.txt", "readme.txt"],
    ["pdf", "pdf"],
  ])("%j downloads as %j", (fileName, base) => {
    expect(exportBaseName(fileName)).toBe(base);
  });
});

describe("exportedImages", () => {
  it("keeps only images with both a path and bytes, in asset order", () => {
    const result = resultOf({
      assets: [image(1, [1]), image(2, null), image(3, [3], null), image(4, [4])],
    });
    expect(exportedImages(result).map((i) => i.path)).toEqual(["images/image-1.png", "images/image-4.png"]);
  });
});

describe("buildExportZip", () => {
  it("stores the Markdown first, then the images, uncompressed and with their bytes", () => {
    const md = "# Überblick\n\n![a](images/image-1.png)\n".repeat(50);
    const zip = buildExportZip(md, "Report", [
      { path: "images/image-1.png", blob: new Uint8Array(300).fill(7) },
      { path: "images/image-2.png", blob: new Uint8Array([9, 8, 7]) },
    ]);
    const entries = localEntries(zip);
    expect(entries.map((e) => e.name)).toEqual(["Report.md", "images/image-1.png", "images/image-2.png"]);
    for (const e of entries) {
      expect(e.method).toBe(0);
      expect(e.size).toBe(e.rawSize);
    }
    const files = unzipSync(zip);
    expect(strFromU8(files["Report.md"]!)).toBe(md);
    expect([...files["images/image-2.png"]!]).toEqual([9, 8, 7]);
    expect(Object.keys(files)).not.toContain("images/");
  });

  it("writes a path given twice once, with the later bytes", () => {
    const zip = buildExportZip("x", "a", [
      { path: "images/image-1.png", blob: new Uint8Array([1]) },
      { path: "images/image-2.png", blob: new Uint8Array([2]) },
      { path: "images/image-1.png", blob: new Uint8Array([3]) },
    ]);
    expect(localEntries(zip).map((e) => e.name)).toEqual(["a.md", "images/image-1.png", "images/image-2.png"]);
    expect([...unzipSync(zip)["images/image-1.png"]!]).toEqual([3]);
  });
});

describe("downloadResult", () => {
  it.each([
    ["no assets", [], "Report.md", MARKDOWN_MIME],
    ["an image without bytes", [image(1, null)], "Report.md", MARKDOWN_MIME],
    ["two exported images", [image(1, [1, 2]), image(2, [3])], "Report.zip", ZIP_MIME],
  ])("a result with %s saves one file %s", async (_, assets, name, type) => {
    const calls = await saved(resultOf({ assets }));
    expect(calls.map((c) => [c.name, c.type])).toEqual([[name, type]]);
  });

  it("saves the Markdown as UTF-8, an empty text when it is missing", async () => {
    const [withText] = await saved(resultOf({ markdown: "Ærø — 東京\n" }));
    expect(new TextDecoder().decode(withText!.bytes)).toBe("Ærø — 東京\n");
    const missing = resultOf();
    delete (missing as { markdown?: string }).markdown;
    const [empty] = await saved(missing);
    expect(empty!.bytes.length).toBe(0);
  });

  it("saves the .md and logs when the image bytes cannot be read", async () => {
    const broken = image(1, [1]);
    Object.defineProperty(broken, "blob", {
      get() {
        throw new Error("detached");
      },
    });
    const log = vi.spyOn(console, "error").mockImplementation(() => {});
    const calls = await saved(resultOf({ markdown: "kept", assets: [broken] }));
    expect(calls.map((c) => c.name)).toEqual(["Report.md"]);
    expect(new TextDecoder().decode(calls[0]!.bytes)).toBe("kept");
    expect(log).toHaveBeenCalledWith(ZIP_FAILED_LOG, expect.any(Error));
    log.mockRestore();
  });
});
