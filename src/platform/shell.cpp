/*
 * Runs the application on GTK and WebKitGTK. AppBuilder gathers handlers into a Config, build()
 * moves that Config into a GtkShellApp, and run() connects the application's signals and enters
 * the main loop. Startup registers the URI schemes before it calls the setup hook, so windows
 * created there can load their pages. Windows live in the app's map and reach the Config's
 * handlers through the app. Page messages and requests for the added schemes are answered through
 * responders that accept one answer and deliver it with run_on_main.
 */
#include "platform/shell.hpp"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <unordered_map>

#include "contract/page_bridge.hpp"
#include "platform/gobject_ref.hpp"
#include "platform/rules.hpp"

namespace vlx::platform {
namespace {

using nlohmann::json;

// Missing headers, an absent header and an empty value all give an empty string; callers cannot
// tell them apart.
std::string header_value(SoupMessageHeaders* headers, const char* name) {
  if (!headers) return {};
  const char* v = soup_message_headers_get_one(headers, name);
  return v ? v : "";
}

// HTTP header names ignore case, so a handler's "content-type" counts as "Content-Type".
bool has_header(const HttpResponse& r, std::string_view name) {
  for (const auto& [k, v] : r.headers)
    if (g_ascii_strcasecmp(k.c_str(), std::string(name).c_str()) == 0) return true;
  return false;
}

// Answers a WebKit request without copying the body. The string moves to the heap, the GBytes
// points into it, and the free function deletes it when the last reference to the bytes goes.
void finish_scheme_request(WebKitURISchemeRequest* request, HttpResponse r) {
  // Read before the next line moves the body out and leaves its size unspecified.
  auto size = static_cast<gint64>(r.body.size());
  auto* owned = new std::string(std::move(r.body));
  GBytes* bytes = g_bytes_new_with_free_func(
      owned->data(), owned->size(), [](gpointer p) { delete static_cast<std::string*>(p); }, owned);
  auto stream = GRef<GInputStream>::adopt(g_memory_input_stream_new_from_bytes(bytes));
  // The stream holds its own reference, so the body now lives exactly as long as the stream needs
  // it.
  g_bytes_unref(bytes);

  auto response = GRef<WebKitURISchemeResponse>::adopt(webkit_uri_scheme_response_new(stream.get(), size));
  webkit_uri_scheme_response_set_status(response.get(), static_cast<guint>(r.status), nullptr);
  if (!r.content_type.empty()) {
    webkit_uri_scheme_response_set_content_type(response.get(), r.content_type.c_str());
    // The type is repeated among the headers unless the handler already put one there, which keeps
    // the header from appearing twice.
    if (!has_header(r, "Content-Type")) r.headers.emplace_back("Content-Type", r.content_type);
  }
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  for (const auto& [k, v] : r.headers) soup_message_headers_append(headers, k.c_str(), v.c_str());
  webkit_uri_scheme_response_set_http_headers(response.get(), headers);  // takes the headers over
  webkit_uri_scheme_request_finish_with_response(request, response.get());
}

// Copies what a handler needs into plain strings, so the result stays usable after the WebKit
// request has gone. A request without a method counts as "GET"; a missing address, path or Origin
// header becomes an empty string.
SchemeRequest describe(WebKitURISchemeRequest* request) {
  SchemeRequest out;
  const char* method = webkit_uri_scheme_request_get_http_method(request);
  out.method = method ? method : "GET";
  const char* uri = webkit_uri_scheme_request_get_uri(request);
  out.uri = uri ? uri : "";
  const char* path = webkit_uri_scheme_request_get_path(request);
  out.path = path ? path : "";
  out.origin = header_value(webkit_uri_scheme_request_get_http_headers(request), "Origin");
  return out;
}

}  // namespace

// ---- responders ----

struct SchemeResponder::State {
  // Set by the first answer with an atomic exchange, so a second answer, even from another thread,
  // does nothing.
  std::atomic<bool> answered{false};
  GRef<WebKitURISchemeRequest> request;
};

SchemeResponder::SchemeResponder(std::shared_ptr<State> s) : state_(std::move(s)) {}
SchemeResponder::SchemeResponder(SchemeResponder&&) noexcept = default;
SchemeResponder& SchemeResponder::operator=(SchemeResponder&&) noexcept = default;
// A responder dropped without an answer still finishes the request, here with status 500, so the
// page is not left waiting. A moved-from responder has a null state_ and stays silent, which is
// why passing one along does not trigger this.
SchemeResponder::~SchemeResponder() {
  if (state_ && !state_->answered) respond({500, "text/plain; charset=utf-8", {}, "no response"});
}

void SchemeResponder::respond(HttpResponse response) {
  if (!state_ || state_->answered.exchange(true)) return;
  // The request object moves into the main-thread callback so its last reference drops there.
  run_on_main([request = std::move(state_->request), r = std::move(response)]() mutable {
    finish_scheme_request(request.get(), std::move(r));
  });
}

// What is needed to settle one page message. on_script_message fills it, and whichever of ok() or
// error() comes first takes the reply and the context out and hands them to the main thread.
struct InvokeResponder::State {
  std::atomic<bool> answered{false};
  WebKitScriptMessageReply* reply = nullptr;  // one reference, released on the main thread
  GRef<JSCContext> context;
};

InvokeResponder::InvokeResponder(std::shared_ptr<State> s) : state_(std::move(s)) {}
InvokeResponder::InvokeResponder(InvokeResponder&&) noexcept = default;
InvokeResponder& InvokeResponder::operator=(InvokeResponder&&) noexcept = default;
// Settles the page's pending promise with an error when a handler lets its responder go
// unanswered. As with SchemeResponder, a moved-from object does nothing.
InvokeResponder::~InvokeResponder() {
  if (state_ && !state_->answered) error("the host gave no answer");
}

// Takes JSON text, not a plain string: a text answer must arrive with its quotes, as "\"done\"".
// Parsing waits for the main thread because it needs the page's JavaScript context, and text that
// yields no value is turned into an error reply.
void InvokeResponder::ok(std::string json_text) {
  if (!state_ || state_->answered.exchange(true)) return;
  run_on_main([reply = std::exchange(state_->reply, nullptr), context = std::move(state_->context),
               text = std::move(json_text)] {
    auto v = GRef<JSCValue>::adopt(jsc_value_new_from_json(context.get(), text.c_str()));
    if (v)
      webkit_script_message_reply_return_value(reply, v.get());
    else
      webkit_script_message_reply_return_error_message(reply, "the host's answer is not JSON");
    webkit_script_message_reply_unref(reply);
  });
}

// Shares the answered flag with ok(), so an error sent after a success is dropped, and the other
// way round.
void InvokeResponder::error(std::string message) {
  if (!state_ || state_->answered.exchange(true)) return;
  run_on_main([reply = std::exchange(state_->reply, nullptr), context = std::move(state_->context),
               message = std::move(message)] {
    webkit_script_message_reply_return_error_message(reply, message.c_str());
    webkit_script_message_reply_unref(reply);
  });
}

// ---- builder configuration ----

struct AppBuilder::Config {
  std::string app_id;
  std::string app_name;
  // Returns its response directly, while the handlers in schemes get a responder and may answer
  // later. Left unset, every request for the app's scheme gets a 404.
  AssetServer assets;
  std::vector<std::pair<std::string, SchemeHandler>> schemes;
  InvokeHandler invoke;
  // Builds the script that delivers an event to the page; without it, emit() does nothing.
  EmitScript emit_script;
  // Called once during startup. A string it returns is an error that stops the application and
  // becomes the result of run().
  SetupHook setup;
  DropListener drop;
};

AppBuilder::AppBuilder() : config_(std::make_unique<Config>()) {}
// Defined here, where Config is a complete type, because the unique_ptr must be able to delete it.
AppBuilder::~AppBuilder() = default;
AppBuilder& AppBuilder::application_id(std::string id) {
  config_->app_id = std::move(id);
  return *this;
}
AppBuilder& AppBuilder::application_name(std::string name) {
  config_->app_name = std::move(name);
  return *this;
}
AppBuilder& AppBuilder::serve_app_scheme(AssetServer s) {
  config_->assets = std::move(s);
  return *this;
}
AppBuilder& AppBuilder::register_scheme(std::string scheme, SchemeHandler h) {
  config_->schemes.emplace_back(std::move(scheme), std::move(h));
  return *this;
}
AppBuilder& AppBuilder::invoke_handler(InvokeHandler h) {
  config_->invoke = std::move(h);
  return *this;
}
AppBuilder& AppBuilder::emit_script(EmitScript b) {
  config_->emit_script = std::move(b);
  return *this;
}
AppBuilder& AppBuilder::setup(SetupHook h) {
  config_->setup = std::move(h);
  return *this;
}
AppBuilder& AppBuilder::on_drop(DropListener l) {
  config_->drop = std::move(l);
  return *this;
}

namespace {

class GtkShellApp;

// One entry of a menu as the menu bar is built from it.
struct MenuRow {
  std::string action;  // the action's name, without the "app." prefix
  std::string text;
  std::string accel;      // in the toolkit's form, empty for none
  std::string item_id{};  // the app's item id; empty for the standard items
};

struct MenuSection {
  std::string title;
  std::vector<MenuRow> rows;
};

// One top-level window with a web view and, when a menu is set, a menu bar above it. The object
// lives in the app's window map and ends with its widget: the "destroy" handler erases the map
// entry, which deletes the object. The widget pointers are therefore plain pointers without a
// reference of their own, and the signal handlers get the object itself as user data.
class GtkWebWindow final : public Window {
 public:
  GtkWebWindow(GtkShellApp& app, const WindowSpec& spec);
  ~GtkWebWindow() override = default;

