// Parasites, parasite lists, the global list and "parasiterc".
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "base/kesp_dirs.h"
#include "model/parasite_list.h"
#include "tests/support/kesp_test.h"

namespace {

using Strings = std::vector<std::string>;

KespParasite* P(const char* name, guint32 flags, const std::string& data) {
  return parasite_new(name, flags, data.size(), data.data());
}

std::string data_of(const KespParasite* p) {
  return p ? std::string(static_cast<const char*>(p->data) ? static_cast<const char*>(p->data) : "",
                         p->size)
           : "<none>";
}

TEST(Parasite, NewKeepsLowFlagsAndCopies) {
  KespParasite* p = P("a", 0x8000 | 0x100 | 1, "xyz");
  EXPECT_EQ(parasite_flags(p), 1u);
  EXPECT_TRUE(parasite_is_persistent(p));
  EXPECT_FALSE(parasite_is_undoable(p));
  EXPECT_EQ(parasite_data_size(p), 3u);
  KespParasite* c = parasite_copy(p);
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
  KespParasite full = {const_cast<char*>("w"), 0x800302, 0, nullptr};
  parasite_shift_parent(&full);
  EXPECT_EQ(full.flags, 0x8003u);
  EXPECT_EQ(parasite_has_flag(&full, 2), 2u);
  EXPECT_EQ(parasite_flags(nullptr), 0u);
  EXPECT_EQ(parasite_name(nullptr), nullptr);
  parasite_free(nullptr);
  for (KespParasite* x : {p, c, e1, e2}) parasite_free(x);
}

Strings events;
void on_add(GtkObject*, gpointer p, gpointer) {
  events.push_back("add " + data_of(static_cast<KespParasite*>(p)));
}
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
  EXPECT_EQ(parasite_list_persistent_length(list), 1);
  ParasiteList* copy = parasite_list_copy(list);
  EXPECT_EQ(parasite_list_length(copy), 2);
  EXPECT_NE(parasite_list_find(copy, "b"), parasite_list_find(list, "b"));
  events.clear();
  parasite_list_remove(list, "a");
  parasite_list_remove(list, "nothing");
  EXPECT_EQ(events, (Strings{"remove one"}));
  EXPECT_EQ(parasite_list_length(list), 1);

  parasite_list_add(list, nullptr);
  EXPECT_TRUE(log_.contains(G_LOG_LEVEL_CRITICAL, "assertion `p != NULL' failed."));
  parasite_list_add(nullptr, b);
  EXPECT_TRUE(log_.contains(G_LOG_LEVEL_CRITICAL, "assertion `list != NULL' failed."));
  for (KespParasite* x : {a1, a2, b}) parasite_free(x);
  gtk_object_unref(GTK_OBJECT(copy));
  gtk_object_unref(GTK_OBJECT(list));
  EXPECT_EQ(log_.count(G_LOG_LEVEL_WARNING), 0);
}

// The global list and its file, in a private personal directory.
class GlobalParasites : public KespTest {
 protected:
  void SetUp() override {
    KespTest::SetUp();
    home_ = dir_.file("home");
    mkdir(home_.c_str(), 0700);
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
  kesp_init_parasites();
  EXPECT_TRUE(log_.contains(G_LOG_LEVEL_CRITICAL, "assertion `parasites == NULL' failed."));
  kesp_parasiterc_save();
  EXPECT_EQ(read_file(rc()), kHeader);
  EXPECT_FALSE(g_file_test((home_ + "/#parasiterc.tmp~").c_str(), G_FILE_TEST_EXISTS));
}

TEST_F(GlobalParasites, RoundTripKeepsEveryByteAndOnlyPersistentOnes) {
  restart();
  struct Case {
    const char* name;
    std::string data;
  };
  std::string all;
  for (int i = 0; i < 256; i++) all += char(i);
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
  kesp_parasiterc_save();
  std::string text = read_file(rc());
  EXPECT_EQ(text.rfind(kHeader, 0), 0u);
  EXPECT_NE(text.find("(parasite \"specials\" 3 \"\\0\\z\\\"\\\\\")\n\n"), std::string::npos);
  EXPECT_EQ(text.find("transient"), std::string::npos);

  restart();
  EXPECT_EQ(stdout_, "");
  int count = 0;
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
  write_file(rc(), "# comment (parasite \"x\" 1 \"y\")\n(parasite \"a\" 257 \"A\\nB\\q\") "
                   "( parasite\n\"b\"\t2\n\"multi\nline\" ) # tail\n");
  restart();
  EXPECT_EQ(kesp_parasite_find("x"), nullptr);
  EXPECT_EQ(data_of(kesp_parasite_find("a")), "A\nBq");
  EXPECT_EQ(parasite_flags(kesp_parasite_find("a")), 1u);
  EXPECT_EQ(data_of(kesp_parasite_find("b")), "multi\nline");
}

TEST_F(GlobalParasites, MalformedFileKeepsEarlierStatementsAndIsNotOverwritten) {
  const std::string bad = "(parasite \"a\" 1 \"A\")\n(parasite \"b\" \"no flags\")\n(parasite \"c\" 1 \"C\")\n";
  write_file(rc(), bad);
  restart();
  EXPECT_EQ(data_of(kesp_parasite_find("a")), "A");
  EXPECT_EQ(kesp_parasite_find("c"), nullptr);
  EXPECT_NE(stdout_.find("error parsing: \"" + rc() + "\""), std::string::npos);
  kesp_parasiterc_save();
  EXPECT_EQ(read_file(rc()), bad);
}

TEST_F(GlobalParasites, FailedWriteLeavesTheOldFile) {
  restart();
  KespParasite* p = P("keep", 1, "old");
  kesp_parasite_attach(p);
  parasite_free(p);
  kesp_parasiterc_save();
  const std::string before = read_file(rc());
  p = P("keep", 1, "new");
  kesp_parasite_attach(p);
  parasite_free(p);
  // The temporary file cannot be made: a directory stands in its place.
  const std::string tmp = home_ + "/#parasiterc.tmp~";
  ASSERT_EQ(mkdir(tmp.c_str(), 0700), 0);
  kesp_parasiterc_save();
  EXPECT_EQ(read_file(rc()), before);
  rmdir(tmp.c_str());
}

TEST_F(GlobalParasites, FullDiskLeavesTheOldFileAndNoTemporary) {
  if (!g_file_test("/dev/full", G_FILE_TEST_EXISTS)) GTEST_SKIP() << "no /dev/full";
  restart();
  KespParasite* p = P("keep", 1, std::string(100000, 'x'));
  kesp_parasite_attach(p);
  parasite_free(p);
  write_file(rc(), "(parasite \"old\" 1 \"O\")\n");
  // The temporary name leads to a device that refuses every write.
  ASSERT_EQ(symlink("/dev/full", (home_ + "/#parasiterc.tmp~").c_str()), 0);
  kesp_parasiterc_save();
  EXPECT_EQ(read_file(rc()), "(parasite \"old\" 1 \"O\")\n");
  EXPECT_FALSE(g_file_test((home_ + "/#parasiterc.tmp~").c_str(), G_FILE_TEST_IS_SYMLINK));
}

}  // namespace
