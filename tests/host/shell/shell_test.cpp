// The window shell's menu bar and set-up hook, on a real toolkit under a virtual display.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <set>
#include <string>
#include <variant>
#include <vector>

#include "platform/shell.hpp"

namespace vlx::platform {
namespace {

// Lists the action names registered on the running application. It needs a default GApplication,
// so the test calls it from inside the setup hook. The array from GLib ends with a null pointer
// and belongs to the caller; the names are copied into the set before g_strfreev releases it.
std::set<std::string> app_actions() {
  std::set<std::string> names;
  gchar** list = g_action_group_list_actions(G_ACTION_GROUP(g_application_get_default()));
  for (gchar** n = list; *n; ++n) names.insert(*n);
  g_strfreev(list);
  return names;
}

// The submenu titles of the application's menu bar.
std::vector<std::string> menu_titles() {
  std::vector<std::string> titles;
  GMenuModel* bar = gtk_application_get_menubar(GTK_APPLICATION(g_application_get_default()));
  // Without a menu bar the result is an empty list, which fails a comparison with the expected
  // titles instead of crashing.
  if (!bar) return titles;
  for (gint i = 0; i < g_menu_model_get_n_items(bar); ++i) {
    // Starts as null on each pass, because an item without a string label leaves it unset and
    // g_free accepts null.
    gchar* label = nullptr;
    if (g_menu_model_get_item_attribute(bar, i, G_MENU_ATTRIBUTE_LABEL, "s", &label))
      titles.emplace_back(label);
    g_free(label);
  }
  return titles;
}

// Returns the accelerators GTK holds for a detailed action name, which carries the "app." prefix
// that app_actions() leaves out. An action without accelerators gives an empty vector.
std::vector<std::string> accels(const char* action) {
  std::vector<std::string> out;
  gchar** list = gtk_application_get_accels_for_action(GTK_APPLICATION(g_application_get_default()), action);
  for (gchar** a = list; *a; ++a) out.emplace_back(*a);
  g_strfreev(list);
  return out;
}

// The titles expected ahead of the application's own menus. The comparison is between vectors, so
// their order matters too.
const std::vector<std::string> STANDARD_TITLES = {"File", "Edit", "View", "Window", "Help"};

TEST(Shell, MenuBarCanBeSetAgainAndASetupErrorComesBackFromRun) {
  AppBuilder builder;
  builder.application_id("app.vellix.shelltest");
  builder.setup([](App& app) -> std::optional<std::string> {
    // Both bars bind CmdOrCtrl+R, so the accelerator has to move from the first item to its
    // successor when the bar is replaced.
    EXPECT_EQ(app.set_menu_bar({{"Tools", {{"first_item", "First", "CmdOrCtrl+R"}}}}), std::nullopt);
    EXPECT_EQ(app.set_menu_bar({{"Tools", {{"reset_converter", "Reset Converter", "CmdOrCtrl+R"}}},
                                {"More", {{"second_item", "Second", ""}}}}),
              std::nullopt);
    std::vector<std::string> titles = STANDARD_TITLES;
    titles.insert(titles.end(), {"Tools", "More"});
    EXPECT_EQ(menu_titles(), titles) << "the second bar replaces the first, not added to it";
    // Item ids are written with underscores, but their actions appear with hyphens:
    // reset_converter becomes reset-converter.
    const std::set<std::string> actions = app_actions();
    EXPECT_TRUE(actions.count("reset-converter"));
    EXPECT_TRUE(actions.count("second-item"));
    EXPECT_FALSE(actions.count("first-item")) << "an item of the replaced bar keeps its action";
    EXPECT_TRUE(actions.count("quit"));
    EXPECT_EQ(accels("app.reset-converter"), std::vector<std::string>{"<Primary>r"});
    EXPECT_TRUE(accels("app.first-item").empty());

    // A refused menu changes nothing.
    EXPECT_EQ(app.set_menu_bar({{"Tools", {{"broken", "Broken", "Hyper+Q"}}}}),
              std::optional<std::string>("unsupported accelerator `Hyper+Q`"));
    EXPECT_EQ(app.set_menu_bar({{"Tools", {{"bad id!", "Bad", ""}}}}),
              std::optional<std::string>("invalid menu item id `bad id!`"));
    // Checked after both refusals: titles and actions must still be those of the second bar.
    EXPECT_EQ(menu_titles(), titles);
    EXPECT_TRUE(app_actions().count("reset-converter"));
    EXPECT_FALSE(app_actions().count("broken"));
    // A returned string means that setup failed; run() has to hand back this exact text.
    return "stopped by the test";
  });
  bool run_event = false;
  auto built = builder.build();
  // A fatal assertion, since std::get below would throw if build() had returned its other
  // alternative.
  ASSERT_TRUE(std::holds_alternative<std::unique_ptr<AppBuilder::Built>>(built));
  char name[] = "shell_test";
  char* argv[] = {name, nullptr};
  auto outcome = std::get<std::unique_ptr<AppBuilder::Built>>(built)->run(
      1, argv, [&run_event](App&, const RunEvent&) { run_event = true; });
  ASSERT_TRUE(std::holds_alternative<std::string>(outcome)) << "the process went on after its setup failed";
  EXPECT_EQ(std::get<std::string>(outcome), "stopped by the test");
  EXPECT_FALSE(run_event) << "a run event reached an app whose setup failed";
}

}  // namespace
}  // namespace vlx::platform
