#pragma once
// For tests: an asset table built in memory the way the generator builds one, whose stored
// bytes a test may replace to damage an entry.
#include <string>
#include <utility>
#include <vector>

#include "compress.hpp"
#include "context/assets.hpp"
#include "perfect_hash.hpp"

namespace vlx::assetgen {

class TestingTable {
 public:
  explicit TestingTable(std::vector<std::pair<std::string, std::string>> files, int quality = 5) {
    for (auto& [key, content] : files) {
      keys_.push_back(key);
      stored_.push_back(brotli_compress(content, quality));
    }
    hash_ = build_perfect_hash(keys_);
    rebuild();
  }

  // Replaces what is stored under key (it must be one of the table's keys).
  void store_raw(const std::string& key, std::string bytes) {
    for (std::size_t i = 0; i < keys_.size(); ++i) {
      if (keys_[i] == key) stored_[i] = std::move(bytes);
    }
    rebuild();
  }

  const std::string& stored(const std::string& key) const {
    for (std::size_t i = 0; i < keys_.size(); ++i) {
      if (keys_[i] == key) return stored_[i];
    }
    return keys_.at(keys_.size());  // throws: not a key of the table
  }

  const context::AssetTable& table() const { return table_; }
  const PerfectHash& hash() const { return hash_; }

 private:
  void rebuild() {
    entries_.clear();
    for (std::size_t k : hash_.slot_keys) {
      entries_.push_back(
          {keys_[k], reinterpret_cast<const unsigned char*>(stored_[k].data()), stored_[k].size()});
    }
    table_ = context::AssetTable{hash_.hash_key, hash_.displacements, entries_};
  }

  std::vector<std::string> keys_;
  std::vector<std::string> stored_;
  PerfectHash hash_;
  std::vector<context::AssetEntry> entries_;
  context::AssetTable table_;
};

}  // namespace vlx::assetgen
