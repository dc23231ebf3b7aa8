/*
 * Starts a program through GLib's spawn calls, with exactly the environment passed in, and gathers
 * its output and wait status in a ProgramRun. One runner leaves the pipes and the wait to
 * g_spawn_sync; the other feeds standard input itself, then reads the output to its end and reaps
 * the child. Both turn their strings into pointer arrays first and report a failed start the same
 * way.
 */
#include "tests/support/run_program.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

void fail_to_start(const std::vector<std::string>& argv, GError* error) {
  ADD_FAILURE() << "could not start " << (argv.empty() ? "" : argv[0]) << ": "
                << (error ? error->message : "");
  g_clear_error(&error);
}

}  // namespace

// A run that never started keeps status -1, which does not count as a normal exit, so this is
// false for every code; status 256 is exit code 1.
bool ProgramRun::exited(int code) const {
  return WIFEXITED(status) && WEXITSTATUS(status) == code;
}

std::vector<std::string> program_env(std::vector<std::string> vars) {
  for (const char* name : {"DISPLAY", "XAUTHORITY", "ASAN_OPTIONS", "LSAN_OPTIONS", "UBSAN_OPTIONS",
                           "G_SLICE"})
    if (const char* v = getenv(name)) vars.push_back(std::string(name) + "=" + v);
  return vars;
}

std::vector<char*> c_strings(std::vector<std::string>& strings) {
  std::vector<char*> c;
  for (auto& s : strings) c.push_back(s.data());
  c.push_back(nullptr);
  return c;
}

// Runs in the child between fork and exec, so the test's own limit stays as it was.
void no_core_dumps(gpointer) {
  struct rlimit none = {0, 0};
  setrlimit(RLIMIT_CORE, &none);
}

ProgramRun run_program(std::vector<std::string> argv, std::vector<std::string> env,
                       GSpawnChildSetupFunc setup, gpointer setup_data) {
  auto a = c_strings(argv);
  auto e = c_strings(env);
  ProgramRun r;
  char *out = nullptr, *err = nullptr;
  GError* error = nullptr;
  if (!g_spawn_sync(nullptr, a.data(), e.data(), G_SPAWN_SEARCH_PATH, setup, setup_data, &out,
                    &err, &r.status, &error)) {
    fail_to_start(argv, error);
    return r;
  }
  r.out = out ? out : "";
  r.err = err ? err : "";
  g_free(out);
  g_free(err);
  return r;
}

ProgramRun run_program_with_input(std::vector<std::string> argv, std::vector<std::string> env,
                                  const std::vector<std::string>& pieces, bool keep_open,
                                  GSpawnChildSetupFunc setup, gulong pause_us) {
  auto a = c_strings(argv);
  auto e = c_strings(env);
  ProgramRun r;
  GPid pid;
  int in_fd, out_fd;
  GError* error = nullptr;
  // Without G_SPAWN_DO_NOT_REAP_CHILD the waitpid below could not get the status.
  if (!g_spawn_async_with_pipes(
          nullptr, a.data(), e.data(),
          GSpawnFlags(G_SPAWN_DO_NOT_REAP_CHILD | G_SPAWN_SEARCH_PATH | G_SPAWN_STDERR_TO_DEV_NULL),
          setup, nullptr, &pid, &in_fd, &out_fd, nullptr, &error)) {
    fail_to_start(argv, error);
    return r;
  }
  // Set only after the spawn, since an ignored signal stays ignored across exec and the program
  // would inherit it.
  void (*old)(int) = signal(SIGPIPE, SIG_IGN);  // the program may end before reading all
  for (size_t i = 0; i < pieces.size(); i++) {
    const std::string& piece = pieces[i];
    if (i > 0) g_usleep(pause_us);
    if (write(in_fd, piece.data(), piece.size()) != ssize_t(piece.size())) {
      r.all_input_written = false;
      break;
    }
  }
  if (!keep_open) close(in_fd);
  char buf[4096];
  for (ssize_t n; (n = read(out_fd, buf, sizeof buf)) > 0;) r.out.append(buf, size_t(n));
  // Waits only once the output has ended: a child blocked on a full pipe would never exit.
  waitpid(pid, &r.status, 0);
  if (keep_open) close(in_fd);
  signal(SIGPIPE, old);
  close(out_fd);
  g_spawn_close_pid(pid);
  return r;
}
