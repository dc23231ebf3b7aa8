// The brush selection dialog, the brush popups and the brush editor with
// real widgets on the test X server: clicks in the grid, the reports a
// popup sends to its callback procedure, the delayed preview of large
// brushes, a refresh under open popups, and the editor's sliders.
#include <algorithm>
#include <string>
#include <vector>

#include "base/settings.h"
#include "pdb/procedural_db.h"
#include "resource_fixtures.h"
#include "resources/brush_edit.h"
#include "resources/brush_generated.h"
#include "resources/brush_select.h"
#include "resources/brushes.h"
#include "bench/support/model_port.h"
#include "tests/support/screen_pixels.h"
#include "tests/widgets/widget_driver.h"

namespace {

using namespace widget_driver;

// One report to the callback procedure.
struct Report {
  std::string name;
  double opacity;
  int spacing, mode, width, height, length;
  std::vector<guchar> mask;
  int closing;
};
std::vector<Report> reports;
bool fail_callback = false;
BrushSelect* reenter = nullptr;  // reported again from inside a report

Argument* callback_marshal(Argument* args);
ProcedureArgDef callback_args[] = {
    {PDB_STRING, "name", ""},   {PDB_FLOAT, "opacity", ""}, {PDB_INT32, "spacing", ""},
    {PDB_INT32, "mode", ""},    {PDB_INT32, "width", ""},   {PDB_INT32, "height", ""},
    {PDB_INT32, "length", ""},  {PDB_INT8ARRAY, "mask", ""}, {PDB_INT32, "closing", ""}};
ProcedureRecord callback_proc = {"test_brush_callback", "", "", "", "", "", INTERNAL,
                                 9, callback_args, 0, nullptr, {callback_marshal}};
Argument* callback_marshal(Argument* a) {
  Report r{static_cast<const char*>(a[0].value.pdb_pointer), a[1].value.pdb_float,
           a[2].value.pdb_int, a[3].value.pdb_int, a[4].value.pdb_int, a[5].value.pdb_int,
           a[6].value.pdb_int, {}, a[8].value.pdb_int};
  const auto* bytes = static_cast<const guchar*>(a[7].value.pdb_pointer);
  r.mask.assign(bytes, bytes + r.length);
  reports.push_back(r);
  if (reenter) brush_select_run_callback(reenter, FALSE);
  return procedural_db_return_args(&callback_proc, !fail_callback);
}

double global_opacity = 0.4;
int global_mode = 3;
std::vector<int> modes_set;

class BrushSelectTest : public WidgetTest {
 protected:
  void SetUp() override {
    WidgetTest::SetUp();
    ModelContextPort context = {};
    context.global_opacity = [] { return global_opacity; };
    context.global_paint_mode = [] { return global_mode; };
    context.set_global_opacity = [](double o) { global_opacity = o; };
    context.set_global_paint_mode = [](int m) { modes_set.push_back(m); };
    replace_model_port(&ModelPorts::context, context);
    global_opacity = 0.4;
    global_mode = 3;
    reports.clear();
    fail_callback = false;
    reenter = nullptr;
    procedural_db_init();
    procedural_db_register(&callback_proc);
    brushes_init(TRUE);  // an empty list; "AAAGenerated" active
  }
  void TearDown() override {
    while (brush_popups) brush_select_dialogs_check_all();
    brush_dialog_free();
    procedural_db_unregister("test_brush_callback");
    brushes_free();
    reset_model_port(&ModelPorts::context);
    WidgetTest::TearDown();
  }
  static void brush_select_dialogs_check_all() {
    procedural_db_unregister("test_brush_callback");
    brush_select_dialogs_check();
  }

