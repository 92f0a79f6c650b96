/*
 * Checks the conversion of URLs to paths as a table, then the hand-over with a window that records
 * its calls. The hand-over tests look at both ends: the steps the window saw and the paths left in
 * the queue. Together they show that queueing does not depend on a window, nor the window's steps
 * on a converted URL.
 */
#include "bridge/pending_opens.hpp"

#include <gtest/gtest.h>

namespace vlx::bridge {
namespace {

// An empty path means the URL must be refused.
struct UrlCase {
  const char* url;
  std::optional<std::string> path;
};

class FileUrlRule : public ::testing::TestWithParam<UrlCase> {};

TEST_P(FileUrlRule, TurnsLocalFileUrlsIntoPaths) {
  EXPECT_EQ(file_url_to_path(GetParam().url), GetParam().path) << GetParam().url;
}

INSTANTIATE_TEST_SUITE_P(
    Urls, FileUrlRule,
    ::testing::Values(
        UrlCase{"file:///home/u/paper.pdf", "/home/u/paper.pdf"},
        UrlCase{"file://localhost/home/u/paper.pdf", "/home/u/paper.pdf"},
        UrlCase{"file:///home/u/my%20paper.pdf", "/home/u/my paper.pdf"},
        UrlCase{"file:/home/u/a.pdf", "/home/u/a.pdf"},
        // Bytes that are not UTF-8 pass through as they are.
        UrlCase{"file:///tmp/%FF.pdf", std::string("/tmp/\xFF.pdf")},
        UrlCase{"file:///tmp/a%2Fb.pdf", "/tmp/a/b.pdf"}, UrlCase{"file:///tmp/100%.pdf", "/tmp/100%.pdf"},
        UrlCase{"file:///tmp/a.pdf?x=1#top", "/tmp/a.pdf"},
        // Only host and path count, not the scheme.
        UrlCase{"https://localhost/a.pdf", "/a.pdf"}, UrlCase{"file://server/share/a.pdf", std::nullopt},
        UrlCase{"file://127.0.0.1/a.pdf", std::nullopt},
        UrlCase{"file://localhost.example/a.pdf", std::nullopt}, UrlCase{"file:a.pdf", std::nullopt},
        UrlCase{"file://localhost", std::nullopt}, UrlCase{"/home/u/a.pdf", std::nullopt},
        // A NUL would cut the path short at the system call and name another file.
        UrlCase{"file:///tmp/x%00/a.pdf", std::nullopt}));

// Keeps the calls in one list, so a test checks their order as well as their number.
class FakeWindow : public OpenTarget {
 public:
  void show() override { steps.push_back("show"); }
  void focus() override { steps.push_back("focus"); }
  void emit_open_request() override { steps.push_back("emit"); }
  std::vector<std::string> steps;
};

TEST(OpenHandOver, QueuesInOrderAndAnnouncesOnce) {
  PendingOpens pending;
  FakeWindow window;
  // The .txt file is queued like the others, as the hand-over does not look at file types.
  handle_open_urls(pending, {"file:///a/1.pdf", "file:///a/2.pdf", "file:///a/3.txt"}, &window);
  EXPECT_EQ(window.steps, (std::vector<std::string>{"show", "focus", "emit"}));
  EXPECT_EQ(pending.take_all(), (std::vector<std::string>{"/a/1.pdf", "/a/2.pdf", "/a/3.txt"}));
  EXPECT_TRUE(pending.take_all().empty());
}

TEST(OpenHandOver, ForeignHostIsSkippedButTheWindowStillComesForward) {
  PendingOpens pending;
  FakeWindow window;
  handle_open_urls(pending, {"file://server/a.pdf"}, &window);
  EXPECT_TRUE(pending.take_all().empty());
  EXPECT_EQ(window.steps, (std::vector<std::string>{"show", "focus", "emit"}));
}

TEST(OpenHandOver, BeforeTheWindowExistsThePathsWait) {
  PendingOpens pending;
  handle_open_urls(pending, {"file:///a/1.pdf"}, nullptr);
  // The second call adds to the queue and does not replace what the first one left.
  handle_open_urls(pending, {"file:///a/2.pdf"}, nullptr);
  EXPECT_EQ(pending.take_all(), (std::vector<std::string>{"/a/1.pdf", "/a/2.pdf"}));
}

TEST(Reopen, ShowsAndFocusesWithoutAnEvent) {
  FakeWindow window;
  handle_reopen(&window);
  EXPECT_EQ(window.steps, (std::vector<std::string>{"show", "focus"}));
  handle_reopen(nullptr);  // no window: nothing to do, nothing to crash on
}

}  // namespace
}  // namespace vlx::bridge