  const std::string& label() const override { return label_; }
  void show() override { gtk_widget_show_all(window_); }
  void focus() override { gtk_window_present(GTK_WINDOW(window_)); }
  void reload() override { webkit_web_view_reload(view_); }
  void set_theme(bool dark) override {
    // The setting is application-wide; it also flips the page's prefers-color-scheme.
    g_object_set(gtk_settings_get_default(), "gtk-application-prefer-dark-theme", dark ? TRUE : FALSE,
                 nullptr);
  }
  // Empty while the view has no address, which is_app_uri refuses, so a message arriving then is
  // not marked as coming from a local page.
  std::string uri() const override {
    const char* u = webkit_web_view_get_uri(view_);
    return u ? u : "";
  }
  void emit(std::string_view event, const json& payload) override;

  GtkWidget* gtk_window() const { return window_; }
  WebKitWebView* view() const { return view_; }

 private:
  static gboolean on_script_message(WebKitUserContentManager*, JSCValue* value,
                                    WebKitScriptMessageReply* reply, gpointer self);
  static gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                                   WebKitPolicyDecisionType type, gpointer self);
  static gboolean on_drag_motion(GtkWidget*, GdkDragContext* ctx, gint, gint, guint time, gpointer self);
  static void on_drag_leave(GtkWidget*, GdkDragContext* ctx, guint time, gpointer self);
  static gboolean on_drag_drop(GtkWidget*, GdkDragContext* ctx, gint, gint, guint time, gpointer self);
  static void on_drag_data_received(GtkWidget*, GdkDragContext* ctx, gint, gint, GtkSelectionData* data,
                                    guint, guint time, gpointer self);
  bool is_file_drag(GtkWidget* widget, GdkDragContext* ctx) const;

