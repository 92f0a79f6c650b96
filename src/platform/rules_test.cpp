/*
 * Checks the shell's string rules against tables of inputs and expected results, without a
 * display. Navigation, accelerators and download names are value-parameterized suites, where a new
 * case is one more row and a failure prints the input that caused it. The remaining rules have
 * plain tests of their own.
 */
#include "platform/rules.hpp"

#include <gtest/gtest.h>

namespace vlx::platform {
namespace {

struct NavCase {
  const char* uri;
  bool allowed;
};

class Navigation : public ::testing::TestWithParam<NavCase> {};

TEST_P(Navigation, OnlyTheAppsOriginKeepsThePage) {
  EXPECT_EQ(allows_navigation(GetParam().uri), GetParam().allowed) << GetParam().uri;
}

INSTANTIATE_TEST_SUITE_P(
    Uris, Navigation,
    ::testing::Values(NavCase{"vlx-app://app/", true}, NavCase{"vlx-app://app/index.html", true},
                      NavCase{"vlx-app://app", true}, NavCase{"vlx-app://app/?q=1", true},
                      NavCase{"about:blank", true}, NavCase{"blob:vlx-app://app/5f0c-11", true},
                      // A dropped file, a remote page, a look-alike host: each would replace the page.
                      NavCase{"file:///home/u/paper.pdf", false}, NavCase{"https://example.org/", false},
                      NavCase{"vlx-app://app.example.org/", false}, NavCase{"vlx-app://apps/", false},
                      NavCase{"vlx-file://localhost/0", false}, NavCase{"blob:https://example.org/1", false},
                      NavCase{"VLX-APP://app/", false}, NavCase{"", false},
                      NavCase{"data:text/html,<p>x</p>", false}));

// The blob address is refused here although allows_navigation accepts it: that function strips
// "blob:" before it asks is_app_uri.
TEST(AppUri, TellsTheAppsPagesFromOthers) {
  EXPECT_TRUE(is_app_uri("vlx-app://app/index.html"));
  EXPECT_FALSE(is_app_uri("blob:vlx-app://app/1"));
  EXPECT_FALSE(is_app_uri("vlx-app://application/"));
}

struct AccelCase {
  const char* in;
  const char* out;  // nullptr: refused
};

class Accelerators : public ::testing::TestWithParam<AccelCase> {};

TEST_P(Accelerators, BecomeGtkForms) {
  auto got = gtk_accelerator(GetParam().in);
  if (GetParam().out) {
    // ASSERT ends the test here on an empty result, so the next line never dereferences an empty
    // optional.
    ASSERT_TRUE(got.has_value()) << GetParam().in;
    EXPECT_EQ(*got, GetParam().out);
  } else {
    EXPECT_FALSE(got.has_value()) << GetParam().in;
  }
}

// A one-letter key is lowered, "R" to "r", but "F4" and "F11" keep their spelling. "Hyper+R" has
// an unknown modifier and "CmdOrCtrl+" has no key after its modifier; both are refused whole.
INSTANTIATE_TEST_SUITE_P(Forms, Accelerators,
                         ::testing::Values(AccelCase{"CmdOrCtrl+R", "<Primary>r"},
                                           AccelCase{"CmdOrCtrl+Shift+R", "<Primary><Shift>r"},
                                           AccelCase{"Alt+F4", "<Alt>F4"}, AccelCase{"F11", "F11"},
                                           AccelCase{"", nullptr}, AccelCase{"Hyper+R", nullptr},
                                           AccelCase{"CmdOrCtrl+", nullptr}));

struct NameCase {
  const char* suggested;
  const char* proposed;
};

class DownloadName : public ::testing::TestWithParam<NameCase> {};

TEST_P(DownloadName, IsTheSuggestedFileNameAlone) {
  EXPECT_EQ(proposed_download_name(GetParam().suggested), GetParam().proposed) << GetParam().suggested;
}

// Only outer spaces are trimmed, so "Quarterly report.md" stays whole and "  " ends up empty,
// which gives the fallback.
INSTANTIATE_TEST_SUITE_P(
    Names, DownloadName,
    ::testing::Values(NameCase{"Quarterly report.md", "Quarterly report.md"},
                      NameCase{"paper.zip", "paper.zip"}, NameCase{"Zürich notes.md", "Zürich notes.md"},
                      // A name can never lead the dialog into another folder.
                      NameCase{"../../.bashrc", ".bashrc"}, NameCase{"/etc/passwd", "passwd"},
                      NameCase{"a\\b.md", "b.md"}, NameCase{"folder/", "download"}, NameCase{"", "download"},
                      NameCase{"..", "download"}, NameCase{"  ", "download"},
                      NameCase{" spaced.md ", "spaced.md"}, NameCase{"line\nbreak.md", "download"}));

// An empty first argument stands for having no usable Downloads folder. The function does not look
// at the disk, so these paths need not exist.
TEST(DownloadFolder, IsTheDesktopsDownloadsFolderElseHome) {
  EXPECT_EQ(download_folder("/home/u/Downloads", "/home/u"), "/home/u/Downloads");
  EXPECT_EQ(download_folder("", "/home/u"), "/home/u");
}

TEST(ActionName, ReplacesUnderscores) { EXPECT_EQ(action_name("reset_converter"), "reset-converter"); }

}  // namespace
}  // namespace vlx::platform
