#pragma once
// The names the host and its page agree on: the schemes, the page's globals, the message
// handler, the events and the commands. The page keeps its side in
// app/ui/shell/bridge-contract.ts; a test there holds both sides to the same values.
#include <string_view>

namespace vlx::contract {

// The app's own origin, where the page and its files are served from.
inline constexpr std::string_view APP_SCHEME = "vlx-app";
inline constexpr std::string_view APP_ORIGIN = "vlx-app://app";
static_assert(APP_ORIGIN.starts_with(APP_SCHEME) && APP_ORIGIN.substr(APP_SCHEME.size()) == "://app");
// The page the window opens, and which the embedded front end must hold.
inline constexpr std::string_view PAGE_PATH = "/index.html";
// Granted files, each read once by the app's page.
inline constexpr std::string_view FILE_SCHEME = "vlx-file";

// The script message handler (with reply) the page's bridge posts {cmd, args} to.
inline constexpr std::string_view MESSAGE_HANDLER = "vlx";

// The page's globals: the bridge object, the function the host's events arrive through, the flag
// that the page runs in the desktop host, and the driver's key in the automation mode.
inline constexpr std::string_view BRIDGE_GLOBAL = "__VLX_BRIDGE__";
inline constexpr std::string_view DELIVER_GLOBAL = "__VLX_BRIDGE_DELIVER__";
inline constexpr std::string_view DESKTOP_GLOBAL = "__VLX_DESKTOP__";
inline constexpr std::string_view E2E_KEY_GLOBAL = "__VLX_E2E_KEY__";

// Events the host sends the page.
inline constexpr std::string_view OPEN_REQUEST_EVENT = "vlx://open-request";
inline constexpr std::string_view DRAG_ENTER_EVENT = "vlx://drag-enter";
inline constexpr std::string_view DRAG_LEAVE_EVENT = "vlx://drag-leave";
inline constexpr std::string_view DRAG_DROP_EVENT = "vlx://drag-drop";

// The built-in commands the bridge's event.listen calls.
inline constexpr std::string_view LISTEN_COMMAND = "event:listen";
inline constexpr std::string_view UNLISTEN_COMMAND = "event:unlisten";

// The host's own page commands.
inline constexpr std::string_view PICK_PDF_FILE_COMMAND = "pick_pdf_file";
inline constexpr std::string_view GRANT_DROPPED_PDF_COMMAND = "grant_dropped_pdf";
inline constexpr std::string_view TAKE_PENDING_OPENS_COMMAND = "take_pending_opens";
inline constexpr std::string_view OPEN_EXTERNAL_COMMAND = "open_external";
inline constexpr std::string_view SET_THEME_COMMAND = "set_theme";
inline constexpr std::string_view RELOAD_APP_COMMAND = "reload_app";
inline constexpr std::string_view E2E_REPORT_COMMAND = "e2e_report";

}  // namespace vlx::contract
