// The brush, pattern and gradient popups end to end: a real plug-in process serves
// the temporary procedures the popups report to, over real pipes; the
// dialogs are real widgets on the test X server driven by synthesized
// events. Checked: the exact values of each report, the closing flag from
// the window and none from kesp_*_close_popup, two popups of one callback
// name acting on the first opened, a failing callback reported with its
// text, and the popups closed when the plug-in ends.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bench/support/plug_in_test_host.h"
#include "pdb/pdb_ports.h"
#include "pdb/procs/internal_procs.h"
#include "resources/brush_select.h"
#include "resources/brushes.h"
#include "resources/gradient_select.h"
#include "resources/gradients.h"
#include "resources/pattern_select.h"
#include "resources/patterns.h"
#include "bench/support/model_port.h"
#include "tests/pdb/procs/procs_test_util.h"
#include "tests/pdb/procs/resource_files.h"
#include "tests/support/screenshot.h"
#include "tests/widgets/widget_driver.h"

namespace {

using namespace procs_test;
using namespace widget_driver;

std::vector<std::string> notes;  // the plug-in's lines, in order
ProcedureArgDef note_arg[] = {{PDB_STRING, "line", ""}};
ProcedureRecord note_proc;
Argument* note_marshal(Argument* a) {
  notes.push_back(static_cast<const char*>(a[0].value.pdb_pointer));
  return procedural_db_return_args(&note_proc, TRUE);
}
// A callback of the host's own that refuses.
ProcedureArgDef brush_cb_args[] = {
    {PDB_STRING, "name", ""},   {PDB_FLOAT, "opacity", ""}, {PDB_INT32, "spacing", ""},
    {PDB_INT32, "mode", ""},    {PDB_INT32, "width", ""},   {PDB_INT32, "height", ""},
    {PDB_INT32, "length", ""},  {PDB_INT8ARRAY, "mask", ""}, {PDB_INT32, "closing", ""}};
ProcedureRecord failing_proc;
Argument* failing_marshal(Argument*) { return procedural_db_return_args(&failing_proc, FALSE); }

double global_opacity = 1.0;

class PopupProcs : public WidgetTest {
 protected:
  static void SetUpTestSuite() {
    WidgetTest::SetUpTestSuite();
    static bool started = false;
    if (started) return;
    started = true;
    image_set_init();
    procedural_db_init();
    plug_in_host_init();
    internal_procedures_init();
    note_proc = testhost::internal("test_host_note", 1, note_arg, 0, nullptr, note_marshal);
    failing_proc = testhost::internal("test_failing_brush_cb", 9, brush_cb_args, 0, nullptr,
                                      failing_marshal);
    procedural_db_register(&note_proc);
    procedural_db_register(&failing_proc);
    static PlugInDef* def = testhost::query(testhost::plug_in_program());
    for (GSList* l = def->proc_defs; l; l = l->next)
      procedural_db_register(&static_cast<PlugInProcDef*>(l->data)->db_info);
  }
  void SetUp() override {
    WidgetTest::SetUp();
    PdbPorts pdb = {};
    pdb.host.procedures_gone = [] {
      brush_select_dialogs_check();
      pattern_select_dialogs_check();
      gradient_select_dialogs_check();
    };
    pdb_ports_install(pdb);
    ModelContextPort context = {};
    context.global_opacity = [] { return global_opacity; };
    replace_model_port(&ModelPorts::context, context);
    ASSERT_TRUE(write_resource_files(dir_));
    brushes_init(FALSE);
    brushes_set_active(kesp_brush_list_find_by_name(brush_list, "Dot"));
    patterns_init(FALSE);
    // Once: the editor the dialogs draw with keeps the gradients it was
    // shown (gradients_init adds to the list).
    static bool gradients_read = false;
    if (!gradients_read) gradients_init(FALSE);
    gradients_read = true;
    gradients_set_active_by_name("Ramp");
    notes.clear();
    plug_in_reply_timeout_ms = 5000;
    ProcedureRecord* ext = procedural_db_lookup("extension_test_popups");
    ASSERT_NE(ext, nullptr);
    EXPECT_EQ(plug_in_run(ext, nullptr, 0, FALSE, TRUE, -1), nullptr);
    ASSERT_NE(procedural_db_lookup("test_popups_brush"), nullptr);
  }
  void TearDown() override {
    plug_in_kill();  // its popups close with it
    EXPECT_EQ(brush_popups, nullptr);
    EXPECT_EQ(pattern_popups, nullptr);
    EXPECT_EQ(gradient_select_active_dialogs, nullptr);
    pdb_ports_install({});
    reset_model_port(&ModelPorts::context);
    WidgetTest::TearDown();
  }
  // Waits (at most five seconds) for n lines from the plug-in.
  static void wait_notes(size_t n) {
    const gint64 end = g_get_monotonic_time() + 5 * G_USEC_PER_SEC;
    while (notes.size() < n && g_get_monotonic_time() < end) g_main_context_iteration(nullptr, FALSE);
    settle(20);
  }
  // Waits until every report sent before now has arrived: a report of its
  // own through the same pipe comes after them; it is not kept.
  static void sync() {
    const guint8 none[1] = {0};
    int n = 0;
    Argument* r = procedural_db_run_proc("test_popups_brush", &n, PDB_STRING, "sync", PDB_FLOAT,
                                         0.0, PDB_INT32, 0, PDB_INT32, 0, PDB_INT32, 0, PDB_INT32,
                                         0, PDB_INT32, 0, PDB_INT8ARRAY, none, PDB_INT32, 0, PDB_END);
    procedural_db_destroy_args(r, n + 1);
    const gint64 end = g_get_monotonic_time() + 5 * G_USEC_PER_SEC;
    while ((notes.empty() || notes.back().rfind("brush sync ", 0) != 0) &&
           g_get_monotonic_time() < end)
      g_main_context_iteration(nullptr, FALSE);
    ASSERT_FALSE(notes.empty());
    notes.pop_back();
  }
  // A click on a grid cell of the size.
  static void click(GtkWidget* preview, int cell, int size = 24) {
    const int x = cell * size + 5, y = 5;
    gui_events::deliver(gui_events::button_event(GDK_BUTTON_PRESS, preview->window, x, y, 1, 0));
    pump();
    gui_events::deliver(
        gui_events::button_event(GDK_BUTTON_RELEASE, preview->window, x, y, 1, GDK_BUTTON1_MASK));
    pump();
  }
  static BrushSelect* brush_popup(int i) {
    return static_cast<BrushSelect*>(g_list_nth_data(brush_popups, guint(i)));
  }
  TempDir dir_;
};

TEST_F(PopupProcs, BrushPopupReportsEachChangeAndClosesFromTheWindow) {
  ASSERT_TRUE(call("kesp_brushes_popup", {S("test_popups_brush"), S("Plug-in brushes"), S("Dot"),
                                          F(0.5), I(30), I(3)}).ok());
  settle(60);
  BrushSelect* bsp = brush_popup(0);
  ASSERT_NE(bsp, nullptr);
  EXPECT_TRUE(GTK_WIDGET_VISIBLE(bsp->shell));
  EXPECT_TRUE(notes.empty()) << "opening reports nothing";

  click(bsp->preview, 0);  // "Bar", first in name order
  wait_notes(1);
  // The opacity slider shows 100 x the fraction; the mode menu the mode.
  GTK_ADJUSTMENT(bsp->opacity_data)->value = 25;
  gtk_adjustment_value_changed(GTK_ADJUSTMENT(bsp->opacity_data));
  wait_notes(2);
  ASSERT_TRUE(call("kesp_brushes_set_popup", {S("test_popups_brush"), S("Dot"), F(0.75), I(40), I(5)}).ok());
  wait_notes(3);
  EXPECT_EQ(call("kesp_brushes_set_popup", {S("test_popups_brush"), S("None"), F(0.75), I(40), I(5)}).status(),
            PDB_EXECUTION_ERROR);
  settle(60);
  EXPECT_TRUE(screenshots::take(screenshots::dir() + "/brush-popup-from-plug-in.png"));
  gui_events::deliver(gui_events::delete_event(bsp->shell->window));
  wait_notes(4);
  EXPECT_EQ(notes, (std::vector<std::string>{
                       // A pick shows the brush's own spacing.
                       "brush Bar 0.5 60 3 4 1 4 10203040 0",
                       "brush Bar 0.25 60 3 4 1 4 10203040 0",
                       "brush Dot 0.75 40 5 3 2 6 0102030405ff 0",
                       "brush Dot 0.75 40 5 3 2 6 0102030405ff 1",
                   }));
  EXPECT_EQ(brush_popups, nullptr);
}

TEST_F(PopupProcs, ClosingThroughTheProcedureSendsNothingAndTwoPopupsActOnTheFirst) {
  const char* cb = "test_popups_brush";
  ASSERT_TRUE(call("kesp_brushes_popup", {S(cb), S("First"), S("Dot"), F(1.0), I(-1), I(0)}).ok());
  ASSERT_TRUE(call("kesp_brushes_popup", {S(cb), S("Second"), S(""), F(0.2), I(7), I(9)}).ok());
  settle(60);
  BrushSelect* first = brush_popup(0);
  BrushSelect* second = brush_popup(1);
  ASSERT_TRUE(first && second);
  EXPECT_EQ(first->spacing_value, 25) << "below 0: the brush's own spacing";
  EXPECT_DOUBLE_EQ(second->opacity_value, global_opacity) << "no initial brush: the options";

  ASSERT_TRUE(call("kesp_brushes_set_popup", {S(cb), S("Bar"), F(0.5), I(10), I(2)}).ok());
  wait_notes(1);
  EXPECT_EQ(kesp_brush_get_name(first->brush), std::string("Bar"));
  EXPECT_EQ(kesp_brush_get_name(second->brush), std::string("Dot"));
  ASSERT_TRUE(call("kesp_brushes_close_popup", {S(cb)}).ok());
  EXPECT_EQ(brush_popup(0), second);
  ASSERT_TRUE(call("kesp_brushes_close_popup", {S(cb)}).ok());
  EXPECT_EQ(call("kesp_brushes_close_popup", {S(cb)}).status(), PDB_EXECUTION_ERROR);
  sync();
  EXPECT_EQ(notes, (std::vector<std::string>{"brush Bar 0.5 10 2 4 1 4 10203040 0"}));

  // Patterns the same way: the first opened takes the choice.
  const char* pcb = "test_popups_pattern";
  ASSERT_TRUE(call("kesp_patterns_popup", {S(pcb), S("P1"), S("Grid")}).ok());
  ASSERT_TRUE(call("kesp_patterns_popup", {S(pcb), S("P2"), S("")}).ok());
  settle(60);
  auto* p1 = static_cast<PatternSelect*>(g_list_nth_data(pattern_popups, 0));
  auto* p2 = static_cast<PatternSelect*>(g_list_nth_data(pattern_popups, 1));
  ASSERT_TRUE(call("kesp_patterns_set_popup", {S(pcb), S("Ash")}).ok());
  EXPECT_STREQ(p1->pattern, "Ash");
  EXPECT_STREQ(p2->pattern, "Ash") << "P2 started on the active pattern";
  EXPECT_EQ(call("kesp_patterns_set_popup", {S(pcb), S("None")}).status(), PDB_EXECUTION_ERROR);
  ASSERT_TRUE(call("kesp_patterns_close_popup", {S(pcb)}).ok());
  EXPECT_EQ(g_list_nth_data(pattern_popups, 0), p2);
  sync();
  EXPECT_EQ(notes.size(), 1u) << "neither set nor close reported a pattern";
}

TEST_F(PopupProcs, PatternPopupReportsClicksAndTheClose) {
  ASSERT_TRUE(call("kesp_patterns_popup", {S("test_popups_pattern"), S("Patterns"), S("Ash")}).ok());
  settle(60);
  auto* psp = static_cast<PatternSelect*>(pattern_popups->data);
  click(psp->preview, 1, 32);  // "Grid"
  wait_notes(1);
  click(psp->preview, 0, 32);  // "Ash"
  wait_notes(2);
  gui_events::deliver(gui_events::delete_event(psp->shell->window));
  wait_notes(3);
  EXPECT_EQ(notes, (std::vector<std::string>{"pattern Grid 2 1 3 6 010203040506 0",
                                             "pattern Ash 1 2 1 2 0708 0",
                                             "pattern Ash 1 2 1 2 0708 1"}));
  EXPECT_EQ(pattern_popups, nullptr);
}

// A gradient popup opened with sample size 0 sends 40 samples: on a row
// chosen in its list, on kesp_gradients_set_popup, and with the closing
// flag from the window; the first opened of one name takes set and close.
TEST_F(PopupProcs, GradientPopupReportsSamplesAndActsOnTheFirstOpened) {
  const char* cb = "test_popups_gradient";
  ASSERT_TRUE(call("kesp_gradients_popup", {S(cb), S("Gradients"), S("Ramp"), I(0)}).ok());
  settle(60);
  auto* gsp = static_cast<GradientSelect*>(gradient_select_active_dialogs->data);
  EXPECT_EQ(gsp->sample_size, 40);
  gtk_clist_select_row(GTK_CLIST(gsp->clist), 0, -1);  // "Blue", as a click does
  wait_notes(1);
  ASSERT_TRUE(call("kesp_gradients_set_popup", {S(cb), S("Ramp")}).ok());
  wait_notes(2);
  EXPECT_EQ(call("kesp_gradients_set_popup", {S(cb), S("None")}).status(), PDB_EXECUTION_ERROR);
  EXPECT_TRUE(screenshots::take(screenshots::dir() + "/gradient-popup-from-plug-in.png"));
  gui_events::deliver(gui_events::delete_event(gsp->shell->window));
  wait_notes(3);
  EXPECT_EQ(notes, (std::vector<std::string>{"gradient Blue 160 0,0,1,0 0,0,1,1 0",
                                             "gradient Ramp 160 0,0,0,1 1,1,1,1 0",
                                             "gradient Ramp 160 0,0,0,1 1,1,1,1 1"}));
  EXPECT_EQ(gradient_select_active_dialogs, nullptr);

  notes.clear();
  ASSERT_TRUE(call("kesp_gradients_popup", {S(cb), S("First"), S("Ramp"), I(2)}).ok());
  ASSERT_TRUE(call("kesp_gradients_popup", {S(cb), S("Second"), S("Ramp"), I(10001)}).ok());
  settle(60);
  ASSERT_TRUE(call("kesp_gradients_set_popup", {S(cb), S("Blue")}).ok());
  wait_notes(1);
  ASSERT_TRUE(call("kesp_gradients_close_popup", {S(cb)}).ok());
  ASSERT_EQ(g_slist_length(gradient_select_active_dialogs), 1u);
  auto* second = static_cast<GradientSelect*>(gradient_select_active_dialogs->data);
  EXPECT_EQ(second->sample_size, 40);
  EXPECT_STREQ(second->grad->name, "Ramp");
  ASSERT_TRUE(call("kesp_gradients_close_popup", {S(cb)}).ok());
  EXPECT_EQ(call("kesp_gradients_close_popup", {S(cb)}).status(), PDB_EXECUTION_ERROR);
  sync();
  EXPECT_EQ(notes, (std::vector<std::string>{"gradient Blue 8 0,0,1,0 0,0,1,1 0"}));
}

// A callback that answers with another status than success is reported with
// the text of its kind; the popup stays open.
TEST_F(PopupProcs, AFailingCallbackIsReported) {
  LogCapture log;
  ASSERT_TRUE(call("kesp_brushes_popup", {S("test_failing_brush_cb"), S("B"), S("Dot"), F(1.0),
                                          I(0), I(0)}).ok());
  settle(60);
  BrushSelect* bsp = brush_popup(0);
  click(bsp->preview, 0);
  settle(30);
  EXPECT_TRUE(log.contains(G_LOG_LEVEL_MESSAGE, "failed to run brush callback function"));
  EXPECT_EQ(brush_popup(0), bsp);
  ASSERT_TRUE(call("kesp_brushes_close_popup", {S("test_failing_brush_cb")}).ok());
}

// The plug-in's end takes its temporary procedures and so its popups,
// without a report.
TEST_F(PopupProcs, PopupsCloseWhenThePlugInEnds) {
  ASSERT_TRUE(call("kesp_brushes_popup", {S("test_popups_brush"), S("B"), S(""), F(1.0), I(0), I(0)}).ok());
  ASSERT_TRUE(call("kesp_patterns_popup", {S("test_popups_pattern"), S("P"), S("")}).ok());
  ASSERT_TRUE(call("kesp_gradients_popup", {S("test_popups_gradient"), S("G"), S(""), I(5)}).ok());
  settle(60);
  sync();
  plug_in_kill();
  EXPECT_EQ(procedural_db_lookup("test_popups_brush"), nullptr);
  EXPECT_EQ(brush_popups, nullptr);
  EXPECT_EQ(pattern_popups, nullptr);
  EXPECT_EQ(gradient_select_active_dialogs, nullptr);
  EXPECT_TRUE(notes.empty());
}

}  // namespace
