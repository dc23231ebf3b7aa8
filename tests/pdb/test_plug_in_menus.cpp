// Menu entries of plug-in procedures, menu picks, sensitivity, progress
// displays and the "Plug-in" procedure group, against real child processes.
#include <algorithm>

#include "base/flags.h"
#include "model/drawable_names.h"
#include "model/drawable.h"
#include "model/kesp_image.h"
#include "model/layer.h"
#include "tests/support/model_recorder.h"
#include "tests/support/fake_display.h"
#include "pdb/plug_in_menus.h"
#include "tests/pdb/plug_in_start_fixture.h"

// The tests live in the fixture's namespace, beside its helpers.
namespace plug_in_start {
namespace {

// Builds the least a menu pick needs: a 16 by 16 image whose one RGB layer is also the active one.
// The layer goes back through the out parameter as a borrowed pointer, since the reference taken
// here belongs to the image's list.
KespImage* new_rgb_image(KespDrawable** drawable) {
  KespImage* image = qimage_new(16, 16, 0);
  KespLayer* layer = layer_new(image, 16, 16, RGB_GIMAGE, "layer", 255, 0);
  image->layers = g_slist_append(image->layers, layer_ref(layer));
  drawable_names_added(image, KESP_DRAWABLE(layer));
  image->active_layer = layer;
  *drawable = reinterpret_cast<KespDrawable*>(layer);
  return image;
}

using Menus = StartUp;

// The first number in each logged run is the run mode: 0 for a pick, 2 for a repeat. Image and
// drawable IDs follow it for an "<Image>" entry.
TEST_F(Menus, PickSendsRunModeImageAndDrawableThenRepeatLast) {
  install("p1", "alpha");
  plug_in_init();
  const plug_in_ui_recorder::MenuEntry* e = plug_in_ui_recorder::find_menu("<Image>/Filters/Start/alpha");
  ASSERT_NE(e, nullptr);
  ASSERT_EQ(e->callback, plug_in_callback);

  // Without an image window nothing runs.
  kesp_service_set_active_display(nullptr);
  e->callback(nullptr, e->data);
  // A refused pick must also leave last_plug_in unset, or a later repeat would run a plug-in that
  // never started.
  EXPECT_TRUE(log_.contains(G_LOG_LEVEL_WARNING, "Uh-oh, no active qdisplay for the plug-in!"));
  EXPECT_EQ(last_plug_in, nullptr);

  KespDrawable* drawable = nullptr;
  KespImage* image = new_rgb_image(&drawable);
  FakeDisplay display = {3, image};
  kesp_service_set_active_display(display.display());
  // Procedures receive IDs, not pointers, so the expected text is built from the IDs the host gave
  // this image and layer.
  std::string ids = std::to_string(pdb_image_to_id(image)) + " " +
                    std::to_string(drawable_ID(drawable));
  e->callback(nullptr, e->data);
  EXPECT_TRUE(wait_for_log("run plug_in_alpha 0 " + ids));
  EXPECT_EQ(last_plug_in, e->data);
  // The display is still active, so the repeat sends the same two IDs and the run mode alone
  // changes, from 0 to 2.
  plug_in_repeat(FALSE);
  EXPECT_TRUE(wait_for_log("run plug_in_alpha 2 " + ids));

  // A "<Toolbox>" plug-in takes the run mode alone, display or not.
  const plug_in_ui_recorder::MenuEntry* tool = plug_in_ui_recorder::find_menu("<Toolbox>/Xtns/alpha tool");
  ASSERT_NE(tool, nullptr);
  kesp_service_set_active_display(nullptr);
  tool->callback(nullptr, tool->data);
  EXPECT_TRUE(wait_for_log("run plug_in_alpha_tool 0"));
  EXPECT_EQ(last_plug_in, tool->data);
  // A log line proves that a plug-in ran, not that it ended, so the main context turns until the
  // finished ones are closed. One stays open: extension_alpha, which keeps running for its
  // temporary procedure.
  while (open_plug_ins && g_slist_length(open_plug_ins) > 1)
    g_main_context_iteration(nullptr, TRUE);
}

// An "<Image>" entry needs run mode, image and drawable in that order, a "<Toolbox>" entry a
// leading run mode. Internal procedures and other menu roots get no entry, even with fitting
// arguments.
TEST(MenuArgs, EntriesOnlyForArgumentsAPickCanFill) {
  ProcedureArgDef mode[] = {{PDB_INT32, "run_mode", ""}};
  ProcedureArgDef image[] = {
      {PDB_INT32, "run_mode", ""}, {PDB_IMAGE, "image", ""}, {PDB_DRAWABLE, "drawable", ""}};
  ProcedureArgDef string_first[] = {{PDB_STRING, "text", ""}};
  ProcedureArgDef wrong_image[] = {
      {PDB_INT32, "run_mode", ""}, {PDB_STRING, "image", ""}, {PDB_DRAWABLE, "drawable", ""}};
  struct Case {
    ProcType type;
    int nargs;
    ProcedureArgDef* args;
    const char* menu;
    bool fits;
  } cases[] = {
      {PLUGIN, 3, image, "<Image>/Filters/x", true},
      {PLUGIN, 1, mode, "<Toolbox>/Xtns/x", true},
      {PLUGIN, 1, mode, "<Image>/Filters/x", false},
      {PLUGIN, 0, nullptr, "<Toolbox>/Xtns/x", false},
      {PLUGIN, 1, string_first, "<Toolbox>/Xtns/x", false},
      {PLUGIN, 3, wrong_image, "<Image>/Filters/x", false},
      {EXTENSION, 1, mode, "<Toolbox>/Xtns/x", true},
      {TEMPORARY, 3, image, "<Image>/Filters/x", true},
      {INTERNAL, 1, mode, "<Toolbox>/Xtns/x", false},
      {PLUGIN, 1, mode, "<Elsewhere>/x", false},
  };
  for (const Case& c : cases) {
    // The cases vary the type and the arguments and leave the other fields alike, so the answer
    // can depend on nothing else but the menu path.
    ProcedureRecord r = {"p", "", "", "", "", "", c.type, c.nargs, c.args, 0, nullptr, {nullptr}};
    // A gboolean is an int, so it is reduced to a bool before it is compared with one.
    EXPECT_EQ(plug_in_menu_args_fit(&r, c.menu) != FALSE, c.fits)
        << c.type << " " << c.nargs << " " << c.menu;
  }
}

// The plug-in's own entry and the two repeat entries must agree for each type. The last case, -1,
// is no drawable type at all and must turn all three off.
TEST_F(Menus, SensitivityFollowsTheDrawableType) {
  install("p1", "alpha");
  plug_in_init();
  const plug_in_ui_recorder::MenuEntry* e = plug_in_ui_recorder::find_menu("<Image>/Filters/Start/alpha");
  ASSERT_NE(e, nullptr);
  // Set by hand instead of by a pick, so the repeat entries have a procedure to follow without a
  // child being run.
  last_plug_in = static_cast<ProcedureRecord*>(e->data);
  struct Case {
    int type;
    bool sensitive;
  } cases[] = {{RGB_GIMAGE, true},      {RGBA_GIMAGE, true},     {GRAY_GIMAGE, false},
               {GRAYA_GIMAGE, false},   {INDEXED_GIMAGE, false}, {INDEXEDA_GIMAGE, false},
               {-1, false}};
  for (const Case& c : cases) {
    // Drops the flags of the case before, so that an old true can't pass for an answer to this
    // call.
    plug_in_ui_recorder::sensitive.clear();
    plug_in_set_menu_sensitivity(c.type);
    EXPECT_EQ(plug_in_ui_recorder::sensitive["<Image>/Filters/Start/alpha"], c.sensitive) << c.type;
    EXPECT_EQ(plug_in_ui_recorder::sensitive["<Image>/Filters/Repeat last"], c.sensitive) << c.type;
    EXPECT_EQ(plug_in_ui_recorder::sensitive["<Image>/Filters/Re-show last"], c.sensitive) << c.type;
  }
}

// The mode picks what the plug-in does: 0 updates, starts and updates again, 1 shows "Waiting"
// until cancelled, 2 starts one bar named "Shown". The 1 before it is the run mode.
Argument* run_progress(int mode, int* n) {
  return procedural_db_run_proc("plug_in_alpha_progress", n, PDB_INT32, 1, PDB_INT32, mode,
                                PDB_END);
}

TEST_F(Menus, ProgressOfARunningPlugIn) {
  std::string alpha = install("p1", "alpha");
  plug_in_init();
  int n = 0;
  Argument* r = run_progress(0, &n);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r[0].value.pdb_int, PDB_SUCCESS);
  // n counts the return values without the status in r[0], so n + 1 arguments are freed.
  procedural_db_destroy_args(r, n + 1);
  // The expected list finishes with "end", so it is compared after the sweep.
  plug_in_progress_sweep();
  // An update before any init opens the display with the program path.
  EXPECT_EQ(plug_in_ui_recorder::progress, (std::vector<std::string>{"start 0 " + alpha, "update 0.50",
                                                       "restart Working", "update 0.25", "end"}));

