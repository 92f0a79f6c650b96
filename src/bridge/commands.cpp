/*
 * Answers the page's calls to the host. handle_page_command first matches the name, then checks
 * the caller's window and origin, then any arguments, and only then acts, through the shell, the
 * stores or the automation output. Quick commands reply before it returns; those that look at
 * files hand the work to host.spawn and reply from there. Each task carries its own copy of the
 * CommandHost, which shares ownership of the stores but holds the shell, output and environment as
 * plain pointers, so those three must outlive the tasks.
 */
#include "bridge/commands.hpp"

#include <algorithm>
#include <array>
#include <utility>

#include "context/text.hpp"
#include "contract/page_bridge.hpp"

namespace vlx::bridge {
namespace {

using context::fail;
using context::Result;
using nlohmann::json;

// A name listed here is claimed by handle_page_command, so it also needs a branch there; without
// one the call returns true and the reply never comes.
constexpr std::array<std::string_view, 7> HOST_COMMANDS = {
    contract::PICK_PDF_FILE_COMMAND,      contract::GRANT_DROPPED_PDF_COMMAND,
    contract::TAKE_PENDING_OPENS_COMMAND, contract::OPEN_EXTERNAL_COMMAND,
    contract::SET_THEME_COMMAND,          contract::RELOAD_APP_COMMAND,
    contract::E2E_REPORT_COMMAND};

const char* expected_name(json::value_t t) {
  switch (t) {
    case json::value_t::boolean:
      return "a boolean";
    case json::value_t::string:
      return "a string";
    default:
      return "a value";
  }
}

// The value as the JSON reader names it in a type error.
std::string describe(const json& v) {
  switch (v.type()) {
    case json::value_t::null:
      return "null";
    case json::value_t::boolean:
      return std::string("boolean `") + (v.get<bool>() ? "true" : "false") + "`";
    case json::value_t::string:
      // dump adds the quotes and escapes, giving string "true" for the text true; invalid UTF-8 is
      // replaced where it would otherwise throw.
      return "string " + v.dump(-1, ' ', false, json::error_handler_t::replace);
    case json::value_t::number_integer:
    case json::value_t::number_unsigned:
      return "integer `" + v.dump() + "`";
    case json::value_t::number_float:
      return "floating point `" + v.dump() + "`";
    case json::value_t::array:
      return "sequence";
    case json::value_t::object:
      return "map";
    default:
      return "value";
  }
}

constexpr std::string_view NULL_ANSWER = "null";

std::string granted_json(const GrantedFile& file) {
  std::string out;
  serialize_granted_file(file, out);
  return out;
}

CloudPlaceholderTest cloud_test(const CommandHost& host) {
  return [shell = host.shell](const std::string& p) { return shell->is_cloud_placeholder(p); };
}

Result<std::string> grant_answer(const CommandHost& host, std::string path) {
  auto granted = grant_pdf(*host.grants, std::move(path), cloud_test(host));
  if (!granted) return fail(granted.message());
  return granted_json(granted.value());
}

void pick_pdf_file(const CommandHost& host, CommandReply reply) {
  // Answers "closed unexpectedly" if the dialog's callback is dropped without an answer.
  struct Pending {
    CommandReply reply;
    bool answered = false;
    ~Pending() {
      if (!answered) reply(fail(std::string(MSG_DIALOG_CLOSED)));
    }
  };
  // std::function copies its callable, so the state is shared: the destructor must run once, when
  // the last copy of the callback goes.
  auto pending = std::make_shared<Pending>();
  pending->reply = std::move(reply);
  host.shell->pick_pdf_file([host, pending](std::optional<std::string> path) {
    // Set before anything else: the destructor still runs after a normal answer and must not reply
    // a second time.
    pending->answered = true;
    if (!path) {
      pending->reply(std::string(NULL_ANSWER));
      return;
    }
    host.spawn([host, reply = pending->reply, path = std::move(*path)]() mutable {
      reply(grant_answer(host, std::move(path)));
    });
  });
}

}  // namespace

void DroppedPaths::remember(std::vector<std::string> paths) {
  std::lock_guard lock(mutex_);
  // Replaces the earlier drop, even with an empty list, so paths from before no longer pass the
  // check.
  paths_ = std::move(paths);
}

// Compares the strings exactly, so another spelling of the same file does not match.
bool DroppedPaths::came_with_latest_drop(const std::string& path) {
  std::lock_guard lock(mutex_);
  return std::find(paths_.begin(), paths_.end(), path) != paths_.end();
}

bool is_host_command(std::string_view name) {
  return std::find(HOST_COMMANDS.begin(), HOST_COMMANDS.end(), name) != HOST_COMMANDS.end();
}

std::optional<std::string> argument_error(const json& args, std::string_view key, json::value_t expected,
                                          std::string_view command) {
  auto prefix = "invalid args `" + std::string(key) + "` for command `" + std::string(command) + "`: ";
  // Arguments that are not an object count as lacking the key.
  if (!args.is_object() || !args.contains(key)) return prefix + "missing field `" + std::string(key) + "`";
  const json& v = args[std::string(key)];
  // No conversion is tried: 1 is an integer and not a boolean, so {"dark":1} is refused.
  if (v.type() != expected)
    return prefix + "invalid type: " + describe(v) + ", expected " + expected_name(expected);
  return std::nullopt;
}

// A URL shorter than the prefix is compared whole and fails, so an empty one is refused. The
// slashes are part of the match: "https:example.org" is not accepted.
bool is_external_url(std::string_view url) {
  // Schemes are case-insensitive: the page hands over "HTTPS://..." as a link like any other.
  for (std::string_view prefix : {"https://", "http://", "mailto:"})
    if (context::ascii_iequals(url.substr(0, prefix.size()), prefix)) return true;
  return false;
}

bool handle_page_command(const CommandHost& host, const CommandCall& call, CommandReply reply) {
  const std::string& name = call.command;
  if (!is_host_command(name)) return false;
  if (call.window_label != context::MAIN_WINDOW_LABEL || !call.local_page) {
    reply(fail("command `" + name + "` is served only to the app's own page in the window `" +
               std::string(context::MAIN_WINDOW_LABEL) + "`"));
    return true;
  }
  // Replies with the error itself, so a branch that gets nothing back must not reply again.
  auto string_arg = [&](std::string_view key) -> std::optional<std::string> {
    if (auto error = argument_error(call.args, key, json::value_t::string, name)) {
      reply(fail(*error));
      return std::nullopt;
    }
    return call.args[std::string(key)].get<std::string>();
  };

  if (name == contract::SET_THEME_COMMAND) {
    if (auto error = argument_error(call.args, "dark", json::value_t::boolean, name)) {
      reply(fail(*error));
    } else {
      host.shell->set_main_window_theme(call.args["dark"].get<bool>());
      reply(std::string(NULL_ANSWER));
    }
  } else if (name == contract::RELOAD_APP_COMMAND) {
    auto reloaded = host.shell->reload_window(call.window_label);
    if (reloaded)
      reply(std::string(NULL_ANSWER));
    else
      reply(fail("reload failed: " + reloaded.message()));
  } else if (name == contract::OPEN_EXTERNAL_COMMAND) {
    if (auto url = string_arg("url")) {
      if (is_external_url(*url)) {
        if (e2e_enabled(*host.env))
          e2e_debug(std::string(contract::OPEN_EXTERNAL_COMMAND) + ": " + *url, *host.e2e_output, *host.env);
        else
          host.shell->open_with_system(*url);
      }
      // Also the answer for a URL that was not opened: the page is not told of it.
      reply(std::string(NULL_ANSWER));
    }
  } else if (name == contract::PICK_PDF_FILE_COMMAND) {
    pick_pdf_file(host, std::move(reply));
  } else if (name == contract::GRANT_DROPPED_PDF_COMMAND) {
    if (auto path = string_arg("path")) {
      // Tested before the task starts, against the drop that is current at the time of the call.
      if (!host.drops->came_with_latest_drop(*path)) {
        reply(fail(std::string(MSG_NOT_DROPPED)));
      } else {
        // The checks touch the disk, which may stall (a network mount): never on the main thread.
        host.spawn([host, reply = std::move(reply), path = std::move(*path)]() mutable {
          reply(grant_answer(host, std::move(path)));
        });
      }
    }
  } else if (name == contract::TAKE_PENDING_OPENS_COMMAND) {
    // Taken on the main thread, so the order of arrival holds; the queue's lock is released
    // before any grant runs, and the grants run where a stalled disk cannot freeze the window.
    host.spawn([host, reply = std::move(reply), paths = host.pending->take_all()]() mutable {
      // A refused file is answered in its place with its name and the reason, so the user learns
      // why opening it did nothing.
      std::string answer = "[";
      for (auto& path : paths) {
        // The answer starts as "[", so its length exceeds 1 only from the second file on; an empty
        // queue gives "[]".
        if (answer.size() > 1) answer += ",";
        // Copied first, because the next line moves the path away and a refusal still needs the
        // name.
        std::string name(last_component(path));
        auto result = grant_pdf(*host.grants, std::move(path), cloud_test(host));
        if (result)
          serialize_granted_file(result.value(), answer);
        else
          serialize_refused_file(RefusedFile{std::move(name), result.message()}, answer);
      }
      reply(answer + "]");
    });
  } else if (name == contract::E2E_REPORT_COMMAND) {
    if (auto payload = string_arg("payload")) {
      // With the process output, a final report only starts the delay thread, so the reply below
      // is still sent.
      e2e_report(*payload, *host.e2e_output, *host.env);
      reply(std::string(NULL_ANSWER));
    }
  }
  return true;
}

}  // namespace vlx::bridge
