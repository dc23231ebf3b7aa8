// The image menu takes its tool entries from the tool table: one entry per
// row with a menu path, and choosing it selects that row's tool.
#include <gtk/gtk.h>
#include <sys/stat.h>

#include <string>

#include "app/menus.h"
#include "base/kesp_dirs.h"
#include "tests/support/kesp_test.h"
#include "tools/tools.h"
#include "tests/support/personal_dir.h"

namespace {

class ToolMenusTest : public KespTest {
 protected:
  void SetUp() override {
    KespTest::SetUp();
    ASSERT_TRUE(gtk_init_check(nullptr, nullptr));
    personal_dir_enter(dir_);
    tool_options_dialog_new();
    tools_select(RECT_SELECT);
    menus_init();
  }
  void TearDown() override {
    menus_quit();
    personal_dir_leave();
    KespTest::TearDown();
  }
};

TEST_F(ToolMenusTest, EveryRowWithAPathHasItsEntry) {
  int entries = 0;
  for (int i = num_tools - 1; i >= 0; i--) {
    const ToolInfo& row = tool_info[i];
    SCOPED_TRACE(row.tool_name);
    if (!row.menu_path) continue;
    std::string path = std::string("<Image>") + row.menu_path;
    GtkItemFactory* f = gtk_item_factory_from_path(path.c_str());
    ASSERT_NE(f, nullptr);
    GtkWidget* item = gtk_item_factory_get_widget(f, path.c_str());
    ASSERT_TRUE(GTK_IS_MENU_ITEM(item));
    entries++;
    gtk_menu_item_activate(GTK_MENU_ITEM(item));
    ASSERT_NE(active_tool, nullptr);
    EXPECT_EQ(active_tool->type, i);
  }
  EXPECT_EQ(entries, 31);
}

}  // namespace
