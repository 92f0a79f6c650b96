// Runs one end-to-end scenario of the desktop host: the executable under a virtual display and a
// private session bus, in the automation mode, with a driver script; checks its report lines.
// Usage: node run.mjs <scenario> <executable> [<input tool>]
import { spawn, spawnSync } from "node:child_process";
import {
  mkdtempSync,
  mkdirSync,
  readFileSync,
  readdirSync,
  writeFileSync,
  rmSync,
  existsSync,
  renameSync,
  symlinkSync,
} from "node:fs";
import { tmpdir } from "node:os";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";
import assert from "node:assert/strict";

const here = dirname(fileURLToPath(import.meta.url));
const [scenario, executable, inputTool] = process.argv.slice(2);
const RUN_TIMEOUT_MS = 25000;
// The text of the image-only pages, and its words, which the models must give back (often
// without the spaces).
const SCANNED_LINES = ["Scanned pages become text", "The quick brown fox jumps over the lazy dog"];
const SCANNED_WORDS = ["scanned", "pages", "become", "text", "quick", "brown", "fox", "jumps", "lazy", "dog"];

// The first pass wraps itself in a display and a bus of its own, so a second launch of the app
// finds the first one and nothing reaches the user's session.
if (process.env.VLX_E2E_INSIDE !== "1") {
  const r = spawnSync(
    "dbus-run-session",
    [
      "--",
      "xvfb-run",
      "-a",
      "-s",
      "-screen 0 1400x1000x24",
      process.execPath,
      fileURLToPath(import.meta.url),
      ...process.argv.slice(2),
    ],
    { stdio: "inherit", env: { ...process.env, VLX_E2E_INSIDE: "1", GSETTINGS_BACKEND: "memory" } },
  );
  process.exit(r.status ?? 1);
}

const work = mkdtempSync(join(tmpdir(), "vlx-e2e-"));
const report = join(work, "report.txt");

// A small valid PDF: one empty page, with a correct cross-reference table.
function minimalPdf() {
  const objects = [
    "<< /Type /Catalog /Pages 2 0 R >>",
    "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
    "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] >>",
  ];
  let body = "%PDF-1.4\n";
  const offsets = objects.map((o, i) => {
    const at = body.length;
    body += `${i + 1} 0 obj\n${o}\nendobj\n`;
    return at;
  });
  const xref = body.length;
  body += `xref\n0 ${objects.length + 1}\n0000000000 65535 f \n`;
  for (const at of offsets) body += `${String(at).padStart(10, "0")} 00000 n \n`;
  body += `trailer\n<< /Size ${objects.length + 1} /Root 1 0 R >>\nstartxref\n${xref}\n%%EOF\n`;
  return body;
}

function fixture(name, text) {
  const path = join(work, name);
  writeFileSync(path, text);
  return path;
}

function driver(name) {
  const path = join(work, `${name}-driver.js`);
  writeFileSync(
    path,
    readFileSync(join(here, "drivers/prelude.js"), "utf8") + readFileSync(join(here, `drivers/${name}.js`), "utf8"),
  );
  return path;
}

// Starts the executable; calls onReport(record) for every report line; resolves with what the run
// produced once the process has ended.
function runApp({ args = [], env = {}, onReport = () => {}, timeoutMs = RUN_TIMEOUT_MS }) {
  return new Promise((resolve) => {
    const child = spawn(executable, args, {
      env: { ...process.env, VLX_E2E: "1", VLX_E2E_REPORT: report, ...env },
      stdio: ["ignore", "pipe", "pipe"],
    });
    const records = [];
    let stdout = "";
    let stderr = "";
    let doneAt = null;
    let pending = "";
    const timer = setTimeout(() => child.kill("SIGKILL"), timeoutMs);
    child.stdout.on("data", (chunk) => {
      stdout += chunk;
      pending += chunk;
      let nl;
      while ((nl = pending.indexOf("\n")) >= 0) {
        const line = pending.slice(0, nl);
        pending = pending.slice(nl + 1);
        if (!line.startsWith("E2E_REPORT ")) continue;
        const record = JSON.parse(line.slice("E2E_REPORT ".length));
        records.push(record);
        if (record.stage === "done" || record.stage === "fatal") doneAt ??= Date.now();
        onReport(record, child);
      }
    });
    child.stderr.on("data", (chunk) => (stderr += chunk));
    child.on("exit", (code, signal) => {
      clearTimeout(timer);
      resolve({ code, signal, records, stdout, stderr, doneAt, exitAt: Date.now() });
    });
  });
}

