// The real front end in the real executable: the globals and the automation exit.
vlxOnLoad(async function () {
  await vlxReport({
    stage: "app",
    driverSawDesktop: VLX_DRIVER_SAW_DESKTOP,
    href: location.href,
    title: document.title,
  });
  await vlxReport({ stage: "done" });
});
