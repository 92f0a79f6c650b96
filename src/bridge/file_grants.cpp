/*
 * Turns a path chosen by the user into a single-use grant and a record for the page. grant_pdf
 * checks the name, resolves links, checks the file's kind, opens it and checks its size;
 * insert_grant comes last, so a refused path uses up no id. What is stored is the resolved path
 * plus the identity read from the open descriptor, and take_grant hands that out once. The grants
 * sit behind one mutex, while ids come from an atomic counter outside it. The serializers write
 * the records as JSON text.
 */
#include "bridge/file_grants.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include <utility>

#include <nlohmann/json.hpp>

#include "context/text.hpp"
#include "contract/page_bridge.hpp"

namespace vlx::bridge {
namespace {

using context::fail;

bool has_pdf_extension(std::string_view name) {
  if (name.empty() || name == "." || name == "..") return false;
  // The last dot decides: "a.pdf.zip" gives "zip" and fails, "..pdf" has its last dot at index 1
  // and passes.
  const std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return false;  // no dot, or only a leading one
  const std::string_view ext = name.substr(dot + 1);
  if (ext.size() != 3) return false;
  const char* pdf = "pdf";
  for (std::size_t i = 0; i < 3; ++i) {
    char c = ext[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != pdf[i]) return false;
  }
  return true;
}

// Returns a quoted, escaped JSON string. Bytes that are not valid UTF-8 become U+FFFD; the default
// handler would throw on them.
std::string json_string(std::string_view s) {
  return nlohmann::json(std::string(s)).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

FileIdentity identity_of(const struct stat& st) {
  return FileIdentity{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino),
                      static_cast<std::uint64_t>(st.st_size), static_cast<std::int64_t>(st.st_mtim.tv_sec),
                      static_cast<std::int64_t>(st.st_mtim.tv_nsec)};
}

// The path with every link resolved, or the system's error number.
std::variant<std::string, int> resolved_path(const std::string& path) {
  // Given a null buffer, realpath allocates the result with malloc, so it must be released with
  // free and not delete.
  std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(path.c_str(), nullptr), &std::free);
  if (!resolved) return errno;
  return std::string(resolved.get());
}

// Reached when locking the store's mutex throws. Being noreturn, it also lets take_grant end its
// catch block without a value.
[[noreturn]] void poisoned() {
  std::fputs("file grants poisoned\n", stderr);
  std::abort();
}

}  // namespace

