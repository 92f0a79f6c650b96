// Records of the conversion service: the difficulty rating, the conversion's options, progress
// and result. The messages to and from the engine's worker live with its protocol.
import type { MarkdownBlock } from "../markdown/types";
import type { Rect } from "../shared/geometry";

export type DifficultyLevel = "easy" | "medium" | "hard";

export interface DifficultyReport {
  level: DifficultyLevel;
  /** 0..1 */
  score: number;
  /** 1-based page numbers rated scanned or garbled, ascending, no repeats */
  needsOcrPages: number[];
  /** never empty */
  reasons: string[];
}

/** Every field optional; see the runner for what each absent field means. */
export interface ConvertOptions {
  password?: string;
  maxPages?: number | null;
  extractImages?: boolean;
  maxImages?: number | null;
  maxImageBytes?: number;
  maxImageEdge?: number;
  ocr?: boolean;
  ocrMaxPages?: number;
}

export type ProgressPhase = "load" | "extract" | "analyze" | "ocr" | "build" | "done";

export interface ProgressEvent {
  phase: ProgressPhase;
  /** 0..1 */
  progress: number;
  page?: number;
  totalPages?: number;
  ocrStage?: "prepare" | "recognize";
  firstRun?: boolean;
  partialMarkdown?: string;
}

export type ProgressCallback = (event: ProgressEvent) => void;

/** A phase's share of the progress: the first and the last value it reports. */
export interface PhaseShare {
  phase: ProgressPhase;
  from: number;
  to: number;
}

export interface ResultBlock {
  /** the assembled block's type */
  type: MarkdownBlock["type"];
  md: string;
  page: number;
  /** [x, y, w, h] in points, origin top left */
  bbox: Rect;
  widthRatio?: number;
  line?: number;
  confidence: number;
}

export interface ImageAsset {
  id: string;
  type: "image";
  page: number;
  path?: string;
  blob?: Uint8Array;
  mime?: "image/png";
  bbox: Rect;
  caption?: string;
}

export interface ConversionStats {
  pages: number;
  totalPages: number;
  headings: number;
  tables: number;
  lists: number;
  paras: number;
  formulas: number;
  images: number;
  chars: number;
  /** page numbers that gave no text */
  emptyPages: number[];
  ocrPages?: number[];
  elapsedMs: number;
}

export interface ConversionResult {
  markdown: string;
  blocks: ResultBlock[];
  assets: ImageAsset[];
  stats: ConversionStats;
  warnings: string[];
  difficulty: DifficultyReport;
  ocrEngineError?: true;
}
