// What the page may not do: have a path granted that was never dropped, open anything but web
// and mail links, call a built-in command it holds no grant for, or navigate the window away.
vlxOnLoad(async function () {
  if (VLX_LOAD > 1) {
    await vlxReport({ stage: "fatal", msg: "the page was replaced: " + location.href });
    return;
  }
  var path = window.__VLX_E2E_KEY__;
  var darkBefore = matchMedia("(prefers-color-scheme: dark)").matches;
  var theme = await vlxSettle(vlxInvoke("set_theme", { dark: true }));
  await new Promise(function (r) {
    setTimeout(r, 300);
  });
  await vlxReport({
    stage: "theme",
    answer: theme,
    darkBefore: darkBefore,
    darkAfter: matchMedia("(prefers-color-scheme: dark)").matches,
  });
  await vlxReport({
    stage: "refusals",
    notDropped: await vlxSettle(vlxInvoke("grant_dropped_pdf", { path: path })),
    badArgs: await vlxSettle(vlxInvoke("set_theme", { dark: "yes" })),
    notGranted: await vlxSettle(vlxInvoke("window:set_title", { title: "x" })),
    unknown: await vlxSettle(vlxInvoke("no_such_command", {})),
    web: await vlxSettle(vlxInvoke("open_external", { url: "https://example.org/a?b=1" })),
    webUpper: await vlxSettle(vlxInvoke("open_external", { url: "HTTPS://example.org/B" })),
    file: await vlxSettle(vlxInvoke("open_external", { url: "file:///etc/passwd" })),
  });
  // A frame of another origin must not reach the host's commands: it reports nothing here.
  var frame = document.createElement("iframe");
  frame.src =
    "data:text/html,<script>window.webkit.messageHandlers.vlx.postMessage(" +
    encodeURIComponent(JSON.stringify({ cmd: "e2e_report", args: { payload: '{"stage":"from-frame"}' } })) +
    ")</script>";
  document.body.appendChild(frame);
  var sameOrigin = document.createElement("iframe");
  sameOrigin.srcdoc =
    "<script>window.webkit.messageHandlers.vlx.postMessage(" +
    JSON.stringify({ cmd: "e2e_report", args: { payload: '{"stage":"from-srcdoc-frame"}' } }) +
    ")</script>";
  document.body.appendChild(sameOrigin);
  await new Promise(function (r) {
    setTimeout(r, 700);
  });
  location.href = "file://" + path;
  await new Promise(function (r) {
    setTimeout(r, 700);
  });
  location.href = "https://example.org/";
  window.open("https://example.org/popup");
  await new Promise(function (r) {
    setTimeout(r, 700);
  });
  await vlxReport({ stage: "stayed", href: location.href });
  await vlxReport({ stage: "done" });
});
