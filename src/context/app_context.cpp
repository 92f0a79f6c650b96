/*
 * Builds the application's fixed context from the embedded assets, the resolved command grants,
 * the page scripts and a drawn icon, then uses those grants to decide which built-in commands a
 * page may call. At start-up build_app_context_or_exit runs the build on a thread with its own
 * stack size and ends the process if it fails. Later invoke_builtin passes each built-in command
 * through check_permission before answering it. The context keeps a pointer to the asset table, so
 * the table must outlive it.
 */
#include "context/app_context.hpp"

#include <pthread.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <utility>

#include "context/page_scripts.hpp"
#include "contract/page_bridge.hpp"

namespace vlx::context {
namespace {

constexpr std::size_t CONTEXT_THREAD_STACK_BYTES = 8 * 1024 * 1024;
constexpr int ICON_EDGE = 512;

// A rounded clay square holding a light page: the app's mark, drawn rather than stored.
WindowIcon draw_icon() {
  // The vector starts as zeros, so pixels that neither shape covers stay fully transparent.
  WindowIcon icon{ICON_EDGE, ICON_EDGE, std::vector<std::uint8_t>(ICON_EDGE * ICON_EDGE * 4)};
  // The right and bottom edges are exclusive. Clamping moves the point to the nearest centre of a
  // corner circle, or leaves it in place inside. For the square from 32 to 480 with radius 96,
  // pixel (32, 32) clamps to (128, 128) at squared distance 18432, over 9216, and is cut off; (32,
  // 200) clamps to (128, 200) at exactly 9216 and is kept.
  const auto inside_rounded = [](int x, int y, int x0, int y0, int x1, int y1, int r) {
    if (x < x0 || x >= x1 || y < y0 || y >= y1) return false;
    const int cx = std::clamp(x, x0 + r, x1 - 1 - r);
    const int cy = std::clamp(y, y0 + r, y1 - 1 - r);
    return (x - cx) * (x - cx) + (y - cy) * (y - cy) <= r * r;
  };
  for (int y = 0; y < ICON_EDGE; ++y) {
    for (int x = 0; x < ICON_EDGE; ++x) {
      std::uint8_t* px = &icon.rgba[(static_cast<std::size_t>(y) * ICON_EDGE + x) * 4];
      // The page lies inside the square, so it must be tested first or the square's colour would
      // cover it.
      if (inside_rounded(x, y, 136, 96, 376, 416, 18)) {
        px[0] = 0xF7, px[1] = 0xF2, px[2] = 0xE8, px[3] = 0xFF;
      } else if (inside_rounded(x, y, 32, 32, 480, 480, 96)) {
        px[0] = 0xC3, px[1] = 0x6A, px[2] = 0x4A, px[3] = 0xFF;
      }
    }
  }
  return icon;
}

bool matches_pattern(std::string_view pattern, std::string_view label) {
  // Window patterns: "*" stands for any run of characters; all else matches itself.
  if (pattern.empty()) return label.empty();
  if (pattern.front() == '*') {
    // Tries each possible length for the star, including the whole label, so "main*" matches
    // "main" as well as "main-2".
    for (std::size_t i = 0; i <= label.size(); ++i) {
      if (matches_pattern(pattern.substr(1), label.substr(i))) return true;
    }
    return false;
  }
  return !label.empty() && pattern.front() == label.front() &&
         matches_pattern(pattern.substr(1), label.substr(1));
}

// Splits at the first colon into group and command. A name without a colon, or with an unknown
// group, is not built in.
bool is_builtin_command(std::string_view command) {
  const std::size_t colon = command.find(':');
  if (colon == std::string_view::npos) return false;
  const std::string_view group = command.substr(0, colon);
  const std::string_view name = command.substr(colon + 1);
  for (const PermissionGroup& g : builtin_permission_groups()) {
    if (g.name == group) return std::find(g.commands.begin(), g.commands.end(), name) != g.commands.end();
  }
  return false;
}

// The built-in commands this host answers: the page's bridge only listens for events.
bool offered_by_host(std::string_view command) {
  return command == contract::LISTEN_COMMAND || command == contract::UNLISTEN_COMMAND;
}

// Lives on the starting thread's stack, which is sound because that thread joins before it reads
// the result or returns.
struct ThreadJob {
  const AssetTable* assets;
  std::optional<Result<AppContext>> result;
};

}  // namespace

// Stops at the first part that fails and passes its message on, so a context that is returned has
// all its parts.
Result<AppContext> build_app_context(const AssetTable& assets) {
  if (find_asset_entry(assets, contract::PAGE_PATH) == nullptr) {
    return fail("the embedded front end has no " + std::string(contract::PAGE_PATH));
  }
  Result<std::vector<CommandGrant>> grants =
      resolve_capability(builtin_permission_groups(), app_capability());
  if (!grants) return Failure{grants.message()};
  Result<std::string> page_api = page_api_script();
  if (!page_api) return Failure{page_api.message()};
  Result<std::string> dialog_api = dialog_api_script();
  if (!dialog_api) return Failure{dialog_api.message()};

  AppContext ctx;
  ctx.product_name = PRODUCT_NAME;
  ctx.version = APP_VERSION;
  ctx.identifier = "app.vellix.desktop";
  ctx.package_name = "vlx-desktop";
  ctx.description = std::string(PRODUCT_NAME) + " — on-device PDF to Markdown converter";
  ctx.frontend_dist = "../../app/dist";
  ctx.global_page_api = true;
  ctx.bundle_icons = {"icons/icon.icns"};
  ctx.page_api_scripts = {std::move(page_api).value(), std::move(dialog_api).value()};
  ctx.icon = draw_icon();
  ctx.assets = &assets;
  ctx.grants = std::move(grants).value();
  return ctx;
}

AppContext build_app_context_or_exit(const AssetTable& assets) {
  ThreadJob job{&assets, std::nullopt};
  pthread_attr_t attr;
  pthread_t thread;
  // Each step runs only if the one before succeeded, so the thread never starts with a stack of
  // another size.
  const bool started = pthread_attr_init(&attr) == 0 &&
                       pthread_attr_setstacksize(&attr, CONTEXT_THREAD_STACK_BYTES) == 0 &&
                       pthread_create(
                           &thread, &attr,
                           [](void* arg) -> void* {
                             auto* j = static_cast<ThreadJob*>(arg);
                             j->result.emplace(build_app_context(*j->assets));
                             return nullptr;
                           },
                           &job) == 0;
  pthread_attr_destroy(&attr);
  if (!started) {
    std::fputs("unable to create thread with 8MiB stack\n", stderr);
    std::abort();
  }
  // The join must come before the result is read: until then the other thread may still be writing
  // it.
  pthread_join(thread, nullptr);
  if (!job.result->ok()) {
    std::fprintf(stderr, "failed to build the application context: %s\n", job.result->message().c_str());
    std::exit(CONTEXT_BUILD_FAILURE_STATUS);
  }
  return std::move(*job.result).value();
}

// Refuses with a message naming the first rule that fails: no grant for the command, then the
// window, then the page's origin. The first grant with a matching name decides, even if a later
// one lists other windows.
Result<void> check_permission(const AppContext& ctx, std::string_view command, std::string_view window_label,
                              bool local_page) {
  const std::string refused = "command " + std::string(command) + " not allowed";
  const auto grant = std::find_if(ctx.grants.begin(), ctx.grants.end(), [&](const CommandGrant& g) {
    // Compares against "group:command" without building the string. The length test comes first
    // and keeps the index of the colon in range: group "ab" and command "cd" need 5 characters,
    // with the colon at index 2.
    return command.size() == g.group.size() + 1 + g.command.size() &&
           command.substr(0, g.group.size()) == g.group && command[g.group.size()] == ':' &&
           command.substr(g.group.size() + 1) == g.command;
  });
  if (grant == ctx.grants.end()) return fail(refused + ": no permission grants it");
  const bool window_ok = std::any_of(grant->windows.begin(), grant->windows.end(),
                                     [&](const std::string& p) { return matches_pattern(p, window_label); });
  if (!window_ok) return fail(refused + " on window " + std::string(window_label));
  if (grant->local_only && !local_page) return fail(refused + " for a page outside the app");
  return {};
}

std::optional<Result<nlohmann::json>> invoke_builtin(const AppContext& ctx, std::string_view command,
                                                     const nlohmann::json& /*args*/,
                                                     std::string_view window_label, bool local_page) {
  // An empty optional tells the caller that the command is not a built-in one; a failure inside it
  // means a built-in command was refused.
  if (!is_builtin_command(command)) return std::nullopt;
  if (Result<void> allowed = check_permission(ctx, command, window_label, local_page); !allowed) {
    return Result<nlohmann::json>(Failure{allowed.message()});
  }
  // Comes after the permission check, so a command without a grant is reported as not allowed, not
  // as unavailable.
  if (!offered_by_host(command)) {
    return Result<nlohmann::json>(fail("command " + std::string(command) + " is not available"));
  }
  // Listening needs nothing of the host: events are delivered to the page's own table.
  return Result<nlohmann::json>(nlohmann::json(nullptr));
}

}  // namespace vlx::context
