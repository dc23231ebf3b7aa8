// The member check before extraction, on archives made by tar: the names
// the writer gives, and every kind of member that must not be extracted.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "plug-ins/qlt/core/qlt_members.h"
#include "tests/plug-ins/plug_in_support.h"
#include "tests/support/kesp_test.h"

namespace {

// Each case starts with index at -1, so a refused name, and PRP, which has no number, must end
// with -1 still there. A number has no leading zero and goes up to 999999: c999999.jpg is taken,
// c1000000.jpg and l01.jpg are not.
TEST(QltMembers, ExpectedNames) {
  struct Case {
    const char* name;
    QltMemberKind kind;
    int index;
  } cases[] = {{"PRP", QLT_MEMBER_PRP, -1},        {"l0.jpg", QLT_MEMBER_LAYER, 0},
               {"la12.jpg", QLT_MEMBER_ALPHA, 12}, {"lm3.jpg", QLT_MEMBER_MASK, 3},
               {"c999999.jpg", QLT_MEMBER_CHANNEL, 999999},
               {"c1000000.jpg", QLT_MEMBER_NONE, -1}, {"l01.jpg", QLT_MEMBER_NONE, -1},
               {"l.jpg", QLT_MEMBER_NONE, -1},     {"l-1.jpg", QLT_MEMBER_NONE, -1},
               {"l0.jpeg", QLT_MEMBER_NONE, -1},   {"./l0.jpg", QLT_MEMBER_NONE, -1},
               {"../l0.jpg", QLT_MEMBER_NONE, -1}, {"/tmp/PRP", QLT_MEMBER_NONE, -1},
               {"arc.tar", QLT_MEMBER_NONE, -1},   {"PRP/", QLT_MEMBER_NONE, -1},
               {"", QLT_MEMBER_NONE, -1}};
  for (const Case& c : cases) {
    int index = -1;
    EXPECT_EQ(qlt_member_kind(c.name, &index), c.kind) << c.name;
    EXPECT_EQ(index, c.index) << c.name;
  }
}

// Runs the real tar on files in a temporary directory of each test's own. Each call of tar()
// writes x.tar anew, so an archive has to be checked or read before the next call.
class QltTarMembers : public ::testing::Test {
 protected:
  // tar -cf ARCHIVE ARGS... in the work directory; the archive's path.
  std::string tar(const std::vector<std::string>& args) {
    std::vector<std::string> argv = {"tar", "-C", dir_.path(), "-cf", dir_.file("x.tar")};
    argv.insert(argv.end(), args.begin(), args.end());
    EXPECT_EQ(plugtest::run_tool(argv), 0);
    return dir_.file("x.tar");
  }
  TempDir dir_;
};

TEST_F(QltTarMembers, ExpectedPlainMembersAreListedOtherPlainFilesPassedOverTheRestRefused) {
  ASSERT_TRUE(write_file(dir_.file("PRP"), "KESP_QL_IMAGE\n"));
  // 1500 bytes fill three blocks of 512, the last one padded, so the walk has to round the size up
  // to find what follows.
  ASSERT_TRUE(write_file(dir_.file("l0.jpg"), std::string(1500, 'j')));
  ASSERT_TRUE(write_file(dir_.file("other.txt"), "x"));
  mkdir(dir_.file("c0.jpg.d").c_str(), 0700);
  mkdir(dir_.file("la0.jpg").c_str(), 0700);
  ASSERT_EQ(mkfifo(dir_.file("lm0.jpg").c_str(), 0600), 0);
  ASSERT_EQ(symlink("/etc/passwd", dir_.file("c0.jpg").c_str()), 0);
  std::vector<std::string> names;
  std::string error;
  ASSERT_TRUE(qlt_tar_file_members(tar({"PRP", "l0.jpg"}), &names, &error)) << error;
  EXPECT_EQ(names, (std::vector<std::string>{"PRP", "l0.jpg"}));

  struct Case {
    const char* what;
    std::vector<std::string> args;
    // The whole message. PRP given twice is stored the second time as a hard link; with
    // --hard-dereference it is a second plain file, refused as a duplicate. The link stored as
    // other.jpg shows that the type is judged even when the name is not one to extract.
    std::string error;
  } cases[] = {
      {"a directory", {"PRP", "la0.jpg"}, "member \"la0.jpg/\" is not a plain file"},
      {"a FIFO", {"PRP", "lm0.jpg"}, "member \"lm0.jpg\" is not a plain file"},
      {"a symlink", {"c0.jpg"}, "member \"c0.jpg\" is not a plain file"},
      {"a hard link", {"PRP", "PRP"}, "member \"PRP\" is not a plain file"},
      {"a symlink of another name", {"PRP", "--transform=s,^c0,other,", "c0.jpg"},
       "member \"other.jpg\" is not a plain file"},
      {"a member twice", {"--hard-dereference", "PRP", "PRP"}, "member \"PRP\" is in the archive twice"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_FALSE(qlt_tar_file_members(tar(c.args), &names, &error));
    EXPECT_EQ(error, c.error);
  }

  // Plain files of other names are not listed, so they are never extracted.
  struct Passed {
    const char* what;
    std::vector<std::string> args;
    // What must be listed. -P keeps tar from stripping "../" or the leading slash, so those names
    // reach the check as they are. A name of 100 characters fills the header's name field and
    // leaves no room for a closing NUL.
    std::vector<std::string> names;
  } passed[] = {
      {"another name", {"PRP", "other.txt"}, {"PRP"}},
      {"a name with ../", {"PRP", "-P", "--transform=s,^l0,../l0,", "l0.jpg"}, {"PRP"}},
      {"an absolute name", {"l0.jpg", "-P", dir_.file("PRP")}, {"l0.jpg"}},
      {"a member's name in a folder", {"--transform=s,^PRP,d/PRP,", "PRP", "l0.jpg"}, {"l0.jpg"}},
      {"a name of 100 characters", {"PRP", "--transform=s,^other.txt," + std::string(100, 'o') + ",",
                                    "other.txt"}, {"PRP"}},
  };
  for (const Passed& p : passed) {
    SCOPED_TRACE(p.what);
    EXPECT_TRUE(qlt_tar_file_members(tar(p.args), &names, &error)) << error;
    // The vector still holds the names of earlier calls, so this also demands that a call starts
    // the list afresh.
    EXPECT_EQ(names, p.names);
  }
}

TEST_F(QltTarMembers, DamagedArchivesAndNonFilesAreRefused) {
  ASSERT_TRUE(write_file(dir_.file("l0.jpg"), std::string(5000, 'j')));
  const std::string archive = tar({"l0.jpg"});
  std::string bytes = read_file(archive);
  std::vector<std::string> names;
  std::string error;
  // Cut inside the member's data.
  ASSERT_TRUE(write_file(dir_.file("cut.tar"), bytes.substr(0, 2048)));
  // The header is whole and announces 5000 bytes of data, but only 2048 - 512 = 1536 are left.
  EXPECT_FALSE(qlt_tar_file_members(dir_.file("cut.tar"), &names, &error));
  EXPECT_EQ(error, "member \"l0.jpg\" runs past the end of the archive");
  // Turns the stored name into "l0.Xpg" under the old checksum. Were the name judged first, the
  // member would just be passed over.
  bytes[3] = 'X';
  ASSERT_TRUE(write_file(dir_.file("bad.tar"), bytes));
  EXPECT_FALSE(qlt_tar_file_members(dir_.file("bad.tar"), &names, &error));
  EXPECT_EQ(error, "the archive is damaged (a header's checksum is wrong)");
  ASSERT_EQ(mkfifo(dir_.file("fifo.tar").c_str(), 0600), 0);
  // Opening a FIFO for reading can wait for a writer, and there is none here, so the check must
  // refuse it without waiting.
  EXPECT_FALSE(qlt_tar_file_members(dir_.file("fifo.tar"), &names, &error));
  // x.tar itself is still whole, since only copies were damaged: it is the link that is refused.
  ASSERT_EQ(symlink(archive.c_str(), dir_.file("link.tar").c_str()), 0);
  EXPECT_FALSE(qlt_tar_file_members(dir_.file("link.tar"), &names, &error));
}

}  // namespace
