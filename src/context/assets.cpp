/*
 * Answers request paths of the embedded front end with decompressed bytes and a content type. A
 * path is decoded and expanded into candidate keys; each key is hashed, looked up in a single slot
 * and compared, and the first whose stream decompresses is served. The table must have been laid
 * out with the same hash and slot arithmetic as here, or its keys cannot be found. Nothing is
 * cached, so each request decompresses its file again.
 */
#include "context/assets.hpp"

#include <brotli/decode.h>

#include <algorithm>
#include <memory>

#include "context/siphash.hpp"
#include "context/text.hpp"

namespace vlx::context {
namespace {

// Bounds one step of input and one of output, not the size of a file.
constexpr std::size_t STREAM_BUFFER_BYTES = 4096;

// Lets the decoder be released on every return path of the decompression loop.
struct DecoderDeleter {
  void operator()(BrotliDecoderState* s) const { BrotliDecoderDestroyInstance(s); }
};

// Only the last segment counts, so "/release.v2/notes" has no extension, and neither has "/.env",
// whose sole dot comes first.
std::string_view extension_of(std::string_view key) {
  const std::size_t slash = key.rfind('/');
  const std::string_view name = slash == std::string_view::npos ? key : key.substr(slash + 1);
  const std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return {};
  return name.substr(dot + 1);
}

// A last segment with a dot anywhere in it ("app.js", "app.js.", ".env") names a file, never a
// page path.
bool names_a_file(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  return name.find('.') != std::string_view::npos;
}

}  // namespace

AssetHashes asset_hashes(std::string_view key, std::uint64_t hash_key) {
  // The first 64-bit half supplies g from its upper bits and f1 from its lower; f2 is the lower
  // part of the second half.
  const Hash128 h = siphash13_128(0, hash_key, key);
  return AssetHashes{static_cast<std::uint32_t>(h.first >> 32), static_cast<std::uint32_t>(h.first),
                     static_cast<std::uint32_t>(h.second)};
}

std::uint32_t asset_slot(const AssetHashes& h, std::uint32_t d1, std::uint32_t d2, std::uint32_t slots) {
  // With f1 = 10, f2 = 5, d1 = 2 and d2 = 3 the sum is 3 + 20 + 5 = 28, which in a table of 7
  // slots gives slot 0.
  const std::uint32_t mixed = d2 + h.f1 * d1 + h.f2;
  return mixed % slots;
}

const AssetEntry* find_asset_entry(const AssetTable& table, std::string_view key) {
  // Both sizes are used as divisors below, so an empty table has to leave here.
  if (table.entries.empty() || table.displacements.empty()) return nullptr;
  const AssetHashes h = asset_hashes(key, table.hash_key);
  const auto& d = table.displacements[h.g % table.displacements.size()];
  const std::uint32_t slot = asset_slot(h, d[0], d[1], static_cast<std::uint32_t>(table.entries.size()));
  const AssetEntry& entry = table.entries[slot];
  // A key that is not in the table still hashes to some slot, so only the full, case-sensitive
  // comparison tells a hit from a miss.
  return entry.key == key ? &entry : nullptr;
}

std::optional<std::string> decompress_asset(const unsigned char* data, std::size_t size) {
  std::unique_ptr<BrotliDecoderState, DecoderDeleter> decoder(
      BrotliDecoderCreateInstance(nullptr, nullptr, nullptr));
  if (!decoder) return std::nullopt;

  std::string out;
  // The compressed size is just a starting capacity; the string grows as output arrives.
  out.reserve(size);
  unsigned char buffer[STREAM_BUFFER_BYTES];
  std::size_t consumed = 0;
  const unsigned char* next_in = nullptr;
  std::size_t avail_in = 0;
  for (;;) {
    // Refills only once the decoder has used up the last chunk, because it advances next_in itself
    // and may leave input unread when the output is full. A 5000-byte stream is fed as 4096 and
    // then 904 bytes.
    if (avail_in == 0 && consumed < size) {
      next_in = data + consumed;
      avail_in = std::min(STREAM_BUFFER_BYTES, size - consumed);
      consumed += avail_in;
    }
    unsigned char* next_out = buffer;
    std::size_t avail_out = sizeof buffer;
    const BrotliDecoderResult r =
        BrotliDecoderDecompressStream(decoder.get(), &avail_in, &next_in, &avail_out, &next_out, nullptr);
    // Appended before the result is examined, since the call that reports success can also deliver
    // the last bytes.
    out.append(reinterpret_cast<const char*>(buffer), sizeof buffer - avail_out);
    switch (r) {
      case BROTLI_DECODER_RESULT_SUCCESS:
        return out;
      case BROTLI_DECODER_RESULT_NEEDS_MORE_INPUT:
        // The stream ended before the decoder finished: a cut-off file is not the file.
        if (avail_in == 0 && consumed == size) return std::nullopt;
        break;
      case BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT:
        break;
      default:
        return std::nullopt;
    }
  }
}

// A missing key and a damaged stream look the same to the caller.
std::optional<std::string> lookup_asset(const AssetTable& table, std::string_view key) {
  const AssetEntry* entry = find_asset_entry(table, key);
  if (entry == nullptr) return std::nullopt;
  return decompress_asset(entry->data, entry->size);
}

std::string_view asset_content_type(std::string_view key) {
  struct Type {
    std::string_view ext;
    std::string_view type;
  };
  static constexpr Type TYPES[] = {
      {"html", "text/html; charset=utf-8"},
      {"js", "text/javascript; charset=utf-8"},
      {"mjs", "text/javascript; charset=utf-8"},
      {"css", "text/css; charset=utf-8"},
      {"json", "application/json"},
      {"map", "application/json"},
      {"wasm", "application/wasm"},
      {"svg", "image/svg+xml"},
      {"png", "image/png"},
      {"ico", "image/x-icon"},
      {"jpg", "image/jpeg"},
      {"jpeg", "image/jpeg"},
      {"webp", "image/webp"},
      {"woff", "font/woff"},
      {"woff2", "font/woff2"},
      {"ttf", "font/ttf"},
      {"otf", "font/otf"},
      {"pdf", "application/pdf"},
      {"txt", "text/plain; charset=utf-8"},
  };
  const std::string_view ext = extension_of(key);
  // Extensions match in any letter case, although keys do not. The returned views refer to
  // literals and never expire.
  for (const Type& t : TYPES) {
    if (ascii_iequals(t.ext, ext)) return t.type;
  }
  return "application/octet-stream";
}

std::optional<ServedAsset> resolve_asset_request(const AssetTable& table, std::string_view path) {
  // Drops one slash only, so "/docs/" is treated as "/docs" and "/" becomes empty, which selects
  // the index page below.
  if (!path.empty() && path.back() == '/') path.remove_suffix(1);
  std::string rel = utf8_lossy(percent_decode(path));
  if (rel.empty()) {
    rel = "index.html";
  } else if (rel.front() == '/') {
    rel.erase(0, 1);
  }

  // For "docs" these are "/docs", "/docs.html", "/docs/index.html" and "/index.html"; their order
  // is their priority.
  std::string candidates[] = {"/" + rel, "/" + rel + ".html", "/" + rel + "/index.html", "/index.html"};
  // A missing script, WebAssembly file or model must fail, not arrive as the page.
  const std::size_t count = names_a_file(rel) ? 3 : 4;
  for (std::size_t i = 0; i < count; ++i) {
    if (auto bytes = lookup_asset(table, candidates[i])) {
      // The type follows the key that matched, not the requested path, so "/about" served from
      // "/about.html" is sent as HTML.
      std::string_view type = asset_content_type(candidates[i]);
      return ServedAsset{std::move(candidates[i]), std::string(type), std::move(*bytes)};
    }
  }
  return std::nullopt;
}

}  // namespace vlx::context
