// The program installed into a private prefix (the fixture app_install runs
// `cmake --install` first): what lands where, and that the installed kesp,
// started without KESP_DATADIR, reads its data and system kesprc from the
// installation and finds the plug-ins installed there.
#include <gtest/gtest.h>
#include <glib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "tests/support/kesp_test.h"
#include "tests/support/run_program.h"

namespace {

const std::string prefix = KESP_INSTALL_PREFIX;
const std::string data_dir = prefix + "/" KESP_INSTALL_DATADIR;
const std::string plug_in_dir = prefix + "/" KESP_INSTALL_PLUGINDIR;

// Every path below dir, relative to it.
void walk(const std::string& dir, const std::string& below, std::vector<std::string>* found) {
  GDir* d = g_dir_open(dir.c_str(), 0, nullptr);
  if (!d) return;
  while (const char* name = g_dir_read_name(d)) {
    std::string rel = below.empty() ? name : below + "/" + name;
    found->push_back(rel);
    std::string path = dir + "/" + name;
    if (g_file_test(path.c_str(), G_FILE_TEST_IS_DIR) && !g_file_test(path.c_str(), G_FILE_TEST_IS_SYMLINK))
      walk(path, rel, found);
  }
  g_dir_close(d);
}

class InstalledProgram : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(mkdir(home_.file(".kesp-1.1").c_str(), 0700), 0);
  }

  // Runs the installed kesp as a user whose environment names none of the
  // program's directories.
  ProgramRun run(std::vector<std::string> args) {
    args.insert(args.begin(), {"timeout", "20", prefix + "/bin/kesp"});
    return run_program(args, program_env({"HOME=" + home_.path(), "LC_ALL=C",
                                           "PATH=/usr/bin:/bin", "KESP_QUILL_LOG=" + quill_log()}));
  }

  std::string quill_log() const { return home_.file("quill.log"); }

  TempDir home_;
};

TEST_F(InstalledProgram, LayoutHoldsProgramDataAndPlugInLibraryButNoTestPlugIns) {
  const struct {
    std::string path;
    GFileTest test;
  } expected[] = {
      {prefix + "/bin/kesp", G_FILE_TEST_IS_EXECUTABLE},
      {data_dir + "/kesprc", G_FILE_TEST_IS_REGULAR},
      {data_dir + "/kesprc_user", G_FILE_TEST_IS_REGULAR},
      {data_dir + "/user_install", G_FILE_TEST_IS_EXECUTABLE},
      {data_dir + "/kesp1_1_splash.ppm", G_FILE_TEST_IS_REGULAR},
      {plug_in_dir, G_FILE_TEST_IS_DIR},
  };
  for (const auto& e : expected) EXPECT_TRUE(g_file_test(e.path.c_str(), e.test)) << e.path;

  std::vector<std::string> all;
  walk(prefix, "", &all);
  bool library = false;
  for (const auto& p : all) {
    if (g_str_has_prefix(p.c_str(), "lib") && p.find("/libkesp116.so") != std::string::npos)
      library = true;
    EXPECT_EQ(p.find("test"), std::string::npos) << "test scaffolding installed: " << p;
  }
  EXPECT_TRUE(library);
  // The system kesprc keeps the personal plug-in directory first.
  EXPECT_NE(read_file(data_dir + "/kesprc")
                .find("(plug-in-path \"${kesp_dir}/plug-ins;" + plug_in_dir + "\")"),
            std::string::npos);
}

TEST_F(InstalledProgram, ReadsTheSystemKesprcOfItsInstallation) {
  ProgramRun r = run({"-n", "--verbose", "-b", "(kesp-quit 0)"});
  EXPECT_TRUE(r.exited(0)) << r.status << r.out << r.err;
  EXPECT_NE(r.out.find("parsing \"" + data_dir + "/kesprc\""), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("error parsing"), std::string::npos) << r.out;
}

TEST_F(InstalledProgram, FindsPlugInsInTheInstalledPlugInDirectory) {
  const std::string link = plug_in_dir + "/quill-eval-test";
  unlink(link.c_str());
  ASSERT_EQ(symlink(KESP_QUILL_EVAL_PATH, link.c_str()), 0);
  const std::string command = "(procedure-exists \"kesp_procedural_db_query\")";
  ProgramRun r = run({"-n", "-b", command, "(kesp-quit 0)"});
  unlink(link.c_str());
  EXPECT_TRUE(r.exited(0)) << r.status << r.out << r.err;
  EXPECT_EQ(read_file(quill_log()), "1 " + command + "\n") << r.out << r.err;
}

}  // namespace
