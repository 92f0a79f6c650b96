/*
 * Drives handle_page_command the way the page would and compares the reply text, the shell calls
 * and the automation output. The Commands fixture wires a CommandHost to real grant, pending and
 * drop stores, and to fakes for the shell, environment and output, so the file checks run on real
 * files in a temporary folder. By default spawn runs its task on the spot, which makes the
 * granting answers available as soon as the handler returns; SlowCheck replaces it with threads.
 * The dialog is played by the test itself, which calls or drops the callback FakeShell has kept.
 */
#include "bridge/commands.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <map>
#include <thread>

namespace vlx::bridge {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// Records requests and changes nothing outside itself. reload_error, cloud and hold are the knobs
// that a test sets before the call to choose what the shell answers or when.
class FakeShell : public DesktopShell {
 public:
  void set_main_window_theme(bool dark) override { themes.push_back(dark); }
  context::Result<void> reload_window(const std::string& label) override {
    // Recorded before the error is returned, so a failed reload still shows which window was asked
    // for.
    reloads.push_back(label);
    if (reload_error) return context::fail(*reload_error);
    return {};
  }
  void open_with_system(const std::string& url) override { opened.push_back(url); }
  // Keeps the callback uncalled; the test later runs it with a path or destroys it.
  void pick_pdf_file(PickDone done) override { picker = std::move(done); }
  bool is_cloud_placeholder(const std::string&) override {
    if (hold.valid()) hold.wait();  // a check that waits, as on a stalled mount
    return cloud;
  }

  std::vector<bool> themes;
  std::vector<std::string> reloads;
  std::optional<std::string> reload_error;
  bool cloud = false;
  std::shared_future<void> hold;
  std::vector<std::string> opened;
  PickDone picker;
};

class FakeEnv : public Environment {
 public:
  std::optional<std::string> get(const std::string& name) const override {
    auto it = vars.find(name);
    if (it == vars.end()) return std::nullopt;
    return it->second;
  }
  std::map<std::string, std::string> vars;
};

class FakeOutput : public E2eOutput {
 public:
  void write_stdout(std::string_view text) override { out += text; }
  void append_to_file(const std::string& path, std::string_view text) override { files[path] += text; }
  void exit_after_delay() override { ++exits; }
  std::string out;
  std::map<std::string, std::string> files;
  int exits = 0;
};

class Commands : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the chosen name over the X's, so this must be a writable array.
    char tmpl[] = "/tmp/vlx-commands-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir = tmpl;
    host.grants = std::make_shared<DesktopFileGrants>();
    host.pending = std::make_shared<PendingOpens>();
    host.drops = std::make_shared<DroppedPaths>();
    host.shell = &shell;
    host.e2e_output = &output;
    host.env = &env;
    // Runs inline, so the task is finished before handle_page_command returns.
    host.spawn = [](std::function<void()> task) { task(); };
  }
  void TearDown() override { fs::remove_all(dir); }

  // The content is only % signs; the tests vary the name and the size, which is what decides their
  // outcomes.
  std::string file(const std::string& name, std::size_t bytes = 12) {
    std::string path = dir + "/" + name;
    std::ofstream(path, std::ios::binary) << std::string(bytes, '%');
    return path;
  }

  // The answer as "ok:<json>" or "err:<message>"; "none" when the command is not recognised.
  std::string call(const std::string& command, json args = json::object(), std::string label = "main",
                   bool local = true) {
    // Survives only if the command was recognised but sent no reply, which then shows in the
    // comparison.
    std::string answer = "unanswered";
    bool handled = handle_page_command(
        host, {command, std::move(args), std::move(label), local},
        [&](context::Result<std::string> r) { answer = r ? "ok:" + r.value() : "err:" + r.message(); });
    return handled ? answer : "none";
  }

  // The name goes in unescaped, so this suits only names without quotes or backslashes.
  static std::string granted(const std::string& id, const std::string& name, int size) {
    return "ok:{\"id\":\"" + id + "\",\"name\":\"" + name + "\",\"size\":" + std::to_string(size) +
           ",\"mime\":\"application/pdf\",\"url\":\"vlx-file://localhost/" + id + "\"}";
  }

  static std::string refused(const std::string& name, const std::string& error) {
    // ordered_json keeps name before error; plain json would sort the keys and put error first.
    return nlohmann::ordered_json{{"name", name}, {"error", error}}.dump();
  }

  std::string dir;
  FakeShell shell;
  FakeEnv env;
  FakeOutput output;
  CommandHost host;
};

