#pragma once
// The files of a front-end build folder under their table keys.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace vlx::assetgen {

struct SourceFile {
  std::string key;  // path from the folder's root with a leading "/", "/" between parts
  std::filesystem::path path;
};

// Every regular file below root (symbolic links followed), sorted by key.
std::vector<SourceFile> list_source_files(const std::filesystem::path& root);

std::optional<std::string> try_read_file(const std::filesystem::path& path);
std::string read_whole_file(const std::filesystem::path& path);

}  // namespace vlx::assetgen
