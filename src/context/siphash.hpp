#pragma once
// SipHash with a 128-bit output, with the number of compression and finalisation rounds as
// parameters so the 1-3 variant the asset table uses shares its rounds with the published 2-4
// reference.
#include <cstdint>
#include <string_view>

namespace vlx::context {

struct Hash128 {
  std::uint64_t first;   // the word produced by the first finalisation
  std::uint64_t second;  // the word produced by the second
};

Hash128 siphash128(int c_rounds, int d_rounds, std::uint64_t k0, std::uint64_t k1, std::string_view data);

inline Hash128 siphash13_128(std::uint64_t k0, std::uint64_t k1, std::string_view data) {
  return siphash128(1, 3, k0, k1, data);
}

}  // namespace vlx::context
