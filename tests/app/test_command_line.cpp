// The command line: options, the files left over, batch commands and the
// alternate rc files.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/batch.h"
#include "app/main_options.h"
#include "base/flags.h"
#include "tests/support/kesp_test.h"

namespace {

// Feeds hand-built argument lists to the option parser and checks what it leaves behind: the
// returned result, the global flags, the batch command list and the emptied places of the argument
// vector. The parser writes into globals that outlive a call, so each parse clears them first and
// gathers most of the outcome in a Parsed. Flags such as no_interface and be_verbose are not
// copied, so a test has to read them before it parses again.
void reset_flags() {
  no_interface = no_data = no_splash = no_splash_image = be_verbose = FALSE;
  debug_handlers = console_messages = restore_session = FALSE;
  alternate_kesprc = alternate_system_kesprc = nullptr;
}

struct Parsed {
  KespCommandLine result;
  std::vector<std::string> files;  // what is left, "" for a consumed place
  std::vector<std::string> batch;
  std::string user_rc, system_rc;  // copies: the flags point into the vector
};

Parsed parse(std::vector<std::string> args) {
  reset_flags();
  args.insert(args.begin(), "kesp");
  std::vector<char*> argv;
  // Pointers are taken only after the program name is inserted, since the insert may move the
  // strings.
  for (auto& a : args) argv.push_back(a.data());
  Parsed p;
  p.result = kesp_parse_options(int(argv.size()), argv.data());
  for (size_t i = 1; i < argv.size(); i++) p.files.push_back(argv[i] ? argv[i] : "");
  for (const char** c = batch_commands; *c; c++) p.batch.push_back(*c);
  p.user_rc = alternate_kesprc ? alternate_kesprc : "";
  p.system_rc = alternate_system_kesprc ? alternate_system_kesprc : "";
  // The argument strings die when this returns, so no global may go on pointing at them; the texts
  // were copied just above.
  alternate_kesprc = alternate_system_kesprc = nullptr;
  return p;
}

TEST(CommandLine, OptionTable) {
  // Order decides the first two rows: after -b even -n is a batch command and no_interface stays
  // false, while before it -n is a flag.
  struct Case {
    std::vector<std::string> args;
    bool usage, version, no_interface;
    std::vector<std::string> files, batch;
  } cases[] = {
      {{"-b", "-n"}, false, false, false, {"", ""}, {"-n"}},
      {{"f.tvd", "-n"}, false, false, true, {"f.tvd", ""}, {}},
      {{"-g", "a", "b"}, false, false, false, {"", "", "b"}, {}},
      {{"-"}, true, false, false, {"-"}, {}},
      {{"-v", "-h"}, true, true, false, {"", ""}, {}},
      {{"--kesprc"}, true, false, false, {""}, {}},
      {{"--system-kesprc"}, true, false, false, {""}, {}},
      {{"--batch"}, true, false, false, {""}, {}},
      {{"--no-xshm", "--no-shm"}, false, false, false, {"", ""}, {}},
      {{"-x"}, true, false, false, {"-x"}, {}},
      {{"-n", "-b", "(a)", "-", "(kesp-quit 0)"}, false, false, true, {"", "", "", "", ""},
       {"(a)", "-", "(kesp-quit 0)"}},
  };
  for (const auto& c : cases) {
    Parsed p = parse(c.args);
    std::string where = ::testing::PrintToString(c.args);
    EXPECT_EQ(bool(p.result.show_usage), c.usage) << where;
    EXPECT_EQ(bool(p.result.show_version), c.version) << where;
    EXPECT_EQ(bool(no_interface), c.no_interface) << where;
    EXPECT_EQ(p.files, c.files) << where;
    EXPECT_EQ(p.batch, c.batch) << where;
  }
  // Both rc options take the following word as their value, and neither word is mistaken for a
  // file.
  Parsed p = parse({"-g", "user.rc", "--system-kesprc", "sys.rc", "--verbose", "-r"});
  EXPECT_EQ(p.user_rc, "user.rc");
  EXPECT_EQ(p.system_rc, "sys.rc");
  EXPECT_TRUE(be_verbose);
  EXPECT_TRUE(restore_session);
  reset_flags();
}

}  // namespace
