// The scanner of the rc-file language and the statement reader's errors.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "base/rc_tokenizer.h"
#include "tests/base/config_test_util.h"
#include "tests/support/special_files.h"

namespace {
struct Lexed {
  RcTokenKind kind;
  std::string text;  // text of symbols and numbers, value of strings
  double number;
  int integer;
};

std::vector<Lexed> lex_all(const std::string& input) {
  FILE* f = fmemopen(const_cast<char*>(input.data()), input.size(), "r");
  rc_scanner_reset(f);
  std::vector<Lexed> out;
  for (;;) {
    RcTokenKind k = rc_token_take();
    if (k == RC_TOKEN_END) break;
    Lexed l{k, "", 0, 0};
    if (k == RC_TOKEN_STRING)
      l.text.assign(rc_token_value.string, size_t(rc_token_value.integer));
    else if (k != RC_TOKEN_OPEN && k != RC_TOKEN_CLOSE)
      l.text = rc_token_value.text;
    l.number = rc_token_value.number;
    l.integer = rc_token_value.integer;
    out.push_back(l);
  }
  rc_scanner.input = nullptr;
  fclose(f);
  return out;
}

class Tokenizer : public ConfigTest {};
}  // namespace

TEST_F(Tokenizer, OneTokenByItsFirstCharacter) {
  struct Case {
    const char* input;
    RcTokenKind kind;
    const char* text;
    double number;
    int integer;
  } cases[] = {
      {"10M ", RC_TOKEN_SYMBOL, "10M", 0, 0},
      {"4k ", RC_TOKEN_SYMBOL, "4k", 0, 0},
      {"2x ", RC_TOKEN_SYMBOL, "2x", 0, 0},
      {"-x ", RC_TOKEN_SYMBOL, "-x", 0, 0},
      {".5 ", RC_TOKEN_SYMBOL, ".5", 0, 0},
      {"+3 ", RC_TOKEN_SYMBOL, "+3", 0, 0},
      {"1e3 ", RC_TOKEN_SYMBOL, "1e3", 0, 0},
      {"a#b ", RC_TOKEN_SYMBOL, "a#b", 0, 0},
      {"- ", RC_TOKEN_NUMBER, "-", 0.0, 0},
      {"1.5.2 ", RC_TOKEN_NUMBER, "1.5.2", 1.5, 1},
      {"2.9 ", RC_TOKEN_NUMBER, "2.9", 2.9, 2},
      {"-17 ", RC_TOKEN_NUMBER, "-17", -17.0, -17},
      {"99999999999 ", RC_TOKEN_NUMBER, "99999999999", 99999999999.0, INT32_MAX},
      {"-99999999999 ", RC_TOKEN_NUMBER, "-99999999999", -99999999999.0, INT32_MIN},
      {"\"a\\tb\"", RC_TOKEN_STRING, "atb", 0, 3},
      {"\"a\\\\b\"", RC_TOKEN_STRING, "a\\b", 0, 3},
      {"\"say \\\"hi\\\"\"", RC_TOKEN_STRING, "say \"hi\"", 0, 8},
      {"\"\\n\\r\\z\"", RC_TOKEN_STRING, "\n\r\x1a", 0, 3},
      {"\"two\nlines\"", RC_TOKEN_STRING, "two\nlines", 0, 9},
      {"\"#not a comment\"", RC_TOKEN_STRING, "#not a comment", 0, 14},
  };
  for (const Case& c : cases) {
    auto tokens = lex_all(c.input);
    ASSERT_EQ(tokens.size(), 1u) << c.input;
    EXPECT_EQ(tokens[0].kind, c.kind) << c.input;
    EXPECT_EQ(tokens[0].text, c.text) << c.input;
    if (c.kind == RC_TOKEN_NUMBER) {
      EXPECT_DOUBLE_EQ(tokens[0].number, c.number) << c.input;
    }
    if (c.kind != RC_TOKEN_SYMBOL) {
      EXPECT_EQ(tokens[0].integer, c.integer) << c.input;
    }
  }
}

