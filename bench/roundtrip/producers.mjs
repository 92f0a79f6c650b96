// The everyday PDF producers, each printing a Markdown source the way design.md describes:
// Chromium from pandoc's HTML (tagged), that PDF rewritten untagged by Ghostscript, LibreOffice
// from pandoc's .docx, and TeX from pandoc's LaTeX (pdflatex one and two columns, xelatex with a
// font that has the script). Each PDF is cached under its producer by the hash of the source and
// the recipe, so a second run prints nothing.
import { spawnSync } from "node:child_process";
import { createHash } from "node:crypto";
import { existsSync } from "node:fs";
import { copyFile, mkdir, readFile, rm, writeFile } from "node:fs/promises";
import { join } from "node:path";
import { fileURLToPath, pathToFileURL } from "node:url";
import { CHROMIUM, CHROMIUM_ARGS } from "../../tests/browser/harness.mjs";

/** The Debian packages that hold each program. */
const PACKAGES = {
  pandoc: "pandoc",
  [CHROMIUM]: "chromium",
  gs: "ghostscript",
  soffice: "libreoffice-writer-nogui",
  "libreoffice-math": "libreoffice-math-nogui",
  pdflatex: "texlive-latex-recommended texlive-fonts-recommended lmodern",
  xelatex: "texlive-xetex",
  "tex-fonts": "texlive-fonts-recommended",
};
const TIMEOUT_MS = 180_000;
const HTML_STYLE = "<style>@page { margin: 20mm; } body { max-width: none; }</style>\n";
const CJK_LINE_BREAKS = '\\XeTeXlinebreaklocale "zh"\n\\XeTeXlinebreakskip=0pt plus 1pt\n';

const NON_LATIN_RE = /[^\p{Script=Latin}\p{Script=Common}\p{Script=Inherited}]/u;
const CJK_RE = /[\p{Script=Han}\p{Script=Hiragana}\p{Script=Katakana}\p{Script=Hangul}]/u;
const RTL_RE = /[\p{Script=Hebrew}\p{Script=Arabic}]/u;
const RTL_FILTER = fileURLToPath(new URL("./rtl-lang.lua", import.meta.url));

function run(cmd, args, cwd) {
  const r = spawnSync(cmd, args, { cwd, encoding: "utf8", timeout: TIMEOUT_MS });
  if (r.status !== 0) {
    const log = `${r.stdout ?? ""}${r.stderr ?? ""}`.trim().split("\n").slice(-6).join("\n");
    throw new Error(`${cmd} ${args.join(" ")} failed (${r.error?.message ?? `status ${r.status}`})\n${log}`);
  }
}

/** Parts of a program that come in a package of their own, found by a file of theirs. */
const PARTS = { "libreoffice-math": "/usr/lib/libreoffice/program/libsmlo.so" };
/** TeX files that come in a package of their own: xelatex's hyperref driver loads Zapf Dingbats. */
const TEX_PARTS = { "tex-fonts": "pzdr.tfm" };

function have(cmd) {
  if (PARTS[cmd]) return existsSync(PARTS[cmd]);
  if (TEX_PARTS[cmd]) return texHas(TEX_PARTS[cmd]);
  return spawnSync("sh", ["-c", `command -v "${cmd}"`]).status === 0;
}

/** Whether TeX finds `file` (a package's .sty, a font's metrics). */
function texHas(file) {
  return spawnSync("kpsewhich", [file], { encoding: "utf8" }).stdout?.trim() !== "";
}

/** Pandoc's longtable, which cannot be set in two columns, as a plain tabular. */
export function longtableAsTabular(tex) {
  return tex
    .replace(/\\begin\{longtable\}\[[^\]]*\]/g, "\\begin{center}\\begin{tabular}")
    .replace(/\\endfirsthead[\s\S]*?\\endhead/g, "")
    .replace(/\\endfoot[\s\S]*?\\endlastfoot/g, "")
    .replace(/\\end(head|firsthead|foot|lastfoot)\b/g, "")
    .replace(/\\end\{longtable\}/g, "\\end{tabular}\\end{center}");
}

async function pandoc(dir, args) {
  run("pandoc", ["source.md", ...args], dir);
}

async function chromiumPdf(dir) {
  await writeFile(join(dir, "style.html"), HTML_STYLE);
  await pandoc(dir, ["-s", "--metadata", "pagetitle=source", "-H", "style.html", "-o", "doc.html"]);
  const profile = join(dir, "profile");
  run(
    CHROMIUM,
    [
      "--headless",
      ...CHROMIUM_ARGS,
      `--user-data-dir=${profile}`,
      "--no-pdf-header-footer",
      `--print-to-pdf=${join(dir, "out.pdf")}`,
      pathToFileURL(join(dir, "doc.html")).href,
    ],
    dir,
  );
  await rm(profile, { recursive: true, force: true });
}

async function latexPdf(dir, engine, { twoColumn = false, font, fontOptions, header, rtl = false } = {}) {
  const args = ["-s", "-o", "doc.tex"];
  if (twoColumn) args.push("-V", "classoption=twocolumn");
  if (font) args.push("-V", `mainfont=${font}`);
  if (fontOptions) args.push("-V", `mainfontoptions=${fontOptions}`);
  if (rtl) args.push("-V", "lang=en", "--lua-filter", RTL_FILTER);
  if (header) {
    await writeFile(join(dir, "header.tex"), header);
    args.push("-H", "header.tex");
  }
  await pandoc(dir, args);
  if (twoColumn)
    await writeFile(join(dir, "doc.tex"), longtableAsTabular(await readFile(join(dir, "doc.tex"), "utf8")));
  run(engine, ["-interaction=nonstopmode", "-halt-on-error", "doc.tex"], dir);
  await copyFile(join(dir, "doc.pdf"), join(dir, "out.pdf"));
}

