// Rewriting the personal kesprc: golden files with a fixed clock, statements
// the line-by-line view would cut apart, hostile names and values, and
// failures that must leave the file as it was.
#include <gtest/gtest.h>
#include <errno.h>
#include <sys/stat.h>

#include <functional>

#include "base/kesprc_writer.h"
#include "base/settings.h"
#include "tests/base/config_test_util.h"
#include "tests/support/unprivileged.h"

namespace {
constexpr time_t kNow = 1700000000;  // 2023-11-14 22:13:20 UTC

class KesprcWriter : public ConfigTest {
 public:
  std::string file() const { return dir_.file("kesprc"); }
  std::string golden(const std::string& name) const {
    return read_file(kesp_test_source_dir() + "/tests/base/kesprc_golden/" + name);
  }
  gboolean save_settings(const char* name, const char* conflicting_name) {
    GList* updated = g_list_append(nullptr, const_cast<char*>(name));
    GList* conflicting =
        conflicting_name ? g_list_append(nullptr, const_cast<char*>(conflicting_name)) : nullptr;
    gboolean ok = kesprc_rewrite_settings(file().c_str(), dir_.file("system").c_str(), &updated,
                                          &conflicting, kNow);
    g_list_free(updated);
    g_list_free(conflicting);
    return ok;
  }
  gboolean save_string(const char* token, const char* value) {
    return kesprc_rewrite_string(file().c_str(), dir_.file("system").c_str(), token, value, kNow);
  }
};

TEST_F(KesprcWriter, StampIsUtcInItsFormat) {
  EXPECT_EQ(kesprc_timestamp(kNow), "by KESP on 2023-11-14 22:13:20");
  EXPECT_EQ(kesprc_timestamp(0), "by KESP on 1970-01-01 00:00:00");
}

// Each case: the old personal file (or the template when there is none), a
// save, and the file it must leave.
TEST_F(KesprcWriter, GoldenFiles) {
  struct Case {
    const char* name;
    bool template_only;
    std::function<gboolean(KesprcWriter*)> save;
  };
  const Case cases[] = {
      {"template", true, [](KesprcWriter* t) { show_tips = FALSE; return t->save_settings("show-tips", "dont-show-tips"); }},
      {"conflicting", false, [](KesprcWriter* t) { show_tips = FALSE; return t->save_settings("show-tips", "dont-show-tips"); }},
      {"valueless", false, [](KesprcWriter* t) { show_tips = TRUE; return t->save_settings("show-tips", nullptr); }},
      {"trailing_marker", false, [](KesprcWriter* t) { return t->save_string("my-token", "v"); }},
      {"modified", false, [](KesprcWriter* t) { show_tips = FALSE; return t->save_settings("show-tips", nullptr); }},
      {"token_case", false, [](KesprcWriter* t) { return t->save_string("my-token", "new"); }},
      {"shared_and_multiline", false, [](KesprcWriter* t) { return t->save_string("my-token", "q\"b\\c"); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    unlink(file().c_str());
    unlink((file() + ".old").c_str());
    const std::string before = golden(std::string(c.name) + (c.template_only ? ".template" : ".in"));
    ASSERT_FALSE(before.empty());
    ASSERT_TRUE(write_file(c.template_only ? dir_.file("system") : file(), before));
    ASSERT_TRUE(c.save(this));
    EXPECT_EQ(read_file(file()), golden(std::string(c.name) + ".out"));
    if (c.template_only) {
      EXPECT_FALSE(g_file_test((file() + ".old").c_str(), G_FILE_TEST_EXISTS));
      EXPECT_EQ(read_file(dir_.file("system")), before);
    } else {
      EXPECT_EQ(read_file(file() + ".old"), before);
    }
    // What was written reads to its end.
    EXPECT_TRUE(parse_text(read_file(file())));
  }
}

TEST_F(KesprcWriter, RepeatedSavesKeepTheSizeAndTheLastValue) {
  ASSERT_TRUE(write_file(file(), "(temp-path \"/var/tmp\")\n(show-tips yes)\n"));
  size_t sizes[3];
  for (int i = 0; i < 3; i++) {
    show_tips = i == 0;
    ASSERT_TRUE(save_settings("show-tips", "dont-show-tips"));
    sizes[i] = read_file(file()).size();
  }
  EXPECT_EQ(sizes[1], sizes[2]);
  show_tips = TRUE;
  ASSERT_TRUE(parse_text(read_file(file())));
  EXPECT_FALSE(show_tips);
  for (const char* v : {"x", "y", "z"}) ASSERT_TRUE(save_string("my-token", v));
  EXPECT_EQ(read_file(file()).size(), read_file(file() + ".old").size());
  ASSERT_TRUE(parse_text(read_file(file())));
  EXPECT_STREQ(kesprc_find_token("my-token"), "z");
}

// A statement over 1023 characters, one over several lines and one that
// shares its line are replaced whole; the file still reads to its end with
// every other setting.
TEST_F(KesprcWriter, StatementsAreReplacedWholeAndTheRestReads) {
  const std::string long_value(1500, 'v');
  ASSERT_TRUE(write_file(file(), "(my-token \"" + long_value + "\")\n"
                                 "(tile-cache-size 4M) (My-Token \"a\") (temp-path \"/t\")\n"
                                 "(my-token \"multi\n(temp-path \\\"/bad\\\")\nline\")\n"
                                 "(swap-path \"/swap\")\n"));
  ASSERT_TRUE(save_string("my-token", "new"));
  const std::string text = read_file(file());
  g_free(temp_path), temp_path = nullptr;
  g_free(swap_path), swap_path = nullptr;
  tile_cache_size = 0;
  std::string report;
  ASSERT_TRUE(parse_text(text, &report)) << report << text;
  EXPECT_STREQ(kesprc_find_token("my-token"), "new");
  EXPECT_STREQ(temp_path, "/t");
  EXPECT_STREQ(swap_path, "/swap");
  EXPECT_EQ(tile_cache_size, size_t(4) << 20);
  // Nothing of the old values is live any more.
  EXPECT_EQ(text.find("\n(my-token \"v"), std::string::npos);
}

TEST_F(KesprcWriter, ValuesWithQuotesAndBackslashesReadBack) {
  ASSERT_TRUE(write_file(file(), ""));
  const char* values[] = {"a\"b", "c:\\dir\\", "\"", "\\", "x\ny", ")(temp-path \"/evil\")"};
  for (const char* v : values) {
    ASSERT_TRUE(save_string("my-token", v));
    kesprc_tokens_clear();
    ASSERT_TRUE(parse_text(read_file(file())));
    EXPECT_STREQ(kesprc_find_token("my-token"), v);
  }
  g_free(temp_path), temp_path = g_strdup("/keep");
  ASSERT_TRUE(parse_text(read_file(file())));
  EXPECT_STREQ(temp_path, "/keep");
  // A string setting too, through its text form.
  g_free(temp_path), temp_path = g_strdup("/a \"b\" \\c");
  ASSERT_TRUE(save_settings("temp-path", nullptr));
  g_free(temp_path), temp_path = nullptr;
  ASSERT_TRUE(parse_text(read_file(file())));
  EXPECT_STREQ(temp_path, "/a \"b\" \\c");
}

TEST_F(KesprcWriter, NamesThatAreNotSymbolsAreRefused) {
  const std::string before = "(temp-path \"/var/tmp\")\n";
  ASSERT_TRUE(write_file(file(), before));
  const char* names[] = {"", "a b", "x)\n(plug-in-path \"/evil\"", "#x", "12", "-", "\"q\"",
                         "a(b", "tab\there"};
  for (const char* n : names) {
    SCOPED_TRACE(n);
    log_.clear();
    EXPECT_FALSE(save_string(n, "v"));
    EXPECT_TRUE(log_.contains(G_LOG_LEVEL_MESSAGE, "not a valid name"));
  }
  EXPECT_EQ(read_file(file()), before);
  EXPECT_FALSE(g_file_test((file() + ".old").c_str(), G_FILE_TEST_EXISTS));
  for (const char* ok : {"my-token", "x", "-x", "a#b", "under_score1"}) EXPECT_TRUE(kesprc_token_name_valid(ok)) << ok;
}

// A failed read or write leaves the file as it was, with a message; only a
// missing personal file is started from the template.
TEST_F(KesprcWriter, FailuresLeaveTheFileAsItWas) {
  // No personal file and no template.
  EXPECT_FALSE(save_string("my-token", "v"));
  EXPECT_TRUE(log_.contains(G_LOG_LEVEL_MESSAGE, "Can't open " + dir_.file("system")));
  EXPECT_FALSE(g_file_test(file().c_str(), G_FILE_TEST_EXISTS));

  // A personal "file" that cannot be read is not replaced by the template.
  ASSERT_TRUE(write_file(dir_.file("system"), "(temp-path \"/sys\")\n"));
  ASSERT_EQ(mkdir(file().c_str(), 0755), 0);
  log_.clear();
  EXPECT_FALSE(save_string("my-token", "v"));
  EXPECT_TRUE(log_.contains(G_LOG_LEVEL_MESSAGE, "Can't open " + file()));
  EXPECT_TRUE(g_file_test(file().c_str(), G_FILE_TEST_IS_DIR));
  rmdir(file().c_str());

  // The backup cannot be written: the file keeps its content.
  const std::string before = "(temp-path \"/var/tmp\")\n";
  ASSERT_TRUE(write_file(file(), before));
  ASSERT_EQ(mkdir((file() + ".old").c_str(), 0755), 0);
  ASSERT_TRUE(write_file(file() + ".old/x", "x"));
  log_.clear();
  EXPECT_FALSE(save_string("my-token", "v"));
  EXPECT_TRUE(log_.contains(G_LOG_LEVEL_MESSAGE, "Can't write to " + file() + ".old"));
  EXPECT_EQ(read_file(file()), before);
}

// A kesprc the user may not write, or a link to a device, is refused with
// one message, and no backup is made of it.
TEST_F(KesprcWriter, WhatMayNotBeReplacedIsLeftAsItWas) {
  const std::string before = "(temp-path \"/var/tmp\")\n";
  ASSERT_TRUE(write_file(file(), before));
  ASSERT_EQ(chown(file().c_str(), kesp_unprivileged_uid(), kesp_unprivileged_gid()), 0);
  ASSERT_EQ(chmod(file().c_str(), 0444), 0);
  ASSERT_EQ(chmod(dir_.path().c_str(), 0777), 0);
  const std::string expected = "Can't write to " + file() + "; " + g_strerror(EACCES);
  int status = kesp_run_unprivileged([&] {
    LogCapture log;
    if (save_string("my-token", "v")) return 1;
    return log.texts(G_LOG_LEVEL_MESSAGE) == std::vector<std::string>{expected} ? 0 : 2;
  });
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_EQ(read_file(file()), before);
  EXPECT_FALSE(g_file_test((file() + ".old").c_str(), G_FILE_TEST_EXISTS));

  ASSERT_EQ(unlink(file().c_str()), 0);
  ASSERT_TRUE(write_file(dir_.file("system"), before));
  ASSERT_EQ(symlink("/dev/null", file().c_str()), 0);
  log_.clear();
  EXPECT_FALSE(save_string("my-token", "v"));
  EXPECT_EQ(log_.count(G_LOG_LEVEL_MESSAGE), 1);
  struct stat st;
  ASSERT_EQ(stat("/dev/null", &st), 0);
  EXPECT_TRUE(S_ISCHR(st.st_mode));
  EXPECT_FALSE(g_file_test((file() + ".old").c_str(), G_FILE_TEST_EXISTS));
}

// The program's writer: the personal directory's file, and the token list
// answers the new value only after a successful write.
TEST_F(KesprcWriter, SaveKesprcStringsRecordsTheTokenOnSuccess) {
  ScopedEnv env("KESP_DIRECTORY", dir_.path().c_str());
  kesp_dirs_forget();
  ASSERT_TRUE(write_file(file(), "(temp-path \"/var/tmp\")\n"));
  EXPECT_TRUE(save_kesprc_strings("my-token", "one"));
  EXPECT_STREQ(kesprc_find_token("my-token"), "one");
  EXPECT_NE(read_file(file()).find("(my-token \"one\")\n"), std::string::npos);
  EXPECT_FALSE(save_kesprc_strings("bad name", "two"));
  EXPECT_EQ(kesprc_find_token("bad name"), nullptr);
}
}  // namespace
