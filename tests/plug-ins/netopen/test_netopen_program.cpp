// netopen as the editor runs it, on an X server of the test's own: its
// "-query", the run modes against the fake browser, the start of the
// browser program when no browser answers, what the user is told when
// nothing can open the address, and the "Open URL" dialog.
#include <unistd.h>

#include "tests/plug-ins/dialog_driver.h"
#include "tests/plug-ins/window_close.h"
#include "tests/support/wait_until.h"
#include "tests/plug-ins/netopen/fake_browser.h"
#include "tests/plug-ins/query_expect.h"
#include "tests/plug-ins/scripted_host.h"

namespace {

// A directory holding only the fake browser program "netscape", which
// records its argument vector.
class ProgramDir {
 public:
  // The link is named "netscape" so that a PATH search finds the recorder under that name, and its
  // record then starts with that word. With with_program false the directory stays empty and such
  // a search finds nothing.
  explicit ProgramDir(bool with_program = true) {
    if (with_program) {
      EXPECT_EQ(symlink(KESP_ARGV_RECORDER_PATH, dir_.file("netscape").c_str()), 0);
    }
  }
  // PATH holds this one directory, so a browser installed on the machine cannot be started by name
  // in place of the recorder. The tests compare messages literally, hence the fixed C locale.
  std::vector<std::string> env() const {
    return {"PATH=" + dir_.path(), "ARGV_RECORD=" + dir_.file("argv"), "HOME=" + dir_.path(),
            "LC_ALL=C"};
  }
  // Tests that expect no start compare this with "", so a record that was not written has to read
  // as empty text.
  std::string argv() const { return read_file(dir_.file("argv")); }
  // The program runs detached: wait for its record.
  std::string argv_when_written() const {
    test_support::wait_until([this] { return argv().find("\n\n") != std::string::npos; });
    return argv();
  }

