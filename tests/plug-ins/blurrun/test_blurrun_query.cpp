// blurrun's "-query" read by a fake editor over real pipes.
#include "tests/plug-ins/blur_query.h"

// Runs the blurrun program's query and compares the one procedure it reports with the record
// shared by both blurs, filled in with this program's own name, help text and menu path.
TEST(BlurrunQuery, InstallsItsProcedure) {
  auto installed = plugtest::query_program(KESP_BLURRUN_PATH);
  // Must stop the test on failure, since installed[0] is read next and an empty list has no such
  // element.
  ASSERT_EQ(installed.size(), 1u);
  plugtest::expect_installed(
      installed[0],
      plugtest::blur_procedure(
          "plug_in_blurrun",
          "Applies a gaussian blur to the drawable, with specified radius of affect.  The standard "
          "deviation of the normal distribution used to modify pixel values is calculated based "
          "on the supplied radius.  Horizontal and vertical blurring can be independently invoked "
          "by specifying only one to run.  The RLE gaussian blurring performs most efficiently on "
          "computer-generated images or images with large areas of constant intensity.  Values "
          "for radii less than 1.0 are invalid as they will generate spurious results.",
          "<Image>/Filters/Blur/Gaussian Blur (RLE)"));
}
