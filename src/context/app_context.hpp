#pragma once
// What the host knows before it reads anything: identity, configuration, the page API scripts,
// the window icon, the embedded front end and the page's resolved permissions.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "context/assets.hpp"
#include "context/capabilities.hpp"
#include "context/identity.hpp"
#include "context/result.hpp"

namespace vlx::context {

inline constexpr int CONTEXT_BUILD_FAILURE_STATUS = 101;

struct WindowIcon {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> rgba;  // 8-bit RGBA rows, top first
};

struct AppContext {
  std::string product_name;
  std::string version;
  std::string identifier;
  std::string package_name;
  std::string description;
  std::vector<std::string> authors;

  std::string frontend_dist;  // where the embedded files came from, relative to the host
  bool global_page_api = true;
  std::optional<std::string> content_security_policy;  // none
  std::vector<std::string> bundle_icons;

  // Injected into every page of the app's origin, in this order, before its own scripts.
  std::vector<std::string> page_api_scripts;
  WindowIcon icon;
  const AssetTable* assets = nullptr;
  std::vector<CommandGrant> grants;
};

Result<AppContext> build_app_context(const AssetTable& assets);

// Builds the context on a thread of its own with an 8 MiB stack and hands it back; on failure
// writes one line to standard error and ends the process with status 101.
AppContext build_app_context_or_exit(const AssetTable& assets);

// Whether a built-in command ("group:command") may run for this caller: it must have a grant
// whose window patterns match the label, and the page must be local.
Result<void> check_permission(const AppContext& ctx, std::string_view command, std::string_view window_label,
                              bool local_page);

// Answers a built-in command of the page: nothing when the name is no built-in command at all;
// otherwise its JSON answer, or the refusal when it is not permitted or this host does not offer
// it (only event listening is offered).
std::optional<Result<nlohmann::json>> invoke_builtin(const AppContext& ctx, std::string_view command,
                                                     const nlohmann::json& args,
                                                     std::string_view window_label, bool local_page);

}  // namespace vlx::context