  // The display ID of the run picks the display whose bar is used.
  plug_in_ui_recorder::progress.clear();
  FakeDisplay display = {4, nullptr};
  // Entered under its ID so that the host can look up display 4 from the number alone.
  plug_in_ui_recorder::displays[4] = display.display();
  ProcedureRecord* rec = procedural_db_lookup("plug_in_alpha_progress");
  Argument args[2] = {{PDB_INT32, {0}}, {PDB_INT32, {2}}};
  // Called directly because the last argument carries the display ID, which procedural_db_run_proc
  // has no place for. The 4 comes back in "start 4 Shown".
  r = plug_in_run(rec, args, 2, TRUE, FALSE, 4);
  ASSERT_NE(r, nullptr);
  procedural_db_destroy_args(r, rec->num_values + 1);
  plug_in_progress_sweep();
  EXPECT_EQ(plug_in_ui_recorder::progress, (std::vector<std::string>{"start 4 Shown", "end"}));

  // Without an interface the calls succeed and show nothing.
  plug_in_ui_recorder::progress.clear();
  no_interface = TRUE;
  r = run_progress(0, &n);
  // Put back before the first ASSERT, which would leave the test at once and keep the flag set for
  // later tests.
  no_interface = FALSE;
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r[0].value.pdb_int, PDB_SUCCESS);
  procedural_db_destroy_args(r, n + 1);
  EXPECT_TRUE(plug_in_ui_recorder::progress.empty());
}

