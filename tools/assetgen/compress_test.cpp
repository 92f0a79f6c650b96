/*
 * Runs compress_all against a temporary cache directory and judges from its counters whether
 * entries were reused or made anew. Each test fills the cache with a first run, changes the
 * inputs, the quality or the cache files where needed, and runs again. The fixture removes the
 * directory before and after each test, so the counts start from an empty cache.
 */
#include "compress.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "context/assets.hpp"

namespace vlx::assetgen {
namespace {

class CompressCache : public testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test processes running at the same time out of each other's directory.
    dir = std::filesystem::temp_directory_path() / ("vlx-cache-" + std::to_string(getpid()));
    std::filesystem::remove_all(dir);
  }
  void TearDown() override { std::filesystem::remove_all(dir); }

  static std::string roundtrip(const std::string& stored) {
    return context::decompress_asset(reinterpret_cast<const unsigned char*>(stored.data()), stored.size())
        .value_or("<invalid>");
  }

  std::filesystem::path dir;
  // Covers a highly repetitive input, an empty one, plain text and binary data. The explicit
  // length 3 is needed because the literal starts with a NUL byte, where a plain conversion would
  // stop.
  const std::vector<std::string> inputs = {std::string(100'000, 'x'), "", "<p>page</p>",
                                           std::string("\0\1\2", 3)};
};

TEST_F(CompressCache, SecondRunReusesEveryEntry) {
  CompressStats first, second;
  const auto a = compress_all(inputs, dir, 5, &first);
  const auto b = compress_all(inputs, dir, 5, &second);
  EXPECT_EQ(first.compressed, inputs.size());
  EXPECT_EQ(second.reused, inputs.size());
  EXPECT_EQ(second.compressed, 0u);
  EXPECT_EQ(a, b);
  for (std::size_t i = 0; i < inputs.size(); ++i) EXPECT_EQ(roundtrip(a[i]), inputs[i]);
}

TEST_F(CompressCache, ChangedContentOrQualityIsCompressedAgain) {
  compress_all(inputs, dir, 5);
  CompressStats stats;
  std::vector<std::string> changed = inputs;
  changed[2] = "<p>other page</p>";
  compress_all(changed, dir, 5, &stats);
  // The three unchanged inputs still hit the cache; only the replaced one misses.
  EXPECT_EQ(stats.compressed, 1u);
  compress_all(inputs, dir, 6, &stats);
  EXPECT_EQ(stats.compressed, inputs.size());
}

TEST_F(CompressCache, DamagedEntryIsNotEmbedded) {
  compress_all(inputs, dir, 5);
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    // The file names stay valid, so each lookup finds a file and only the decompression check can
    // reject it.
    std::ofstream(entry.path(), std::ios::binary | std::ios::trunc) << "garbage";
  }
  CompressStats stats;
  const auto out = compress_all(inputs, dir, 5, &stats);
  EXPECT_EQ(stats.compressed, inputs.size());
  for (std::size_t i = 0; i < inputs.size(); ++i) EXPECT_EQ(roundtrip(out[i]), inputs[i]);
}

}  // namespace
}  // namespace vlx::assetgen