// "folder.pdf/" gives "folder.pdf" and "/" gives an empty view. The result points into the
// argument's characters and must not outlive them.
std::string_view last_component(std::string_view path) {
  while (!path.empty() && path.back() == '/') path.remove_suffix(1);
  const std::size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

std::string os_error_text(int errnum) {
  char buf[256];
  // The GNU strerror_r answers a pointer that may or may not be buf.
  const char* text = strerror_r(errnum, buf, sizeof buf);
  return std::string(text) + " (os error " + std::to_string(errnum) + ")";
}

OpenedFile::OpenedFile(OpenedFile&& other) noexcept
    : fd(std::exchange(other.fd, -1)), identity(other.identity) {}

OpenedFile& OpenedFile::operator=(OpenedFile&& other) noexcept {
  if (this != &other) {
    if (fd >= 0) ::close(fd);
    // The source is left with -1, so exactly one object closes the descriptor.
    fd = std::exchange(other.fd, -1);
    identity = other.identity;
  }
  return *this;
}

OpenedFile::~OpenedFile() {
  if (fd >= 0) ::close(fd);
}

std::variant<OpenedFile, OpenFailure> open_regular_file(const std::string& path) {
  if (path.find('\0') != std::string::npos) return OpenFailure{EINVAL};
  // Not following a link and not waiting for a pipe's writer: whatever was put in the file's
  // place, the open returns at once.
  OpenedFile file;
  file.fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (file.fd < 0) return OpenFailure{errno};
  struct stat st {};
  // The descriptor is asked, not the path, so kind and identity belong to the file actually opened
  // even if the path is replaced meanwhile. On an early return the destructor of file closes it,
  // after errno has been copied.
  if (::fstat(file.fd, &st) != 0) return OpenFailure{errno};
  if (!S_ISREG(st.st_mode)) return OpenFailure{0};
  file.identity = identity_of(st);
  return file;
}

std::string DesktopFileGrants::insert_grant(Grant grant) {
  // fetch_add yields the value before the increment, so ids start at "0" and concurrent callers
  // get different ones without holding the lock.
  std::string id = std::to_string(next_id_.fetch_add(1, std::memory_order_seq_cst));
  try {
    std::lock_guard lock(mutex_);
    files_.emplace(id, std::move(grant));
  } catch (const std::system_error&) {
    poisoned();
  }
  return id;
}

std::optional<Grant> DesktopFileGrants::take_grant(const std::string& id) {
  try {
    std::lock_guard lock(mutex_);
    auto it = files_.find(id);
    if (it == files_.end()) return std::nullopt;
    // Moved out before the erase, which destroys the stored element.
    Grant grant = std::move(it->second);
    files_.erase(it);
    return grant;
  } catch (const std::system_error&) {
    poisoned();
  }
}

Result<GrantedFile> grant_pdf(DesktopFileGrants& grants, std::string path,
                              const CloudPlaceholderTest& is_cloud_placeholder) {
  // A view into path, so path must stay unchanged while name is in use. It is the name the user
  // chose, not the link's target: shortcut.pdf leading to target.bin passes the extension check.
  const std::string_view name = last_component(path);
  if (!has_pdf_extension(name)) return fail(std::string(MSG_NOT_PDF));

  // A system call would read a path with a NUL byte only up to it, i.e. some other file.
  if (path.find('\0') != std::string::npos) {
    return fail("could not inspect file: " + os_error_text(EINVAL));
  }
  // A link the user chose is followed here, once; what is served later must be this very file.
  auto resolved = resolved_path(path);
  if (const int* errnum = std::get_if<int>(&resolved))
    return fail("could not inspect file: " + os_error_text(*errnum));
  const std::string& real = std::get<std::string>(resolved);
  // Only a regular file is opened: opening a device may act on it.
  struct stat st {};
  if (::stat(real.c_str(), &st) != 0) return fail("could not inspect file: " + os_error_text(errno));
  if (!S_ISREG(st.st_mode)) return fail(std::string(MSG_NOT_FILE));
  // Repeats the kind check on the descriptor, since the path may have changed after the stat
  // above.
  auto opened = open_regular_file(real);
  if (const auto* failure = std::get_if<OpenFailure>(&opened)) {
    if (failure->errnum == 0) return fail(std::string(MSG_NOT_FILE));
    return fail("could not inspect file: " + os_error_text(failure->errnum));
  }
  const FileIdentity identity = std::get<OpenedFile>(opened).identity;
  // An empty function means there is no such test; calling it would throw.
  if (is_cloud_placeholder && is_cloud_placeholder(real)) {
    return fail(std::string(MSG_CLOUD_PLACEHOLDER));
  }
  if (identity.size == 0) return fail(std::string(MSG_EMPTY));
  // Exactly 104857600 bytes still passes; one more is refused.
  if (identity.size > MAX_PDF_BYTES) return fail(std::string(MSG_TOO_LARGE));

  std::string shown = context::is_valid_utf8(name) ? std::string(name) : "document.pdf";
  std::string id = grants.insert_grant(Grant{real, identity});
  std::string url = std::string(contract::FILE_SCHEME) + "://localhost/" + id;
  // id is moved from here, so url has to be built before this line.
  return GrantedFile{std::move(id), std::move(shown), identity.size, "application/pdf", std::move(url)};
}

// Appends to out without clearing it, which lets the list version reuse one buffer.
void serialize_granted_file(const GrantedFile& file, std::string& out) {
  out += "{\"id\":";
  out += json_string(file.id);
  out += ",\"name\":";
  out += json_string(file.name);
  out += ",\"size\":";
  out += std::to_string(file.size);
  out += ",\"mime\":";
  out += json_string(file.mime);
  out += ",\"url\":";
  out += json_string(file.url);
  out += "}";
}

std::string serialize_granted_files(const std::vector<GrantedFile>& files) {
  std::string out = "[";
  for (std::size_t i = 0; i < files.size(); ++i) {
    if (i > 0) out += ",";
    serialize_granted_file(files[i], out);
  }
  return out + "]";
}

void serialize_refused_file(const RefusedFile& file, std::string& out) {
  out += "{\"name\":";
  out += json_string(file.name);
  out += ",\"error\":";
  out += json_string(file.error);
  out += "}";
}

}  // namespace vlx::bridge
