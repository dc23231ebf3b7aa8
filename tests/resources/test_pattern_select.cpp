// The pattern selection dialog and pattern popups with real widgets on the
// test X server: the cells read back from the screen, clicks, the reports
// to a popup's callback procedure, the delayed full-size popup, a refresh
// under an open popup.
#include <string>
#include <vector>

#include "base/settings.h"
#include "pdb/procedural_db.h"
#include "resource_fixtures.h"
#include "resources/pattern_select.h"
#include "resources/patterns.h"
#include "tests/support/screen_pixels.h"
#include "tests/widgets/widget_driver.h"

namespace {

using namespace widget_driver;

struct Report {
  std::string name;
  int width, height, bytes, length;
  std::vector<guchar> data;
  int closing;
};
std::vector<Report> reports;

Argument* callback_marshal(Argument* args);
ProcedureArgDef callback_args[] = {
    {PDB_STRING, "name", ""},  {PDB_INT32, "width", ""},     {PDB_INT32, "height", ""},
    {PDB_INT32, "bytes", ""},  {PDB_INT32, "length", ""},    {PDB_INT8ARRAY, "data", ""},
    {PDB_INT32, "closing", ""}};
ProcedureRecord callback_proc = {"test_pattern_callback", "", "", "", "", "", INTERNAL,
                                 7, callback_args, 0, nullptr, {callback_marshal}};
Argument* callback_marshal(Argument* a) {
  Report r{static_cast<const char*>(a[0].value.pdb_pointer), a[1].value.pdb_int,
           a[2].value.pdb_int, a[3].value.pdb_int, a[4].value.pdb_int, {}, a[6].value.pdb_int};
  const auto* bytes = static_cast<const guchar*>(a[5].value.pdb_pointer);
  r.data.assign(bytes, bytes + r.length);
  reports.push_back(r);
  return procedural_db_return_args(&callback_proc, TRUE);
}

class PatternSelectTest : public WidgetTest {
 protected:
  void SetUp() override {
    WidgetTest::SetUp();
    reports.clear();
    procedural_db_init();
    procedural_db_register(&callback_proc);
    dir = dir_.file("patterns");
    g_mkdir_with_parents(dir.c_str(), 0700);
    // "a16" 16 × 16 gray 40; "b64" 64 × 64 RGB (10, 20, 30); "c8" 8 × 8 RGB.
    write("a16", 16, 16, 1, std::string(256, '\x28'));
    std::string rgb;
    for (int i = 0; i < 64 * 64; ++i) rgb += "\x0a\x14\x1e";
    write("b64", 64, 64, 3, rgb);
    write("c8", 8, 8, 3, std::string(8 * 8 * 3, '\x64'));
    g_free(pattern_path);
    pattern_path = g_strdup(dir.c_str());
    patterns_init(FALSE);
  }
  void TearDown() override {
    procedural_db_unregister("test_pattern_callback");
    pattern_select_dialogs_check();
    pattern_dialog_free();
    patterns_free();
    g_free(pattern_path);
    pattern_path = nullptr;
    WidgetTest::TearDown();
  }
  void write(const char* name, int w, int h, int bytes, const std::string& pixels) {
    ASSERT_TRUE(write_file(dir + "/" + name + ".pat",
                           resfix::pattern_file(1, w, h, bytes, std::string(name) + '\0', pixels)));
  }
  PatternSelect* popup(const char* initial) {
    PatternSelect* psp = pattern_select_new("Plug-in patterns", initial);
    psp->callback_name = g_strdup("test_pattern_callback");
    pattern_popups = g_list_append(pattern_popups, psp);
    settle(80);
    return psp;
  }
  static void click_at(PatternSelect* psp, int x, int y, int hold_ms = 0) {
    gui_events::deliver(gui_events::button_event(GDK_BUTTON_PRESS, psp->preview->window, x, y, 1, 0));
    pump();
    if (hold_ms) settle(hold_ms);
    gui_events::deliver(gui_events::button_event(GDK_BUTTON_RELEASE, psp->preview->window, x, y, 1,
                                                 GDK_BUTTON1_MASK));
    pump();
  }
  static std::string label(GtkWidget* l) { return gtk_label_get_text(GTK_LABEL(l)); }
  std::string dir;
};

TEST_F(PatternSelectTest, CellsOnTheScreenAndClicks) {
  pattern_dialog_create();
  PatternSelect* psp = pattern_select_dialog;
  gtk_widget_set_size_request(psp->preview, 198, 198);
  settle(150);
  ASSERT_EQ(psp->canvas_width, 198);
  EXPECT_EQ(psp->grid.cell_width, 33);
  EXPECT_EQ(psp->grid.columns, 6);
  EXPECT_EQ(label(psp->pattern_name), "a16");  // the first is active
  const int c = psp->grid.cell_width;
  // "a16" centred in its cell: (33 - 2 - 16) / 2 + 1 = 8.
  const auto cell = screen_pixels::read_rgb(psp->preview->window, 0, 0, c, c);
  auto at = [&](int x, int y) { return cell[(size_t(y) * c + x) * 3]; };
  EXPECT_EQ(at(0, 0), 0);  // the frame
  EXPECT_EQ(at(8, 8), 40);
  EXPECT_EQ(at(23, 23), 40);
  EXPECT_EQ(at(7, 8), 255);
  EXPECT_EQ(at(24, 24), 255);
  // "b64" shows its top-left 31 × 31 inside the margin.
  const auto big = screen_pixels::read_rgb(psp->preview->window, c, 0, c, c);
  EXPECT_EQ(big[(size_t(1) * c + 1) * 3 + 2], 30);
  EXPECT_EQ(big[(size_t(31) * c + 31) * 3], 10);
  EXPECT_TRUE(screenshot("pattern_select_main.png"));
  // A click on "c8" makes it active; the main dialog reports to nobody; the
  // right margin (x 198 is outside) and past the last pattern pick nothing.
  click_at(psp, 2 * c + 5, 5);
  EXPECT_STREQ(patterns_get_active()->name, "c8");
  EXPECT_EQ(label(psp->pattern_size), "(8 X 8)");
  click_at(psp, 3 * c + 5, 5);
  EXPECT_STREQ(patterns_get_active()->name, "c8");
  EXPECT_TRUE(reports.empty());
  EXPECT_EQ(toolkit_complaints(), 0);
}

TEST_F(PatternSelectTest, WidthsPickTheirCells) {
  pattern_dialog_create();
  PatternSelect* psp = pattern_select_dialog;
  // Growing only: the window does not shrink below what it had.
  for (auto [width, cell] : {std::pair{198, 33}, {200, 40}, {201, 40}}) {
    gtk_widget_set_size_request(psp->preview, width, 192);
    settle(100);
    EXPECT_EQ(psp->grid.cell_width, cell) << width;
    EXPECT_EQ(psp->grid.columns, width / cell) << width;
  }
}

TEST_F(PatternSelectTest, PopupReportsFollowsRefreshAndCloses) {
  PatternSelect* psp = popup("nonesuch");
  EXPECT_STREQ(pattern_select_pattern(psp)->name, "a16");  // the active one
  const int c = psp->grid.cell_width;
  // Held on "b64": the full-size popup after 150 ms, then one report.
  gui_events::deliver(gui_events::button_event(GDK_BUTTON_PRESS, psp->preview->window, c + 4, 4, 1, 0));
  pump();
  EXPECT_NE(psp->popup_timeout_tag, 0u);
  settle(250);
  ASSERT_TRUE(psp->popup_shell);
  EXPECT_TRUE(GTK_WIDGET_VISIBLE(psp->popup_shell));
  EXPECT_TRUE(screenshot("pattern_select_popup.png"));
  gui_events::deliver(gui_events::button_event(GDK_BUTTON_RELEASE, psp->preview->window, c + 4, 4,
                                               1, GDK_BUTTON1_MASK));
  pump();
  EXPECT_FALSE(GTK_WIDGET_VISIBLE(psp->popup_shell));
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0].name, "b64");
  EXPECT_EQ(reports[0].width, 64);
  EXPECT_EQ(reports[0].bytes, 3);
  EXPECT_EQ(reports[0].length, 64 * 64 * 3);
  EXPECT_EQ(reports[0].data[2], 30);
  EXPECT_EQ(reports[0].closing, 0);
  // An early release cancels the popup.
  click_at(psp, c + 4, 4, 40);
  EXPECT_EQ(psp->popup_timeout_tag, 0u);
  // The main dialog's Refresh frees every pattern: the popup finds its own
  // again by name.
  pattern_dialog_create();
  patterns_init(FALSE);
  pattern_select_run_callback(psp, FALSE);
  ASSERT_EQ(reports.size(), 3u);
  EXPECT_EQ(reports[2].name, "b64");
  EXPECT_EQ(reports[2].data[0], 10);
  // Close reports once more with the closing flag.
  reports.clear();
  gui_events::deliver(gui_events::delete_event(psp->shell->window));
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0].closing, 1);
  EXPECT_EQ(pattern_popups, nullptr);
}

TEST_F(PatternSelectTest, VanishedCallbackClosesSilently) {
  popup("c8");
  procedural_db_unregister("test_pattern_callback");
  pattern_select_dialogs_check();
  EXPECT_EQ(pattern_popups, nullptr);
  EXPECT_TRUE(reports.empty());
  procedural_db_register(&callback_proc);
}

}  // namespace
