/*
 * Checks the built application context and the permission gate that the page's built-in commands
 * pass through. One context, made on first use from the sample asset table, is shared read-only by
 * the tests that inspect it, while the failure and threading tests build their own. The permission
 * tests also run the resolver directly on the built-in groups, so the context's grants are
 * compared with a set derived from those groups and not with a fixed list. Names are compared with
 * the package file and the desktop entry, whose paths are supplied as macros.
 */
#include "context/app_context.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <map>
#include <set>

#include "context/page_scripts.hpp"

namespace vlx::context {
// This declaration has to stay outside the unnamed namespace below; inside it, it would name a
// different function with internal linkage and the program would not link.
const AssetTable& sample_asset_table();

namespace {

const AppContext& context() {
  // The lambda runs on the first call only, and the object then lives until the program ends, so
  // references to it stay valid across tests.
  static const AppContext ctx = [] {
    Result<AppContext> r = build_app_context(sample_asset_table());
    EXPECT_TRUE(r.ok());
    return std::move(r).value();
  }();
  return ctx;
}

std::string read_text(const std::string& path) {
  // A file that cannot be opened gives an empty string, so callers must check what they make of
  // the text.
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The value of a "Key=" line of the desktop entry, empty when it has none.
std::string desktop_entry_value(const std::string& key) {
  std::ifstream in(VLX_DESKTOP_ENTRY);
  // The match must begin at column 0 and include the "=", so asking for "Name" skips both
  // "GenericName=" and "Name[de]=". The first matching line wins.
  for (std::string line; std::getline(in, line);)
    if (line.rfind(key + "=", 0) == 0) return line.substr(key.size() + 1);
  return {};
}

TEST(AppContext, NamesAgreeWithTheBuildThePackageAndTheDesktopEntry) {
  const AppContext& ctx = context();
  EXPECT_EQ(ctx.version, VLX_PROJECT_VERSION);
  // The final false turns parse exceptions off: missing or malformed text gives a discarded value,
  // which is no object, so the assertion below stops the test and prints the path.
  const auto package = nlohmann::json::parse(read_text(VLX_PACKAGE_JSON), nullptr, false);
  ASSERT_TRUE(package.is_object()) << VLX_PACKAGE_JSON;
  EXPECT_EQ(ctx.version, package.value("version", "")) << "package.json's version";
  EXPECT_EQ(ctx.product_name, desktop_entry_value("Name"));
  // The window system matches the window to its desktop entry by the application id.
  EXPECT_EQ(ctx.identifier, desktop_entry_value("StartupWMClass"));
  // A search limited to position 0 returns 0 only when the description starts with the product
  // name.
  EXPECT_EQ(ctx.description.rfind(ctx.product_name, 0), 0u);
}

TEST(AppContext, CarriesTheIconThePageScriptsAndTheTable) {
  const AppContext& ctx = context();
  EXPECT_GT(ctx.icon.width, 0);
  EXPECT_GT(ctx.icon.height, 0);
  // The cast comes first so that the product is computed in size_t. At four bytes a pixel, a 32 by
  // 32 icon needs exactly 4096 bytes.
  EXPECT_EQ(ctx.icon.rgba.size(), static_cast<std::size_t>(ctx.icon.width) * ctx.icon.height * 4);
  // Addresses are compared because the context only points at the caller's table, which must
  // therefore outlive it.
  EXPECT_EQ(ctx.assets, &sample_asset_table());
  ASSERT_EQ(ctx.page_api_scripts.size(), 2u);
  EXPECT_EQ(ctx.page_api_scripts[0], page_api_script().value());
  EXPECT_EQ(ctx.page_api_scripts[1], dialog_api_script().value());
}

using GrantKey = std::pair<std::string, std::string>;  // group, command

// Collects the grants as pairs and also reports a failure for any pair that occurs twice, since a
// set alone would hide the duplicate.
std::set<GrantKey> grant_keys(const std::vector<CommandGrant>& grants) {
  std::set<GrantKey> keys;
  for (const CommandGrant& g : grants) EXPECT_TRUE(keys.emplace(g.group, g.command).second) << g.command;
  return keys;
}

TEST(Permissions, EveryGroupsDefaultSetResolvesToCommandsOfItsGroup) {
  const std::vector<PermissionGroup>& groups = builtin_permission_groups();
  std::map<std::string, const PermissionGroup*> by_name;
  for (const PermissionGroup& g : groups) by_name[g.name] = &g;
  for (const PermissionGroup& g : groups) {
    for (const std::string& command : g.commands) {
      // A set of kinds ignores repeats: the dialog's message command has three allow and three
      // deny permissions, yet still gives {false, true}.
      std::set<bool> kinds;
      for (const Permission& p : g.permissions)
        if (p.command == command) kinds.insert(p.allow);
      EXPECT_EQ(kinds, (std::set<bool>{false, true}))
          << g.name << ":" << command << " lacks an allow or a deny";
    }
    // Each default set is resolved on its own, so a broken reference is reported under the group
    // that holds it.
    auto resolved = resolve_capability(
        groups, {{std::string(MAIN_WINDOW_LABEL)}, {g.name + ":" + g.default_set.name}, true});
    ASSERT_TRUE(resolved.ok()) << g.name << ": " << resolved.message();
    for (const GrantKey& key : grant_keys(resolved.value())) {
      ASSERT_TRUE(by_name.count(key.first)) << key.first;
      const auto& commands = by_name[key.first]->commands;
      EXPECT_NE(std::find(commands.begin(), commands.end(), key.second), commands.end())
          << key.first << ":" << key.second << " is no command of its group";
      // The core group is exempt because its default set consists of references to other groups'
      // defaults.
      if (g.name != "core") {
        EXPECT_EQ(key.first, g.name) << "a group's default grants another group's command";
      }
    }
  }
}

TEST(Permissions, TheAppsGrantIsItsSetsDefaultsForTheMainWindowOnly) {
  std::set<GrantKey> expected;
  const Capability capability = app_capability();
  for (const std::string& set : capability.permissions) {
    // The window label here is arbitrary, since only group and command enter the expected set; the
    // windows of the real grants are checked separately below.
    auto resolved = resolve_capability(builtin_permission_groups(), {{"any"}, {set}, true});
    ASSERT_TRUE(resolved.ok()) << set;
    for (const GrantKey& key : grant_keys(resolved.value())) expected.insert(key);
  }
  for (const CommandGrant& g : context().grants) {
    EXPECT_EQ(g.windows, std::vector<std::string>{std::string(MAIN_WINDOW_LABEL)});
    EXPECT_TRUE(g.webviews.empty());
    EXPECT_TRUE(g.local_only);
  }
  // Without this check, two empty sets would compare equal and the test would pass with nothing
  // granted.
  EXPECT_FALSE(expected.empty());
  EXPECT_EQ(grant_keys(context().grants), expected);
}

TEST(Permissions, UnknownOrSelfIncludingPermissionsFailToResolve) {
  // The first reference names a known group but no permission in it; the second fails earlier, at
  // the group itself.
  EXPECT_FALSE(resolve_capability(builtin_permission_groups(), {{"main"}, {"core:nothing"}, true}).ok());
  EXPECT_FALSE(resolve_capability(builtin_permission_groups(), {{"main"}, {"nogroup:default"}, true}).ok());
  // Works on a copy because the built-in groups are shared. The last group is the dialog's, so the
  // added entry makes its default set refer to itself.
  std::vector<PermissionGroup> looped = builtin_permission_groups();
  looped.back().default_set.entries.push_back("dialog:default");
  EXPECT_FALSE(resolve_capability(looped, {{"main"}, {"dialog:default"}, true}).ok());
}

// One call with its two separate outcomes: a command can be permitted and still be refused because
// this host does not offer it.
struct Call {
  const char* command;
  const char* window;
  bool local;
  bool permitted;  // by the grant
  bool answered;   // and offered by this host
};

class BuiltinCall : public testing::TestWithParam<Call> {};

TEST_P(BuiltinCall, IsServedOnlyWhenGrantedAndOffered) {
  const Call& c = GetParam();
  EXPECT_EQ(check_permission(context(), c.command, c.window, c.local).ok(), c.permitted);
  const auto answer = invoke_builtin(context(), c.command, nlohmann::json::object(), c.window, c.local);
  // A refusal is still an answer. The optional is empty only for names that are no built-in
  // command, so it must be engaged in each of these cases.
  ASSERT_TRUE(answer) << "not taken for a built-in command";
  EXPECT_EQ(answer->ok(), c.answered) << (answer->ok() ? "" : answer->message());
  if (c.answered) {
    EXPECT_TRUE(answer->value().is_null());
  }
}

// The refused "event:listen" rows each change one thing from the accepted one, either the label or
// the page's origin. "Main" and "main2" show that the label match respects case and does not
// accept a mere prefix.
INSTANTIATE_TEST_SUITE_P(
    Calls, BuiltinCall,
    testing::Values(
        Call{"event:listen", "main", true, true, true}, Call{"event:unlisten", "main", true, true, true},
        // granted, but nothing in the page calls it, so this host does not offer it
        Call{"window:title", "main", true, true, false}, Call{"event:emit", "main", true, true, false},
        Call{"window:set_title", "main", true, false, false}, Call{"dialog:open", "main", true, false, false},
        Call{"dialog:message", "main", true, false, false}, Call{"event:listen", "other", true, false, false},
        Call{"event:listen", "Main", true, false, false}, Call{"event:listen", "main2", true, false, false},
        Call{"event:listen", "main", false, false, false},
        Call{"window:title", "other", false, false, false}));

TEST(BuiltinCall, HostCommandsAndUnknownNamesAreLeftToTheCaller) {
  // The label "other" and a non-local page would get any built-in command refused, so an empty
  // result here shows that unknown names are passed over before permission matters.
  for (const char* name : {"pick_pdf_file", "e2e_report", "event:nothing", "nogroup:listen", "event"}) {
    EXPECT_FALSE(invoke_builtin(context(), name, nlohmann::json::object(), "other", false)) << name;
  }
}

TEST(AppContext, FailsWithoutThePage) { EXPECT_FALSE(build_app_context(AssetTable{}).ok()); }

TEST(AppContextDeathTest, FailureEndsTheProcessWith101) {
  // The statement runs in a child process, so its exit does not end the test run; the last
  // argument is matched against what the child wrote to standard error.
  EXPECT_EXIT(build_app_context_or_exit(AssetTable{}), testing::ExitedWithCode(101), "application context");
}

TEST(AppContext, BuildsOnItsOwnThread) {
  const AppContext ctx = build_app_context_or_exit(sample_asset_table());
  EXPECT_EQ(ctx.version, context().version);
  EXPECT_EQ(ctx.grants.size(), context().grants.size());
}

}  // namespace
}  // namespace vlx::context
