// The file procedures end to end: the real program in batch mode hands a
// script to the scripting extension's test stand-in, which saves an image
// through "kesp_file_save", loads it back through "kesp_file_load", asks for
// temporary names and registers the native format under a new extension;
// a file's paths survive opening and saving.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <string>
#include <vector>

#include "tests/files/tvd_bytes.h"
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

// An RGBA layer floating over a channel of an RGB image, as a script makes
// it, is saved and opened again over that channel, where anchoring it
// leaves the intensity of its colour.
TEST_F(EndToEnd, AColourFloatOverAChannelOpensAgain) {
  const std::string file = home_.path() + "/float.tvd";
  const std::string script =
      "(pdb-calls \"" + out_ + "\""
      " \"img=kesp_image_new 20 20 0\""
      " \"bg=kesp_layer_new $img 20 20 0 'Background' 100.0 0\""
      " \"kesp_image_add_layer $img $bg 0\""
      " \"ch=kesp_channel_new $img 20 20 'Spot' 50.0 255\""
      " \"kesp_image_add_channel $img $ch 0\""
      " \"f=kesp_layer_new $img 6 4 1 'F' 100.0 0\""
      " \"kesp_drawable_set_pixel $f 0 0 4 6496c8ff\""
      " \"kesp_floating_sel_attach $f $ch\""
      " \"kesp_layer_set_offsets $f 3 2\""
      " \"kesp_file_save 1 $img $bg '" + file + "' 'float.tvd'\""
      " \"back=kesp_file_load 1 '" + file + "' 'float.tvd'\""
      " \"fs=kesp_image_floating_selection $back\""
      " \"on=kesp_image_floating_sel_attached_to $back\""
      " \"kesp_drawable_type $fs\""
      " \"kesp_drawable_offsets $fs\""
      " \"kesp_drawable_get_pixel $fs 0 0\""
      " \"kesp_floating_sel_anchor $fs\""
      " \"kesp_drawable_get_pixel $on 3 2\""
      ")";
  int status = run({"-n", "-b", script, "(kesp-quit 0)"}, "");
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status << stdout_;
  expect_call_lines(call_lines(),
                    {"kesp_image_new 3 *", "kesp_layer_new 3 *", "kesp_image_add_layer 3",
                     "kesp_channel_new 3 *", "kesp_image_add_channel 3", "kesp_layer_new 3 *",
                     "kesp_drawable_set_pixel 3", "kesp_floating_sel_attach 3",
                     "kesp_layer_set_offsets 3", "kesp_file_save 3", "kesp_file_load 3 *",
                     "kesp_image_floating_selection 3 *", "kesp_image_floating_sel_attached_to 3 *",
                     "kesp_drawable_type 3 1", "kesp_drawable_offsets 3 3 2",
                     "kesp_drawable_get_pixel 3 4 6496c8ff", "kesp_floating_sel_anchor 3",
                     "kesp_drawable_get_pixel 3 1 8c"});
}

// The payload of the first paths property (type 23) of a file, or "".
tvd_test::Bytes paths_payload(const tvd_test::Bytes& file) {
  // Image properties start after the magic and the width, height and type.
  for (size_t at = 26; at + 8 <= file.size();) {
    const uint32_t type = tvd_test::get_u32(file, at), length = tvd_test::get_u32(file, at + 4);
    if (type == 0) break;
    if (type == 23 && at + 8 + length <= file.size())
      return tvd_test::Bytes(file.begin() + long(at) + 8, file.begin() + long(at + 8 + length));
    at += 8 + length;
  }
  return {};
}

TEST_F(EndToEnd, OpeningAndSavingKeepsTheFilesPaths) {
  const std::string d = home_.path();
  // Two paths: a named, locked, closed outline of four points, and a
  // one-point path with a name of its own and a tattoo.
  tvd_test::Builder paths;
  paths.u32(1).u32(2);
  paths.str("Outline").u32(1).u8(2).u32(1).u32(4).u32(3).u32(1).u32(17);
  for (auto [type, x, y] : {std::tuple{1u, 1.5f, 2.25f}, {2u, 10.0f, 2.0f}, {2u, 10.0f, 20.0f},
                            {1u, 1.5f, 20.0f}})
    paths.u32(type).f32(x).f32(y);
  paths.str("Mark").u32(0).u8(0).u32(0).u32(1).u32(3).u32(1).u32(18).u32(1).f32(3).f32(3);
  // A 4 x 4 RGB image whose only property is the paths, without layers.
  tvd_test::Builder file;
  file.raw("kesp tvd file", 14).u32(4).u32(4).u32(0);
  file.u32(23).u32(uint32_t(paths.b.size()));
  file.b.insert(file.b.end(), paths.b.begin(), paths.b.end());
  file.u32(0).u32(0).u32(0).u32(0);
  ASSERT_TRUE(tvd_test::put_bytes(d + "/in.tvd", file.b));

  const std::string script =
      "(pdb-calls \"" + out_ + "\""
      " \"img=kesp_file_load 1 '" + d + "/in.tvd' 'in.tvd'\""
      " \"layer=kesp_layer_new $img 4 4 1 'Background' 100.0 0\""
      " \"kesp_image_add_layer $img $layer 0\""
      " \"kesp_file_save 1 $img $layer '" + d + "/out.tvd' 'out.tvd'\""
      ")";
  int status = run({"-n", "-b", script, "(kesp-quit 0)"}, "");
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status << stdout_;
  expect_call_lines(call_lines(), {"kesp_file_load 3 *", "kesp_layer_new 3 *",
                                   "kesp_image_add_layer 3", "kesp_file_save 3"});
  // Written back as they were read.
  EXPECT_EQ(paths_payload(tvd_test::file_bytes(d + "/out.tvd")), paths.b);
}

}  // namespace
