// procinfo as the editor runs it: its "-query", a run under another name,
// and its window under an X server of the test's own, driven by
// synthesized events while a fake editor answers its calls.
#include "tests/plug-ins/query_expect.h"
#include "tests/plug-ins/scripted_window.h"
#include "tests/plug-ins/window_close.h"
#include "tests/support/wait_until.h"

namespace {

TEST(ProcinfoProgram, QueryInstallsOneExtension) {
  auto installed = plugtest::query_program(KESP_PROCINFO_PATH);
  ASSERT_EQ(installed.size(), 1u);
  plugtest::Installed want;
  want.name = "proc_info";
  want.blurb = "Displays proc info";
  want.help = installed[0].help;
  want.date = "1999";
  want.menu_path = "<Toolbox>/Xtns/Proc Info";
  want.image_types = "";
  want.type = 2;
  want.params = {{0, "run_mode", "Interactive, [non-interactive]"}};
  plugtest::expect_installed(installed[0], want);
  EXPECT_EQ(installed[0].help.rfind("Helps browse the plugin menus system. ", 0), 0u);
}

scripted::Values run_mode(int mode) { return std::move(scripted::Values().i32(mode)); }

TEST(ProcinfoProgram, AnotherNameIsACallingErrorWithoutAWindow) {
  // No display at all: the run must not reach the toolkit.
  scripted::Run run(KESP_PROCINFO_PATH, "proc_info_other", run_mode(0),
                    [](const scripted::Call&) { return scripted::success(); }, {"DISPLAY="});
  EXPECT_EQ(run.wait(), PDB_CALLING_ERROR);
  EXPECT_TRUE(run.calls().empty());
}

// The plug-in procedures the fake editor lists, and their declarations.
scripted::Values plugins() {
  scripted::Values v;
  v.status(PDB_SUCCESS);
  const std::vector<std::string> paths = {"<Image>/Filters/Blur/Gaussian Blur (IIR)",
                                          "<Image>/Image/Transforms/Layer/Rotate 90",
                                          "<Toolbox>/Xtns/Proc Info", "NoSlash"};
  const std::vector<std::string> names = {"plug_in_blurwave", "plug_in_layer_rot90", "proc_info",
                                          "plug_in_noslash"};
  v.i32(4).strarray(paths).i32(4).strarray({"", "", "", ""});
  v.i32(4).strarray({"/p/blurwave", "/p/rotators", "/p/procinfo", "/p/noslash"});
  v.i32(4).strarray({"RGB*, GRAY*", "RGB*", "", "GRAY*"});
  v.i32(4).i32array({946684800, 0, 978307200, 1});  // 2000, none, 2001, 1970
  v.i32(4).strarray(names);
  return v;
}

scripted::Values answer(const scripted::Call& c) {
  if (c.name == "kesp_plugins_query") return plugins();
  if (c.name == "kesp_procedural_db_proc_info") {
    scripted::Values v;
    v.status(PDB_SUCCESS)
        .str("Blur, the test way")
        .str(
            "A help text long enough to wrap "
            "over more than one line of the area.");
    v.str("Someone").str("Someone").str("2000").i32(1).i32(1).i32(0);
    return v;
  }
  if (c.name == "kesp_procedural_db_proc_arg") {
    scripted::Values v;
    v.status(PDB_SUCCESS).i32(PDB_INT32).str("run_mode").str("Interactive, non-interactive");
    return v;
  }
  return scripted::success();
}

TEST(ProcinfoProgram, WindowListsSelectsShowsDetailsAndCloses) {
  scripted::Window window(KESP_PROCINFO_PATH, "proc_info", run_mode(1), answer,
                          "Plugin Descriptions", {"TZ=UTC"});
  ASSERT_TRUE(window.shown());
  scripted::Run& run = window.run();
  const std::string& w = window.id();
  dialogs::screenshot("procinfo-list");
  // Rows sorted by name at first; "Ins Date" once puts newer first, twice
  // older first: "Rotate 90" (no time), "NoSlash" (1970), "Gaussian Blur
  // (IIR)" (2000), "Proc Info" (2001).
  dialogs::click(w, 170, 48);
  dialogs::click(w, 170, 48);
  dialogs::screenshot("procinfo-by-date");
  dialogs::click(w, 60, 90);
  auto names_shown = [&run] { return run.first_strings("kesp_procedural_db_proc_info"); };
  // Each check waits for the program to have asked, after the events it
  // was sent.
  auto last_shown_is = [&](const char* name) {
    return test_support::wait_until([&] {
      const auto names = names_shown();
      return !names.empty() && names.back() == name;
    });
  };
  last_shown_is("plug_in_noslash");
  ASSERT_FALSE(names_shown().empty());
  EXPECT_EQ(names_shown().back(), "plug_in_noslash");
  // A row without a tree leaf still shows its details, with a warning.
  EXPECT_NE(run.error_output().find("Failed to find node in ctree"), std::string::npos);
  dialogs::click(w, 60, 108);
  last_shown_is("plug_in_blurwave");
  EXPECT_EQ(names_shown().back(), "plug_in_blurwave");
  dialogs::click(w, 270, 249);  // "Details >>>"
  g_usleep(1000000);
  dialogs::screenshot("procinfo-details");
  dialogs::click(w, 113, 19);  // "Tree view"
  dialogs::screenshot("procinfo-tree");
  auto calls = run.calls();
  ASSERT_FALSE(calls.empty());
  EXPECT_EQ(calls[0].name, "kesp_plugins_query");
  EXPECT_EQ(calls[0].strings, std::vector<std::string>{""});
  dialogs::close(w);
  EXPECT_EQ(run.wait(), PDB_SUCCESS);
  EXPECT_EQ(run.error_output().find("CRITICAL"), std::string::npos) << run.error_output();
}

}  // namespace
