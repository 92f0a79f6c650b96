#include "bridge/file_scheme.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#include "bridge/testing_files.hpp"

namespace vlx::bridge {
namespace {

using testing_files::TempDir;
using Headers = std::vector<std::pair<std::string, std::string>>;

const Headers CORS = {{"Access-Control-Allow-Origin", "vlx-app://app"},
                      {"Access-Control-Allow-Methods", "GET, OPTIONS"},
                      {"Access-Control-Allow-Headers", "*"}};

Headers with_type(const std::string& type) {
  Headers h = CORS;
  h.emplace_back("Content-Type", type);
  return h;
}

struct Answer {
  std::optional<FileResponse> response;
  std::thread::id thread;
  int calls = 0;
};

class RecordingResponder final : public FileResponder {
 public:
  explicit RecordingResponder(std::shared_ptr<Answer> a) : answer_(std::move(a)) {}
  void respond(FileResponse r) override {
    answer_->response = std::move(r);
    answer_->thread = std::this_thread::get_id();
    ++answer_->calls;
  }

 private:
  std::shared_ptr<Answer> answer_;
};

// Stands in for the main loop: posted tasks wait until the test runs them on its own thread.
class MainLoop {
 public:
  PostToMain poster() {
    return [this](std::function<void()> task) {
      std::lock_guard lock(mutex_);
      tasks_.push_back(std::move(task));
      ready_.notify_all();
    };
  }
  bool run_one(std::chrono::seconds timeout = std::chrono::seconds(10)) {
    std::unique_lock lock(mutex_);
    if (!ready_.wait_for(lock, timeout, [&] { return !tasks_.empty(); })) return false;
    auto task = std::move(tasks_.front());
    tasks_.pop_front();
    lock.unlock();
    task();
    return true;
  }

 private:
  std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<std::function<void()>> tasks_;
};

class FileScheme : public testing::Test {
 protected:
  // Sends one request; answers given at once are returned as they are, file reads after the
  // main loop has run the posted answer.
  FileResponse request(const std::string& method, const std::string& uri,
                       const std::string& origin = "vlx-app://app") {
    auto answer = std::make_shared<Answer>();
    serve_file_protocol(grants, {method, uri, origin}, std::make_unique<RecordingResponder>(answer),
                        loop.poster());
    if (!answer->response) {
      EXPECT_TRUE(loop.run_one()) << "no answer was posted";
      EXPECT_EQ(answer->thread, std::this_thread::get_id()) << "answered off the main thread";
    }
    EXPECT_EQ(answer->calls, 1);
    return answer->response.value_or(FileResponse{-1, {}, {}});
  }

  std::string grant(const std::string& path) { return grants->insert_grant(path); }

