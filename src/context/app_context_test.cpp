#include "context/app_context.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>

namespace vlx::context {
const AssetTable& sample_asset_table();

namespace {

const AppContext& context() {
  static const AppContext ctx = [] {
    Result<AppContext> r = build_app_context(sample_asset_table());
    EXPECT_TRUE(r.ok());
    return std::move(r).value();
  }();
  return ctx;
}

TEST(AppContext, CarriesIdentityConfigurationAndIcon) {
  const AppContext& ctx = context();
  EXPECT_EQ(ctx.product_name, "Vellix");
  EXPECT_EQ(ctx.version, "1.0.0");
  EXPECT_EQ(ctx.identifier, "app.vellix.desktop");
  EXPECT_EQ(ctx.package_name, "vlx-desktop");
  EXPECT_EQ(ctx.description, "Vellix — on-device PDF to Markdown converter");
  EXPECT_TRUE(ctx.authors.empty());
  EXPECT_EQ(ctx.frontend_dist, "../../app/dist");
  EXPECT_FALSE(ctx.content_security_policy);
  EXPECT_EQ(ctx.bundle_icons, std::vector<std::string>{"icons/icon.icns"});
  EXPECT_EQ(ctx.icon.width, 512);
  EXPECT_EQ(ctx.icon.height, 512);
  EXPECT_EQ(ctx.icon.rgba.size(), 1'048'576u);
  EXPECT_EQ(ctx.assets, &sample_asset_table());
  ASSERT_EQ(ctx.page_api_scripts.size(), 2u);
  EXPECT_EQ(ctx.page_api_scripts[0], page_api_script());
  EXPECT_EQ(ctx.page_api_scripts[1], dialog_api_script());
}

TEST(Permissions, GroupsHoldTheShellsCounts) {
  const std::map<std::string, std::pair<std::size_t, std::size_t>> expected = {
      {"app", {15, 8}},     {"event", {4, 4}},     {"image", {5, 5}},  {"menu", {22, 22}},
      {"path", {8, 8}},     {"resources", {1, 1}}, {"tray", {12, 12}}, {"webview", {18, 4}},
      {"window", {78, 28}}, {"dialog", {3, 5}},    {"core", {0, 9}}};
  std::size_t permissions = 0;
  std::map<std::string, std::pair<std::size_t, std::size_t>> actual;
  for (const PermissionGroup& g : builtin_permission_groups()) {
    actual[g.name] = {g.commands.size(), g.default_set.entries.size()};
    permissions += g.permissions.size();
  }
  EXPECT_EQ(actual, expected);
  EXPECT_EQ(permissions, 336u);
}

TEST(Permissions, DefaultGrantResolvesTo92Commands) {
  std::map<std::string, std::size_t> per_group;
  for (const CommandGrant& g : context().grants) {
    ++per_group[g.group];
    EXPECT_EQ(g.windows, std::vector<std::string>{"main"});
    EXPECT_TRUE(g.webviews.empty());
    EXPECT_TRUE(g.local_only);
  }
  EXPECT_EQ(context().grants.size(), 92u);
  const std::map<std::string, std::size_t> expected = {{"app", 8},   {"event", 4},   {"image", 5},
                                                       {"menu", 22}, {"path", 8},    {"resources", 1},
                                                       {"tray", 12}, {"webview", 4}, {"window", 28}};
  EXPECT_EQ(per_group, expected);
}

TEST(Permissions, UnknownOrSelfIncludingPermissionsFailToResolve) {
  EXPECT_FALSE(resolve_capability(builtin_permission_groups(), {{"main"}, {"core:nothing"}, true}).ok());
  EXPECT_FALSE(resolve_capability(builtin_permission_groups(), {{"main"}, {"nogroup:default"}, true}).ok());
  std::vector<PermissionGroup> looped = builtin_permission_groups();
  looped.back().default_set.entries.push_back("dialog:default");
  EXPECT_FALSE(resolve_capability(looped, {{"main"}, {"dialog:default"}, true}).ok());
}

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
  ASSERT_TRUE(answer) << "not taken for a built-in command";
  EXPECT_EQ(answer->ok(), c.answered) << (answer->ok() ? "" : answer->message());
  if (c.answered) {
    EXPECT_TRUE(answer->value().is_null());
  }
}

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
  for (const char* name : {"pick_pdf_file", "e2e_report", "event:nothing", "nogroup:listen", "event"}) {
    EXPECT_FALSE(invoke_builtin(context(), name, nlohmann::json::object(), "other", false)) << name;
  }
}

TEST(AppContext, FailsWithoutThePage) { EXPECT_FALSE(build_app_context(AssetTable{}).ok()); }

TEST(AppContextDeathTest, FailureEndsTheProcessWith101) {
  EXPECT_EXIT(build_app_context_or_exit(AssetTable{}), testing::ExitedWithCode(101), "application context");
}

TEST(AppContext, BuildsOnItsOwnThread) {
  const AppContext ctx = build_app_context_or_exit(sample_asset_table());
  EXPECT_EQ(ctx.grants.size(), 92u);
}

TEST(EventDispatch, EscapesNameAndPayloadIntoOneStatement) {
  const std::string s = event_dispatch_script("vlx://drag-drop", {{"paths", {"/a\"b\u2028.pdf"}}});
  EXPECT_EQ(s,
            "window.__VLX_BRIDGE_DELIVER__&&window.__VLX_BRIDGE_DELIVER__(\"vlx://drag-drop\","
            "{\"paths\":[\"/a\\\"b\\u2028.pdf\"]});");
}

TEST(PageApiScript, BehavesAsThePagesBridgeExpects) {
  if (std::system("node --version > /dev/null 2>&1") != 0) GTEST_SKIP() << "node is not installed";
  const auto dir = std::filesystem::temp_directory_path() / ("vlx-page-api-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  std::ofstream(dir / "api.js") << page_api_script();
  std::ofstream(dir / "dialog.js") << dialog_api_script();
  std::ofstream(dir / "dispatch.js") << event_dispatch_script("vlx://open-request", {{"n", 1}});
  const std::string cmd = "node " VLX_PAGE_API_HARNESS " " + (dir / "api.js").string() + " " +
                          (dir / "dialog.js").string() + " " + (dir / "dispatch.js").string() + " 2>&1";
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(cmd.c_str(), "r"), pclose);
  ASSERT_TRUE(pipe);
  std::string output;
  char buf[512];
  while (std::fgets(buf, sizeof buf, pipe.get())) output += buf;
  const int status = pclose(pipe.release());
  std::filesystem::remove_all(dir);
  EXPECT_EQ(status, 0) << output;
  EXPECT_EQ(output, "ok\n");
}

}  // namespace
}  // namespace vlx::context
