// A helper worker that answers numbered requests. One that fails, or leaves a request unanswered
// for too long, is given up for good: what still waits is refused and the worker is ended, so
// its callers do their work on their own thread from then on.

export interface HelperWorker<Reply extends { id: number }> {
  readonly worker: Worker;
  /** False once the helper is given up or ended. */
  readonly alive: boolean;
  /** The helper's reply to `msg`, refused when the helper fails or does not answer in time. */
  ask<M extends { id: number }>(msg: M, transfer?: Transferable[]): Promise<Reply>;
  /** Ends the helper; requests still waiting are forgotten. */
  end(): void;
}

/** The helper `create` makes, named `name` in refusals; null when it cannot be made. */
export function startHelperWorker<Reply extends { id: number }>(
  create: () => Worker,
  name: string,
  answerMs: number,
): HelperWorker<Reply> | null {
  let worker: Worker;
  try {
    worker = create();
  } catch {
    return null;
  }
  const pending = new Map<number, { resolve(reply: Reply): void; reject(err: Error): void }>();
  let alive = true;
  const end = (): void => {
    worker.terminate();
    alive = false;
  };
  const giveUp = (reason: string): void => {
    end();
    for (const p of pending.values()) p.reject(new Error(reason));
    pending.clear();
  };
  worker.onmessage = (e: MessageEvent<Reply>) => {
    const p = pending.get(e.data.id);
    if (!p) return;
    pending.delete(e.data.id);
    p.resolve(e.data);
  };
  worker.onerror = (e) => {
    e.preventDefault?.();
    giveUp(`the ${name} failed`);
  };
  return {
    worker,
    get alive() {
      return alive;
    },
    ask(msg, transfer = []) {
      return new Promise<Reply>((resolve, reject) => {
        const timer = setTimeout(() => giveUp(`the ${name} did not answer`), answerMs);
        pending.set(msg.id, {
          resolve: (reply) => {
            clearTimeout(timer);
            resolve(reply);
          },
          reject: (err) => {
            clearTimeout(timer);
            reject(err);
          },
        });
        try {
          worker.postMessage(msg, transfer);
        } catch (err) {
          pending.delete(msg.id);
          clearTimeout(timer);
          reject(err as Error);
        }
      });
    },
    end() {
      end();
      pending.clear();
    },
  };
}
