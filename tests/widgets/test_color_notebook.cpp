// The colour-selector registry and the colour notebook with real widgets on
// the X server: the built-in selector and a test selector module loaded
// with GModule as the module loader loads modules.
#include <gmodule.h>
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/support/kesp_test.h"
#include "tests/widgets/x_probe.h"
#include "widgets/color_notebook.h"
#include "widgets/color_select.h"

using namespace x_probe;

namespace {

// Runs the colour notebook over a registry filled by the built-in selector, by selector libraries
// opened at run time, or by both, and checks what its callback is told. Module opens a library,
// gives it the host's function table and only then calls its init. Unloading ends in a completion
// callback, which may come much later if a notebook still has a page from that library. Notebook
// callbacks land in the global reports, which the fixture clears before each test, and the
// library's own counters show which pages were made, freed or told of a colour.
struct ModuleDescription {
  gpointer shutdown_data;
  const char *purpose, *author, *version, *copyright, *date;
};
// The library fills this struct through a raw pointer, so the field order and types have to match
// its own declaration. last holds the arguments of the latest setcolor: red, green, blue and the
// set-current flag.
struct TestSelectorStats {
  int news, frees, setcolors;
  int last[4];
  int live;
};

struct HostFunction {
  const char* name;
  gpointer function;
};
// The null entry ends the table, as the library receives a bare pointer without a length.
HostFunction host_functions[] = {
    {"kesp_color_selector_register", (gpointer)kesp_color_selector_register},
    {"kesp_color_selector_unregister", (gpointer)kesp_color_selector_unregister},
    {nullptr, nullptr},
};

// A test selector module, opened and initialised as the loader does it.
struct Module {
  GModule* module = nullptr;
  ModuleDescription* description = nullptr;
  void (*unload)(gpointer, void (*)(gpointer), gpointer) = nullptr;
  void (*stats_fn)(TestSelectorStats*) = nullptr;
  // Stays -1 when the library did not open or has no module_init. The tests take 0 as success, and
  // 1 makes the destructor close the library without calling its unload.
  int init_result = -1;
  bool unload_completed = false;

