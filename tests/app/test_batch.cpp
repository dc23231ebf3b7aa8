// Batch mode: commands from the command line and standard input handed to
// the scripting extension, in process and without a display.
#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>

#include <string>
#include <vector>

#include "app/app_procs.h"
#include "app/batch.h"
#include "base/flags.h"
#include "base/kesp_dirs.h"
#include "pdb/procedural_db.h"
#include "tests/support/kesp_test.h"

namespace {

// The numbers follow C prefixes, so 0x10 gives 16 and 010 gives 8, and the closing parenthesis may
// be absent. The words may be joined by one or more separators but not by none, and two numbers
// are too few.
TEST(BatchCommands, PerlServerPattern) {
  struct Case {
    const char* text;
    bool match;
    int a, b, c;
  } cases[] = {
      {"(extension_perl-server 0x10 010 3", true, 16, 8, 3},
      {"(extension-perl-server 1 2 3)", true, 1, 2, 3},
      {"(extension__perl__server 1 2 3)", true, 1, 2, 3},
      {"(extensionperl-server 1 2 3)", false, 0, 0, 0},
      {"(extension-perl-server 1 2)", false, 0, 0, 0},
      {"(kesp-quit 0)", false, 0, 0, 0},
  };
  for (const auto& c : cases) {
    int a = 0, b = 0, d = 0;
    EXPECT_EQ(bool(batch_parse_perl_server(c.text, &a, &b, &d)), c.match) << c.text;
    // The outputs are compared only after a match; what a refused text leaves in them is not
    // tested.
    if (c.match) {
      EXPECT_EQ(std::vector<int>({a, b, d}), std::vector<int>({c.a, c.b, c.c})) << c.text;
    }
  }
}

// A stand-in for the scripting extension: records the commands; "(fail)"
// is an execution error.
std::vector<std::string> evaluated;
// Declared ahead because the record below names the marshaller and the marshaller names the
// record.
Argument* eval_marshal(Argument* args);
ProcedureArgDef eval_args[] = {{PDB_INT32, "run_mode", ""}, {PDB_STRING, "command", ""}};
ProcedureArgDef eval_values[] = {{PDB_INT32, "ignored", ""}};
ProcedureRecord eval_proc = {"extension_quill_eval", "", "", "", "", "", INTERNAL,
                             2, eval_args, 1, eval_values, {eval_marshal}};
Argument* eval_marshal(Argument* args) {
  std::string text = static_cast<const char*>(args[1].value.pdb_pointer);
  // A run mode other than 1 leaves a mark in the recorded text, so each comparison with the plain
  // commands checks the mode too.
  evaluated.push_back(text + (args[0].value.pdb_int == 1 ? "" : " [mode]"));
  return procedural_db_return_args(&eval_proc, text != "(fail)");
}

// A registration that declares too few arguments must not be called.
int short_calls = 0;
Argument* short_marshal(Argument*) {
  short_calls++;
  return nullptr;
}
ProcedureArgDef short_args[] = {{PDB_INT32, "run_mode", ""}};
// Bears the same name as eval_proc, so a lookup by name can meet it in that one's place.
ProcedureRecord short_proc = {"extension_quill_eval", "", "", "", "", "", INTERNAL,
                              1, short_args, 0, nullptr, {short_marshal}};

class BatchTest : public KespTest {
 protected:
  void SetUp() override {
    KespTest::SetUp();
    g_setenv("KESP_DIRECTORY", dir_.path().c_str(), TRUE);
    kesp_dirs_forget();
    procedural_db_init();
    procedural_db_register(&eval_proc);
    // The list is global and outlives each test's fixture, so it is emptied here.
    evaluated.clear();
    batch_reset();
  }
  void TearDown() override {
    batch_reset();
    procedural_db_free();
    batch_commands = no_commands;
    kesp_dirs_forget();
    g_unsetenv("KESP_DIRECTORY");
    KespTest::TearDown();
  }
  // Takes the list by value to append the null that ends it. batch_commands points into this local
  // vector, so it must be set back before the vector goes.
  void run(std::vector<const char*> commands) {
    commands.push_back(nullptr);
    batch_commands = commands.data();
    batch_start();
    batch_commands = no_commands;
  }
  const char* no_commands[1] = {nullptr};
};

TEST_F(BatchTest, CommandsRunInOrderWithStatusLines) {
  testing::internal::CaptureStdout();
  // A failing command does not stop those after it, and a quit with 1 is evaluated like the
  // others, with "(b)" still run after it.
  run({"(a)", "(fail)", "(kesp-quit 1)", "(b)"});
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(evaluated, std::vector<std::string>({"(a)", "(fail)", "(kesp-quit 1)", "(b)"}));
  EXPECT_EQ(out,
            "batch command: executed successfully.\n"
            "batch command: experienced an execution error.\n"
            "batch command: executed successfully.\n"
            "batch command: executed successfully.\n");
}

TEST_F(BatchTest, RegistrationWithTooFewArgumentsIsACallingError) {
  procedural_db_register(&short_proc);
  testing::internal::CaptureStdout();
  run({"(a)"});
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "batch command: experienced a calling error.\n");
  // The calling error alone would not show that the marshaller was left alone; the counter does.
  EXPECT_EQ(short_calls, 0);
  // Removed by record, since the name is shared with eval_proc.
  procedural_db_unregister_record(&short_proc);
}

