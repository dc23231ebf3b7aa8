// A fixture for the real kesp program in batch mode, with plug-ins (the
// scripting extension's test stand-in among them) linked into a private
// personal directory, and the lines its "pdb-calls" command writes.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <utility>
#include <vector>

#include "tests/support/kesp_test.h"
#include "tests/support/run_program.h"

class BatchProgramTest : public ::testing::Test {
 protected:
  // Makes the personal directory with a kesprc, and links each plug-in
  // (its program, the name on the plug-in path) into its "plug-ins". Call
  // from SetUp; a fatal failure here skips the test.
  void set_up(const std::vector<std::pair<std::string, std::string>>& plug_ins) {
    ASSERT_TRUE(g_file_test(kesp_.c_str(), G_FILE_TEST_IS_EXECUTABLE)) << kesp_;
    ASSERT_EQ(mkdir(personal_.c_str(), 0700), 0);
    ASSERT_TRUE(write_file(personal_ + "/kesprc", "(undo-levels 3)\n"));
    const std::string dir = personal_ + "/plug-ins";
    ASSERT_EQ(mkdir(dir.c_str(), 0700), 0);
    for (const auto& [program, name] : plug_ins)
      ASSERT_EQ(symlink(program.c_str(), (dir + "/" + name).c_str()), 0) << name;
  }

  // Runs the program with the arguments and the text on standard input,
  // adds its standard output to stdout_, and returns its wait status.
  int run(std::vector<std::string> args, const std::string& input) {
    args.insert(args.begin(), {"timeout", "30", kesp_});
    ProgramRun r = run_program_with_input(
        args,
        program_env({"HOME=" + home_.path(), "KESP_DIRECTORY=" + personal_,
                     "KESP_DATADIR=" + kesp_test_source_dir() + "/data", "LC_ALL=C",
                     "PATH=/usr/bin:/bin"}),
        {input});
    EXPECT_TRUE(r.all_input_written);
    stdout_ += r.out;
    return r.status;
  }

  // The non-empty lines of out_, where pdb-calls writes.
  std::vector<std::string> call_lines() const {
    std::vector<std::string> lines;
    gchar** split = g_strsplit(read_file(out_).c_str(), "\n", -1);
    for (gchar** l = split; *l; l++)
      if (**l) lines.push_back(*l);
    g_strfreev(split);
    return lines;
  }

  // The lines against the expected ones; an expected line ending in '*'
  // matches any line that begins with what precedes the '*'.
  void expect_call_lines(const std::vector<std::string>& got,
                         const std::vector<std::string>& expected) const {
    ASSERT_EQ(got.size(), expected.size()) << read_file(out_) << stdout_;
    for (size_t i = 0; i < expected.size(); i++) {
      const std::string& e = expected[i];
      if (e.back() == '*')
        EXPECT_EQ(got[i].substr(0, e.size() - 1), e.substr(0, e.size() - 1)) << i;
      else
        EXPECT_EQ(got[i], e) << i;
    }
  }

  TempDir home_;
  const std::string kesp_ = kesp_test_binary_dir() + "/app/kesp";
  const std::string personal_ = home_.file("personal");
  const std::string out_ = home_.file("calls.txt");
  std::string stdout_;
};
