// Prints the built-in sample paper into a PDF with pdf-lib: a title page whose body runs in two
// columns, a formula, footnotes, a ruled table, a vector figure with its caption and a web link.
import { PDFDocument, PDFName, PDFString, StandardFonts, rgb } from "pdf-lib";
import { PAPER } from "./paper-source.mjs";

const PAGE = [612, 792];
const MARGIN = 72;
const GUTTER = 24;
const BODY_SIZE = 10;
const LEADING = 13;

function wrap(text, font, size, width) {
  const lines = [];
  let line = "";
  for (const word of text.split(/\s+/)) {
    const next = line ? `${line} ${word}` : word;
    if (font.widthOfTextAtSize(next, size) > width && line) {
      lines.push(line);
      line = word;
    } else line = next;
  }
  if (line) lines.push(line);
  return lines;
}

const MARK_SIZE = 7;
const MARK_RISE = 4;

/** A line of text, with its footnote mark raised and smaller after it as a printed paper sets it. */
function drawMarked(page, text, mark, { x, y, size, font }) {
  page.drawText(text, { x, y, size, font });
  if (mark) page.drawText(mark, { x: x + font.widthOfTextAtSize(text, size), y: y + MARK_RISE, size: MARK_SIZE, font });
}

function drawNote(page, note, x, y, font) {
  page.drawText(note.mark, { x, y: y + 3, size: 6, font });
  page.drawText(note.text, { x: x + 6, y, size: 8, font });
}

function linkAnnotation(doc, page, rect, url) {
  const annot = doc.context.obj({
    Type: "Annot",
    Subtype: "Link",
    Rect: rect,
    Border: [0, 0, 0],
    A: { Type: "Action", S: "URI", URI: PDFString.of(url) },
  });
  page.node.set(PDFName.of("Annots"), doc.context.obj([doc.context.register(annot)]));
}

