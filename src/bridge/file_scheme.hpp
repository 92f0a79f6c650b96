#pragma once
// The vlx-file scheme: each granted file is served once, to the app's own page, read on a
// short-lived thread of its own and answered on the main thread.
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "bridge/file_grants.hpp"

namespace vlx::bridge {

inline constexpr std::string_view MSG_GRANT_EXPIRED = "file grant expired";

struct FileRequest {
  std::string method;  // "GET", "OPTIONS", ...
  std::string uri;     // the whole request URI, "vlx-file://localhost/0"
  std::string origin;  // the request's Origin header; empty when it has none
};

struct FileResponse {
  int status = 200;
  std::vector<std::pair<std::string, std::string>> headers;  // in the order to send
  std::string body;
};

// Takes the one answer of a request. The platform layer hands it to the web view.
class FileResponder {
 public:
  virtual ~FileResponder() = default;
  virtual void respond(FileResponse response) = 0;
};

// Runs a task on the main thread (the platform layer does this from an idle callback).
using PostToMain = std::function<void(std::function<void()>)>;

// The scheme handler: answers OPTIONS and refusals at once, else takes the grant out and starts
// a thread that reads the file and posts the answer back to the main thread.
void serve_file_protocol(const std::shared_ptr<DesktopFileGrants>& grants, const FileRequest& request,
                         std::unique_ptr<FileResponder> responder, PostToMain post_to_main);

// Reads a granted file and builds its answer; runs on the serving thread. Only the file the grant
// was made for is served: anything else now at its path answers as an expired grant.
FileResponse serve_granted_file(const Grant& grant);

// A plain-text answer with the cross-origin headers.
FileResponse text_response(int status, std::string_view text);

}  // namespace vlx::bridge