TEST_F(Menus, CancelEndsThePlugInAndItsCaller) {
  install("p1", "alpha");
  plug_in_init();
  // The cancel is put off by 50 ms so that it comes from the main loop while the caller waits for
  // its return, not from inside the call that opens the bar.
  plug_in_ui_recorder::on_start = [] {
    g_timeout_add(
        50,
        [](gpointer) -> gboolean {
          plug_in_ui_recorder::cancel(nullptr, plug_in_ui_recorder::cancel_data);
          return G_SOURCE_REMOVE;
        },
        nullptr);
  };
  int n = 0;
  Argument* r = run_progress(1, &n);
  ASSERT_NE(r, nullptr);
  // The caller still gets a status to read and free, though the plug-in never returned any values.
  EXPECT_EQ(r[0].value.pdb_int, PDB_EXECUTION_ERROR);
  procedural_db_destroy_args(r, n + 1);
  EXPECT_EQ(plug_in_ui_recorder::progress, (std::vector<std::string>{"start 0 Waiting", "end"}));
}

// Both calls act on the bar of the plug-in that makes them. Here the test itself calls, so there
// is no such plug-in and no bar may open.
TEST_F(Menus, ProgressCallsFromOutsideAPlugInFail) {
  int n = 0;
  Argument* r = procedural_db_run_proc("kesp_progress_init", &n, PDB_STRING, "x", PDB_INT32, -1,
                                       PDB_END);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r[0].value.pdb_int, PDB_EXECUTION_ERROR);
  procedural_db_destroy_args(r, n + 1);
  r = procedural_db_run_proc("kesp_progress_update", &n, PDB_FLOAT, 0.5, PDB_END);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r[0].value.pdb_int, PDB_EXECUTION_ERROR);
  procedural_db_destroy_args(r, n + 1);
  EXPECT_TRUE(plug_in_ui_recorder::progress.empty());
}

