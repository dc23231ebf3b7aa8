// Search paths walked file by file, search_in_path and xstrsep; the personal
// and data directories.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <glib/gstdio.h>

#include "base/datafiles.h"
#include "base/errors.h"
#include "tests/base/config_test_util.h"

namespace {
// The time is stored during the callback because datafiles_current_mtime() reads 0 once the walk
// is over.
struct Seen {
  std::string name;
  time_t mtime;
};
std::vector<Seen> seen;
void record(const char* name) { seen.push_back({name, datafiles_current_mtime()}); }

class Datafiles : public ConfigTest {
 protected:
  void SetUp() override {
    ConfigTest::SetUp();
    seen.clear();
  }
  void make(const std::string& path, mode_t mode = 0644) {
    ASSERT_TRUE(write_file(path, "x"));
    // Sets the exact mode, whatever the umask left on the new file.
    chmod(path.c_str(), mode);
  }
  std::vector<std::string> names() {
    std::vector<std::string> out;
    for (auto& s : seen) out.push_back(s.name);
    return out;
  }
};
}  // namespace

TEST_F(Datafiles, WalksEveryDirectoryInPathOrder) {
  // Makes "~" in the path below resolve to the test directory, and must stay alive until the walk
  // is done.
  ScopedEnv home("HOME", dir_.path().c_str());
  std::string second = dir_.file("second");
  g_mkdir(dir_.file("brushes").c_str(), 0700);
  g_mkdir(second.c_str(), 0700);
  g_mkdir((second + "/sub").c_str(), 0700);
  make(dir_.file("brushes/a.gbr"));
  make(second + "/.hidden");
  make(second + "/sub/deep");
  // Four entries: a home-relative one, an empty one, a missing one and one with a trailing slash.
  // The empty and missing entries are passed over without a message. The subdirectory is neither
  // reported nor entered, so sub/deep stays out and two files remain.
  std::string path = "~/brushes;;" + dir_.file("missing") + ";" + second + "/";
  datafiles_read_directories(path.c_str(), record, 0);
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].name, dir_.file("brushes/a.gbr"));
  EXPECT_EQ(seen[1].name, second + "/.hidden");  // no second "/", hidden names included
  struct stat st;
  stat(seen[0].name.c_str(), &st);
  EXPECT_EQ(seen[0].mtime, st.st_mtime);
  EXPECT_EQ(datafiles_current_mtime(), 0);
  EXPECT_EQ(datafiles_current_atime(), 0);
  EXPECT_EQ(datafiles_current_ctime(), 0);
  EXPECT_EQ(log_.count(G_LOG_LEVEL_MESSAGE), 0);
  // A null path makes no callback, so the count stays at 2.
  datafiles_read_directories(nullptr, record, 0);
  EXPECT_EQ(seen.size(), 2u);
}

TEST_F(Datafiles, ExecutablesOnly) {
  make(dir_.file("prog"), 0755);
  make(dir_.file("data"), 0644);
  // In 0654 the owner has read and write (6) and only the group has execute (5). Group execute
  // alone must not count, so prog is the single match.
  make(dir_.file("group-only"), 0654);
  datafiles_read_directories(dir_.path().c_str(), record, DATAFILES_EXECUTABLES);
  EXPECT_EQ(names(), std::vector<std::string>{dir_.file("prog")});
  seen.clear();
  datafiles_read_directories(dir_.path().c_str(), record, 0);
  EXPECT_EQ(seen.size(), 3u);
}

