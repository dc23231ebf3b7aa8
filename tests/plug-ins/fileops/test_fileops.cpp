// Files written whole through the common writer, working directories, and
// tools run from an argument vector with their directory, redirections and
// bounds.
#include <errno.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>

#include "base/file_write.h"
#include "plug-ins/fileops/fileops.h"
#include "tests/support/kesp_test.h"
#include "tests/support/special_files.h"
#include "tests/support/write_targets.h"

namespace {

TEST(FileOps, WriteWholeReplacesOnlyAfterEverySuccess) {
  TempDir dir;
  const std::string path = dir.file("f");
  ASSERT_TRUE(write_file(path, "old"));
  std::string message;
  EXPECT_EQ(fileops::write_whole(path, [](FILE* f) { return fputs("half", f) >= 0 && false; }, &message), EIO);
  EXPECT_EQ(read_file(path), "old");
  EXPECT_EQ(message, "cannot write \"" + path + "\": " + strerror(EIO));
  EXPECT_EQ(fileops::write_whole(path, [](FILE* f) { return fputs("new", f) >= 0; }, &message), 0) << message;
  EXPECT_EQ(read_file(path), "new");
  EXPECT_EQ(fileops::write_whole(dir.file("no/such/dir"), [](FILE*) { return true; }, &message), ENOENT);
  EXPECT_EQ(message, "cannot write \"" + dir.file("no/such/dir") + "\": " + strerror(ENOENT));
  // A disk that fills up under the stream (a file-size limit, which root is
  // held to as well): the writer's own error, the old file kept.
  pid_t child = fork();
  if (child == 0) {
    signal(SIGXFSZ, SIG_IGN);
    struct rlimit limit = {8, 8};
    setrlimit(RLIMIT_FSIZE, &limit);
    const int error = fileops::write_whole(
        path, [](FILE* f) { return fputs(std::string(100000, 'x').c_str(), f) >= 0; }, nullptr);
    _exit(error == EFBIG ? 0 : 1);
  }
  int status = 0;
  waitpid(child, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_EQ(read_file(path), "new");
  EXPECT_EQ(dir_entries(dir.path()), std::vector<std::string>{"f"});

  // A copy of a file the plug-in made, and of one that is not there.
  ASSERT_TRUE(write_file(dir.file("built"), std::string(200000, 'a')));
  EXPECT_EQ(fileops::write_copy(dir.file("built"), path, &message), 0) << message;
  EXPECT_EQ(read_file(path), std::string(200000, 'a'));
  EXPECT_EQ(fileops::write_copy(dir.file("gone"), path, &message), ENOENT);
  EXPECT_NE(message.find(dir.file("gone")), std::string::npos) << message;
  EXPECT_EQ(read_file(path), std::string(200000, 'a'));
}

// The plug-ins' writer keeps the common writer's rules: its table of
// targets, for a writer that prints, for a copy of a built file, and for
// the check a save makes before it starts.
TEST(FileOps, WritesFollowTheCommonWritersTableOfTargets) {
  struct Variant {
    const char* what;
    std::function<int(const std::string&, const std::string&)> write;  // (built file, target)
  } variants[] = {
      {"print", [](const std::string&, const std::string& p) {
         return fileops::write_whole(p, [](FILE* f) { return fputs("new", f) >= 0; }, nullptr);
       }},
      {"copy", [](const std::string& built, const std::string& p) {
         return fileops::write_copy(built, p, nullptr);
       }},
      {"check", [](const std::string&, const std::string& p) {
         const int error = fileops::check_target(p, nullptr);
         return error ? error : write_file(p, "new") ? 0 : EIO;
       }},
  };
  for (const Variant& v : variants) {
    SCOPED_TRACE(v.what);
    TempDir dir;
    const std::string built = dir.file("built");
    ASSERT_TRUE(write_file(built, "new"));
    ASSERT_EQ(chmod(built.c_str(), 0644), 0);
    write_targets::check(dir.path(), [&](const std::string& p) { return v.write(built, p); },
                         [](const std::string& contents) { return contents == "new"; });
  }
  // One message for every refusal.
  TempDir dir;
  ASSERT_EQ(mkfifo(dir.file("fifo").c_str(), 0600), 0);
  std::string message;
  EXPECT_EQ(fileops::check_target(dir.file("fifo"), &message), EPERM);
  EXPECT_EQ(message, "cannot write \"" + dir.file("fifo") + "\": " + strerror(EPERM));
  EXPECT_EQ(fileops::write_whole(dir.file("fifo"), [](FILE*) { return true; }, &message), EPERM);
  EXPECT_EQ(message, "cannot write \"" + dir.file("fifo") + "\": " + strerror(EPERM));
}

// A working directory stands beside the file and is named after it.
TEST(FileOps, WorkDirectoriesStandBesideTheirFile) {
  TempDir dir;
  std::string message;
  const std::string work = fileops::make_work_dir(dir.file("a.qlt"), &message);
  ASSERT_FALSE(work.empty()) << message;
  EXPECT_EQ(fileops::dir_name(work), dir.path());
  EXPECT_EQ(fileops::base_name(work).rfind(".a.qlt.kesp-tmp-" + std::to_string(getpid()) + "-", 0), 0u) << work;
  EXPECT_EQ(kesp_file_write_end_work_dir(work, false), 0);
  EXPECT_EQ(fileops::make_work_dir(dir.file("none/a.qlt"), &message), "");
  EXPECT_EQ(message, "beside \"" + dir.file("none/a.qlt") + "\": " + strerror(ENOENT));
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
