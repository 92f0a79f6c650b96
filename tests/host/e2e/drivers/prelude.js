// Shared by every driver: the bridge, report lines, and a per-window load counter that
// survives reloads (window.name is kept by the window, not by the page).
var VLX_DRIVER_SAW_DESKTOP = window.__VLX_DESKTOP__ === true;
var VLX_LOAD = Number(window.name.replace(/^vlx-load-/, "")) + 1 || 1;
window.name = "vlx-load-" + VLX_LOAD;
function vlxInvoke(cmd, args) {
  return window.__VLX_BRIDGE__.core.invoke(cmd, args);
}
function vlxReport(record) {
  return vlxInvoke("e2e_report", { payload: JSON.stringify(record) });
}
// The command's answer, or its rejection as "error: <text>".
function vlxSettle(promise) {
  return promise.then(
    function (v) {
      return v;
    },
    function (e) {
      return "error: " + (typeof e === "string" ? e : "not a string: " + String(e));
    },
  );
}
function vlxOnLoad(step) {
  window.addEventListener("load", function () {
    Promise.resolve()
      .then(step)
      .catch(function (e) {
        vlxReport({ stage: "fatal", msg: String((e && e.stack) || e) });
      });
  });
}
// Resolves with the test's first truthy answer, or with its last answer once `ms` have passed.
function vlxWaitFor(test, ms) {
  return new Promise(function (resolve) {
    var start = Date.now();
    (function poll() {
      var value = test();
      if (value || Date.now() - start > ms) resolve(value);
      else setTimeout(poll, 100);
    })();
  });
}
function vlxText(selector) {
  var el = document.querySelector(selector);
  return el ? el.textContent : "";
}
// The workspace's shown document's name: in the switcher once two documents are open (the single
// document's name element then keeps the first one's).
function vlxShownName() {
  if (!document.querySelector("[data-ws-switch]").hidden)
    return vlxText("[data-ws-switch-head]") + vlxText("[data-ws-switch-tail]");
  return vlxText("[data-ws-fname-head]") + vlxText("[data-ws-fname-tail]");
}
