// Image-only PDFs in the real window: each is first shown with its scanned badge, then the OCR
// pass reads it with the real models; then each is downloaded through the save dialog, the shown
// one as it is, the other after a switch to it. Each hand-over of a file (the runner's second
// launch) says the last download has landed and starts the next step.
var OCR_WAIT_MS = 240000;
var SHOW_WAIT_MS = 60000;

// The Markdown view shows one element per line; a blank line holds a no-break space.
function vlxShownLines() {
  return [].map.call(document.querySelectorAll("[data-ws-md-body] .line"), function (line) {
    return line.textContent.trim() === "" ? "" : line.textContent;
  });
}
function vlxShownDoc() {
  var badge = document.querySelector("[data-ws-ocr-badge]");
  return {
    name: vlxShownName(),
    body: !document.querySelector("[data-ws-body]").hidden,
    badge: badge.hidden ? null : vlxText("[data-ws-ocr-badge-text]"),
    strip: !document.querySelector("[data-ws-ocr]").hidden,
    lines: vlxShownLines(),
  };
}
// A document may be shown only briefly before the next one replaces it: note each one the moment
// it is first shown.
var vlxFirstShown = {};
new MutationObserver(function () {
  var d = vlxShownDoc();
  if (d.name && d.body && d.lines.length > 0 && !vlxFirstShown[d.name]) vlxFirstShown[d.name] = d;
}).observe(document.documentElement, { subtree: true, childList: true, attributes: true, characterData: true });

function vlxEnhanced(name) {
  return function () {
    var d = vlxShownDoc();
    return d.name === name && d.body && !d.strip && d.badge === "Scanned text unlocked" ? d : null;
  };
}
function vlxSwitchTo(name) {
  document.querySelector("[data-ws-switch-btn]").click();
  var option = [].filter.call(document.querySelectorAll(".ws-switch-opt"), function (o) {
    return o.querySelector(".ws-switch-opt-name").textContent === name;
  })[0];
  if (option) option.click();
}

vlxOnLoad(async function () {
  var names = JSON.parse(window.__VLX_E2E_KEY__);
  var handedOver = 0;
  await window.__VLX_BRIDGE__.event.listen("vlx://open-request", function () {
    handedOver += 1;
  });
  var shown = await vlxWaitFor(function () {
    return names.every(function (n) {
      return vlxFirstShown[n];
    });
  }, SHOW_WAIT_MS);
  await vlxReport({ stage: "first-shown", docs: vlxFirstShown, all: !!shown });
  // The last one given is shown; the other is read in the background before it.
  for (var turn = 1; turn <= names.length; turn += 1) {
    var name = names[names.length - turn];
    if (vlxShownName() !== name) vlxSwitchTo(name);
    var doc = await vlxWaitFor(vlxEnhanced(name), OCR_WAIT_MS);
    await vlxReport({ stage: "enhanced", turn: turn, name: name, doc: doc || vlxShownDoc() });
    if (!doc) break;
    document.querySelector('[data-ws-act="download"]').click();
    await vlxReport({ stage: "saving", turn: turn, href: location.href });
    var want = turn;
    await vlxWaitFor(function () {
      return handedOver >= want;
    }, OCR_WAIT_MS);
  }
  await vlxReport({ stage: "done" });
});