 private:
  TempDir dir_;
};

// The order is that of the declared parameters: run mode, address, window choice. Run mode 1 goes
// without the dialog; the dialog tests pass 0 instead.
scripted::Values url_args(const char* url, int new_window) {
  scripted::Values v;
  v.i32(1).str(url).i32(new_window);
  return v;
}
// Each call succeeds but brings no values back, so a request for stored settings finds none and
// the plug-in is left with its defaults.
scripted::Values answer_nothing(const scripted::Call&) { return scripted::success(); }

class NetopenProgram : public ::testing::Test {
 protected:
  // A fatal failure in SetUp keeps the test body from running, so no test looks for windows
  // without a display. The fixture is made anew for each test, and so is its display.
  void SetUp() override { ASSERT_TRUE(display_.up()); }
  dialogs::OwnDisplay display_;
};

TEST_F(NetopenProgram, QueryInstallsOneExtensionWithThreeArguments) {
  auto installed = plugtest::query_program(KESP_NETOPEN_PATH);
  ASSERT_EQ(installed.size(), 1u);
  plugtest::Installed want;
  want.name = "extension_net_open";
  want.blurb = "open URL in Netscape";
  want.help = "You need to have Netscape installed";
  want.date = "1997";
  want.menu_path = "<Toolbox>/Xtns/Net Open/Open URL...";
  want.image_types = "RGB*, GRAY*, INDEXED*";
  want.type = 2;
  // The leading number is the wire type of the parameter: 0 is INT32 and 4 is STRING.
  want.params = {{0, "run_mode", "Interactive, non-interactive"},
                 {4, "url", "URL of a document to open"},
                 {0, "new_window", "Create a new window or use existing one?"}};
  plugtest::expect_installed(installed[0], want);
}

TEST_F(NetopenProgram, ARunningBrowserGetsTheCommandWithoutBlanks) {
  struct Case {
    int new_window;
    const char* received;
  } cases[] = {{1, "command=openURL(http://a.example/x,new-window)"},
               {0, "command=openURL(http://a.example/x)"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.received);
    // The first answer only reports progress, so the plug-in has to go on waiting until the 200
    // arrives before it counts the command as done.
    browsertest::FakeBrowser browser("100 loading;200 executed");
    ASSERT_FALSE(browser.window().empty());
    ProgramDir programs;
    scripted::Run run(KESP_NETOPEN_PATH, "extension_net_open",
                      url_args("   http://a.example/x", c.new_window), answer_nothing,
                      programs.env());
    EXPECT_EQ(run.wait(), PDB_SUCCESS);
    // rfind with position 0 tests for a prefix, because the record goes on with the lock text
    // after the command. The closing bracket in the second expected text still tells it from the
    // new-window form.
    EXPECT_EQ(browser.record().rfind(c.received, 0), 0u) << browser.record();
    // A browser that took the command must not be joined by a second one started as a program.
    EXPECT_EQ(programs.argv(), "");
    EXPECT_TRUE(browsertest::lock_gone(browser.window()));
  }
}

TEST_F(NetopenProgram, AFailingOrMissingBrowserStartsTheProgramWithTheAddress) {
  // The three cases are a reported failure, an answer that is not in the protocol's form, and no
  // browser at all: for the empty text no window is made and the pointer stays null.
  for (const char* answers : {"500 failed", "xyzzy garbage", ""}) {
    SCOPED_TRACE(answers);
    std::unique_ptr<browsertest::FakeBrowser> browser;
    if (*answers) browser = std::make_unique<browsertest::FakeBrowser>(answers);
    ProgramDir programs;
    // The leading blank must be gone from the recorded argument. The request for a new window
    // leaves no trace there, since the program gets the address alone.
    scripted::Run run(KESP_NETOPEN_PATH, "extension_net_open", url_args(" http://a.example/y", 1),
                      answer_nothing, programs.env());
    // Starting the program counts as success, whatever the running browser answered before.
    EXPECT_EQ(run.wait(), PDB_SUCCESS);
    // Its name and the address, as two arguments: no shell took them.
    EXPECT_EQ(programs.argv_when_written(), "netscape\nhttp://a.example/y\n\n");
    // A failed command must give the lock back as well, or other clients would go on waiting for
    // this browser.
    if (browser) {
      EXPECT_TRUE(browsertest::lock_gone(browser->window()));
    }
  }
}

// The messages the user is shown: what the plug-in asked the editor's
// "kesp_message" to show.
std::vector<std::string> messages(scripted::Run& run) { return run.first_strings("kesp_message"); }

TEST_F(NetopenProgram, RefusedAddressesAndAProgramThatCannotStartAreExecutionErrors) {
  struct Case {
    const char* name;
    scripted::Values args;
    const char* message;  // what the user is told; none for a calling error
  };
  std::vector<Case> cases;
  cases.push_back({"option-like address", url_args("-remote", 1),
                   "Net Open: an address cannot begin with \"-\"."});
  cases.push_back({"blank address", url_args("   ", 1), "Net Open: no address to open."});
  // The third declared argument is left out, so this is a wrong call and not a wrong address; the
  // user is told nothing. std::move is there because the chained calls hand back a reference to
  // the temporary.
  cases.push_back(
      {"two arguments", std::move(scripted::Values().i32(1).str("http://a.example/")), nullptr});
  // The middle value goes in as a number just to hold its place, then its type and pointer are
  // overwritten by hand to make it a null string.
  scripted::Values null_url;
  null_url.i32(1).i32(0).i32(1);  // a null STRING on the wire reads as null
  null_url.params()[1].type = PDB_STRING;
  null_url.params()[1].data.d_string = nullptr;
  cases.push_back({"null address", std::move(null_url), nullptr});
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    ProgramDir programs;
    scripted::Run run(KESP_NETOPEN_PATH, "extension_net_open", std::move(c.args), answer_nothing,
                      programs.env());
    EXPECT_EQ(run.wait(), PDB_EXECUTION_ERROR);
    // The browser program would run detached and could write its record after the plug-in has
    // returned. The pause gives a wrongly started one time to show up before the check that
    // nothing was recorded.
    g_usleep(100000);
    EXPECT_EQ(programs.argv(), "");
    EXPECT_EQ(messages(run), c.message ? std::vector<std::string>{c.message}
                                       : std::vector<std::string>{});
  }
  // The address is good here, but there is neither a browser window nor a program on PATH, so both
  // ways of opening it fail.
  ProgramDir none(false);
  scripted::Run run(KESP_NETOPEN_PATH, "extension_net_open", url_args("http://a.example/", 1),
                    answer_nothing, none.env());
  EXPECT_EQ(run.wait(), PDB_EXECUTION_ERROR);
  const std::vector<std::string> told = messages(run);
  ASSERT_EQ(told.size(), 1u);
  // Only the beginning is compared. The reason after the last newline is left open, as its wording
  // is not the plug-in's own message text.
  EXPECT_EQ(told[0].rfind("Net Open: could not open http://a.example/.\nNo browser answered, and "
                          "the browser program \"netscape\" could not be started:\n",
                          0),
            0u)
      << told[0];
}

// OK in the dialog with no browser on the machine: the user is told, the
// run fails, and the settings are stored all the same.
TEST_F(NetopenProgram, OkWithoutABrowserTellsTheUser) {
  ProgramDir none(false);
  // An interactive run gets the run mode alone; address and window choice come from the dialog.
  scripted::Run run(KESP_NETOPEN_PATH, "extension_net_open", std::move(scripted::Values().i32(0)),
                    answer_nothing, none.env());
  const std::string w = dialogs::find_window("Open URL");
  ASSERT_FALSE(w.empty()) << run.error_output();
  dialogs::focus(w);
  // The position is fixed, so a change to the dialog's layout means new numbers here and in the
  // other dialog test.
  dialogs::click(w, 62, 96);  // "OK"
  EXPECT_EQ(run.wait(), PDB_EXECUTION_ERROR);
  const std::vector<std::string> told = messages(run);
  ASSERT_EQ(told.size(), 1u);
  EXPECT_NE(told[0].find("\"netscape\" could not be started"), std::string::npos) << told[0];
  // Nothing was typed and no settings were stored, so the address in the message is the one the
  // dialog starts with.
  EXPECT_NE(told[0].find("https://"), std::string::npos) << "the address it was to open";
  bool stored = false;
  for (const auto& c : run.calls()) stored = stored || c.name == "kesp_procedural_db_set_data";
  EXPECT_TRUE(stored);
}

