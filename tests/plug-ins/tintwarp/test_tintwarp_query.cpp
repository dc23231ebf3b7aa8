// tintwarp's "-query" and an interactive run without a display, each
// answered by a fake editor over real pipes.
#include "tests/plug-ins/query_expect.h"
#include "tests/plug-ins/scripted_host.h"

TEST(TintwarpQuery, InstallsItsProcedure) {
  auto installed = plugtest::query_program(KESP_TINTWARP_PATH);
  ASSERT_EQ(installed.size(), 1u);
  plugtest::Installed want;
  want.name = "plug_in_tintwarp";
  want.blurb = "tintwarp Color Transformation Plug-In";
  want.help = "No help yet. Just try it and you'll see!";
  want.date = "1th May 1997";
  want.menu_path = "<Image>/Filters/Colors/Tint Warp";
  want.image_types = "RGB*";
  want.params = {{0, "run_mode", "Interactive, non-interactive"},
                 {13, "image", "Input image"},
                 {16, "drawable", "Input drawable"},
                 {2, "redstretch", "Red component stretching factor (0-128)"},
                 {2, "greenstretch", "Green component stretching factor (0-128)"},
                 {2, "bluestretch", "Blue component stretching factor (0-128)"},
                 {2, "redmode", "Red application mode (0:SIN;1:COS;2:NONE)"},
                 {2, "greenmode", "Green application mode (0:SIN;1:COS;2:NONE)"},
                 {2, "bluemode", "Blue application mode (0:SIN;1:COS;2:NONE)"}};
  plugtest::expect_installed(installed[0], want);
}

// The dialog needs the toolkit: without a display the run fails with an
// answer instead of the program ending.
TEST(TintwarpQuery, AnInteractiveRunWithoutADisplayFails) {
  scripted::Values args;
  args.i32(0).i32(1).i32(2);
  // An 8 x 8 RGB drawable, all of it selected, and no stored settings.
  auto answer = [](const scripted::Call& c) {
    scripted::Values v;
    if (c.name == "kesp_drawable_width" || c.name == "kesp_drawable_height")
      v.status(PDB_SUCCESS).i32(8);
    else if (c.name == "kesp_drawable_bytes")
      v.status(PDB_SUCCESS).i32(3);
    else if (c.name == "kesp_drawable_mask_bounds")
      v.status(PDB_SUCCESS).i32(0).i32(0).i32(0).i32(8).i32(8);
    else
      v.status(PDB_EXECUTION_ERROR);
    return v;
  };
  scripted::Run run(KESP_TINTWARP_PATH, "plug_in_tintwarp", std::move(args), answer,
                    {"DISPLAY="});
  EXPECT_EQ(run.wait(), PDB_EXECUTION_ERROR) << run.error_output();
}
