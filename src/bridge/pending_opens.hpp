#pragma once
// Files handed over by the desktop (open-with, a second launch with files): queued until the
// page takes them, and announced to the page.
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vlx::bridge {

// Paths handed over by the system and not yet taken by the page, in arrival order. They are
// stored as given, with no checks; take_pending_opens grants them.
class PendingOpens {
 public:
  void append(const std::vector<std::string>& paths);
  // Takes the whole list out, leaving it empty.
  std::vector<std::string> take_all();

 private:
  std::mutex mutex_;
  std::vector<std::string> queued_paths_;
};

// The local path a file URL names: its host absent, empty or localhost, its path absolute and
// percent-decoded byte by byte. Nothing for any other URL. The scheme is not looked at.
std::optional<std::string> file_url_to_path(std::string_view url);

// The main window as the hand-over sees it; failures of each step are the window's to ignore.
class OpenTarget {
 public:
  virtual ~OpenTarget() = default;
  virtual void show() = 0;
  virtual void focus() = 0;
  virtual void emit_open_request() = 0;
};

// The open hand-over: queues the URLs that are local files, then brings the window forward and
// tells the page, even when no URL converted. Without a window (nullptr) the paths just wait.
void handle_open_urls(PendingOpens& pending, const std::vector<std::string>& urls, OpenTarget* main_window);

// The reopen request: shows and focuses the window when there is one; nothing is queued or sent.
void handle_reopen(OpenTarget* main_window);

}  // namespace vlx::bridge