/**
 * Each producer: the programs it needs, why it skips a source (or nothing), and how it prints the
 * source.md in `dir` to `dir`/out.pdf.
 */
export const PRODUCERS = [
  {
    name: "chromium",
    label: "Chromium (tagged)",
    needs: ["pandoc", CHROMIUM],
    skip: () => undefined,
    print: chromiumPdf,
  },
  {
    name: "chromium-gs",
    label: "Chromium, rewritten untagged by Ghostscript",
    needs: ["pandoc", CHROMIUM, "gs"],
    skip: () => undefined,
    print: async (dir) => {
      await chromiumPdf(dir);
      run("gs", ["-q", "-o", "plain.pdf", "-sDEVICE=pdfwrite", "out.pdf"], dir);
      await copyFile(join(dir, "plain.pdf"), join(dir, "out.pdf"));
    },
  },
  {
    // Ghostscript 10.00's default interpreter rewrites the character maps of Chromium's subset
    // fonts wrongly (Cyrillic as ASCII symbols, "fi" as "ü"); its older interpreter copies them, so
    // this is the same untagged rewrite with the text layer the browser wrote.
    name: "chromium-gs-maps",
    label: "Chromium, rewritten untagged by Ghostscript's older interpreter",
    needs: ["pandoc", CHROMIUM, "gs"],
    skip: () => undefined,
    print: async (dir) => {
      await chromiumPdf(dir);
      run("gs", ["-q", "-dNEWPDF=false", "-o", "plain.pdf", "-sDEVICE=pdfwrite", "out.pdf"], dir);
      await copyFile(join(dir, "plain.pdf"), join(dir, "out.pdf"));
    },
  },
  {
    name: "libreoffice",
    label: "LibreOffice from pandoc's .docx",
    needs: ["pandoc", "soffice", "libreoffice-math"],
    skip: () => undefined,
    print: async (dir) => {
      // Without the equation editor LibreOffice leaves every formula out of the PDF.
      await pandoc(dir, ["-o", "doc.docx"]);
      // A profile of its own: a running LibreOffice with the default profile takes the job over.
      const profile = pathToFileURL(join(dir, "lo-profile")).href;
      run("soffice", [`-env:UserInstallation=${profile}`, "--headless", "--convert-to", "pdf", "doc.docx"], dir);
      await rm(join(dir, "lo-profile"), { recursive: true, force: true });
      await copyFile(join(dir, "doc.pdf"), join(dir, "out.pdf"));
    },
  },
  {
    name: "pdflatex",
    label: "pdflatex, one column",
    needs: ["pandoc", "pdflatex"],
    skip: (src) => (NON_LATIN_RE.test(src) ? "pdflatex sets Latin script only" : undefined),
    print: (dir) => latexPdf(dir, "pdflatex"),
  },
  {
    name: "pdflatex-2col",
    label: "pdflatex, two columns",
    needs: ["pandoc", "pdflatex"],
    skip: (src) => (NON_LATIN_RE.test(src) ? "pdflatex sets Latin script only" : undefined),
    print: (dir) => latexPdf(dir, "pdflatex", { twoColumn: true }),
  },
  {
    name: "xelatex",
    label: "xelatex, for other scripts",
    needs: ["pandoc", "xelatex", "tex-fonts"],
    skip: (src) => {
      if (!NON_LATIN_RE.test(src)) return "Latin script: set by pdflatex";
      if (RTL_RE.test(src) && !texHas("bidi.sty"))
        return "right-to-left text needs bidi.sty: install texlive-lang-arabic";
      return undefined;
    },
    // Right-to-left sources in DejaVu Sans, which has Hebrew and Arabic; its Arabic script
    // features shape the Arabic letters and leave the other scripts as they are.
    print: (dir, src) =>
      CJK_RE.test(src)
        ? latexPdf(dir, "xelatex", { font: "Noto Serif CJK SC", header: CJK_LINE_BREAKS })
        : RTL_RE.test(src)
          ? latexPdf(dir, "xelatex", { font: "DejaVu Sans", fontOptions: "Script=Arabic", rtl: true })
          : latexPdf(dir, "xelatex", { font: "DejaVu Serif" }),
  },
];

/** The Debian packages a producer lacks, or an empty list when it can print. */
export function missingPackages(producer) {
  return producer.needs.filter((cmd) => !have(cmd)).map((cmd) => PACKAGES[cmd] ?? cmd);
}

/** The PDF of `src` by `producer`, printed into `outDir` unless a print of the same source is there. */
export async function printSource(producer, name, src, outDir) {
  const hash = createHash("sha256")
    .update(`${producer.name}\n${producer.print.toString()}\n${src}`)
    .digest("hex")
    .slice(0, 12);
  const dir = join(outDir, producer.name);
  const pdf = join(dir, `${name}.${hash}.pdf`);
  if (existsSync(pdf)) return { pdf, printed: false };
  const work = join(dir, `${name}.work`);
  await rm(work, { recursive: true, force: true });
  await mkdir(work, { recursive: true });
  await writeFile(join(work, "source.md"), src);
  await producer.print(work, src);
  await copyFile(join(work, "out.pdf"), pdf);
  await rm(work, { recursive: true, force: true });
  return { pdf, printed: true };
}
