/*
 * Wires the platform shell to the bridge and the app context and runs the app. host_main fills one
 * static state, registers callbacks that read it, then builds and runs; the setup hook creates the
 * menu and window during that run. Page calls go to the host's page commands first and to the
 * shell's built-in ones second, while files arrive through two schemes, one for the app's own
 * assets and one for granted files. Errors travel as text: to the page as a rejected call, or to
 * stderr with exit code 1.
 */
#include "main/host.hpp"

#include <cstdio>
#include <memory>
#include <thread>
#include <utility>

#include "bridge/automation.hpp"
#include "bridge/commands.hpp"
#include "bridge/file_grants.hpp"
#include "bridge/file_scheme.hpp"
#include "bridge/pending_opens.hpp"
#include "context/app_context.hpp"
#include "context/page_scripts.hpp"
#include "contract/page_bridge.hpp"
#include "platform/shell.hpp"

namespace vlx::host {
namespace {

using nlohmann::json;

constexpr std::string_view MAIN_WINDOW = context::MAIN_WINDOW_LABEL;
// Ties the menu item made in setup_app to its handler; both must use the same id.
constexpr std::string_view RESET_CONVERTER_ID = "reset_converter";

// What the wiring shares between the shell's callbacks. Lives until the process ends.
struct HostState {
  std::shared_ptr<bridge::DesktopFileGrants> grants;
  std::shared_ptr<bridge::PendingOpens> pending;
  std::shared_ptr<bridge::DroppedPaths> drops;
  context::AppContext context;
  platform::App* app = nullptr;  // set by the setup hook
};

platform::Window* main_window(platform::App& app) { return app.window(MAIN_WINDOW); }

// Lets the page commands act on the shell. It is made before the app exists, so it keeps the state
// and looks up the app at each call instead of storing it.
class ShellForCommands final : public bridge::DesktopShell {
 public:
  explicit ShellForCommands(HostState& state) : state_(state) {}

  void set_main_window_theme(bool dark) override {
    // With no window the theme change is dropped silently, as the method has no way to report it;
    // reload_window below answers with an error instead.
    if (platform::Window* w = window(MAIN_WINDOW)) w->set_theme(dark);
  }
  context::Result<void> reload_window(const std::string& label) override {
    platform::Window* w = window(label);
    if (!w) return context::fail("window `" + label + "` not found");
    w->reload();
    return {};
  }
  void open_with_system(const std::string& url) override { platform::open_with_system(url); }
  void pick_pdf_file(bridge::PickDone done) override {
    if (!state_.app) return;  // dropping done answers "closed unexpectedly"
    state_.app->pick_file(MAIN_WINDOW, "PDF", "pdf", std::move(done));
  }
  bool is_cloud_placeholder(const std::string& path) override { return platform::is_cloud_placeholder(path); }

 private:
  // Null until the setup hook has set the app, so callers must test the result.
  platform::Window* window(std::string_view label) {
    return state_.app ? state_.app->window(label) : nullptr;
  }
  HostState& state_;
};

// Borrows the window and must not outlive it; on_run_event makes one for a single event.
class WindowAsOpenTarget final : public bridge::OpenTarget {
 public:
  explicit WindowAsOpenTarget(platform::Window& w) : w_(w) {}
  void show() override { w_.show(); }
  void focus() override { w_.focus(); }
  void emit_open_request() override { w_.emit(contract::OPEN_REQUEST_EVENT, nullptr); }

 private:
  platform::Window& w_;
};

class SchemeAsFileResponder final : public bridge::FileResponder {
 public:
  explicit SchemeAsFileResponder(platform::SchemeResponder r) : r_(std::move(r)) {}
  void respond(bridge::FileResponse response) override {
    // The headers are moved first, so the loop has to read them from out, not from response. The
    // content type is copied into its own field and also stays among the headers; the name must
    // match in this exact case, and without such a header the field stays empty.
    platform::HttpResponse out{response.status, {}, std::move(response.headers), std::move(response.body)};
    for (const auto& [name, value] : out.headers)
      if (name == "Content-Type") out.content_type = value;
    r_.respond(std::move(out));
  }

