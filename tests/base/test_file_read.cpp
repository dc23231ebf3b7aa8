// The regular-file reader: special files refused without waiting, links
// followed, every read bounded (also on a file that grows while it is read
// and on a pipe handed over that never ends).
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "base/file_read.h"
#include "tests/support/kesp_test.h"
#include "tests/support/special_files.h"

namespace {

class FileRead : public KespTest {};

// The three ways in on every kind of name: each ends at once with its error.
TEST_F(FileRead, OnlyRegularFilesAreOpened) {
  ASSERT_TRUE(write_file(dir_.file("plain"), "bytes"));
  ASSERT_EQ(symlink(dir_.file("plain").c_str(), dir_.file("link").c_str()), 0);
  struct Case {
    std::string what, name;
    int error;
  };
  std::vector<Case> cases = {{"a regular file", dir_.file("plain"), 0},
                             {"a link to one", dir_.file("link"), 0},
                             {"a missing name", dir_.file("missing"), ENOENT}};
  for (const SpecialFile& s : special_files()) {
    const std::string name = dir_.file(std::string("special ") + s.what);
    ASSERT_TRUE(s.make(name)) << s.what;
    cases.push_back({s.what, name, s.error});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const ChildRun run = run_in_child([&] {
      int fd = -1;
      const int opened = kesp_file_open_regular(c.name.c_str(), KESP_READ_REGULAR, &fd);
      if (fd >= 0) close(fd);
      std::string text;
      const int read = kesp_file_read_regular(c.name.c_str(), 1 << 20, &text);
      int streamed = 0;
      FILE* f = kesp_file_fopen_regular(c.name.c_str(), 1 << 20, KESP_READ_REGULAR, &streamed);
      std::string from_stream;
      if (f) {
        for (int ch; (ch = getc(f)) != EOF;) from_stream += char(ch);
        fclose(f);
      }
      return std::to_string(opened) + " " + std::to_string(read) + " " + std::to_string(streamed) +
             " " + text + "|" + from_stream;
    });
    ASSERT_TRUE(run.ended) << "a reader did not end";
    const std::string e = std::to_string(c.error);
    const std::string bytes = c.error ? "|" : "bytes|bytes";
    EXPECT_EQ(run.value, e + " " + e + " " + e + " " + bytes);
  }
  EXPECT_STREQ(kesp_file_read_strerror(KESP_READ_NOT_REGULAR), "not a regular file");
  EXPECT_STREQ(kesp_file_read_strerror(EFBIG), "larger than this reader takes");
  EXPECT_STREQ(kesp_file_read_strerror(ENOENT), g_strerror(ENOENT));
}

// A file of exactly the bound is read, one byte more is refused whole; a
// file that grows past the bound while it is streamed ends in an error, not
// in a clean end.
TEST_F(FileRead, ReadsStopAtTheBound) {
  const std::string path = dir_.file("f");
  ASSERT_TRUE(write_file(path, "0123456789"));
  std::string text = "old";
  EXPECT_EQ(kesp_file_read_regular(path.c_str(), 10, &text), 0);
  EXPECT_EQ(text, "0123456789");
  EXPECT_EQ(kesp_file_read_regular(path.c_str(), 9, &text), EFBIG);
  EXPECT_EQ(text, "");
  int error = 0;
  EXPECT_EQ(kesp_file_fopen_regular(path.c_str(), 9, KESP_READ_REGULAR, &error), nullptr);
  EXPECT_EQ(error, EFBIG);

  FILE* f = kesp_file_fopen_regular(path.c_str(), 10, KESP_READ_REGULAR, &error);
  ASSERT_NE(f, nullptr);
  char buf[32];
  EXPECT_EQ(fread(buf, 1, 4, f), 4u);
  // Seeks stay usable inside the bound.
  EXPECT_EQ(fseek(f, 8, SEEK_SET), 0);
  EXPECT_EQ(fread(buf, 1, 2, f), 2u);
  EXPECT_EQ(std::string(buf, 2), "89");
  EXPECT_EQ(fread(buf, 1, 1, f), 0u);
  EXPECT_TRUE(feof(f));
  EXPECT_FALSE(ferror(f));
  clearerr(f);
  // It grows after the open.
  ASSERT_TRUE(write_file(path, "0123456789abc"));
  EXPECT_EQ(fread(buf, 1, sizeof buf, f), 0u);
  EXPECT_TRUE(ferror(f));
  EXPECT_EQ(errno, EFBIG);
  fclose(f);
}

// A pipe is read only when it was handed over by descriptor and the caller
// takes one; one that never ends stops at the bound.
TEST_F(FileRead, HandedOverPipesAreReadUpToTheBound) {
  int p[2];
  ASSERT_EQ(pipe(p), 0);
  const pid_t writer = fork();
  if (writer == 0) {
    close(p[0]);
    signal(SIGPIPE, SIG_DFL);
    const std::string chunk(4096, 'z');
    while (write(p[1], chunk.data(), chunk.size()) > 0) {
    }
    _exit(0);
  }
  close(p[1]);
  const std::string name = "/dev/fd/" + std::to_string(p[0]);
  int error = 0;
  EXPECT_EQ(kesp_file_fopen_regular(name.c_str(), 1 << 20, KESP_READ_REGULAR, &error), nullptr);
  EXPECT_EQ(error, KESP_READ_NOT_REGULAR);
  const ChildRun run = run_in_child([&] {
    int err = 0;
    FILE* f = kesp_file_fopen_regular(name.c_str(), 100000, KESP_READ_HANDED_PIPE, &err);
    if (!f) return "open " + std::to_string(err);
    size_t total = 0;
    char buf[8192];
    for (size_t n; (n = fread(buf, 1, sizeof buf, f)) > 0;) total += n;
    const std::string out = std::to_string(total) + (ferror(f) && errno == EFBIG ? " EFBIG" : " end");
    fclose(f);
    return out;
  });
  EXPECT_TRUE(run.ended);
  EXPECT_EQ(run.value, "100000 EFBIG");
  // Read whole from the descriptor: refused at the bound.
  std::string text;
  EXPECT_EQ(kesp_file_read_fd(p[0], 50000, &text), EFBIG);
  EXPECT_EQ(text, "");
  close(p[0]);
  kill(writer, SIGKILL);
  waitpid(writer, nullptr, 0);
}

}  // namespace