// The directory exists but cannot be opened: no descriptor is left to open
// it with (a limit root is held to as well).
TEST_F(Datafiles, AnUnreadableDirectoryGivesOneMessage) {
  std::string closed = dir_.file("closed");
  g_mkdir(closed.c_str(), 0700);
  make(closed + "/f");
  // The lowered limit would cripple the rest of the test run, so it is confined to a child. The
  // child's seen and log_ are its own copies, which is why the verdict travels back as an exit
  // status.
  pid_t pid = fork();
  if (pid == 0) {
    // dup returns the lowest free descriptor. With 0 to 2 in use it gives 3; after the close and a
    // limit of 3, opening the directory would need descriptor 3, which is no longer allowed.
    int lowest = dup(0);  // every descriptor below it is in use
    close(lowest);
    struct rlimit limit = {rlim_t(lowest), rlim_t(lowest)};
    setrlimit(RLIMIT_NOFILE, &limit);
    datafiles_read_directories(closed.c_str(), record, 0);
    auto messages = log_.texts(G_LOG_LEVEL_MESSAGE);
    bool ok = seen.empty() && messages.size() == 1 &&
              messages[0] == "error reading datafiles directory \"" + closed + "/\"";
    // Leaves without running exit handlers or flushing stdio buffers inherited from the test
    // runner.
    _exit(ok ? 0 : 1);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  // WEXITSTATUS means something only after a normal exit, so WIFEXITED is tested first.
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

TEST_F(Datafiles, SearchInPath) {
  std::string a = dir_.file("a"), b = dir_.file("b");
  g_mkdir(a.c_str(), 0700);
  g_mkdir(b.c_str(), 0700);
  make(b + "/prog");
  g_mkdir((a + "/prog-dir").c_str(), 0700);
  std::string path = a + ";;" + b + "/";
  const char* found = search_in_path(path.c_str(), "prog");
  // Stops here on null, since building a std::string from it below would be undefined.
  ASSERT_NE(found, nullptr);
  EXPECT_EQ(std::string(found), b + "/prog");
  EXPECT_EQ(search_in_path(path.c_str(), "prog-dir"), nullptr);  // not a regular file
  EXPECT_EQ(search_in_path(path.c_str(), "none"), nullptr);
}

TEST_F(Datafiles, Xstrsep) {
  char text[] = "a;;b";
  char* position = text;
  // Adjacent separators yield an empty field. Taking the last field sets position to null, and a
  // call with a null position returns null, which lets a loop end.
  EXPECT_STREQ(xstrsep(&position, ";"), "a");
  EXPECT_STREQ(xstrsep(&position, ";"), "");
  EXPECT_STREQ(xstrsep(&position, ";"), "b");
  EXPECT_EQ(position, nullptr);
  EXPECT_EQ(xstrsep(&position, ";"), nullptr);
  char fields[] = "x y,z";
  position = fields;
  // Each character of the set separates on its own; " ," is not one two-character separator.
  EXPECT_STREQ(xstrsep(&position, " ,"), "x");
  EXPECT_STREQ(xstrsep(&position, " ,"), "y");
  EXPECT_STREQ(xstrsep(&position, " ,"), "z");
}

// ---- directories

namespace {
class Directories : public ConfigTest {};
}

TEST_F(Directories, PersonalDirectoryFromTheEnvironment) {
  struct Case {
    const char* kesp_directory;
    const char* home;
    const char* expected;
  } cases[] = {
      {"/abs/dir", "/home/u", "/abs/dir"},
      {"mydir", "/home/u", "/home/u/mydir"},
      {nullptr, "/home/u", "/home/u/.kesp-1.1"},
      // Empty is unset, not the home directory itself.
      {"", "/home/u", "/home/u/.kesp-1.1"},
  };
  // An absolute KESP_DIRECTORY is used as it stands, while a relative one is joined to HOME, so
  // "mydir" becomes "/home/u/mydir".
  for (const Case& c : cases) {
    ScopedEnv e("KESP_DIRECTORY", c.kesp_directory);
    ScopedEnv h("HOME", c.home);
    // Needed after the variables change: the directory is cached, and the second row would
    // otherwise still see "/abs/dir".
    kesp_dirs_forget();
    EXPECT_STREQ(kesp_directory(), c.expected);
    // Compares pointers, not text, so both calls must return the same stored string.
    EXPECT_EQ(kesp_directory(), kesp_directory());  // cached
    EXPECT_EQ(std::string(kesp_gtkrc_path()), std::string(c.expected) + "/gtkrc");
    char* a = kesp_personal_file("sessionrc");
    char* b = kesp_personal_file("sessionrc");
    EXPECT_EQ(std::string(a), std::string(c.expected) + "/sessionrc");
    // Each call hands out a separate buffer that the caller frees with g_free.
    EXPECT_NE(a, b);
    g_free(a);
    g_free(b);
  }
}

TEST_F(Directories, DataDirectory) {
  {
    ScopedEnv d("KESP_DATADIR", "/opt/kesp-data");
    kesp_dirs_forget();
    EXPECT_STREQ(kesp_data_directory(), "/opt/kesp-data");
  }
  {
    // With the variable unset a default is used, and only its being absolute is checked.
    ScopedEnv d("KESP_DATADIR", nullptr);
    kesp_dirs_forget();
    EXPECT_TRUE(g_path_is_absolute(kesp_data_directory()));
  }
  // setenv happens in the child, so the parent's environment is unchanged. The cache is dropped
  // after it, or the directory found just above could be returned without the variable being
  // looked at.
  EXPECT_EXIT(
      {
        kesp_errors_install_handlers();
        setenv("KESP_DATADIR", "relative/data", 1);
        kesp_dirs_forget();
        kesp_data_directory();
      },
      ::testing::ExitedWithCode(1), "KESP_DATADIR environment variable should be an absolute path.");
}
