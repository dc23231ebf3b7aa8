// Swap files: slot layout and the gap list, the file on disk, safe creation,
// failures that must lose no pixels, the open-file limit, the shut-down
// report and the start-up sweep of stale files.
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include "tests/pixel/tile_fixture.h"

namespace {
using Gaps = std::vector<std::pair<long, long>>;

Gaps gaps_of(const SwapFileSpace& s) {
  Gaps g;
  for (const auto& gap : s.gaps) g.push_back({long(gap.start), long(gap.end)});
  return g;
}

std::string pread_string(const std::string& path, off_t offset, size_t n) {
  std::string out(n, '\0');
  int fd = open(path.c_str(), O_RDONLY);
  ssize_t got = fd >= 0 ? pread(fd, out.data(), n, offset) : -1;
  if (fd >= 0) close(fd);
  out.resize(got < 0 ? 0 : size_t(got));
  return out;
}

class TileSwapTest : public TileTest {};
}  // namespace

TEST(SwapSpace, GapListTable) {
  const off_t R = 16384, G = SWAP_FILE_GROWTH;
  struct Op {
    char kind;  // 'a' allocate n bytes, expecting offset; 'f' free [offset, offset + n)
    off_t n, offset;
  };
  struct Case {
    const char* name;
    std::vector<Op> ops;
    Gaps gaps;
    long end;
  } cases[] = {
      {"first tile", {{'a', R, 0}}, {{R, G}}, G},
      {"freed again: truncated to nothing", {{'a', R, 0}, {'f', R, 0}}, {}, 0},
      {"first fit reuses a freed slot",
       {{'a', R, 0}, {'a', R, R}, {'a', R, 2 * R}, {'f', R, R}, {'a', R, R}},
       {},
       3 * R},
      {"slot between two gaps joins them",
       {{'a', R, 0}, {'a', R, R}, {'a', R, 2 * R}, {'a', R, 3 * R}, {'a', R, 4 * R},
        {'f', R, R}, {'f', R, 3 * R}, {'f', R, 2 * R}},
       {{R, 4 * R}},
       5 * R},
      {"freeing the last slot truncates at the last gap",
       {{'a', R, 0}, {'a', R, R}, {'a', R, 2 * R}, {'f', R, 0}, {'f', R, 2 * R}},
       {{0, R}},
       2 * R},
      {"freeing before every gap inserts a new first gap",
       {{'a', R, 0}, {'a', R, R}, {'a', R, 2 * R}, {'f', R, 0}},
       {{0, R}},
       3 * R},
      {"RGB slots leave an odd gap at the step's end",
       [] {
         std::vector<Op> ops;
         for (int i = 0; i < 21; i++) ops.push_back({'a', 12288, off_t(i) * 12288});
         ops.push_back({'a', 12288, G});
         return ops;
       }(),
       {{21 * 12288, G}, {G + 12288, 2 * G}},
       2 * G},
      {"a small slot fits the odd gap",
       [] {
         std::vector<Op> ops;
         for (int i = 0; i < 21; i++) ops.push_back({'a', 12288, off_t(i) * 12288});
         ops.push_back({'a', 4096, 21 * 12288});
         return ops;
       }(),
       {},
       G},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SwapFileSpace space;
    for (const Op& op : c.ops) {
      if (op.kind == 'a')
        EXPECT_EQ(tile_swap_find_offset(&space, op.n), op.offset);
      else
        tile_swap_free_space(&space, -1, op.offset, op.offset + op.n);
    }
    EXPECT_EQ(gaps_of(space), c.gaps);
    EXPECT_EQ(space.file_end, c.end);
  }
}