  // n generated brushes "b00".. of growing radius, added to the list.
  void add_brushes(int n) {
    for (int i = 0; i < n; ++i) {
      KespBrush* b = kesp_brush_generated_new(float(2 + i % 9), 0.5f, 0, 1);
      kesp_brush_set_name(b, (std::string("b") + char('0' + i / 10) + char('0' + i % 10)).c_str());
      kesp_brush_list_add(brush_list, b);
    }
  }
  // A brush read from a file, w × h of value, with the spacing.
  KespBrush* add_file_brush(const char* name, int w, int h, int spacing) {
    const std::string path = dir_.file(std::string(name) + ".qbr");
    EXPECT_TRUE(write_file(path, resfix::brush_file(2, w, h, std::string(name) + '\0',
                                                    std::string(size_t(w) * h, '\x80'), spacing)));
    KespBrush* b = kesp_brush_new(path.c_str());
    kesp_brush_list_add(brush_list, b);
    return b;
  }
  BrushSelect* popup(const char* initial, double opacity, int spacing, int mode) {
    BrushSelect* bsp = brush_select_new("Plug-in brushes", initial, opacity, spacing, mode);
    bsp->callback_name = g_strdup("test_brush_callback");
    brush_popups = g_list_append(brush_popups, bsp);
    settle(80);
    return bsp;
  }
  // A press (and release) of button 1 on the grid at (x, y).
  static void press(BrushSelect* bsp, int x, int y) {
    gui_events::deliver(gui_events::button_event(GDK_BUTTON_PRESS, bsp->preview->window, x, y, 1, 0));
    pump();
  }
  static void release(BrushSelect* bsp, int x, int y) {
    gui_events::deliver(
        gui_events::button_event(GDK_BUTTON_RELEASE, bsp->preview->window, x, y, 1, GDK_BUTTON1_MASK));
    pump();
  }
  // The main dialog's first action button.
  static GtkWidget* refresh_button() {
    GtkWidget* area = GTK_DIALOG(brush_select_dialog->shell)->action_area;
    for (GtkWidget* w : children(area))
      if (GTK_IS_BUTTON(w) && std::string(gtk_button_get_label(GTK_BUTTON(w))) == "Refresh") return w;
    for (GtkWidget* box : children(area))
      if (GTK_IS_CONTAINER(box))
        for (GtkWidget* w : children(box))
          if (GTK_IS_BUTTON(w) && std::string(gtk_button_get_label(GTK_BUTTON(w))) == "Refresh")
            return w;
    return nullptr;
  }
  static std::string label(GtkWidget* l) { return gtk_label_get_text(GTK_LABEL(l)); }
  static double value(GtkObject* adj) { return GTK_ADJUSTMENT(adj)->value; }
};

TEST_F(BrushSelectTest, MainDialogPicksBrushesAndIgnoresTheMargin) {
  add_brushes(12);
  brush_dialog_create();
  BrushSelect* bsp = brush_select_dialog;
  ASSERT_TRUE(bsp);
  settle(120);
  EXPECT_EQ(std::string(gtk_window_get_title(GTK_WINDOW(bsp->shell))), "Brush Selection");
  const int columns = bsp->grid.columns;
  ASSERT_GE(columns, 5);
  press(bsp, 24 + 5, 24 + 5);
  release(bsp, 24 + 5, 24 + 5);
  KespBrush* picked = kesp_brush_list_nth(brush_list, columns + 1);
  EXPECT_EQ(brushes_get_active(), picked);
  EXPECT_EQ(label(bsp->brush_name), kesp_brush_get_name(picked));
  EXPECT_EQ(bsp->old_row, 1);
  EXPECT_EQ(bsp->old_col, 1);
  // The right margin and the empty part of the last row choose nothing.
  if (bsp->canvas_width > columns * 24) {
    press(bsp, columns * 24 + 1, 2);
    release(bsp, columns * 24 + 1, 2);
    EXPECT_EQ(brushes_get_active(), picked);
  }
  press(bsp, 5, 24 * 5 - 2);
  EXPECT_EQ(brushes_get_active(), picked);
  // The grid on the screen: the frame black, the cell's inside white.
  const auto rgb = screen_pixels::read_rgb(bsp->preview->window, 24, 24, 24, 24);
  EXPECT_EQ(rgb[0], 0);
  EXPECT_EQ(rgb[(size_t(1) * 24 + 1) * 3], 255);
  EXPECT_TRUE(screenshot("brush_select_main.png"));
  // The global opacity follows the slider.
  gtk_adjustment_set_value(GTK_ADJUSTMENT(bsp->opacity_data), 25);
  EXPECT_DOUBLE_EQ(global_opacity, 0.25);
  EXPECT_TRUE(reports.empty());  // the main dialog reports to nobody
  // Close hides; the menu command shows it again.
  gui_events::deliver(gui_events::delete_event(bsp->shell->window));
  EXPECT_FALSE(GTK_WIDGET_VISIBLE(bsp->shell));
  brush_dialog_create();
  EXPECT_TRUE(GTK_WIDGET_VISIBLE(bsp->shell));
  EXPECT_EQ(toolkit_complaints(), 0);
}

TEST_F(BrushSelectTest, PaintOptionsSwitchAndEmptyList) {
  // No brushes: the right column cannot be used.
  brush_dialog_create();
  BrushSelect* bsp = brush_select_dialog;
  settle(60);
  EXPECT_FALSE(GTK_WIDGET_SENSITIVE(bsp->right_column));
  add_brushes(3);  // the list's "add" redraws the grid
  EXPECT_TRUE(GTK_WIDGET_SENSITIVE(bsp->right_column));
  // Global paint options off: Opacity and Mode go, the grid moves right.
  brush_select_show_paint_options(nullptr, FALSE);
  settle(60);
  EXPECT_FALSE(GTK_WIDGET_VISIBLE(bsp->options_box));
  EXPECT_EQ(gtk_widget_get_parent(bsp->grid_box), bsp->options_holder);
  EXPECT_TRUE(screenshot("brush_select_no_paint_options.png"));
  brush_select_show_paint_options(nullptr, TRUE);
  settle(60);
  EXPECT_TRUE(GTK_WIDGET_VISIBLE(bsp->options_box));
  EXPECT_EQ(gtk_widget_get_parent(bsp->grid_box), bsp->left_box);
  // The grid still answers clicks after the move.
  press(bsp, 24 + 4, 4);
  release(bsp, 24 + 4, 4);
  EXPECT_EQ(brushes_get_active(), kesp_brush_list_nth(brush_list, 1));
  EXPECT_EQ(toolkit_complaints(), 0);
}

TEST_F(BrushSelectTest, ShowingABrushNeverChangesItsSpacing) {
  KespBrush* zero = add_file_brush("zero", 5, 5, 0);
  add_brushes(2);
  brush_dialog_create();
  settle(80);
  const int index = kesp_brush_list_index_of(brush_list, zero);
  brushes_set_active(zero);
  EXPECT_EQ(kesp_brush_get_spacing(zero), 0);
  EXPECT_EQ(value(brush_select_dialog->spacing_scale_data), 1);  // the slider's lowest
  press(brush_select_dialog, (index % 5) * 24 + 4, (index / 5) * 24 + 4);
  release(brush_select_dialog, (index % 5) * 24 + 4, (index / 5) * 24 + 4);
  EXPECT_EQ(kesp_brush_get_spacing(zero), 0);
  // Moving the slider is an edit.
  gtk_adjustment_set_value(GTK_ADJUSTMENT(brush_select_dialog->spacing_scale_data), 40);
  EXPECT_EQ(kesp_brush_get_spacing(zero), 40);
}

TEST_F(BrushSelectTest, PopupStartingValues) {
  KespBrush* known = add_file_brush("known", 6, 4, 30);
  add_brushes(3);
  struct Case {
    const char* initial;
    double opacity;
    int spacing, mode;
    KespBrush* brush;  // null: the active brush
    double want_opacity, want_slider;
    int want_spacing, want_mode;
  } cases[] = {
      {"nonesuch", 0.7, 55, 5, nullptr, 0.4, 100, -1, 3},
      {"", 0.7, 55, 5, nullptr, 0.4, 100, -1, 3},
      {"known", 0.5, 55, 5, known, 0.5, 50, 55, 5},
      {"known", 0.5, -1, 5, known, 0.5, 50, 30, 5},  // a negative spacing keeps the brush's
  };
  for (const Case& c : cases) {
    BrushSelect* bsp = popup(c.initial, c.opacity, c.spacing, c.mode);
    KespBrush* want = c.brush ? c.brush : brushes_get_active();
    EXPECT_EQ(bsp->brush, want) << c.initial;
    EXPECT_DOUBLE_EQ(bsp->opacity_value, c.want_opacity) << c.initial;
    EXPECT_DOUBLE_EQ(value(bsp->opacity_data), c.want_slider) << c.initial;
    EXPECT_EQ(bsp->spacing_value, c.want_spacing < 0 ? kesp_brush_get_spacing(want) : c.want_spacing)
        << c.initial;
    EXPECT_EQ(bsp->paint_mode, c.want_mode) << c.initial;
    EXPECT_FALSE(GTK_WIDGET_SENSITIVE(bsp->edit_button));
    EXPECT_TRUE(reports.empty()) << "a popup reports nothing while it is built";
    brush_select_close_callback(nullptr, bsp);
    ASSERT_EQ(reports.size(), 1u);
    reports.clear();
  }
  EXPECT_EQ(brush_popups, nullptr);
}

TEST_F(BrushSelectTest, PopupReportsEachChoiceAndOnceWhenClosed) {
  add_file_brush("wide", 3, 2, 25);
  add_brushes(4);
  BrushSelect* bsp = popup("b01", 0.6, 12, 2);
  KespBrush* active_before = brushes_get_active();
  // Clicking the first cell ("b00") picks it for the popup only.
  press(bsp, 3, 3);
  release(bsp, 3, 3);
  ASSERT_EQ(reports.size(), 1u);
  const Report& r = reports[0];
  EXPECT_EQ(r.name, "b00");
  EXPECT_DOUBLE_EQ(r.opacity, 0.6);
  KespBrush* b00 = kesp_brush_list_nth(brush_list, 0);
  TempBuf* mask = kesp_brush_get_mask(b00);
  EXPECT_EQ(r.spacing, kesp_brush_get_spacing(b00));
  EXPECT_EQ(r.mode, 2);
  EXPECT_EQ(r.width, mask->width);
  EXPECT_EQ(r.height, mask->height);
  EXPECT_EQ(r.length, mask->width * mask->height);
  EXPECT_EQ(r.mask, std::vector<guchar>(temp_buf_data(mask), temp_buf_data(mask) + r.length));
  EXPECT_EQ(r.closing, 0);
  EXPECT_EQ(brushes_get_active(), active_before);
  // A click past the last brush still reports the popup's brush.
  press(bsp, 2, 24 * 4 + 2);
  release(bsp, 2, 24 * 4 + 2);
  ASSERT_EQ(reports.size(), 2u);
  EXPECT_EQ(reports[1].name, "b00");
  // Opacity and spacing changes report; a failing callback says so and stays.
  fail_callback = true;
  gtk_adjustment_set_value(GTK_ADJUSTMENT(bsp->opacity_data), 30);
  EXPECT_TRUE(log_.contains(G_LOG_LEVEL_MESSAGE, "failed to run brush callback function"));
  fail_callback = false;
  ASSERT_EQ(reports.size(), 3u);
  EXPECT_DOUBLE_EQ(reports[2].opacity, 0.3);
  gtk_adjustment_set_value(GTK_ADJUSTMENT(bsp->spacing_scale_data), 77);
  ASSERT_EQ(reports.size(), 4u);
  EXPECT_EQ(reports[3].spacing, 77);
  // No report starts inside a running one.
  reenter = bsp;
  brush_select_run_callback(bsp, FALSE);
  EXPECT_EQ(reports.size(), 5u);
  reenter = nullptr;
  EXPECT_TRUE(screenshot("brush_select_popup.png"));
  // The window manager's close reports once with the closing flag.
  reports.clear();
  gui_events::deliver(gui_events::delete_event(bsp->shell->window));
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0].closing, 1);
  EXPECT_EQ(brush_popups, nullptr);
  EXPECT_EQ(toolkit_complaints(), 0);
}

