/*
 * Checks the automation mode in two ways: against in-memory fakes for the logic, and against the
 * real file system and a real child process for what fakes cannot show. The fixture turns the mode
 * on and names a report file that exists only in FakeOutput's map, so a test sets only what it
 * varies. Driver files are real ones in a temporary folder, because the driver is read straight
 * from disk and not through an interface. The death tests call e2e_report with its default
 * arguments, which reach the real environment, standard output and exit.
 */
#include "bridge/automation.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <vector>

#include "bridge/testing_files.hpp"

namespace vlx::bridge {
namespace {

using testing_files::TempDir;

class FakeEnvironment final : public Environment {
 public:
  std::map<std::string, std::string> vars;
  std::optional<std::string> get(const std::string& name) const override {
    auto it = vars.find(name);
    if (it == vars.end()) return std::nullopt;
    return it->second;
  }
};

// Keeps what would be written and counts exits where the real output would end the process. An
// append creates the map entry, so an empty map proves that nothing was appended.
class FakeOutput final : public E2eOutput {
 public:
  std::string out;
  std::map<std::string, std::string> files;
  int exits = 0;
  void write_stdout(std::string_view text) override { out += text; }
  void append_to_file(const std::string& path, std::string_view text) override { files[path] += text; }
  void exit_after_delay() override { ++exits; }
};

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

class Automation : public testing::Test {
 protected:
  Automation() { env.vars = {{"VLX_E2E", "1"}, {"VLX_E2E_REPORT", "/r/report.jsonl"}}; }
  FakeEnvironment env;
  FakeOutput out;
};

class ModeSwitch : public testing::TestWithParam<std::pair<const char*, bool>> {};

TEST_P(ModeSwitch, OnlyExactlyOneSwitchesItOn) {
  FakeEnvironment env;
  FakeOutput out;
  // A null parameter leaves the variable unset, which differs from setting it to an empty string.
  if (GetParam().first != nullptr) env.vars["VLX_E2E"] = GetParam().first;
  env.vars["VLX_E2E_REPORT"] = "/r/report.jsonl";
  EXPECT_EQ(e2e_enabled(env), GetParam().second);
  e2e_report(R"({"stage":"done"})", out, env);
  e2e_debug("open_external: https://example.com", out, env);
  // When the mode is on, the output is left to the other tests; when it is off, even a final
  // report and a debug line must leave no trace.
  if (!GetParam().second) {
    EXPECT_EQ(out.out, "");
    EXPECT_TRUE(out.files.empty());
    EXPECT_EQ(out.exits, 0);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Values, ModeSwitch,
    testing::Values(std::pair<const char*, bool>{"1", true}, std::pair<const char*, bool>{nullptr, false},
                    std::pair<const char*, bool>{"", false}, std::pair<const char*, bool>{"true", false},
                    std::pair<const char*, bool>{"01", false}, std::pair<const char*, bool>{" 1", false},
                    std::pair<const char*, bool>{"1\n", false}));

TEST_F(Automation, ReportGoesToStdoutAndTheReportFile) {
  e2e_report(R"({"stage":"progress","n":1})", out, env);
  EXPECT_EQ(out.out, "E2E_REPORT {\"stage\":\"progress\",\"n\":1}\n");
  EXPECT_EQ(out.files["/r/report.jsonl"], "{\"stage\":\"progress\",\"n\":1}\n");
  EXPECT_EQ(out.exits, 0);
}

TEST_F(Automation, ReportWithoutReportFileOrWithAnInvalidPathWritesOnlyStdout) {
  // The byte 0xFF does not occur in valid UTF-8, so the second path is treated as if the variable
  // were unset.
  for (const char* report : {static_cast<const char*>(nullptr), "/r/\xFF.jsonl"}) {
    FakeOutput o;
    if (report)
      env.vars["VLX_E2E_REPORT"] = report;
    else
      env.vars.erase("VLX_E2E_REPORT");
    e2e_report("x", o, env);
    e2e_debug("y", o, env);
    EXPECT_EQ(o.out, "E2E_REPORT x\n");
    EXPECT_TRUE(o.files.empty());
  }
}

class FinalReport : public Automation, public testing::WithParamInterface<std::pair<const char*, bool>> {};

TEST_P(FinalReport, StartsTheExitOnlyForAnExactMarker) {
  e2e_report(GetParam().first, out, env);
  EXPECT_EQ(out.exits, GetParam().second ? 1 : 0) << GetParam().first;
}

// The third payload is not JSON at all yet counts, because only the substring matters; a space
// after the colon, a capital D or single quotes break the match.
INSTANTIATE_TEST_SUITE_P(
    Payloads, FinalReport,
    testing::Values(std::pair<const char*, bool>{R"({"stage":"done"})", true},
                    std::pair<const char*, bool>{R"({"ok":true,"stage":"fatal","msg":"x"})", true},
                    std::pair<const char*, bool>{R"(prefix "stage":"done" suffix)", true},
                    std::pair<const char*, bool>{R"({"stage": "done"})", false},
                    std::pair<const char*, bool>{R"({"stage":"Done"})", false},
                    std::pair<const char*, bool>{R"({"stage":"progress"})", false},
                    std::pair<const char*, bool>{R"({'stage':'done'})", false}));

// A payload is one line wherever it goes: line breaks in it cannot add report lines.
TEST_F(Automation, LineBreaksInAPayloadCannotForgeLines) {
  // Holds LF, CR and LF: each becomes a two-character escape, so the only real line break in the
  // output is the one e2e_report adds at the end.
  e2e_report("{\"stage\":\"step\"}\nE2E_REPORT {\"stage\":\"fake\"}\r\n", out, env);
  EXPECT_EQ(out.out, "E2E_REPORT {\"stage\":\"step\"}\\nE2E_REPORT {\"stage\":\"fake\"}\\r\\n\n");
  EXPECT_EQ(out.files["/r/report.jsonl"], "{\"stage\":\"step\"}\\nE2E_REPORT {\"stage\":\"fake\"}\\r\\n\n");
}

TEST_F(Automation, DebugLineIsJsonInTheReportFileOnly) {
  e2e_debug("open_external: https://example.com/?q=\"x\"\nnext", out, env);
  EXPECT_EQ(out.out, "");
  EXPECT_EQ(out.files["/r/report.jsonl"],
            "{\"stage\":\"dbg\",\"msg\":\"open_external: https://example.com/?q=\\\"x\\\"\\nnext\"}\n");
}

TEST_F(Automation, InitScriptCarriesTheKeyThenTheDriver) {
  TempDir dir;
  env.vars["VLX_E2E_DRIVER"] = dir.file("driver.js", "run();\n");
  // The quote and the line break must be escaped inside the script's string literal, while the two
  // bytes C3 A9 pass through unchanged.
  env.vars["VLX_E2E_KEY"] = "k\"1\n\xC3\xA9";
  EXPECT_EQ(e2e_init_script_part(env), "window.__VLX_E2E_KEY__=\"k\\\"1\\n\xC3\xA9\";run();\n");
  env.vars.erase("VLX_E2E_KEY");
  EXPECT_EQ(e2e_init_script_part(env), "window.__VLX_E2E_KEY__=\"\";run();\n");
  env.vars["VLX_E2E_KEY"] = "\xFF";  // not valid Unicode: empty
  EXPECT_EQ(e2e_init_script_part(env), "window.__VLX_E2E_KEY__=\"\";run();\n");
}

TEST_F(Automation, UnreadableDriverInjectsNothing) {
  TempDir dir;
  env.vars["VLX_E2E_KEY"] = "secret";
  EXPECT_EQ(e2e_init_script_part(env), "");  // no driver variable
  env.vars["VLX_E2E_DRIVER"] = dir.path("missing.js");
  EXPECT_EQ(e2e_init_script_part(env), "");
  // A lone 0xE9 followed by a quote is not valid UTF-8, so the driver is refused whole.
  env.vars["VLX_E2E_DRIVER"] = dir.file("latin1.js", "x='\xE9';");
  EXPECT_EQ(e2e_init_script_part(env), "");
  // Opening a folder for reading succeeds and the read then fails, which takes a different path
  // from the file that does not exist.
  std::filesystem::create_directory(dir.path("folder.js"));
  env.vars["VLX_E2E_DRIVER"] = dir.path("folder.js");
  EXPECT_EQ(e2e_init_script_part(env), "");
  env.vars["VLX_E2E_DRIVER"] = dir.file("driver.js", "run();");
  env.vars["VLX_E2E"] = "0";
  EXPECT_EQ(e2e_init_script_part(env), "");
}

TEST(ProcessOutput, ReportFileIsCreated0644AndAppendedTo) {
  TempDir dir;
  // With a umask of 0 the new file gets exactly the mode passed to open; a umask of 077, say,
  // would turn 0644 into 0600.
  const mode_t old = ::umask(0);
  process_e2e_output().append_to_file(dir.path("report.jsonl"), "a\n");
  ::umask(old);
  process_e2e_output().append_to_file(dir.path("report.jsonl"), "b\n");
  struct stat st {};
  ASSERT_EQ(::stat(dir.path("report.jsonl").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0644u);
  EXPECT_EQ(read_file(dir.path("report.jsonl")), "a\nb\n");
  process_e2e_output().append_to_file(dir.path("no/such/folder.jsonl"), "c\n");  // ignored
}

// The real exit: in a child process, a final report ends it with status 0 after the delay, with
// both lines written; a report that is not final leaves it running.
TEST(AutomationDeathTest, FinalReportEndsTheProcessAfterTheDelay) {
  TempDir dir;
  const std::string out_path = dir.path("stdout.txt"), report_path = dir.path("report.jsonl");
  const auto t0 = std::chrono::steady_clock::now();
  // The braces run in a child process, so the changed environment and the redirected stdout do not
  // touch the parent. Status 7 after ten seconds would mean that the exit thread never ended the
  // child.
  EXPECT_EXIT(
      {
        std::freopen(out_path.c_str(), "w", stdout);
        ::setenv("VLX_E2E", "1", 1);
        ::setenv("VLX_E2E_REPORT", report_path.c_str(), 1);
        e2e_report(R"({"stage":"progress"})");
        e2e_report(R"({"stage":"done","ok":true})");
        std::this_thread::sleep_for(std::chrono::seconds(10));
        std::_Exit(7);
      },
      testing::ExitedWithCode(0), "");
  const auto elapsed = std::chrono::steady_clock::now() - t0;
  EXPECT_GE(elapsed, std::chrono::milliseconds(E2E_EXIT_DELAY_MS));
  EXPECT_LT(elapsed, std::chrono::seconds(5));
  EXPECT_EQ(read_file(out_path),
            "E2E_REPORT {\"stage\":\"progress\"}\nE2E_REPORT {\"stage\":\"done\",\"ok\":true}\n");
  EXPECT_EQ(read_file(report_path), "{\"stage\":\"progress\"}\n{\"stage\":\"done\",\"ok\":true}\n");
}

TEST(AutomationDeathTest, ReportThatIsNotFinalLeavesTheProcessRunning) {
  // The space after the colon makes this report not final. The child waits 3 * 400 = 1200 ms,
  // three times the delay, so a wrongly started exit would give status 0 before it reaches 7.
  EXPECT_EXIT(
      {
        ::setenv("VLX_E2E", "1", 1);
        ::unsetenv("VLX_E2E_REPORT");
        std::freopen("/dev/null", "w", stdout);
        e2e_report(R"({"stage": "done"})");
        std::this_thread::sleep_for(std::chrono::milliseconds(3 * E2E_EXIT_DELAY_MS));
        std::_Exit(7);
      },
      testing::ExitedWithCode(7), "");
}

}  // namespace
}  // namespace vlx::bridge
