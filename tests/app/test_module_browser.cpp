// The "Module DB" window under the X server, driven through its widgets:
// the list, the value labels, the load/unload button, the autoload switch
// and Refresh, with two windows open at once and a selector module shown in
// a colour notebook.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "app/module_db.h"
#include "tests/app/gui_support.h"
#include "tests/app/module_test_util.h"
#include "widgets/color_notebook.h"

using module_test::find;
using module_test::mapped;
using module_test::ModuleDir;

namespace {

// The widgets of one browser window, found by their kind and place.
struct Browser {
  GtkWidget* window = nullptr;
  GtkWidget* list = nullptr;
  GtkWidget* table = nullptr;
  GtkWidget* check = nullptr;
  GtkWidget* refresh = nullptr;
  GtkWidget* load = nullptr;  // the button whose child is a plain label

  static void walk(GtkWidget* w, gpointer data) {
    auto* b = static_cast<Browser*>(data);
    if (GTK_IS_LIST(w)) b->list = w;
    if (GTK_IS_TABLE(w)) b->table = w;
    if (GTK_IS_CHECK_BUTTON(w)) {
      b->check = w;
    } else if (GTK_IS_BUTTON(w)) {
      const char* label = gtk_button_get_label(GTK_BUTTON(w));
      if (g_strcmp0(label, "Refresh") == 0) b->refresh = w;
      else if (!label && GTK_IS_LABEL(gtk_bin_get_child(GTK_BIN(w)))) b->load = w;
    }
    if (GTK_IS_CONTAINER(w) && !GTK_IS_LIST(w)) gtk_container_forall(GTK_CONTAINER(w), walk, data);
  }
  explicit Browser(GtkWidget* w) : window(w) {
    walk(w, this);
    gui_test::pump();
  }
  // The value label of a row (0 purpose ... 6 state).
  std::string value(int row) const {
    for (GList* l = GTK_TABLE(table)->children; l; l = l->next) {
      auto* c = static_cast<GtkTableChild*>(l->data);
      if (c->top_attach == row && c->left_attach == 1) return gtk_label_get_text(GTK_LABEL(c->widget));
    }
    return "(none)";
  }
  std::string button_label() const {
    return gtk_label_get_text(GTK_LABEL(gtk_bin_get_child(GTK_BIN(load))));
  }
  std::vector<std::string> items() const {
    std::vector<std::string> out;
    GList* children = gtk_container_get_children(GTK_CONTAINER(list));
    for (GList* l = children; l; l = l->next)
      out.push_back(gtk_label_get_text(GTK_LABEL(gtk_bin_get_child(GTK_BIN(l->data)))));
    g_list_free(children);
    return out;
  }
  void select(const std::string& path) {
    GList* children = gtk_container_get_children(GTK_CONTAINER(list));
    for (GList* l = children; l; l = l->next)
      if (gtk_label_get_text(GTK_LABEL(gtk_bin_get_child(GTK_BIN(l->data)))) == path)
        gtk_list_select_child(GTK_LIST(list), GTK_WIDGET(l->data));
    g_list_free(children);
    gui_test::pump();
  }
  // As a person would: an insensitive button takes no click.
  void click(GtkWidget* w) {
    ASSERT_TRUE(GTK_WIDGET_IS_SENSITIVE(w));
    gtk_button_clicked(GTK_BUTTON(w));
    gui_test::pump();
  }
};

bool has_handlers(gpointer object, const char* signal) {
  guint id = g_signal_lookup(signal, G_OBJECT_TYPE(object));
  return g_signal_has_handler_pending(object, id, 0, FALSE);
}

class ModuleBrowser : public gui_test::GuiTest {};

TEST_F(ModuleBrowser, NoModules) {
  ModuleDir md(dir_.path());
  module_db_init();
  Browser b(module_db_browser_new());
  EXPECT_STREQ(gtk_window_get_title(GTK_WINDOW(b.window)), "Module DB");
  EXPECT_EQ(b.button_label(), "<No modules>");
  EXPECT_FALSE(GTK_WIDGET_SENSITIVE(b.load));
  EXPECT_FALSE(GTK_WIDGET_SENSITIVE(b.check));
  for (int row = 0; row < 7; row++) EXPECT_EQ(b.value(row), "") << row;
  gtk_widget_destroy(b.window);
}

TEST_F(ModuleBrowser, StatesErrorsAndButtons) {
  ModuleDir md(dir_.path());
  const std::string bad = md.add_text("bad.so", "not a library\n");
  const std::string plain = md.add(TEST_MODULE_PLAIN, "plain.so");
  const std::string sel = md.add(TEST_SELECTOR_MODULE, "sel.so");
  module_db_init();
  Browser b(module_db_browser_new());
  ASSERT_EQ(b.items().size(), 3u);

  b.select(bad);
  EXPECT_EQ(b.value(6), std::string("ST_MODULE_ERROR (") + find(bad)->last_module_error + ")");
  EXPECT_EQ(b.value(0), "--");
  EXPECT_EQ(b.value(5), "on disk");
  EXPECT_EQ(b.button_label(), "Load");
  EXPECT_TRUE(GTK_WIDGET_SENSITIVE(b.load));
  EXPECT_TRUE(gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(b.check)));

