// Check macros, message routing and the fatal-error path.
#include <gtest/gtest.h>
#include <stdio.h>

#include "base/check.h"
#include "base/errors.h"
#include "base/flags.h"
#include "tests/support/kesp_test.h"

namespace {
// The condition and the function name are matched as text below, so renaming guarded or rewording
// x > 0 breaks the first test. A positive x gives a positive result, so -1 can only come from the
// early return.
int guarded(int x) {
  kesp_return_val_if_fail(x > 0, -1);
  return x * 2;
}

void guarded_void(int* out, int x) {
  kesp_return_if_fail(out != nullptr);
  *out = x;
}

// Outlives each case, so the routing loop clears it before every message.
std::vector<std::string> box_messages;
void box_sink(const char* m) { box_messages.push_back(m); }
}  // namespace

TEST(CheckMacros, CriticalMessageAndNeutralValue) {
  LogCapture log;
  EXPECT_EQ(guarded(3), 6);
  EXPECT_EQ(log.count(G_LOG_LEVEL_CRITICAL), 0);
  EXPECT_EQ(guarded(0), -1);
  ASSERT_EQ(log.count(G_LOG_LEVEL_CRITICAL), 1);
  std::string text = log.texts(G_LOG_LEVEL_CRITICAL)[0];
  EXPECT_TRUE(g_str_has_prefix(text.c_str(), "file ")) << text;
  EXPECT_NE(text.find("(guarded): assertion `x > 0' failed."), std::string::npos) << text;
  // The macro has to return before the store, which would otherwise write through null.
  guarded_void(nullptr, 1);
  EXPECT_TRUE(log.contains(G_LOG_LEVEL_CRITICAL, "assertion `out != nullptr' failed."));
}

TEST(CheckMacrosDeathTest, AssertEndsTheProgramWithItsMessage) {
  // The block runs in a child process, so neither the installed handlers nor the exit reach the
  // other tests. The pattern is matched against the child's stderr.
  EXPECT_EXIT(
      {
        kesp_errors_install_handlers();
        int value = 1;
        kesp_assert(value == 2);
      },
      ::testing::ExitedWithCode(1), "fatal error: file .*assertion failed: \\(value == 2\\)");
  EXPECT_EXIT(
      {
        kesp_errors_install_handlers();
        kesp_assert_not_reached();
      },
      ::testing::ExitedWithCode(1), "should not be reached");
}

TEST(MessageRouting, ByHandlerSetting) {
  struct Case {
    int handler;
    gboolean console;
    // The box is used only for MESSAGE_BOX with console FALSE. The unknown handler 7 falls back to
    // stderr like CONSOLE.
    bool to_box;
  } cases[] = {{MESSAGE_BOX, FALSE, true}, {MESSAGE_BOX, TRUE, false},
               {CONSOLE, FALSE, false},   {7, FALSE, false}};
  kesp_message_set_box_sink(box_sink);
  for (const auto& c : cases) {
    box_messages.clear();
    message_handler = c.handler;
    console_messages = c.console;
    testing::internal::CaptureStderr();
    kesp_message_func("hello");
    std::string err = testing::internal::GetCapturedStderr();
    if (c.to_box) {
      EXPECT_EQ(box_messages.size(), 1u);
      EXPECT_EQ(err, "");
    } else {
      EXPECT_TRUE(box_messages.empty());
      EXPECT_EQ(err, std::string(prog_name) + ": hello\n");
    }
  }
  // There is no fixture to undo these globals, so they are put back to console output by hand.
  kesp_message_set_box_sink(nullptr);
  message_handler = CONSOLE;
  console_messages = FALSE;
}

TEST(FatalErrorDeathTest, PrintsAndExitsWithStatusOne) {
  // An empty pattern accepts whatever is printed, so only the exit status is checked here.
  EXPECT_EXIT(
      {
        prog_name = "kesp";
        kesp_fatal_error("broken %d", 42);
      },
      ::testing::ExitedWithCode(1), "");
  EXPECT_EXIT(kesp_terminate("sigterm caught"), ::testing::ExitedWithCode(1), "");
}

// Incremented in the death test's child, where the parent cannot see it, so the hook reports the
// count on stderr.
static int shutdowns = 0;
static void count_shutdown() {
  shutdowns++;
  fprintf(stderr, "shutdown %d\n", shutdowns);
}

TEST(FatalErrorDeathTest, RunsTheForcedShutdownOnce) {
  EXPECT_EXIT(
      {
        kesp_fatal_set_shutdown_hook(count_shutdown);
        kesp_fatal_error("x");
      },
      ::testing::ExitedWithCode(1), "shutdown 1");
}
