// vlx-assetcheck DIR: checks the asset table compiled into this program against the folder it
// was generated from: every file found under its key with the same bytes, every entry in its own
// slot, nothing more in the table.
#include <cstdio>
#include <exception>

#include "../assetgen/sources.hpp"
#include "context/embedded_assets.hpp"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fputs("usage: vlx-assetcheck DIR\n", stderr);
    return 2;
  }
  using namespace vlx;
  const context::AssetTable& table = context::embedded_asset_table();
  std::size_t faults = 0;
  try {
    const auto files = assetgen::list_source_files(argv[1]);
    for (const auto& file : files) {
      const std::optional<std::string> stored = context::lookup_asset(table, file.key);
      if (!stored) {
        std::printf("missing: %s\n", file.key.c_str());
        ++faults;
      } else if (*stored != assetgen::read_whole_file(file.path)) {
        std::printf("differs: %s\n", file.key.c_str());
        ++faults;
      }
    }
    for (const context::AssetEntry& entry : table.entries) {
      if (context::find_asset_entry(table, entry.key) != &entry) {
        std::printf("not in its own slot: %.*s\n", static_cast<int>(entry.key.size()), entry.key.data());
        ++faults;
      }
    }
    if (table.entries.size() != files.size()) {
      std::printf("the table holds %zu entries, the folder %zu files\n", table.entries.size(), files.size());
      ++faults;
    }
    std::printf("vlx-assetcheck: %zu files of %s checked, %zu faults\n", files.size(), argv[1], faults);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "vlx-assetcheck: %s\n", e.what());
    return 1;
  }
  return faults == 0 ? 0 : 1;
}