TEST_F(Commands, UnknownNamesAreLeftToTheShell) {
  // Names are compared with case, so Set_Theme is not a host command and gets no reply.
  EXPECT_EQ(call("Set_Theme", {{"dark", true}}), "none");
  EXPECT_EQ(call("event:listen"), "none");
  EXPECT_TRUE(shell.themes.empty());
}

struct CallerCase {
  const char* label;
  bool local;
};

class CallerGate : public Commands, public ::testing::WithParamInterface<CallerCase> {};

TEST_P(CallerGate, OtherWindowsAndForeignPagesAreRefused) {
  // The arguments are valid, so the refusal comes from the caller check alone.
  EXPECT_EQ(call("set_theme", {{"dark", true}}, GetParam().label, GetParam().local),
            "err:command `set_theme` is served only to the app's own page in the window `main`");
  EXPECT_EQ(call("open_external", {{"url", "https://example.org/"}}, GetParam().label, GetParam().local)
                .substr(0, 4),
            "err:");
  EXPECT_TRUE(shell.themes.empty());
  EXPECT_TRUE(shell.opened.empty());
}

// The last case shows that the window label is compared with case.
INSTANTIATE_TEST_SUITE_P(Callers, CallerGate,
                         ::testing::Values(CallerCase{"main", false}, CallerCase{"other", true},
                                           CallerCase{"other", false}, CallerCase{"Main", true}));

struct ArgCase {
  const char* command;
  json args;
  const char* error;
};

class ArgumentErrors : public Commands, public ::testing::WithParamInterface<ArgCase> {};

TEST_P(ArgumentErrors, NameTheKeyTheCommandAndTheProblem) {
  EXPECT_EQ(call(GetParam().command, GetParam().args), std::string("err:") + GetParam().error);
  // A refused argument must also leave no side effect.
  EXPECT_TRUE(shell.themes.empty());
  EXPECT_TRUE(shell.opened.empty());
  EXPECT_TRUE(output.out.empty());
}

// Null, an array and an object are named null, sequence and map; the nested braces of the last
// case build an object with one key.
INSTANTIATE_TEST_SUITE_P(
    Args, ArgumentErrors,
    ::testing::Values(
        ArgCase{"set_theme", json::object(),
                "invalid args `dark` for command `set_theme`: missing field `dark`"},
        ArgCase{
            "set_theme",
            {{"dark", "true"}},
            "invalid args `dark` for command `set_theme`: invalid type: string \"true\", expected a boolean"},
        ArgCase{"set_theme",
                {{"dark", 1}},
                "invalid args `dark` for command `set_theme`: invalid type: integer `1`, expected a boolean"},
        ArgCase{"open_external",
                {{"url", nullptr}},
                "invalid args `url` for command `open_external`: invalid type: null, expected a string"},
        ArgCase{
            "grant_dropped_pdf",
            {{"path", json::array()}},
            "invalid args `path` for command `grant_dropped_pdf`: invalid type: sequence, expected a string"},
        ArgCase{"e2e_report",
                {{"payload", {{"stage", "done"}}}},
                "invalid args `payload` for command `e2e_report`: invalid type: map, expected a string"}));

TEST_F(Commands, SetThemeReachesTheWindowAndIgnoresExtraKeys) {
  EXPECT_EQ(call("set_theme", {{"dark", true}, {"extra", 1}}), "ok:null");
  EXPECT_EQ(call("set_theme", {{"dark", false}}), "ok:null");
  EXPECT_EQ(shell.themes, (std::vector<bool>{true, false}));
}

TEST_F(Commands, ReloadAppReloadsTheCallerOrAnswersTheFailure) {
  EXPECT_EQ(call("reload_app"), "ok:null");
  shell.reload_error = "web view gone";
  EXPECT_EQ(call("reload_app"), "err:reload failed: web view gone");
  EXPECT_EQ(shell.reloads, (std::vector<std::string>{"main", "main"}));
}

