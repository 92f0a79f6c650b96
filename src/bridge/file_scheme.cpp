#include "bridge/file_scheme.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <variant>

#include "contract/page_bridge.hpp"

namespace vlx::bridge {
namespace {

constexpr std::string_view TEXT_TYPE = "text/plain; charset=utf-8";

FileResponse with_cors(int status) {
  FileResponse r;
  r.status = status;
  r.headers = {{"Access-Control-Allow-Origin", std::string(contract::APP_ORIGIN)},
               {"Access-Control-Allow-Methods", "GET, OPTIONS"},
               {"Access-Control-Allow-Headers", "*"}};
  return r;
}

FileResponse not_available(int errnum) {
  return text_response(503, "file is not available yet: " + os_error_text(errnum));
}

// The URI's path: after the authority, before any query or fragment; not percent-decoded.
std::string_view uri_path(std::string_view uri) {
  if (const std::size_t scheme_end = uri.find("://"); scheme_end != std::string_view::npos) {
    uri.remove_prefix(scheme_end + 3);
    const std::size_t path_start = uri.find_first_of("/?#");
    uri.remove_prefix(path_start == std::string_view::npos ? uri.size() : path_start);
  }
  return uri.substr(0, uri.find_first_of("?#"));
}

}  // namespace

FileResponse text_response(int status, std::string_view text) {
  FileResponse r = with_cors(status);
  r.headers.emplace_back("Content-Type", std::string(TEXT_TYPE));
  r.body = std::string(text);
  return r;
}

FileResponse serve_granted_file(const Grant& grant) {
  auto opened = open_regular_file(grant.path);
  if (const auto* failure = std::get_if<OpenFailure>(&opened)) {
    // A link (ELOOP), a pipe, a folder or a device now in the file's place is not what was granted.
    if (failure->errnum == 0 || failure->errnum == ELOOP) return text_response(404, MSG_GRANT_EXPIRED);
    return not_available(failure->errnum);
  }
  const OpenedFile& file = std::get<OpenedFile>(opened);
  if (file.identity.size > MAX_PDF_BYTES) return text_response(413, "file is over 100MB");
  if (file.identity.size == 0) return text_response(422, MSG_EMPTY);
  // Another file renamed over the path, or the file rewritten since it was checked.
  if (file.identity != grant.identity) return text_response(404, MSG_GRANT_EXPIRED);

  // One byte past the limit tells a file that grew since its metadata was read.
  constexpr std::size_t LIMIT = MAX_PDF_BYTES + 1;
  std::string bytes(std::min<std::size_t>(static_cast<std::size_t>(file.identity.size) + 1, LIMIT), '\0');
  std::size_t total = 0;
  for (;;) {
    if (total == bytes.size()) {
      if (bytes.size() == LIMIT) break;
      bytes.resize(std::min(bytes.size() * 2, LIMIT));
    }
    const ssize_t n = ::read(file.fd, bytes.data() + total, bytes.size() - total);
    if (n < 0) {
      if (errno == EINTR) continue;
      return not_available(errno);
    }
    if (n == 0) break;
    total += static_cast<std::size_t>(n);
  }
  if (total > MAX_PDF_BYTES) return text_response(413, "file is over 100MB");
  // Cut short while it was read: the grant's checks no longer hold for what was read.
  if (total == 0) return text_response(422, MSG_EMPTY);
  if (total != file.identity.size) return text_response(404, MSG_GRANT_EXPIRED);
  bytes.resize(total);

  FileResponse r = with_cors(200);
  r.headers.emplace_back("Content-Type", "application/pdf");
  r.body = std::move(bytes);
  return r;
}

void serve_file_protocol(const std::shared_ptr<DesktopFileGrants>& grants, const FileRequest& request,
                         std::unique_ptr<FileResponder> responder, PostToMain post_to_main) {
  if (request.method == "OPTIONS") {
    responder->respond(with_cors(204));
    return;
  }
  // WebKit sends custom schemes no preflight and checks only the allow-origin header, so the
  // file must be kept from any page but the app's own here. A refused request leaves the grant
  // in place.
  if (request.origin != contract::APP_ORIGIN) {
    responder->respond(text_response(403, "file access denied"));
    return;
  }
  if (request.method != "GET") {
    responder->respond(text_response(405, "method not allowed"));
    return;
  }

  std::string_view id = uri_path(request.uri);
  id.remove_prefix(std::min(id.find_first_not_of('/'), id.size()));
  std::optional<Grant> grant = grants->take_grant(std::string(id));
  if (!grant) {
    responder->respond(text_response(404, MSG_GRANT_EXPIRED));
    return;
  }

  std::shared_ptr<FileResponder> shared(std::move(responder));
  try {
    std::thread([grant = std::move(*grant), shared, post = std::move(post_to_main)]() mutable {
      auto response = std::make_shared<FileResponse>(serve_granted_file(grant));
      post([shared, response] { shared->respond(std::move(*response)); });
    }).detach();
  } catch (const std::system_error&) {
    std::fputs("failed to spawn thread\n", stderr);
    std::abort();
  }
}

}  // namespace vlx::bridge
