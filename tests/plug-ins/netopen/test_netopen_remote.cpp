// The remote-control protocol against the fake browser on an X server of
// the test's own: what the browser receives, what each answer comes to,
// and the lock property after every run.
#include <unistd.h>

#include "plug-ins/netopen/netopen_remote.h"
#include "tests/plug-ins/dialog_driver.h"
#include "tests/plug-ins/netopen/fake_browser.h"

namespace {

// Time limit in milliseconds for a command. The cases that expect a time-out wait it out in full,
// so a larger value makes the tests slower by as much for each of them.
constexpr int kShortMs = 1500;

class NetopenRemote : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(display_.up()); }
  // The lock text this process writes.
  static std::string own_lock() {
    // gethostname may cut a long name without ending it. It is offered 100 of the 101 zeroed
    // bytes, so the last one always ends the string. The process id is the test's own because the
    // remote command runs inside this process.
    char host[101] = {0};
    gethostname(host, 100);
    return "pid" + std::to_string(getpid()) + "@" + host;
  }
  dialogs::OwnDisplay display_;
};

TEST_F(NetopenRemote, EachAnswerComesToItsResultAndTheLockIsGoneAfterwards) {
  // A 2xx answer ends well, 4xx and 5xx each have their own error, and 1xx means keep waiting:
  // "100 busy;200 executed" succeeds while "100 busy" alone runs out of time. "ab" is too short to
  // hold a three-digit code, and "NONE" leaves the command unanswered.
  struct Case {
    const char* answers;
    BrowserResult result;
  } cases[] = {
      {"200 executed", BROWSER_OK},
      {"100 busy;200 executed", BROWSER_OK},
      {"500 failed", BROWSER_SERVER_ERROR},
      {"404 unknown", BROWSER_CLIENT_ERROR},
      {"xyzzy garbage", BROWSER_BAD_RESPONSE},
      {"ab", BROWSER_BAD_RESPONSE},
      {"NONE", BROWSER_TIMEOUT},
      {"100 busy", BROWSER_TIMEOUT},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answers);
    browsertest::FakeBrowser browser(c.answers);
    ASSERT_FALSE(browser.window().empty());
    EXPECT_EQ(browser_remote_command("openURL(http://a.example/)", kShortMs), c.result);
    // The command arrived while this process held the lock.
    EXPECT_EQ(browser.record(), "command=openURL(http://a.example/) lock=" + own_lock() + "\n");
    // This holds for the errors and time-outs too: a lock left behind would keep the next client
    // waiting.
    EXPECT_TRUE(browsertest::lock_gone(browser.window()))
        << browsertest::lock_property(browser.window());
  }
}

TEST_F(NetopenRemote, ADestroyedWindowHasAResultOfItsOwn) {
  browsertest::FakeBrowser browser("DESTROY");
  ASSERT_FALSE(browser.window().empty());
  // The window goes away after it has received the command, so this must be told apart from
  // finding no browser and from a time-out. There is no lock to check, as the property went with
  // the window.
  EXPECT_EQ(browser_remote_command("openURL(x)", kShortMs), BROWSER_GONE);
  EXPECT_NE(browser.record().find("command=openURL(x)"), std::string::npos);
}

TEST_F(NetopenRemote, ABrowserBelowAVirtualRootIsFound) {
  // The second argument puts the browser's window one level deeper, below a virtual root, so a
  // search of the real root's children alone would miss it.
  browsertest::FakeBrowser browser("200 executed", true);
  ASSERT_FALSE(browser.window().empty());
  EXPECT_EQ(browser_remote_command("openURL(v)", kShortMs), BROWSER_OK);
  EXPECT_EQ(browser.record(), "command=openURL(v) lock=" + own_lock() + "\n");
  EXPECT_TRUE(browsertest::lock_gone(browser.window()));
}

TEST_F(NetopenRemote, ALockHeldByAnotherClientIsWaitedForUntilReleased) {
  browsertest::FakeBrowser browser("200 executed");
  ASSERT_FALSE(browser.window().empty());
  browsertest::LockHolder other(browser.id(), "pid1@elsewhere");
  // The limit of 5000 ms below leaves ample room for the release after 700 ms.
  other.release_after(700);
  const gint64 start = g_get_monotonic_time();
  EXPECT_EQ(browser_remote_command("openURL(w)", 5000), BROWSER_OK);
  // The clock counts in microseconds, so the wait must last at least 600 ms. The 100 ms of slack
  // allow for the release timer having been started before the clock was read.
  EXPECT_GE(g_get_monotonic_time() - start, 600000);
  EXPECT_EQ(browser.record(), "command=openURL(w) lock=" + own_lock() + "\n");
  EXPECT_TRUE(browsertest::lock_gone(browser.window()));
}

TEST_F(NetopenRemote, ALockNeverReleasedTimesOutAndStaysTheOthers) {
  browsertest::FakeBrowser browser("200 executed");
  ASSERT_FALSE(browser.window().empty());
  browsertest::LockHolder other(browser.id(), "pid1@elsewhere");
  EXPECT_EQ(browser_remote_command("openURL(w)", kShortMs), BROWSER_TIMEOUT);
  // Without the lock the command must not be sent, and giving up must not remove a lock that
  // belongs to someone else.
  EXPECT_EQ(browser.record(), "");
  EXPECT_NE(browsertest::lock_property(browser.window()).find("\"pid1@elsewhere\""),
            std::string::npos);
}

TEST_F(NetopenRemote, NoBrowserWindowOrNoDisplayIsNoRemote) {
  EXPECT_EQ(browser_remote_command("openURL(n)", kShortMs), BROWSER_NONE);
  // Copied into a string, because the pointer from getenv may no longer hold after setenv changes
  // the variable.
  const std::string display = getenv("DISPLAY");
  setenv("DISPLAY", ":999", 1);
  EXPECT_EQ(browser_remote_command("openURL(n)", kShortMs), BROWSER_NONE);
  // Put back so that whatever runs later in this process reaches the test's display again.
  setenv("DISPLAY", display.c_str(), 1);
}

}  // namespace
