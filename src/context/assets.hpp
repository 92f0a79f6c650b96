#pragma once
// The embedded front end: a perfect-hash table of Brotli-compressed files, generated at build
// time, and the lookup that the app's own scheme answers from.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace vlx::context {

struct AssetEntry {
  std::string_view key;       // the file's path under the front end's build folder, with a leading "/"
  const unsigned char* data;  // one Brotli stream
  std::size_t size;
};

struct AssetTable {
  std::uint64_t hash_key = 0;
  std::span<const std::array<std::uint32_t, 2>> displacements;  // (d1, d2) pairs
  std::span<const AssetEntry> entries;                          // in slot order
};

// The three 32-bit values a key's SipHash gives the table.
struct AssetHashes {
  std::uint32_t g;
  std::uint32_t f1;
  std::uint32_t f2;
};

AssetHashes asset_hashes(std::string_view key, std::uint64_t hash_key);

// Slot arithmetic in unsigned 32 bits, wrapping before the modulo.
std::uint32_t asset_slot(const AssetHashes& h, std::uint32_t d1, std::uint32_t d2, std::uint32_t slots);

// The entry stored under key, found in one probe; nullptr when the key is not in the table.
const AssetEntry* find_asset_entry(const AssetTable& table, std::string_view key);

// The whole decompressed file, or nothing when the key is missing or its stream is damaged.
std::optional<std::string> lookup_asset(const AssetTable& table, std::string_view key);

// Decompresses one stored Brotli stream; nothing for an invalid or truncated stream.
std::optional<std::string> decompress_asset(const unsigned char* data, std::size_t size);

struct ServedAsset {
  std::string key;
  std::string content_type;
  std::string bytes;
};

// Answers a request path of the app's origin: the path itself, then with ".html", then with
// "/index.html", then the page "/index.html" for paths whose last segment has no extension.
std::optional<ServedAsset> resolve_asset_request(const AssetTable& table, std::string_view path);

// The content type sent for a key, chosen by its extension.
std::string_view asset_content_type(std::string_view key);

}  // namespace vlx::context
