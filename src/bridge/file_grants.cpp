#include "bridge/file_grants.hpp"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <nlohmann/json.hpp>

#include "context/text.hpp"

namespace vlx::bridge {
namespace {

using context::fail;

// The last component, trailing separators not counted; empty for a root.
std::string_view last_component(std::string_view path) {
  while (!path.empty() && path.back() == '/') path.remove_suffix(1);
  const std::size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

bool has_pdf_extension(std::string_view name) {
  if (name.empty() || name == "." || name == "..") return false;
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

std::string json_string(std::string_view s) {
  return nlohmann::json(std::string(s)).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

[[noreturn]] void poisoned() {
  std::fputs("file grants poisoned\n", stderr);
  std::abort();
}

}  // namespace

std::string os_error_text(int errnum) {
  char buf[256];
  // The GNU strerror_r answers a pointer that may or may not be buf.
  const char* text = strerror_r(errnum, buf, sizeof buf);
  return std::string(text) + " (os error " + std::to_string(errnum) + ")";
}

std::string DesktopFileGrants::insert_grant(std::string path) {
  std::string id = std::to_string(next_id_.fetch_add(1, std::memory_order_seq_cst));
  try {
    std::lock_guard lock(mutex_);
    files_.emplace(id, std::move(path));
  } catch (const std::system_error&) {
    poisoned();
  }
  return id;
}

std::optional<std::string> DesktopFileGrants::take_grant(const std::string& id) {
  try {
    std::lock_guard lock(mutex_);
    auto it = files_.find(id);
    if (it == files_.end()) return std::nullopt;
    std::string path = std::move(it->second);
    files_.erase(it);
    return path;
  } catch (const std::system_error&) {
    poisoned();
  }
}

Result<GrantedFile> grant_pdf(DesktopFileGrants& grants, std::string path,
                              const CloudPlaceholderTest& is_cloud_placeholder) {
  const std::string_view name = last_component(path);
  if (!has_pdf_extension(name)) return fail(std::string(MSG_NOT_PDF));

  // stat would read a path with a NUL byte only up to it, i.e. some other file.
  if (path.find('\0') != std::string::npos) {
    return fail("could not inspect file: " + os_error_text(EINVAL));
  }
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) {
    return fail("could not inspect file: " + os_error_text(errno));
  }
  if (!S_ISREG(st.st_mode)) return fail(std::string(MSG_NOT_FILE));
  if (is_cloud_placeholder && is_cloud_placeholder(path)) {
    return fail(std::string(MSG_CLOUD_PLACEHOLDER));
  }
  const auto size = static_cast<std::uint64_t>(st.st_size);
  if (size == 0) return fail(std::string(MSG_EMPTY));
  if (size > MAX_PDF_BYTES) return fail(std::string(MSG_TOO_LARGE));

  std::string shown = context::is_valid_utf8(name) ? std::string(name) : "document.pdf";
  std::string id = grants.insert_grant(std::move(path));
  std::string url = "vlx-file://localhost/" + id;
  return GrantedFile{std::move(id), std::move(shown), size, "application/pdf", std::move(url)};
}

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

}  // namespace vlx::bridge
