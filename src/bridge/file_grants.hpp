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

struct GrantedFile {
  std::string id;
  std::string name;
  std::uint64_t size = 0;
  std::string mime;
  std::string url;
};

// Paths are byte strings, exactly as given (not made absolute, not resolved).
class DesktopFileGrants {
 public:
  // Registers the path under a new id ("0", "1", ...) and returns the id.
  std::string insert_grant(std::string path);
  // Removes and returns the path granted under id; each grant is taken once.
  std::optional<std::string> take_grant(const std::string& id);

 private:
  std::mutex mutex_;
  std::unordered_map<std::string, std::string> files_;
  std::atomic<std::uint64_t> next_id_{0};
};

// Whether the file's data is absent from this machine (a cloud placeholder). The platform layer
// supplies its own; Linux has no such files.
using CloudPlaceholderTest = std::function<bool(const std::string& path)>;

// Checks the path and grants it; the failure message is shown to the user unchanged.
Result<GrantedFile> grant_pdf(DesktopFileGrants& grants, std::string path,
                              const CloudPlaceholderTest& is_cloud_placeholder = {});

// Compact JSON with the keys id, name, size, mime, url in that order.
void serialize_granted_file(const GrantedFile& file, std::string& out);
std::string serialize_granted_files(const std::vector<GrantedFile>& files);

// "{description} (os error {code})" for an errno value.
std::string os_error_text(int errnum);

}  // namespace vlx::bridge
