/*
 * Defines the built-in permission groups and turns a capability's permission references into a
 * flat list of command grants. The groups are generated once from compact tables of command names,
 * in which each command receives an allow and a deny permission. Resolving walks the references
 * depth first: a default set expands into its entries, possibly in other groups, and an allow
 * permission ends in a grant for the capability's windows. The first unknown or circular reference
 * fails the whole resolution.
 */
#include "context/capabilities.hpp"

#include <algorithm>
#include <set>
#include <string_view>
#include <utility>

#include "context/identity.hpp"

namespace vlx::context {
namespace {

// The order of the commands carries meaning: moving one across the default_count boundary changes
// what the default set allows. The count must not exceed the number of commands, because it is
// used to index them.
struct GroupDef {
  std::string_view name;
  std::vector<std::string_view> commands;  // the default set's commands first
  std::size_t default_count;               // the default set allows the first this many commands
};

// Used for permission names only: "set_app_theme" becomes "set-app-theme", while the command
// itself keeps its underscores.
std::string kebab(std::string_view command) {
  std::string out(command);
  std::replace(out.begin(), out.end(), '_', '-');
  return out;
}

// Expands a definition into permissions and a default set. The event group's 4 commands give 8
// permissions and 4 default entries, since its count covers them all.
PermissionGroup make_group(const GroupDef& def) {
  PermissionGroup g;
  g.name = def.name;
  g.default_set.name = "default";
  for (std::string_view c : def.commands) g.commands.emplace_back(c);
  for (std::string_view c : def.commands) {
    g.permissions.push_back({"allow-" + kebab(c), std::string(c), true});
  }
  for (std::string_view c : def.commands) {
    g.permissions.push_back({"deny-" + kebab(c), std::string(c), false});
  }
  for (std::size_t i = 0; i < def.default_count; ++i) {
    // The entry carries no group prefix, so it is later looked up in the group that owns the set.
    g.default_set.entries.push_back("allow-" + kebab(def.commands[i]));
  }
  return g;
}

// The views refer to string literals, so they stay valid for as long as the program runs.
const std::vector<GroupDef>& core_group_defs() {
  static const std::vector<GroupDef> defs = {
      {"app",
       {"app_name", "app_version", "app_identifier", "bundle_type", "shell_version", "register_listener",
        "remove_listener", "supports_multiple_windows", "show", "hide", "set_app_theme", "set_dock_visible",
        "list_data_stores", "remove_data_store", "default_window_icon"},
       8},
      {"event", {"listen", "unlisten", "emit", "emit_to"}, 4},
      {"image", {"new", "from_bytes", "from_path", "rgba", "size"}, 5},
      {"menu",
       {"new",
        "append",
        "prepend",
        "insert",
        "remove",
        "remove_at",
        "items",
        "get",
        "popup",
        "create_default",
        "set_as_app_menu",
        "set_as_window_menu",
        "text",
        "set_text",
        "is_enabled",
        "set_enabled",
        "set_accelerator",
        "set_as_windows_menu",
        "set_as_help_menu",
        "is_checked",
        "set_checked",
        "set_icon"},
       22},
      {"path",
       {"resolve_directory", "resolve", "normalize", "join", "dirname", "extname", "basename", "is_absolute"},
       8},
      {"resources", {"close"}, 1},
      {"tray",
       {"new", "get_by_id", "remove_by_id", "set_icon", "set_menu", "set_tooltip", "set_title", "set_visible",
        "set_temp_dir_path", "set_icon_as_template", "set_show_menu_on_left_click",
        "set_show_menu_on_right_click"},
       12},
      {"webview",
       {"list_webviews", "webview_position", "webview_size", "toggle_devtools", "create_webview",
        "create_webview_window", "webview_close", "set_webview_size", "set_webview_position",
        "set_webview_focus", "set_webview_zoom", "webview_hide", "webview_show", "print", "reparent",
        "clear_browsing_data", "set_webview_background_color", "set_webview_auto_resize"},
       4},
      {"window",
       {"list_windows", "scale_factor", "inner_position", "outer_position", "inner_size", "outer_size",
        "is_fullscreen", "is_minimized", "is_maximized", "is_focused", "is_decorated", "is_resizable",
        "is_maximizable", "is_minimizable", "is_closable", "is_visible", "is_enabled", "is_always_on_top",
        "title", "current_monitor", "primary_monitor", "monitor_from_point", "available_monitors",
        "cursor_position", "theme", "activity_name", "scene_identifier", "toggle_maximize_internal",
        // the setters and actions, outside the default set
        "create", "center", "request_user_attention", "set_enabled", "set_resizable", "set_maximizable",
        "set_minimizable", "set_closable", "set_title", "maximize", "unmaximize", "minimize", "unminimize",
        "show", "hide", "close", "destroy", "set_decorations", "set_shadow", "set_effects",
        "set_always_on_top", "set_always_on_bottom", "set_visible_on_all_workspaces", "set_content_protected",
        "set_size", "set_min_size", "set_max_size", "set_size_constraints", "set_position", "set_fullscreen",
        "set_simple_fullscreen", "set_focus", "set_focusable", "set_skip_taskbar", "set_cursor_grab",
        "set_cursor_visible", "set_cursor_icon", "set_cursor_position", "set_ignore_cursor_events",
        "start_dragging", "start_resize_dragging", "set_progress_bar", "set_badge_count", "set_overlay_icon",
        "set_badge_label", "set_icon", "set_title_bar_style", "set_theme", "set_background_color",
        "toggle_maximize"},
       28},
  };
  return defs;
}

std::vector<PermissionGroup> make_groups() {
  std::vector<PermissionGroup> groups;
  PermissionGroup core;
  core.name = "core";
  core.default_set.name = "default";
  for (const GroupDef& def : core_group_defs()) {
    groups.push_back(make_group(def));
    // The prefix is required here: a bare "default" would be looked up in core itself and make its
    // set include itself.
    core.default_set.entries.push_back(std::string(def.name) + ":default");
  }
  // Core has no commands or permissions of its own. The dialog group is added after it and is not
  // among its references, so "core:default" grants no dialog command.
  groups.push_back(std::move(core));

  // The native dialog: its message command has three forms, each with its own permissions.
  PermissionGroup dialog = make_group({"dialog", {"message", "open", "save"}, 0});
  for (std::string_view form : {"ask", "confirm"}) {
    // Both forms map to the message command, so allowing any of ask, confirm or message permits
    // the same command.
    dialog.permissions.push_back({"allow-" + std::string(form), "message", true});
    dialog.permissions.push_back({"deny-" + std::string(form), "message", false});
  }
  // Five entries resolve to three grants, for message, save and open, because repeated commands
  // are granted once.
  dialog.default_set.entries = {"allow-ask", "allow-confirm", "allow-message", "allow-save", "allow-open"};
  groups.push_back(std::move(dialog));
  return groups;
}

// The pointer refers into the vector and is valid only while that vector is left unchanged.
const PermissionGroup* find_group(const std::vector<PermissionGroup>& groups, std::string_view name) {
  for (const PermissionGroup& g : groups) {
    if (g.name == name) return &g;
  }
  return nullptr;
}

// Holds the state of one resolution. The groups and the capability are held by reference and must
// outlive it, and grants keeps the order in which commands were first reached.
struct Resolver {
  const std::vector<PermissionGroup>& groups;
  const Capability& capability;
  std::vector<CommandGrant> grants;
  std::set<std::pair<std::string, std::string>> granted;
  std::set<std::string> expanding;  // sets on the current path, to stop on a cycle

