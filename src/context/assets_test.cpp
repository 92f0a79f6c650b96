/*
 * Tests the asset table at two levels: a table generated from the sample folder, compared with the
 * files on disk, and a small table built in the test whose streams can be replaced by damaged
 * ones. The first covers key lookup and the mapping from request paths to files and content types.
 * The second covers streams that need several passes of the decoder, and input that is corrupt,
 * cut short or empty. Expected bytes are read from the sample folder or kept by the fixture.
 */
#include "context/assets.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

#include "testing_table.hpp"

namespace vlx::context {
const AssetTable& sample_asset_table();  // generated from the sample folder at build time

namespace {

std::string read_sample(const std::string& key) {
  // The leading "/" must go, because joining a folder with an absolute path discards the folder.
  std::ifstream in(std::filesystem::path(VLX_SAMPLE_ASSETS_DIR) / key.substr(1), std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// The fixed seed gives the same bytes on each run, and random bytes hardly compress, so their
// stored streams stay long.
std::string random_bytes(std::size_t n, unsigned seed) {
  std::mt19937 rng(seed);
  std::string s(n, '\0');
  for (char& c : s) c = static_cast<char>(rng());
  return s;
}

TEST(GeneratedTable, EveryEntryIsFoundInItsOwnSlotWithTheFilesBytes) {
  const AssetTable& t = sample_asset_table();
  std::size_t files = 0;
  for (const auto& e : std::filesystem::recursive_directory_iterator(VLX_SAMPLE_ASSETS_DIR)) {
    // Adds 1 for a regular file and 0 for a folder, which the recursive walk also visits.
    files += e.is_regular_file();
  }
  ASSERT_EQ(t.entries.size(), files);
  // One displacement pair serves up to five files, rounded up: 11 files would need (11 + 4) / 5 =
  // 3 pairs.
  EXPECT_EQ(t.displacements.size(), (files + 4) / 5);
  for (const AssetEntry& entry : t.entries) {
    const std::string key(entry.key);
    // Compares addresses, so the lookup must land on this very slot and not on another entry with
    // equal contents.
    EXPECT_EQ(find_asset_entry(t, entry.key), &entry) << key;
    const std::optional<std::string> bytes = lookup_asset(t, entry.key);
    ASSERT_TRUE(bytes) << key;
    EXPECT_EQ(*bytes, read_sample(key)) << key;
  }
}

TEST(GeneratedTable, KeysDifferingInCaseOrLackingTheSlashAreMissing) {
  const AssetTable& t = sample_asset_table();
  // Shows that the correctly spelled key exists, so each miss below is due to its spelling alone.
  ASSERT_TRUE(lookup_asset(t, "/index.html"));
  for (const char* key :
       {"/INDEX.html", "/Index.html", "index.html", "/index.htm", "/index.html/", "", "/", "//index.html"}) {
    EXPECT_FALSE(lookup_asset(t, key)) << key;
  }
}

// One request path with the key and content type that should answer it. The key can differ from
// the path when a suffix or the fallback page was used.
struct Resolution {
  const char* path;
  const char* key;  // nullptr: not found
  const char* type;
};

class ResolveRequest : public testing::TestWithParam<Resolution> {};

TEST_P(ResolveRequest, AnswersTheExpectedFile) {
  const Resolution& r = GetParam();
  const std::optional<ServedAsset> served = resolve_asset_request(sample_asset_table(), r.path);
  if (r.key == nullptr) {
    // The streamed text is evaluated only when the expectation fails, which is when served holds a
    // value and can be dereferenced.
    EXPECT_FALSE(served) << "answered " << served->key;
    return;
  }
  ASSERT_TRUE(served);
  EXPECT_EQ(served->key, r.key);
  EXPECT_EQ(served->content_type, r.type);
  // Reads the file of the expected key, so a path answered by the fallback must carry the index
  // page's own bytes.
  EXPECT_EQ(served->bytes, read_sample(r.key));
}

constexpr const char* HTML = "text/html; charset=utf-8";

INSTANTIATE_TEST_SUITE_P(
    Paths, ResolveRequest,
    testing::Values(
        Resolution{"/", "/index.html", HTML}, Resolution{"", "/index.html", HTML},
        Resolution{"/index.html", "/index.html", HTML}, Resolution{"/about", "/about.html", HTML},
        Resolution{"/docs", "/docs/index.html", HTML}, Resolution{"/docs/", "/docs/index.html", HTML},
        Resolution{"/assets/app-3f9c1d.js", "/assets/app-3f9c1d.js", "text/javascript; charset=utf-8"},
        Resolution{"/assets/workspace-77ab.css", "/assets/workspace-77ab.css", "text/css; charset=utf-8"},
        Resolution{"/vendor/ort/runtime.wasm", "/vendor/ort/runtime.wasm", "application/wasm"},
        Resolution{"/fonts/Schrift%20%C3%84.txt", "/fonts/Schrift Ä.txt", "text/plain; charset=utf-8"},
        // A page path that names no file is the app's page.
        Resolution{"/workspace/settings", "/index.html", HTML}, Resolution{"/%FF", "/index.html", HTML},
        // A missing file with an extension is not found: it must not arrive as HTML.
        Resolution{"/assets/missing-1234.mjs", nullptr, nullptr},
        Resolution{"/vendor/ort/ort-wasm-simd-threaded.jsep.wasm", nullptr, nullptr},
        Resolution{"/vendor/ocr/detection/model.ort", nullptr, nullptr},
        Resolution{"/ABOUT.HTML", nullptr, nullptr}, Resolution{"/missing.js.", nullptr, nullptr},
        Resolution{"/assets/app-3f9c1d.js.", nullptr, nullptr}, Resolution{"/.env", nullptr, nullptr},
        // A dot in a folder's name alone does not make a file path.
        Resolution{"/release.v2/notes", "/index.html", HTML}));

TEST(ContentType, ChosenByExtension) {
  EXPECT_EQ(asset_content_type("/a/worker.mjs"), "text/javascript; charset=utf-8");
  // An extension missing from the type list gets the generic binary type.
  EXPECT_EQ(asset_content_type("/vendor/ocr/detection/PP-OCRv5_mobile_det_infer.ort"),
            "application/octet-stream");
  EXPECT_EQ(asset_content_type("/sample-attention.pdf"), "application/pdf");
  EXPECT_EQ(asset_content_type("/fonts/x.woff2"), "font/woff2");
  // A leading dot starts a hidden name, not an extension.
  EXPECT_EQ(asset_content_type("/.hidden"), "application/octet-stream");
}

// Streams larger than the 4096-byte buffers, in and out, and damaged streams.
class StoredStreams : public testing::Test {
 protected:
  // These two strings are declared before the table because members are initialised in declaration
  // order and the table's initialiser uses them.
  const std::string big_random = random_bytes(50'000, 1);
  // Repetition makes the stored stream short while the output stays long: 300,003 bytes need at
  // least 74 passes through a 4096-byte output buffer.
  const std::string big_text = std::string(300'000, 'a') + "end";
  assetgen::TestingTable files{{{"/index.html", "<p>page</p>"},
                                {"/random.bin", big_random},
                                {"/text.txt", big_text},
                                {"/model.onnx", random_bytes(20'000, 2)}}};
};

TEST_F(StoredStreams, MultiChunkStreamsDecompressWhole) {
  EXPECT_EQ(lookup_asset(files.table(), "/random.bin"), big_random);
  EXPECT_EQ(lookup_asset(files.table(), "/text.txt"), big_text);
}

TEST_F(StoredStreams, CorruptStreamIsNotFound) {
  files.store_raw("/model.onnx", random_bytes(5'000, 3));
  EXPECT_FALSE(lookup_asset(files.table(), "/model.onnx"));
  // The table does hold "/index.html", so this also shows that a damaged file is not answered with
  // the page.
  EXPECT_FALSE(resolve_asset_request(files.table(), "/model.onnx"));
}

TEST_F(StoredStreams, TruncatedStreamIsNotFound) {
  // Taken before the loop overwrites the entry, so each round cuts the intact stream and not the
  // previous remainder.
  const std::string whole = files.stored("/random.bin");
  // The lengths are one byte short, half, exactly one input chunk and a single byte. At 4096 the
  // input runs out on a chunk boundary, where no partly filled chunk hints at the end.
  for (std::size_t keep : {whole.size() - 1, whole.size() / 2, std::size_t{4096}, std::size_t{1}}) {
    files.store_raw("/random.bin", whole.substr(0, keep));
    EXPECT_FALSE(lookup_asset(files.table(), "/random.bin")) << "kept " << keep;
    EXPECT_FALSE(resolve_asset_request(files.table(), "/random.bin")) << "kept " << keep;
  }
}

TEST_F(StoredStreams, EmptyStoredValueIsNotFound) {
  // With no input at all the decoder can only ask for more, which must count as a failure and not
  // as an empty file.
  files.store_raw("/model.onnx", "");
  EXPECT_FALSE(lookup_asset(files.table(), "/model.onnx"));
}

TEST(EmptyTable, FindsNothing) {
  // A default table has neither entries nor displacements, so the lookup must return before it
  // divides by their counts.
  EXPECT_FALSE(lookup_asset(AssetTable{}, "/index.html"));
  EXPECT_FALSE(resolve_asset_request(AssetTable{}, "/"));
}

}  // namespace
}  // namespace vlx::context
