// A real drop of a PDF on the window: the page hears enter, leave and drop with the path, the
// host grants that dropped path, and the page stays where it is.
vlxOnLoad(async function () {
  if (VLX_LOAD > 1) {
    await vlxReport({ stage: "fatal", msg: "the drop replaced the page: " + location.href });
    return;
  }
  var heard = [];
  var listen = window.__VLX_BRIDGE__.event.listen;
  await listen("vlx://drag-enter", function () {
    heard.push("enter");
  });
  await listen("vlx://drag-leave", function () {
    heard.push("leave");
  });
  await listen("vlx://drag-drop", async function (event) {
    heard.push("drop");
    var paths = event.payload.paths;
    var granted = await vlxSettle(vlxInvoke("grant_dropped_pdf", { path: paths[0] }));
    var response = granted && granted.url ? await fetch(granted.url) : null;
    await new Promise(function (r) {
      setTimeout(r, 500);
    });
    await vlxReport({
      stage: "dropped",
      heard: heard,
      paths: paths,
      name: granted && granted.name,
      status: response && response.status,
      href: location.href,
    });
    await vlxReport({ stage: "done" });
  });
  await vlxReport({ stage: "listening" });
});
