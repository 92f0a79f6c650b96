// Reads a file object's bytes within a time limit, through a temporary object URL.
export async function readFileBytes(file: Blob, timeoutMs: number): Promise<ArrayBuffer> {
  const url = URL.createObjectURL(file);
  const abort = new AbortController();
  const timer = setTimeout(() => abort.abort(), timeoutMs);
  try {
    const response = await fetch(url, { signal: abort.signal });
    if (!response.ok) throw new Error(`read failed (${response.status})`);
    return await response.arrayBuffer();
  } finally {
    clearTimeout(timer);
    URL.revokeObjectURL(url);
  }
}
