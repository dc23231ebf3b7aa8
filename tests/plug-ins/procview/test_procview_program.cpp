// procview as the editor runs it: its "-query", the run modes, and its
// window under an X server of the test's own, driven by synthesized events
// while a fake editor answers the database queries, widening for the
// declarations it shows.
#include "tests/plug-ins/query_expect.h"
#include "tests/plug-ins/scripted_window.h"
#include "tests/plug-ins/window_close.h"
#include "tests/support/wait_until.h"

namespace {

scripted::Values run_mode(int mode) { return std::move(scripted::Values().i32(mode)); }
scripted::Values no_answer(const scripted::Call&) { return scripted::success(); }

TEST(ProcviewProgram, QueryInstallsOneExtension) {
  auto installed = plugtest::query_program(KESP_PROCVIEW_PATH);
  ASSERT_EQ(installed.size(), 1u);
  plugtest::Installed want;
  want.name = "extension_proc_view";
  want.blurb = "list available procedures in the PDB";
  want.help = "";
  want.date = "23th june 1997";
  want.menu_path = "<Toolbox>/Xtns/Proc View";
  want.image_types = "";
  want.type = 2;
  want.params = {{0, "run_mode", "Interactive, [non-interactive]"}};
  plugtest::expect_installed(installed[0], want);
}

TEST(ProcviewProgram, OnlyAnInteractiveRunOpensTheWindow) {
  // No display: a mode that opened a window would fail.
  struct Case {
    int mode, status;
    bool warns;
  } cases[] = {{1, PDB_CALLING_ERROR, true},
               {2, PDB_CALLING_ERROR, true},
               {3, PDB_SUCCESS, false},
               {-4, PDB_SUCCESS, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    scripted::Run run(KESP_PROCVIEW_PATH, "extension_proc_view", run_mode(c.mode), no_answer,
                      {"DISPLAY="});
    EXPECT_EQ(run.wait(), c.status);
    EXPECT_TRUE(run.calls().empty());
    EXPECT_EQ(
        run.error_output().find("procview allows only interactive invocation") != std::string::npos,
        c.warns)
        << run.error_output();
  }
}

// The database of the fake editor: names in no order; "plug_in_gone"
// vanishes before its details are asked.
scripted::Values answer(const scripted::Call& c) {
  if (c.name == "kesp_procedural_db_query") {
    scripted::Values v;
    std::vector<std::string> names = {"plug_in_gone", "kesp_image_new", "Zeta_upper",
                                      "kesp_layer_new", "extension_proc_view"};
    if (!c.strings.empty() && c.strings[0] == "plug[-_]in")
      names = {"plug_in_gone", "plug_in_blurwave"};
    return std::move(v.status(PDB_SUCCESS).i32(int(names.size())).strarray(names));
  }
  if (c.name == "kesp_procedural_db_proc_info") {
    if (c.strings.at(0) == "plug_in_gone")
      return std::move(scripted::Values().status(PDB_EXECUTION_ERROR));
    scripted::Values v;
    v.status(PDB_SUCCESS)
        .str("Creates a new image")
        .str(
            "Makes an image of the size and type; "
            "the help wraps over lines.");
    v.str("A. Writer").str("A. Writer").str("1995").i32(0).i32(3).i32(1);
    return v;
  }
  if (c.name == "kesp_procedural_db_proc_arg") {
    static const char* const names[] = {"width", "height", "type"};
    const int i = c.ints.at(0);
    scripted::Values v;
    v.status(PDB_SUCCESS).i32(i == 2 ? 23 : PDB_INT32).str(names[i % 3]).str("described");
    return v;
  }
  if (c.name == "kesp_procedural_db_proc_val") {
    scripted::Values v;
    v.status(PDB_SUCCESS).i32(PDB_IMAGE).str("image").str("The new image");
    return v;
  }
  return scripted::success();
}

std::vector<std::string> details_asked(scripted::Run& run) {
  return run.first_strings("kesp_procedural_db_proc_info");
}

TEST(ProcviewProgram, WindowSearchesSelectsShowsDetailsAndCloses) {
  scripted::Window window(KESP_PROCVIEW_PATH, "extension_proc_view", run_mode(0), answer,
                          "Proc View");
  ASSERT_TRUE(window.shown());
  scripted::Run& run = window.run();
  const std::string& w = window.id();
  dialogs::screenshot("procview-all");
  auto calls = run.calls();
  ASSERT_FALSE(calls.empty());
  EXPECT_EQ(calls[0].name, "kesp_procedural_db_query");
  EXPECT_EQ(calls[0].strings, std::vector<std::string>(7, ".*"));
  // Row 0 in byte order is "Zeta_upper": shown, then shown again by the
  // selection. (Each check waits for the program to have asked, after the
  // events it was sent.)
  using test_support::wait_until;
  wait_until([&] { return details_asked(run).size() >= 2; });
  EXPECT_EQ(details_asked(run), (std::vector<std::string>{"Zeta_upper", "Zeta_upper"}));

  // The last row, "plug-in-gone", has vanished from the database.
  dialogs::click(w, 60, 90);
  wait_until([&] { return details_asked(run).back() == "plug_in_gone"; });
  dialogs::screenshot("procview-gone");
  EXPECT_EQ(details_asked(run).back(), "plug_in_gone");

  // By name: "plug-in" is sent as the same pattern as "plug_in" would be.
  dialogs::click(w, 143, 267);  // the search entry
  dialogs::type("plug-in");
  dialogs::click_from_right(w, 357, 301);  // "Search by name"
  wait_until([&] { return details_asked(run).back() == "plug_in_blurwave"; });
  dialogs::screenshot("procview-by-name");
  EXPECT_EQ(run.first_strings("kesp_procedural_db_query"),
            (std::vector<std::string>{".*", "plug[-_]in"}));
  EXPECT_EQ(details_asked(run).back(), "plug_in_blurwave");

  dialogs::close(w);
  EXPECT_EQ(run.wait(), PDB_SUCCESS) << run.error_output();
}

using dialogs::Geometry;

// The geometry once it satisfies the wish (the plug-in's main loop resizes
// the window after the click), or the last one read.
template <typename Wish>
Geometry geometry_when(const std::string& window, Wish wish) {
  Geometry g;
  test_support::wait_until([&] { return wish(g = dialogs::geometry(window)); });
  return g;
}

// Three procedures whose blurbs fit the details pane, need a wider one, and
// are wider than the screen.
scripted::Values blurbs(const scripted::Call& c) {
  if (c.name == "kesp_procedural_db_query") {
    scripted::Values v;
    return std::move(
        v.status(PDB_SUCCESS).i32(3).strarray({"a_short", "b_wider", "c_widest"}));
  }
  if (c.name == "kesp_procedural_db_proc_info") {
    const std::string& name = c.strings.at(0);
    const std::string blurb = name == "a_short"   ? "Fits."
                              : name == "b_wider" ? std::string(40, 'w') + " end"
                                                  : std::string(400, 'w') + " end";
    scripted::Values v;
    v.status(PDB_SUCCESS).str(blurb).str("Help.").str("A. Writer").str("A. Writer").str("1995");
    v.i32(0).i32(0).i32(0);
    return v;
  }
  return scripted::success();
}

// Details wider than the pane widen the window to show them whole, as far
// as the screen allows; narrower ones leave it as it is. The height stays.
TEST(ProcviewProgram, TheWindowWidensToShowTheDetails) {
  scripted::Window window(KESP_PROCVIEW_PATH, "extension_proc_view", run_mode(0), blurbs,
                          "Proc View");
  ASSERT_TRUE(window.shown());
  scripted::Run& run = window.run();
  const std::string& w = window.id();
  const Geometry fits = dialogs::geometry(w);
  ASSERT_GT(fits.width, 0);
  EXPECT_LT(fits.width, 800) << "a pane of 400 pixels beside the list";

  dialogs::click(w, 60, 36);  // "b_wider"
  const Geometry wider = geometry_when(w, [&](const Geometry& g) { return g.width > fits.width; });
  dialogs::screenshot("procview-wider-details");
  EXPECT_GT(wider.width, fits.width + 100) << "40 letters do not fit 400 pixels";
  EXPECT_LT(wider.width, 1024);
  EXPECT_EQ(wider.height, fits.height);

  dialogs::click(w, 60, 54);  // "c_widest"
  const Geometry widest =
      geometry_when(w, [](const Geometry& g) { return g.width == 1024 && g.x == 0; });
  dialogs::screenshot("procview-widest-details");
  EXPECT_EQ(widest.width, 1024) << "as wide as the screen";
  EXPECT_EQ(widest.x, 0) << "moved to stay on the screen";
  EXPECT_EQ(widest.height, fits.height);
  dialogs::click_from_right(w, 75, 301);  // "Close"
  EXPECT_EQ(run.wait(), PDB_SUCCESS) << run.error_output();
}

}  // namespace