  // Resolves one reference, looking in the group named by within when it has no prefix. From
  // "core:default" the path leads to "app:default" and then to "allow-app-name", which is found in
  // app because that group is passed down.
  Result<void> expand(std::string_view reference, std::string_view within) {
    std::string_view group_name = within;
    std::string_view name = reference;
    if (const std::size_t colon = reference.find(':'); colon != std::string_view::npos) {
      group_name = reference.substr(0, colon);
      name = reference.substr(colon + 1);
    }
    const PermissionGroup* group = find_group(groups, group_name);
    if (group == nullptr) return fail("unknown permission `" + std::string(reference) + "`");

    // The set's name is tested before the permissions, so a permission of the same name could not
    // be reached.
    if (name == group->default_set.name) {
      const std::string key = group->name + ":" + group->default_set.name;
      // The key is already present only if this set is still being expanded further up the call
      // chain, which means a cycle.
      if (!expanding.insert(key).second) return fail("permission set `" + key + "` includes itself");
      for (const std::string& entry : group->default_set.entries) {
        // Leaving early keeps the key in expanding and any grants made so far, so a resolver
        // cannot be reused after a failure.
        if (Result<void> r = expand(entry, group->name); !r) return r;
      }
      // Removed once the set is finished, so that reaching it again by another route is not
      // mistaken for a cycle.
      expanding.erase(key);
      return {};
    }
    for (const Permission& p : group->permissions) {
      if (p.name != name) continue;
      // A deny permission is a valid reference but adds no grant. The insertion into granted also
      // filters commands already granted through another permission or set.
      if (p.allow && granted.emplace(group->name, p.command).second) {
        // Each grant gets its own copy of the window patterns, and its webview list is left empty.
        grants.push_back({group->name, p.command, capability.windows, {}, capability.local_only});
      }
      return {};
    }
    return fail("unknown permission `" + std::string(reference) + "`");
  }
};

}  // namespace

// Built on first use and shared afterwards, so the reference stays valid until the program ends.
const std::vector<PermissionGroup>& builtin_permission_groups() {
  static const std::vector<PermissionGroup> groups = make_groups();
  return groups;
}

// The single set expands to 92 grants, the sum of the default counts of the nine core groups. They
// apply to the main window and to local pages only.
Capability app_capability() { return Capability{{std::string(MAIN_WINDOW_LABEL)}, {"core:default"}, true}; }

Result<std::vector<CommandGrant>> resolve_capability(const std::vector<PermissionGroup>& groups,
                                                     const Capability& capability) {
  Resolver resolver{groups, capability, {}, {}, {}};
  for (const std::string& permission : capability.permissions) {
    // A top-level reference has no enclosing group to fall back on, so one without a colon is
    // rejected here with a clearer message than a failed group lookup would give.
    if (permission.find(':') == std::string::npos) {
      return fail("permission `" + permission + "` names no group");
    }
    // Returning at the first failure discards the resolver, so a caller never receives a partial
    // list.
    if (Result<void> r = resolver.expand(permission, ""); !r) return Failure{r.message()};
  }
  // The explicit move avoids copying the list, since a member of a local object is not moved
  // implicitly on return.
  return std::move(resolver.grants);
}

}  // namespace vlx::context
