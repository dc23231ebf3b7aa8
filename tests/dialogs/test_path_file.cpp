// The path text file over real files: writing and reading back, each
// truncation point with its message and the blocks before it kept, and the
// values, types, states and shapes the reader refuses.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "dialogs/path_file.h"
#include "model/kesp_image.h"
#include "tests/pdb/size_limited.h"
#include "tests/support/kesp_test.h"
#include "tests/support/write_targets.h"

namespace {

// Reads a path file from memory. The cast is harmless because the stream is opened for reading
// only, and the text outlives the stream, which is closed before returning. The error pointer is
// handed on as it is, so the caller sets it to null when it wants to see that nothing failed.
std::vector<PathFileBlock> read_text(const std::string& text, const char** error) {
  FILE* f = fmemopen(const_cast<char*>(text.data()), text.size(), "rb");
  auto blocks = path_file_read(f, error);
  fclose(f);
  return blocks;
}

// An open path of 5 points (anchor, two controls, anchor, control) followed by a closed one of 3.
// The last coordinate and the state of the second block have one digit on purpose: a longer number
// cut in the middle would still read as a shorter one, and the truncation test relies on each such
// cut failing.
const char* kTwo =
    "Name: first one\n#POINTS: 5\nCLOSED: 0\nDRAW: 0\nSTATE: 2\n"
    "TYPE: 1 X: 1 Y: 2\nTYPE: 2 X: 3 Y: 4\nTYPE: 2 X: 5.5 Y: -6e1\n"
    "TYPE: 1 X: 7 Y: 8\nTYPE: 2 X: 9 Y: 10\n"
    "\n\n"
    "Name: second\n#POINTS: 3\nCLOSED: 1\nDRAW: 0\nSTATE: 4\n"
    "TYPE: 1 X: 1 Y: 1\nTYPE: 2 X: 2 Y: 2\nTYPE: 2 X: 3 Y: 3\n";

TEST(PathFile, WriteAndReadBack) {
  KespImage* im = kesp_image_new(10, 10, RGB);
  GSList* pts = nullptr;
  // The fractions tell cutting from rounding: 2.9 must become 2 and not 3, and -2.9 must become
  // -2, where rounding down would give -3.
  for (auto [t, x, y] : {std::tuple{1, 2.9, -2.9}, {2, -2.9, 2.9}, {2, 0.5, 0.0}})
    pts = g_slist_append(pts, pathpoint_new(t, x, y));
  // The 1 and the 4 after the points are the closed flag and the state, which have to come back
  // from the file. The name starts and ends with blanks to show that the reader does not trim it.
  Path* p = path_new(im, 1, pts, 1, 4, 1, 0, "  a name with blanks  ");
  TempDir dir;
  const std::string file = dir.file("p.path");
  FILE* f = fopen(file.c_str(), "wb");
  ASSERT_TRUE(path_write_current_to_file(f, p));
  // Buffered output may only reach the file at the close, so a write error can still appear here
  // and the result is checked.
  ASSERT_EQ(fclose(f), 0);
  f = fopen(file.c_str(), "rb");
  const char* error = nullptr;
  auto blocks = path_file_read(f, &error);
  fclose(f);
  EXPECT_EQ(error, nullptr);
  ASSERT_EQ(blocks.size(), 1u);
  EXPECT_EQ(blocks[0].name, "  a name with blanks  ");
  EXPECT_EQ(blocks[0].closed, 1);
  EXPECT_EQ(blocks[0].state, 4);
  ASSERT_EQ(blocks[0].points.size(), 3u);
  // Cut toward zero.
  EXPECT_EQ(blocks[0].points[0].x, 2);
  EXPECT_EQ(blocks[0].points[0].y, -2);
  EXPECT_EQ(blocks[0].points[1].x, -2);
  EXPECT_EQ(blocks[0].points[2].x, 0);
  path_free(p);
  gtk_object_unref(GTK_OBJECT(im));
}

TEST(PathFile, SeveralBlocksWithBlankLinesBetween) {
  const char* error = nullptr;
  auto blocks = read_text(kTwo, &error);
  EXPECT_EQ(error, nullptr);
  ASSERT_EQ(blocks.size(), 2u);
  EXPECT_EQ(blocks[0].name, "first one");
  // The reader keeps fractions and accepts exponents, so -6e1 becomes -60, although the writer
  // itself puts out whole numbers.
  EXPECT_EQ(blocks[0].points[2].x, 5.5);
  EXPECT_EQ(blocks[0].points[2].y, -60);
  EXPECT_EQ(blocks[1].name, "second");
}

TEST(PathFile, EveryTruncationFailsWithItsMessageKeepingEarlierBlocks) {
  const std::string whole = kTwo;
  const size_t second = whole.find("Name: second");
  // The cut starts one byte into the second block. A cut exactly at its start would leave the
  // first block and blank lines, which is a complete file and no truncation.
  for (size_t cut = second + 1; cut < whole.size(); cut++) {
    // Cutting inside the last point line's trailing line end still reads.
    if (cut == whole.size() - 1) continue;
    const char* error = nullptr;
    auto blocks = read_text(whole.substr(0, cut), &error);
    ASSERT_NE(error, nullptr) << "cut at " << cut;
    EXPECT_EQ(blocks.size(), 1u) << "cut at " << cut;
    // "Name: " has 6 bytes, so a rest of 6 or fewer has no name yet, while 7 bytes, "Name: s",
    // already give a name and fail in the header. Once the rest holds "STATE: 4" the header is
    // complete and only points can be missing.
    const std::string at = whole.substr(second, cut - second);
    // Up to the name: the name read fails; up to the state's value: the
    // header read; after it: the point lines.
    const char* want = at.size() <= 6                        ? "Failed to read from %s"
                       : at.find("STATE: 4") == std::string::npos ? "Failed to read path from %s"
                                                                  : "Failed to read path points from %s";
    EXPECT_STREQ(error, want) << "cut at " << cut << ": [" << at << "]";
  }
}

TEST(PathFile, NamesAtTheEdges) {
  const char* error = nullptr;
  // A name without a line end at the end of the file: no block follows.
  EXPECT_TRUE(read_text("Name: lonely", &error).empty());
  EXPECT_STREQ(error, "Failed to read path from %s");
  // A 600-byte name: the rest of it meets the "#POINTS" read.
  std::string longname = "Name: " + std::string(600, 'n') +
                         "\n#POINTS: 2\nCLOSED: 0\nDRAW: 0\nSTATE: 2\n"
                         "TYPE: 1 X: 1 Y: 1\nTYPE: 2 X: 1 Y: 1\n";
  EXPECT_TRUE(read_text(longname, &error).empty());
  EXPECT_STREQ(error, "Failed to read path from %s");
  // Short name lines and an empty file.
  for (const char* text : {"", "Name:\n", "Name: ", "xx\n"}) {
    // None of these texts reaches the first byte of a name, so they fail with the message for the
    // name read and not with the one for the header.
    EXPECT_TRUE(read_text(text, &error).empty()) << text;
    EXPECT_STREQ(error, "Failed to read from %s") << text;
  }
}

TEST(PathFile, RefusedContents) {
  const std::string head = "Name: p\n#POINTS: ";
  // The numbers are passed as text, so a case can put in any value. DRAW is the same in every case
  // and is never the reason for a refusal.
  auto block = [&](const char* count, const char* closed, const char* state,
                   const std::string& points) {
    return head + count + "\nCLOSED: " + closed + "\nDRAW: 0\nSTATE: " + state + "\n" + points;
  };
  // Each line has 18 bytes, so substr(0, 54) below takes the first three points. An open path
  // needs 3n + 2 points: 5 fits with n = 1 and 2 with n = 0, but 3 does not, though it would suit
  // a closed path.
  const std::string good5 =
      "TYPE: 1 X: 1 Y: 1\nTYPE: 2 X: 1 Y: 1\nTYPE: 2 X: 1 Y: 1\nTYPE: 1 X: 1 Y: 1\n"
      "TYPE: 2 X: 1 Y: 1\n";
  // Each case breaks one rule only. The cases with bad values or types use 2 points, the shortest
  // open shape, so the count cannot be what is refused.
  struct Case {
    const char* what;
    std::string text;
    const char* error;
  } cases[] = {
      {"no points", block("0", "0", "2", ""), "No points specified in path file %s"},
      {"a negative count", block("-3", "0", "2", ""), "No points specified in path file %s"},
      {"NaN", block("2", "0", "2", "TYPE: 1 X: nan Y: 1\nTYPE: 2 X: 1 Y: 1\n"),
       "Failed to read path points from %s"},
      {"infinity", block("2", "0", "2", "TYPE: 1 X: 1 Y: -inf\nTYPE: 2 X: 1 Y: 1\n"),
       "Failed to read path points from %s"},
      {"beyond 2^24", block("2", "0", "2", "TYPE: 1 X: 16777217 Y: 1\nTYPE: 2 X: 1 Y: 1\n"),
       "Failed to read path points from %s"},
      {"type 0", block("2", "0", "2", "TYPE: 0 X: 1 Y: 1\nTYPE: 2 X: 1 Y: 1\n"),
       "Failed to read path points from %s"},
      {"type 4", block("2", "0", "2", "TYPE: 1 X: 1 Y: 1\nTYPE: 4 X: 1 Y: 1\n"),
       "Failed to read path points from %s"},
      {"an unknown state", block("5", "0", "3", good5), "Failed to read path from %s"},
      {"closed 2", block("5", "2", "2", good5), "Failed to read path from %s"},
      {"an open path with a closed count", block("3", "0", "2", good5.substr(0, 54)),
       "Failed to read path points from %s"},
      {"a control where an anchor belongs",
       block("5", "0", "2",
             "TYPE: 1 X: 1 Y: 1\nTYPE: 2 X: 1 Y: 1\nTYPE: 2 X: 1 Y: 1\nTYPE: 2 X: 1 Y: 1\n"
             "TYPE: 2 X: 1 Y: 1\n"),
       "Failed to read path points from %s"},
      {"a curve start inside a curve",
       block("5", "0", "2",
             "TYPE: 1 X: 1 Y: 1\nTYPE: 3 X: 1 Y: 1\nTYPE: 2 X: 1 Y: 1\nTYPE: 1 X: 1 Y: 1\n"
             "TYPE: 2 X: 1 Y: 1\n"),
       "Failed to read path points from %s"},
  };
  for (const Case& c : cases) {
    // The error starts at null for every case, so a message from the case before cannot satisfy
    // the check.
    const char* error = nullptr;
    // After a good block, which stays.
    auto blocks = read_text(block("5", "0", "2", good5) + c.text, &error);
    EXPECT_EQ(blocks.size(), 1u) << c.what;
    EXPECT_STREQ(error, c.error) << c.what;
  }
  // Accepted: fractions, exponents, 2^24 itself, a leading curve start and
  // two curves.
  const char* error = nullptr;
  // Anchors fall on points 0, 3 and 6 of the 8, and the first two are of type 3, which is allowed
  // there and only there. 16777216 is the largest size accepted, one less than the refused value
  // above.
  auto ok = read_text(block("8", "0", "4",
                            "TYPE: 3 X: 16777216 Y: -1.5e2\nTYPE: 2 X: 1 Y: 1\nTYPE: 2 X: 1 Y: 1\n"
                            "TYPE: 3 X: 1 Y: 1\nTYPE: 2 X: 1 Y: 1\nTYPE: 2 X: 1 Y: 1\n"
                            "TYPE: 1 X: 1 Y: 1\nTYPE: 2 X: 1 Y: 1\n"),
                      &error);
  EXPECT_EQ(error, nullptr);
  ASSERT_EQ(ok.size(), 1u);
  EXPECT_EQ(ok[0].points[0].y, -150);
}

// Storing goes through the whole-file writer: the common writer's table of
// targets, written as a normal user; a write that fails after the open
// (a full disk) keeps the old file.
TEST(PathFile, StoringFollowsTheCommonWritersTableOfTargets) {
  KespImage* im = kesp_image_new(10, 10, RGB);
  GSList* pts = nullptr;
  // All coordinates are whole numbers, so cutting changes nothing and the expected text can be
  // compared byte for byte.
  for (auto [t, x, y] : {std::tuple{1, 1.0, 2.0}, {2, 3.0, 4.0}, {2, 5.0, 6.0}})
    pts = g_slist_append(pts, pathpoint_new(t, x, y));
  Path* p = path_new(im, 1, pts, 1, 4, 1, 0, "stored");
  const std::string expected =
      "Name: stored\n#POINTS: 3\nCLOSED: 1\nDRAW: 0\nSTATE: 4\n"
      "TYPE: 1 X: 1 Y: 2\nTYPE: 2 X: 3 Y: 4\nTYPE: 2 X: 5 Y: 6\n";
  TempDir dir;
  write_targets::check(
      dir.path(), [&](const std::string& file) { return path_file_store(file.c_str(), p, nullptr); },
      [&](const std::string& text) { return text == expected; });

  const std::string file = dir.file("old.path");
  ASSERT_TRUE(write_file(file, "old contents"));
  // The limit of 8 bytes is shorter than the stored text, so the open succeeds and the write fails
  // with EFBIG. At that point begun must be set, which tells the caller that the failure came
  // after the open.
  EXPECT_EQ(size_limited::run(8,
                              [&] {
                                gboolean begun = FALSE;
                                return path_file_store(file.c_str(), p, &begun) == EFBIG && begun;
                              }),
            0);
  EXPECT_EQ(read_file(file), "old contents");
  // The flag starts as TRUE so that the check proves the call cleared it. With a missing directory
  // the open itself fails, and nothing has begun.
  gboolean begun = TRUE;
  EXPECT_EQ(path_file_store(dir.file("none/x.path").c_str(), p, &begun), ENOENT);
  EXPECT_FALSE(begun);
  path_free(p);
  gtk_object_unref(GTK_OBJECT(im));
}

TEST(PathFile, AFailedWriteIsReported) {
  FILE* full = fopen("/dev/full", "wb");
  if (!full) GTEST_SKIP() << "no /dev/full";
  // Writes to /dev/full fail with ENOSPC, but a short text would stay in the stream's buffer and
  // the error would show up only at the close. Without buffering the failure happens inside
  // path_write_current_to_file, which can then report it.
  setvbuf(full, nullptr, _IONBF, 0);
  KespImage* im = kesp_image_new(10, 10, RGB);
  Path* p = path_new(im, 1, g_slist_append(nullptr, pathpoint_new(1, 1, 1)), 0, 2, 0, 0, "p");
  EXPECT_FALSE(path_write_current_to_file(full, p));
  fclose(full);
  path_free(p);
  gtk_object_unref(GTK_OBJECT(im));
}

}  // namespace
