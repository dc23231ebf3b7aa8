// The file procedures end to end: the real program in batch mode hands a
// script to the scripting extension's test stand-in, which saves an image
// through "kesp_file_save", loads it back through "kesp_file_load", asks for
// temporary names and registers the native format under a new extension;
// a file's paths survive opening and saving.
#include <gtest/gtest.h>
#include <string.h>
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

// Big-endian bytes of the native format.
struct Bytes {
  std::string b;
  Bytes& u8(unsigned v) {
    b.push_back(char(v));
    return *this;
  }
  Bytes& u32(uint32_t v) {
    for (int s = 24; s >= 0; s -= 8) b.push_back(char(v >> s));
    return *this;
  }
  Bytes& f32(float f) {
    uint32_t v;
    memcpy(&v, &f, 4);
    return u32(v);
  }
  Bytes& str(const char* s) {
    u32(uint32_t(strlen(s) + 1));
    b.append(s, strlen(s) + 1);
    return *this;
  }
};

// The payload of the first paths property (type 23) of a file, or "".
std::string paths_payload(const std::string& file) {
  const std::string key = Bytes().u32(23).b;
  // Image properties start after the magic and the width, height and type.
  for (size_t at = 26; at + 8 <= file.size();) {
    const auto u32 = [&](size_t i) {
      return uint32_t(uint8_t(file[i])) << 24 | uint32_t(uint8_t(file[i + 1])) << 16 |
             uint32_t(uint8_t(file[i + 2])) << 8 | uint8_t(file[i + 3]);
    };
    const uint32_t type = u32(at), length = u32(at + 4);
    if (type == 0) break;
    if (type == 23) return file.substr(at + 8, length);
    at += 8 + length;
  }
  return "";
}

TEST_F(EndToEnd, OpeningAndSavingKeepsTheFilesPaths) {
  const std::string d = home_.path();
  // Two paths: a named, locked, closed outline of four points, and a
  // one-point path with a name of its own and a tattoo.
  Bytes paths;
  paths.u32(1).u32(2);
  paths.str("Outline").u32(1).u8(2).u32(1).u32(4).u32(3).u32(1).u32(17);
  for (auto [type, x, y] : {std::tuple{1u, 1.5f, 2.25f}, {2u, 10.0f, 2.0f}, {2u, 10.0f, 20.0f},
                            {1u, 1.5f, 20.0f}})
    paths.u32(type).f32(x).f32(y);
  paths.str("Mark").u32(0).u8(0).u32(0).u32(1).u32(3).u32(1).u32(18).u32(1).f32(3).f32(3);
  // A 4 x 4 RGB image whose only property is the paths, without layers.
  Bytes file;
  file.b.assign("kesp tvd file", 14);
  file.u32(4).u32(4).u32(0);
  file.u32(23).u32(uint32_t(paths.b.size()));
  file.b += paths.b;
  file.u32(0).u32(0).u32(0).u32(0);
  ASSERT_TRUE(write_file(d + "/in.tvd", file.b));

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
  EXPECT_EQ(paths_payload(read_file(d + "/out.tvd")), paths.b);
}

}  // namespace