  GtkShellApp& app_;
  std::string label_;
  GtkWidget* window_ = nullptr;
  WebKitWebView* view_ = nullptr;
  GRef<WebKitUserContentManager> content_;
  // True from the first motion of a file drag until its leave or drop. It limits the page to one
  // enter event per visit, since GTK reports motion many times.
  bool drag_inside_ = false;
  // Set when a drop asks for its data, and cleared when the data arrives. Data that arrives while
  // it is false was requested by WebKit and is left to it.
  bool drop_pending_ = false;
};

// Serves both as the App that hooks and listeners receive and as the Built that build() returns.
// Signals, actions and schemes hold a raw pointer to it, so it must stay alive and in place while
// the loop runs. The constructor takes over the caller's reference to the GtkApplication.
class GtkShellApp final : public App, public AppBuilder::Built {
 public:
  explicit GtkShellApp(std::unique_ptr<AppBuilder::Config> config, GtkApplication* app)
      : config_(std::move(config)), app_(GRef<GtkApplication>::adopt(app)) {}

  std::variant<int, std::string> run(int argc, char** argv, RunEventCallback on_run_event) override;

  std::optional<std::string> set_menu_bar(const std::vector<Submenu>& extra) override;
  void on_menu_event(MenuListener listener) override { menu_listener_ = std::move(listener); }
  std::optional<std::string> create_window(const WindowSpec& spec) override;
  Window* window(std::string_view label) override {
    auto it = windows_.find(std::string(label));
    return it == windows_.end() ? nullptr : it->second.get();
  }
  void pick_file(std::string_view parent_label, std::string filter_name, std::string extension,
                 PickCallback done) override;

  const AppBuilder::Config& config() const { return *config_; }
  GtkApplication* gtk_app() const { return app_.get(); }
  WebKitWebView* active_view() const;

 private:
  static void on_startup(GApplication*, gpointer self);
  static void on_activate(GApplication*, gpointer self);
  static void on_open(GApplication*, GFile** files, gint n, const gchar*, gpointer self);
  void register_schemes();
  void add_action(const std::string& name, std::function<void()> fn);
  void register_standard_actions();
  void append_menu(GMenu* bar, const MenuSection& section);

  std::unique_ptr<AppBuilder::Config> config_;
  GRef<GtkApplication> app_;
  RunEventCallback on_run_event_;
  MenuListener menu_listener_;
  std::unordered_map<std::string, std::unique_ptr<GtkWebWindow>> windows_;
  // Set only by a failed setup hook. While it holds a value, activate and open events are not
  // passed on, and run() returns it in place of the exit status.
  std::optional<std::string> setup_error_;
  bool standard_actions_registered_ = false;
  std::vector<std::string> item_actions_;  // the actions of the app's own menu items
  GRef<GMenu> menubar_;
  friend class GtkWebWindow;
  // Erasing the entry deletes the window object, so a caller must not use that window afterwards.
  void forget_window(const std::string& label) { windows_.erase(label); }
};

// ---- window ----

GtkWebWindow::GtkWebWindow(GtkShellApp& app, const WindowSpec& spec) : app_(app), label_(spec.label) {
  content_ = GRef<WebKitUserContentManager>::adopt(webkit_user_content_manager_new());
  // Every page of the app's scheme, whatever its host.
  static const std::string app_pattern = std::string(contract::APP_SCHEME) + "://*/*";
  const gchar* const app_pages[] = {app_pattern.c_str(), nullptr};
  // The scripts run in the top frame only, before the page's own scripts, and only on addresses
  // that match the app's scheme. They must be added before the page is loaded, at the end of this
  // constructor.
  for (const auto& source : spec.init_scripts) {
    WebKitUserScript* script =
        webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, app_pages, nullptr);
    webkit_user_content_manager_add_script(content_.get(), script);
    webkit_user_script_unref(script);
  }
  const std::string handler(contract::MESSAGE_HANDLER);
  webkit_user_content_manager_register_script_message_handler_with_reply(content_.get(), handler.c_str(),
                                                                         nullptr);
  // The handler's name is the signal's detail, so messages sent to other handler names do not
  // arrive here.
  g_signal_connect(content_.get(), ("script-message-with-reply-received::" + handler).c_str(),
                   G_CALLBACK(on_script_message), this);