  // A failed open leaves module null and the other members at their defaults, so a test can check
  // module or init_result before going on.
  explicit Module(const char* path) {
    module = g_module_open(path, G_MODULE_BIND_LAZY);
    if (!module) return;
    gpointer funcs = nullptr, init = nullptr, unload_sym = nullptr, stats_sym = nullptr;
    // The symbol is a pointer variable inside the library and g_module_symbol gives its address,
    // so the table is stored through it. This has to come before module_init, which may already
    // call the host.
    if (g_module_symbol(module, "kesp_main_funcs", &funcs))
      *static_cast<gpointer*>(funcs) = host_functions;
    g_module_symbol(module, "test_selector_stats", &stats_sym);
    stats_fn = reinterpret_cast<void (*)(TestSelectorStats*)>(stats_sym);
    if (g_module_symbol(module, "module_init", &init))
      init_result = reinterpret_cast<int (*)(ModuleDescription**)>(init)(&description);
    if (g_module_symbol(module, "module_unload", &unload_sym))
      unload = reinterpret_cast<void (*)(gpointer, void (*)(gpointer), gpointer)>(unload_sym);
  }
  // Runs when the test body ends, before the fixture's TearDown, so the registry still holds the
  // module's selector. Notebooks with a page from the library have to be freed by then, because
  // freeing such a page runs the library's code.
  ~Module() {
    if (!module || unload_completed) return;
    if (unload && init_result != 1)
      start_unload();
    else
      close();
  }
  // The host's completion function: the module may go now. As the loader
  // does, it holds the library open while the module's unload runs.
  static void completed(gpointer data) {
    auto* m = static_cast<Module*>(data);
    m->unload_completed = true;
    // Called from inside unload, this only leaves the flag for start_unload, since closing now
    // would unmap code that is still running. Called later, when the last page lets go, nobody
    // else is waiting and the library is closed here.
    if (!m->in_unload) m->close();
  }
  // Needs a successful init, as description is dereferenced. If no page uses the selector, the
  // completion arrives during the call and the library is closed on return. Otherwise it stays
  // open, because living pages still need its code.
  void start_unload() {
    in_unload = true;
    unload(description->shutdown_data, completed, this);
    in_unload = false;
    if (unload_completed) close();
  }
  // Clearing the pointer makes a second call harmless. stats_fn points into the library, so
  // stats() must not be called after this.
  void close() {
    if (module) g_module_close(module);
    module = nullptr;
  }
  bool in_unload = false;
  // A library without the statistics function gives all zeros.
  TestSelectorStats stats() const {
    TestSelectorStats s = {};
    if (stats_fn) stats_fn(&s);
    return s;
  }
};

struct Report {
  int r, g, b, state;
};
std::vector<Report> reports;
// The notebook's callback. It appends each call in order, so a test can compare the whole sequence
// and notice extra reports; the user data is ignored.
void record(int r, int g, int b, int state, gpointer) { reports.push_back({r, g, b, state}); }

// EXPECT_EQ on reports and on vectors of them needs this comparison, and the operator below makes
// a failure readable.
bool operator==(const Report& a, const Report& b) {
  return a.r == b.r && a.g == b.g && a.b == b.b && a.state == b.state;
}
std::ostream& operator<<(std::ostream& os, const Report& r) {
  return os << "{" << r.r << "," << r.g << "," << r.b << " state " << r.state << "}";
}

class NotebookTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    ASSERT_TRUE(init_toolkit()) << "needs an X server";
  }
  void SetUp() override {
    // The registry is one global list, so a leftover selector would give the next test's notebook
    // another page or tabs it does not expect.
    ASSERT_EQ(color_selectors, nullptr) << "a test left selectors behind";
    reports.clear();
  }
  void TearDown() override {
    // Whatever the test left registered goes; only unused ones are listed
    // by now, so each goes at once.
    while (color_selectors) kesp_color_selector_unregister(color_selectors, nullptr, nullptr);
    pump();
  }

  // Empty also when the notebook has a single selector and therefore no tab widget; page_names()
  // works in both cases.
  static std::vector<std::string> tab_labels(ColorNotebook* cnp) {
    std::vector<std::string> out;
    if (!cnp->notebook) return out;
    GtkNotebook* nb = GTK_NOTEBOOK(cnp->notebook);
    for (int i = 0; i < gtk_notebook_get_n_pages(nb); i++)
      out.push_back(gtk_notebook_get_tab_label_text(nb, gtk_notebook_get_nth_page(nb, i)));
    return out;
  }
  static std::vector<std::string> page_names(ColorNotebook* cnp) {
    std::vector<std::string> out;  // creation order
    // The list has the newest page first, so inserting at the front turns it back into creation
    // order.
    for (ColorSelectorInstance* c = cnp->selectors; c; c = c->next)
      out.insert(out.begin(), c->info->name);
    return out;
  }
  static ColorSelectorInstance* page_of(ColorNotebook* cnp, const char* name) {
    for (ColorSelectorInstance* c = cnp->selectors; c; c = c->next)
      if (g_strcmp0(c->info->name, name) == 0) return c;
    return nullptr;
  }
  // Searches depth first and returns the first match, or null. A button with another label is
  // searched as well, since a GtkButton is itself a container.
  static GtkWidget* find_button(GtkWidget* w, const char* label) {
    if (GTK_IS_BUTTON(w) && button_label(w) == label) return w;
    if (!GTK_IS_CONTAINER(w)) return nullptr;
    for (GtkWidget* c : children(w))
      if (GtkWidget* found = find_button(c, label)) return found;
    return nullptr;
  }
};

