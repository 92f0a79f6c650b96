#pragma once
// Toolkit-free rules of the window shell, kept apart so they can be tested without a display.
#include <optional>
#include <string>
#include <string_view>

namespace vlx::platform {

// True when uri is a page or file of the app's own origin (vlx-app://app/...).
bool is_app_uri(std::string_view uri);

// Whether the web view may go to uri. Only the app's origin is allowed, plus about:blank and the
// page's own blob: URLs (downloads); anything else, a dropped file included, would replace the page.
bool allows_navigation(std::string_view uri);

// "CmdOrCtrl+R" -> "<Primary>r"; nothing for a form this shell does not know.
std::optional<std::string> gtk_accelerator(std::string_view accelerator);

// Menu item ids become action names, which may not hold "_": "reset_converter" -> "reset-converter".
std::string action_name(std::string_view item_id);

// The name the save dialog proposes for a download: the page's suggested name without any
// folder part; "download" when no usable name is left.
std::string proposed_download_name(std::string_view suggested);

// Where the save dialog opens: the user's Downloads folder when the desktop names an existing
// one (empty otherwise), else the home folder.
std::string download_folder(std::string_view downloads_dir, std::string_view home);

}  // namespace vlx::platform
