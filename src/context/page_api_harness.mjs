// Runs the page API script against a fake WebKit message handler and checks what the page's
// bridge relies on. Usage: node page_api_harness.mjs PAGE_API.js DIALOG_API.js DISPATCH.js
// (DISPATCH.js delivers "vlx://open-request" with the payload {"n":1}). Prints "ok" or throws.
import { readFileSync } from "node:fs";
import assert from "node:assert/strict";

const [apiPath, dialogPath, dispatchPath] = process.argv.slice(2);
const posted = [];
globalThis.window = globalThis;
globalThis.webkit = {
  messageHandlers: {
    vlx: {
      postMessage(message) {
        posted.push(message);
        if (message.cmd === "fail") return Promise.reject(new Error("That isn't a file."));
        if (message.cmd === "echo") return Promise.resolve({ echo: message.args });
        return Promise.resolve(null);
      },
    },
  },
};

// Without the bridge object the dialog script adds nothing.
(0, eval)(readFileSync(dialogPath, "utf8"));
assert.equal(window.__VLX_BRIDGE__, undefined);

(0, eval)(readFileSync(apiPath, "utf8"));
(0, eval)(readFileSync(dialogPath, "utf8"));
const bridge = window.__VLX_BRIDGE__;
assert.equal(typeof bridge.core.invoke, "function");
assert.equal(typeof bridge.event.listen, "function");

assert.deepEqual(await bridge.core.invoke("echo", { path: "/a.pdf" }), { echo: { path: "/a.pdf" } });
assert.deepEqual(posted.at(-1), { cmd: "echo", args: { path: "/a.pdf" } });
await bridge.core.invoke("take_pending_opens");
assert.deepEqual(posted.at(-1).args, {});

const rejection = await bridge.core.invoke("fail", {}).then(
  () => "resolved",
  (e) => e,
);
assert.equal(rejection, "That isn't a file.");

const seen = [];
const unlisten = await bridge.event.listen("vlx://open-request", (e) => seen.push(e));
assert.deepEqual(posted.at(-1), { cmd: "event:listen", args: { event: "vlx://open-request" } });
const dispatch = readFileSync(dispatchPath, "utf8");
(0, eval)(dispatch);
assert.deepEqual(seen, [{ event: "vlx://open-request", payload: { n: 1 } }]);

unlisten();
assert.equal(posted.at(-1).cmd, "event:unlisten");
(0, eval)(dispatch);
assert.equal(seen.length, 1);

// The dialog functions reach the host's dialog commands; message, ask and confirm share one.
const dialog = bridge.dialog;
for (const [fn, cmd] of [
  ["message", "dialog:message"],
  ["ask", "dialog:message"],
  ["confirm", "dialog:message"],
  ["open", "dialog:open"],
  ["save", "dialog:save"],
]) {
  assert.equal(typeof dialog[fn], "function", fn);
  await dialog[fn]("text");
  assert.equal(posted.at(-1).cmd, cmd, fn);
  if (cmd === "dialog:message") assert.equal(posted.at(-1).args.form, fn);
}
assert.ok(Object.isFrozen(bridge));

// Injected again (a second script run in the same page) they keep the first bridge.
(0, eval)(readFileSync(apiPath, "utf8"));
(0, eval)(readFileSync(dialogPath, "utf8"));
assert.equal(window.__VLX_BRIDGE__, bridge);
assert.equal(bridge.dialog, dialog);
console.log("ok");