  TempDir dir;
  std::shared_ptr<DesktopFileGrants> grants = std::make_shared<DesktopFileGrants>();
  MainLoop loop;
};

TEST_F(FileScheme, ServesTheFileOnceThenTheGrantHasExpired) {
  const std::string id = grant(dir.file("a.pdf", "%PDF-1.7 body"));
  const FileResponse first = request("GET", "vlx-file://localhost/" + id);
  EXPECT_EQ(first.status, 200);
  EXPECT_EQ(first.headers, with_type("application/pdf"));
  EXPECT_EQ(first.body, "%PDF-1.7 body");

  const FileResponse second = request("GET", "vlx-file://localhost/" + id);
  EXPECT_EQ(second.status, 404);
  EXPECT_EQ(second.headers, with_type("text/plain; charset=utf-8"));
  EXPECT_EQ(second.body, "file grant expired");
}

TEST_F(FileScheme, OptionsAnswersAtOnceAndKeepsTheGrant) {
  const std::string id = grant(dir.file("a.pdf", "%PDF"));
  const FileResponse pre = request("OPTIONS", "vlx-file://localhost/" + id, "");
  EXPECT_EQ(pre.status, 204);
  EXPECT_EQ(pre.headers, CORS);
  EXPECT_EQ(pre.body, "");
  EXPECT_EQ(request("GET", "vlx-file://localhost/" + id).status, 200);
}

TEST_F(FileScheme, NeverIssuedIdIsExpired) {
  EXPECT_EQ(request("GET", "vlx-file://localhost/41").status, 404);
  EXPECT_EQ(request("GET", "vlx-file://localhost/").status, 404);
}

struct Refusal {
  const char* method;
  const char* origin;
  int status;
  const char* body;
};

class RefusedRequest : public FileScheme, public testing::WithParamInterface<Refusal> {};

// Another page, or a method the page never uses, gets nothing and leaves the grant for the app.
TEST_P(RefusedRequest, IsAnsweredWithoutTakingTheGrant) {
  const std::string id = grant(dir.file("a.pdf", "%PDF"));
  const FileResponse r = request(GetParam().method, "vlx-file://localhost/" + id, GetParam().origin);
  EXPECT_EQ(r.status, GetParam().status);
  EXPECT_EQ(r.body, GetParam().body);
  EXPECT_EQ(r.headers, with_type("text/plain; charset=utf-8"));
  EXPECT_EQ(request("GET", "vlx-file://localhost/" + id).body, "%PDF");
}

INSTANTIATE_TEST_SUITE_P(Requests, RefusedRequest,
                         testing::Values(Refusal{"GET", "", 403, "file access denied"},
                                         Refusal{"GET", "null", 403, "file access denied"},
                                         Refusal{"GET", "https://example.com", 403, "file access denied"},
                                         Refusal{"GET", "vlx-app://app.example", 403, "file access denied"},
                                         Refusal{"GET", "vlx-app://app/", 403, "file access denied"},
                                         Refusal{"POST", "vlx-app://app", 405, "method not allowed"},
                                         Refusal{"HEAD", "vlx-app://app", 405, "method not allowed"},
                                         Refusal{"PUT", "vlx-app://app", 405, "method not allowed"}));

struct UriForm {
  const char* uri;  // "{}" stands for the id
  bool reaches_grant;
};

class GrantUri : public FileScheme, public testing::WithParamInterface<UriForm> {};

TEST_P(GrantUri, IdIsThePathWithoutLeadingSlashes) {
  const std::string id = grant(dir.file("a.pdf", "%PDF"));
  std::string uri = GetParam().uri;
  uri.replace(uri.find("{}"), 2, id);
  EXPECT_EQ(request("GET", uri).status, GetParam().reaches_grant ? 200 : 404) << uri;
}

INSTANTIATE_TEST_SUITE_P(
    Forms, GrantUri,
    testing::Values(UriForm{"vlx-file://localhost/{}", true}, UriForm{"vlx-file://localhost//{}", true},
                    UriForm{"vlx-file://localhost///{}", true}, UriForm{"vlx-file://localhost/{}?x=1", true},
                    UriForm{"vlx-file://localhost/{}#top", true}, UriForm{"vlx-file://elsewhere/{}", true},
                    UriForm{"vlx-file:///{}", true}, UriForm{"vlx-file://localhost/{}/", false},
                    UriForm{"vlx-file://localhost/%30{}", false}));

TEST_F(FileScheme, FileOfExactlyTheLimitIsServedWhole) {
  const std::string id = grant(dir.sparse("max.pdf", MAX_PDF_BYTES));
  const FileResponse r = request("GET", "vlx-file://localhost/" + id);
  EXPECT_EQ(r.status, 200);
  EXPECT_EQ(r.body.size(), MAX_PDF_BYTES);
}

TEST_F(FileScheme, FileGrownPastTheLimitIsRefusedAndExpires) {
  const std::string path = dir.sparse("grows.pdf", MAX_PDF_BYTES);
  const std::string id = grant(path);
  dir.sparse("grows.pdf", MAX_PDF_BYTES + 1);
  const FileResponse r = request("GET", "vlx-file://localhost/" + id);
  EXPECT_EQ(r.status, 413);
  EXPECT_EQ(r.body, "file is over 100MB");
  EXPECT_EQ(request("GET", "vlx-file://localhost/" + id).status, 404);
}

// A file whose metadata shows no size but which reads without end (here a device put in the
// file's place) is read only to one byte past the limit.
TEST_F(FileScheme, ReadStopsOneBytePastTheLimit) {
  const std::string path = dir.file("a.pdf", "%PDF");
  const std::string id = grant(path);
  std::filesystem::remove(path);
  std::filesystem::create_symlink("/dev/zero", path);
  const FileResponse r = request("GET", "vlx-file://localhost/" + id);
  EXPECT_EQ(r.status, 413);
  EXPECT_EQ(r.body, "file is over 100MB");
}

TEST_F(FileScheme, FileGoneOrUnreadableIsNotAvailable) {
  const std::string gone = dir.file("gone.pdf", "%PDF");
  const std::string gone_id = grant(gone);
  std::filesystem::remove(gone);
  FileResponse r = request("GET", "vlx-file://localhost/" + gone_id);
  EXPECT_EQ(r.status, 503);
  EXPECT_EQ(r.headers, with_type("text/plain; charset=utf-8"));
  EXPECT_EQ(r.body, "file is not available yet: No such file or directory (os error 2)");

  std::filesystem::create_directory(dir.path("now-a-folder.pdf"));
  r = request("GET", "vlx-file://localhost/" + grant(dir.path("now-a-folder.pdf")));
  EXPECT_EQ(r.status, 503);
  EXPECT_EQ(r.body, "file is not available yet: Is a directory (os error 21)");
}

TEST_F(FileScheme, ContentIsReadAtFetchTime) {
  const std::string path = dir.file("a.pdf", "old");
  const std::string id = grant(path);
  dir.file("a.pdf", "new content");
  EXPECT_EQ(request("GET", "vlx-file://localhost/" + id).body, "new content");
}

}  // namespace
}  // namespace vlx::bridge
