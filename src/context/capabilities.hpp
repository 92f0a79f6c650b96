#pragma once
// The page's permissions for the shell's built-in commands: per area a group of allow and deny
// permissions with a default set, one granted set, and the allow-list it resolves to.
#include <string>
#include <vector>

#include "context/result.hpp"

namespace vlx::context {

struct Permission {
  std::string name;     // "allow-listen", "deny-listen"
  std::string command;  // the command it concerns, within its group
  bool allow = true;
};

struct PermissionSet {
  std::string name;                  // "default"
  std::vector<std::string> entries;  // permissions of the group, or "group:set" references
};

struct PermissionGroup {
  std::string name;  // "event", "window", ...
  std::vector<std::string> commands;
  std::vector<Permission> permissions;
  PermissionSet default_set;
};

// One built-in command the page may call.
struct CommandGrant {
  std::string group;
  std::string command;
  std::vector<std::string> windows;   // window-label patterns
  std::vector<std::string> webviews;  // empty: any web view
  bool local_only = true;             // pages of the app's own origin only
};

// What the app grants: named permissions or sets, for some windows, local pages only.
struct Capability {
  std::vector<std::string> windows;
  std::vector<std::string> permissions;  // "core:default"
  bool local_only = true;
};

// The shell's eleven permission groups, in the order of their areas.
const std::vector<PermissionGroup>& builtin_permission_groups();

// The app's one capability: the core default set for the window "main".
Capability app_capability();

// Expands the capability's sets recursively into one grant per allowed command.
Result<std::vector<CommandGrant>> resolve_capability(const std::vector<PermissionGroup>& groups,
                                                     const Capability& capability);

}  // namespace vlx::context