  // Both properties can be given only at construction, so the content manager has to exist first.
  // The context must be the default one, because register_schemes and the download handler are
  // attached to that.
  view_ = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "user-content-manager", content_.get(),
                                       "web-context", webkit_web_context_get_default(), nullptr));
  g_signal_connect(view_, "decide-policy", G_CALLBACK(on_decide_policy), this);
  // Connected before WebKit's own class handlers run, so window drops never reach the page as a
  // navigation to the file.
  g_signal_connect(view_, "drag-motion", G_CALLBACK(on_drag_motion), this);
  g_signal_connect(view_, "drag-leave", G_CALLBACK(on_drag_leave), this);
  g_signal_connect(view_, "drag-drop", G_CALLBACK(on_drag_drop), this);
  g_signal_connect(view_, "drag-data-received", G_CALLBACK(on_drag_data_received), this);

  window_ = gtk_application_window_new(app.gtk_app());
  // GTK would otherwise show the application's menu bar itself, in addition to the one packed into
  // the box below.
  gtk_application_window_set_show_menubar(GTK_APPLICATION_WINDOW(window_), FALSE);
  gtk_window_set_title(GTK_WINDOW(window_), spec.title.c_str());
  // Computed in size_t because the product could overflow an int. The pixbuf reads four bytes for
  // each pixel, so an icon is used only when its buffer has exactly that length: 32 by 32 needs
  // 4096 bytes.
  const auto icon_bytes =
      static_cast<std::size_t>(spec.icon_width) * static_cast<std::size_t>(spec.icon_height) * 4;
  if (spec.icon_width > 0 && spec.icon_height > 0 && spec.icon_rgba.size() == icon_bytes) {
    // g_bytes_new copies the pixels, so the icon does not depend on spec after this constructor
    // returns.
    GBytes* pixels = g_bytes_new(spec.icon_rgba.data(), spec.icon_rgba.size());
    auto icon = GRef<GdkPixbuf>::adopt(gdk_pixbuf_new_from_bytes(
        pixels, GDK_COLORSPACE_RGB, TRUE, 8, spec.icon_width, spec.icon_height, spec.icon_width * 4));
    g_bytes_unref(pixels);
    gtk_window_set_icon(GTK_WINDOW(window_), icon.get());
  }

  // The menu bar sits in the window's own box so the web view alone gets the requested inner size.
  GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
  GtkWidget* bar = nullptr;
  // The bar is bound to the model that is current now. set_menu_bar therefore has to come before
  // create_window for the window to show that menu.
  if (GMenuModel* model = gtk_application_get_menubar(app.gtk_app())) {
    bar = gtk_menu_bar_new_from_model(model);
    gtk_box_pack_start(GTK_BOX(box), bar, FALSE, FALSE, 0);
  }
  // The minimum applies to the view, not the window, so the menu bar's height comes on top of it.
  gtk_widget_set_size_request(GTK_WIDGET(view_), spec.min_width, spec.min_height);
  gtk_box_pack_start(GTK_BOX(box), GTK_WIDGET(view_), TRUE, TRUE, 0);
  gtk_container_add(GTK_CONTAINER(window_), box);
  // Measured once the bar sits in the window and has its style.
  int menubar_height = 0;
  if (bar) {
    gtk_widget_show_all(box);
    gtk_widget_get_preferred_height(bar, nullptr, &menubar_height);
  }
  // The height in spec is meant for the page alone: with 800 requested and a bar of 30, the window
  // opens at 830.
  gtk_window_set_default_size(GTK_WINDOW(window_), spec.width, spec.height + menubar_height);

  g_signal_connect(window_, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer self) {
                     auto* w = static_cast<GtkWebWindow*>(self);
                     w->app_.forget_window(w->label_);  // deletes w
                   }),
                   this);
  // Loading starts last, when the scripts, the message handler and the policy and drag signals are
  // all in place for the first page.
  webkit_web_view_load_uri(view_, spec.url.c_str());
  gtk_widget_show_all(window_);
  gtk_widget_grab_focus(GTK_WIDGET(view_));
}

// Sends an event to the page by running a script in it. No callback is given, so the call does not
// wait, and a script that fails in the page goes unnoticed here.
void GtkWebWindow::emit(std::string_view event, const json& payload) {
  const auto& build = app_.config().emit_script;
  if (!build) return;
  std::string script = build(event, payload);
  webkit_web_view_evaluate_javascript(view_, script.c_str(), static_cast<gssize>(script.size()), nullptr,
                                      nullptr, nullptr, nullptr, nullptr);
}

// Turns one page message into an Invocation for the invoke handler. The message must be an object
// with a string "cmd"; "args" is optional, and null counts as absent. TRUE is returned on each
// path because the responder gives the reply, at once or later.
gboolean GtkWebWindow::on_script_message(WebKitUserContentManager*, JSCValue* value,
                                         WebKitScriptMessageReply* reply, gpointer self_ptr) {
  auto* self = static_cast<GtkWebWindow*>(self_ptr);
  auto state = std::make_shared<InvokeResponder::State>();
  // WebKit's reply is only borrowed during this callback, so a reference is taken for a handler
  // that answers after it returns.
  state->reply = webkit_script_message_reply_ref(reply);
  state->context = GRef<JSCContext>::retain(jsc_value_get_context(value));
  InvokeResponder responder(state);

  Invocation call;
  call.window_label = self->label_;
  // Judged by the view's own address at this moment, not by anything the message says.
  call.local_page = is_app_uri(self->uri());
  GStr text(jsc_value_to_json(value, 0));
  // With false as the last argument, broken JSON gives a discarded value instead of an exception,
  // which must not pass through GLib's C code. Such a value is not an object, so the next check
  // rejects it together with a missing text.
  json message = text ? json::parse(text.get(), nullptr, false) : json();
  if (!message.is_object() || !message.contains("cmd") || !message["cmd"].is_string()) {
    responder.error("invalid invoke message");
    return TRUE;
  }
  call.command = message["cmd"].get<std::string>();
  if (message.contains("args") && !message["args"].is_null()) call.args = message["args"];
  const auto& handler = self->app_.config().invoke;
  if (!handler) {
    responder.error("command " + call.command + " not found");
    return TRUE;
  }
  // The responder belongs to the handler from here on. If the handler drops it, its destructor
  // still sends an error.
  handler(call, std::move(responder));
  return TRUE;
}

// TRUE tells WebKit the decision has been made here, and FALSE leaves it to WebKit's default. New
// windows are refused whatever their address, and navigations are refused unless allows_navigation
// accepts them.
gboolean GtkWebWindow::on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                                        WebKitPolicyDecisionType type, gpointer) {
  if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
    // The app has one window; links meant for the browser go through open_external.
    webkit_policy_decision_ignore(decision);
    return TRUE;
  }
  // Decisions about responses are not judged here; WebKit's default handling applies.
  if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) return FALSE;
  WebKitNavigationAction* action =
      webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  // A missing address becomes an empty one, which the rule refuses.
  if (!allows_navigation(uri ? uri : "")) {
    webkit_policy_decision_ignore(decision);
    return TRUE;
  }
  return FALSE;
}