TEST_F(NotebookTest, PagesAreTheSelectorsNewestFirst) {
  Module module(TEST_SELECTOR_MODULE);
  ASSERT_TRUE(module.module) << g_module_error();
  ASSERT_EQ(module.init_result, 0);
  color_select_register_builtin();  // after the modules, as at start-up

  ColorNotebook* cnp = color_notebook_new(10, 20, 30, record, nullptr, FALSE);
  ASSERT_TRUE(cnp);
  show_and_wait(cnp->shell);
  ASSERT_TRUE(cnp->notebook);
  // A new selector goes to the front of the registry, so the built-in one, registered last, gets
  // the first tab and is the active page.
  EXPECT_EQ(tab_labels(cnp), (std::vector<std::string>{"KESP", "TestSel"}));
  EXPECT_EQ(page_names(cnp), (std::vector<std::string>{"KESP", "TestSel"}));
  ASSERT_TRUE(cnp->cur_page);
  EXPECT_STREQ(cnp->cur_page->info->name, "KESP");
  EXPECT_EQ(gtk_window_get_title(GTK_WINDOW(cnp->shell)), std::string("Color Selection"));
  EXPECT_EQ(cnp->cur_page->info->refs, 1);
  screenshot("color_notebook_kesp_page");

  // Only the active page hears of a new colour.
  const TestSelectorStats before = module.stats();
  EXPECT_EQ(before.news, 1);
  color_notebook_set_color(cnp, 40, 50, 60, TRUE);
  // The built-in page is active, so the module's counter must not move, while the hex entry below
  // follows: 40, 50 and 60 are 28, 32 and 3c.
  EXPECT_EQ(module.stats().setcolors, before.setcolors);
  auto* kesp = static_cast<ColorSelectPage*>(page_of(cnp, "KESP")->selector_data);
  EXPECT_STREQ(gtk_entry_get_text(GTK_ENTRY(kesp->csp->hex_entry)), "#28323c");

  // Switching tabs hands the current colour over as old and current.
  gtk_notebook_set_current_page(GTK_NOTEBOOK(cnp->notebook), 1);
  pump();
  screenshot("color_notebook_module_page");
  EXPECT_STREQ(cnp->cur_page->info->name, "TestSel");
  const TestSelectorStats after = module.stats();
  EXPECT_EQ(after.setcolors, before.setcolors + 1);
  // The colour set while this page was inactive reaches it only now, in a single call whose last
  // value, 1, marks it as current.
  EXPECT_EQ((std::vector<int>(after.last, after.last + 4)), (std::vector<int>{40, 50, 60, 1}));

  // A change on a page that is not the active one is taken too.
  GtkAdjustment* red = kesp->csp->slider_data[COLOR_SELECT_RED];
  gtk_adjustment_set_value(red, 200);
  EXPECT_EQ(cnp->values[0], 200);

  // The module's pages are freed here, while the library is still open. That is also why its
  // counters can be read afterwards.
  color_notebook_free(cnp);
  EXPECT_EQ(module.stats().live, 0);
  EXPECT_EQ(module.stats().frees, module.stats().news);
}

TEST_F(NotebookTest, OneSelectorMeansNoTabsAndNoneMeansNoNotebook) {
  {
    // The inner scope ends the capture before the real notebook is made. With an empty registry
    // the constructor logs a critical message and returns null.
    LogCapture log;
    EXPECT_EQ(color_notebook_new(1, 2, 3, record, nullptr, FALSE), nullptr);
    EXPECT_TRUE(log.contains(G_LOG_LEVEL_CRITICAL, "assertion `selector_info != NULL' failed."));
  }
  color_select_register_builtin();
  ColorNotebook* cnp = color_notebook_new(1, 2, 3, record, nullptr, FALSE);
  ASSERT_TRUE(cnp);
  show_and_wait(cnp->shell);
  EXPECT_EQ(cnp->notebook, nullptr);
  auto content = children(GTK_DIALOG(cnp->shell)->vbox);
  ASSERT_TRUE(cnp->cur_page);
  EXPECT_NE(std::find(content.begin(), content.end(), cnp->cur_page->widget), content.end())
      << "the selector sits directly in the dialog";
  auto buttons = action_buttons(cnp->shell);
  ASSERT_EQ(buttons.size(), 2u);
  EXPECT_EQ(button_label(buttons[0]), "OK");
  EXPECT_EQ(button_label(buttons[1]), "Cancel");
  EXPECT_TRUE(GTK_WIDGET_HAS_DEFAULT(buttons[0]));
  color_notebook_free(cnp);
}

