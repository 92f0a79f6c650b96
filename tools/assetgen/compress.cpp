/*
 * Compresses many byte strings with Brotli on several threads and keeps the results as files in a
 * cache directory. Each input's hash, size and quality form a file name; a cached file is used
 * only if it decompresses back to the input, otherwise the input is compressed and stored. Workers
 * draw positions from one atomic counter and write to separate elements of the output, so only the
 * captured error needs a mutex. The calling thread works too, then joins the others before it
 * looks at that error.
 */
#include "compress.hpp"

#include <brotli/encode.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <fstream>
#include <mutex>
#include <numeric>
#include <stdexcept>
#include <thread>

#include "context/assets.hpp"
#include "context/siphash.hpp"
#include "sources.hpp"

namespace vlx::assetgen {
namespace {

// Fixed keys: the cache name only has to tell contents apart, not resist an adversary.
constexpr std::uint64_t CACHE_K0 = 0x76786c2d63616368ULL;
constexpr std::uint64_t CACHE_K1 = 0x652d627232303236ULL;

// Builds the cache file name from 32 hex digits of hash, the input size and the quality, so a
// 3-byte input at quality 5 ends in "-3-q5.br". Quality must be part of it, or output made at
// another level would be reused. The longest possible name takes 70 bytes with its terminator.
std::string cache_name(std::string_view data, int quality) {
  const context::Hash128 h = context::siphash13_128(CACHE_K0, CACHE_K1, data);
  char name[96];
  std::snprintf(name, sizeof name, "%016llx%016llx-%zu-q%d.br", static_cast<unsigned long long>(h.first),
                static_cast<unsigned long long>(h.second), data.size(), quality);
  return name;
}

// Written under a temporary name and renamed, so a half-written entry is never read.
void store(const std::filesystem::path& path, std::string_view data) {
  std::filesystem::path tmp = path;
  // Equal inputs share a final path and may be stored by two workers at once; the thread id keeps
  // their temporary files apart.
  tmp += ".tmp" + std::to_string(std::hash<std::thread::id>{}(std::this_thread::get_id()));
  {
    // The enclosing block closes and flushes the stream before the rename.
    std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
    out.write(data.data(), static_cast<std::streamsize>(data.size()));
    if (!out) return;  // the cache is only an optimisation
  }
  std::error_code ec;
  std::filesystem::rename(tmp, path, ec);
  if (ec) std::filesystem::remove(tmp, ec);
}

}  // namespace

std::string brotli_compress(std::string_view data, int quality) {
  // The bound is 0 when the size would overflow, which is why zero is refused below. The variable
  // size goes in as the buffer's capacity and comes back as the number of bytes written.
  std::string out(BrotliEncoderMaxCompressedSize(data.size()), '\0');
  std::size_t size = out.size();
  if (size == 0 || !BrotliEncoderCompress(quality, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, data.size(),
                                          reinterpret_cast<const std::uint8_t*>(data.data()), &size,
                                          reinterpret_cast<std::uint8_t*>(out.data()))) {
    throw std::runtime_error("brotli compression failed");
  }
  out.resize(size);
  return out;
}

std::vector<std::string> compress_all(const std::vector<std::string>& inputs,
                                      const std::filesystem::path& cache_dir, int quality,
                                      CompressStats* stats) {
  std::filesystem::create_directories(cache_dir);
  // Sized up front so that workers can assign to different elements without a lock and without any
  // reallocation.
  std::vector<std::string> outputs(inputs.size());
  std::atomic<std::size_t> next{0}, compressed{0}, reused{0};
  std::exception_ptr error;
  std::mutex error_mutex;

  // Largest first, so the slowest file does not start last.
  std::vector<std::size_t> order(inputs.size());
  std::iota(order.begin(), order.end(), 0);
  std::stable_sort(order.begin(), order.end(),
                   [&](std::size_t a, std::size_t b) { return inputs[a].size() > inputs[b].size(); });

  const auto work = [&] {
    // fetch_add gives each position to exactly one worker; a worker stops once it draws a number
    // past the end.
    for (std::size_t n; (n = next.fetch_add(1)) < order.size();) {
      const std::size_t i = order[n];
      // An exception leaving a thread function would end the process, so it is caught here. The
      // loop then carries on with the remaining inputs.
      try {
        const std::filesystem::path cached = cache_dir / cache_name(inputs[i], quality);
        // A damaged cache entry is compressed again rather than embedded.
        if (std::optional<std::string> hit = try_read_file(cached);
            hit && context::decompress_asset(reinterpret_cast<const unsigned char*>(hit->data()),
                                             hit->size()) == inputs[i]) {
          outputs[i] = std::move(*hit);
          ++reused;
          continue;
        }
        outputs[i] = brotli_compress(inputs[i], quality);
        store(cached, outputs[i]);
        ++compressed;
      } catch (...) {
        std::lock_guard lock(error_mutex);
        if (!error) error = std::current_exception();
      }
    }
  };
  // hardware_concurrency() may return 0, hence the lower bound of 1. Eight cores and three inputs
  // give three workers; no inputs still give one, which finds nothing to do.
  const std::size_t workers = std::clamp<std::size_t>(std::thread::hardware_concurrency(), 1,
                                                      std::max<std::size_t>(inputs.size(), 1));
  std::vector<std::thread> threads;
  for (std::size_t t = 1; t < workers; ++t) threads.emplace_back(work);
  work();
  for (std::thread& t : threads) t.join();
  // All workers are joined by now, so error can be read without the mutex. When it is set, stats
  // stays untouched and no partial result is returned.
  if (error) std::rethrow_exception(error);
  if (stats != nullptr) *stats = {compressed.load(), reused.load()};
  return outputs;
}

}  // namespace vlx::assetgen
