/*
 * Turns URLs handed over by the desktop into local paths and keeps them in a locked queue until
 * they are collected. handle_open_urls converts before it takes the lock, queues the paths, and
 * only then signals the window, so whoever reacts to the signal finds them already there.
 * handle_reopen touches the window alone.
 */
#include "bridge/pending_opens.hpp"

#include <utility>

#include "context/text.hpp"

namespace vlx::bridge {

void PendingOpens::append(const std::vector<std::string>& paths) {
  std::lock_guard lock(mutex_);
  queued_paths_.insert(queued_paths_.end(), paths.begin(), paths.end());
}

std::vector<std::string> PendingOpens::take_all() {
  std::lock_guard lock(mutex_);
  return std::exchange(queued_paths_, {});
}

std::optional<std::string> file_url_to_path(std::string_view url) {
  auto colon = url.find(':');
  if (colon == std::string_view::npos || colon == 0) return std::nullopt;
  std::string_view rest = url.substr(colon + 1);
  // The path ends at the query or the fragment.
  rest = rest.substr(0, rest.find_first_of("?#"));

  std::string_view path = rest;
  if (rest.substr(0, 2) == "//") {
    std::string_view after = rest.substr(2);
    auto slash = after.find('/');
    std::string_view authority = after.substr(0, slash);
    path = slash == std::string_view::npos ? std::string_view() : after.substr(slash);
    auto at = authority.rfind('@');
    std::string_view host = at == std::string_view::npos ? authority : authority.substr(at + 1);
    // Drops a port, so "localhost:80" is compared as "localhost". A bracketed IPv6 host has colons
    // of its own; it stays whole and fails the comparison below.
    if (!host.empty() && host.front() != '[') host = host.substr(0, host.find(':'));
    if (!host.empty() && !context::ascii_iequals(host, "localhost")) return std::nullopt;
  }
  // Tested before decoding, so a path that begins with "%2F" does not count as absolute.
  if (path.empty() || path.front() != '/') return std::nullopt;
  std::string decoded = context::percent_decode(path);
  // A path can hold no NUL byte; a decoded one would cut the path short at the system call.
  if (decoded.find('\0') != std::string::npos) return std::nullopt;
  return decoded;
}

void handle_open_urls(PendingOpens& pending, const std::vector<std::string>& urls, OpenTarget* main_window) {
  std::vector<std::string> paths;
  for (const auto& url : urls)
    if (auto path = file_url_to_path(url)) paths.push_back(std::move(*path));
  if (!paths.empty()) pending.append(paths);
  if (!main_window) return;
  main_window->show();
  main_window->focus();
  main_window->emit_open_request();
}

void handle_reopen(OpenTarget* main_window) {
  if (!main_window) return;
  main_window->show();
  main_window->focus();
}

}  // namespace vlx::bridge
