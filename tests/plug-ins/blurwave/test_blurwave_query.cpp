// blurwave's "-query" and an interactive run without a display, each
// answered by a fake editor over real pipes.
#include "tests/plug-ins/blur_query.h"
#include "tests/plug-ins/scripted_host.h"

TEST(BlurwaveQuery, InstallsItsProcedure) {
  auto installed = plugtest::query_program(KESP_BLURWAVE_PATH);
  ASSERT_EQ(installed.size(), 1u);
  plugtest::expect_installed(
      installed[0],
      plugtest::blur_procedure(
          "plug_in_blurwave",
          "Applies a gaussian blur to the drawable, with specified radius of affect.  The standard "
          "deviation of the normal distribution used to modify pixel values is calculated based "
          "on the supplied radius.  Horizontal and vertical blurring can be independently invoked "
          "by specifying only one to run.  The IIR gaussian blurring works best for large radius "
          "values and for images which are not computer-generated.  Values for radius less than "
          "1.0 are invalid as they will generate spurious results.",
          "<Image>/Filters/Blur/Gaussian Blur (IIR)"));
}

// The dialog needs the toolkit: without a display the run fails with an
// answer instead of the program ending.
TEST(BlurwaveQuery, AnInteractiveRunWithoutADisplayFails) {
  scripted::Values args;
  args.i32(0).i32(1).i32(2);
  scripted::Run run(KESP_BLURWAVE_PATH, "plug_in_blurwave", std::move(args),
                    [](const scripted::Call&) {  // no stored settings
                      return std::move(scripted::Values().status(PDB_EXECUTION_ERROR));
                    },
                    {"DISPLAY="});
  EXPECT_EQ(run.wait(), PDB_EXECUTION_ERROR) << run.error_output();
}