TEST_F(NotebookTest, OkCancelCloseAndUpdateStates) {
  // Only the test module is registered, so there are no tabs and the page's Pick button, which
  // chooses 12, 34, 56, is the one source of changes.
  Module module(TEST_SELECTOR_MODULE);
  ASSERT_EQ(module.init_result, 0);
  ColorNotebook* cnp = color_notebook_new(10, 20, 30, record, nullptr, FALSE);
  show_and_wait(cnp->shell);
  ASSERT_EQ(cnp->notebook, nullptr);
  auto buttons = action_buttons(cnp->shell);
  ASSERT_EQ(buttons.size(), 2u);

  // Without updates, a change is kept silently until OK.
  gtk_button_clicked(GTK_BUTTON(find_button(cnp->shell, "Pick")));
  EXPECT_TRUE(reports.empty());
  gtk_button_clicked(GTK_BUTTON(buttons[0]));
  gtk_button_clicked(GTK_BUTTON(buttons[1]));
  close_window(cnp->shell);
  // OK reports the current colour, Cancel the old one given at creation, and closing the window
  // counts as Cancel.
  EXPECT_EQ(reports, (std::vector<Report>{{12, 34, 56, NOTEBOOK_STATE_OK},
                                          {10, 20, 30, NOTEBOOK_STATE_CANCEL},
                                          {10, 20, 30, NOTEBOOK_STATE_CANCEL}}));
  EXPECT_TRUE(GTK_IS_WINDOW(cnp->shell));
  EXPECT_TRUE(GTK_WIDGET_VISIBLE(cnp->shell)) << "the notebook never hides itself";

  // set_color without set current changes only what Cancel reports.
  reports.clear();
  color_notebook_set_color(cnp, 1, 2, 3, FALSE);
  gtk_button_clicked(GTK_BUTTON(buttons[0]));
  gtk_button_clicked(GTK_BUTTON(buttons[1]));
  color_notebook_set_color(cnp, 7, 8, 9, TRUE);
  gtk_button_clicked(GTK_BUTTON(buttons[0]));
  // The first OK still gives 12, 34, 56, because Cancel reports the old colour without putting it
  // back as the current one. Only the call with TRUE replaces it, by 7, 8, 9.
  EXPECT_EQ(reports, (std::vector<Report>{{12, 34, 56, NOTEBOOK_STATE_OK},
                                          {1, 2, 3, NOTEBOOK_STATE_CANCEL},
                                          {7, 8, 9, NOTEBOOK_STATE_OK}}));
  color_notebook_hide(cnp);
  EXPECT_FALSE(GTK_WIDGET_VISIBLE(cnp->shell));
  color_notebook_show(cnp);
  EXPECT_TRUE(GTK_WIDGET_VISIBLE(cnp->shell));
  color_notebook_free(cnp);

  // With updates: every change is an update; the buttons are renamed.
  reports.clear();
  cnp = color_notebook_new(10, 20, 30, record, nullptr, TRUE);
  show_and_wait(cnp->shell);
  // The earlier buttons died with the first notebook, so they are fetched again.
  buttons = action_buttons(cnp->shell);
  EXPECT_EQ(button_label(buttons[0]), "Close");
  EXPECT_EQ(button_label(buttons[1]), "Revert to Old Color");
  gtk_button_clicked(GTK_BUTTON(find_button(cnp->shell, "Pick")));
  gtk_button_clicked(GTK_BUTTON(buttons[1]));
  close_window(cnp->shell);
  gtk_button_clicked(GTK_BUTTON(buttons[0]));
  // The button now named Close still reports the OK state, and Revert still reports Cancel with
  // the old colour.
  EXPECT_EQ(reports, (std::vector<Report>{{12, 34, 56, NOTEBOOK_STATE_UPDATE},
                                          {10, 20, 30, NOTEBOOK_STATE_CANCEL},
                                          {10, 20, 30, NOTEBOOK_STATE_CANCEL},
                                          {12, 34, 56, NOTEBOOK_STATE_OK}}));
  color_notebook_free(cnp);

  // Without a callback nothing is reported and nothing breaks.
  cnp = color_notebook_new(1, 1, 1, nullptr, nullptr, TRUE);
  show_and_wait(cnp->shell);
  gtk_button_clicked(GTK_BUTTON(find_button(cnp->shell, "Pick")));
  gtk_button_clicked(GTK_BUTTON(action_buttons(cnp->shell)[0]));
  close_window(cnp->shell);
  color_notebook_free(cnp);
}

TEST_F(NotebookTest, BuiltInPageAlwaysReportsItsChanges) {
  color_select_register_builtin();
  ColorNotebook* cnp = color_notebook_new(0, 0, 0, record, nullptr, TRUE);
  show_and_wait(cnp->shell);
  // Whatever was reported while the notebook was built and shown does not count here.
  reports.clear();
  auto* page = static_cast<ColorSelectPage*>(cnp->cur_page->selector_data);
  gtk_adjustment_set_value(page->csp->slider_data[COLOR_SELECT_GREEN], 128);
  ASSERT_FALSE(reports.empty());
  // Moving one slider may give more than one report, so only the last one is compared.
  EXPECT_EQ(reports.back(), (Report{0, 128, 0, NOTEBOOK_STATE_UPDATE}));
  EXPECT_EQ(cnp->values[1], 128);
  color_notebook_free(cnp);
}

