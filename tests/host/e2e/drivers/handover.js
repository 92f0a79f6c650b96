// Files given on the command line arrive through take_pending_opens; each URL fetches once. A
// second launch with a file hands it to this window, and the menu's Reset Converter reloads.
vlxOnLoad(async function () {
  if (VLX_LOAD > 1) {
    await vlxReport({ stage: "reloaded", load: VLX_LOAD, desktop: window.__pageFirstScriptSawDesktop === true });
    await vlxReport({ stage: "done" });
    return;
  }
  var files = await vlxInvoke("take_pending_opens");
  var first = await fetch(files[0].url);
  var bytes = new Uint8Array(await first.arrayBuffer());
  var second = await fetch(files[0].url);
  await vlxReport({
    stage: "pending",
    files: files,
    status: first.status,
    type: first.headers.get("content-type"),
    size: bytes.length,
    head: String.fromCharCode.apply(null, bytes.slice(0, 5)),
    secondStatus: second.status,
    secondText: await second.text(),
    again: await vlxInvoke("take_pending_opens"),
  });
  await window.__VLX_BRIDGE__.event.listen("vlx://open-request", async function (event) {
    var more = await vlxInvoke("take_pending_opens");
    await vlxReport({
      stage: "open-request",
      payload: event.payload,
      names: more.map(function (f) {
        return f.name;
      }),
    });
  });
  await vlxReport({ stage: "listening" });
});
