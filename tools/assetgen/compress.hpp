#pragma once
// Brotli compression of the front end's files, in parallel and cached by content hash so that a
// rebuild compresses only what changed.
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace vlx::assetgen {

inline constexpr int DEFAULT_QUALITY = 11;

std::string brotli_compress(std::string_view data, int quality);

struct CompressStats {
  std::size_t compressed = 0;  // files compressed by this run
  std::size_t reused = 0;      // files taken from the cache
};

// Compresses each input, reusing cache_dir/<content hash> entries when present (and storing new
// ones there); the result is in input order.
std::vector<std::string> compress_all(const std::vector<std::string>& inputs,
                                      const std::filesystem::path& cache_dir, int quality,
                                      CompressStats* stats = nullptr);

}  // namespace vlx::assetgen
