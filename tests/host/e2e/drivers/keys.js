// Control+R on the window reloads the page through the Reset Converter accelerator; the test
// page has no key handler of its own.
vlxOnLoad(async function () {
  if (VLX_LOAD === 1) {
    await vlxReport({ stage: "ready" });
    return;
  }
  await vlxReport({ stage: "reloaded", load: VLX_LOAD, desktop: window.__pageFirstScriptSawDesktop === true });
  await vlxReport({ stage: "done" });
});