TEST_F(TileSwapTest, TheFileHoldsRawTilesInTheirSlots) {
  start();
  TileManager* tm = tile_manager_new(70, 3, 3);  // tiles 64 × 3 and 6 × 3
  fill_tile(tm, 0, 0x11);
  fill_tile(tm, 1, 0x22);
  EXPECT_FALSE(file_exists(swap_name_));  // created on first use
  ASSERT_TRUE(tile_cache_evict_one());    // tile 0, the oldest
  ASSERT_TRUE(tile_cache_evict_one());
  struct stat st;
  ASSERT_EQ(stat(swap_name_.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0600u);
  EXPECT_EQ(tm->tiles[0]->swap_offset, 0);
  EXPECT_EQ(tm->tiles[1]->swap_offset, 12288);
  EXPECT_EQ(st.st_size, 12288 + 6 * 3 * 3);
  EXPECT_EQ(pread_string(swap_name_, 0, 64 * 3 * 3), std::string(64 * 3 * 3, '\x11'));
  EXPECT_EQ(pread_string(swap_name_, 12288, 100), std::string(54, '\x22'));
  SwapFileSpace* space = tile_swap_get_space(swap_num_);
  ASSERT_NE(space, nullptr);
  EXPECT_EQ(gaps_of(*space), (Gaps{{24576, 262144}}));

  // Swapping in keeps the slot; swapping out again writes to it.
  Tile* t = tile_manager_get(tm, 0, true, true);
  EXPECT_EQ(t->swap_offset, 0);
  EXPECT_EQ(t->data[0], 0x11);
  memset(t->data, 0x33, tile_size(t));
  tile_release(t, true);
  ASSERT_TRUE(tile_cache_evict_one());
  EXPECT_EQ(tm->tiles[0]->swap_offset, 0);
  EXPECT_EQ(pread_string(swap_name_, 0, 4), std::string(4, '\x33'));
  EXPECT_TRUE(tile_holds(tm, 1, 0x22));

  tile_manager_destroy(tm);
  EXPECT_EQ(file_size(swap_name_), 0);
  EXPECT_EQ(space->file_end, 0);
  EXPECT_TRUE(space->gaps.empty());
  tile_swap_exit();
  EXPECT_FALSE(file_exists(swap_name_));
  EXPECT_EQ(log_.count(G_LOG_LEVEL_WARNING) + log_.count(G_LOG_LEVEL_MESSAGE), 0);
}

TEST_F(TileSwapTest, APlantedSymbolicLinkIsNotFollowed) {
  start(65536);
  std::string victim = dir_.file("victim");
  ASSERT_TRUE(write_file(victim, "precious"));
  ASSERT_EQ(symlink(victim.c_str(), swap_name_.c_str()), 0);
  TileManager* tm = tile_manager_new(8 * 64, 64, 4);
  for (int n = 0; n < 8; n++) fill_tile(tm, n, guchar(n + 1));
  EXPECT_EQ(log_.texts(G_LOG_LEVEL_MESSAGE),
            std::vector<std::string>{"unable to open swap file...BAD THINGS WILL HAPPEN SOON"});
  for (int n = 0; n < 8; n++) EXPECT_TRUE(tile_holds(tm, n, guchar(n + 1))) << n;
  EXPECT_EQ(read_file(victim), "precious");
  tile_manager_destroy(tm);
  tile_swap_exit();
  EXPECT_EQ(read_file(victim), "precious");
  struct stat st;
  EXPECT_EQ(lstat(swap_name_.c_str(), &st), 0);  // not ours: left alone
  EXPECT_TRUE(S_ISLNK(st.st_mode));
}

TEST_F(TileSwapTest, AReopenRefusesALinkPlantedAfterTheFileWasClosed) {
  start();
  for (int i = 2; i <= 17; i++)
    ASSERT_EQ(tile_swap_add(dir_.file("swap" + std::to_string(i)).c_str(), nullptr, nullptr), i);
  TileManager* tm = tile_manager_new(17 * 64, 64, 1);
  TileManager* gone = tile_manager_new(64, 64, 1);
  fill_tile(tm, 0, 1);
  ASSERT_TRUE(tile_cache_evict_one());  // creates the program's file, tile 0 at offset 0
  fill_tile(gone, 0, 7);
  ASSERT_TRUE(tile_cache_evict_one());  // its only copy is in the file
  {
    // Tile 0 is edited and held while the other files fill the open list, so
    // its only copy is the one in memory.
    TileLock held = tile_manager_lock(tm, 0, true);
    memset(held->data, 0x33, tile_size(held.get()));
    for (int n = 1; n < 17; n++) {
      tm->tiles[n]->swap_num = n + 1;
      fill_tile(tm, n, guchar(n + 1));
    }
    while (tile_cache_evict_one()) {
    }
    ASSERT_EQ(tile_swap_find(1)->fd, -1);  // opened first, closed first
  }
  // Someone moves the file away and plants a link to another file at its name.
  const std::string victim = dir_.file("victim");
  ASSERT_TRUE(write_file(victim, "precious"));
  ASSERT_EQ(rename(swap_name_.c_str(), dir_.file("moved").c_str()), 0);
  ASSERT_EQ(symlink(victim.c_str(), swap_name_.c_str()), 0);

  EXPECT_FALSE(tile_cache_evict_one());  // tile 0's write is refused ...
  EXPECT_FALSE(tile_cache_evict_one());  // ... and refused again, quietly
  tile_cache_idle_write();
  EXPECT_EQ(tile_swap_find(1)->fd, -1);
  EXPECT_EQ(log_.texts(G_LOG_LEVEL_MESSAGE),
            std::vector<std::string>{"unable to open swap file...BAD THINGS WILL HAPPEN SOON"});
  EXPECT_EQ(read_file(victim), "precious");
  EXPECT_TRUE(tile_holds(tm, 0, 0x33));  // kept in memory
  for (int n = 1; n < 17; n++) EXPECT_TRUE(tile_holds(tm, n, guchar(n + 1))) << n;
  // A copy that left with the moved file cannot come back; the tile still
  // gets memory, zeroed.
  EXPECT_TRUE(tile_holds(gone, 0, 0));
  EXPECT_EQ(read_file(victim), "precious");
  tile_manager_destroy(gone);
  tile_manager_destroy(tm);
  testing::internal::CaptureStdout();  // the gap report of the file left behind
  tile_swap_exit();
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(read_file(victim), "precious");
}

TEST_F(TileSwapTest, AnOwnLeftoverFileOfThisNameIsReplaced) {
  start(16384);
  ASSERT_TRUE(write_file(swap_name_, std::string(100000, 'x')));
  chmod(swap_name_.c_str(), 0644);
  TileManager* tm = tile_manager_new(2 * 64, 64, 4);
  fill_tile(tm, 0, 1);
  fill_tile(tm, 1, 2);
  struct stat st;
  ASSERT_EQ(stat(swap_name_.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0600u);
  EXPECT_EQ(st.st_size, 16384);
  EXPECT_TRUE(tile_holds(tm, 0, 1));
  EXPECT_EQ(log_.count(G_LOG_LEVEL_MESSAGE), 0);

  // A second registration of the same name never takes the live file away.
  ASSERT_EQ(tile_swap_add(swap_name_.c_str(), nullptr, nullptr), 2);
  TileManager* other = tile_manager_new(64, 64, 4);
  Tile* t = tile_manager_get(other, 0, false, false);
  t->swap_num = 2;
  fill_tile(other, 0, 5);
  EXPECT_FALSE(tile_cache_evict_one());
  EXPECT_EQ(log_.texts(G_LOG_LEVEL_MESSAGE),
            std::vector<std::string>{"unable to open swap file...BAD THINGS WILL HAPPEN SOON"});
  EXPECT_TRUE(tile_holds(other, 0, 5));
  EXPECT_TRUE(tile_holds(tm, 0, 1));
  EXPECT_TRUE(tile_holds(tm, 1, 2));
  tile_manager_destroy(other);
  tile_manager_destroy(tm);
}

TEST_F(TileSwapTest, ALeftoverThatIsNotAPlainFileOfOursIsLeftAlone) {
  struct Case {
    const char* what;
    bool superuser_only;  // making a file of another user needs the superuser
  } cases[] = {{"hard link", false}, {"directory", false}, {"other owner", true}};
  for (const Case& c : cases) {
    if (c.superuser_only && geteuid() != 0) continue;
    SCOPED_TRACE(c.what);
    log_.clear();
    start(16384);
    const std::string victim = dir_.file("victim");
    ASSERT_TRUE(write_file(victim, "precious"));
    const std::string what = c.what;
    if (what == "hard link") {
      ASSERT_EQ(link(victim.c_str(), swap_name_.c_str()), 0);
    } else if (what == "directory") {
      ASSERT_EQ(mkdir(swap_name_.c_str(), 0700), 0);
    } else {
      ASSERT_TRUE(write_file(swap_name_, "precious"));
      ASSERT_EQ(chown(swap_name_.c_str(), 65534, 65534), 0);
    }
    struct stat before;
    ASSERT_EQ(lstat(swap_name_.c_str(), &before), 0);
    TileManager* tm = tile_manager_new(2 * 64, 64, 4);
    fill_tile(tm, 0, 1);
    fill_tile(tm, 1, 2);  // no room for tile 0 in the file: refused
    EXPECT_EQ(log_.texts(G_LOG_LEVEL_MESSAGE),
              std::vector<std::string>{"unable to open swap file...BAD THINGS WILL HAPPEN SOON"});
    EXPECT_TRUE(tile_holds(tm, 0, 1));
    EXPECT_TRUE(tile_holds(tm, 1, 2));
    tile_manager_destroy(tm);
    tile_swap_exit();
    struct stat after;
    ASSERT_EQ(lstat(swap_name_.c_str(), &after), 0);  // still there, the same file
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(read_file(victim), "precious");
    if (what == "directory")
      rmdir(swap_name_.c_str());
    else
      unlink(swap_name_.c_str());
    unlink(victim.c_str());
  }
}

TEST_F(TileSwapTest, AnUnwritableDirectoryLosesNoPixels) {
  // A directory below a regular file cannot exist, for the superuser either.
  ASSERT_TRUE(write_file(dir_.file("plain"), "x"));
  const std::vector<std::string> dirs = {dir_.file("missing"), dir_.file("plain/below")};
  for (const std::string& d : dirs) {
    SCOPED_TRACE(d);
    log_.clear();
    g_free(swap_path);
    swap_path = g_strdup(d.c_str());
    start(65536);
    TileManager* tm = tile_manager_new(10 * 64, 64, 4);
    for (int n = 0; n < 10; n++) fill_tile(tm, n, guchar(n + 7));
    for (int n = 0; n < 10; n++) EXPECT_TRUE(tile_holds(tm, n, guchar(n + 7)));
    EXPECT_EQ(log_.count(G_LOG_LEVEL_MESSAGE), 1);
    EXPECT_TRUE(log_.contains(G_LOG_LEVEL_MESSAGE, "unable to open swap file"));
    EXPECT_EQ(log_.count(G_LOG_LEVEL_WARNING), 1);  // the cache's "no room", once
    // The program keeps working: more tiles, more edits.
    fill_tile(tm, 3, 99);
    EXPECT_TRUE(tile_holds(tm, 3, 99));
    tile_manager_destroy(tm);
    tile_swap_exit();
  }
}

TEST_F(TileSwapTest, AFullDiskLosesNoPixels) {
  start(65536);
  // A file-size limit makes writes past 40000 bytes fail as on a full disk.
  struct rlimit old_limit;
  getrlimit(RLIMIT_FSIZE, &old_limit);
  struct rlimit small = old_limit;
  small.rlim_cur = 40000;
  auto old_handler = signal(SIGXFSZ, SIG_IGN);
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  TileManager* tm = tile_manager_new(10 * 64, 64, 4);
  for (int n = 0; n < 10; n++) fill_tile(tm, n, guchar(n + 50));
  for (int n = 0; n < 10; n++) EXPECT_TRUE(tile_holds(tm, n, guchar(n + 50))) << n;
  setrlimit(RLIMIT_FSIZE, &old_limit);
  signal(SIGXFSZ, old_handler);
  auto messages = log_.texts(G_LOG_LEVEL_MESSAGE);
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_TRUE(g_str_has_prefix(messages[0].c_str(), "unable to write tile data to disk: "))
      << messages[0];
  // With room again the tiles go to disk and read back.
  for (int n = 0; n < 10; n++) fill_tile(tm, n, guchar(n + 60));
  EXPECT_LE(tile_cache_current_size(), 65536u);
  EXPECT_GT(file_size(swap_name_), 40000);
  for (int n = 0; n < 10; n++) EXPECT_TRUE(tile_holds(tm, n, guchar(n + 60))) << n;
  tile_manager_destroy(tm);
  EXPECT_EQ(file_size(swap_name_), 0);
}

TEST_F(TileSwapTest, AnUnreadableCopyGivesZeroedMemoryAndOneMessage) {
  start();
  TileManager* tm = tile_manager_new(2 * 64, 64, 4);
  fill_tile(tm, 0, 9);
  fill_tile(tm, 1, 9);
  ASSERT_TRUE(tile_cache_evict_one());
  ASSERT_TRUE(tile_cache_evict_one());
  ASSERT_EQ(truncate(swap_name_.c_str(), 0), 0);
  EXPECT_TRUE(tile_holds(tm, 0, 0));
  EXPECT_TRUE(tile_holds(tm, 1, 0));
  auto messages = log_.texts(G_LOG_LEVEL_MESSAGE);
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0], "unable to read tile data from disk: 0/0 ( 16384 ) bytes read");
  EXPECT_TRUE(tile_is_valid(tm->tiles[0]));
  tile_manager_destroy(tm);
}

