// The file procedures end to end: the real program in batch mode hands a
// script to the scripting extension's test stand-in, which saves an image
// through "kesp_file_save", loads it back through "kesp_file_load", asks for
// temporary names and registers the native format under a new extension.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <string>
#include <vector>

#include "tests/support/batch_program.h"

namespace {

class EndToEnd : public BatchProgramTest {
 protected:
  void SetUp() override { set_up({{KESP_QUILL_EVAL_PATH, "quill-eval-test"}}); }
};

TEST_F(EndToEnd, SaveLoadTemporaryNamesAndRegistrationsFromABatchScript) {
  const std::string d = home_.path();
  const std::string script =
      "(pdb-calls \"" + out_ + "\""
      " \"img=kesp_image_new 70 40 0\""
      " \"layer=kesp_layer_new $img 70 40 1 'Background' 100.0 0\""
      " \"kesp_image_add_layer $img $layer 0\""
      " \"kesp_drawable_fill $layer 2\""
      " \"kesp_file_save 1 $img $layer '" + d + "/out.tvd' 'out.tvd'\""
      " \"back=kesp_file_load 1 '" + d + "/out.tvd' 'out.tvd'\""
      " \"drw=kesp_image_active_drawable $back\""
      " \"kesp_drawable_get_pixel $drw 69 39\""
      " \"kesp_file_save 1 $img $layer '" + d + "/out.kspx' 'out.kspx'\""
      " \"kesp_register_save_handler 'kesp_tvd_save' 'kspx' ''\""
      " \"kesp_register_load_handler 'kesp_tvd_load' 'kspx' ''\""
      " \"kesp_register_magic_load_handler 'no_such_procedure' 'q' '' ''\""
      " \"kesp_file_save 1 $img $layer '" + d + "/out.kspx' 'out.kspx'\""
      " \"kesp_file_load 1 '" + d + "/out.kspx' 'out.kspx'\""
      " \"kesp_file_load 1 '" + d + "/missing' 'missing.png'\""
      " \"kesp_temp_name 'png'\""
      " \"kesp_temp_name 'png'\""
      ")";
  int status = run({"-n", "-b", script, "(kesp-quit 0)"}, "");
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status << stdout_;
  std::vector<std::string> got = call_lines();
  const std::vector<std::string> expected = {
      "kesp_image_new 3 *",
      "kesp_layer_new 3 *",
      "kesp_image_add_layer 3",
      "kesp_drawable_fill 3",
      "kesp_file_save 3",
      "kesp_file_load 3 *",
      "kesp_image_active_drawable 3 *",
      "kesp_drawable_get_pixel 3 4 ffffffff",
      "kesp_file_save 0",  // no handler for the extension yet: an execution error
      "kesp_register_save_handler 3",
      "kesp_register_load_handler 3",
      "kesp_register_magic_load_handler 0",
      "kesp_file_save 3",
      "kesp_file_load 3 *",
      "kesp_file_load 0 0",
      "kesp_temp_name 3 *",
      "kesp_temp_name 3 *",
  };
  expect_call_lines(got, expected);
  if (HasFatalFailure()) return;
  // Both saves wrote the native format; the two names differ by the counter.
  EXPECT_EQ(read_file(d + "/out.tvd"), read_file(d + "/out.kspx"));
  EXPECT_EQ(read_file(d + "/out.tvd").substr(0, 13), "kesp tvd file");
  ASSERT_EQ(got.size(), expected.size());
  EXPECT_NE(got[15], got[16]);
  EXPECT_NE(got[15].find("/kesp_temp."), std::string::npos) << got[15];
  EXPECT_NE(got[15].find(".png'"), std::string::npos) << got[15];
}

}  // namespace
