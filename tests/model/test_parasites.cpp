// Parasites, parasite lists, the global list and "parasiterc".
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "base/kesp_dirs.h"
#include "model/parasite_list.h"
#include "tests/support/kesp_test.h"

namespace {

using Strings = std::vector<std::string>;

// The size comes from the string object, not from a terminator, so embedded zero bytes reach
// parasite_new. The caller frees the result with parasite_free.
KespParasite* P(const char* name, guint32 flags, const std::string& data) {
  return parasite_new(name, flags, data.size(), data.data());
}

// The sorted names in a directory.
Strings names(const std::string& directory) {
  Strings out;
  // A directory that cannot be opened gives an empty list, the same as an empty one. The strings
  // from g_dir_read_name belong to the GDir, so they are copied before it is closed.
  if (GDir* d = g_dir_open(directory.c_str(), 0, nullptr)) {
    while (const char* n = g_dir_read_name(d)) out.push_back(n);
    g_dir_close(d);
  }
  std::sort(out.begin(), out.end());
  return out;
}

// Builds the string with an explicit size so that zero bytes survive. Null data is read from an
// empty literal, which holds only while size is 0.
std::string data_of(const KespParasite* p) {
  return p ? std::string(static_cast<const char*>(p->data) ? static_cast<const char*>(p->data) : "",
                         p->size)
           : "<none>";
}

TEST(Parasite, NewKeepsLowFlagsAndCopies) {
  // 0x8101 reads back as 1: bits 8 and 15 are dropped. Bit 0 marks a persistent parasite and bit 1
  // an undoable one.
  KespParasite* p = P("a", 0x8000 | 0x100 | 1, "xyz");
  EXPECT_EQ(parasite_flags(p), 1u);
  EXPECT_TRUE(parasite_is_persistent(p));
  EXPECT_FALSE(parasite_is_undoable(p));
  EXPECT_EQ(parasite_data_size(p), 3u);
  KespParasite* c = parasite_copy(p);
  // The copy has a data block of its own, and comparison goes by content: the two are equal until
  // the last byte of one changes.
  EXPECT_NE(c->data, p->data);
  EXPECT_TRUE(parasite_compare(p, c));
  static_cast<char*>(c->data)[2] = 'Z';
  EXPECT_FALSE(parasite_compare(p, c));
  EXPECT_EQ(parasite_new(nullptr, 0, 0, nullptr), nullptr);
  KespParasite* e1 = parasite_new("e", 0, 0, nullptr);
  KespParasite* e2 = parasite_new("e", 0, 0, nullptr);
  EXPECT_TRUE(parasite_compare(e1, e2));
  EXPECT_FALSE(parasite_compare(e1, nullptr));
  EXPECT_TRUE(parasite_is_type(e1, "e"));
  EXPECT_FALSE(parasite_is_type(e1, "f"));
  // Built by hand because parasite_new would drop the high flags. Shifting right by 8 turns
  // 0x800302 into 0x8003. The name is a literal, so this one must not go to parasite_free.
  KespParasite full = {const_cast<char*>("w"), 0x800302, 0, nullptr};
  parasite_shift_parent(&full);
  EXPECT_EQ(full.flags, 0x8003u);
  // The result is the masked bit itself, not 0 or 1: 0x8003 & 2 is 2.
  EXPECT_EQ(parasite_has_flag(&full, 2), 2u);
  EXPECT_EQ(parasite_flags(nullptr), 0u);
  EXPECT_EQ(parasite_name(nullptr), nullptr);
  parasite_free(nullptr);
  for (KespParasite* x : {p, c, e1, e2}) parasite_free(x);
}

// Written by the two signal handlers below. It outlives a single test, so a test clears it before
// counting on its contents.
Strings events;
void on_add(GtkObject*, gpointer p, gpointer) {
  events.push_back("add " + data_of(static_cast<KespParasite*>(p)));
}
// The data is read while the signal runs, so the list must emit "remove" before it frees the
// parasite.
void on_remove(GtkObject*, gpointer p, gpointer) {
  events.push_back("remove " + data_of(static_cast<KespParasite*>(p)));
}

class ParasiteListTest : public KespTest {};

TEST_F(ParasiteListTest, AddReplacesByNameWithRemoveThenAdd) {
  events.clear();
  ParasiteList* list = parasite_list_new();
  gtk_signal_connect(GTK_OBJECT(list), "add", GTK_SIGNAL_FUNC(on_add), nullptr);
  gtk_signal_connect(GTK_OBJECT(list), "remove", GTK_SIGNAL_FUNC(on_remove), nullptr);
  EXPECT_EQ(parasite_list_length(list), 0);
  EXPECT_EQ(parasite_list_find(list, "a"), nullptr);
  KespParasite* a1 = P("a", 1, "one");
  KespParasite* a2 = P("a", 0, "two");
  parasite_list_add(list, a1);
  parasite_list_add(list, a2);
  // Replacing reports the old contents before the new ones, and the length stays at 1.
  EXPECT_EQ(events, (Strings{"add one", "remove one", "add two"}));
  EXPECT_EQ(parasite_list_length(list), 1);
  EXPECT_EQ(data_of(parasite_list_find(list, "a")), "two");
  EXPECT_NE(parasite_list_find(list, "a"), a2);  // a copy is stored

  // Handing in the stored parasite itself must not read freed memory.
  parasite_list_add(list, parasite_list_find(list, "a"));
  EXPECT_EQ(data_of(parasite_list_find(list, "a")), "two");

  parasite_list_add(list, a1);
  KespParasite* b = P("b", 2, "bee");
  parasite_list_add(list, b);
  // "a" now holds a1 again, with flag 1. "b" has flag 2, undoable but not persistent, so one of
  // the two counts.
  EXPECT_EQ(parasite_list_persistent_length(list), 1);
  ParasiteList* copy = parasite_list_copy(list);
  EXPECT_EQ(parasite_list_length(copy), 2);
  EXPECT_NE(parasite_list_find(copy, "b"), parasite_list_find(list, "b"));
  events.clear();
  parasite_list_remove(list, "a");
  parasite_list_remove(list, "nothing");
  // Removing a name that is not in the list emits nothing.
  EXPECT_EQ(events, (Strings{"remove one"}));
  EXPECT_EQ(parasite_list_length(list), 1);

  parasite_list_add(list, nullptr);
  EXPECT_TRUE(log_.contains(G_LOG_LEVEL_CRITICAL, "assertion `p != NULL' failed."));
  parasite_list_add(nullptr, b);
  EXPECT_TRUE(log_.contains(G_LOG_LEVEL_CRITICAL, "assertion `list != NULL' failed."));
  // The list stored copies, so the originals are still the test's to free.
  for (KespParasite* x : {a1, a2, b}) parasite_free(x);
  gtk_object_unref(GTK_OBJECT(copy));
  gtk_object_unref(GTK_OBJECT(list));
  EXPECT_EQ(log_.count(G_LOG_LEVEL_WARNING), 0);
}

// The global list and its file, in a private personal directory.
class GlobalParasites : public KespTest {
 protected:
  // The directory is made and the variable set before kesp_dirs_forget, so that the next lookup
  // sees the private directory.
  void SetUp() override {
    KespTest::SetUp();
    home_ = dir_.file("home");
    mkdir(home_.c_str(), 0700);
    // The string from g_getenv may not survive g_setenv, so it is copied. A null result records
    // that the variable was unset, and TearDown then unsets it again.
    old_ = g_strdup(g_getenv("KESP_DIRECTORY"));
    g_setenv("KESP_DIRECTORY", home_.c_str(), TRUE);
    kesp_dirs_forget();
    kesp_free_parasites();
  }
  void TearDown() override {
    kesp_free_parasites();
    chmod(home_.c_str(), 0700);
    if (old_) g_setenv("KESP_DIRECTORY", old_, TRUE); else g_unsetenv("KESP_DIRECTORY");
    kesp_dirs_forget();
    g_free(old_);
    KespTest::TearDown();
  }
  std::string rc() { return home_ + "/parasiterc"; }
  // Imitates a new start of the program. The old list has to go first, because kesp_init_parasites
  // asserts that there is none. Standard output is captured since trouble with the file is
  // reported there.
  void restart() {
    kesp_free_parasites();
    testing::internal::CaptureStdout();
    kesp_init_parasites();
    stdout_ = testing::internal::GetCapturedStdout();
  }
  std::string home_;
  std::string stdout_;
  char* old_ = nullptr;
};

const char kHeader[] =
    "# KESP parasiterc\n"
    "# This file will be entirely rewritten every time you quit the kesp.\n\n";

TEST_F(GlobalParasites, FirstRunReportsMissingFileAndSavesHeaderOnly) {
  restart();
  EXPECT_NE(stdout_.find("error opening: \"" + rc() + "\""), std::string::npos);
  ASSERT_NE(kesp_global_parasites(), nullptr);
  // A second initialisation without freeing the list is refused with a critical message.
  kesp_init_parasites();
  EXPECT_TRUE(log_.contains(G_LOG_LEVEL_CRITICAL, "assertion `parasites == NULL' failed."));
  EXPECT_TRUE(kesp_parasiterc_save());
  // The whole file is compared, so kHeader must match the written header byte for byte, closing
  // blank line included.
  EXPECT_EQ(read_file(rc()), kHeader);
  EXPECT_EQ(names(home_), Strings{"parasiterc"});
}

TEST_F(GlobalParasites, RoundTripKeepsEveryByteAndOnlyPersistentOnes) {
  restart();
  struct Case {
    const char* name;
    std::string data;
  };
  std::string all;
  for (int i = 0; i < 256; i++) all += char(i);
  // The explicit length 4 is needed because that data starts with a zero byte. In "long quotes"
  // each data byte needs a backslash, so 8000 bytes become 16000 in the file. The last case puts a
  // quote and a backslash in the name.
  const std::vector<Case> cases = {
      {"empty", ""},
      {"specials", std::string("\0\x1a\"\\", 4)},
      {"newline", "a\nb\rc\td"},
      {"all bytes", all},
      {"n2047", std::string(2047, 'x')},
      {"n2048", std::string(2048, 'y')},
      {"long quotes", std::string(5000, '"') + std::string(3000, '\\')},
      {"q\"uo\\te name", "v"},
  };
  for (const Case& c : cases) {
    KespParasite* p = P(c.name, 1 | 2, c.data);
    kesp_parasite_attach(p);
    parasite_free(p);
  }
  KespParasite* t = P("transient", 0, "gone");
  kesp_parasite_attach(t);
  parasite_free(t);
  EXPECT_EQ(data_of(kesp_parasite_find("transient")), "gone");
  EXPECT_TRUE(kesp_parasiterc_save());
  std::string text = read_file(rc());
  // Searching backwards from position 0 can match only there, which makes this a test for the
  // prefix.
  EXPECT_EQ(text.rfind(kHeader, 0), 0u);
  // In the file, byte 0 is spelled \0 and byte 0x1a is spelled \z. The flags 1 | 2 are written as
  // 3.
  EXPECT_NE(text.find("(parasite \"specials\" 3 \"\\0\\z\\\"\\\\\")\n\n"), std::string::npos);
  EXPECT_EQ(text.find("transient"), std::string::npos);

  restart();
  EXPECT_EQ(stdout_, "");
  int count = 0;
  // This local hides the names() helper. The array and the strings in it are separate allocations,
  // freed one by one.
  char** names = kesp_parasite_names(&count);
  EXPECT_EQ(count, static_cast<int>(cases.size()));
  for (int i = 0; i < count; i++) g_free(names[i]);
  g_free(names);
  for (const Case& c : cases) {
    KespParasite* p = kesp_parasite_find(c.name);
    ASSERT_NE(p, nullptr) << c.name;
    EXPECT_EQ(data_of(p), c.data) << c.name;
    EXPECT_EQ(p->flags, 3u);
  }
  EXPECT_EQ(kesp_parasite_find("transient"), nullptr);
  kesp_parasite_detach("empty");
  EXPECT_EQ(kesp_parasite_find("empty"), nullptr);
  EXPECT_EQ(log_.count(G_LOG_LEVEL_MESSAGE), 0);
  EXPECT_EQ(log_.count(G_LOG_LEVEL_CRITICAL), 0);
}

TEST_F(GlobalParasites, ReaderTakesCommentsAndLowFlagBits) {
  // The first statement sits in a comment and must be skipped. 257 is 0x101, of which 1 is kept,
  // and the unknown escape \q yields a plain q. The second statement is split by newlines and a
  // tab, and holds a raw newline in its string.
  write_file(rc(), "# comment (parasite \"x\" 1 \"y\")\n(parasite \"a\" 257 \"A\\nB\\q\") "
                   "( parasite\n\"b\"\t2\n\"multi\nline\" ) # tail\n");
  restart();
  EXPECT_EQ(kesp_parasite_find("x"), nullptr);
  EXPECT_EQ(data_of(kesp_parasite_find("a")), "A\nBq");
  EXPECT_EQ(parasite_flags(kesp_parasite_find("a")), 1u);
  EXPECT_EQ(data_of(kesp_parasite_find("b")), "multi\nline");
}

TEST_F(GlobalParasites, MalformedFileKeepsEarlierStatementsAndIsNotOverwritten) {
  // The second statement has a string where the flags belong. Reading stops there, so "a" is kept
  // and "c" is not reached.
  const std::string bad = "(parasite \"a\" 1 \"A\")\n(parasite \"b\" \"no flags\")\n(parasite \"c\" 1 \"C\")\n";
  write_file(rc(), bad);
  restart();
  EXPECT_EQ(data_of(kesp_parasite_find("a")), "A");
  EXPECT_EQ(kesp_parasite_find("c"), nullptr);
  EXPECT_NE(stdout_.find("error parsing: \"" + rc() + "\""), std::string::npos);
  // The list in memory lacks "c", so a rewrite would lose it. Saving is refused after a failed
  // parse.
  EXPECT_FALSE(kesp_parasiterc_save());
  EXPECT_EQ(read_file(rc()), bad);
}

// parasiterc a link to a device: not written, the device left alone.
TEST_F(GlobalParasites, AFileThatIsNoRegularFileIsNotReplaced) {
  restart();
  ASSERT_EQ(symlink("/dev/null", rc().c_str()), 0);
  EXPECT_FALSE(kesp_parasiterc_save());
  struct stat st;
  ASSERT_EQ(stat("/dev/null", &st), 0);
  EXPECT_TRUE(S_ISCHR(st.st_mode));
  ASSERT_EQ(lstat(rc().c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
}

// Runs body in a child process (for limits that must not reach the test
// itself); its exit status.
int in_child(const std::function<int()>& body) {
  // Output still buffered at the fork would exist in both processes and could be printed twice.
  fflush(nullptr);
  pid_t pid = fork();
  // _exit skips exit handlers and static destructors, which belong to the parent's test run.
  if (pid == 0) _exit(body());
  int status = -1;
  waitpid(pid, &status, 0);
  // This is the raw wait status, to be unpacked with WIFEXITED and WEXITSTATUS.
  return status;
}

// Failures root is held to as well: a file-size limit (a full disk) before
// the first byte and part-way, and a directory where the file should be.
TEST_F(GlobalParasites, FailedWritesLeaveTheOldFileAndNoTemporary) {
  restart();
  // At 100000 bytes the data is larger than the highest limit below, 4096, so a complete write
  // fails under all three limits.
  KespParasite* p = P("keep", 1, std::string(100000, 'x'));
  kesp_parasite_attach(p);
  parasite_free(p);
  const std::string old = "(parasite \"old\" 1 \"O\")\n";
  ASSERT_TRUE(write_file(rc(), old));
  for (rlim_t limit : {rlim_t(0), rlim_t(8), rlim_t(4096)}) {
    SCOPED_TRACE(limit);
    int status = in_child([&] {
      // By default SIGXFSZ ends the process. Ignored, it lets the write fail with an error that
      // the save can report.
      signal(SIGXFSZ, SIG_IGN);
      struct rlimit l = {limit, limit};
      setrlimit(RLIMIT_FSIZE, &l);
      return kesp_parasiterc_save() ? 1 : 0;
    });
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_EQ(read_file(rc()), old);
    EXPECT_EQ(names(home_), Strings{"parasiterc"});
  }
  ASSERT_EQ(unlink(rc().c_str()), 0);
  ASSERT_EQ(mkdir(rc().c_str(), 0700), 0);
  ASSERT_TRUE(write_file(rc() + "/inside", "mine"));
  EXPECT_FALSE(kesp_parasiterc_save());
  EXPECT_EQ(read_file(rc() + "/inside"), "mine");
  EXPECT_EQ(names(home_), Strings{"parasiterc"});
  unlink((rc() + "/inside").c_str());
  rmdir(rc().c_str());
}

// A link planted at a temporary name (here the name earlier versions used)
// is never followed: the file it names keeps its bytes and parasiterc stays
// a file of its own.
TEST_F(GlobalParasites, APlantedLinkAtTheTemporaryNameIsNotFollowed) {
  restart();
  KespParasite* p = P("new", 1, "N");
  kesp_parasite_attach(p);
  parasite_free(p);
  const std::string victim = dir_.file("victim");
  ASSERT_TRUE(write_file(victim, "precious"));
  ASSERT_EQ(symlink(victim.c_str(), (home_ + "/#parasiterc.tmp~").c_str()), 0);
  EXPECT_TRUE(kesp_parasiterc_save());
  EXPECT_EQ(read_file(victim), "precious");
  struct stat st;
  ASSERT_EQ(lstat(rc().c_str(), &st), 0);
  EXPECT_TRUE(S_ISREG(st.st_mode));
  EXPECT_NE(read_file(rc()).find("(parasite \"new\" 1 \"N\")"), std::string::npos);
  // The link is still listed beside the new file, so the save did not take it away either.
  EXPECT_EQ(names(home_), (Strings{"#parasiterc.tmp~", "parasiterc"}));
}

// Parasites may hold private data: the rewritten file keeps the old one's
// mode; a new one gets 0644 less the umask.
TEST_F(GlobalParasites, TheRewrittenFileKeepsItsMode) {
  restart();
  // The umask belongs to the whole process, so the old one is put back at the end. 0644 less 022
  // is still 0644.
  const mode_t old_umask = umask(022);
  EXPECT_TRUE(kesp_parasiterc_save());
  struct stat st;
  ASSERT_EQ(stat(rc().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0644u);
  for (mode_t mode : {mode_t(0600), mode_t(0640)}) {
    ASSERT_EQ(chmod(rc().c_str(), mode), 0);
    EXPECT_TRUE(kesp_parasiterc_save());
    ASSERT_EQ(stat(rc().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, mode);
  }
  umask(old_umask);
}

// A parasiterc kept in a dotfiles folder through a link stays a link: the
// file is written beside its target and renamed there.
TEST_F(GlobalParasites, ALinkIntoAnotherFolderStaysALink) {
  const std::string dots = dir_.file("dotfiles");
  ASSERT_EQ(mkdir(dots.c_str(), 0700), 0);
  ASSERT_TRUE(write_file(dots + "/parasiterc", "(parasite \"old\" 1 \"O\")\n"));
  // A relative target is resolved from the link's own folder, here home. The link exists before
  // restart(), so "old" is loaded through it.
  ASSERT_EQ(symlink("../dotfiles/parasiterc", rc().c_str()), 0);
  restart();
  KespParasite* p = P("new", 1, "N");
  kesp_parasite_attach(p);
  parasite_free(p);
  EXPECT_TRUE(kesp_parasiterc_save());
  struct stat st;
  ASSERT_EQ(lstat(rc().c_str(), &st), 0);
  ASSERT_TRUE(S_ISLNK(st.st_mode));
  // readlink adds no terminator. The zeroed buffer and the size less one leave a zero at the end.
  char target[256] = {};
  ASSERT_GT(readlink(rc().c_str(), target, sizeof target - 1), 0);
  EXPECT_STREQ(target, "../dotfiles/parasiterc");
  const std::string text = read_file(dots + "/parasiterc");
  EXPECT_NE(text.find("(parasite \"old\" 1 \"O\")"), std::string::npos) << text;
  EXPECT_NE(text.find("(parasite \"new\" 1 \"N\")"), std::string::npos) << text;
  EXPECT_EQ(names(dots), Strings{"parasiterc"});
  EXPECT_EQ(names(home_), Strings{"parasiterc"});
}

}  // namespace
