/*
 * Lets a driver script steer the page and tells the outside what happened. Injecting the driver,
 * reporting and debug logging each start with e2e_enabled and do nothing when the mode is off.
 * Variables come in through Environment and lines leave through E2eOutput, so both ends can be
 * replaced; the process versions are single shared objects. A report is flattened to one line,
 * written to standard output and then to the report file, and only after that is it searched for a
 * marker that starts the delayed exit.
 */
#include "bridge/automation.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <system_error>
#include <thread>

#include <nlohmann/json.hpp>

#include "context/text.hpp"
#include "contract/page_bridge.hpp"

namespace vlx::bridge {
namespace {

// Searched for as plain substrings, since the payload is not parsed: {"stage":"done"} matches,
// {"stage": "done"} with a space does not.
constexpr std::string_view FINAL_MARKERS[] = {R"("stage":"done")", R"("stage":"fatal")"};

class ProcessEnvironment final : public Environment {
 public:
  std::optional<std::string> get(const std::string& name) const override {
    const char* value = std::getenv(name.c_str());
    if (value == nullptr) return std::nullopt;
    return std::string(value);
  }
};

class ProcessOutput final : public E2eOutput {
 public:
  void write_stdout(std::string_view text) override {
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
  }

  void append_to_file(const std::string& path, std::string_view text) override {
    // O_APPEND puts each write at the current end of the file, and O_CLOEXEC keeps the descriptor
    // out of programs the process starts.
    const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) return;
    while (!text.empty()) {
      const ssize_t n = ::write(fd, text.data(), text.size());
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      // A write may take only part of the text; the loop goes on with the rest.
      text.remove_prefix(static_cast<std::size_t>(n));
    }
    ::close(fd);
  }

  void exit_after_delay() override {
    try {
      std::thread(e2e_exit_after_delay).detach();
    } catch (const std::system_error&) {
      std::fputs("failed to spawn thread\n", stderr);
      std::abort();
    }
  }
};

// A variable that is unset or not valid UTF-8 counts as unset.
std::optional<std::string> text_variable(const Environment& env, const std::string& name) {
  std::optional<std::string> value = env.get(name);
  if (value && !context::is_valid_utf8(*value)) return std::nullopt;
  return value;
}

// The whole file as UTF-8 text; nothing when it cannot be read (a folder included) or is not text.
std::optional<std::string> read_text_file(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  std::string text;
  char buf[16384];
  ssize_t n;
  while ((n = ::read(fd, buf, sizeof buf)) != 0) {
    if (n < 0 && errno == EINTR) continue;
    // Leaves n negative, so the check after the loop refuses a partly read file. A folder ends
    // here too: it opens, but read fails.
    if (n < 0) break;
    text.append(buf, static_cast<std::size_t>(n));
  }
  ::close(fd);
  if (n != 0 || !context::is_valid_utf8(text)) return std::nullopt;
  return text;
}

std::string json_string(std::string_view s) {
  // Line breaks and quotes come out escaped, other valid UTF-8 stays as it is, and invalid bytes
  // become U+FFFD where dump would otherwise throw.
  return nlohmann::json(std::string(s)).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

// One payload is one line: a raw CR or LF would let the page write report lines of its own.
std::string single_line(std::string_view payload) {
  std::string out;
  out.reserve(payload.size());
  for (char c : payload) {
    if (c == '\n')
      out += "\\n";
    else if (c == '\r')
      out += "\\r";
    else
      out += c;
  }
  return out;
}

}  // namespace

const Environment& process_environment() {
  static const ProcessEnvironment env;
  return env;
}

E2eOutput& process_e2e_output() {
  static ProcessOutput out;
  return out;
}

bool e2e_enabled(const Environment& env) {
  const std::optional<std::string> value = env.get("VLX_E2E");
  return value && *value == "1";
}

std::string e2e_init_script_part(const Environment& env) {
  if (!e2e_enabled(env)) return {};
  const std::optional<std::string> driver_path = text_variable(env, "VLX_E2E_DRIVER");
  if (!driver_path) return {};
  const std::optional<std::string> driver = read_text_file(*driver_path);
  if (!driver) return {};
  // An unset or invalid key still injects the driver, with an empty key.
  const std::string key = text_variable(env, "VLX_E2E_KEY").value_or("");
  // The assignment comes first so that the driver finds the key when it starts running.
  return "window." + std::string(contract::E2E_KEY_GLOBAL) + "=" + json_string(key) + ";" + *driver;
}

void e2e_report(std::string_view payload, E2eOutput& out, const Environment& env) {
  if (!e2e_enabled(env)) return;
  const std::string line = single_line(payload);
  out.write_stdout("E2E_REPORT " + line + "\n");
  if (const std::optional<std::string> report = text_variable(env, "VLX_E2E_REPORT")) {
    out.append_to_file(*report, line + "\n");
  }
  for (std::string_view marker : FINAL_MARKERS) {
    if (payload.find(marker) != std::string_view::npos) {
      out.exit_after_delay();
      // Returning at the first hit keeps a payload that holds both markers from starting two exit
      // threads.
      return;
    }
  }
}

void e2e_debug(std::string_view message, E2eOutput& out, const Environment& env) {
  if (!e2e_enabled(env)) return;
  const std::optional<std::string> report = text_variable(env, "VLX_E2E_REPORT");
  if (!report) return;
  out.append_to_file(*report, R"({"stage":"dbg","msg":)" + json_string(message) + "}\n");
}

// _exit does not flush stdio buffers, so fflush(nullptr) must come first or buffered output is
// lost.
void e2e_exit_after_delay() {
  // sleep_for resumes after a signal until the whole delay has passed.
  std::this_thread::sleep_for(std::chrono::milliseconds(E2E_EXIT_DELAY_MS));
  // _exit, not exit: the main thread is still running the event loop, and destructors of
  // static objects must not run underneath it.
  std::fflush(nullptr);
  ::_exit(0);
}

}  // namespace vlx::bridge