TEST_F(NetopenProgram, AnotherProcedureNameEndsTheProgram) {
  ProgramDir programs;
  scripted::Run run(KESP_NETOPEN_PATH, "extension_net_close", url_args("http://a.example/", 1),
                    answer_nothing, programs.env());
  // The failed assertion ends the program before it can return a status, which wait() reports as
  // -1.
  EXPECT_EQ(run.wait(), -1);
  // The line number in the message is left out of the comparison, so that edits to the plug-in's
  // source do not break this test.
  EXPECT_NE(run.error_output().find("file netopen: line "), std::string::npos)
      << run.error_output();
  EXPECT_NE(run.error_output().find("(run): assertion failed: (FALSE)"), std::string::npos);
}

// Builds the settings block as the plug-in keeps it: 256 bytes for the address, then the window
// choice as 4 bytes in the machine's own byte order. The zero fill ends the string, so url may
// have at most 255 characters.
std::vector<guint8> stored(const char* url, gint32 new_window) {
  std::vector<guint8> block(260, 0);
  memcpy(block.data(), url, strlen(url));
  memcpy(block.data() + 256, &new_window, 4);
  return block;
}

TEST_F(NetopenProgram, TheDialogShowsTheStoredSettingsAndStoresTheEditedOnes) {
  ProgramDir programs;
  // The reply carries the status, the byte count and then the bytes, and the count has to match
  // the 260 bytes of the block. Other calls get a bare success.
  auto answer = [](const scripted::Call& c) {
    if (c.name == "kesp_procedural_db_get_data") {
      scripted::Values v;
      v.status(PDB_SUCCESS).i32(260).i8array(stored("http://stored.example/", 1));
      return v;
    }
    return scripted::success();
  };
  scripted::Run run(KESP_NETOPEN_PATH, "extension_net_open", std::move(scripted::Values().i32(0)),
                    answer, programs.env());
  const std::string w = dialogs::find_window("Open URL");
  ASSERT_FALSE(w.empty()) << run.error_output();
  dialogs::focus(w);
  dialogs::screenshot("netopen-dialog");
  // The entry has the focus and shows the stored address: add to it, pick
  // "current", then OK.
  dialogs::keys({"End"});
  dialogs::type("typed");
  // The stored choice was 1, so the 0 found in the block at the end can only come from this click.
  dialogs::click(w, 215, 57);  // "current"
  dialogs::screenshot("netopen-edited");
  dialogs::click(w, 62, 96);  // "OK"
  EXPECT_EQ(run.wait(), PDB_SUCCESS);
  EXPECT_EQ(programs.argv_when_written(), "netscape\nhttp://stored.example/typed\n\n");
  std::vector<guint8> block;
  for (const auto& c : run.calls())
    if (c.name == "kesp_procedural_db_set_data") {
      EXPECT_EQ(c.strings, std::vector<std::string>{"extension_net_open"});
      block = c.bytes;
    }
  // If nothing was stored the block is still empty, and this check stops the test before bytes 256
  // to 259 are read.
  ASSERT_EQ(block.size(), 260u);
  EXPECT_STREQ(reinterpret_cast<const char*>(block.data()), "http://stored.example/typed");
  // The start value -1 is neither of the two choices, and copying the bytes out avoids reading an
  // integer through a cast pointer.
  gint32 flag = -1;
  memcpy(&flag, block.data() + 256, 4);
  EXPECT_EQ(flag, 0);
}

TEST_F(NetopenProgram, CancelOpensNothingAndStoresNothing) {
  ProgramDir programs;
  scripted::Run run(KESP_NETOPEN_PATH, "extension_net_open", std::move(scripted::Values().i32(0)),
                    answer_nothing, programs.env());
  const std::string w = dialogs::find_window("Open URL");
  ASSERT_FALSE(w.empty());
  dialogs::focus(w);
  // The dialog is dismissed by closing its window, and the run still has to end as a success, not
  // as an error.
  dialogs::close(w);
  EXPECT_EQ(run.wait(), PDB_SUCCESS);
  g_usleep(100000);
  EXPECT_EQ(programs.argv(), "");
  for (const auto& c : run.calls()) EXPECT_NE(c.name, "kesp_procedural_db_set_data");
}

}  // namespace
