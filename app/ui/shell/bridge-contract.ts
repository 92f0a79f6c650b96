// The page's side of the names it shares with the desktop host; the host's side is
// src/contract/page_bridge.hpp, and bridge-contract.test.ts holds the two to the same values.

/** The flag the host sets before the page's own scripts run. */
export const DESKTOP_GLOBAL = "__VLX_DESKTOP__";
/** The bridge object the host injects. */
export const BRIDGE_GLOBAL = "__VLX_BRIDGE__";

export const OPEN_REQUEST_EVENT = "vlx://open-request";
export const DRAG_ENTER_EVENT = "vlx://drag-enter";
export const DRAG_LEAVE_EVENT = "vlx://drag-leave";
export const DRAG_DROP_EVENT = "vlx://drag-drop";

export const PICK_PDF_FILE_COMMAND = "pick_pdf_file";
export const GRANT_DROPPED_PDF_COMMAND = "grant_dropped_pdf";
export const TAKE_PENDING_OPENS_COMMAND = "take_pending_opens";
export const OPEN_EXTERNAL_COMMAND = "open_external";
