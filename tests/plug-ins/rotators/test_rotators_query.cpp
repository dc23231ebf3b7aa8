// rotators' "-query" read by a fake editor over real pipes: four
// procedures with one argument table.
#include "tests/plug-ins/query_expect.h"

// Runs the program's query once and compares what it installed, entry by entry, with a table of
// names, blurbs and menu paths. Entries are matched by position, so the order of installation is
// checked as well as the contents.
TEST(RotatorsQuery, InstallsFourProcedures) {
  auto installed = plugtest::query_program(KESP_ROTATORS_PATH);
  // Stops the test on any other count, because the loop below indexes installed up to 3.
  ASSERT_EQ(installed.size(), 4u);
  struct Want {
    const char *name, *blurb, *menu;
  } wants[] = {
      {"plug_in_layer_rot90", "Rotates the given layer 90 degrees clockwise.",
       "<Image>/Image/Transforms/Layer/Rotate 90"},
      {"plug_in_layer_rot270", "Rotates the given layer 90 degrees anticlockwise.",
       "<Image>/Image/Transforms/Layer/Rotate 270"},
      {"plug_in_image_rot90", "Rotates the given image 90 degrees clockwise.",
       "<Image>/Image/Transforms/Image/Rotate 90"},
      {"plug_in_image_rot270", "Rotates the current image 90 degrees anticlockwise.",
       "<Image>/Image/Transforms/Image/Rotate 270"},
  };
  for (size_t i = 0; i < 4; i++) {
    plugtest::Installed want;
    want.name = wants[i].name;
    want.blurb = wants[i].blurb;
    want.help = "";
    want.date = "1997";
    want.menu_path = wants[i].menu;
    want.image_types = "RGB*, GRAY*, INDEXED*";
    // The list is compared in this order for each of the four procedures.
    want.params = {{0, "run_mode", "Interactive, non-interactive"},
                   {13, "image", "Input image"},
                   {16, "drawable", "Input drawable"}};
    plugtest::expect_installed(installed[i], want);
  }
}
