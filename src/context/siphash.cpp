/*
 * Computes a keyed 128-bit hash in one pass over the data. The key seeds four state words, each
 * 8-byte block is mixed in, a last block carries the tail and the length, and two finalisations in
 * a row give one output word each.
 */
#include "context/siphash.hpp"

namespace vlx::context {
namespace {

// b must lie between 1 and 63, since a shift by 64 is undefined.
constexpr std::uint64_t rotl(std::uint64_t x, int b) { return (x << b) | (x >> (64 - b)); }

struct State {
  std::uint64_t v0, v1, v2, v3;

  void round() {
    v0 += v1;
    v1 = rotl(v1, 13);
    v1 ^= v0;
    v0 = rotl(v0, 32);
    v2 += v3;
    v3 = rotl(v3, 16);
    v3 ^= v2;
    v0 += v3;
    v3 = rotl(v3, 21);
    v3 ^= v0;
    v2 += v1;
    v1 = rotl(v1, 17);
    v1 ^= v2;
    v2 = rotl(v2, 32);
  }

  void rounds(int n) {
    for (int i = 0; i < n; ++i) round();
  }

  std::uint64_t fold() const { return v0 ^ v1 ^ v2 ^ v3; }
};

// Assembled byte by byte, so neither the machine's byte order nor the pointer's alignment matters.
std::uint64_t load_le64(const unsigned char* p) {
  std::uint64_t v = 0;
  for (int i = 7; i >= 0; --i) v = (v << 8) | p[i];
  return v;
}

}  // namespace

Hash128 siphash128(int c_rounds, int d_rounds, std::uint64_t k0, std::uint64_t k1, std::string_view data) {
  State s{k0 ^ 0x736f6d6570736575ULL, k1 ^ 0x646f72616e646f6dULL, k0 ^ 0x6c7967656e657261ULL,
          k1 ^ 0x7465646279746573ULL};
  s.v1 ^= 0xee;  // the 128-bit variant's domain separation

  const auto* bytes = reinterpret_cast<const unsigned char*>(data.data());
  const std::size_t len = data.size();
  const std::size_t whole = len - len % 8;
  for (std::size_t i = 0; i < whole; i += 8) {
    const std::uint64_t m = load_le64(bytes + i);
    s.v3 ^= m;
    s.rounds(c_rounds);
    s.v0 ^= m;
  }

  // Ten bytes of data give 0x0a in the top byte and bytes 8 and 9 in the lowest two. This block is
  // mixed in even when no tail is left, as for empty data.
  std::uint64_t last = static_cast<std::uint64_t>(len & 0xff) << 56;
  for (std::size_t i = 0; i < len % 8; ++i) last |= static_cast<std::uint64_t>(bytes[whole + i]) << (8 * i);
  s.v3 ^= last;
  s.rounds(c_rounds);
  s.v0 ^= last;

  s.v2 ^= 0xee;
  s.rounds(d_rounds);
  const std::uint64_t first = s.fold();
  s.v1 ^= 0xdd;
  s.rounds(d_rounds);
  return Hash128{first, s.fold()};
}

}  // namespace vlx::context
