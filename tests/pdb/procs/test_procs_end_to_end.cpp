// The internal procedures end to end from plug-in processes: the real
// program in batch mode hands a script to the scripting extension's test
// stand-in, which calls the procedures through the database over its pipes;
// one call runs a filter plug-in that inverts a layer tile by tile, and one
// script, with an interface, opens, flushes and closes a display.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "tests/support/batch_program.h"

namespace {

// Creates a 130 x 70 RGB image with a white layer, inverts it, reads two
// pixels back, and calls a procedure with too few arguments.
std::string script(const std::string& out) {
  return "(pdb-calls \"" + out +
         "\""
         " \"img=kesp_image_new 130 70 0\""
         " \"layer=kesp_layer_new $img 130 70 0 'Background' 100.0 0\""
         " \"kesp_image_add_layer $img $layer 0\""
         " \"kesp_drawable_fill $layer 2\""
         " \"kesp_drawable_get_pixel $layer 0 0\""
         " \"plug_in_test_invert 1 $img $layer\""
         " \"kesp_drawable_get_pixel $layer 0 0\""
         " \"kesp_drawable_get_pixel $layer 129 69\""
         " \"kesp_drawable_get_pixel $layer 130 0\""
         " \"kesp_layer_get_opacity $layer\""
         " \"kesp_image_new 10\""
         " \"kesp_image_set_resolution $img nan 72.0\""
         ")";
}

// The lines pdb-calls writes for the script, image and drawable IDs aside.
const std::vector<std::string> expected_calls = {
    "kesp_image_new 3 *",
    "kesp_layer_new 3 *",
    "kesp_image_add_layer 3",
    "kesp_drawable_fill 3",
    "kesp_drawable_get_pixel 3 3 ffffff",
    "plug_in_test_invert 3",
    "kesp_drawable_get_pixel 3 3 000000",
    "kesp_drawable_get_pixel 3 3 000000",
    "kesp_drawable_get_pixel 0 0 0",     // outside: every value INT32 0
    "kesp_layer_get_opacity 3 100",
    "kesp_image_new 1",                  // too few arguments: a calling error
    "kesp_image_set_resolution 1",       // not finite: a calling error
};

class EndToEnd : public BatchProgramTest {
 protected:
  void SetUp() override {
    set_up({{KESP_QUILL_EVAL_PATH, "quill-eval-test"}, {KESP_INVERTPLUG_PATH, "kesp-invertplug"}});
  }
  void expect_calls(const std::vector<std::string>& expected = expected_calls) {
    expect_call_lines(call_lines(), expected);
  }
};

TEST_F(EndToEnd, ABatchScriptFromTheCommandLine) {
  int status = run({"-n", "-b", script(out_), "(kesp-quit 0)"}, "");
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status << stdout_;
  expect_calls();
}

TEST_F(EndToEnd, TheSameScriptFromStandardInput) {
  int status = run({"-n", "-b", "-"}, script(out_) + "\n(kesp-quit 0)\n");
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status << stdout_;
  expect_calls();
}

// A command that quits through the procedure: the extension has its answer,
// the editor shuts down from its main loop before anything else runs, and
// ends with status 0 having written its files; no command after it runs.
TEST_F(EndToEnd, AScriptQuitsFromInsideARunningCommand) {
  const std::string trace = home_.file("trace");
  for (const char* kill : {"0", "1"}) {
    SCOPED_TRACE(kill);
    unlink(trace.c_str());
    const std::string unitrc = personal_ + "/unitrc";
    unlink(unitrc.c_str());
    stdout_.clear();
    int status = run({"-n", "-b", "(append-line \"" + trace + "\" \"one\")",
                      std::string("(kesp-quit ") + kill + ")",
                      "(append-line \"" + trace + "\" \"two\")"},
                     "");
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status << stdout_;
    EXPECT_EQ(read_file(trace), "one\n");
    EXPECT_TRUE(g_file_test(unitrc.c_str(), G_FILE_TEST_EXISTS)) << "the shut-down ran";
    EXPECT_EQ(stdout_.find("batch command: executed successfully."), stdout_.rfind("batch command: executed successfully."))
        << stdout_;
  }
}

// The resource and colour procedures over the wire: a gradient made active
// and sampled at its ends and middle, levels then curves on a white
// 130 x 70 image with the pixels read back at two corners, then the image
// converted to four indexed colours.
TEST_F(EndToEnd, AScriptSamplesAGradientCorrectsAndConvertsAnImage) {
  const std::string calls = "(pdb-calls \"" + out_ +
                            "\""
                            " \"kesp_gradients_set_active 'Sunrise'\""
                            " \"kesp_gradients_get_active\""
                            " \"kesp_gradients_sample_uniform 3\""
                            " \"kesp_gradients_sample_uniform 1\""
                            " \"img=kesp_image_new 130 70 0\""
                            " \"layer=kesp_layer_new $img 130 70 0 'Background' 100.0 0\""
                            " \"kesp_image_add_layer $img $layer 0\""
                            " \"kesp_drawable_fill $layer 2\""
                            " \"kesp_levels $layer 0 0 255 1.0 0 128\""
                            " \"kesp_drawable_get_pixel $layer 129 69\""
                            " \"kesp_curves_spline $layer 0 4 00ffff00\""
                            " \"kesp_drawable_get_pixel $layer 0 0\""
                            " \"kesp_drawable_get_pixel $layer 129 69\""
                            " \"kesp_levels $layer 1 0 255 1.0 0 128\""
                            " \"kesp_convert_indexed $img 0 4\""
                            " \"kesp_image_base_type $img\""
                            " \"kesp_convert_indexed $img 0 4\""
                            ")";
  int status = run({"-n", "-b", calls, "(kesp-quit 0)"}, "");
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status << stdout_;
  expect_calls({
      "kesp_gradients_set_active 3",
      "kesp_gradients_get_active 3 'Sunrise'",
      // The file's six-digit colours, as the nearest doubles print.
      "kesp_gradients_sample_uniform 3 12 0.10000000000000001,0.050000000000000003,"
      "0.29999999999999999,1,0.94999999999999996,0.45000000000000001,0.20000000000000001,1,1,"
      "0.94999999999999996,0.59999999999999998,1",
      "kesp_gradients_sample_uniform 0 0 0",  // one sample: an execution error
      "kesp_image_new 3 *",
      "kesp_layer_new 3 *",
      "kesp_image_add_layer 3",
      "kesp_drawable_fill 3",
      "kesp_levels 3",
      "kesp_drawable_get_pixel 3 3 808080",
      "kesp_curves_spline 3",
      "kesp_drawable_get_pixel 3 3 7f7f7f",
      "kesp_drawable_get_pixel 3 3 7f7f7f",
      "kesp_levels 3",
      "kesp_convert_indexed 3",
      "kesp_image_base_type 3 2",
      "kesp_convert_indexed 0",  // already indexed
  });
}

// With an interface, a script opens a window on its image, draws and
// flushes, closes it (a second close is refused), is refused a window on an
// image without layers, and quits with status 0.
TEST_F(EndToEnd, AScriptOpensFlushesAndClosesADisplay) {
  const std::string calls = "(pdb-calls \"" + out_ +
                            "\""
                            " \"img=kesp_image_new 40 30 0\""
                            " \"layer=kesp_layer_new $img 40 30 0 'Background' 100.0 0\""
                            " \"kesp_image_add_layer $img $layer 0\""
                            " \"disp=kesp_display_new $img\""
                            " \"kesp_drawable_fill $layer 2\""
                            " \"kesp_drawable_update $layer 0 0 40 30\""
                            " \"kesp_displays_flush\""
                            " \"kesp_display_delete $disp\""
                            " \"kesp_display_delete $disp\""
                            " \"bare=kesp_image_new 8 8 0\""
                            " \"kesp_display_new $bare\""
                            ")";
  int status = run({"-b", calls, "(kesp-quit 0)"}, "");
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status << stdout_;
  expect_calls({
      "kesp_image_new 3 *",
      "kesp_layer_new 3 *",
      "kesp_image_add_layer 3",
      "kesp_display_new 3 1",  // the program's first display
      "kesp_drawable_fill 3",
      "kesp_drawable_update 3",
      "kesp_displays_flush 3",
      "kesp_display_delete 3",
      "kesp_display_delete 0",  // no longer open: refused
      "kesp_image_new 3 *",
      "kesp_display_new 0 0",  // no layers: an execution error, the value cleared
  });
}

}  // namespace