TEST_F(BrushSelectTest, VanishedCallbackClosesThePopupSilently) {
  add_brushes(2);
  BrushSelect* keep = popup(nullptr, 0, 0, 0);
  GtkWidget* shell = keep->shell;
  g_object_ref(shell);
  procedural_db_unregister("test_brush_callback");
  brush_select_dialogs_check();
  EXPECT_EQ(brush_popups, nullptr);
  EXPECT_TRUE(reports.empty());
  EXPECT_FALSE(GTK_WIDGET_VISIBLE(shell));
  g_object_unref(shell);
  procedural_db_register(&callback_proc);
}

TEST_F(BrushSelectTest, LargeBrushPreviewAfterTheDelay) {
  add_file_brush("big", 30, 10, 20);
  BrushSelect* bsp = popup("big", 1, 20, 0);
  // Held: the preview opens after 150 ms at the brush's size.
  press(bsp, 3, 3);
  ASSERT_NE(bsp->popup_timeout_tag, 0u);
  settle(60);
  EXPECT_TRUE(!bsp->brush_popup || !GTK_WIDGET_VISIBLE(bsp->brush_popup));
  settle(200);
  ASSERT_TRUE(bsp->brush_popup);
  EXPECT_TRUE(GTK_WIDGET_VISIBLE(bsp->brush_popup));
  EXPECT_EQ(bsp->popup_timeout_tag, 0u);
  EXPECT_TRUE(screenshot("brush_select_preview.png"));
  release(bsp, 3, 3);
  EXPECT_FALSE(GTK_WIDGET_VISIBLE(bsp->brush_popup));
  // Released early: no preview.
  press(bsp, 3, 3);
  settle(40);
  release(bsp, 3, 3);
  EXPECT_EQ(bsp->popup_timeout_tag, 0u);
  settle(200);
  EXPECT_FALSE(GTK_WIDGET_VISIBLE(bsp->brush_popup));
  // Freed while one is pending: the timeout goes with the record.
  press(bsp, 3, 3);
  ASSERT_NE(bsp->popup_timeout_tag, 0u);
  const guint tag = bsp->popup_timeout_tag;
  GtkWidget* shell = bsp->shell;
  brush_select_free(bsp);
  EXPECT_EQ(g_main_context_find_source_by_id(nullptr, tag), nullptr);
  gdk_pointer_ungrab(GDK_CURRENT_TIME);
  gtk_widget_destroy(shell);
  settle(200);
}