TEST_F(BatchTest, MissingExtensionIgnoresCommandsButPerlServerMessageStays) {
  procedural_db_unregister("extension_quill_eval");
  run({"(extension-perl-server 1 2 3)", "(a)", "-"});
  EXPECT_TRUE(evaluated.empty());
  EXPECT_TRUE(log_.contains(G_LOG_LEVEL_MESSAGE, "extension_perl_server not available"));
  EXPECT_TRUE(log_.contains(G_LOG_LEVEL_MESSAGE, "quill not available: batch mode disabled"));
}

TEST_F(BatchTest, StandardInputRunsLineByLineWhateverTheReadBoundaries) {
  // Covers leading blanks, a carriage return before the line feed, an empty line and a last line
  // with no line feed. The text has 32 bytes, so chunks of 31 leave a final read of a single byte.
  const std::string input = "  (a)\n(b)\r\n\n(c c)\n(unterminated)";
  const std::vector<std::string> want = {"(a)", "(b)", "(c c)", "(unterminated)"};
  for (size_t chunk : {size_t(1), size_t(2), size_t(3), size_t(5), size_t(31), input.size()}) {
    evaluated.clear();
    // The parent never sees the end of input, so the unfinished last line of one round must be
    // dropped before the next.
    batch_reset();
    testing::internal::CaptureStdout();
    for (size_t i = 0; i < input.size(); i += chunk)
      batch_input_bytes(input.data() + i, std::min(chunk, input.size() - i));
    // Before the end only complete lines ran.
    EXPECT_EQ(evaluated.size(), 3u) << "chunk " << chunk;
    // A read of zero bytes marks the end and makes the unterminated line run. It happens in a
    // child process, so the parent's list stays at three. Status 7 means that the list and the
    // finished exit both held, 8 that one did not.
    EXPECT_EXIT(
        {
          batch_input_bytes("", 0);
          exit(evaluated == want && app_exit_finish_done() ? 7 : 8);
        },
        ::testing::ExitedWithCode(7), "")
        << "chunk " << chunk;
    // Ends the capture, its text unused, because only one may be open when the next round starts
    // its own.
    testing::internal::GetCapturedStdout();
  }
}

TEST_F(BatchTest, QuitCommandInAnyCaseEndsWithStatusZeroAfterShutdown) {
  // Status 3 would mean that run came back, so status 0 shows that the quit command ended the
  // program before "(never)" could lead there.
  for (const char* quit : {"(kesp-quit 0)", "(KESP-QUIT 0)"}) {
    EXPECT_EXIT(
        {
          run({"(a)", quit, "(never)"});
          exit(3);
        },
        ::testing::ExitedWithCode(0), "")
        << quit;
  }
  // Without the extension the quit command still ends the program.
  procedural_db_unregister("extension_quill_eval");
  EXPECT_EXIT(
      {
        run({"(a)", "(kesp-quit 0)"});
        exit(3);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