  // Loaded without an unload function: it cannot be unloaded.
  b.select(plain);
  EXPECT_EQ(b.value(6), "ST_LOADED_OK");
  EXPECT_EQ(b.value(0), "A module for the loader tests");
  EXPECT_EQ(b.value(4), "2024-01-01");
  EXPECT_EQ(b.button_label(), "Unload");
  EXPECT_FALSE(GTK_WIDGET_SENSITIVE(b.load));

  // The selector: unloaded and loaded again through the button; while a
  // notebook shows its page the unload waits for the page to go.
  b.select(sel);
  EXPECT_EQ(b.button_label(), "Unload");
  ASSERT_TRUE(GTK_WIDGET_SENSITIVE(b.load));
  b.click(b.load);
  EXPECT_EQ(b.value(6), "ST_UNLOADED_OK");
  EXPECT_EQ(b.button_label(), "Load");
  EXPECT_FALSE(mapped(sel));
  b.click(b.load);
  EXPECT_EQ(b.value(6), "ST_LOADED_OK");

  ColorNotebook* cnp = color_notebook_new(10, 20, 30, [](int, int, int, int, gpointer) {}, nullptr, FALSE);
  ASSERT_TRUE(cnp);
  ASSERT_TRUE(cnp->cur_page);
  EXPECT_STREQ(cnp->cur_page->info->name, "TestSel");
  gtk_window_move(GTK_WINDOW(cnp->shell), 400, 340);
  gtk_window_move(GTK_WINDOW(b.window), 10, 20);
  gui_test::settle(300);
  EXPECT_TRUE(gui_test::screenshot(gui_test::screenshot_dir() + "/module_db_browser.png"));

  b.click(b.load);
  EXPECT_EQ(b.value(6), "ST_UNLOAD_REQUESTED");
  EXPECT_FALSE(GTK_WIDGET_SENSITIVE(b.load));
  EXPECT_TRUE(mapped(sel));
  color_notebook_free(cnp);
  gui_test::pump();
  EXPECT_EQ(b.value(6), "ST_UNLOADED_OK");
  EXPECT_EQ(find(sel)->refs, 0);
  EXPECT_FALSE(mapped(sel));
  gtk_widget_destroy(b.window);
}

TEST_F(ModuleBrowser, AutoloadSwitchMarksModulercForWriting) {
  ModuleDir md(dir_.path());
  const std::string path = md.add(TEST_MODULE_REFUSE, "refuse.so");
  module_db_init();
  Browser b(module_db_browser_new());
  EXPECT_FALSE(modulerc_needs_write);
  b.click(b.check);
  EXPECT_TRUE(find(path)->load_inhibit);
  EXPECT_TRUE(modulerc_needs_write);
  b.click(b.check);  // on again before quitting
  EXPECT_FALSE(find(path)->load_inhibit);
  gtk_widget_destroy(b.window);
  module_db_free();
  EXPECT_EQ(read_file(md.modulerc()), "(module-load-inhibit \"\")\n");
}

// Refresh drops a deleted, unloaded module from every open browser, also
// the one each of them shows, and keeps a loaded one as "only in memory".
TEST_F(ModuleBrowser, RefreshFollowsTheDirectoryInEveryBrowser) {
  ModuleDir md(dir_.path());
  const std::string gone = md.add(TEST_MODULE_REFUSE, "gone.so");
  const std::string plain = md.add(TEST_MODULE_PLAIN, "plain.so");
  module_db_init();
  Browser a(module_db_browser_new());
  Browser b(module_db_browser_new());
  a.select(gone);
  b.select(gone);
  unlink(gone.c_str());
  unlink(plain.c_str());
  const std::string added = md.add(TEST_MODULE_REFUSE, "added.so");
  a.click(a.refresh);
  // (Modules that earlier tests left loaded are listed too.)
  for (Browser* w : {&a, &b}) {
    std::vector<std::string> here;
    for (const std::string& item : w->items())
      if (item.rfind(md.dir(), 0) == 0) here.push_back(item);
    EXPECT_EQ(here, (std::vector<std::string>{plain, added}));
  }
  EXPECT_EQ(find(gone), nullptr);
  // What the windows show now is a live record: the button and the switch
  // act on it.
  a.click(a.check);
  a.click(a.check);
  a.select(plain);
  EXPECT_EQ(a.value(5), "only in memory");
  EXPECT_EQ(b.items().back(), added);
  b.select(added);
  b.click(b.check);
  EXPECT_TRUE(find(added)->load_inhibit);
  b.click(b.load);
  EXPECT_EQ(b.value(6), "ST_LOAD_FAILED");
  EXPECT_EQ(log_.count(G_LOG_LEVEL_CRITICAL), 0);
  EXPECT_EQ(log_.count(G_LOG_LEVEL_WARNING), 0);

  // Closing the windows disconnects everything they connected.
  gtk_widget_destroy(a.window);
  gtk_widget_destroy(b.window);
  gui_test::pump();
  EXPECT_FALSE(has_handlers(modules, "add"));
  EXPECT_FALSE(has_handlers(modules, "remove"));
  EXPECT_FALSE(has_handlers(find(plain), "modified"));
  EXPECT_FALSE(has_handlers(find(added), "modified"));
  // And the set's changes reach no freed window.
  unlink(added.c_str());
  module_db_refresh();
  EXPECT_EQ(find(added), nullptr);
}

}  // namespace