TEST(PlugInGroup, TemporaryNamesCountFromZero) {
  init_host();
  // The counter lives for the whole process: only the first run starts at 0.
  static int next = 0;
  // Two calls in a row show the step of one: a fresh process gives temp_plugin_number_0, then
  // temp_plugin_number_1.
  for (int i = 0; i < 2; i++) {
    int n = 0;
    Argument* r = procedural_db_run_proc("kesp_temp_PDB_name", &n, PDB_END);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r[0].value.pdb_int, PDB_SUCCESS);
    EXPECT_EQ(static_cast<char*>(r[1].value.pdb_pointer),
              "temp_plugin_number_" + std::to_string(next++));
    procedural_db_destroy_args(r, n + 1);
  }
}

// Holds copies, so the reply can be freed before the checks. A status still at -1 means that no
// reply came.
struct Listed {
  int status = -1;
  std::vector<int> counts;
  std::vector<std::string> paths, programs, names;
  std::vector<int> times;
  bool accelerators_none = true;
};

// After the status the reply holds six pairs of a count and an array: counts in slots 1, 3, 5, 7,
// 9 and 11, each array in the slot after its count.
Listed plugins_query(const char* search) {
  Listed out;
  int n = 0;
  Argument* r = procedural_db_run_proc("kesp_plugins_query", &n, PDB_STRING, search, PDB_END);
  if (!r) return out;
  out.status = r[0].value.pdb_int;
  // A failed query is judged by its status alone; its other slots are not touched.
  if (out.status == PDB_SUCCESS) {
    for (int k = 0; k < 6; k++) out.counts.push_back(r[1 + 2 * k].value.pdb_int);
    int count = out.counts[0];
    auto strings = [&](int slot) { return static_cast<char**>(r[slot].value.pdb_pointer); };
    for (int i = 0; i < count; i++) {
      out.paths.push_back(strings(2)[i]);
      // Each accelerator slot is expected to be a null pointer, not an empty string.
      if (strings(4)[i]) out.accelerators_none = false;
      out.programs.push_back(strings(6)[i]);
      out.times.push_back(static_cast<gint32*>(r[10].value.pdb_pointer)[i]);
      out.names.push_back(strings(12)[i]);
    }
  }
  procedural_db_destroy_args(r, n + 1);
  return out;
}

TEST_F(Menus, PluginsQueryListsProceduresWithMenuPaths) {
  install("p1", "alpha");
  install("p1", "beta");
  plug_in_init();
  gint32 started = gint32(time(nullptr));

  Listed all = plugins_query("");
  ASSERT_EQ(all.status, PDB_SUCCESS);
  // Per program: image, tool, load, save, bare load, extension with
  // arguments, and its extension's temporary procedure.
  EXPECT_EQ(all.counts, std::vector<int>(6, 14));
  EXPECT_TRUE(all.accelerators_none);
  EXPECT_EQ(std::count(all.names.begin(), all.names.end(), "plug_in_alpha_nomenu"), 0);
  auto temp = std::find(all.names.begin(), all.names.end(), "temp_alpha");
  ASSERT_NE(temp, all.names.end());
  // The arrays run in parallel, so the place found in names also gives this procedure's program
  // and time.
  size_t at = size_t(temp - all.names.begin());
  EXPECT_EQ(all.programs[at], "none");
  // Its time is that of the running session and not of a program file, hence close to now; five
  // seconds allow for a slow machine.
  EXPECT_LE(std::abs(all.times[at] - started), 5);
  EXPECT_EQ(plugins_query(nullptr).counts, all.counts);

  // The last component of the menu path, any letter case, anywhere in it.
  Listed alpha = plugins_query("ALPHA");
  // Half of the 14, as the search leaves out the seven entries of beta.
  EXPECT_EQ(alpha.counts, std::vector<int>(6, 7));
  for (const std::string& name : alpha.names) EXPECT_NE(name.find("alpha"), std::string::npos);
  EXPECT_EQ(plugins_query("tool").counts, std::vector<int>(6, 2));
  // "Filters" is a folder on the way to the entry, not the last component, so nothing matches and
  // the query still succeeds.
  EXPECT_EQ(plugins_query("Filters").counts, std::vector<int>(6, 0));
  // An unclosed bracket is no valid pattern: that is an error, not an empty list.
  EXPECT_EQ(plugins_query("[").status, PDB_EXECUTION_ERROR);
}

}  // namespace
}  // namespace plug_in_start