// Looks only at the types the drag offers, since the data itself is not available before the drop.
// A web link from another program may offer a URI list too and count as a file drag;
// on_drag_data_received later drops entries that are not files.
bool GtkWebWindow::is_file_drag(GtkWidget*, GdkDragContext* ctx) const {
  // Drags that start inside the page (selected text, images) stay WebKit's.
  if (gtk_drag_get_source_widget(ctx) != nullptr) return false;
  GdkAtom uri_list = gdk_atom_intern_static_string("text/uri-list");
  for (GList* t = gdk_drag_context_list_targets(ctx); t; t = t->next)
    if (GDK_POINTER_TO_ATOM(t->data) == uri_list) return true;
  return false;
}

gboolean GtkWebWindow::on_drag_motion(GtkWidget* widget, GdkDragContext* ctx, gint, gint, guint time,
                                      gpointer self_ptr) {
  auto* self = static_cast<GtkWebWindow*>(self_ptr);
  if (!self->is_file_drag(widget, ctx)) return FALSE;
  if (!self->drag_inside_) {
    self->drag_inside_ = true;
    // The list is empty because GTK hands over the file names only after the drop.
    self->emit(contract::DRAG_ENTER_EVENT, json{{"paths", json::array()}});
  }
  // The status tells the source that a copy would be accepted. Returning TRUE marks this as a drop
  // target and keeps WebKit's own motion handler from running.
  gdk_drag_status(ctx, GDK_ACTION_COPY, time);
  return TRUE;
}

void GtkWebWindow::on_drag_leave(GtkWidget* widget, GdkDragContext* ctx, guint, gpointer self_ptr) {
  auto* self = static_cast<GtkWebWindow*>(self_ptr);
  if (!self->is_file_drag(widget, ctx)) return;
  // WebKit's handler saw no motion for this drag, so it is not given the leave either.
  g_signal_stop_emission_by_name(widget, "drag-leave");
  // GTK sends a leave right before a drop too; the page treats both alike.
  if (self->drag_inside_) {
    self->drag_inside_ = false;
    self->emit(contract::DRAG_LEAVE_EVENT, nullptr);
  }
}

gboolean GtkWebWindow::on_drag_drop(GtkWidget* widget, GdkDragContext* ctx, gint, gint, guint time,
                                    gpointer self_ptr) {
  auto* self = static_cast<GtkWebWindow*>(self_ptr);
  if (!self->is_file_drag(widget, ctx)) return FALSE;
  // Set before the request, so the reply is recognised as this drop's data whenever it arrives in
  // on_drag_data_received.
  self->drop_pending_ = true;
  gtk_drag_get_data(widget, ctx, gdk_atom_intern_static_string("text/uri-list"), time);
  return TRUE;
}

// Completes the drop that on_drag_drop began: it reads the URI list, reports to the source,
// informs the host's listener and then the page. Data for other drags passes through untouched.
void GtkWebWindow::on_drag_data_received(GtkWidget* widget, GdkDragContext* ctx, gint, gint,
                                         GtkSelectionData* data, guint, guint time, gpointer self_ptr) {
  auto* self = static_cast<GtkWebWindow*>(self_ptr);
  if (!self->drop_pending_) return;
  self->drop_pending_ = false;
  self->drag_inside_ = false;
  g_signal_stop_emission_by_name(widget, "drag-data-received");

  std::vector<std::string> paths;
  if (gchar** uris = gtk_selection_data_get_uris(data)) {
    for (gchar** u = uris; *u; ++u) {
      GStr path(g_filename_from_uri(*u, nullptr, nullptr));
      if (path) paths.emplace_back(path.get());
    }
    g_strfreev(uris);
  }
  // TRUE reports success and FALSE asks the source not to delete its files. This is sent even when
  // no path was usable, because the drag stays open until it is finished.
  gtk_drag_finish(ctx, TRUE, FALSE, time);
  // The host's listener runs before the page's event, so it already knows the paths when the page
  // reacts to them.
  if (const auto& listener = self->app_.config().drop) listener(self->app_, paths);
  json list = json::array();
  for (const auto& p : paths) list.push_back(p);
  self->emit(contract::DRAG_DROP_EVENT, json{{"paths", list}});
}

// ---- application ----

WebKitWebView* GtkShellApp::active_view() const {
  // May be null, or a window that is not in the map, such as the about dialog. The search then
  // finds nothing, and the editing actions do nothing.
  GtkWindow* active = gtk_application_get_active_window(app_.get());
  for (const auto& [label, w] : windows_)
    if (GTK_WINDOW(w->gtk_window()) == active) return w->view();
  return nullptr;
}

// Adds an application-wide action that takes no parameter and calls fn when activated. fn is moved
// to the heap because the C signal can carry only a pointer.
void GtkShellApp::add_action(const std::string& name, std::function<void()> fn) {
  GSimpleAction* action = g_simple_action_new(name.c_str(), nullptr);
  // The action owns its callback, so replacing or removing the action frees it.
  g_signal_connect_data(
      action, "activate",
      G_CALLBACK(+[](GSimpleAction*, GVariant*, gpointer f) { (*static_cast<std::function<void()>*>(f))(); }),
      new std::function<void()>(std::move(fn)),
      +[](gpointer f, GClosure*) { delete static_cast<std::function<void()>*>(f); }, GConnectFlags{});
  g_action_map_add_action(G_ACTION_MAP(app_.get()), G_ACTION(action));  // replaces one of that name
  g_object_unref(action);
}

