#pragma once
// Builds the asset table's perfect hash: a hash key and one displacement pair per five keys,
// such that the lookup's single probe lands every key in a slot of its own.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace vlx::assetgen {

inline constexpr std::size_t KEYS_PER_DISPLACEMENT = 5;

struct PerfectHash {
  std::uint64_t hash_key = 0;
  std::vector<std::array<std::uint32_t, 2>> displacements;
  std::vector<std::size_t> slot_keys;  // slot -> index of the key stored there
};

// Keys must be distinct and at least one. The same keys always give the same table.
PerfectHash build_perfect_hash(const std::vector<std::string>& keys);

}  // namespace vlx::assetgen
