// Where the unit tests find the generated documents, and a way to open one.
import { readFile } from "node:fs/promises";
import { fileURLToPath } from "node:url";
import { loadDoc } from "./load-doc";

export const FIXTURE_DIR = fileURLToPath(new URL("../../../tests/fixtures/out/", import.meta.url));

export function fixtureBytes(name: string): Promise<Uint8Array> {
  return readFile(FIXTURE_DIR + name).then((b) => new Uint8Array(b));
}

export async function openFixture(name: string, password?: string) {
  return loadDoc(await fixtureBytes(name), password);
}