TEST_F(BrushSelectTest, RefreshUnderOpenPopupsLeavesNothingDangling) {
  const std::string d = dir_.file("brushes");
  g_mkdir_with_parents(d.c_str(), 0700);
  ASSERT_TRUE(write_file(d + "/one.qbr", resfix::brush_file(2, 4, 4, std::string("one") + '\0',
                                                            std::string(16, '\x40'))));
  ASSERT_TRUE(write_file(d + "/two.qbr", resfix::brush_file(2, 3, 3, std::string("two") + '\0',
                                                            std::string(9, '\x50'))));
  g_free(brush_path);
  brush_path = g_strdup(d.c_str());
  brushes_init(FALSE);
  brush_dialog_create();
  BrushSelect* bsp = popup("two", 1, 10, 0);
  settle(60);
  // The main dialog's Refresh reloads every brush.
  gtk_button_clicked(GTK_BUTTON(refresh_button()));
  EXPECT_EQ(kesp_brush_list_length(brush_list), 2);
  brush_select_run_callback(bsp, FALSE);
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0].name, "two");
  EXPECT_EQ(reports[0].mask, std::vector<guchar>(9, 0x50));
  // The main dialog's grid follows the new list.
  EXPECT_EQ(brush_select_dialog->grid.rows, 1);
  g_free(brush_path);
  brush_path = nullptr;
  brush_select_close_callback(nullptr, bsp);
}

