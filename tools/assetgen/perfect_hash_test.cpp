/*
 * Checks the perfect hash through the lookup code that reads it, as well as by its own shape.
 * Generated key lists of several sizes are hashed directly and also built into an in-memory
 * TestingTable, where each entry must be found at its own address. Further tests cover
 * repeatability, refused key lists, the slot arithmetic and the escaping of string literals.
 */
#include "perfect_hash.hpp"

#include <gtest/gtest.h>

#include <set>
#include <stdexcept>

#include "context/assets.hpp"
#include "emit.hpp"
#include "testing_table.hpp"

namespace vlx::assetgen {
namespace {

// Two fixed names followed by numbered font paths; the number in each path keeps the keys
// distinct, as build_perfect_hash requires.
std::vector<std::string> front_end_like_keys(std::size_t n) {
  std::vector<std::string> keys = {"/index.html", "/vendor/ort/ort-wasm-simd-threaded.jsep.wasm"};
  for (std::size_t i = keys.size(); i < n; ++i) {
    keys.push_back("/fonts/v1/noto-sans-sc/files/noto-sans-sc-" + std::to_string(i) + "-400-normal.woff2");
  }
  return keys;
}

class PerfectHashSize : public testing::TestWithParam<std::size_t> {};

TEST_P(PerfectHashSize, EveryKeyLandsInItsOwnSlotInOneProbe) {
  const std::vector<std::string> keys = front_end_like_keys(GetParam());
  const PerfectHash h = build_perfect_hash(keys);
  // One displacement pair per five keys, rounded up: 11 keys give 15 / 5 = 3.
  EXPECT_EQ(h.displacements.size(), (keys.size() + 4) / 5);
  ASSERT_EQ(h.slot_keys.size(), keys.size());
  // A set drops repeats, so an equal size proves that no key index occupies two slots.
  EXPECT_EQ(std::set<std::size_t>(h.slot_keys.begin(), h.slot_keys.end()).size(), keys.size());

  std::vector<std::pair<std::string, std::string>> files;
  for (const std::string& k : keys) files.emplace_back(k, "content of " + k);
  // TestingTable builds its own hash from the same keys; the low quality keeps compression quick.
  const TestingTable t(files, 1);
  for (std::size_t slot = 0; slot < t.table().entries.size(); ++slot) {
    const context::AssetEntry& e = t.table().entries[slot];
    // Compares addresses rather than keys, so the lookup has to arrive at this very slot.
    EXPECT_EQ(context::find_asset_entry(t.table(), e.key), &e) << e.key;
  }
  EXPECT_EQ(context::lookup_asset(t.table(), "/index.html"), "content of /index.html");
  EXPECT_EQ(context::lookup_asset(t.table(), keys.back()), "content of " + keys.back());
}

// 368 keys need the 74 pairs of the shipped table; the others sit at the bucket boundaries.
INSTANTIATE_TEST_SUITE_P(Sizes, PerfectHashSize, testing::Values(1, 2, 5, 6, 10, 11, 368));

TEST(PerfectHash, SameKeysGiveTheSameTable) {
  const auto keys = front_end_like_keys(50);
  const PerfectHash a = build_perfect_hash(keys), b = build_perfect_hash(keys);
  EXPECT_EQ(a.hash_key, b.hash_key);
  EXPECT_EQ(a.displacements, b.displacements);
  EXPECT_EQ(a.slot_keys, b.slot_keys);
}

TEST(PerfectHash, RefusesDuplicateOrNoKeys) {
  EXPECT_THROW(build_perfect_hash({}), std::invalid_argument);
  // The equal keys are not neighbours here, so a check of adjacent keys needs sorting first.
  EXPECT_THROW(build_perfect_hash({"/a", "/b", "/a"}), std::invalid_argument);
}

// Slot arithmetic wraps in 32 bits before the modulo; 64-bit arithmetic would pick other slots.
TEST(PerfectHash, SlotWrapsIn32BitsBeforeTheModulo) {
  const context::AssetHashes h{0, 0xFFFFFFF0u, 0x20u};
  // 0x10 + 0xFFFFFFF0 * 3 + 0x20 is 0x3_0000_0000: 0 in 32 bits, 128 mod 368 in 64 bits.
  EXPECT_EQ(context::asset_slot(h, 3, 0x10u, 368), 0u);
}

TEST(Emit, StringLiteralsEscapeEveryUnsafeByte) {
  EXPECT_EQ(cpp_string_literal("/a b.txt"), "\"/a b.txt\"");
  // The input holds 8 bytes, given explicitly because of the embedded NUL. Its literal is split so
  // that the 1 is not read as part of the octal escape; the expected output solves the same
  // problem with three digits, where \0001 is NUL followed by 1.
  EXPECT_EQ(cpp_string_literal(std::string("\"\\?\n\0"
                                           "1\xC3\x84",
                                           8)),
            "\"\\042\\134\\077\\012\\0001\\303\\204\"");
}

}  // namespace
}  // namespace vlx::assetgen
