// Canvases for the library's rendering where there is no DOM (the engine's worker).

export interface CanvasAndContext {
  canvas: OffscreenCanvas | null;
  context: OffscreenCanvasRenderingContext2D | null;
}

export interface CanvasFactoryClass {
  new (options?: unknown): {
    create(width: number, height: number): CanvasAndContext;
    reset(pair: CanvasAndContext, width: number, height: number): void;
    destroy(pair: CanvasAndContext): void;
  };
}

const side = (v: number): number => Math.max(1, Math.trunc(v) || 0);

export function hasOffscreenCanvas(): boolean {
  return typeof OffscreenCanvas === "function";
}

/** The factory class the library instantiates; undefined without offscreen canvases. */
export function createCanvasFactory(): CanvasFactoryClass | undefined {
  if (!hasOffscreenCanvas()) return undefined;
  return class OffscreenCanvasFactory {
    create(width: number, height: number): CanvasAndContext {
      const canvas = new OffscreenCanvas(side(width), side(height));
      return { canvas, context: canvas.getContext("2d") };
    }

    reset(pair: CanvasAndContext, width: number, height: number): void {
      if (!pair.canvas) throw new Error("canvas not specified");
      pair.canvas.width = side(width);
      pair.canvas.height = side(height);
    }

    destroy(pair: CanvasAndContext): void {
      if (pair.canvas) {
        pair.canvas.width = 0;
        pair.canvas.height = 0;
      }
      pair.canvas = null;
      pair.context = null;
    }
  };
}