TEST_F(Tokenizer, NulEscapeKeepsTheStringGoing) {
  auto tokens = lex_all(std::string("\"ab\\0cd\"", 8));
  ASSERT_EQ(tokens.size(), 1u);
  EXPECT_EQ(tokens[0].integer, 5);
  EXPECT_EQ(tokens[0].text, std::string("ab\0cd", 5));
}

TEST_F(Tokenizer, TerminatorsCommentsAndParentheses) {
  auto tokens = lex_all("# comment (x)\n(a#b 12\"s\")# tail\n(x)");
  std::vector<RcTokenKind> kinds;
  for (auto& t : tokens) kinds.push_back(t.kind);
  EXPECT_EQ(kinds, (std::vector<RcTokenKind>{RC_TOKEN_OPEN, RC_TOKEN_SYMBOL, RC_TOKEN_NUMBER,
                                              RC_TOKEN_STRING, RC_TOKEN_CLOSE, RC_TOKEN_OPEN,
                                              RC_TOKEN_SYMBOL, RC_TOKEN_CLOSE}));
  EXPECT_EQ(tokens[1].text, "a#b");
  EXPECT_EQ(tokens[2].integer, 12);
  EXPECT_EQ(tokens[3].text, "s");
}

TEST_F(Tokenizer, UnfinishedTokensEndTheInput) {
  EXPECT_TRUE(lex_all("\"open string").empty());
  EXPECT_TRUE(lex_all("symbol-at-end").empty());
  auto tokens = lex_all("(a \"unterminated");
  ASSERT_EQ(tokens.size(), 2u);
}

TEST_F(Tokenizer, TokensLongerThanTheBufferAndAcrossRefills) {
  // A 5000-byte string and a symbol that straddles the 2047-byte reads.
  std::string big(5000, 'q');
  std::string input = std::string(2040, ' ') + "straddling-symbol \"" + big + "\" " +
                      std::string(3000, 's') + " ";
  auto tokens = lex_all(input);
  ASSERT_EQ(tokens.size(), 3u);
  EXPECT_EQ(tokens[0].text, "straddling-symbol");
  EXPECT_EQ(tokens[1].text, big);
  EXPECT_EQ(tokens[1].integer, 5000);
  EXPECT_EQ(tokens[2].text, std::string(3000, 's'));
}

TEST_F(Tokenizer, PeekScansOnceAndTakeHandsItOut) {
  FILE* f = fmemopen(const_cast<char*>("(abc 5)"), 7, "r");
  rc_scanner_reset(f);
  EXPECT_EQ(rc_token_peek(), RC_TOKEN_OPEN);
  EXPECT_EQ(rc_token_peek(), RC_TOKEN_OPEN);
  EXPECT_EQ(rc_token_take(), RC_TOKEN_OPEN);
  EXPECT_EQ(rc_token_peek(), RC_TOKEN_SYMBOL);
  EXPECT_STREQ(rc_token_value.text, "abc");
  EXPECT_EQ(rc_token_take(), RC_TOKEN_SYMBOL);
  EXPECT_EQ(rc_token_take(), RC_TOKEN_NUMBER);
  EXPECT_EQ(rc_token_take(), RC_TOKEN_CLOSE);
  EXPECT_EQ(rc_token_take(), RC_TOKEN_END);
  rc_scanner.input = nullptr;
  fclose(f);
}

TEST_F(Tokenizer, EmptyAndCommentOnlyFilesReadWithoutError) {
  EXPECT_TRUE(parse_text(""));
  EXPECT_TRUE(parse_text("  \n\t# only a comment\n# and another"));
  EXPECT_TRUE(parse_text("# comment\n(undo-levels 7)\n"));
  EXPECT_EQ(levels_of_undo, 7);
}

