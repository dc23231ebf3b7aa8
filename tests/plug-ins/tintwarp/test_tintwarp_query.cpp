// tintwarp's "-query" read by a fake editor over real pipes.
#include "tests/plug-ins/query_expect.h"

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