struct UrlCase {
  const char* url;
  bool opened;
};

class OpenExternal : public Commands, public ::testing::WithParamInterface<UrlCase> {};

TEST_P(OpenExternal, OpensOnlyWebAndMailLinks) {
  // A refused URL gets the same answer as an opened one, so only the shell's record tells them
  // apart.
  EXPECT_EQ(call("open_external", {{"url", GetParam().url}}), "ok:null");
  std::vector<std::string> expected;
  if (GetParam().opened) expected.push_back(GetParam().url);
  EXPECT_EQ(shell.opened, expected);
}

// Bare "mailto:" passes because the whole prefix is there. "HTTPS:example.org" fails for want of
// the slashes, and the leading space in the next-to-last URL keeps it from matching at the first
// character.
INSTANTIATE_TEST_SUITE_P(
    Urls, OpenExternal,
    ::testing::Values(UrlCase{"https://example.org/a?b=1", true}, UrlCase{"http://example.org", true},
                      UrlCase{"mailto:", true}, UrlCase{"mailto:a@example.org?subject=x", true},
                      UrlCase{"HTTPS://example.org", true}, UrlCase{"Http://example.org/A", true},
                      UrlCase{"MailTo:a@example.org", true}, UrlCase{"HTTPS:example.org", false},
                      UrlCase{"http:example.org", false}, UrlCase{"file:///etc/passwd", false},
                      UrlCase{"javascript:alert(1)", false}, UrlCase{" https://example.org", false},
                      UrlCase{"", false}));

TEST_F(Commands, OpenExternalInAutomationWritesADebugLineInstead) {
  // The report path is only a key in FakeOutput's map; no such file is written.
  env.vars = {{"VLX_E2E", "1"}, {"VLX_E2E_REPORT", dir + "/report"}};
  EXPECT_EQ(call("open_external", {{"url", "https://example.org/"}}), "ok:null");
  EXPECT_TRUE(shell.opened.empty());
  EXPECT_EQ(output.files[dir + "/report"],
            "{\"stage\":\"dbg\",\"msg\":\"open_external: https://example.org/\"}\n");
}

TEST_F(Commands, GrantDroppedPdfGrantsOnlyPathsOfTheLatestDrop) {
  std::string first = file("first.pdf", 5);
  std::string second = file("second.pdf", 7);
  // Nothing has been dropped yet, so even an existing PDF is refused.
  EXPECT_EQ(call("grant_dropped_pdf", {{"path", first}}), std::string("err:") + std::string(MSG_NOT_DROPPED));

  host.drops->remember({first});
  // Replaces the first drop, so first.pdf is refused again below.
  host.drops->remember({second});
  EXPECT_EQ(call("grant_dropped_pdf", {{"path", first}}), std::string("err:") + std::string(MSG_NOT_DROPPED));
  EXPECT_EQ(call("grant_dropped_pdf", {{"path", second}}), granted("0", "second.pdf", 7));
  // The scheme takes the grant out of the same store the command wrote to.
  const std::optional<Grant> taken = host.grants->take_grant("0");
  ASSERT_TRUE(taken);
  // The grant holds the canonical path, which may differ from the one passed in, for example when
  // /tmp is a symbolic link.
  EXPECT_EQ(taken->path, fs::canonical(second).string());
}

TEST_F(Commands, GrantDroppedPdfStillRunsTheFileChecks) {
  std::string text = file("notes.txt");
  std::string empty = file("empty.pdf", 0);
  // Both paths pass the drop check, so the refusals come from grant_pdf.
  host.drops->remember({text, empty});
  EXPECT_EQ(call("grant_dropped_pdf", {{"path", text}}), "err:That doesn't look like a PDF.");
  EXPECT_EQ(call("grant_dropped_pdf", {{"path", empty}}), "err:That PDF appears to be empty.");
  // The first grant would have had id 0, so finding none means that nothing was granted.
  EXPECT_FALSE(host.grants->take_grant("0").has_value());
}

