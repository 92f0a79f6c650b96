#pragma once
// The automation mode, switched on by VLX_E2E=1: a driver script injected into the page, report
// lines on standard output and in a report file, and the process's end after a final report.
#include <optional>
#include <string>
#include <string_view>

namespace vlx::bridge {

inline constexpr int E2E_EXIT_DELAY_MS = 400;

// The process environment, read again at every use. Values are raw bytes.
class Environment {
 public:
  virtual ~Environment() = default;
  virtual std::optional<std::string> get(const std::string& name) const = 0;
};
const Environment& process_environment();

// Where the mode's lines go.
class E2eOutput {
 public:
  virtual ~E2eOutput() = default;
  // Writes text (one or more whole lines) to standard output.
  virtual void write_stdout(std::string_view text) = 0;
  // Appends text to the file at path, creating it (mode 0644 less the umask); failures ignored.
  virtual void append_to_file(const std::string& path, std::string_view text) = 0;
  // Ends the process with status 0 after E2E_EXIT_DELAY_MS, from a thread of its own.
  virtual void exit_after_delay() = 0;
};
E2eOutput& process_e2e_output();

bool e2e_enabled(const Environment& env = process_environment());

// What the page init script gets after "window.__VLX_DESKTOP__=true;" in the automation mode:
// the key assignment and the driver script, or nothing when the driver cannot be read.
std::string e2e_init_script_part(const Environment& env = process_environment());

// The command e2e_report: the report lines, and the exit after a final report.
void e2e_report(std::string_view payload, E2eOutput& out = process_e2e_output(),
                const Environment& env = process_environment());

// A debug line in the report file.
void e2e_debug(std::string_view message, E2eOutput& out = process_e2e_output(),
               const Environment& env = process_environment());

// Sleeps E2E_EXIT_DELAY_MS (going on after signals), then ends the process with status 0.
[[noreturn]] void e2e_exit_after_delay();

}  // namespace vlx::bridge
