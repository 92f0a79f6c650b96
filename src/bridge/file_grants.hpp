#pragma once
// Single-use grants of local PDF files to the page: the checks a path must pass, the store of
// granted paths under decimal ids, and the granted-file record the page receives.
#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <variant>
#include <vector>

#include "context/result.hpp"

namespace vlx::bridge {

using context::Result;

inline constexpr std::uint64_t MAX_PDF_BYTES = 104'857'600;

inline constexpr std::string_view MSG_NOT_PDF = "That doesn't look like a PDF.";
inline constexpr std::string_view MSG_NOT_FILE = "That isn't a file.";
inline constexpr std::string_view MSG_CLOUD_PLACEHOLDER =
    "This file is in iCloud and isn't downloaded to this Mac yet. Open it once in Finder to "
    "download it, then try again.";
inline constexpr std::string_view MSG_EMPTY = "That PDF appears to be empty.";
inline constexpr std::string_view MSG_TOO_LARGE = "That file is over 100MB. Try a smaller PDF.";

// What identifies the file a grant was made for: a file put in its place later (a link, a
// rename, a rewrite) differs in at least one of these.
struct FileIdentity {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  std::uint64_t size = 0;
  std::int64_t mtime_sec = 0;
  std::int64_t mtime_nsec = 0;
  bool operator==(const FileIdentity&) const = default;
};

// A granted file: where it is, and which file it was when it passed the checks.
struct Grant {
  std::string path;
  FileIdentity identity;
};

// A file the checks turned away, as the page is told of it: its name and the check's message.
struct RefusedFile {
  std::string name;
  std::string error;
};

struct GrantedFile {
  std::string id;
  std::string name;
  std::uint64_t size = 0;
  std::string mime;
  std::string url;
};

class DesktopFileGrants {
 public:
  // Registers the grant under a new id ("0", "1", ...) and returns the id.
  std::string insert_grant(Grant grant);
  // Removes and returns the grant under id; each grant is taken once.
  std::optional<Grant> take_grant(const std::string& id);

 private:
  std::mutex mutex_;
  std::unordered_map<std::string, Grant> files_;
  std::atomic<std::uint64_t> next_id_{0};
};

// Whether the file's data is absent from this machine (a cloud placeholder). The platform layer
// supplies its own; Linux has no such files.
using CloudPlaceholderTest = std::function<bool(const std::string& path)>;

// Checks the path and grants it; the failure message is shown to the user unchanged. A link the
// user chose is resolved here once; the grant holds the resolved path and the identity of the
// file that was opened and checked.
Result<GrantedFile> grant_pdf(DesktopFileGrants& grants, std::string path,
                              const CloudPlaceholderTest& is_cloud_placeholder = {});

// An open descriptor of a regular file, never of a link, a pipe or a device, and what fstat said
// of it. Opening does not wait for a pipe's writer.
struct OpenedFile {
  int fd = -1;
  FileIdentity identity;
  OpenedFile() = default;
  OpenedFile(const OpenedFile&) = delete;
  OpenedFile& operator=(const OpenedFile&) = delete;
  OpenedFile(OpenedFile&& other) noexcept;
  OpenedFile& operator=(OpenedFile&& other) noexcept;
  ~OpenedFile();
};

// Why open_regular_file failed: the system's error number, or the file is not a regular one.
struct OpenFailure {
  int errnum = 0;  // 0 when the path opened but is no regular file
};

// Opens path for reading without following a link in its last component.
std::variant<OpenedFile, OpenFailure> open_regular_file(const std::string& path);

// Compact JSON with the keys id, name, size, mime, url in that order.
void serialize_granted_file(const GrantedFile& file, std::string& out);
std::string serialize_granted_files(const std::vector<GrantedFile>& files);
// Compact JSON with the keys name, error in that order.
void serialize_refused_file(const RefusedFile& file, std::string& out);

// The last component of a path, trailing separators not counted; empty for a root.
std::string_view last_component(std::string_view path);

// "{description} (os error {code})" for an errno value.
std::string os_error_text(int errnum);

}  // namespace vlx::bridge
