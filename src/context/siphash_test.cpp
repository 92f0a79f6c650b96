/*
 * Tests the hash in two steps: fixed published vectors for 2-4 rounds, then 1-3 rounds against a
 * separate Python script run through a pipe. Both feed messages of counting bytes, but they
 * compare differently: the vectors as bytes in little-endian order, the script's answers as two
 * 16-digit words.
 */
#include "context/siphash.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace vlx::context {
namespace {

// Writes the lowest byte of each word first, the order in which the published vectors are printed;
// printing the words as numbers would reverse each half.
std::string hex_bytes_le(const Hash128& h) {
  std::string out;
  char b[3];
  for (std::uint64_t word : {h.first, h.second}) {
    for (int i = 0; i < 8; ++i) {
      std::snprintf(b, sizeof b, "%02x", static_cast<unsigned>((word >> (8 * i)) & 0xff));
      out += b;
    }
  }
  return out;
}

std::string counting_message(std::size_t n) {
  std::string m;
  for (std::size_t i = 0; i < n; ++i) m += static_cast<char>(i);
  return m;
}

// The published SipHash-2-4-128 vectors (key 00..0f, message 00..n-1): they pin down the round
// function and the 128-bit finalisation that the 1-3 variant shares.
TEST(SipHash, MatchesPublished24Vectors) {
  // The key bytes 00 to 07 read as a little-endian word give K0, and 08 to 0f give K1.
  constexpr std::uint64_t K0 = 0x0706050403020100ULL, K1 = 0x0f0e0d0c0b0a0908ULL;
  EXPECT_EQ(hex_bytes_le(siphash128(2, 4, K0, K1, counting_message(0))), "a3817f04ba25a8e66df67214c7550293");
  EXPECT_EQ(hex_bytes_le(siphash128(2, 4, K0, K1, counting_message(1))), "da87c1d86b99af44347659119b22fc45");
}

std::string to_hex(const std::string& s) {
  std::string out;
  char b[3];
  for (unsigned char c : s) {
    std::snprintf(b, sizeof b, "%02x", c);
    out += b;
  }
  return out.empty() ? "-" : out;
}

// Runs the independent script over the messages; one "first second" line per message.
std::vector<std::string> reference_hashes(std::uint64_t k0, std::uint64_t k1,
                                          const std::vector<std::string>& messages) {
  std::ostringstream cmd;
  // std::hex affects the two keys only, as the round counts are already text; the keys go out
  // without a 0x prefix.
  cmd << "python3 " << VLX_SIPHASH_REFERENCE << " 1 3 " << std::hex << k0 << " " << k1;
  for (const std::string& m : messages) cmd << " " << to_hex(m);
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(cmd.str().c_str(), "r"), pclose);
  std::vector<std::string> lines;
  // A pipe that fails to open gives no lines, which the caller notices by the count.
  if (!pipe) return lines;
  char line[128];
  while (std::fgets(line, sizeof line, pipe.get())) {
    std::string s(line);
    if (!s.empty() && s.back() == '\n') s.pop_back();
    lines.push_back(s);
  }
  return lines;
}

TEST(SipHash, Variant13AgreesWithIndependentImplementation) {
  std::vector<std::string> messages;
  // Lengths 0 to 17 also cross from no whole block to one and then two.
  for (std::size_t n = 0; n <= 17; ++n) messages.push_back(counting_message(n));  // every tail length
  messages.push_back("/index.html");
  messages.push_back("/vendor/ort/ort-wasm-simd-threaded.jsep.wasm");
  // 300 bytes exceed what the length byte holds, so it wraps to 44; the 0xff bytes would expose a
  // sign extension while loading.
  messages.push_back(std::string(300, '\xff'));

  for (const auto& [k0, k1] : std::vector<std::array<std::uint64_t, 2>>{
           {0, 0xe1b435a9f095e808ULL}, {0x0706050403020100ULL, 0x0f0e0d0c0b0a0908ULL}}) {
    const std::vector<std::string> expected = reference_hashes(k0, k1, messages);
    // Stops the test here, because the loop below indexes expected by message number.
    ASSERT_EQ(expected.size(), messages.size()) << "python3 reference did not run";
    for (std::size_t i = 0; i < messages.size(); ++i) {
      const Hash128 h = siphash13_128(k0, k1, messages[i]);
      // Two words of 16 digits, a space and the NUL take 34 characters.
      char got[40];
      std::snprintf(got, sizeof got, "%016llx %016llx", static_cast<unsigned long long>(h.first),
                    static_cast<unsigned long long>(h.second));
      EXPECT_EQ(got, expected[i]) << "message " << i << " k1 " << k1;
    }
  }
}

}  // namespace
}  // namespace vlx::context