 private:
  platform::SchemeResponder r_;
};

// The flag's statement ends in a semicolon, so the automation part can be appended directly.
std::string page_init_script() {
  std::string script = "window." + std::string(contract::DESKTOP_GLOBAL) + "=true;";
  if (bridge::e2e_enabled()) script += bridge::e2e_init_script_part();
  return script;
}

void handle_menu_event(platform::App& app, const std::string& item_id) {
  if (item_id != RESET_CONVERTER_ID) return;
  if (platform::Window* w = main_window(app)) w->reload();
}

// Runs once the app exists. Returns an error text, or nothing when the window was created.
std::optional<std::string> setup_app(HostState& state, platform::App& app) {
  // Set before the menu and the window, so that callbacks they lead to already find the app.
  state.app = &app;
  platform::Submenu tools{"Tools", {{std::string(RESET_CONVERTER_ID), "Reset Converter", "CmdOrCtrl+R"}}};
  // A menu that fails ends the setup before any window is created.
  if (auto error = app.set_menu_bar({tools})) return error;
  app.on_menu_event(handle_menu_event);

  platform::WindowSpec spec;
  spec.label = MAIN_WINDOW;
  spec.title = context::PRODUCT_NAME;
  spec.url = std::string(contract::APP_ORIGIN) + std::string(contract::PAGE_PATH);
  spec.width = 1280;
  spec.height = 860;
  spec.min_width = 900;
  spec.min_height = 620;
  // The bridge scripts go first in the list and the desktop flag last.
  spec.init_scripts = state.context.page_api_scripts;
  spec.init_scripts.push_back(page_init_script());
  spec.icon_width = state.context.icon.width;
  spec.icon_height = state.context.icon.height;
  spec.icon_rgba = state.context.icon.rgba;
  return app.create_window(spec);
}

// The window may be missing, and the bridge is then handed a null target. Whatever is not an
// OpenUrlsEvent counts as a reopen, so a new kind of event would need its own branch here.
void on_run_event(HostState& state, platform::App& app, const platform::RunEvent& event) {
  platform::Window* w = main_window(app);
  std::optional<WindowAsOpenTarget> target;
  if (w) target.emplace(*w);
  // Points into the optional above, which keeps the wrapper alive until this function returns.
  bridge::OpenTarget* t = target ? &*target : nullptr;
  if (const auto* open = std::get_if<platform::OpenUrlsEvent>(&event))
    bridge::handle_open_urls(*state.pending, open->urls, t);
  else
    bridge::handle_reopen(t);
}

void handle_invoke(HostState& state, bridge::CommandHost& commands, const platform::Invocation& call,
                   platform::InvokeResponder responder) {
  // Both the page command's callback and the built-in path below may need the responder, so they
  // share it.
  auto shared = std::make_shared<platform::InvokeResponder>(std::move(responder));
  bridge::CommandCall command{call.command, call.args, call.window_label, call.local_page};
  bool handled =
      bridge::handle_page_command(commands, command, [shared](context::Result<std::string> answer) {
        if (answer)
          shared->ok(std::move(answer).value());
        else
          shared->error(answer.message());
      });
  // A handled command is answered through the callback alone; going on would answer it twice. A
  // built-in command with the same name as a page command is therefore not reached.
  if (handled) return;
  // The result has two layers: no result means that no such command exists, while a result holding
  // a failure is the command's own error. The outer layer must be tested before the inner one is
  // read. A success is sent as JSON text.
  auto builtin =
      context::invoke_builtin(state.context, call.command, call.args, call.window_label, call.local_page);
  if (!builtin)
    shared->error("command " + call.command + " not found");
  else if (*builtin)
    shared->ok(builtin->value().dump());
  else
    shared->error(builtin->message());
}

// A path that resolves to no asset gets a plain-text 404.
platform::HttpResponse serve_app_file(const context::AppContext& ctx,
                                      const platform::SchemeRequest& request) {
  auto asset = context::resolve_asset_request(*ctx.assets, request.path);
  if (!asset) return {404, "text/plain; charset=utf-8", {}, "not found"};
  return {200, asset->content_type, {}, std::move(asset->bytes)};
}

}  // namespace

// Returns the process's exit code: 1 when building or setup fails, otherwise what the run returns.
// The order matters: the shared objects come first, then the callbacks, then the context, and the
// build last.
int host_main(const context::AssetTable& assets, int argc, char** argv) {
  // Created before anything else, so files handed over before the window exists are kept.
  static HostState state;
  // These must be filled before the command host and the file scheme below take their copies,
  // which would otherwise be null.
  state.grants = std::make_shared<bridge::DesktopFileGrants>();
  state.pending = std::make_shared<bridge::PendingOpens>();
  state.drops = std::make_shared<bridge::DroppedPaths>();

  platform::AppBuilder builder;

  // Static, like the state, so that the callbacks below can use them without capturing anything.
  static ShellForCommands shell(state);
  static bridge::CommandHost commands{
      state.grants,
      state.pending,
      state.drops,
      &shell,
      &bridge::process_e2e_output(),
      &bridge::process_environment(),
      [](std::function<void()> task) { std::thread(std::move(task)).detach(); }};

  // The handler holds its own share of the grants, and the responder is owned by the adapter it is
  // moved into.
  builder.register_scheme(
      std::string(contract::FILE_SCHEME),
      [grants = state.grants](const platform::SchemeRequest& request, platform::SchemeResponder responder) {
        bridge::FileRequest file_request{request.method, request.uri, request.origin};
        bridge::serve_file_protocol(grants, file_request,
                                    std::make_unique<SchemeAsFileResponder>(std::move(responder)),
                                    platform::run_on_main);
      });
  builder.invoke_handler([](const platform::Invocation& call, platform::InvokeResponder responder) {
    handle_invoke(state, commands, call, std::move(responder));
  });
  builder.setup([](platform::App& app) { return setup_app(state, app); });
  builder.on_drop(
      [](platform::App&, const std::vector<std::string>& paths) { state.drops->remember(paths); });
  builder.emit_script(context::event_dispatch_script);

  // Must come before the identifier and the product name are read below, and before the run, since
  // setup_app and the app scheme's callback read the context.
  state.context = context::build_app_context_or_exit(assets);
  builder.application_id(state.context.identifier).application_name(state.context.product_name);
  builder.serve_app_scheme(
      [](const platform::SchemeRequest& request) { return serve_app_file(state.context, request); });

  // Holds either an error text or the built app, so the error is tested before the app is taken
  // out.
  auto built = builder.build();
  if (auto* error = std::get_if<std::string>(&built)) {
    std::fprintf(stderr, "error while building %s: %s\n", state.context.product_name.c_str(), error->c_str());
    return 1;
  }
  auto& app = std::get<std::unique_ptr<platform::AppBuilder::Built>>(built);
  // Blocks while the app runs; its outcome is again either an error text or an exit code.
  auto outcome = app->run(
      argc, argv, [](platform::App& a, const platform::RunEvent& event) { on_run_event(state, a, event); });
  if (auto* error = std::get_if<std::string>(&outcome)) {
    std::fprintf(stderr, "Failed to setup app: %s\n", error->c_str());
    return 1;
  }
  return std::get<int>(outcome);
}

}  // namespace vlx::host