// These actions are added once and outlive later set_menu_bar calls, which replace only the
// actions of the app's own items.
void GtkShellApp::register_standard_actions() {
  if (standard_actions_registered_) return;
  standard_actions_registered_ = true;
  // The view is looked up when the action fires, so the command goes to the window active at that
  // time. Only the command's pointer is captured, which is enough because WebKit's command names
  // are string literals.
  auto editing = [this](const char* command) {
    return [this, command] {
      if (WebKitWebView* v = active_view()) webkit_web_view_execute_editing_command(v, command);
    };
  };
  auto on_active = [this](void (*op)(GtkWindow*)) {
    return [this, op] {
      if (GtkWindow* w = gtk_application_get_active_window(app_.get())) op(w);
    };
  };
  add_action("quit", [this] { g_application_quit(G_APPLICATION(app_.get())); });
  add_action("close-window", on_active(gtk_window_close));
  add_action("about", [this] {
    gtk_show_about_dialog(gtk_application_get_active_window(app_.get()), "program-name",
                          g_get_application_name(), nullptr);
  });
  add_action("undo", editing(WEBKIT_EDITING_COMMAND_UNDO));
  add_action("redo", editing(WEBKIT_EDITING_COMMAND_REDO));
  add_action("cut", editing(WEBKIT_EDITING_COMMAND_CUT));
  add_action("copy", editing(WEBKIT_EDITING_COMMAND_COPY));
  add_action("paste", editing(WEBKIT_EDITING_COMMAND_PASTE));
  add_action("select-all", editing(WEBKIT_EDITING_COMMAND_SELECT_ALL));
  add_action("fullscreen", on_active(+[](GtkWindow* w) {
               GdkWindow* g = gtk_widget_get_window(GTK_WIDGET(w));
               // The GdkWindow is null until the window is realised; the toggle then takes the
               // branch that goes full screen.
               if (g && (gdk_window_get_state(g) & GDK_WINDOW_STATE_FULLSCREEN))
                 gtk_window_unfullscreen(w);
               else
                 gtk_window_fullscreen(w);
             }));
  add_action("minimize", on_active(gtk_window_iconify));
  add_action("zoom", on_active(+[](GtkWindow* w) {
               if (gtk_window_is_maximized(w))
                 gtk_window_unmaximize(w);
               else
                 gtk_window_maximize(w);
             }));
}

// Each action name must match one added in register_standard_actions, since a menu item whose
// action does not exist is shown disabled. An empty third value means the item gets no key.
const std::vector<MenuSection>& standard_menus() {
  // Editing keys stay with the web view, which handles them natively; the menu only mirrors them.
  static const std::vector<MenuSection> menus = {
      {"File", {{"close-window", "Close Window", "<Primary>w"}, {"quit", "Quit", "<Primary>q"}}},
      {"Edit",
       {{"undo", "Undo", ""},
        {"redo", "Redo", ""},
        {"cut", "Cut", ""},
        {"copy", "Copy", ""},
        {"paste", "Paste", ""},
        {"select-all", "Select All", ""}}},
      {"View", {{"fullscreen", "Toggle Full Screen", "F11"}}},
      {"Window", {{"minimize", "Minimize", "<Primary>m"}, {"zoom", "Zoom", ""}}},
      {"Help", {{"about", "About", ""}}},
  };
  return menus;
}

// Converts the app's menus to rows, or stops at the first item it cannot convert and returns the
// reason. Id "reset_converter" with "CmdOrCtrl+R" gives action "reset-converter" and key
// "<Primary>r", while item_id keeps the original spelling for the listener. Nothing outside the
// function changes.
std::variant<std::vector<MenuSection>, std::string> app_menus(const std::vector<Submenu>& extra) {
  std::vector<MenuSection> sections;
  for (const auto& menu : extra) {
    MenuSection section{menu.title, {}};
    for (const auto& item : menu.items) {
      std::string name = action_name(item.id);
      // Checked after the conversion: underscores have become hyphens by now, but a space or an
      // empty id still fails.
      if (!g_action_name_is_valid(name.c_str())) return "invalid menu item id `" + item.id + "`";
      std::string accel;
      if (!item.accelerator.empty()) {
        auto gtk = gtk_accelerator(item.accelerator);
        if (!gtk) return "unsupported accelerator `" + item.accelerator + "`";
        accel = *gtk;
      }
      section.rows.push_back({std::move(name), item.text, std::move(accel), item.id});
    }
    sections.push_back(std::move(section));
  }
  return sections;
}

void GtkShellApp::append_menu(GMenu* bar, const MenuSection& section) {
  auto sub = GRef<GMenu>::adopt(g_menu_new());
  for (const MenuRow& row : section.rows) {
    std::string detailed = "app." + row.action;
    auto item = GRef<GMenuItem>::adopt(g_menu_item_new(row.text.c_str(), detailed.c_str()));
    g_menu_append_item(sub.get(), item.get());
    // Holds the key and a closing null. Passing accels + 1 skips the key and leaves just the null,
    // which is an empty list.
    const gchar* accels[] = {row.accel.c_str(), nullptr};
    // An empty list clears a key a previous menu bar gave the action.
    gtk_application_set_accels_for_action(app_.get(), detailed.c_str(),
                                          row.accel.empty() ? accels + 1 : accels);
  }
  g_menu_append_submenu(bar, section.title.c_str(), G_MENU_MODEL(sub.get()));
}

// Replaces the whole menu bar, standard menus first and the app's after them. Returns an error
// text when an item is refused, and nothing on success.
std::optional<std::string> GtkShellApp::set_menu_bar(const std::vector<Submenu>& extra) {
  // Checked whole before anything changes, so a refused menu leaves the current one in place.
  auto menus = app_menus(extra);
  if (auto* error = std::get_if<std::string>(&menus)) return *error;
  const auto& sections = std::get<std::vector<MenuSection>>(menus);

  register_standard_actions();
  // A second call replaces the app's items: actions of items it no longer holds go away.
  for (const std::string& name : item_actions_) {
    // Keys are stored in the application under the action's name, apart from the action itself.
    // Removing the action alone would leave its key assigned.
    const gchar* none[] = {nullptr};
    gtk_application_set_accels_for_action(app_.get(), ("app." + name).c_str(), none);
    g_action_map_remove_action(G_ACTION_MAP(app_.get()), name.c_str());
  }
  item_actions_.clear();
  for (const MenuSection& section : sections) {
    for (const MenuRow& row : section.rows) {
      // The listener is read when the item is chosen, so on_menu_event may be called after this
      // and a new listener takes effect at once. It receives the app's own id, not the action
      // name.
      add_action(row.action, [this, id = row.item_id] {
        if (menu_listener_) menu_listener_(*this, id);
      });
      item_actions_.push_back(row.action);
    }
  }

  auto bar = GRef<GMenu>::adopt(g_menu_new());
  for (const MenuSection& section : standard_menus()) append_menu(bar.get(), section);
  for (const MenuSection& section : sections) append_menu(bar.get(), section);
  gtk_application_set_menubar(app_.get(), G_MENU_MODEL(bar.get()));
  menubar_ = std::move(bar);
  return std::nullopt;
}

