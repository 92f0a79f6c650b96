/*
 * Drives serve_file_protocol with real files in a temporary folder and checks the status, headers,
 * body and number of answers. The fixture grants a file, sends a request with a
 * RecordingResponder, and either finds the answer there at once or lets MainLoop run the task
 * posted by the reading thread. Since that task runs on the test's own thread, the recorded thread
 * id shows whether the answer came through the main loop. Many tests send a second GET with the
 * same id, because its status tells whether the first request took the grant.
 */
#include "bridge/file_scheme.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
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

// Compared as a whole vector, so the order and the number of headers count as well as their
// values.
const Headers CORS = {{"Access-Control-Allow-Origin", "vlx-app://app"},
                      {"Access-Control-Allow-Methods", "GET, OPTIONS"},
                      {"Access-Control-Allow-Headers", "*"}};

// The type goes last because both text_response and the 200 answer append it after the
// cross-origin headers.
Headers with_type(const std::string& type) {
  Headers h = CORS;
  h.emplace_back("Content-Type", type);
  return h;
}

// Shared between the test and the responder, because serve_file_protocol takes ownership of the
// responder and may destroy it before the test looks. An empty response means nothing has been
// answered yet.
struct Answer {
  std::optional<FileResponse> response;
  std::thread::id thread;
  int calls = 0;
};

// Needs no lock: respond runs on the test's thread, either inside serve_file_protocol or from the
// task that run_one takes.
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
  // The returned function keeps a bare pointer to this loop and is called from a detached thread,
  // so the loop must live until the task has been posted.
  PostToMain poster() {
    return [this](std::function<void()> task) {
      std::lock_guard lock(mutex_);
      tasks_.push_back(std::move(task));
      // Notifying with the lock held means run_one cannot take the task, and the test cannot go on
      // to destroy the loop, before notify_all is done.
      ready_.notify_all();
    };
  }
  // Generous: a loaded machine takes seconds to read a file of the size limit.
  bool run_one(std::chrono::seconds timeout = std::chrono::seconds(60)) {
    std::unique_lock lock(mutex_);
    // The predicate covers a task posted before the wait began as well as spurious wake-ups; false
    // comes back only when the queue is still empty at the timeout.
    if (!ready_.wait_for(lock, timeout, [&] { return !tasks_.empty(); })) return false;
    auto task = std::move(tasks_.front());
    tasks_.pop_front();
    // Released before the task runs, since a task that posts another one would otherwise lock the
    // same mutex twice.
    lock.unlock();
    task();
    return true;
  }

 private:
  std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<std::function<void()>> tasks_;
};

// GoogleTest builds a new fixture for each test, so no test sees another's folder, grants or
// queued tasks.
class FileScheme : public testing::Test {
 protected:
  // Sends one request; answers given at once are returned as they are, file reads after the
  // main loop has run the posted answer.
  FileResponse request(const std::string& method, const std::string& uri,
                       const std::string& origin = "vlx-app://app") {
    auto answer = std::make_shared<Answer>();
    serve_file_protocol(grants, {method, uri, origin}, std::make_unique<RecordingResponder>(answer),
                        loop.poster());
    // Reading the answer without a lock is sound here: the reading thread only posts, and respond
    // waits for run_one below. OPTIONS, a refusal and an unknown id are answered inside the call
    // and skip this branch.
    if (!answer->response) {
      EXPECT_TRUE(loop.run_one()) << "no answer was posted";
      EXPECT_EQ(answer->thread, std::this_thread::get_id()) << "answered off the main thread";
    }
    EXPECT_EQ(answer->calls, 1);
    // A status of -1 makes the caller's comparison fail instead of reading an empty optional.
    return answer->response.value_or(FileResponse{-1, {}, {}});
  }

  // Grants the file through all of its checks.
  std::string grant(const std::string& path) {
    const Result<GrantedFile> granted = grant_pdf(*grants, path);
    EXPECT_TRUE(granted.ok()) << granted.message();
    return granted ? granted.value().id : "none";
  }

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

  // The first GET took the grant out, so the file's still being there unchanged does not help.
  const FileResponse second = request("GET", "vlx-file://localhost/" + id);
  EXPECT_EQ(second.status, 404);
  EXPECT_EQ(second.headers, with_type("text/plain; charset=utf-8"));
  EXPECT_EQ(second.body, "file grant expired");
}

