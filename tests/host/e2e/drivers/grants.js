// Files given on the command line are granted at the start. The runner then puts other things in
// the place of some of them and hands over one more file; on that the page fetches every grant,
// each fetch given a few seconds to settle.
function vlxFetchWithin(url, ms) {
  var timeout = new Promise(function (resolve) {
    setTimeout(function () {
      resolve("timeout");
    }, ms);
  });
  var answer = fetch(url).then(
    function (r) {
      return r.text().then(function (text) {
        return { status: r.status, text: text.slice(0, 20) };
      });
    },
    function (e) {
      return "failed: " + String(e);
    },
  );
  return Promise.race([answer, timeout]);
}

vlxOnLoad(async function () {
  var files = await vlxInvoke("take_pending_opens");
  await window.__VLX_BRIDGE__.event.listen("vlx://open-request", async function () {
    var results = {};
    for (var i = 0; i < files.length; i++) results[files[i].name] = await vlxFetchWithin(files[i].url, 5000);
    await vlxReport({ stage: "fetched", results: results, missing: await vlxFetchWithin("/missing.js.", 5000) });
    await vlxReport({ stage: "done" });
  });
  await vlxReport({
    stage: "granted",
    names: files.map(function (f) {
      return f.name;
    }),
  });
});