TEST_F(TileSwapTest, SeventeenFilesKeepSixteenOpen) {
  start();
  for (int i = 2; i <= 17; i++)
    ASSERT_EQ(tile_swap_add(dir_.file("swap" + std::to_string(i)).c_str(), nullptr, nullptr), i);
  TileManager* tm = tile_manager_new(17 * 64, 64, 1);
  for (int n = 0; n < 17; n++) {
    fill_tile(tm, n, guchar(n + 1));
    tm->tiles[n]->swap_num = n + 1;
  }
  while (tile_cache_evict_one()) {
  }
  EXPECT_EQ(tile_swap_open_count(), 16);
  EXPECT_EQ(tile_swap_find(1)->fd, -1);  // opened first, closed first
  EXPECT_GE(tile_swap_find(17)->fd, 0);
  EXPECT_TRUE(tile_holds(tm, 0, 1));  // reopened transparently
  EXPECT_GE(tile_swap_find(1)->fd, 0);
  EXPECT_EQ(tile_swap_find(2)->fd, -1);
  EXPECT_EQ(tile_swap_open_count(), 16);
  for (int n = 1; n < 17; n++) EXPECT_TRUE(tile_holds(tm, n, guchar(n + 1)));
  tile_manager_destroy(tm);
  tile_swap_exit();
  for (int i = 2; i <= 17; i++) EXPECT_FALSE(file_exists(dir_.file("swap" + std::to_string(i))));
  EXPECT_EQ(log_.count(G_LOG_LEVEL_WARNING) + log_.count(G_LOG_LEVEL_MESSAGE), 0);
}