// Labels are unique: a second window with the same label is refused and the first stays as it is.
std::optional<std::string> GtkShellApp::create_window(const WindowSpec& spec) {
  if (windows_.count(spec.label)) return "a window labelled `" + spec.label + "` already exists";
  // The right side is evaluated first, so the window enters the map only once it is fully built.
  // During its constructor, window() does not find it yet.
  windows_[spec.label] = std::make_unique<GtkWebWindow>(*this, spec);
  return std::nullopt;
}

// Shows an open dialog and returns at once. done is called later on the main loop, with the path
// of the chosen file or with nothing when the user cancels.
void GtkShellApp::pick_file(std::string_view parent_label, std::string filter_name, std::string extension,
                            PickCallback done) {
  // Stays null for an unknown label, and the dialog then opens without a parent.
  GtkWindow* parent = nullptr;
  if (auto it = windows_.find(std::string(parent_label)); it != windows_.end())
    parent = GTK_WINDOW(it->second->gtk_window());
  GtkFileChooserNative* dialog =
      gtk_file_chooser_native_new(nullptr, parent, GTK_FILE_CHOOSER_ACTION_OPEN, nullptr, nullptr);
  gtk_file_chooser_set_select_multiple(GTK_FILE_CHOOSER(dialog), FALSE);
  GtkFileFilter* filter = gtk_file_filter_new();
  gtk_file_filter_set_name(filter, filter_name.c_str());
  // Extensions match without regard to case, as on the desktop's own dialogs: "*.[pP][dD][fF]".
  std::string pattern = "*.";
  for (char c : extension) {
    if (g_ascii_isalpha(c))
      pattern += std::string("[") + g_ascii_tolower(c) + g_ascii_toupper(c) + "]";
    else
      pattern += c;
  }
  gtk_file_filter_add_pattern(filter, pattern.c_str());
  gtk_file_chooser_add_filter(GTK_FILE_CHOOSER(dialog), filter);  // takes the floating filter

  // Kept on the heap because this function returns before the user answers. The response handler
  // takes it into a unique_ptr, which frees it after the call.
  auto* callback = new PickCallback(std::move(done));
  g_signal_connect(dialog, "response", G_CALLBACK(+[](GtkNativeDialog* d, gint response, gpointer data) {
                     std::unique_ptr<PickCallback> cb(static_cast<PickCallback*>(data));
                     std::optional<std::string> path;
                     if (response == GTK_RESPONSE_ACCEPT) {
                       auto file = GRef<GFile>::adopt(gtk_file_chooser_get_file(GTK_FILE_CHOOSER(d)));
                       if (file) {
                         GStr p(g_file_get_path(file.get()));
                         // A chosen file without a local path leaves path empty, so the caller
                         // sees the same result as for a cancelled dialog.
                         if (p) path = p.get();
                       }
                     }
                     g_object_unref(d);
                     (*cb)(std::move(path));
                   }),
                   callback);
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(dialog));
}

// Runs once, from startup and ahead of the setup hook, because a page can load from a scheme only
// after the scheme is known to the context.
void GtkShellApp::register_schemes() {
  WebKitWebContext* context = webkit_web_context_get_default();
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  // Secure keeps WebKit from treating the scheme's content as insecure; CORS-enabled lets pages
  // send cross-origin requests to it, subject to the usual headers.
  auto secure = [security](const char* scheme) {
    webkit_security_manager_register_uri_scheme_as_secure(security, scheme);
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme);
  };
  std::string app_scheme(contract::APP_SCHEME);
  secure(app_scheme.c_str());
  webkit_web_context_register_uri_scheme(
      context, app_scheme.c_str(),
      +[](WebKitURISchemeRequest* request, gpointer self) {
        const auto& assets = static_cast<GtkShellApp*>(self)->config().assets;
        HttpResponse r =
            assets ? assets(describe(request)) : HttpResponse{404, "text/plain", {}, "not found"};
        finish_scheme_request(request, std::move(r));
      },
      this, nullptr);
  // Bound by reference because the address of the handler inside the vector goes to WebKit as user
  // data. The vector must not grow, shrink or be replaced while requests can arrive.
  for (auto& [scheme, handler] : config_->schemes) {
    secure(scheme.c_str());
    webkit_web_context_register_uri_scheme(
        context, scheme.c_str(),
        +[](WebKitURISchemeRequest* request, gpointer h) {
          auto state = std::make_shared<SchemeResponder::State>();
          // The handler may answer after this callback has returned, so the request needs a
          // reference of its own until then.
          state->request = GRef<WebKitURISchemeRequest>::retain(request);
          (*static_cast<SchemeHandler*>(h))(describe(request), SchemeResponder(state));
        },
        &handler, nullptr);
  }
}