TEST_F(Commands, CloudPlaceholdersAreToldApartByTheShell) {
  std::string pdf = file("in-the-cloud.pdf");
  host.drops->remember({pdf});
  shell.cloud = true;
  EXPECT_EQ(call("grant_dropped_pdf", {{"path", pdf}}), "err:" + std::string(MSG_CLOUD_PLACEHOLDER));
  // The same refusal rejects the whole call for a drop, but in the pending list it becomes an
  // entry of a successful answer.
  host.pending->append({pdf});
  EXPECT_EQ(call("take_pending_opens"),
            "ok:[" + refused("in-the-cloud.pdf", std::string(MSG_CLOUD_PLACEHOLDER)) + "]");
}

TEST_F(Commands, TakePendingOpensAnswersEachFileInArrivalOrderOnce) {
  std::string a = file("a.pdf", 3), b = file("b.txt"), c = file("c.pdf", 4);
  host.pending->append({a, b, dir + "/missing.pdf", c});
  // Two refusals stand between the two PDFs: a.pdf gets id 0 and c.pdf gets id 1, so refused files
  // take no id while keeping their place in the list.
  EXPECT_EQ(call("take_pending_opens"),
            "ok:[" + granted("0", "a.pdf", 3).substr(3) + "," + refused("b.txt", std::string(MSG_NOT_PDF)) +
                "," + refused("missing.pdf", "could not inspect file: " + os_error_text(ENOENT)) + "," +
                granted("1", "c.pdf", 4).substr(3) + "]");
  // The first call emptied the queue.
  EXPECT_EQ(call("take_pending_opens"), "ok:[]");
}

struct RefusalCase {
  // Selects how the test prepares the file, and also serves as the case's name in the test output.
  const char* what;
  const char* name;
  std::string_view error;
};

class PendingRefusal : public Commands, public ::testing::WithParamInterface<RefusalCase> {};

// The page names the file and the reason, so each refusal carries the file's own name and the
// check's message; nothing is granted for it.
TEST_P(PendingRefusal, RefusedFileIsAnsweredWithItsNameAndReason) {
  const RefusalCase& c = GetParam();
  const std::string what = c.what;
  std::string path = dir + "/" + c.name;
  if (what == "empty") {
    file(c.name, 0);
  } else if (what == "too large") {
    file(c.name, 1);
    fs::resize_file(path, MAX_PDF_BYTES + 1);  // sparse: no real 100MB written
  } else if (what == "folder") {
    fs::create_directory(path);
    path += "/";  // trailing separators do not count for the name
  } else {
    file(c.name);
  }
  host.pending->append({path});
  EXPECT_EQ(call("take_pending_opens"), "ok:[" + refused(c.name, std::string(c.error)) + "]");
  EXPECT_FALSE(host.grants->take_grant("0").has_value());
}

// The quotes in the first file name make the test also cover their escaping in the JSON answer.
INSTANTIATE_TEST_SUITE_P(Commands, PendingRefusal,
                         ::testing::Values(RefusalCase{"not a pdf", "report \"final\".docx", MSG_NOT_PDF},
                                           RefusalCase{"empty", "blank.pdf", MSG_EMPTY},
                                           RefusalCase{"too large", "huge.pdf", MSG_TOO_LARGE},
                                           RefusalCase{"folder", "folder.pdf", MSG_NOT_FILE}),
                         [](const ::testing::TestParamInfo<RefusalCase>& info) {
                           std::string name = info.param.what;
                           // GoogleTest allows only letters, digits and underscores here: "not a
                           // pdf" becomes "not_a_pdf".
                           for (char& ch : name)
                             if (ch == ' ') ch = '_';
                           return name;
                         });

class SlowCheck : public Commands, public ::testing::WithParamInterface<const char*> {};

