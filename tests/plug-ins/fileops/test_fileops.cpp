// Files written whole, the removal that follows no links, and tools run
// from an argument vector with their directory, redirections and bounds.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "plug-ins/fileops/fileops.h"
#include "tests/support/kesp_test.h"
#include "tests/support/special_files.h"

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

// A descriptor handed over is the child's standard input; a bounded output
// arrives whole up to its bound, and past it the child is stopped and its
// output removed, also when it would never end.
TEST(FileOps, ToolsTakeADescriptorAndABoundedOutput) {
  TempDir dir;
  ASSERT_TRUE(write_file(dir.file("in"), "0123456789"));
  struct Case {
    const char* what;
    std::vector<std::string> argv;
    uint64_t limit;
    int status;
    std::string out, error;
  } cases[] = {
      {"exactly the bound", {"cat"}, 10, 0, "0123456789", ""},
      {"one byte past it", {"cat"}, 9, -1, "", "\"cat\": more than 9 bytes of output"},
      {"an output without end", {"yes"}, 100000, -1, "", "\"yes\": more than 100000 bytes of output"},
      {"no bound", {"cat"}, 0, 0, "0123456789", ""},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string out = dir.file("out" + std::to_string(n++));
    const ChildRun run = run_in_child([&] {
      const int fd = open(dir.file("in").c_str(), O_RDONLY | O_CLOEXEC);
      fileops::Tool tool{c.argv, "", "", out};
      tool.stdin_fd = fd;
      tool.stdout_limit = c.limit;
      std::string error;
      const int status = fileops::run_tool(tool, nullptr, &error);
      close(fd);
      return std::to_string(status) + "|" + error;
    });
    ASSERT_TRUE(run.ended) << "the tool was not stopped";
    EXPECT_EQ(run.value, std::to_string(c.status) + "|" + c.error);
    EXPECT_EQ(g_file_test(out.c_str(), G_FILE_TEST_EXISTS), !c.out.empty());
    EXPECT_EQ(read_file(out), c.out);
  }
}

}  // namespace