// A download the page starts (a link with a download name) is saved only where the user says:
// the save dialog proposes the page's name in the Downloads folder and asks before it replaces a
// file. Cancelling the dialog cancels the download.
gboolean on_decide_destination(WebKitDownload* download, gchar* suggested, gpointer) {
  GtkWindow* parent = nullptr;
  if (WebKitWebView* view = webkit_download_get_web_view(download)) {
    GtkWidget* top = gtk_widget_get_toplevel(GTK_WIDGET(view));
    if (GTK_IS_WINDOW(top)) parent = GTK_WINDOW(top);
  }
  GtkFileChooserNative* dialog =
      gtk_file_chooser_native_new(nullptr, parent, GTK_FILE_CHOOSER_ACTION_SAVE, nullptr, nullptr);
  GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
  gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
  const char* downloads = g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD);
  // The desktop may name no Downloads folder, or one that no longer exists. Both cases pass an
  // empty string on, and the dialog opens in the home folder.
  const bool named = downloads && g_file_test(downloads, G_FILE_TEST_IS_DIR);
  gtk_file_chooser_set_current_folder(chooser,
                                      download_folder(named ? downloads : "", g_get_home_dir()).c_str());
  gtk_file_chooser_set_current_name(chooser, proposed_download_name(suggested ? suggested : "").c_str());

  // Keeps the download alive while the dialog is open. The response handler gives this reference
  // back on both paths, saved or cancelled.
  g_object_ref(download);
  g_signal_connect(dialog, "response", G_CALLBACK(+[](GtkNativeDialog* d, gint response, gpointer data) {
                     auto* download = static_cast<WebKitDownload*>(data);
                     gchar* chosen = nullptr;
                     if (response == GTK_RESPONSE_ACCEPT) {
                       auto file = GRef<GFile>::adopt(gtk_file_chooser_get_file(GTK_FILE_CHOOSER(d)));
                       if (file) chosen = g_file_get_uri(file.get());
                     }
                     GStr uri(chosen);
                     // Null after a cancelled dialog and also when the dialog was accepted but
                     // gave no file; both cancel the download.
                     if (uri) {
                       // The dialog has asked about an existing file already.
                       webkit_download_set_allow_overwrite(download, TRUE);
                       webkit_download_set_destination(download, uri.get());
                     } else {
                       webkit_download_cancel(download);
                     }
                     g_object_unref(d);
                     g_object_unref(download);
                   }),
                   download);
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(dialog));
  return TRUE;  // the destination follows once the user has answered
}

// Comes once, before any activate or open event, and after GTK's own startup work. The download
// handler is connected ahead of setup as well, so it covers pages that setup opens.
void GtkShellApp::on_startup(GApplication*, gpointer self_ptr) {
  auto* self = static_cast<GtkShellApp*>(self_ptr);
  self->register_schemes();
  // The context announces each new download, and the destination question is a signal of the
  // download itself, so it is connected for each one separately.
  g_signal_connect(webkit_web_context_get_default(), "download-started",
                   G_CALLBACK(+[](WebKitWebContext*, WebKitDownload* download, gpointer) {
                     g_signal_connect(download, "decide-destination", G_CALLBACK(on_decide_destination),
                                      nullptr);
                   }),
                   nullptr);
  if (!self->config_->setup) return;
  if (auto error = self->config_->setup(*self)) {
    // run() hands the error to its caller once the loop, which this stops before it starts, ends.
    self->setup_error_ = std::move(error);
    g_application_quit(G_APPLICATION(self->app_.get()));
  }
}

void GtkShellApp::on_activate(GApplication*, gpointer self_ptr) {
  auto* self = static_cast<GtkShellApp*>(self_ptr);
  // Activation can still follow a failed setup within the same start, since quitting only keeps
  // the loop from running. The check keeps that event from a host that was never set up.
  if (self->on_run_event_ && !self->setup_error_) self->on_run_event_(*self, ReopenEvent{});
}

// Receives files named on the command line or passed on by a second launch. GApplication sends
// this instead of activate, so such a start brings no ReopenEvent.
void GtkShellApp::on_open(GApplication*, GFile** files, gint n, const gchar*, gpointer self_ptr) {
  auto* self = static_cast<GtkShellApp*>(self_ptr);
  OpenUrlsEvent event;
  for (gint i = 0; i < n; ++i) {
    GStr uri(g_file_get_uri(files[i]));
    if (uri) event.urls.emplace_back(uri.get());
  }
  if (self->on_run_event_ && !self->setup_error_) self->on_run_event_(*self, event);
}

// The callback and the signals are set before g_application_run, which emits startup, activate and
// open from inside. It blocks until the loop ends.
std::variant<int, std::string> GtkShellApp::run(int argc, char** argv, RunEventCallback on_run_event) {
  on_run_event_ = std::move(on_run_event);
  g_signal_connect(app_.get(), "startup", G_CALLBACK(on_startup), this);
  g_signal_connect(app_.get(), "activate", G_CALLBACK(on_activate), this);
  g_signal_connect(app_.get(), "open", G_CALLBACK(on_open), this);
  const int status = g_application_run(G_APPLICATION(app_.get()), argc, argv);
  // Checked first, because quitting after a failed setup gives an ordinary exit status that would
  // hide the error.
  if (setup_error_) return *setup_error_;
  return status;
}

}  // namespace

// Checks the id, then makes the application around the Config. Success moves the Config out and
// leaves the builder empty, so one builder makes one application and must not be used again; both
// error returns leave the Config in place.
std::variant<std::unique_ptr<AppBuilder::Built>, std::string> AppBuilder::build() {
  if (!g_application_id_is_valid(config_->app_id.c_str()))
    return "invalid application id `" + config_->app_id + "`";
  if (!config_->app_name.empty()) g_set_application_name(config_->app_name.c_str());
  // The flag makes file arguments arrive through the "open" signal, which on_open handles.
  GtkApplication* app = gtk_application_new(config_->app_id.c_str(), G_APPLICATION_HANDLES_OPEN);
  if (!app) return std::string("the toolkit refused to create the application");
  return std::unique_ptr<Built>(std::make_unique<GtkShellApp>(std::move(config_), app));
}

}  // namespace vlx::platform
