// The opener's commands, answers and settings, without a display.
#include <gtest/gtest.h>
#include <string.h>

#include "plug-ins/netopen/core/netopen_url.h"

namespace {

// Blanks are dropped only in front of the address; a space inside it stays, as the last row shows.
// Commas, parentheses and control bytes become a percent sign and two uppercase hex digits, so a
// comma (0x2C) turns into %2C and a newline into %0A.
TEST(NetopenCommand, BlanksGoAndCommandCharactersAreEncoded) {
  struct Case {
    const char* url;
    int new_window;
    const char* command;
  } cases[] = {
      {"http://a.example/x", 1, "openURL(http://a.example/x,new-window)"},
      {"http://a.example/x", 0, "openURL(http://a.example/x)"},
      {"  \t http://a.example/x", 0, "openURL(http://a.example/x)"},
      // ",new-window" or ")" inside the address cannot change the command.
      {"http://a.example/a,new-window", 0, "openURL(http://a.example/a%2Cnew-window)"},
      {"http://a.example/f(x)", 1, "openURL(http://a.example/f%28x%29,new-window)"},
      {"http://a.example/\x01\n\x7f", 0, "openURL(http://a.example/%01%0A%7F)"},
      // Encoded addresses stay as they are.
      {"http://a.example/a%20b c", 0, "openURL(http://a.example/a%20b c)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    EXPECT_EQ(url_command(c.url, c.new_window), c.command);
  }
}

TEST(NetopenCommand, MissingEmptyAndOptionLikeAddressesAreRefused) {
  struct Case {
    const char* url;
    gboolean ok;
  } cases[] = {{nullptr, FALSE},        {"", FALSE},     {"   ", FALSE},
               {"-remote", FALSE},      {"  -x", FALSE}, {"http://a.example/-x", TRUE},
               {" file:///tmp/a", TRUE}};
  for (const Case& c : cases)
    EXPECT_EQ(url_refusal(c.url) == nullptr, bool(c.ok)) << (c.url ? c.url : "(null)");
  // browser_start refuses such addresses itself, so a caller that has not asked url_refusal first
  // still gets false.
  EXPECT_FALSE(browser_start("-remote"));
  EXPECT_FALSE(browser_start(nullptr));
}

// A failed read outranks the text, even a good "200 executed". Otherwise the first digit picks the
// result in these rows: 200 and 204 both give BROWSER_OK.
TEST(NetopenAnswers, EveryAnswerHasItsResult) {
  struct Case {
    gboolean read_ok;
    const char* text;
    BrowserResult result;
  } cases[] = {
      {FALSE, "200 executed", BROWSER_BAD_RESPONSE},
      {TRUE, nullptr, BROWSER_BAD_RESPONSE},
      {TRUE, "", BROWSER_BAD_RESPONSE},
      {TRUE, "200 ", BROWSER_BAD_RESPONSE},  // at most 4 characters
      {TRUE, "100 wait", BROWSER_CONTINUE},
      {TRUE, "200 executed", BROWSER_OK},
      {TRUE, "204 done", BROWSER_OK},
      {TRUE, "301 moved", BROWSER_REDIRECT},
      {TRUE, "404 no such", BROWSER_CLIENT_ERROR},
      {TRUE, "500 failed", BROWSER_SERVER_ERROR},
      {TRUE, "xyzzy plugh", BROWSER_BAD_RESPONSE},
  };
  for (const Case& c : cases)
    EXPECT_EQ(browser_response_result(c.read_ok, c.text), c.result) << (c.text ? c.text : "(null)");
}

TEST(NetopenSettings, StoredSettingsAreTerminatedAndTheFlagIsZeroOrOne) {
  UrlSettings s = url_settings_default();
  EXPECT_GT(strlen(s.url), 0u);
  EXPECT_EQ(s.new_window, 1);
  // A block of another size is never read (the host checks the size); one
  // of the right size may still be unterminated.
  memset(s.url, 'a', sizeof s.url);
  // The array is now full of letters with no terminator, so strlen may be called only after
  // validation, which also turns the 7 into 1.
  s.new_window = 7;
  url_settings_validate(&s);
  EXPECT_EQ(strlen(s.url), 255u);
  EXPECT_EQ(s.new_window, 1);
  // This makes 17 + 400 = 417 characters, of which the setter keeps the first 255 and a
  // terminator.
  const std::string long_url = "http://a.example/" + std::string(400, 'b');
  url_settings_set_url(&s, long_url.c_str());
  EXPECT_EQ(std::string(s.url), long_url.substr(0, 255));
}

}  // namespace