// Where the reader stops and what it reports: line and column of the last
// character examined, and the text of the last symbol, string or number.
TEST_F(Tokenizer, ErrorReportsFileLineColumnAndToken) {
  // The report shows one line of at most 40 bytes of the token, also of a
  // long string the end of the file cuts off.
  const std::string huge(10 << 20, 's');
  const std::string forty(40, 'a');
  struct Case {
    std::string input;
    int line, column;
    std::string token;
  } cases[] = {
      {"toplevel ", 1, 9, "toplevel"},
      {"(undo-levels 3)\n\"str\"", 2, 5, "str"},
      {"(undo-levels 3)\n  42 ", 2, 5, "42"},
      {"(undo-levels 3) )", 1, 17, "3"},
      {"(", 1, 1, ""},
      {"(show-rulers maybe)", 1, 19, "maybe"},
      {"(undo-levels\r\n  4\r\n  x)", 3, 4, "x"},
      {"(undo-levels\r  4\r  x)", 3, 4, "x"},
      {"(undo-levels\n\n  \"s\")", 3, 5, "s"},
      {"(image-title-format \"" + huge, 1, 21 + int(huge.size()), std::string(40, 's') + "..."},
      {"(undo-levels " + huge + "x", 1, 14 + int(huge.size()), std::string(40, 's') + "..."},
      {"(undo-levels \"" + forty + "\")", 1, 55, forty},
      {"(undo-levels \"" + forty + "b\")", 1, 56, forty + "..."},
      {"(undo-levels \"two\nlines\")", 2, 6, "two..."},
      {"(undo-levels \"tab\there\")", 1, 23, "tab..."},
      // Not cut inside a two-byte character.
      {"(undo-levels \"" + forty.substr(1) + "\xc3\xa9\")", 1, 56, forty.substr(1) + "..."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input.substr(0, 60));
    std::string report;
    EXPECT_FALSE(parse_text(c.input, &report));
    std::string expected = std::string("error parsing: \"test.rc\"\n  at line ") +
                           std::to_string(c.line) + " column " + std::to_string(c.column) +
                           "\n  unexpected token: " + c.token + "\n";
    EXPECT_EQ(report, expected);
  }
}

TEST_F(Tokenizer, SettingsBeforeAnErrorAreKept) {
  std::string report;
  EXPECT_FALSE(parse_text("(undo-levels 9)\n(marching-ants-speed 10 11)\n(last-opened-size 8)",
                          &report));
  EXPECT_EQ(levels_of_undo, 9);
  EXPECT_EQ(marching_speed, 10);  // the number was stored before the missing ")"
  EXPECT_EQ(last_opened_size, 4);
  EXPECT_NE(report.find("at line 2 column 27"), std::string::npos) << report;
}

TEST_F(Tokenizer, FilesFromDiskAndFromTheHomeDirectory) {
  ScopedEnv home("HOME", dir_.path().c_str());
  ASSERT_TRUE(write_file(dir_.file("rel.rc"), "(undo-levels 12)"));
  testing::internal::CaptureStdout();
  EXPECT_TRUE(parse_kesprc_file("rel.rc"));
  EXPECT_FALSE(parse_kesprc_file(dir_.file("missing.rc").c_str()));
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(levels_of_undo, 12);
  EXPECT_EQ(out, "error opening: \"" + dir_.file("missing.rc") + "\"\n");
}

