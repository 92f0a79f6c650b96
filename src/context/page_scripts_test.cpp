/*
 * Checks the page scripts at three levels: the embedded bytes against their source files, the
 * placeholder filling and event statement as plain strings, and the finished scripts run together
 * under node. The last level needs node on the machine and is skipped without it; the others run
 * in the process alone.
 */
#include "context/page_scripts.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>

namespace vlx::context {
namespace {

// A file that cannot be opened reads as an empty string, which the caller must tell apart from a
// match; binary mode keeps the bytes exact.
std::string read_text(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(PageScripts, EmbeddedTextIsTheSourceFile) {
  for (const auto& [embedded, path] : {std::pair{page_api_template(), VLX_PAGE_API_JS},
                                       std::pair{dialog_api_template(), VLX_DIALOG_API_JS}}) {
    const std::string file = read_text(path);
    // Without this, a missing file and an empty embedded script would compare equal.
    ASSERT_FALSE(file.empty()) << path;
    EXPECT_EQ(embedded, file) << path;
  }
}

struct FillCase {
  std::string script;
  std::optional<std::string> filled;  // nothing: refused, the message naming `refused`
  std::string refused{};
};

class FillContractNames : public testing::TestWithParam<FillCase> {};

TEST_P(FillContractNames, ReplacesEachContractNameAndRefusesOthers) {
  const FillCase& c = GetParam();
  const Result<std::string> r = fill_contract_names(c.script);
  // Has to be an ASSERT: the branches below read the expected text or the message according to r
  // alone, and a mismatch would dereference an empty optional.
  ASSERT_EQ(r.ok(), c.filled.has_value()) << c.script;
  if (r)
    EXPECT_EQ(r.value(), *c.filled);
  else
    EXPECT_NE(r.message().find(c.refused), std::string::npos) << r.message();
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FillContractNames,
    testing::Values(FillCase{"window.$BRIDGE_GLOBAL.core", "window.__VLX_BRIDGE__.core"},
                    FillCase{"\"$DELIVER_GLOBAL\"", "\"__VLX_BRIDGE_DELIVER__\""},
                    FillCase{"h.$MESSAGE_HANDLER;", "h.vlx;"},
                    FillCase{"$LISTEN_COMMAND$UNLISTEN_COMMAND", "event:listenevent:unlisten"},
                    // Not placeholders: kept as written.
                    FillCase{"a$ b$ ${x} $x $_A $", "a$ b$ ${x} $x $_A $"}, FillCase{"", ""},
                    FillCase{"ok $NOT_A_NAME later", std::nullopt, "$NOT_A_NAME"},
                    // A contract name run on into more name characters is another name.
                    FillCase{"$BRIDGE_GLOBALS", std::nullopt, "$BRIDGE_GLOBALS"},
                    FillCase{"$BRIDGE_GLOBAL_2", std::nullopt, "$BRIDGE_GLOBAL_2"}));

TEST(PageScripts, ShippedScriptsHoldOnlyContractNames) {
  EXPECT_TRUE(page_api_script().ok()) << page_api_script().message();
  EXPECT_TRUE(dialog_api_script().ok()) << dialog_api_script().message();
}

TEST(EventDispatch, EscapesNameAndPayloadIntoOneStatement) {
  const std::string s = event_dispatch_script("vlx://drag-drop", {{"paths", {"/a\"b\u2028.pdf"}}});
  EXPECT_EQ(s,
            "window.__VLX_BRIDGE_DELIVER__&&window.__VLX_BRIDGE_DELIVER__(\"vlx://drag-drop\","
            "{\"paths\":[\"/a\\\"b\\u2028.pdf\"]});");
}

TEST(PageApiScript, BehavesAsThePagesBridgeExpects) {
  if (std::system("node --version > /dev/null 2>&1") != 0) GTEST_SKIP() << "node is not installed";
  // The process id keeps test runs going on at the same time out of each other's directory.
  const auto dir = std::filesystem::temp_directory_path() / ("vlx-page-api-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  // Each temporary stream is closed at the end of its statement, so the files are complete before
  // node reads them.
  std::ofstream(dir / "api.js") << page_api_script().value();
  std::ofstream(dir / "dialog.js") << dialog_api_script().value();
  std::ofstream(dir / "dispatch.js") << event_dispatch_script("vlx://open-request", {{"n", 1}});
  // Error output is merged into the pipe, so a failing harness shows its reason in the assertion
  // message, and any stray warning also breaks the exact "ok" comparison.
  const std::string cmd = "node " VLX_PAGE_API_HARNESS " " + (dir / "api.js").string() + " " +
                          (dir / "dialog.js").string() + " " + (dir / "dispatch.js").string() + " 2>&1";
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(cmd.c_str(), "r"), pclose);
  ASSERT_TRUE(pipe);
  std::string output;
  char buf[512];
  while (std::fgets(buf, sizeof buf, pipe.get())) output += buf;
  // release() takes the stream from the pointer first; otherwise its deleter would close it a
  // second time. Closing by hand is also what yields the exit status.
  const int status = pclose(pipe.release());
  std::filesystem::remove_all(dir);
  EXPECT_EQ(status, 0) << output;
  EXPECT_EQ(output, "ok\n");
}

}  // namespace
}  // namespace vlx::context