// The handler returns while the file check waits; the answer comes from the check's own thread.
TEST_P(SlowCheck, GrantingCommandAnswersWhenItsCheckFinishes) {
  const std::string pdf = file("slow.pdf", 6);
  host.drops->remember({pdf});
  host.pending->append({pdf});
  std::vector<std::thread> workers;
  // Starts a thread for the task; only the main thread touches the vector.
  host.spawn = [&workers](std::function<void()> task) { workers.emplace_back(std::move(task)); };
  std::promise<void> release;
  // The fake's cloud check now blocks on this future until release is set.
  shell.hold = release.get_future().share();
  std::promise<std::string> answered;
  const std::thread::id main_thread = std::this_thread::get_id();
  std::thread::id answering_thread;
  const std::string command = GetParam();
  const bool handled = handle_page_command(
      host, {command, command == "grant_dropped_pdf" ? json{{"path", pdf}} : json::object(), "main", true},
      [&](context::Result<std::string> r) {
        // Written before set_value and read after answer.get(), so the promise orders the two
        // accesses.
        answering_thread = std::this_thread::get_id();
        answered.set_value(r ? r.value() : "err:" + r.message());
      });
  EXPECT_TRUE(handled);
  std::future<std::string> answer = answered.get_future();
  // A timeout after 200 ms is the wanted outcome: the handler has returned, but the check still
  // waits.
  EXPECT_EQ(answer.wait_for(std::chrono::milliseconds(200)), std::future_status::timeout)
      << "answered before the check finished";
  // Must come before the join below, or the worker would wait for ever.
  release.set_value();
  ASSERT_EQ(answer.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  const std::string record = granted("0", "slow.pdf", 6).substr(3);
  // The drop command answers a bare record, the pending one an array holding that same record.
  EXPECT_EQ(answer.get(), command == "grant_dropped_pdf" ? record : "[" + record + "]");
  EXPECT_NE(answering_thread, main_thread);
  for (auto& w : workers) w.join();
}

INSTANTIATE_TEST_SUITE_P(Commands, SlowCheck, ::testing::Values("grant_dropped_pdf", "take_pending_opens"));

TEST_F(Commands, PickPdfFileAnswersTheDialogsOutcome) {
  std::string pdf = file("picked.pdf", 9);
  std::string empty = file("blank.pdf", 0);
  struct Step {
    std::optional<std::string> picked;
    std::string answer;
  };
  for (const Step& step : {Step{std::nullopt, "ok:null"}, Step{pdf, granted("0", "picked.pdf", 9)},
                           Step{empty, "err:That PDF appears to be empty."}}) {
    std::string answer = "unanswered";
    handle_page_command(
        host, {"pick_pdf_file", json::object(), "main", true},
        [&](context::Result<std::string> r) { answer = r ? "ok:" + r.value() : "err:" + r.message(); });
    EXPECT_EQ(answer, "unanswered");  // nothing before the dialog answers
    ASSERT_TRUE(shell.picker);
    // Empties picker first and destroys the called callback at the end of this statement, so a
    // second reply from its destructor would show in the next check.
    std::exchange(shell.picker, nullptr)(step.picked);
    EXPECT_EQ(answer, step.answer);
  }
}

TEST_F(Commands, PickPdfFileWhoseDialogVanishesSaysSo) {
  std::string answer = "unanswered";
  handle_page_command(
      host, {"pick_pdf_file", json::object(), "main", true},
      [&](context::Result<std::string> r) { answer = r ? "ok:" + r.value() : "err:" + r.message(); });
  // This was the last copy, so dropping it runs the destructor of the pending state, which sends
  // the reply.
  shell.picker = nullptr;  // the dialog went away without calling back
  EXPECT_EQ(answer, "err:file dialog closed unexpectedly");
}

TEST_F(Commands, E2eReportIsInertOutsideTheAutomationMode) {
  EXPECT_EQ(call("e2e_report", {{"payload", "{\"stage\":\"done\"}"}}), "ok:null");
  EXPECT_TRUE(output.out.empty());
  env.vars = {{"VLX_E2E", "1"}};
  EXPECT_EQ(call("e2e_report", {{"payload", "{\"stage\":\"done\"}"}}), "ok:null");
  EXPECT_EQ(output.out, "E2E_REPORT {\"stage\":\"done\"}\n");
  // Exactly one exit was asked for, and none by the earlier call with the mode off.
  EXPECT_EQ(output.exits, 1);
}

}  // namespace
}  // namespace vlx::bridge
