// Records the page's side of the host bridge exchanges with the host and the controller.

/** The host's answer for a granted PDF; the page reads only `name`, `mime` and `url`. */
export interface GrantedFile {
  id: string;
  name: string;
  size: number;
  mime: string;
  url: string;
}

/** A granted file that was read: the file object and the same bytes, so they are read once. */
export interface OpenedFile {
  file: File;
  bytes: ArrayBuffer;
}

export interface DragDropHandlers {
  onEnter?: () => void;
  onLeave?: () => void;
  onDrop: (paths: string[]) => void;
}

/** What the host delivers to an event listener. */
export interface HostEvent {
  event: string;
  payload: unknown;
}

/** The shell's page API as the host injects it. */
export interface PageApi {
  core: { invoke(cmd: string, args?: Record<string, unknown>): Promise<unknown> };
  event?: { listen(name: string, callback: (event: HostEvent) => void): Promise<unknown> };
}