TEST_F(TileSwapTest, ShutDownReport) {
  start();
  ASSERT_EQ(tile_swap_add(dir_.file("second").c_str(), nullptr, nullptr), 2);
  TileManager* tm = tile_manager_new(2 * 64, 64, 4);
  fill_tile(tm, 0, 1);
  fill_tile(tm, 1, 2);
  ASSERT_TRUE(tile_cache_evict_one());  // tile 0 to the file: not empty at exit
  Tile* held = tile_manager_get(tm, 1, true, false);
  testing::internal::CaptureStdout();
  tile_swap_exit();
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(log_.texts(G_LOG_LEVEL_WARNING),
            (std::vector<std::string>{"tile ref count balance: 1\n",
                                      "swap file not empty: \"" + swap_name_ + "\"\n",
                                      "tile ref count balance: 1\n"}));
  EXPECT_EQ(out, "   16384 - 262144\n");
  EXPECT_FALSE(file_exists(swap_name_));  // deleted even when not empty
  EXPECT_EQ(tile_swap_find(1), nullptr);
  tile_release(held, false);
  log_.clear();
  tile_manager_destroy(tm);  // tile 0's swap space belonged to the file now gone
  EXPECT_EQ(log_.texts(G_LOG_LEVEL_WARNING),
            std::vector<std::string>{"could not find swap file for tile"});
  // A new registration starts numbering again.
  EXPECT_EQ(tile_swap_add(dir_.file("again").c_str(), nullptr, nullptr), 1);
}