namespace {
// Reads the file in a child process that an alarm ends after a few seconds
// (a read that blocks or never ends); the child's wait status. The report
// goes to *report through a pipe. keep_fd, when given, is closed in both
// processes once the child runs.
int parse_in_child(const std::string& name, std::string* report, size_t max_token = 0,
                   int keep_fd = -1) {
  int p[2];
  if (pipe(p) != 0) return -1;
  pid_t pid = fork();
  if (pid == 0) {
    close(p[0]);
    if (keep_fd >= 0) close(keep_fd);  // the writer's end: only the writer holds it
    alarm(5);
    dup2(p[1], 1);
    if (max_token) rc_scanner.max_token_length = max_token;
    bool ok = parse_kesprc_file(name.c_str());
    fflush(stdout);
    _exit(ok ? 0 : 1);
  }
  close(p[1]);
  if (keep_fd >= 0) close(keep_fd);
  char buf[4096];
  for (ssize_t n; (n = read(p[0], buf, sizeof buf)) > 0;) report->append(buf, size_t(n));
  close(p[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  return status;
}

bool exited(int status, int code) { return WIFEXITED(status) && WEXITSTATUS(status) == code; }
}  // namespace

// Special files in place of an rc file: a FIFO nobody writes, a link to a
// device of endless bytes, a directory. Each is refused at once without
// blocking, as a file that cannot be opened.
TEST_F(Tokenizer, SpecialFilesAreNotRead) {
  for (const SpecialFile& s : special_files()) {
    const std::string name = dir_.file(s.what);
    ASSERT_TRUE(s.make(name)) << s.what;
    std::string report;
    int status = parse_in_child(name, &report);
    EXPECT_TRUE(exited(status, 1)) << s.what << " status " << status;
    EXPECT_EQ(report, "error opening: \"" + name + "\"\n") << s.what;
  }
}

// A pipe handed over by descriptor, as process substitution gives one, is
// read; an endless one ends with a parse error at the token bound.
TEST_F(Tokenizer, HandedOverPipesAreReadUpToTheTokenBound) {
  struct Case {
    const char* name;
    std::string text;
    bool endless;
    int code;
    const char* report;
  } cases[] = {
      {"statement", "(undo-levels 7)\n", false, 0, ""},
      {"endless symbol", "(undo-levels ", true, 1, "  token longer than 65536 bytes\n"},
      {"endless string", "(image-title-format \"", true, 1, "  token longer than 65536 bytes\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    int p[2];
    ASSERT_EQ(pipe(p), 0);
    pid_t writer = fork();
    if (writer == 0) {
      close(p[0]);
      signal(SIGPIPE, SIG_DFL);
      if (write(p[1], c.text.data(), c.text.size()) < 0) _exit(1);
      std::string more(4096, c.text.back() == '"' ? 's' : '7');
      while (c.endless && write(p[1], more.data(), more.size()) > 0) {
      }
      _exit(0);
    }
    std::string report;
    int status = parse_in_child("/dev/fd/" + std::to_string(p[0]), &report, 65536, p[1]);
    close(p[0]);
    kill(writer, SIGKILL);
    waitpid(writer, nullptr, 0);
    EXPECT_TRUE(exited(status, c.code)) << status << report;
    if (*c.report) {
      EXPECT_NE(report.find("error parsing: \"/dev/fd/"), std::string::npos) << report;
      EXPECT_NE(report.find(c.report), std::string::npos) << report;
    } else {
      EXPECT_EQ(report, "");
    }
  }
}

// In a regular file too a token longer than the bound is a parse error, not
// a value cut short.
TEST_F(Tokenizer, ATokenLongerThanTheBoundIsAParseError) {
  const size_t saved = rc_scanner.max_token_length;
  rc_scanner.max_token_length = 100;
  std::string report;
  EXPECT_TRUE(parse_text("(image-title-format \"" + std::string(100, 'a') + "\")", &report)) << report;
  EXPECT_FALSE(parse_text("(image-title-format \"" + std::string(101, 'a') + "\")", &report));
  EXPECT_NE(report.find("  token longer than 100 bytes\n"), std::string::npos) << report;
  EXPECT_FALSE(parse_text("(undo-levels " + std::string(101, '1') + ")", &report));
  EXPECT_NE(report.find("  token longer than 100 bytes\n"), std::string::npos) << report;
  rc_scanner.max_token_length = saved;
  EXPECT_EQ(saved, RC_TOKEN_MAX_LENGTH);
}