TEST_F(FileScheme, OptionsAnswersAtOnceAndKeepsTheGrant) {
  const std::string id = grant(dir.file("a.pdf", "%PDF"));
  // The empty origin would earn a GET a 403; OPTIONS is answered before the origin is looked at.
  const FileResponse pre = request("OPTIONS", "vlx-file://localhost/" + id, "");
  EXPECT_EQ(pre.status, 204);
  EXPECT_EQ(pre.headers, CORS);
  EXPECT_EQ(pre.body, "");
  EXPECT_EQ(request("GET", "vlx-file://localhost/" + id).status, 200);
}

TEST_F(FileScheme, NeverIssuedIdIsExpired) {
  EXPECT_EQ(request("GET", "vlx-file://localhost/41").status, 404);
  // With a path of only slashes find_first_not_of gives npos, which is clamped to the path's
  // length, so the id looked up is the empty string.
  EXPECT_EQ(request("GET", "vlx-file://localhost/").status, 404);
}

// One request that must be turned away, with the exact answer it gets.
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

// The origin must equal the app's in full, so a longer host or a trailing slash is refused. The
// method rows use the app's own origin because the origin is checked first and would otherwise
// turn the 405 into a 403.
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
  // Each uri must contain "{}": without it find returns npos and replace throws.
  uri.replace(uri.find("{}"), 2, id);
  EXPECT_EQ(request("GET", uri).status, GetParam().reaches_grant ? 200 : 404) << uri;
}

// Take an id of 0: "///0" loses its leading slashes and "0?x=1" its query, leaving "0" both times,
// and the host is skipped without a check. "0/" keeps its trailing slash and "%300" is not
// decoded, so neither names the grant.
INSTANTIATE_TEST_SUITE_P(
    Forms, GrantUri,
    testing::Values(UriForm{"vlx-file://localhost/{}", true}, UriForm{"vlx-file://localhost//{}", true},
                    UriForm{"vlx-file://localhost///{}", true}, UriForm{"vlx-file://localhost/{}?x=1", true},
                    UriForm{"vlx-file://localhost/{}#top", true}, UriForm{"vlx-file://elsewhere/{}", true},
                    UriForm{"vlx-file:///{}", true}, UriForm{"vlx-file://localhost/{}/", false},
                    UriForm{"vlx-file://localhost/%30{}", false}));

// The buffer starts one byte larger than the file, so after the last byte there is still room for
// the read that returns 0, and the total does not pass the limit.
TEST_F(FileScheme, FileOfExactlyTheLimitIsServedWhole) {
  const std::string id = grant(dir.sparse("max.pdf", MAX_PDF_BYTES));
  const FileResponse r = request("GET", "vlx-file://localhost/" + id);
  EXPECT_EQ(r.status, 200);
  EXPECT_EQ(r.body.size(), MAX_PDF_BYTES);
}

TEST_F(FileScheme, FileGrownPastTheLimitIsRefusedAndExpires) {
  const std::string path = dir.sparse("grows.pdf", MAX_PDF_BYTES);
  const std::string id = grant(path);
  // Rewrites the same path one byte larger. The size is tested before the identity, which is why
  // the answer is 413 and not an expired grant.
  dir.sparse("grows.pdf", MAX_PDF_BYTES + 1);
  const FileResponse r = request("GET", "vlx-file://localhost/" + id);
  EXPECT_EQ(r.status, 413);
  EXPECT_EQ(r.body, "file is over 100MB");
  EXPECT_EQ(request("GET", "vlx-file://localhost/" + id).status, 404);
}

TEST_F(FileScheme, FileGoneIsNotAvailable) {
  const std::string gone = dir.file("gone.pdf", "%PDF");
  const std::string gone_id = grant(gone);
  // The open now fails with an error other than ELOOP, which is reported as 503 with the system's
  // text, not as an expired grant.
  std::filesystem::remove(gone);
  FileResponse r = request("GET", "vlx-file://localhost/" + gone_id);
  EXPECT_EQ(r.status, 503);
  EXPECT_EQ(r.headers, with_type("text/plain; charset=utf-8"));
  EXPECT_EQ(r.body, "file is not available yet: No such file or directory (os error 2)");
}

// What happens to the granted file between the grant and the page's fetch.
struct Change {
  // Becomes part of the test's name, so it may hold only letters, digits and underscores.
  const char* name;
  // A plain function pointer, so the lambdas in the table cannot capture anything; they get the
  // folder and the path as arguments.
  void (*apply)(const TempDir& dir, const std::string& path);
  int status;
  const char* body;  // nullptr: the granted file's bytes
};

// Replacements are made with this same length, so that a difference in size cannot be what gives
// them away.
const std::string GRANTED_BYTES = "%PDF-1.7 granted";

