#pragma once
// The host's own page commands: pick_pdf_file, grant_dropped_pdf, take_pending_opens,
// open_external, set_theme, reload_app and e2e_report. Toolkit-free: the window shell reaches
// them through DesktopShell, which tests replace with a fake.
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "bridge/automation.hpp"
#include "bridge/file_grants.hpp"
#include "bridge/pending_opens.hpp"
#include "context/identity.hpp"
#include "context/result.hpp"

namespace vlx::bridge {

inline constexpr std::string_view MSG_DIALOG_CLOSED = "file dialog closed unexpectedly";
inline constexpr std::string_view MSG_NOT_DROPPED =
    "Only a file dropped on the window can be opened this way.";

// Delivers the picked file's path (nothing when the user cancelled or the file is not local).
// A callback destroyed without being called means the dialog went away without an answer.
using PickDone = std::function<void(std::optional<std::string> path)>;

// What the commands need of the window shell.
class DesktopShell {
 public:
  virtual ~DesktopShell() = default;
  // Sets the application's appearance through the window "main"; nothing without that window.
  virtual void set_main_window_theme(bool dark) = 0;
  // Reloads the page of the window that sent the command.
  virtual context::Result<void> reload_window(const std::string& window_label) = 0;
  // Starts the system's opener with the URL as its one argument; does not wait.
  virtual void open_with_system(const std::string& url) = 0;
  // Shows the open dialog for one PDF; done runs on the main thread.
  virtual void pick_pdf_file(PickDone done) = 0;
  virtual bool is_cloud_placeholder(const std::string& path) = 0;
};

// The paths that came with the latest drop on the window. grant_dropped_pdf grants only these,
// so the page cannot have the host open an arbitrary path it names.
class DroppedPaths {
 public:
  void remember(std::vector<std::string> paths);
  bool came_with_latest_drop(const std::string& path);

 private:
  std::mutex mutex_;
  std::vector<std::string> paths_;
};

struct CommandCall {
  std::string command;
  nlohmann::json args = nlohmann::json::object();
  std::string window_label;
  bool local_page = false;  // the caller shows a page of the app's own origin
};

// The answer: JSON text, or the message the page's promise rejects with. May be called from any
// thread, exactly once.
using CommandReply = std::function<void(context::Result<std::string> json_or_message)>;

// Runs a task off the main thread: the file checks of the granting commands touch the disk.
using Spawn = std::function<void(std::function<void()>)>;

struct CommandHost {
  std::shared_ptr<DesktopFileGrants> grants;
  std::shared_ptr<PendingOpens> pending;
  std::shared_ptr<DroppedPaths> drops;
  DesktopShell* shell = nullptr;
  E2eOutput* e2e_output = nullptr;
  const Environment* env = nullptr;
  Spawn spawn;
};

// Whether name is one of the host's seven commands (compared exactly).
bool is_host_command(std::string_view name);

// Runs one of the host's commands and answers through reply; false when the name is not one of
// them (reply is then not called). The commands are served only to the window "main" showing a
// page of the app's own origin; any other caller is refused.
bool handle_page_command(const CommandHost& host, const CommandCall& call, CommandReply reply);

// "invalid args `{key}` for command `{command}`: {problem}" when args lacks key or holds the
// wrong JSON type there.
std::optional<std::string> argument_error(const nlohmann::json& args, std::string_view key,
                                          nlohmann::json::value_t expected, std::string_view command);

// Whether open_external may hand this URL to the system: https://, http:// or mailto:, the
// scheme in any case.
bool is_external_url(std::string_view url);

}  // namespace vlx::bridge