TEST_F(TileSwapTest, CommandsTheDefaultProcedureOnlyAcknowledges) {
  start();
  TileManager* tm = tile_manager_new(64, 64, 2);
  fill_tile(tm, 0, 4);
  tile_swap_command(tm->tiles[0], SWAP_IN_ASYNC);
  tile_swap_command(tm->tiles[0], SWAP_COMPRESS);
  EXPECT_EQ(log_.texts(G_LOG_LEVEL_WARNING),
            std::vector<std::string>{"tile_swap_default: SWAP_COMPRESS: UNFINISHED"});
  EXPECT_TRUE(tile_holds(tm, 0, 4));
  tile_manager_destroy(tm);
}

TEST_F(TileSwapTest, StartUpRegistersTheProgramsFile) {
  int num = tile_swap_setup();
  EXPECT_EQ(num, 1);
  EXPECT_EQ(std::string(tile_swap_find(1)->filename),
            dir_.path() + "/kespswap." + std::to_string(getpid()));
  tile_swap_exit();
  g_free(swap_path);
  swap_path = nullptr;
  num = tile_swap_setup();
  EXPECT_STREQ(swap_path, g_get_tmp_dir());
  EXPECT_EQ(std::string(tile_swap_find(num)->filename),
            std::string(g_get_tmp_dir()) + "/kespswap." + std::to_string(getpid()));
}

