/*
 * Runs the grant checks, the store and the JSON output against real files made in a temporary
 * folder. A table of cases drives grant_pdf through its refusals and its accepted names, and the
 * single tests cover what a table row can't show: ids, links, identities, threads and exact JSON.
 * Nearly every test builds its own store, so the first id is "0" and can be written out literally.
 * The expected error texts carry Linux error numbers and the C library's wording.
 */
#include "bridge/file_grants.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <set>
#include <thread>

#include "bridge/testing_files.hpp"

namespace vlx::bridge {
namespace {

using testing_files::TempDir;

// Each case makes its file in a fresh folder and names the path to grant.
struct Check {
  // Becomes the suffix of the generated test's name, so it must be unique and hold just letters,
  // digits and underscores.
  const char* name;
  // A plain function pointer, so the lambdas in the table can't capture anything; the folder
  // reaches them as the argument.
  std::string (*make)(const TempDir&);
  const char* message;  // nullptr: granted
};

// The content only has to be non-empty, because grant_pdf never reads the bytes.
std::string make_pdf(const TempDir& d, const std::string& name) { return d.file(name, "%PDF-1.7\n"); }

// Rows refused for their name never reach the file system: "x.pdf/.." has the last component "..",
// and "/" has none. The row under_a_file passes the name check and then fails in realpath, since f
// is no directory. In nul_byte the length 5 is given explicitly, because a string built from the
// bare literal would stop at its leading NUL; the name still ends in ".pdf", so the NUL check is
// what refuses it.
const Check CHECKS[] = {
    {"upper_case_extension", [](const TempDir& d) { return make_pdf(d, "Report.PDF"); }, nullptr},
    {"mixed_case_extension", [](const TempDir& d) { return make_pdf(d, "a.PdF"); }, nullptr},
    {"two_leading_dots", [](const TempDir& d) { return make_pdf(d, "..pdf"); }, nullptr},
    {"only_a_leading_dot", [](const TempDir& d) { return make_pdf(d, ".pdf"); },
     "That doesn't look like a PDF."},
    {"pdf_then_zip", [](const TempDir& d) { return make_pdf(d, "a.pdf.zip"); },
     "That doesn't look like a PDF."},
    {"ends_in_dot", [](const TempDir& d) { return make_pdf(d, "a."); }, "That doesn't look like a PDF."},
    {"no_dot", [](const TempDir& d) { return make_pdf(d, "pdf"); }, "That doesn't look like a PDF."},
    {"longer_extension", [](const TempDir& d) { return make_pdf(d, "a.pdfx"); },
     "That doesn't look like a PDF."},
    {"parent_component", [](const TempDir& d) { return d.path("x.pdf/.."); },
     "That doesn't look like a PDF."},
    {"root", [](const TempDir&) { return std::string("/"); }, "That doesn't look like a PDF."},
    {"missing_txt", [](const TempDir& d) { return d.path("missing.txt"); }, "That doesn't look like a PDF."},
    {"missing_pdf", [](const TempDir& d) { return d.path("missing.pdf"); },
     "could not inspect file: No such file or directory (os error 2)"},
    {"under_a_file", [](const TempDir& d) { return make_pdf(d, "f") + "/a.pdf"; },
     "could not inspect file: Not a directory (os error 20)"},
    {"directory",
     [](const TempDir& d) {
       // A folder can carry the extension, so the name check lets it through and the kind check
       // has to refuse it.
       std::filesystem::create_directory(d.path("folder.pdf"));
       return d.path("folder.pdf");
     },
     "That isn't a file."},
    {"trailing_slash_directory",
     [](const TempDir& d) {
       std::filesystem::create_directory(d.path("folder.pdf"));
       // The trailing slash is not counted in the last component, so this also gets past the name
       // check and yields the same message as the row before.
       return d.path("folder.pdf/");
     },
     "That isn't a file."},
    {"fifo",
     [](const TempDir& d) {
       ::mkfifo(d.path("pipe.pdf").c_str(), 0600);
       // grant_pdf refuses the pipe at its stat, before any open; the open itself is tried on a
       // pipe in OpensOnlyARegularFileAndNeverWaits.
       return d.path("pipe.pdf");
     },
     "That isn't a file."},
    {"device_link",
     [](const TempDir& d) {
       // The link's own name passes, then realpath leads to /dev/null, a character device, which
       // fails the regular-file test.
       std::filesystem::create_symlink("/dev/null", d.path("null.pdf"));
       return d.path("null.pdf");
     },
     "That isn't a file."},
    {"empty", [](const TempDir& d) { return d.file("empty.pdf", ""); }, "That PDF appears to be empty."},
    {"exactly_the_limit", [](const TempDir& d) { return d.sparse("max.pdf", MAX_PDF_BYTES); }, nullptr},
    {"one_byte_over", [](const TempDir& d) { return d.sparse("big.pdf", MAX_PDF_BYTES + 1); },
     "That file is over 100MB. Try a smaller PDF."},
    // stat would see the path only up to the NUL: here an existing file of another name.
    {"nul_byte", [](const TempDir& d) { return make_pdf(d, "real") + std::string("\0.pdf", 5); },
     "could not inspect file: Invalid argument (os error 22)"},
};

class GrantCheck : public testing::TestWithParam<Check> {};

TEST_P(GrantCheck, AnswersItsMessageAndStoresNothingOnFailure) {
  TempDir dir;
  DesktopFileGrants grants;
  const std::string path = GetParam().make(dir);
  const Result<GrantedFile> r = grant_pdf(grants, path);
  // A null message marks a row that must be granted; otherwise the message has to match to the
  // letter.
  if (GetParam().message == nullptr) {
    ASSERT_TRUE(r.ok()) << r.message();
    const std::optional<Grant> grant = grants.take_grant(r.value().id);
    ASSERT_TRUE(grant);
    // Compared in canonical form, because the temporary folder may itself be reached through a
    // link.
    EXPECT_EQ(grant->path, std::filesystem::canonical(path).string());
  } else {
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.message(), GetParam().message);
    // The store is new, so a wrongly stored grant would have been given the id "0".
    EXPECT_FALSE(grants.take_grant("0")) << "a failed check stored a grant";
  }
}

INSTANTIATE_TEST_SUITE_P(Checks, GrantCheck, testing::ValuesIn(CHECKS),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(GrantPdf, RecordNamesTheFileBySizeIdAndUrl) {
  TempDir dir;
  DesktopFileGrants grants;
  const std::string path = dir.file("Quarterly report.pdf", std::string(1234, 'x'));
  const Result<GrantedFile> a = grant_pdf(grants, path);
  // Granting the same path twice is no error: each call makes its own grant with its own id and
  // url.
  const Result<GrantedFile> b = grant_pdf(grants, path);
  ASSERT_TRUE(a.ok() && b.ok());
  EXPECT_EQ(a.value().id, "0");
  EXPECT_EQ(b.value().id, "1");
  EXPECT_EQ(a.value().name, "Quarterly report.pdf");
  EXPECT_EQ(a.value().size, 1234u);
  EXPECT_EQ(a.value().mime, "application/pdf");
  EXPECT_EQ(a.value().url, "vlx-file://localhost/0");
  EXPECT_EQ(b.value().url, "vlx-file://localhost/1");
}

// The limit is inclusive, and the record reports the size without rounding or truncation.
TEST(GrantPdf, MaxSizeFileKeepsItsSize) {
  TempDir dir;
  DesktopFileGrants grants;
  const Result<GrantedFile> r = grant_pdf(grants, dir.sparse("max.pdf", MAX_PDF_BYTES));
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(r.value().size, 104'857'600u);
}

// The link is followed once, at the grant; what is served is the file it led to then.
TEST(GrantPdf, LinkIsGrantedUnderItsOwnNameAndResolvedOnce) {
  TempDir dir;
  DesktopFileGrants grants;
  const std::string target = dir.file("target.bin", "%PDF");
  // A relative target is resolved against the folder holding the link, so the chain runs
  // shortcut.pdf, hop.pdf, target.bin.
  std::filesystem::create_symlink("target.bin", dir.path("hop.pdf"));
  std::filesystem::create_symlink(dir.path("hop.pdf"), dir.path("shortcut.pdf"));
  const Result<GrantedFile> r = grant_pdf(grants, dir.path("shortcut.pdf"));
  ASSERT_TRUE(r.ok()) << r.message();
  // The page sees the chosen name, while the grant below holds the target's path. The target's own
  // extension, "bin", is not checked.
  EXPECT_EQ(r.value().name, "shortcut.pdf");
  const std::optional<Grant> grant = grants.take_grant("0");
  ASSERT_TRUE(grant);
  EXPECT_EQ(grant->path, std::filesystem::canonical(target).string());
}

TEST(GrantPdf, KeepsTheIdentityOfTheFileItChecked) {
  TempDir dir;
  DesktopFileGrants grants;
  const std::string path = dir.file("a.pdf", "%PDF-1.7");
  struct stat st {};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  ASSERT_TRUE(grant_pdf(grants, path).ok());
  const std::optional<Grant> grant = grants.take_grant("0");
  ASSERT_TRUE(grant);
  // 8 is the length of "%PDF-1.7"; the other values come from the stat taken before the grant, so
  // the file must not be touched in between.
  EXPECT_EQ(grant->identity, (FileIdentity{st.st_dev, st.st_ino, 8, st.st_mtim.tv_sec, st.st_mtim.tv_nsec}));
}

TEST(OpenRegularFile, OpensOnlyARegularFileAndNeverWaits) {
  TempDir dir;
  const std::string file = dir.file("a.pdf", "%PDF");
  std::filesystem::create_symlink(file, dir.path("link.pdf"));
  ::mkfifo(dir.path("pipe.pdf").c_str(), 0600);  // no writer: a blocking open would wait forever
  std::filesystem::create_directory(dir.path("folder.pdf"));
  EXPECT_TRUE(std::holds_alternative<OpenedFile>(open_regular_file(file)));
  // Maps an opened file to -1, which neither an errno value nor the 0 for a non-regular file can
  // equal.
  const auto errnum = [](const std::variant<OpenedFile, OpenFailure>& r) {
    return std::holds_alternative<OpenFailure>(r) ? std::get<OpenFailure>(r).errnum : -1;
  };
  // O_NOFOLLOW makes open fail with ELOOP on a link. grant_pdf doesn't run into this for a link
  // the user chose, because it passes the resolved path.
  EXPECT_EQ(errnum(open_regular_file(dir.path("link.pdf"))), ELOOP);
  // The pipe, the folder and the device can all be opened for reading, so it is the fstat check
  // that turns them away with 0.
  EXPECT_EQ(errnum(open_regular_file(dir.path("pipe.pdf"))), 0);
  EXPECT_EQ(errnum(open_regular_file(dir.path("folder.pdf"))), 0);
  EXPECT_EQ(errnum(open_regular_file("/dev/null")), 0);
  EXPECT_EQ(errnum(open_regular_file(dir.path("missing.pdf"))), ENOENT);
}

TEST(GrantPdf, NameThatIsNotUtf8BecomesDocumentPdf) {
  TempDir dir;
  DesktopFileGrants grants;
  // The byte E9 would start a three-byte UTF-8 sequence, but a dot follows, so the name is
  // invalid. The extension is intact, and the file is granted under the substitute name.
  const Result<GrantedFile> r = grant_pdf(grants, dir.file("caf\xE9.pdf", "%PDF"));
  ASSERT_TRUE(r.ok()) << r.message();
  EXPECT_EQ(r.value().name, "document.pdf");
}

TEST(GrantPdf, CloudPlaceholderIsRefusedAfterTheKindCheck) {
  TempDir dir;
  DesktopFileGrants grants;
  const auto always = [](const std::string&) { return true; };
  const Result<GrantedFile> r = grant_pdf(grants, dir.file("cloud.pdf", "%PDF"), always);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.message(), MSG_CLOUD_PLACEHOLDER);
  std::filesystem::create_directory(dir.path("folder.pdf"));
  // The placeholder test would say yes here too, so getting the other message proves that the kind
  // check comes first.
  EXPECT_EQ(grant_pdf(grants, dir.path("folder.pdf"), always).message(), "That isn't a file.");
}

TEST(GrantStore, EachGrantIsTakenOnce) {
  DesktopFileGrants grants;
  // insert_grant doesn't look at the path or the identity, so made-up values will do and no file
  // is needed.
  const std::string id = grants.insert_grant({"/a.pdf", {1, 2, 3, 4, 5}});
  const std::optional<Grant> grant = grants.take_grant(id);
  ASSERT_TRUE(grant);
  EXPECT_EQ(grant->path, "/a.pdf");
  EXPECT_EQ(grant->identity, (FileIdentity{1, 2, 3, 4, 5}));
  EXPECT_FALSE(grants.take_grant(id));
  // An id that was never issued gives the same empty answer as one already taken.
  EXPECT_FALSE(grants.take_grant("7"));
}

TEST(GrantStore, IdsFromManyThreadsAreUnique) {
  DesktopFileGrants grants;
  constexpr int THREADS = 8, PER_THREAD = 500;
  // Sized before the threads start, so each thread appends to its own inner vector and the outer
  // one never reallocates under them.
  std::vector<std::vector<std::string>> ids(THREADS);
  std::vector<std::thread> threads;
  for (int t = 0; t < THREADS; ++t) {
    // t is captured by value because the loop goes on changing it; the references stay valid since
    // the threads are joined before the locals go away.
    threads.emplace_back([&, t] {
      for (int i = 0; i < PER_THREAD; ++i)
        ids[t].push_back(grants.insert_grant({"/p" + std::to_string(t), {}}));
    });
  }
  for (auto& th : threads) th.join();
  std::set<std::string> all;
  for (const auto& v : ids) all.insert(v.begin(), v.end());
  // The set drops duplicates, so reaching 8 * 500 = 4000 entries means no id was issued twice.
  EXPECT_EQ(all.size(), static_cast<std::size_t>(THREADS * PER_THREAD));
  // The ids run from "0" to "3999". They are looked up by value, since a set of strings sorts "10"
  // before "2" and its last element isn't the highest number.
  EXPECT_TRUE(all.count("0") && all.count(std::to_string(THREADS * PER_THREAD - 1)));
  for (const std::string& id : all) EXPECT_TRUE(grants.take_grant(id));
}

// The name mixes a quote, a backslash, a control character, a newline and a non-ASCII letter. The
// first four are escaped, while é stays as UTF-8.
TEST(GrantedFileJson, CompactWithKeysInOrderAndStandardEscapes) {
  std::string out;
  serialize_granted_file(
      {"12", "a \"b\" \\ \x01\n é.pdf", 4096, "application/pdf", "vlx-file://localhost/12"}, out);
  EXPECT_EQ(out, R"({"id":"12","name":"a \"b\" \\ \u0001\n é.pdf","size":4096,"mime":"application/pdf",)"
                 R"("url":"vlx-file://localhost/12"})");
}

TEST(GrantedFileJson, ListIsCommaSeparated) {
  // With no files the loop adds nothing and just the two brackets remain.
  EXPECT_EQ(serialize_granted_files({}), "[]");
  EXPECT_EQ(serialize_granted_files({{"0", "a.pdf", 1, "application/pdf", "vlx-file://localhost/0"},
                                     {"1", "b.pdf", 2, "application/pdf", "vlx-file://localhost/1"}}),
            R"([{"id":"0","name":"a.pdf","size":1,"mime":"application/pdf","url":"vlx-file://localhost/0"},)"
            R"({"id":"1","name":"b.pdf","size":2,"mime":"application/pdf","url":"vlx-file://localhost/1"}])");
}

TEST(OsErrorText, DescriptionThenCode) {
  EXPECT_EQ(os_error_text(ENOENT), "No such file or directory (os error 2)");
  EXPECT_EQ(os_error_text(EACCES), "Permission denied (os error 13)");
}

}  // namespace
}  // namespace vlx::bridge
