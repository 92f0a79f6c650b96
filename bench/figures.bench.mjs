// Figure export in Chromium's module worker on the generated figures document (photos, a framed
// panel, a bar chart, a 1-bit scan, a turned page): extraction with images on next to the same
// extraction with images off, both in the same browser and run, alternating. Prints figures only.
import { FIXTURE_DIR, makeFixtures } from "../tests/fixtures/make-fixtures.mjs";
import { FIGURES } from "../tests/fixtures/gen/figures.mjs";
import { TEST_PAGES, buildTestPages, launchBrowser, serveStatic } from "../tests/browser/harness.mjs";
import { median, timed } from "./lib.mjs";

const ROUNDS = 3;

export default async function bench() {
  await makeFixtures();
  const build = buildTestPages();
  if (build.status !== 0) throw new Error(build.output);
  const server = await serveStatic([TEST_PAGES, FIXTURE_DIR]);
  const browser = await launchBrowser();
  try {
    const page = await browser.context.newPage();
    await page.goto(`${server.origin}/figures/index.html`);
    await page.waitForFunction(() => typeof window.figuresInWorker === "function");
    const run = (images) =>
      page.evaluate((r) => window.figuresInWorker(r), { file: `/${FIGURES.file}`, options: { images } });
    const pages = (await run(false)).pages.length;
    await run(true);
    const off = [];
    const on = [];
    for (let r = 0; r < ROUNDS; r++) {
      off.push((await timed(() => run(false))) / pages);
      on.push((await timed(() => run(true))) / pages);
    }
    const offMs = median(off);
    const onMs = median(on);
    console.log(`extraction in the worker, images off: ${offMs.toFixed(1)} ms/page (${pages} pages)`);
    console.log(`extraction in the worker, images on: ${onMs.toFixed(1)} ms/page`);
    console.log(`figure export adds: ${(onMs - offMs).toFixed(1)} ms/page`);
  } finally {
    await browser.close();
    await server.close();
  }
}
