// The real kesp program and the shell's personal files: a customised
// "menurc" survives a start that ends in a fatal error, a run without an
// interface and a run with one; "sessionrc" keeps the toolbox's place and
// the windows open at the end, and brings them back with restoring on.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <string>
#include <vector>

#include "tests/support/kesp_test.h"
#include "tests/support/run_program.h"

namespace {

class ShellFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    kesp_ = kesp_test_binary_dir() + "/app/kesp";
    personal_ = home_.file("personal");
    data_ = kesp_test_source_dir() + "/data";
    ASSERT_EQ(mkdir(personal_.c_str(), 0700), 0);
    ASSERT_TRUE(write_file(personal_ + "/kesprc", "(undo-levels 3)\n"));
  }
  ProgramRun run(std::vector<std::string> args, const std::string& datadir = "") {
    args.insert(args.begin(), {"timeout", "20", kesp_});
    return run_program(args,
                       program_env({"HOME=" + home_.path(), "KESP_DIRECTORY=" + personal_,
                                    "KESP_DATADIR=" + (datadir.empty() ? data_ : datadir),
                                    "LC_ALL=C", "PATH=/usr/bin:/bin"}),
                       no_core_dumps);
  }
  static ino_t inode(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
  }
  TempDir home_;
  std::string kesp_, personal_, data_;
};

TEST_F(ShellFilesTest, CustomisedMenurcSurvivesEveryKindOfRun) {
  const std::string menurc = personal_ + "/menurc";
  const std::string mine =
      "; my own keys\n(gtk_accel_path \"<Toolbox>/File/Open\" \"<Primary><Alt>o\")\n";
  ASSERT_TRUE(write_file(menurc, mine));
  ino_t original = inode(menurc);

  ProgramRun r = run({"-n", "-b", "(kesp-quit 0)"}, "relative/data");  // a fatal error
  EXPECT_TRUE(r.exited(1)) << r.status << r.out << r.err;
  EXPECT_EQ(read_file(menurc), mine);
  EXPECT_EQ(inode(menurc), original);

  r = run({"-n", "-b", "(kesp-quit 0)"});
  EXPECT_TRUE(r.exited(0)) << r.status << r.err;
  EXPECT_EQ(read_file(menurc), mine);

  // With an interface the menus read it, and write the same key back whole.
  r = run({"--no-splash", "-b", "(kesp-quit 0)"});
  EXPECT_TRUE(r.exited(0)) << r.status << r.err;
  EXPECT_NE(inode(menurc), original);
  const std::string text = read_file(menurc);
  EXPECT_NE(text.find("\n(gtk_accel_path \"<Toolbox>/File/Open\" \"<Primary><Alt>o\")\n"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("; (gtk_accel_path \"<Image>/File/Save\" \"<Primary>s\")"),
            std::string::npos);
  EXPECT_EQ(r.err.find("WARNING"), std::string::npos) << r.err;
  EXPECT_EQ(r.err.find("CRITICAL"), std::string::npos) << r.err;
}

TEST_F(ShellFilesTest, SessionKeepsTheToolboxPlaceAndTheOpenWindows) {
  const std::string sessionrc = personal_ + "/sessionrc";
  ASSERT_TRUE(write_file(sessionrc,
                         "(session-info \"toolbox\" (position 50 60) (size 0 0))\n"
                         "(session-info \"error-console\" (position 300 20) (size 250 300)\n"
                         "  (open-on-exit))\n(last-tip-shown 2)\n"));
  // Without restoring, the console stays closed and loses its mark.
  ProgramRun r = run({"--no-splash", "-b", "(kesp-quit 0)"});
  ASSERT_TRUE(r.exited(0)) << r.status << r.err;
  std::string text = read_file(sessionrc);
  EXPECT_NE(text.find("(session-info \"toolbox\"\n   (position 50 60)\n"), std::string::npos)
      << text;
  EXPECT_NE(text.find("(session-info \"error-console\"\n   (position 300 20)\n   (size 250 300))"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("(last-tip-shown 3)"), std::string::npos) << text;

  // Marked again and restored: the console opens where it was and is open
  // at the end.
  ASSERT_TRUE(write_file(sessionrc,
                         "(session-info \"error-console\" (position 300 20) (size 250 300)\n"
                         "  (open-on-exit))\n"));
  r = run({"--no-splash", "--restore-session", "-b", "(kesp-quit 0)"});
  ASSERT_TRUE(r.exited(0)) << r.status << r.err;
  text = read_file(sessionrc);
  // (Its size is the one it had when the quit came, before any event was
  // handled: not looked at here.)
  size_t console = text.find("(session-info \"error-console\"\n   (position 300 20)\n");
  ASSERT_NE(console, std::string::npos) << text;
  const std::string record = text.substr(console, text.find("\n\n", console) - console);
  EXPECT_NE(record.find("\n   (open-on-exit))"), std::string::npos) << text;
  EXPECT_NE(text.find("(session-info \"toolbox\""), std::string::npos) << text;
}

}  // namespace