export async function printSamplePaper() {
  const doc = await PDFDocument.create();
  doc.setTitle(PAPER.title);
  doc.setAuthor(PAPER.authors);
  const roman = await doc.embedFont(StandardFonts.TimesRoman);
  const bold = await doc.embedFont(StandardFonts.TimesRomanBold);
  const italic = await doc.embedFont(StandardFonts.TimesRomanItalic);
  const symbol = await doc.embedFont(StandardFonts.Symbol);
  const [W, H] = PAGE;
  const full = W - 2 * MARGIN;
  const column = (full - GUTTER) / 2;

  const first = doc.addPage(PAGE);
  let y = H - MARGIN;
  const centred = (page, text, font, size) => {
    page.drawText(text, { x: (W - font.widthOfTextAtSize(text, size)) / 2, y, size, font });
    y -= size * 1.5;
  };
  centred(first, PAPER.title, bold, 18);
  centred(first, PAPER.authors, roman, 11);
  centred(first, PAPER.affiliation, italic, 10);
  y -= 8;
  first.drawText("Abstract", { x: MARGIN, y, size: 11, font: bold });
  y -= LEADING;
  for (const l of wrap(PAPER.abstract, roman, BODY_SIZE, full)) {
    first.drawText(l, { x: MARGIN, y, size: BODY_SIZE, font: roman });
    y -= LEADING;
  }
  y -= 10;

  // The first two sections run in two columns under the abstract.
  const top = y;
  const bottom = MARGIN + 60;
  let col = 0;
  const notes = [];
  const put = (text, font, size, mark = "") => {
    if (y < bottom) {
      col++;
      y = top;
    }
    drawMarked(first, text, mark, { x: MARGIN + col * (column + GUTTER), y, size, font });
    y -= size === BODY_SIZE ? LEADING : size * 1.6;
  };
  PAPER.sections.slice(0, 2).forEach((section, index) => {
    // The second section starts the right-hand column.
    if (index === 1) {
      col = 1;
      y = top;
    }
    put(section.heading, bold, 12);
    section.paragraphs.forEach((p, i) => {
      const mark = i === 0 && section.footnote ? section.footnote.mark : "";
      const lines = wrap(p, roman, BODY_SIZE, column);
      lines.forEach((l, n) => put(l, roman, BODY_SIZE, n === lines.length - 1 ? mark : ""));
      y -= 4;
    });
    if (section.footnote) notes.push(section.footnote);
    if (section.formula) {
      y -= 4;
      // The sum sign comes from the symbol font; the index is set lower and smaller.
      const parts = section.formula.map(([text, kind]) => ({
        text,
        font: kind === "sym" ? symbol : italic,
        size: kind === "sub" ? 8 : 12,
        dy: kind === "sub" ? -3 : 0,
      }));
      const width = parts.reduce((w, p) => w + p.font.widthOfTextAtSize(p.text, p.size), 0);
      let x = MARGIN + col * (column + GUTTER) + (column - width) / 2;
      for (const p of parts) {
        first.drawText(p.text, { x, y: y + p.dy, size: p.size, font: p.font });
        x += p.font.widthOfTextAtSize(p.text, p.size);
      }
      first.drawText("(1)", { x: MARGIN + col * (column + GUTTER) + column - 14, y, size: BODY_SIZE, font: roman });
      y -= 22;
    }
  });
  let ny = MARGIN + 30;
  first.drawLine({ start: { x: MARGIN, y: ny + 14 }, end: { x: MARGIN + 120, y: ny + 14 }, thickness: 0.5 });
  for (const note of notes) {
    drawNote(first, note, MARGIN, ny, roman);
    ny -= 11;
  }

  const second = doc.addPage(PAGE);
  y = H - MARGIN;
  const results = PAPER.sections[2];
  second.drawText(results.heading, { x: MARGIN, y, size: 12, font: bold });
  y -= 20;
  for (const p of results.paragraphs) {
    const lines = wrap(p, roman, BODY_SIZE, full);
    lines.forEach((l, n) => {
      const mark = n === lines.length - 1 ? results.footnote.mark : "";
      drawMarked(second, l, mark, { x: MARGIN, y, size: BODY_SIZE, font: roman });
      y -= LEADING;
    });
  }
  y -= 12;
  const { table } = PAPER;
  second.drawText(table.caption, { x: MARGIN, y, size: BODY_SIZE, font: bold });
  y -= 18;
  const widths = [150, 90, 90, 90];
  const rows = [table.header, ...table.rows];
  const tableTop = y + 12;
  rows.forEach((row, r) => {
    let x = MARGIN + 4;
    row.forEach((cell, c) => {
      second.drawText(cell, { x, y, size: BODY_SIZE, font: r === 0 ? bold : roman });
      x += widths[c];
    });
    if (r === 0 || r === rows.length - 1) {
      const lineY = y - 5;
      second.drawLine({ start: { x: MARGIN, y: lineY }, end: { x: MARGIN + 420, y: lineY }, thickness: 0.6 });
    }
    y -= 18;
  });
  second.drawLine({ start: { x: MARGIN, y: tableTop }, end: { x: MARGIN + 420, y: tableTop }, thickness: 0.6 });
  y -= 16;

  // The figure: three bars drawn as vector paths, with axis lines.
  const figH = 120;
  const base = y - figH;
  second.drawLine({ start: { x: MARGIN + 40, y: base }, end: { x: MARGIN + 340, y: base }, thickness: 1 });
  second.drawLine({ start: { x: MARGIN + 40, y: base }, end: { x: MARGIN + 40, y }, thickness: 1 });
  PAPER.figure.bars.forEach((v, i) => {
    second.drawRectangle({
      x: MARGIN + 70 + i * 90,
      y: base,
      width: 50,
      height: (figH - 10) * v,
      color: rgb(0.76, 0.42, 0.29),
    });
  });
  y = base - 18;
  second.drawText(PAPER.figure.caption, { x: MARGIN, y, size: BODY_SIZE, font: italic });
  y -= 30;
  second.drawText("4 Conclusion", { x: MARGIN, y, size: 12, font: bold });
  y -= 20;
  for (const l of wrap(PAPER.conclusion, roman, BODY_SIZE, full)) {
    second.drawText(l, { x: MARGIN, y, size: BODY_SIZE, font: roman });
    const at = l.indexOf(PAPER.link);
    if (at >= 0) {
      const x0 = MARGIN + roman.widthOfTextAtSize(l.slice(0, at), BODY_SIZE);
      const x1 = x0 + roman.widthOfTextAtSize(PAPER.link, BODY_SIZE);
      linkAnnotation(doc, second, [x0, y - 2, x1, y + BODY_SIZE], PAPER.link);
    }
    y -= LEADING;
  }
  const noteY = MARGIN + 30;
  second.drawLine({ start: { x: MARGIN, y: noteY + 14 }, end: { x: MARGIN + 120, y: noteY + 14 }, thickness: 0.5 });
  drawNote(second, results.footnote, MARGIN, noteY, roman);
  return doc.save({ useObjectStreams: false });
}