TEST_F(TileSwapTest, StaleSweepDeletesOnlyFilesOfVanishedProcesses) {
  pid_t child = fork();
  if (child == 0) _exit(0);
  ASSERT_GT(child, 0);
  waitpid(child, nullptr, 0);
  ASSERT_EQ(kill(child, 0), -1);
  auto name = [&](const std::string& n) { return dir_.file(n); };
  std::string dead = name("kespswap." + std::to_string(child));
  std::string own = name("kespswap." + std::to_string(getpid()));
  std::string parent = name("kespswap." + std::to_string(getppid()));
  // Process 1 lives (for a normal user its probe fails with EPERM); a number
  // that wraps to the dead child's in 32 bits is no process number at all.
  std::vector<std::string> kept = {own, parent, name("kespswap.1"), name("kespswap.abc"),
                                   name("kespswap."), name("kespswap.0"), name("kespswap.12x"),
                                   name("other." + std::to_string(child)),
                                   name("kespswap." + std::to_string((1ull << 32) + child)),
                                   name("kespswap.99999999999999999999")};
  for (const auto& f : kept) ASSERT_TRUE(write_file(f, "x")) << f;
  ASSERT_TRUE(write_file(dead, "x"));
  std::string foreign;
  if (geteuid() == 0) {  // a dead process's file of another user stays
    long number = long(child) * 10;
    foreign = name("kespswap." + std::to_string(number));
    // Only counts when that number is no process either.
    if (kill(pid_t(number), 0) == -1 && errno == ESRCH) {
      ASSERT_TRUE(write_file(foreign, "x"));
      ASSERT_EQ(chown(foreign.c_str(), 65534, 65534), 0);
      kept.push_back(foreign);
    }
  }
  swap_files_remove_stale();
  EXPECT_FALSE(file_exists(dead));
  for (const auto& f : kept) EXPECT_TRUE(file_exists(f)) << f;
  // A swap path that cannot be listed is skipped quietly.
  g_free(swap_path);
  swap_path = g_strdup(name("nowhere").c_str());
  swap_files_remove_stale();
}