function stage(run, name) {
  return run.records.filter((r) => r.stage === name);
}

// Every automated run ends by itself with status 0, shortly after its final report.
function assertEndsAfterDone(run) {
  assert.deepEqual(stage(run, "fatal"), [], "the driver reported a failure");
  assert.equal(run.signal, null, `killed by ${run.signal}; stderr:\n${run.stderr}`);
  assert.equal(run.code, 0, `exit status; stderr:\n${run.stderr}`);
  assert.ok(run.doneAt, "no done report");
  // The delay itself is timed by the automation's unit test: seen from here, through a pipe on a
  // loaded machine, the done line may arrive late and the gap look shorter than it was.
  assert.ok(run.exitAt >= run.doneAt, "exit before the done report");
  const lines = readFileSync(report, "utf8").split("\n");
  assert.ok(lines.includes('{"stage":"done"}'), "the report file holds the done line");
}

// The program's standard output once it has ended.
function output(program, args) {
  return new Promise((resolve) => {
    const child = spawn(program, args, { stdio: ["ignore", "pipe", "inherit"] });
    let out = "";
    child.stdout.on("data", (chunk) => (out += chunk));
    child.on("close", () => resolve(out));
  });
}

function gdbus(...args) {
  return spawnSync("gdbus", ["call", "--session", ...args], { encoding: "utf8" });
}

const pause = (ms) => new Promise((r) => setTimeout(r, ms));

async function waitFor(test, ms) {
  for (const end = Date.now() + ms; Date.now() < end && !test();) await pause(100);
}

// A home of the run's own, whose folder settings name its Downloads folder; answers that folder.
function userDownloads() {
  const home = join(work, "home");
  const downloads = join(home, "Downloads");
  mkdirSync(downloads, { recursive: true });
  mkdirSync(join(home, ".config"), { recursive: true });
  writeFileSync(join(home, ".config", "user-dirs.dirs"), 'XDG_DOWNLOAD_DIR="$HOME/Downloads"\n');
  return downloads;
}

function downloadsEnv() {
  const home = join(work, "home");
  return { HOME: home, XDG_CONFIG_HOME: join(home, ".config") };
}

// The save dialog opens after the click; it is given this long to map and take the focus.
const DIALOG_MAP_MS = 3000;

// One press of the input tool on the dialog at the screen's middle.
function press(mode) {
  return new Promise((r) => spawn(inputTool, [mode, "640", "430", ""], { stdio: "ignore" }).on("exit", r));
}

// Takes what the save dialog proposes, once `file` is expected there. On a loaded machine the
// dialog may map late: press again until the file is there.
async function acceptDownload(file, mapMs = DIALOG_MAP_MS) {
  await pause(mapMs);
  for (let tries = 0; tries < 5 && !existsSync(file); tries += 1) {
    await press("accept");
    await waitFor(() => existsSync(file), 3000);
  }
}

