// Markdown pipe tables from grids of cell texts.

const POWER_NUMBER_RE = /(\d+)\^(\d+)/g;

/** "10^3" in plain text becomes "$10^{3}$"; text that already holds TeX is left alone. */
export function powerNumbersToTex(text: string): string {
  if (text === "" || text.includes("$")) return text;
  return text.replace(POWER_NUMBER_RE, (_m, base: string, exp: string) => `$${base}^{${exp}}$`);
}

const pipeRow = (cells: readonly string[]): string => "| " + cells.join(" | ") + " |";

/** The first row is the header; a bar inside a cell is written "\|". */
export function renderPipeTable(rows: readonly (readonly string[])[]): string {
  if (rows.length === 0) return "";
  const body = rows.map((row) => pipeRow(row.map((cell) => powerNumbersToTex(cell).replaceAll("|", "\\|"))));
  const rule = pipeRow(rows[0].map(() => "---"));
  return [body[0], rule, ...body.slice(1)].join("\n");
}
