/*
 * Searches for a hash key and displacement pairs that give n keys n distinct slots, leaving none
 * empty. build_perfect_hash derives candidate hash keys from a fixed seed and hashes all keys with
 * each; try_hash_key then groups them into buckets and looks for one displacement pair per bucket.
 * If some bucket fits nowhere, the whole attempt is dropped and the next hash key is tried. Slots
 * come from context::asset_slot, the same function the tests check, so the search must keep using
 * it.
 */
#include "perfect_hash.hpp"

#include <algorithm>
#include <numeric>
#include <stdexcept>

#include "context/assets.hpp"

namespace vlx::assetgen {
namespace {

using context::AssetHashes;

// Advances state in place, so successive calls yield a fixed sequence of hash keys for a given
// seed.
std::uint64_t splitmix64(std::uint64_t& state) {
  std::uint64_t z = (state += 0x9e3779b97f4a7c15ULL);
  z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
  z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
  return z ^ (z >> 31);
}

// Places every bucket, largest first, at the first displacement whose slots are all free.
bool try_hash_key(const std::vector<AssetHashes>& hashes, std::uint32_t bucket_count, PerfectHash& out) {
  const auto n = static_cast<std::uint32_t>(hashes.size());
  std::vector<std::vector<std::size_t>> buckets(bucket_count);
  for (std::size_t i = 0; i < hashes.size(); ++i) buckets[hashes[i].g % bucket_count].push_back(i);
  std::vector<std::uint32_t> order(bucket_count);
  std::iota(order.begin(), order.end(), 0);
  // Large buckets need several free slots at once and go first, while the table is still mostly
  // empty. The stable sort keeps ties in index order, which keeps the result reproducible.
  std::stable_sort(order.begin(), order.end(),
                   [&](std::uint32_t a, std::uint32_t b) { return buckets[a].size() > buckets[b].size(); });

  constexpr std::size_t EMPTY = static_cast<std::size_t>(-1);
  out.slot_keys.assign(n, EMPTY);
  out.displacements.assign(bucket_count, {0, 0});
  // Stamping slots with the attempt number avoids clearing this array for each pair. Attempts
  // count from 1, so 0 means never claimed.
  std::vector<std::uint64_t> tried(n, 0);  // the attempt that last claimed each slot
  std::uint64_t attempt = 0;
  std::vector<std::uint32_t> slots;
  for (std::uint32_t b : order) {
    const auto& bucket = buckets[b];
    if (bucket.empty()) continue;
    bool placed = false;
    for (std::uint32_t d1 = 0; d1 < n && !placed; ++d1) {
      for (std::uint32_t d2 = 0; d2 < n && !placed; ++d2) {
        ++attempt;
        slots.clear();
        bool free = true;
        for (std::size_t k : bucket) {
          const std::uint32_t s = context::asset_slot(hashes[k], d1, d2, n);
          // The first test finds slots held by buckets placed earlier, the second finds two keys
          // of this same bucket landing on one slot.
          if (out.slot_keys[s] != EMPTY || tried[s] == attempt) {
            free = false;
            break;
          }
          tried[s] = attempt;
          slots.push_back(s);
        }
        if (!free) continue;
        // Slots are written only once the whole bucket fits, so a failed attempt leaves nothing to
        // undo.
        for (std::size_t i = 0; i < bucket.size(); ++i) out.slot_keys[slots[i]] = bucket[i];
        out.displacements[b] = {d1, d2};
        placed = true;
      }
    }
    // All n * n pairs have failed for this bucket; the caller retries with another hash key.
    if (!placed) return false;
  }
  return true;
}

}  // namespace

PerfectHash build_perfect_hash(const std::vector<std::string>& keys) {
  if (keys.empty()) throw std::invalid_argument("a perfect hash needs at least one key");
  // Equal keys always share a slot, so the search below would never end.
  std::vector<std::string> sorted = keys;
  // Sorts a copy, because slot_keys must hold indexes into the caller's order.
  std::sort(sorted.begin(), sorted.end());
  if (std::adjacent_find(sorted.begin(), sorted.end()) != sorted.end()) {
    throw std::invalid_argument("duplicate key " + *std::adjacent_find(sorted.begin(), sorted.end()));
  }
  // Rounds up, so 5 keys use one bucket, 6 use two and 368 use 74.
  const auto bucket_count =
      static_cast<std::uint32_t>((keys.size() + KEYS_PER_DISPLACEMENT - 1) / KEYS_PER_DISPLACEMENT);
  std::uint64_t seed = 0x5eed0fa55e77ab1eULL;  // fixed, so a build is reproducible
  std::vector<AssetHashes> hashes(keys.size());
  for (;;) {
    PerfectHash table;
    table.hash_key = splitmix64(seed);
    for (std::size_t i = 0; i < keys.size(); ++i) hashes[i] = context::asset_hashes(keys[i], table.hash_key);
    if (try_hash_key(hashes, bucket_count, table)) return table;
  }
}

}  // namespace vlx::assetgen
