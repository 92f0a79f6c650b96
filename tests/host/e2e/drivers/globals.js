// The page globals before the first page script and again after a reload, the key, and the
// app scheme's content types (a module script and a streamed WebAssembly compile).
vlxOnLoad(async function () {
  var wasm;
  try {
    await WebAssembly.compileStreaming(fetch("/assets/empty.wasm"));
    wasm = "ok";
  } catch (e) {
    wasm = String(e);
  }
  var fallback = await fetch("/no/such/route");
  await vlxReport({
    stage: "globals",
    load: VLX_LOAD,
    driverSawDesktop: VLX_DRIVER_SAW_DESKTOP,
    pageFirstScriptSawDesktop: window.__pageFirstScriptSawDesktop === true,
    key: window.__VLX_E2E_KEY__,
    href: location.href,
    moduleLoaded: window.__moduleLoaded === true,
    wasm: wasm,
    fallbackStatus: fallback.status,
    fallbackIsPage: (await fallback.text()).indexOf("Host test page") >= 0,
    inner: [window.innerWidth, window.innerHeight],
  });
  if (VLX_LOAD === 1) await vlxInvoke("reload_app");
  else await vlxReport({ stage: "done" });
});
