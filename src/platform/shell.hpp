#pragma once
// The desktop web-view window shell: one GtkApplication with web-view windows, custom schemes,
// the invoke bridge, host-to-page events, window drops, the menu bar and the open dialog.
// This header is toolkit-free so that the host's logic can include it without GTK or WebKit.
#include <nlohmann/json.hpp>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace vlx::platform {

using Header = std::pair<std::string, std::string>;

struct HttpResponse {
  int status = 200;
  // Sent as the response's content type and, when the headers lack one, as a header too:
  // streaming WebAssembly compilation reads the header map.
  std::string content_type;
  std::vector<Header> headers;
  std::string body;
};

struct SchemeRequest {
  std::string method;  // as the web view gives it, e.g. "GET", "OPTIONS"
  std::string uri;
  std::string path;    // the URI's path, not percent-decoded
  std::string origin;  // the Origin header, empty when absent
};

// Answers one scheme request exactly once. May be moved to and used from any thread; the answer
// is handed to the web view on the main thread. Dropping it unanswered answers 500.
class SchemeResponder {
 public:
  struct State;
  explicit SchemeResponder(std::shared_ptr<State> s);
  SchemeResponder(SchemeResponder&&) noexcept;
  SchemeResponder& operator=(SchemeResponder&&) noexcept;
  SchemeResponder(const SchemeResponder&) = delete;
  SchemeResponder& operator=(const SchemeResponder&) = delete;
  ~SchemeResponder();
  void respond(HttpResponse response);

 private:
  std::shared_ptr<State> state_;
};

using SchemeHandler = std::function<void(const SchemeRequest&, SchemeResponder)>;

// One call of the page's invoke bridge.
struct Invocation {
  std::string command;
  nlohmann::json args = nlohmann::json::object();
  std::string window_label;
  // True when the calling web view shows a page of the app's own origin.
  bool local_page = false;
};

// Answers one invocation exactly once, from any thread. Dropping it unanswered rejects the call.
class InvokeResponder {
 public:
  struct State;
  explicit InvokeResponder(std::shared_ptr<State> s);
  InvokeResponder(InvokeResponder&&) noexcept;
  InvokeResponder& operator=(InvokeResponder&&) noexcept;
  InvokeResponder(const InvokeResponder&) = delete;
  InvokeResponder& operator=(const InvokeResponder&) = delete;
  ~InvokeResponder();
  // json_text is the answer as JSON text, kept as written (key order included).
  void ok(std::string json_text);
  // The page's promise rejects with this text.
  void error(std::string message);

 private:
  std::shared_ptr<State> state_;
};

using InvokeHandler = std::function<void(const Invocation&, InvokeResponder)>;

struct WindowSpec {
  std::string label;
  std::string title;
  std::string url;
  int width = 800;
  int height = 600;
  int min_width = 0;
  int min_height = 0;
  // Run in this order at document start, in the top frame, on pages of the app's origin only.
  std::vector<std::string> init_scripts;
  // The window's icon as 8-bit RGBA rows, top first; the toolkit's own when left empty.
  int icon_width = 0;
  int icon_height = 0;
  std::vector<std::uint8_t> icon_rgba;
};

// A top-level window holding exactly one web view. Owned by the App; a pointer to it is valid on
// the main thread until the window is closed.
class Window {
 public:
  virtual ~Window() = default;
  virtual const std::string& label() const = 0;
  virtual void show() = 0;
  virtual void focus() = 0;
  virtual void reload() = 0;
  virtual void set_theme(bool dark) = 0;
  virtual std::string uri() const = 0;
  virtual void emit(std::string_view event, const nlohmann::json& payload) = 0;
};

struct MenuItem {
  std::string id;  // becomes the action name, "_" written as "-"
  std::string text;
  std::string accelerator;  // "CmdOrCtrl+R" style; empty for none
};

struct Submenu {
  std::string title;
  std::vector<MenuItem> items;
};

// Run events handed to the run-event callback.
struct OpenUrlsEvent {
  std::vector<std::string> urls;
};
struct ReopenEvent {};
using RunEvent = std::variant<OpenUrlsEvent, ReopenEvent>;

class App;
// Called once on the main thread when the event loop is ready; returns an error text to stop
// (run() then hands that text back instead of a status).
using SetupHook = std::function<std::optional<std::string>(App&)>;
using RunEventCallback = std::function<void(App&, const RunEvent&)>;
using MenuListener = std::function<void(App&, const std::string& item_id)>;
using DropListener = std::function<void(App&, const std::vector<std::string>& paths)>;
// Builds the script that delivers an event to the page's listener table.
using EmitScript = std::function<std::string(std::string_view event, const nlohmann::json& payload)>;
// The embedded file store: the response for a request to the app's origin.
using AssetServer = std::function<HttpResponse(const SchemeRequest&)>;
// The picked file's path, nothing when the user cancelled or the file is not local.
using PickCallback = std::function<void(std::optional<std::string> path)>;

class App {
 public:
  virtual ~App() = default;
  virtual std::optional<std::string> set_menu_bar(const std::vector<Submenu>& extra_menus) = 0;
  virtual void on_menu_event(MenuListener listener) = 0;
  // Returns the error text when the window cannot be made.
  virtual std::optional<std::string> create_window(const WindowSpec& spec) = 0;
  virtual Window* window(std::string_view label) = 0;
  // The open dialog for one file, over the window of that label when it exists.
  virtual void pick_file(std::string_view parent_label, std::string filter_name, std::string extension,
                         PickCallback done) = 0;
};

// Collects everything the application needs before its event loop starts.
class AppBuilder {
 public:
  AppBuilder();
  ~AppBuilder();
  AppBuilder(const AppBuilder&) = delete;
  AppBuilder& operator=(const AppBuilder&) = delete;

  AppBuilder& application_id(std::string id);
  // The name the desktop shows for the app (About box, task switcher).
  AppBuilder& application_name(std::string name);
  AppBuilder& serve_app_scheme(AssetServer server);
  AppBuilder& register_scheme(std::string scheme, SchemeHandler handler);
  AppBuilder& invoke_handler(InvokeHandler handler);
  AppBuilder& emit_script(EmitScript builder);
  AppBuilder& setup(SetupHook hook);
  AppBuilder& on_drop(DropListener listener);

  // Creates the application; the error text when the toolkit refuses.
  struct Built;
  std::variant<std::unique_ptr<Built>, std::string> build();

  struct Config;

 private:
  std::unique_ptr<Config> config_;
};

struct AppBuilder::Built {
  virtual ~Built() = default;
  // Runs the event loop; returns the process's exit status when the application quits, or the
  // setup hook's error text when the hook stopped it.
  virtual std::variant<int, std::string> run(int argc, char** argv, RunEventCallback on_run_event) = 0;
};

// Runs fn on the main thread: at once when called there, else from an idle callback.
void run_on_main(std::function<void()> fn);

// Starts the desktop's default handler for a URL, the URL given as one argument, never through
// a shell. Does not wait; failures are ignored.
void open_with_system(const std::string& url);

// Whether the file's data is absent from this machine (a cloud placeholder). Linux has no such
// flag: always false. Tests force the answer through the commands' DesktopShell instead.
bool is_cloud_placeholder(const std::string& path);

}  // namespace vlx::platform
