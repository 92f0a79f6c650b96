// Click-to-locate in the real window: each paragraph of the converted file is clicked in the
// Markdown pane, and the box drawn on the preview is measured against the ink of the page's own
// canvas, which is what the user sees under it.
function vlxInkRuns(canvas, x0, x1, y0, y1) {
  var w = canvas.width;
  var h = canvas.height;
  x0 = Math.max(0, Math.floor(x0));
  x1 = Math.min(w, Math.ceil(x1));
  y0 = Math.max(0, Math.floor(y0));
  y1 = Math.min(h, Math.ceil(y1));
  if (x1 <= x0 || y1 <= y0) return [];
  var data = canvas.getContext("2d").getImageData(x0, y0, x1 - x0, y1 - y0).data;
  var runs = [];
  var start = -1;
  for (var y = 0; y <= y1 - y0; y++) {
    var ink = false;
    for (var x = 0; y < y1 - y0 && x < x1 - x0 && !ink; x++) ink = data[(y * (x1 - x0) + x) * 4] < 128;
    if (ink && start < 0) start = y;
    if (!ink && start >= 0) {
      runs.push([start + y0, y - 1 + y0]);
      start = -1;
    }
  }
  return runs;
}
vlxOnLoad(async function () {
  await vlxWaitFor(function () {
    return document.querySelectorAll(".ws-pdf-page canvas").length > 0 && !!document.querySelector("[data-blk]");
  }, 40000);
  var pages = [].slice.call(document.querySelectorAll(".ws-pdf-page")).map(function (p) {
    var c = p.querySelector("canvas");
    return { page: p.getBoundingClientRect().height, canvas: c ? c.getBoundingClientRect().height : null };
  });
  var blocks = [];
  var seen = {};
  // The source view, shown first: a block's lines carry its index; blank lines are skipped.
  var els = [].slice.call(document.querySelectorAll("[data-ws-md-body] [data-blk]"));
  for (var n = 0; n < els.length; n++) {
    var el = els[n];
    if (seen[el.getAttribute("data-blk")] || !el.textContent.trim()) continue;
    seen[el.getAttribute("data-blk")] = true;
    el.click();
    // The box is drawn at once; the preview's scroll to it then settles.
    await new Promise(function (r) {
      setTimeout(r, 900);
    });
    var box = document.querySelector(".ws-pdf-hl");
    var canvas = box && box.parentElement.querySelector("canvas");
    if (!canvas) {
      blocks.push({ text: el.textContent.slice(0, 30), box: null });
      continue;
    }
    var cr = canvas.getBoundingClientRect();
    var br = box.getBoundingClientRect();
    var sx = canvas.width / cr.width;
    var sy = canvas.height / cr.height;
    var top = (br.top - cr.top) * sy;
    var bottom = (br.bottom - cr.top) * sy;
    // Half the white space between the fixture's paragraphs: no other paragraph's ink is in reach.
    var reach = 50 * sy;
    blocks.push({
      text: el.textContent.slice(0, 30),
      box: [Math.round(top), Math.round(bottom)],
      ink: vlxInkRuns(canvas, (br.left - cr.left) * sx, (br.right - cr.left) * sx, top - reach, bottom + reach),
    });
  }
  await vlxReport({ stage: "located", pages: pages, blocks: blocks });
  await vlxReport({ stage: "done" });
});
