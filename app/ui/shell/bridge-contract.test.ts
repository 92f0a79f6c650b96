import { readFileSync } from "node:fs";
import { describe, expect, it } from "vitest";
import * as contract from "./bridge-contract";

const HOST_CONTRACT = new URL("../../../src/contract/page_bridge.hpp", import.meta.url);
const APP_PAGE = new URL("../../index.html", import.meta.url);
const HOST_CONSTANT_RE = /inline\s+constexpr\s+std::string_view\s+(\w+)\s*=\s*"([^"\\]*)"\s*;/g;
// What the app page's inline script names: the host's globals and the commands it sends.
const PAGE_GLOBAL_RE = /window\.(__VLX_\w+__)/g;
const PAGE_COMMAND_RE = /send\("(\w+)"/g;

function hostConstants(): Map<string, string> {
  const text = readFileSync(HOST_CONTRACT, "utf8");
  return new Map([...text.matchAll(HOST_CONSTANT_RE)].map((m) => [m[1], m[2]]));
}

describe("bridge contract", () => {
  const host = hostConstants();

  it.each(Object.entries(contract))("the host defines %s as the page does", (name, value) => {
    expect(host.get(name)).toBe(value);
  });

  // The inline script cannot import the page's constants, so its names are held to the host's here.
  it("the app page's inline script uses the host's names", () => {
    const page = readFileSync(APP_PAGE, "utf8");
    const named = [...page.matchAll(PAGE_GLOBAL_RE), ...page.matchAll(PAGE_COMMAND_RE)].map((m) => m[1]);
    expect(named).not.toHaveLength(0);
    const values = new Set(host.values());
    expect(named.filter((name) => !values.has(name))).toEqual([]);
  });
});
