// vlx-assetgen: compresses a front-end build folder into a generated asset table.
//   vlx-assetgen --input DIR --out-dir OUT --cache-dir CACHE --function NAME [--quality Q]
#include <chrono>
#include <cstdio>
#include <cstring>
#include <exception>
#include <string>

#include "compress.hpp"
#include "emit.hpp"
#include "perfect_hash.hpp"
#include "sources.hpp"

namespace {

// Returns 2 for a malformed command line, distinct from the 1 that main returns when the work
// itself fails.
int usage() {
  std::fputs(
      "usage: vlx-assetgen --input DIR --out-dir OUT --cache-dir CACHE --function NAME "
      "[--quality Q]\n",
      stderr);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace vlx::assetgen;
  std::string input, out_dir, cache_dir, function;
  int quality = DEFAULT_QUALITY;
  // Takes options in pairs of name and value. A trailing name without a value ends the loop unread
  // and is caught by the parity test below.
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string opt = argv[i], value = argv[i + 1];
    if (opt == "--input")
      input = value;
    else if (opt == "--out-dir")
      out_dir = value;
    else if (opt == "--cache-dir")
      cache_dir = value;
    else if (opt == "--function")
      function = value;
    else if (opt == "--quality")
      quality = std::stoi(value);
    else
      return usage();
  }
  // The program name plus complete pairs makes argc odd: four options give 9, while 8 means that a
  // value is absent. Only the quality may be omitted.
  if (argc % 2 == 0 || input.empty() || out_dir.empty() || cache_dir.empty() || function.empty()) {
    return usage();
  }

  try {
    const auto t0 = std::chrono::steady_clock::now();
    const std::vector<SourceFile> sources = list_source_files(input);
    // Stops here with a message naming the folder; build_perfect_hash would throw on an empty key
    // list.
    if (sources.empty()) {
      std::fprintf(stderr, "vlx-assetgen: no files in %s\n", input.c_str());
      return 1;
    }
    // Both vectors, and later the compressed data, share one index per file. The hash's slot_keys
    // refer to that index, so none of them may be reordered alone.
    std::vector<std::string> keys, contents;
    for (const SourceFile& f : sources) {
      keys.push_back(f.key);
      contents.push_back(read_whole_file(f.path));
    }
    CompressStats stats;
    const std::vector<std::string> compressed = compress_all(contents, cache_dir, quality, &stats);
    const PerfectHash hash = build_perfect_hash(keys);
    // Reached only after compression and hashing have succeeded, so a failure in either leaves the
    // output directory as it was.
    std::filesystem::create_directories(out_dir);
    emit_table(table_files(out_dir, function), function, keys, compressed, hash);

    std::size_t stored = 0;
    // Adds up the compressed sizes, including those taken from the cache, not the sizes of the
    // source files.
    for (const std::string& c : compressed) stored += c.size();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    std::printf(
        "vlx-assetgen: %zu files from %s, %zu bytes stored (%zu compressed, %zu cached) "
        "in %.1f s\n",
        keys.size(), input.c_str(), stored, stats.compressed, stats.reused, seconds);
    return 0;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "vlx-assetgen: %s\n", e.what());
    return 1;
  }
}
