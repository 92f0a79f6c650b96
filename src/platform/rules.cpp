/*
 * Decides by plain string work which addresses the web view may open, how menu accelerators and
 * item ids are spelled for GTK, and which name and folder a save dialog starts with. The results
 * depend on the arguments alone and no state is kept, so the calls need no order. The shell asks
 * these rules from its policy, menu and download handlers.
 */
#include "platform/rules.hpp"

#include <algorithm>
#include <cctype>
#include <vector>

#include "contract/page_bridge.hpp"

namespace vlx::platform {
namespace {

bool starts_with(std::string_view s, std::string_view prefix) { return s.substr(0, prefix.size()) == prefix; }

// The lambda takes unsigned char because tolower is undefined for the negative values a plain char
// can hold.
std::string lower(std::string_view s) {
  std::string out(s);
  std::transform(out.begin(), out.end(), out.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}

}  // namespace

bool is_app_uri(std::string_view uri) {
  // The host must end right after "app": vlx-app://app.evil/ is another origin.
  constexpr std::string_view origin = contract::APP_ORIGIN;
  if (!starts_with(uri, origin)) return false;
  std::string_view rest = uri.substr(origin.size());
  return rest.empty() || rest.front() == '/' || rest.front() == '?' || rest.front() == '#';
}

bool allows_navigation(std::string_view uri) {
  if (is_app_uri(uri) || uri == "about:blank") return true;
  constexpr std::string_view blob = "blob:";
  return starts_with(uri, blob) && is_app_uri(uri.substr(blob.size()));
}

std::optional<std::string> gtk_accelerator(std::string_view accelerator) {
  if (accelerator.empty()) return std::nullopt;
  std::string out;
  std::string_view rest = accelerator;
  // Each pass takes one modifier: "CmdOrCtrl+Shift+R" adds "<Primary>", then "<Shift>", and leaves
  // "R" as the key.
  while (true) {
    auto plus = rest.find('+');
    if (plus == std::string_view::npos) break;
    std::string mod = lower(rest.substr(0, plus));
    if (mod == "cmdorctrl" || mod == "commandorcontrol" || mod == "ctrl" || mod == "control") {
      out += "<Primary>";
    } else if (mod == "shift") {
      out += "<Shift>";
    } else if (mod == "alt" || mod == "option") {
      out += "<Alt>";
    } else {
      return std::nullopt;
    }
    rest = rest.substr(plus + 1);
  }
  if (rest.empty()) return std::nullopt;
  // GTK names letter keys in lower case; with <Shift> the case comes from the modifier.
  out += rest.size() == 1 ? lower(rest) : std::string(rest);
  return out;
}

std::string action_name(std::string_view item_id) {
  std::string out(item_id);
  std::replace(out.begin(), out.end(), '_', '-');
  return out;
}

std::string proposed_download_name(std::string_view suggested) {
  constexpr std::string_view FALLBACK = "download";
  // Both separators count, so "a\b.md" gives "b.md", while "folder/" leaves nothing and ends in
  // the fallback.
  if (const std::size_t slash = suggested.find_last_of("/\\"); slash != std::string_view::npos)
    suggested.remove_prefix(slash + 1);
  while (!suggested.empty() && (suggested.front() == ' ' || suggested.back() == ' ')) {
    if (suggested.front() == ' ')
      suggested.remove_prefix(1);
    else
      suggested.remove_suffix(1);
  }
  if (suggested.empty() || suggested == "." || suggested == "..") return std::string(FALLBACK);
  // One control character rejects the whole name; it is not cut out.
  for (const char c : suggested)
    if (static_cast<unsigned char>(c) < 0x20) return std::string(FALLBACK);
  return std::string(suggested);
}

std::string download_folder(std::string_view downloads_dir, std::string_view home) {
  return std::string(downloads_dir.empty() ? home : downloads_dir);
}

}  // namespace vlx::platform
