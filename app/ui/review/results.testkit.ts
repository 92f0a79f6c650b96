// Conversion results for the panes' and the workspace's tests: a plain result with fields replaced.
import type { ConversionResult, DifficultyReport } from "../../engine/service/types";

export function resultOf(
  fields: Partial<Omit<ConversionResult, "difficulty">> & { difficulty?: Partial<DifficultyReport> } = {},
): ConversionResult {
  const { difficulty, ...rest } = fields;
  return {
    markdown: "# Title\n\nBody text.\n",
    blocks: [
      { type: "heading", md: "# Title", page: 1, bbox: [0, 0, 100, 20], line: 0, confidence: 1 },
      { type: "para", md: "Body text.", page: 1, bbox: [0, 30, 100, 20], line: 2, confidence: 1 },
    ],
    assets: [],
    stats: {
      pages: 1,
      totalPages: 1,
      headings: 1,
      tables: 0,
      lists: 0,
      paras: 1,
      formulas: 0,
      images: 0,
      chars: 20,
      emptyPages: [],
      elapsedMs: 1,
    },
    warnings: [],
    ...rest,
    difficulty: { level: "easy", score: 0, needsOcrPages: [], reasons: ["text layer"], ...difficulty },
  };
}