int deaths = 0;
// data has to point to a bool that is still alive. The counter shows a callback that ran twice,
// which the flag alone would hide.
void count_death(gpointer data) {
  deaths++;
  *static_cast<bool*>(data) = true;
}

TEST_F(NotebookTest, RegistryLifecycle) {
  // Static, because selectors registered with this table outlive the test body: TearDown is what
  // removes them.
  static ColorSelectorMethods methods = {color_select_page_new, color_select_page_free,
                                         color_select_page_setcolor};
  gpointer a = kesp_color_selector_register("A", &methods);
  ASSERT_TRUE(a);
  EXPECT_EQ(kesp_color_selector_register("A", &methods), nullptr) << "a name is registered once";
  gpointer lower = kesp_color_selector_register("a", &methods);
  EXPECT_TRUE(lower) << "names compare with case";

  // Unused: removed at once, the callback before the result.
  bool died = false;
  deaths = 0;
  EXPECT_TRUE(kesp_color_selector_unregister(a, count_death, &died));
  EXPECT_TRUE(died);
  EXPECT_EQ(deaths, 1);
  EXPECT_EQ(color_selectors, lower);

  LogCapture log;
  // The id is stale now. It is refused with a warning and FALSE, and the callback does not run
  // again, so deaths stays at 1.
  EXPECT_FALSE(kesp_color_selector_unregister(a, count_death, &died));
  EXPECT_TRUE(log.contains(G_LOG_LEVEL_WARNING, "unknown color selector id"));
  EXPECT_EQ(deaths, 1);
  EXPECT_TRUE(kesp_color_selector_register("A", &methods)) << "the name is free again";
}

TEST_F(NotebookTest, UnregisteringASelectorInUse) {
  Module module(TEST_SELECTOR_MODULE);
  ASSERT_EQ(module.init_result, 0);
  color_select_register_builtin();
  ColorNotebook* first = color_notebook_new(5, 6, 7, record, nullptr, TRUE);
  show_and_wait(first->shell);
  ASSERT_EQ(tab_labels(first).size(), 2u);

  // The module goes; its completion waits for the page.
  module.start_unload();
  EXPECT_FALSE(module.unload_completed);
  // The built-in selector was registered last and is at the front, so the module's entry is the
  // second. It stays listed but inactive for as long as its one page exists.
  ASSERT_TRUE(color_selectors->next);
  ColorSelectorInfo* test_info = color_selectors->next;
  EXPECT_STREQ(test_info->name, "TestSel");
  EXPECT_FALSE(test_info->active);
  EXPECT_EQ(test_info->refs, 1);

  // Its page keeps working.
  reports.clear();
  gtk_button_clicked(GTK_BUTTON(find_button(first->shell, "Pick")));
  EXPECT_EQ(reports, (std::vector<Report>{{12, 34, 56, NOTEBOOK_STATE_UPDATE}}));

  // New notebooks lack it, but two listed entries still mean tabs.
  ColorNotebook* second = color_notebook_new(1, 2, 3, record, nullptr, FALSE);
  show_and_wait(second->shell);
  EXPECT_EQ(tab_labels(second), std::vector<std::string>{"KESP"});
  // The new notebook made no page from the inactive selector, so the count is still the first
  // notebook's page alone.
  EXPECT_EQ(test_info->refs, 1);
  screenshot("color_notebook_after_unregister");

  // The name stays taken until the selector is gone.
  static ColorSelectorMethods methods = {color_select_page_new, color_select_page_free,
                                         color_select_page_setcolor};
  EXPECT_EQ(kesp_color_selector_register("TestSel", &methods), nullptr);

  // Taken before the free, because that closes the library and the counters go with it.
  const TestSelectorStats stats = module.stats();
  // Everything happens within this call: the page is freed, the count falls to 0, the inactive
  // selector leaves the registry, and its completion callback closes the library.
  color_notebook_free(first);
  EXPECT_TRUE(module.unload_completed) << "the last page let go";
  EXPECT_EQ(stats.live, 1) << "one page of it was alive before the free";
  EXPECT_STREQ(color_selectors->name, "KESP");
  EXPECT_EQ(color_selectors->next, nullptr);
  EXPECT_TRUE(kesp_color_selector_register("TestSel", &methods)) << "the name is free again";

  // TearDown expects selectors without pages, so this notebook has to be freed first.
  color_notebook_free(second);
}

