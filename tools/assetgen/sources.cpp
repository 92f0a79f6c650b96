/*
 * Turns a folder into a sorted list of keys and paths, and reads files whole as raw bytes. Reading
 * comes in two forms: one reports failure as nullopt, the other builds on it and throws.
 */
#include "sources.hpp"

#include <algorithm>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace vlx::assetgen {

std::vector<SourceFile> list_source_files(const std::filesystem::path& root) {
  std::vector<SourceFile> files;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
    if (!entry.is_regular_file()) continue;
    std::string key;
    // Joins the parts by hand, so fonts/a.woff2 becomes /fonts/a.woff2 whatever separator the
    // platform uses.
    for (const auto& part : std::filesystem::relative(entry.path(), root)) {
      key += '/';
      key += part.string();
    }
    files.push_back({std::move(key), entry.path()});
  }
  // Directory iteration has no specified order; sorting gives the same folder the same key order
  // each time.
  std::sort(files.begin(), files.end(),
            [](const SourceFile& a, const SourceFile& b) { return a.key < b.key; });
  return files;
}

std::optional<std::string> try_read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream buf;
  buf << in.rdbuf();  // an empty file sets failbit on buf, not on in
  if (in.bad()) return std::nullopt;
  return std::move(buf).str();
}

std::string read_whole_file(const std::filesystem::path& path) {
  std::optional<std::string> data = try_read_file(path);
  if (!data) throw std::runtime_error("cannot read " + path.string());
  return std::move(*data);
}

}  // namespace vlx::assetgen
