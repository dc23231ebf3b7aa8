// Running a real program (kesp, a plug-in) from a test as a child process
// and collecting what it printed and how it ended.
//
// The child gets only the environment the test gives it (program_env), so
// a run does not depend on the user's settings. A child that cannot be
// started is a failure of the calling test (recorded here); its run then
// has status -1.
#pragma once

#include <glib.h>

#include <string>
#include <vector>

struct ProgramRun {
  std::string out, err;  // err stays empty where standard error is discarded
  int status = -1;       // the wait status
  // False when the program ended before taking all of its standard input.
  bool all_input_written = true;
  bool exited(int code) const;
};

// The variables given, followed by those of the test's own environment a
// child needs to reach the display and to run under the sanitizers:
// DISPLAY, XAUTHORITY, the sanitizers' options and G_SLICE, where set.
std::vector<std::string> program_env(std::vector<std::string> vars);

// NULL-terminated pointers into the strings, for the spawn calls; valid as
// long as the strings are.
std::vector<char*> c_strings(std::vector<std::string>& strings);

// A child setup: no core file when the program crashes or is killed.
void no_core_dumps(gpointer);

// Runs argv (found on PATH) to its end; collects standard output and error.
ProgramRun run_program(std::vector<std::string> argv, std::vector<std::string> env,
                       GSpawnChildSetupFunc setup = nullptr, gpointer setup_data = nullptr);

// Runs argv with a pipe on its standard input: writes the first piece at
// once and each further one after a pause of pause_us, closes the pipe
// (after the program ended when keep_open), and collects standard output
// until the program ends. Standard error goes to the null device.
ProgramRun run_program_with_input(std::vector<std::string> argv, std::vector<std::string> env,
                                  const std::vector<std::string>& pieces, bool keep_open = false,
                                  GSpawnChildSetupFunc setup = nullptr, gulong pause_us = 100000);
