// The real workspace page in the real window: its empty state, its fonts and math typesetter
// from the app's own files, a link handed to the host, and Ctrl+R reloading through the host.
function vlxWait(test, ms) {
  return new Promise(function (resolve) {
    var start = Date.now();
    (function poll() {
      if (test() || Date.now() - start > ms) resolve(test());
      else setTimeout(poll, 50);
    })();
  });
}
vlxOnLoad(async function () {
  if (VLX_LOAD > 1) {
    await vlxReport({ stage: "reloaded", load: VLX_LOAD, desktop: window.__VLX_DESKTOP__ === true });
    await vlxReport({ stage: "done" });
    return;
  }
  var q = function (s) {
    return document.querySelector(s);
  };
  var shown = function (s) {
    var el = q(s);
    return el !== null && getComputedStyle(el).display !== "none" && el.getClientRects().length > 0;
  };
  var violations = [];
  document.addEventListener("securitypolicyviolation", function (e) {
    violations.push(e.blockedURI);
  });
  await vlxWait(function () {
    return typeof window.katex === "object";
  }, 5000);
  var body = q("[data-ws-md-body]");
  var math = document.createElement("div");
  math.innerHTML = window.katex ? window.katex.renderToString("x^2+\\frac{1}{2}", { throwOnError: false }) : "";
  document.body.append(math);
  await document.fonts.load("16px Inter");
  await document.fonts.load("16px KaTeX_Main");
  await document.fonts.ready;
  var stray = document.createElement("img");
  stray.src = "https://example.org/stray.png";
  body.append(stray);
  var grantRead = await fetch("vlx-file://localhost/999").then(
    function (r) {
      return r.status;
    },
    function (e) {
      return "failed: " + e;
    },
  );
  await new Promise(function (r) {
    setTimeout(r, 300);
  });
  var loaded = [];
  document.fonts.forEach(function (f) {
    if (f.status === "loaded") loaded.push(f.family.replace(/"/g, "") + " " + f.weight);
  });
  var origins = performance.getEntriesByType("resource").map(function (e) {
    return new URL(e.name).protocol + "//" + new URL(e.name).host;
  });
  await vlxReport({
    stage: "workspace",
    workspace: shown("#workspace"),
    empty: shown("[data-ws-empty]"),
    title: q("[data-title]").textContent,
    hiddenShown: [
      "[data-ws-body]",
      "[data-ws-loading]",
      "[data-ws-error]",
      "[data-ws-password]",
      "[data-ws-actions]",
    ].filter(shown),
    fonts: loaded,
    katex: !!math.querySelector(".katex"),
    origins: origins.filter(function (o, i) {
      return origins.indexOf(o) === i;
    }),
    violations: violations,
    grantRead: grantRead,
  });
  var link = document.createElement("a");
  link.href = "https://example.org/from-link";
  link.textContent = "a link";
  body.append(link);
  link.click();
  await new Promise(function (r) {
    setTimeout(r, 300);
  });
  await vlxReport({ stage: "clicked", href: location.href });
  document.dispatchEvent(new KeyboardEvent("keydown", { key: "r", ctrlKey: true, bubbles: true, cancelable: true }));
});
