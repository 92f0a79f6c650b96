// The workspace's main job in the real window: the PDFs given on the command line are converted
// in the engine's worker and shown beside their preview, the encrypted one after its password,
// and then the sample converts end to end.
function vlxShownDoc() {
  var q = function (s) {
    return document.querySelector(s);
  };
  return {
    name: vlxShownName(),
    body: !q("[data-ws-body]").hidden,
    markdown: q("[data-ws-md-body]").textContent.slice(0, 400),
    tagged: document.querySelectorAll("[data-ws-md-body] [data-blk]").length,
    pages: document.querySelectorAll(".ws-pdf-page").length,
    canvases: document.querySelectorAll(".ws-pdf-page canvas").length,
    textLayers: document.querySelectorAll(".ws-pdf-textlayer").length,
    indicator: q("[data-ws-pageind]").textContent,
  };
}
// A document may be shown only briefly before the next handed-over file replaces it: note each
// one the moment its preview is drawn.
var vlxReady = {};
function vlxNoteReady() {
  var d = vlxShownDoc();
  if (d.name && d.body && d.canvases > 0 && d.textLayers > 0 && !vlxReady[d.name]) vlxReady[d.name] = d;
}
function vlxDocReady(name) {
  return function () {
    return vlxReady[name] || null;
  };
}
new MutationObserver(vlxNoteReady).observe(document.documentElement, {
  subtree: true,
  childList: true,
  attributes: true,
});
vlxOnLoad(async function () {
  var first = await vlxWaitFor(vlxDocReady("plain.pdf"), 40000);
  await vlxReport({ stage: "plain", doc: first || vlxShownDoc() });
  var dialog = await vlxWaitFor(function () {
    return !document.querySelector("[data-ws-password]").hidden;
  }, 40000);
  await vlxReport({ stage: "asked", dialog: !!dialog });
  var input = document.querySelector("[data-ws-password-input]");
  input.value = "open sesame";
  document.querySelector("[data-ws-password-go]").click();
  var locked = await vlxWaitFor(vlxDocReady("locked.pdf"), 40000);
  await vlxReport({ stage: "locked", doc: locked || vlxShownDoc() });
  document.querySelector("[data-try-sample]").click();
  var sample = await vlxWaitFor(vlxDocReady("reading-order-in-printed-papers.pdf"), 60000);
  await vlxReport({ stage: "sample", doc: sample || vlxShownDoc() });
  await vlxReport({ stage: "drop-now" });
  var dropped = await vlxWaitFor(vlxDocReady("dropped.pdf"), 40000);
  await vlxReport({ stage: "dropped", doc: dropped || vlxShownDoc() });
  await vlxReport({ stage: "done" });
});
