// The "ideas" file and the drop texts, headless: real files in a private
// directory.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "base/file_read.h"
#include "dialogs/idea_file.h"
#include "tests/support/kesp_test.h"
#include "tests/support/special_files.h"

namespace {

using Names = std::vector<std::string>;

// What one parse leaves behind, bundled so that a table row can compare the status, the geometry
// and the names after the stream is closed.
struct Read {
  IdeaFileRead result;
  IdeaGeometry geometry;
  Names names;
};

// Parses bytes held in memory through the stream entry point, so the table needs no files. The
// cast is harmless because the stream is opened for reading. Read r{} starts with zeroed geometry,
// which the cut-geometry row relies on.
Read read_bytes(const std::string& bytes) {
  Read r{};
  FILE* fp = fmemopen(const_cast<char*>(bytes.data()), bytes.size(), "rb");
  // fmemopen may refuse a size of zero, so the empty file is played by /dev/null, which ends at
  // once.
  if (bytes.empty()) fp = fopen("/dev/null", "rb");
  r.result = ideas_read_stream(fp, &r.geometry, &r.names);
  fclose(fp);
  return r;
}

TEST(IdeaFile, NamesSurviveAWriteAndARead) {
  TempDir dir;
  const std::string path = dir.file("ideas");
  // The negative x checks that the sign survives the text form.
  const IdeaGeometry g{-5, 40, 300, 200};
  // Blank runs, line breaks and a name of nothing but blanks: the length
  // tells where each ends, and only the writer's one blank is skipped.
  const Names names = {"/a/plain.tvd", "/a/with blanks in it.tvd", "   ", " leading blank",
                       "line\nbreak", "trailing blank ", "tab\there", "5 digits first"};
  // An ASSERT, since the reads below mean nothing without the file.
  ASSERT_EQ(ideas_write_file(path.c_str(), g, names), 0);
  IdeaGeometry back{};
  Names read;
  // Seeded with a stale entry: the exact comparison below holds only if the reader empties the set
  // before filling it.
  std::unordered_set<std::string> listed = {"left from before"};
  EXPECT_EQ(ideas_read_file(path.c_str(), &back, &read, &listed), IdeaFileRead::complete);
  EXPECT_EQ(back, g);
  EXPECT_EQ(read, names);
  EXPECT_EQ(listed, std::unordered_set<std::string>(names.begin(), names.end()));
  // A second round changes nothing.
  EXPECT_EQ(ideas_format(back, read), read_file(path));
}

// The bytes are four integers, then for each name a length, one skipped byte if it is a blank, and
// that many bytes. In "3    " the first blank is skipped and the other three are the name. Input
// that simply ends counts as complete and drops the unfinished item; a malformed number gives
// partial and keeps the names before it.
TEST(IdeaFile, ReaderTable) {
  struct Case {
    const char* what;
    std::string bytes;
    // Separates an early end from damage: "1 a" followed by a bare "1" is complete, followed by
    // "-1 b" it is partial, and both keep "a".
    IdeaFileRead result;
    Names names;
  } cases[] = {
      {"empty file", "", IdeaFileRead::complete, {}},
      {"geometry only", "1 2 3 4\n", IdeaFileRead::complete, {}},
      {"blank name does not eat the next line", "0 0 0 0\n3    \n5 after\n",
       IdeaFileRead::complete, {"   ", "after"}},
      {"duplicates listed once, where first seen", "0 0 0 0\n1 a\n1 b\n1 a\n",
       IdeaFileRead::complete, {"a", "b"}},
      {"a name cut by the end is no name", "0 0 0 0\n1 a\n10 abc", IdeaFileRead::complete, {"a"}},
      {"a length cut by the end", "0 0 0 0\n1 a\n1", IdeaFileRead::complete, {"a"}},
      {"the end right after the last name", "0 0 0 0\n1 a\n3 abc", IdeaFileRead::complete,
       {"a", "abc"}},
      {"geometry cut by the end", "10 20 3", IdeaFileRead::complete, {}},
      {"geometry cut after a sign", "10 -", IdeaFileRead::complete, {}},
      {"blanks only", " \n ", IdeaFileRead::complete, {}},
      {"only a blank is skipped after the length", "0 0 0 0\n3\nab\n", IdeaFileRead::complete,
       {"\nab"}},
      {"empty names dropped", "0 0 0 0\n0 \n1 z\n", IdeaFileRead::complete, {"z"}},
      {"negative length stops, earlier kept", "0 0 0 0\n1 a\n-1 b\n1 c\n",
       IdeaFileRead::partial, {"a"}},
      {"not a number stops", "0 0 0 0\n1 a\nx b\n", IdeaFileRead::partial, {"a"}},
      {"length above the cap refused", "0 0 0 0\n1 a\n4097 b\n", IdeaFileRead::partial, {"a"}},
      {"digit overflow refused", "0 0 0 0\n1 a\n99999999999999999999999 b\n",
       IdeaFileRead::partial, {"a"}},
      {"corrupt geometry", "0 0 wide 0\n1 a\n", IdeaFileRead::partial, {}},
      {"geometry overflow", "0 0 4294967296 0\n1 a\n", IdeaFileRead::partial, {}},
  };
  for (const Case& c : cases) {
    const Read r = read_bytes(c.bytes);
    EXPECT_EQ(r.result, c.result) << c.what;
    EXPECT_EQ(r.names, c.names) << c.what;
    // Compared as a string, since two char pointers would compare addresses. The row has read 10
    // and 20 before the end, and neither may show up in the result.
    if (c.what == std::string("geometry cut by the end")) {
      // The extra parentheses keep the macro from splitting its arguments at the commas inside the
      // braces.
      EXPECT_EQ(r.geometry, (IdeaGeometry{0, 0, 0, 0}));
    }
  }
}

// A FIFO, a link to an endless device or a directory in the file's place is
// unreadable at once, with the reason, and never "missing" (which would let
// the index be written over it).
TEST(IdeaFile, SpecialFilesAreUnreadable) {
  TempDir dir;
  for (const SpecialFile& s : special_files()) {
    SCOPED_TRACE(s.what);
    // The kind is part of the name, so the files of different rounds do not collide in the shared
    // directory.
    const std::string path = dir.file(std::string("ideas ") + s.what);
    ASSERT_TRUE(s.make(path));
    // Opening a FIFO with no writer can block, and an endless device never reports its end, so the
    // read runs in a child that can fail to end without hanging the whole test program.
    const ChildRun run = run_in_child([&] {
      IdeaGeometry g{};
      Names names;
      int error = 0;
      const IdeaFileRead r = ideas_read_file(path.c_str(), &g, &names, nullptr, &error);
      // The child's variables are not visible here, so status and error number travel back as one
      // string, such as "2 21", and are compared in that form.
      return std::to_string(int(r)) + " " + std::to_string(error);
    });
    ASSERT_TRUE(run.ended) << "the reader did not end";
    const int error = s.error;
    EXPECT_EQ(run.value, std::to_string(int(IdeaFileRead::unreadable)) + " " + std::to_string(error));
  }
}

TEST(IdeaFile, MissingIsNotUnreadable) {
  TempDir dir;
  IdeaGeometry g{};
  Names names;
  // Nothing has been created at this path yet, so the answer is missing; the same path gives
  // unreadable once a directory stands there.
  EXPECT_EQ(ideas_read_file(dir.file("ideas").c_str(), &g, &names), IdeaFileRead::missing);
  // A directory in the file's place opens but cannot be read.
  ASSERT_EQ(mkdir(dir.file("ideas").c_str(), 0700), 0);
  EXPECT_EQ(ideas_read_file(dir.file("ideas").c_str(), &g, &names), IdeaFileRead::unreadable);
}

TEST(IdeaFile, AFailedWriteLeavesTheOldFile) {
  TempDir dir;
  const std::string path = dir.file("ideas");
  ASSERT_EQ(ideas_write_file(path.c_str(), {1, 2, 3, 4}, {"old"}), 0);
  // Without write permission on the directory no new file can be created in it, while the old file
  // itself stays writable. A writer that truncated the old file in place would therefore succeed
  // here and lose "old".
  ASSERT_EQ(chmod(dir.path().c_str(), 0500), 0);
  const int error = ideas_write_file(path.c_str(), {1, 2, 3, 4}, {"new"});
  // Restored before the checks, so that the directory's entries can be deleted again whatever the
  // checks find.
  chmod(dir.path().c_str(), 0700);
  // Root is not held back by the mode bits, so for root the write may succeed and no error is
  // demanded.
  if (geteuid() != 0) {
    EXPECT_NE(error, 0);
  }
  if (error) {
    EXPECT_EQ(read_file(path), "1 2 3 4\n3 old\n");
  }
  // A missing parent directory fails for root as well, so this failure is checked unconditionally.
  EXPECT_NE(ideas_write_file(dir.file("no/such/dir/ideas").c_str(), {}, {"x"}), 0);
}

// On a 1024 by 768 screen the position is limited to the screen less the window: 5000, 5000 with
// 300 by 200 becomes 1024 - 300 = 724 and 768 - 200 = 568. One bad dimension resets both to 0 but
// leaves the position alone.
TEST(IdeaFile, GeometryIsKeptOnTheScreen) {
  struct Case {
    IdeaGeometry stored, applied;
  } cases[] = {
      {{10, 20, 300, 200}, {10, 20, 300, 200}},
      {{0, 0, 0, 0}, {0, 0, 0, 0}},
      {{-50, -50, 300, 200}, {0, 0, 300, 200}},
      {{5000, 5000, 300, 200}, {724, 568, 300, 200}},
      {{10, 20, 40000, 200}, {10, 20, 0, 0}},  // too wide: the default size
      {{10, 20, -3, 200}, {10, 20, 0, 0}},
      {{10, 20, 1024, 768}, {0, 0, 1024, 768}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(idea_geometry_clamp(c.stored, 1024, 768), c.applied)
        << c.stored.x << " " << c.stored.y << " " << c.stored.width << " " << c.stored.height;
}

// Entries are split at CR LF, and each becomes a file or goes to the refused list as it was
// written. Comments and the empty piece after a final CR LF land in neither list.
TEST(IdeaFile, DroppedUriListTable) {
  struct Case {
    const char* what;
    std::string text;
    Names files, refused;
  } cases[] = {
      {"CR LF lines, a comment, a plain path", "file:///a/b\r\n# note\r\n/c/d",
       {"/a/b", "/c/d"}, {}},
      {"a trailing CR LF gives no empty name", "file:///a/b\r\nfile:///c\r\n", {"/a/b", "/c"}, {}},
      {"percent escapes decoded", "file:///a/with%20blank.tvd\r\n", {"/a/with blank.tvd"}, {}},
      {"this machine by name", "file://localhost/a/b\r\n", {"/a/b"}, {}},
      {"another machine refused", "file://far/a/b\r\n", {}, {"file://far/a/b"}},
      {"not a file address refused", "http://far/a.tvd\r\n", {}, {"http://far/a.tvd"}},
      {"a bare LF does not split", "/a/b\n/c/d", {"/a/b\n/c/d"}, {}},
      {"nothing at all", "", {}, {}},
  };
  for (const Case& c : cases) {
    // Fresh for each row, so refusals from one row cannot leak into the next.
    Names refused;
    EXPECT_EQ(idea_uri_list_files(c.text.data(), c.text.size(), &refused), c.files) << c.what;
    EXPECT_EQ(refused, c.refused) << c.what;
  }
}

}  // namespace
