// The editor started the way the README's run command starts it
// (scripts/kesp-in-tree.sh on this build tree): on a first start with a
// freshly installed personal directory and on a later one it finds the
// filters built here, without their being copied into the personal
// directory, lists their menu entries and runs one.
#include <gtest/gtest.h>
#include <dirent.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <set>
#include <string>

#include "tests/support/kesp_test.h"
#include "tests/support/run_program.h"

namespace {

std::set<std::string> entries(const std::string& dir) {
  std::set<std::string> out;
  if (DIR* d = opendir(dir.c_str())) {
    while (dirent* e = readdir(d))
      if (e->d_name[0] != '.') out.insert(e->d_name);
    closedir(d);
  }
  return out;
}

TEST(RunCommandTest, FindsTheBuiltFiltersOnFirstAndLaterStarts) {
  TempDir home;
  const std::string source = kesp_test_source_dir(), build = kesp_test_binary_dir();
  const std::string personal = home.file(".kesp-1.1");
  std::vector<std::string> env = program_env(
      {"HOME=" + home.path(), "LC_ALL=C", "PATH=/usr/bin:/bin", "KESP_DIRECTORY=" + personal});

  // The first start's installation, as its Install button runs it.
  ProgramRun install =
      run_program({"/bin/sh", source + "/data/user_install", source + "/data", personal}, env);
  ASSERT_TRUE(install.exited(0)) << install.out << install.err;
  ASSERT_TRUE(entries(personal + "/plug-ins").empty());
  ASSERT_FALSE(g_file_test((personal + "/pluginrc").c_str(), G_FILE_TEST_EXISTS));
  // The scripting extension's test stand-in is a plug-in the user added.
  ASSERT_EQ(symlink(KESP_QUILL_EVAL_PATH, (personal + "/plug-ins/quill-eval-test").c_str()), 0);

  for (const char* start : {"first start", "later start"}) {
    SCOPED_TRACE(start);
    const std::string calls = home.file(std::string("calls-") + start);
    ProgramRun run = run_program(
        {source + "/scripts/kesp-in-tree.sh", build, "-n", "-b",
         "(pdb-calls \"" + calls +
             "\" \"img=kesp_image_new 64 32 0\""
             " \"layer=kesp_layer_new $img 64 32 0 'Background' 100.0 0\""
             " \"kesp_image_add_layer $img $layer 0\" \"plug_in_image_rot90 1 $img $layer\""
             " \"kesp_image_width $img\" \"kesp_image_height $img\")",
         "(kesp-quit 0)"},
        env);
    EXPECT_TRUE(run.exited(0)) << run.out << run.err;
    const std::string lines = read_file(calls);
    EXPECT_NE(lines.find("plug_in_image_rot90 3\n"), std::string::npos) << lines;
    EXPECT_NE(lines.find("kesp_image_width 3 32\n"), std::string::npos) << lines;
    EXPECT_NE(lines.find("kesp_image_height 3 64\n"), std::string::npos) << lines;

    // The menu entries the image windows get, as the plug-in cache keeps them.
    const std::string pluginrc = read_file(personal + "/pluginrc");
    for (const char* menu :
         {"<Image>/Filters/Blur/Gaussian Blur (IIR)", "<Image>/Filters/Blur/Gaussian Blur (RLE)",
          "<Image>/Filters/Colors/Tint Warp", "<Image>/Image/Transforms/Image/Rotate 90"})
      EXPECT_NE(pluginrc.find(std::string("\"") + menu + "\""), std::string::npos) << menu;
    EXPECT_EQ(entries(personal + "/plug-ins"), std::set<std::string>{"quill-eval-test"});
  }
}

// Without a display the run command says how to start under a virtual
// screen; the program's own message follows unchanged.
TEST(RunCommandTest, WithoutADisplayItSaysHowToRunUnderAVirtualScreen) {
  TempDir home;
  ProgramRun run = run_program(
      {kesp_test_source_dir() + "/scripts/kesp-in-tree.sh", kesp_test_binary_dir(), "-n"},
      {"HOME=" + home.path(), "LC_ALL=C", "PATH=/usr/bin:/bin", "DISPLAY=:4711",
       "KESP_DIRECTORY=" + home.file("p")});
  EXPECT_FALSE(run.exited(0));
  EXPECT_NE(run.err.find("xvfb-run -a scripts/run.sh -n"), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("cannot open display"), std::string::npos) << run.err;
}

}  // namespace
