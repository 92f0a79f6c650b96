/*
 * Brings work onto the thread that owns GLib's default main context, and passes URLs to the
 * desktop through GIO, then xdg-open.
 */
#include <gio/gio.h>
#include <glib.h>

#include <functional>
#include <string>

#include "platform/gobject_ref.hpp"
#include "platform/shell.hpp"

namespace vlx::platform {

void run_on_main(std::function<void()> fn) {
  // Ownership is held only while a thread runs or has acquired the context, so calls made before
  // the loop starts are queued.
  if (g_main_context_is_owner(g_main_context_default())) {
    fn();
    return;
  }
  auto* task = new std::function<void()>(std::move(fn));
  // Default priority keeps tasks from waiting behind redraws; the destroy notify frees the heap
  // copy after its single run.
  g_idle_add_full(
      G_PRIORITY_DEFAULT,
      +[](gpointer data) -> gboolean {
        (*static_cast<std::function<void()>*>(data))();
        return G_SOURCE_REMOVE;
      },
      task, +[](gpointer data) { delete static_cast<std::function<void()>*>(data); });
}

void open_with_system(const std::string& url) {
  GErrorHolder error;
  if (g_app_info_launch_default_for_uri(url.c_str(), nullptr, error.out())) return;
  // No handler known to GIO: hand the URL to xdg-open as its one argument; no shell is involved.
  gchar* argv[] = {const_cast<gchar*>("xdg-open"), const_cast<gchar*>(url.c_str()), nullptr};
  g_spawn_async(nullptr, argv, nullptr, static_cast<GSpawnFlags>(G_SPAWN_SEARCH_PATH), nullptr, nullptr,
                nullptr, nullptr);
}

bool is_cloud_placeholder(const std::string&) { return false; }

}  // namespace vlx::platform
