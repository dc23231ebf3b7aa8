// Files written whole, the removal that follows no links, and tools run
// from an argument vector with their directory and redirections.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "plug-ins/fileops/fileops.h"
#include "tests/support/kesp_test.h"

namespace {

TEST(FileOps, WriteWholeReplacesOnlyAfterEverySuccess) {
  TempDir dir;
  const std::string path = dir.file("f");
  ASSERT_TRUE(write_file(path, "old"));
  std::string error;
  EXPECT_FALSE(fileops::write_whole(path, [](FILE* f) { return fputs("half", f) >= 0 && false; }, &error));
  EXPECT_EQ(read_file(path), "old");
  EXPECT_TRUE(fileops::write_whole(path, [](FILE* f) { return fputs("new", f) >= 0; }, &error)) << error;
  EXPECT_EQ(read_file(path), "new");
  // A link at the target is replaced, not written through.
  ASSERT_TRUE(write_file(dir.file("other"), "other"));
  ASSERT_EQ(symlink(dir.file("other").c_str(), dir.file("link").c_str()), 0);
  EXPECT_TRUE(fileops::write_whole(dir.file("link"), [](FILE* f) { return fputs("x", f) >= 0; }, &error));
  EXPECT_EQ(read_file(dir.file("other")), "other");
  EXPECT_FALSE(fileops::write_whole(dir.file("no/such/dir"), [](FILE*) { return true; }, &error));
  EXPECT_NE(error.find("no/such/dir"), std::string::npos);
}

TEST(FileOps, PrivateDirectoriesAndRemovalWithoutLinks) {
  TempDir dir;
  std::string error;
  const std::string work = fileops::make_private_dir(dir.file("w."), &error);
  ASSERT_FALSE(work.empty()) << error;
  struct stat st;
  ASSERT_EQ(stat(work.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  EXPECT_NE(fileops::make_private_dir(dir.file("w."), &error), work);
  // Outside: a directory and a file that links inside must not reach.
  const std::string outside = dir.file("outside");
  mkdir(outside.c_str(), 0700);
  ASSERT_TRUE(write_file(outside + "/keep", "keep"));
  ASSERT_EQ(symlink(outside.c_str(), (work + "/dirlink").c_str()), 0);
  ASSERT_EQ(symlink((outside + "/keep").c_str(), (work + "/filelink").c_str()), 0);
  mkdir((work + "/sub").c_str(), 0700);
  ASSERT_TRUE(write_file(work + "/sub/x", "x"));
  ASSERT_EQ(mkfifo((work + "/fifo").c_str(), 0600), 0);
  EXPECT_TRUE(fileops::remove_tree(work));
  EXPECT_FALSE(g_file_test(work.c_str(), G_FILE_TEST_EXISTS));
  EXPECT_EQ(read_file(outside + "/keep"), "keep");
  // A link given as the tree is not followed either.
  ASSERT_EQ(symlink(outside.c_str(), dir.file("top").c_str()), 0);
  EXPECT_FALSE(fileops::remove_tree(dir.file("top")));
  EXPECT_EQ(read_file(outside + "/keep"), "keep");
}

TEST(FileOps, ToolsRunFromArgumentVectors) {
  TempDir dir;
  ASSERT_TRUE(write_file(dir.file("in"), "a b\n"));
  struct Case {
    const char* what;
    fileops::Tool tool;
    int status;
    std::string out;
  } cases[] = {
      {"a word of blanks and quotes stays one argument",
       {{"printf", "%s|", "x y", "$(id) 'q'"}, "", "", dir.file("o1")}, 0, "x y|$(id) 'q'|"},
      {"the working directory", {{"pwd"}, dir.path(), "", dir.file("o2")}, 0, dir.path() + "\n"},
      {"standard input", {{"cat"}, "", dir.file("in"), dir.file("o3")}, 0, "a b\n"},
      {"an exit status", {{"sh", "-c", "exit 5"}, "", "", ""}, 5, ""},
      {"no such program", {{"no-such-program-here"}, "", "", ""}, -1, ""},
      {"an output that exists already", {{"true"}, "", "", dir.file("in")}, -1, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(fileops::run_tool(c.tool), c.status);
    if (!c.out.empty()) EXPECT_EQ(read_file(c.tool.stdout_path), c.out);
  }
  EXPECT_EQ(read_file(dir.file("in")), "a b\n");
  EXPECT_EQ(fileops::command_line({{"tar", "-cf", "a b"}, "", "", ""}), "tar -cf a b");
}

}  // namespace