const scenarios = {
  async globals() {
    const key = 'say "hi"\nthen \\ leave';
    let looked = null;
    const run = await runApp({
      env: { VLX_E2E_DRIVER: driver("globals"), VLX_E2E_KEY: key },
      onReport(record) {
        // Not spawnSync: a blocked loop would read the done line late and misjudge the exit delay.
        if (record.stage === "globals" && !looked) looked = output(inputTool, ["window", "app.vellix.desktop"]);
      },
    });
    assertEndsAfterDone(run);
    const seen = JSON.parse((await looked) || "{}");
    // The window as the window system sees it; the menu bar sits above the page's 860 points.
    const bar = seen.size?.[1] - 860;
    assert.deepEqual(
      {
        title: seen.title,
        width: seen.size?.[0],
        minInner: [seen.minSize?.[0], seen.minSize?.[1] - bar],
        icon: seen.icon,
      },
      { title: "Vellix", width: 1280, minInner: [900, 620], icon: [512, 512] },
      JSON.stringify(seen),
    );
    const loads = stage(run, "globals");
    assert.deepEqual(
      loads.map((l) => l.load),
      [1, 2],
      "one report before and one after the reload",
    );
    for (const l of loads) {
      assert.equal(l.driverSawDesktop, true);
      assert.equal(l.pageFirstScriptSawDesktop, true);
      assert.equal(l.key, key);
      assert.equal(l.href, "vlx-app://app/index.html");
      assert.equal(l.moduleLoaded, true, "module script served with a script type");
      assert.equal(l.wasm, "ok", "streamed WebAssembly compile");
      assert.equal(l.fallbackStatus, 200);
      assert.equal(l.fallbackIsPage, true, "a path naming no file answers index.html");
      assert.deepEqual(l.inner, [1280, 860]);
    }
  },

  async handover() {
    const a = fixture("first.pdf", minimalPdf());
    const notes = fixture("notes.txt", "not a pdf");
    const b = fixture("second file.pdf", minimalPdf());
    const later = fixture("later.pdf", minimalPdf());
    const steps = [];
    let menus = "";
    const run = await runApp({
      args: [a, notes, b],
      env: { VLX_E2E_DRIVER: driver("handover") },
      onReport(record) {
        if (record.stage === "listening") {
          menus = gdbus(
            "--dest",
            "app.vellix.desktop",
            "--object-path",
            "/app/vellix/desktop/menus/menubar",
            "--method",
            "org.gtk.Menus.Start",
            "[0,1,2,3,4,5,6,7,8]",
          ).stdout;
          // A second launch hands its file to the running window and ends at once.
          const second = spawnSync(executable, [later], { env: process.env, timeout: 20000 });
          steps.push(["second launch", second.status]);
        } else if (record.stage === "open-request") {
          const r = gdbus(
            "--dest",
            "app.vellix.desktop",
            "--object-path",
            "/app/vellix/desktop",
            "--method",
            "org.gtk.Actions.Activate",
            "reset-converter",
            "[]",
            "{}",
          );
          steps.push(["reset converter", r.status, r.stderr]);
        }
      },
    });
    assertEndsAfterDone(run);
    const [pending] = stage(run, "pending");
    const size = minimalPdf().length;
    assert.deepEqual(pending.files, [
      { id: "0", name: "first.pdf", size, mime: "application/pdf", url: "vlx-file://localhost/0" },
      { name: "notes.txt", error: "That doesn't look like a PDF." },
      { id: "1", name: "second file.pdf", size, mime: "application/pdf", url: "vlx-file://localhost/1" },
    ]);
    assert.equal(pending.status, 200);
    assert.equal(pending.type, "application/pdf");
    assert.equal(pending.size, size);
    assert.equal(pending.head, "%PDF-");
    assert.equal(pending.secondStatus, 404);
    assert.equal(pending.secondText, "file grant expired");
    assert.deepEqual(pending.again, []);
    assert.deepEqual(steps, [
      ["second launch", 0],
      ["reset converter", 0, ""],
    ]);
    const [request] = stage(run, "open-request");
    assert.equal(request.payload, null);
    assert.deepEqual(request.names, ["later.pdf"]);
    assert.deepEqual(
      stage(run, "reloaded").map((r) => [r.load, r.desktop]),
      [[2, true]],
    );

    // The menu bar as the application exports it: Tools comes last and holds one item.
    const titles = [...menus.matchAll(/'label': <'([^']*)'>, ':submenu'/g)].map((m) => m[1]);
    assert.deepEqual(titles, ["File", "Edit", "View", "Window", "Help", "Tools"], menus);
    const groups = [...menus.matchAll(/\(uint32 \d+, uint32 0, \[[^\]]*\]\)|\(\d+, 0, \[[^\]]*\]\)/g)].map((m) => m[0]);
    const tools = groups[groups.length - 1];
    assert.deepEqual(
      [...tools.matchAll(/'label': <'([^']*)'>/g)].map((m) => m[1]),
      ["Reset Converter"],
      menus,
    );
    assert.match(tools, /'action': <'app\.reset-converter'>/);
  },

  // A grant serves the file that was checked, never what was put in its place afterwards.
  async grants() {
    const names = ["kept.pdf", "linked.pdf", "renamed.pdf", "piped.pdf"];
    const [kept, linked, renamed, piped] = names.map((n) => fixture(n, minimalPdf()));
    const secret = fixture("secret.txt", "not for the page");
    const go = fixture("go.pdf", minimalPdf());
    const steps = [];
    let secondLaunch = null;
    const run = await runApp({
      args: [kept, linked, renamed, piped],
      env: { VLX_E2E_DRIVER: driver("grants") },
      onReport(record) {
        if (record.stage !== "granted") return;
        rmSync(linked);
        symlinkSync(secret, linked);
        renameSync(fixture("other.pdf", minimalPdf()), renamed);
        rmSync(piped);
        steps.push(["mkfifo", spawnSync("mkfifo", [piped]).status]);
        // Not spawnSync: the page answers while the second launch runs, and a blocked loop would
        // read the done line late and misjudge the exit delay.
        secondLaunch = new Promise((resolve) => spawn(executable, [go], { stdio: "ignore" }).on("exit", resolve));
      },
    });
    assertEndsAfterDone(run);
    steps.push(["second launch", await secondLaunch]);
    assert.deepEqual(steps, [
      ["mkfifo", 0],
      ["second launch", 0],
    ]);
    assert.deepEqual(stage(run, "granted")[0].names, names);
    const [fetched] = stage(run, "fetched");
    const expired = { status: 404, text: "file grant expired" };
    assert.deepEqual(fetched.results, {
      "kept.pdf": { status: 200, text: minimalPdf().slice(0, 20) },
      "linked.pdf": expired,
      "renamed.pdf": expired,
      "piped.pdf": expired,
    });
    assert.deepEqual(fetched.missing, { status: 404, text: "not found" });
  },

  async safety() {
    const pdf = fixture("never-dropped.pdf", minimalPdf());
    const run = await runApp({ env: { VLX_E2E_DRIVER: driver("safety"), VLX_E2E_KEY: pdf } });
    assertEndsAfterDone(run);
    const [r] = stage(run, "refusals");
    assert.equal(r.notDropped, "error: Only a file dropped on the window can be opened this way.");
    assert.equal(
      r.badArgs,
      'error: invalid args `dark` for command `set_theme`: invalid type: string "yes", expected a boolean',
    );
    assert.deepEqual(stage(run, "theme"), [{ stage: "theme", answer: null, darkBefore: false, darkAfter: true }]);
    assert.match(r.notGranted, /^error: command window:set_title not allowed/);
    assert.equal(r.unknown, "error: command no_such_command not found");
    assert.equal(r.web, null);
    assert.equal(r.webUpper, null);
    assert.equal(r.file, null);
    assert.deepEqual(stage(run, "stayed"), [{ stage: "stayed", href: "vlx-app://app/index.html" }]);
    assert.deepEqual(stage(run, "from-frame"), [], "a frame of another origin ran a host command");
    assert.deepEqual(stage(run, "from-srcdoc-frame"), [], "a frame ran a host command");
    const dbg = readFileSync(report, "utf8")
      .split("\n")
      .filter((l) => l.includes('"stage":"dbg"'));
    assert.deepEqual(dbg, [
      '{"stage":"dbg","msg":"open_external: https://example.org/a?b=1"}',
      '{"stage":"dbg","msg":"open_external: HTTPS://example.org/B"}',
    ]);
  },

  async drop() {
    const pdf = fixture("dropped.pdf", minimalPdf());
    const run = await runApp({
      env: { VLX_E2E_DRIVER: driver("drop") },
      onReport(record) {
        if (record.stage !== "listening") return;
        // From the tool's window at the screen's corner to the middle of the app's window.
        spawn(inputTool, ["drop", "640", "430", pdf], { stdio: "ignore" });
      },
    });
    assertEndsAfterDone(run);
    const [r] = stage(run, "dropped");
    assert.deepEqual(r.heard, ["enter", "leave", "drop"]);
    assert.deepEqual(r.paths, [pdf]);
    assert.equal(r.name, "dropped.pdf");
    assert.equal(r.status, 200);
    assert.equal(r.href, "vlx-app://app/index.html");
  },

  async keys() {
    const run = await runApp({
      env: { VLX_E2E_DRIVER: driver("keys") },
      onReport(record) {
        if (record.stage === "ready") spawnSync(inputTool, ["key", "640", "430"], { timeout: 10000 });
      },
    });
    assertEndsAfterDone(run);
    assert.deepEqual(
      stage(run, "reloaded").map((r) => [r.load, r.desktop]),
      [[2, true]],
    );
  },

  async pick() {
    const pdf = fixture("picked.pdf", minimalPdf());
    const run = await runApp({
      env: { VLX_E2E_DRIVER: driver("pick") },
      onReport(record) {
        if (record.stage !== "picking") return;
        // The dialog opens after this report; give it time to map and take the focus.
        setTimeout(
          () => spawnSync(inputTool, ["type", "640", "430", record.turn === 1 ? pdf : ""], { timeout: 20000 }),
          1500,
        );
      },
    });
    assertEndsAfterDone(run);
    const size = minimalPdf().length;
    assert.deepEqual(stage(run, "picked"), [
      {
        stage: "picked",
        record: { id: "0", name: "picked.pdf", size, mime: "application/pdf", url: "vlx-file://localhost/0" },
        status: 200,
      },
    ]);
    assert.deepEqual(stage(run, "cancelled"), [{ stage: "cancelled", answer: null }]);
  },

  // Downloads go through the save dialog: it proposes the page's name in the Downloads folder,
  // and a cancelled dialog writes nothing.
  async downloads() {
    const downloads = userDownloads();
    const saved = join(downloads, "Quarterly report.md");
    const go = fixture("go.pdf", minimalPdf());
    const handOver = () => spawn(executable, [go], { stdio: "ignore" });
    const run = await runApp({
      env: { VLX_E2E_DRIVER: driver("downloads"), ...downloadsEnv() },
      timeoutMs: 75000,
      onReport(record) {
        if (record.stage !== "saving") return;
        setTimeout(async () => {
          if (record.turn === 1) {
            await acceptDownload(saved, 0);
          } else if (record.turn === 2) {
            await press("type"); // Escape: cancel
            await pause(2000);
          } else {
            // Return takes the proposed name, which exists: the question comes up; Escape answers
            // it with Cancel, and Escape again closes the dialog.
            await press("accept");
            await pause(1500);
            await press("type");
            await pause(1000);
            await press("type");
            await pause(2000);
          }
          handOver();
        }, DIALOG_MAP_MS);
      },
    });
    assertEndsAfterDone(run);
    assert.deepEqual(
      stage(run, "saving").map((r) => [r.turn, r.href]),
      [
        [1, "vlx-app://app/index.html"],
        [2, "vlx-app://app/index.html"],
        [3, "vlx-app://app/index.html"],
      ],
      "the page stayed in place",
    );
    assert.equal(readFileSync(saved, "utf8"), "# Quarterly report\n\nSaved where the dialog said.\n");
    assert.deepEqual(readdirSync(downloads), ["Quarterly report.md"], "only the accepted download was written");
  },

  // Image-only PDFs opened from the command line: shown first with the scanned badge, then read
  // by the OCR pass with the real models; downloaded through the save dialog as a .zip (the colour
  // scan keeps its picture) and as a .md (the grey one's text is all there is).
  async ocr() {
    const { imageOnlyPdf, launchBrowser } = await import("../../browser/harness.mjs");
    const { unzipSync, strFromU8 } = await import("fflate");
    const grey = join(work, "scanned page.pdf");
    const colour = join(work, "colour scan.pdf");
    const browser = await launchBrowser();
    try {
      writeFileSync(grey, await imageOnlyPdf(browser.context, [SCANNED_LINES]));
      writeFileSync(colour, await imageOnlyPdf(browser.context, [SCANNED_LINES], { colour: true }));
    } finally {
      await browser.close();
    }
    const downloads = userDownloads();
    const expected = { 1: join(downloads, "colour scan.zip"), 2: join(downloads, "scanned page.md") };
    const next = fixture("next.txt", "the last download landed");
    const run = await runApp({
      args: [grey, colour],
      env: {
        VLX_E2E_DRIVER: driver("ocr"),
        VLX_E2E_KEY: JSON.stringify(["scanned page.pdf", "colour scan.pdf"]),
        ...downloadsEnv(),
      },
      timeoutMs: 450000,
      onReport(record) {
        if (record.stage !== "saving") return;
        void acceptDownload(expected[record.turn]).then(() => spawn(executable, [next], { stdio: "ignore" }));
      },
    });
    assertEndsAfterDone(run);
    const [first] = stage(run, "first-shown");
    assert.ok(first?.all, `both documents shown: ${JSON.stringify(first)}`);
    for (const [name, doc] of Object.entries(first.docs)) {
      assert.deepEqual(
        [doc.badge, doc.lines.some((l) => l.includes("](images/"))],
        ["Scanned", true],
        `${name} is shown as a scan at first: ${JSON.stringify(doc)}`,
      );
    }
    const enhanced = stage(run, "enhanced");
    assert.deepEqual(
      enhanced.map((e) => [e.name, e.doc.badge]),
      [
        ["colour scan.pdf", "Scanned text unlocked"],
        ["scanned page.pdf", "Scanned text unlocked"],
      ],
      JSON.stringify(enhanced),
    );
    for (const e of enhanced) {
      // The models often drop the spaces between words; the words themselves must be there.
      const squeezed = e.doc.lines.join("").replace(/\s+/g, "").toLowerCase();
      for (const word of SCANNED_WORDS) assert.ok(squeezed.includes(word), `"${word}" in ${e.doc.lines.join("\n")}`);
    }
    const [colourDoc, greyDoc] = enhanced.map((e) => e.doc.lines);
    assert.ok(
      colourDoc.some((l) => l.includes("](images/")),
      "the colour scan keeps its picture",
    );
    assert.ok(!greyDoc.some((l) => l.includes("](images/")), "the grey scan is text alone");

    assert.deepEqual(readdirSync(downloads).sort(), ["colour scan.zip", "scanned page.md"]);
    assert.deepEqual(readFileSync(expected[2], "utf8").split("\n"), greyDoc, "the .md is the shown Markdown");
    const zip = readFileSync(expected[1]);
    const entries = unzipSync(zip);
    const firstName = zip.subarray(30, 30 + zip.readUInt16LE(26)).toString();
    assert.equal(firstName, "colour scan.md", "the Markdown comes first");
    assert.deepEqual(strFromU8(entries[firstName]).split("\n"), colourDoc, "the zip's Markdown is the shown one");
    const images = Object.keys(entries).filter((n) => n !== firstName);
    assert.ok(images.length > 0 && images.every((n) => n.startsWith("images/")), `images: ${images}`);
    for (const n of images) {
      assert.ok(
        colourDoc.some((l) => l.includes(`](${n})`)),
        `${n} is the Markdown's picture`,
      );
      assert.equal(Buffer.from(entries[n].subarray(0, 8)).toString("hex"), "89504e470d0a1a0a", `${n} is a PNG`);
    }
  },

  async "context-failure"() {
    const run = await runApp({ env: { VLX_E2E_DRIVER: driver("app") } });
    assert.equal(run.code, 101, `exit status; stderr:\n${run.stderr}`);
    assert.equal(run.records.length, 0, "no page ran");
    assert.equal(run.stderr.trim().split("\n").length, 1, `one line on standard error:\n${run.stderr}`);
    assert.ok(!existsSync(report), "nothing reported");
  },

  async convert() {
    const { PDFDocument, StandardFonts } = await import("pdf-lib");
    const doc = await PDFDocument.create();
    const font = await doc.embedFont(StandardFonts.Helvetica);
    for (let p = 1; p <= 2; p++) {
      const page = doc.addPage([612, 792]);
      page.drawText(`Heading of page ${p}`, { x: 72, y: 720, size: 18, font });
      for (let l = 0; l < 20; l++)
        page.drawText(`Body line ${l} on page ${p}.`, { x: 72, y: 690 - l * 16, size: 11, font });
    }
    const plain = join(work, "plain.pdf");
    writeFileSync(plain, await doc.save());
    const dropped = join(work, "dropped.pdf");
    writeFileSync(dropped, await doc.save());
    const locked = join(work, "locked.pdf");
    const q = spawnSync("qpdf", ["--encrypt", "open sesame", "owner", "256", "--", plain, locked]);
    assert.equal(q.status, 0, String(q.stderr));
    const run = await runApp({
      args: [plain],
      env: { VLX_E2E_DRIVER: driver("convert") },
      timeoutMs: 150000,
      // Once the first file is shown, the encrypted one is opened from a second launch.
      onReport(record) {
        if (record.stage === "plain") spawn(executable, [locked], { stdio: "ignore" });
        if (record.stage === "drop-now") spawn(inputTool, ["drop", "640", "430", dropped], { stdio: "ignore" });
      },
    });
    assertEndsAfterDone(run);
    for (const [name, heading] of [
      ["plain", "Heading of page 1"],
      ["locked", "Heading of page 1"],
      ["sample", "Reading Order in Printed Papers"],
      ["dropped", "Heading of page 1"],
    ]) {
      const [r] = stage(run, name);
      assert.ok(r, `no ${name} report; stderr:\n${run.stderr}`);
      assert.ok(r.doc.body && r.doc.canvases > 0 && r.doc.textLayers > 0, `${name}: ${JSON.stringify(r.doc)}`);
      assert.ok(r.doc.markdown.includes(heading), `${name}: ${r.doc.markdown}`);
      assert.ok(r.doc.tagged > 0, `${name}: blocks tagged`);
      assert.match(r.doc.indicator, /^Page 1 \/ \d+$/);
    }
    assert.deepEqual(stage(run, "asked"), [{ stage: "asked", dialog: true }]);
  },

  // Paragraphs of three lines from the top of the page to its foot: a box drawn too low shows most
  // at the foot, where it had slid three lines down.
  async locate() {
    const { PDFDocument, StandardFonts } = await import("pdf-lib");
    const doc = await PDFDocument.create();
    const font = await doc.embedFont(StandardFonts.Helvetica);
    const page = doc.addPage([612, 792]);
    const paragraphs = [700, 520, 340, 160];
    paragraphs.forEach((top, p) => {
      [
        `Paragraph ${p + 1} begins on this line of the page and`,
        "goes on over a second line of plain text",
        "to end here.",
      ].forEach((text, l) => page.drawText(text, { x: 72, y: top - l * 14, size: 11, font }));
    });
    const file = join(work, "locate.pdf");
    writeFileSync(file, await doc.save());
    const run = await runApp({ args: [file], env: { VLX_E2E_DRIVER: driver("locate") }, timeoutMs: 60000 });
    assertEndsAfterDone(run);
    const [r] = stage(run, "located");
    assert.ok(r, `no report; stderr:\n${run.stderr}`);
    for (const p of r.pages)
      assert.ok(Math.abs(p.page - p.canvas) < 1.5, `page box and its canvas: ${JSON.stringify(p)}`);
    assert.equal(r.blocks.length, paragraphs.length, JSON.stringify(r.blocks));
    for (const b of r.blocks) {
      assert.ok(b.box, `${b.text}: no box`);
      // The paragraph's three lines of ink, and all of them inside its box.
      assert.equal(b.ink.length, 3, `${b.text}: ink ${JSON.stringify(b.ink)} around box ${b.box}`);
      const [top, bottom] = b.box;
      for (const [a, z] of b.ink)
        assert.ok(a >= top - 3 && z <= bottom + 3, `${b.text}: line ${a}–${z} outside box ${b.box}`);
    }
  },
  async workspace() {
    const run = await runApp({ env: { VLX_E2E_DRIVER: driver("workspace") } });
    assertEndsAfterDone(run);
    const [w] = stage(run, "workspace");
    assert.deepEqual(
      [w.workspace, w.empty, w.title, w.hiddenShown],
      [true, true, "Drop a PDF here", []],
      "the empty state alone is shown",
    );
    assert.ok(w.fonts.includes("Inter 400"), `Inter from the app's files: ${w.fonts}`);
    assert.ok(w.fonts.includes("KaTeX_Main 400"), `KaTeX fonts from the app's files: ${w.fonts}`);
    assert.equal(w.katex, true, "the math typesetter loaded");
    // WebKitGTK lists no timing entries for the app's own scheme; any entry it lists must be of it.
    assert.deepEqual(
      w.origins.filter((o) => o !== "vlx-app://app"),
      [],
      "nothing requested beyond the app's files",
    );
    assert.deepEqual(w.violations, ["https://example.org/stray.png"], "the page's policy stops a remote image");
    assert.equal(w.grantRead, 404, "granted-file reads are allowed by the page's policy");
    assert.deepEqual(stage(run, "clicked"), [{ stage: "clicked", href: "vlx-app://app/index.html" }]);
    const dbg = readFileSync(report, "utf8")
      .split("\n")
      .filter((l) => l.includes('"stage":"dbg"'));
    assert.deepEqual(dbg, ['{"stage":"dbg","msg":"open_external: https://example.org/from-link"}']);
    assert.deepEqual(
      stage(run, "reloaded").map((r) => [r.load, r.desktop]),
      [[2, true]],
      "Ctrl+R reloaded the page through the host",
    );
  },

  async app() {
    const run = await runApp({ env: { VLX_E2E_DRIVER: driver("app") } });
    assertEndsAfterDone(run);
    const [r] = stage(run, "app");
    assert.equal(r.driverSawDesktop, true);
    assert.equal(r.href, "vlx-app://app/index.html");
  },
};

try {
  if (!scenarios[scenario]) throw new Error(`unknown scenario ${scenario}`);
  await scenarios[scenario]();
  console.log(`host e2e ${scenario}: ok`);
} catch (e) {
  console.error(`host e2e ${scenario}: FAILED\n${e.stack || e}`);
  if (existsSync(report)) console.error(`report file:\n${readFileSync(report, "utf8")}`);
  process.exitCode = 1;
} finally {
  rmSync(work, { recursive: true, force: true });
}