void replace_with_link(const std::string& path, const std::string& target) {
  // The old file has to go first, as create_symlink fails on an existing path.
  std::filesystem::remove(path);
  std::filesystem::create_symlink(target, path);
}

void set_mtime_ahead(const std::string& path) {
  struct stat st {};
  ::stat(path.c_str(), &st);
  // The first entry is the access time, kept as it was; the second is the modification time, moved
  // five seconds on. A rewrite right after the grant could otherwise fall on the same timestamp.
  const timespec times[2] = {st.st_atim, {st.st_mtim.tv_sec + 5, st.st_mtim.tv_nsec}};
  ::utimensat(AT_FDCWD, path.c_str(), times, 0);
}

// The expected statuses follow the order of checks in serve_granted_file: opening, size limit,
// emptiness, then identity. An emptied file has a changed identity too, yet answers 422 because
// emptiness is tested first.
const Change CHANGES[] = {
    {"untouched", [](const TempDir&, const std::string&) {}, 200, nullptr},
    {"replaced_by_a_link_to_a_text_file",
     [](const TempDir& d, const std::string& p) { replace_with_link(p, d.file("notes.txt", "secret text")); },
     404, "file grant expired"},
    {"another_file_renamed_over_it",
     [](const TempDir& d, const std::string& p) {
       std::filesystem::rename(d.file("other.pdf", std::string(GRANTED_BYTES.size(), 'x')), p);
     },
     404, "file grant expired"},
    // A blocking open would wait for a writer that never comes.
    {"replaced_by_a_fifo",
     [](const TempDir&, const std::string& p) {
       std::filesystem::remove(p);
       ::mkfifo(p.c_str(), 0600);
     },
     404, "file grant expired"},
    {"replaced_by_a_folder",
     [](const TempDir&, const std::string& p) {
       std::filesystem::remove(p);
       std::filesystem::create_directory(p);
     },
     404, "file grant expired"},
    {"replaced_by_a_link_to_a_device",
     [](const TempDir&, const std::string& p) { replace_with_link(p, "/dev/zero"); }, 404,
     "file grant expired"},
    {"rewritten_in_place_at_the_same_size",
     [](const TempDir& d, const std::string&) {
       // Writing through the same path keeps the same file and size, leaving the time as the mark
       // of the change.
       set_mtime_ahead(d.file("a.pdf", std::string(GRANTED_BYTES.size(), 'y')));
     },
     404, "file grant expired"},
    {"only_its_time_changed", [](const TempDir&, const std::string& p) { set_mtime_ahead(p); }, 404,
     "file grant expired"},
    {"emptied", [](const TempDir&, const std::string& p) { std::filesystem::resize_file(p, 0); }, 422,
     "That PDF appears to be empty."},
};

class ChangedAfterTheGrant : public FileScheme, public testing::WithParamInterface<Change> {};

TEST_P(ChangedAfterTheGrant, ServesOnlyTheFileThatWasChecked) {
  const std::string path = dir.file("a.pdf", GRANTED_BYTES);
  const std::string id = grant(path);
  GetParam().apply(dir, path);
  const FileResponse r = request("GET", "vlx-file://localhost/" + id);
  EXPECT_EQ(r.status, GetParam().status);
  EXPECT_EQ(r.body, GetParam().body ? std::string(GetParam().body) : GRANTED_BYTES);
  // Holds for failed fetches too, since the grant is taken before the file is opened.
  EXPECT_EQ(request("GET", "vlx-file://localhost/" + id).status, 404) << "the grant outlived its fetch";
}

INSTANTIATE_TEST_SUITE_P(Changes, ChangedAfterTheGrant, testing::ValuesIn(CHANGES),
                         [](const auto& info) { return std::string(info.param.name); });

// The user's link was resolved at the grant: pointing it elsewhere later changes nothing.
TEST_F(FileScheme, LinkRetargetedAfterTheGrantStillServesTheChosenFile) {
  const std::string chosen = dir.file("chosen.bin", GRANTED_BYTES);
  std::filesystem::create_symlink(chosen, dir.path("link.pdf"));
  const std::string id = grant(dir.path("link.pdf"));
  replace_with_link(dir.path("link.pdf"), dir.file("notes.txt", "secret text"));
  // The bytes come from the path stored in the grant; opening the link again would have led to the
  // text file.
  const FileResponse r = request("GET", "vlx-file://localhost/" + id);
  EXPECT_EQ(r.status, 200);
  EXPECT_EQ(r.body, GRANTED_BYTES);
}

}  // namespace
}  // namespace vlx::bridge