TEST_F(BrushSelectTest, EditorFollowsTheBrushAndWritesOnlyTheMovedSlider) {
  KespBrush* big = kesp_brush_generated_new(150, 0.5f, 0, 1);
  kesp_brush_set_name(big, "big");
  kesp_brush_list_add(brush_list, big);
  add_file_brush("file", 4, 4, 20);
  brush_dialog_create();
  settle(60);
  brushes_set_active(big);
  gtk_button_clicked(GTK_BUTTON(brush_select_dialog->edit_button));
  BrushEditGenerated* e = brush_edit_generated_dialog;
  ASSERT_TRUE(e);
  settle(100);
  EXPECT_EQ(e->brush, big);
  EXPECT_EQ(value(e->radius_data), 100);  // the slider's highest
  auto* g = KESP_BRUSH_GENERATED(big);
  EXPECT_FLOAT_EQ(kesp_brush_generated_get_radius(g), 150);
  gtk_adjustment_set_value(GTK_ADJUSTMENT(e->hardness_data), 0.9);
  EXPECT_FLOAT_EQ(kesp_brush_generated_get_hardness(g), 0.9f);
  EXPECT_FLOAT_EQ(kesp_brush_generated_get_radius(g), 150);
  // 301 × 301 pixels in the preview (125 × 100 as requested).
  const int scale = std::max((301 + e->preview_width - 1) / e->preview_width,
                             (301 + e->preview_height - 1) / e->preview_height);
  EXPECT_EQ(label(e->scale_label), std::to_string(scale) + ":1");
  EXPECT_TRUE(screenshot("brush_editor.png"));
  // Picking a file brush in the grid hides the editor.
  const int index = kesp_brush_list_index_of(brush_list, kesp_brush_list_find_by_name(brush_list, "file"));
  press(brush_select_dialog, (index % 5) * 24 + 4, (index / 5) * 24 + 4);
  release(brush_select_dialog, (index % 5) * 24 + 4, (index / 5) * 24 + 4);
  EXPECT_FALSE(GTK_WIDGET_VISIBLE(e->shell));
  EXPECT_EQ(e->brush, nullptr);
  // Edit Brush on a file brush: the message, nothing else.
  gtk_button_clicked(GTK_BUTTON(brush_select_dialog->edit_button));
  EXPECT_TRUE(log_.contains(G_LOG_LEVEL_MESSAGE, "fresh out of brush editors"));
  // New Brush makes a generated brush, active and in the editor.
  gtk_button_clicked(GTK_BUTTON(brush_select_dialog->new_button));
  EXPECT_TRUE(KESP_IS_BRUSH_GENERATED(brushes_get_active()));
  EXPECT_EQ(e->brush, brushes_get_active());
  EXPECT_EQ(value(e->radius_data), 10);
  EXPECT_TRUE(GTK_WIDGET_VISIBLE(e->shell));
}

}  // namespace