TEST_F(NotebookTest, AModuleThatTookTheBuiltInName) {
  Module module(TEST_KESP_NAMED_MODULE);
  ASSERT_EQ(module.init_result, 0);
  color_select_register_builtin();  // fails silently
  ASSERT_TRUE(color_selectors);
  // One entry only: the module came first and holds the name, so the built-in selector was turned
  // away. The Pick button below proves that the page is the module's.
  EXPECT_EQ(color_selectors->next, nullptr);
  ColorNotebook* cnp = color_notebook_new(1, 2, 3, record, nullptr, FALSE);
  show_and_wait(cnp->shell);
  EXPECT_EQ(cnp->notebook, nullptr);
  EXPECT_TRUE(find_button(cnp->shell, "Pick"));
  color_notebook_free(cnp);
}

TEST_F(NotebookTest, ColoursAreHeldInEightBits) {
  color_select_register_builtin();
  ColorNotebook* cnp = color_notebook_new(256 + 10, 255, 300, record, nullptr, FALSE);
  show_and_wait(cnp->shell);
  // Only the low eight bits are kept: 266 becomes 10, 255 stays and 300 becomes 44, which is 2c in
  // the hex entry.
  EXPECT_EQ((std::vector<int>(cnp->values, cnp->values + 3)), (std::vector<int>{10, 255, 44}));
  auto* page = static_cast<ColorSelectPage*>(cnp->cur_page->selector_data);
  EXPECT_STREQ(gtk_entry_get_text(GTK_ENTRY(page->csp->hex_entry)), "#0aff2c")
      << "the page shows what the notebook holds";
  color_notebook_set_color(cnp, 511, -1, 0, TRUE);
  // 511 and -1 both have all of their low eight bits set, so each becomes 255.
  EXPECT_STREQ(gtk_entry_get_text(GTK_ENTRY(page->csp->hex_entry)), "#ffff00");
  gtk_button_clicked(GTK_BUTTON(action_buttons(cnp->shell)[0]));
  EXPECT_EQ(reports.back(), (Report{255, 255, 0, NOTEBOOK_STATE_OK}));
  color_notebook_free(cnp);
}

TEST_F(NotebookTest, ANotebookOfOnlyInactiveSelectors) {
  Module module(TEST_SELECTOR_MODULE);
  ColorNotebook* first = color_notebook_new(1, 2, 3, record, nullptr, FALSE);
  module.start_unload();
  // The first notebook's page keeps the inactive selector listed, so the registry is not empty and
  // the constructor succeeds, but there is nothing to make a page from.
  ColorNotebook* empty = color_notebook_new(4, 5, 6, record, nullptr, FALSE);
  ASSERT_TRUE(empty);
  EXPECT_EQ(empty->cur_page, nullptr);
  color_notebook_set_color(empty, 9, 9, 9, TRUE);  // no page to tell
  gtk_button_clicked(GTK_BUTTON(action_buttons(empty->shell)[0]));
  // The notebook holds the colour itself, so OK reports it even without a page.
  EXPECT_EQ(reports.back(), (Report{9, 9, 9, NOTEBOOK_STATE_OK}));
  color_notebook_free(empty);
  // The empty notebook held no page of the selector, so freeing it releases nothing; the unload
  // waits for the first one.
  EXPECT_FALSE(module.unload_completed);
  color_notebook_free(first);
  EXPECT_TRUE(module.unload_completed);
}

TEST_F(NotebookTest, MissingNotebookArguments) {
  LogCapture log;
  color_notebook_show(nullptr);
  color_notebook_hide(nullptr);
  color_notebook_free(nullptr);
  color_notebook_set_color(nullptr, 1, 2, 3, TRUE);
  color_notebook_update_callback(nullptr, 1, 2, 3);
  // One message for each of the five calls. The update callback receives the notebook as its
  // untyped data argument, so its assertion names data and not cnp.
  EXPECT_EQ(log.count(G_LOG_LEVEL_CRITICAL), 5);
  EXPECT_TRUE(log.contains(G_LOG_LEVEL_CRITICAL, "(color_notebook_show): assertion `cnp != NULL'"));
  EXPECT_TRUE(log.contains(G_LOG_LEVEL_CRITICAL, "assertion `data != NULL' failed."));
}

}  // namespace
