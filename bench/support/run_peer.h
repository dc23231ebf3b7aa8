// Runs a peer program that a benchmark compares against (vips, convert, …)
// and waits for it. One thread unless asked otherwise (VIPS_CONCURRENCY=1),
// so the comparison is with our single-threaded code. TRUE when it started
// and exited with status 0; a start failure is printed.
#pragma once

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <glib.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

namespace bench_peer {

inline bool run_peer(const std::vector<std::string>& args, bool one_thread = true) {
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  gchar** envp = g_get_environ();
  if (one_thread) envp = g_environ_setenv(envp, "VIPS_CONCURRENCY", "1", TRUE);
  gint status = -1;
  GError* error = nullptr;
  const gboolean ok = g_spawn_sync(nullptr, argv.data(), envp, G_SPAWN_SEARCH_PATH, nullptr,
                                   nullptr, nullptr, nullptr, &status, &error);
  g_strfreev(envp);
  if (!ok) {
    fprintf(stderr, "%s: %s\n", args[0].c_str(), error->message);
    g_error_free(error);
    return false;
  }
  return g_spawn_check_wait_status(status, nullptr);
}

// One run of the peer timed as the iteration's manual time; FALSE (and the
// benchmark skipped) when it failed.
inline bool timed_peer(benchmark::State& state, const std::vector<std::string>& args) {
  const auto t0 = std::chrono::steady_clock::now();
  if (!run_peer(args)) {
    state.SkipWithError("the peer failed");
    return false;
  }
  state.SetIterationTime(
      std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
  return true;
}

// The peer once per iteration, each run timed (UseManualTime).
inline void time_peer(benchmark::State& state, const std::vector<std::string>& args) {
  for (auto _ : state)
    if (!timed_peer(state, args)) return;
}

// Starts argv[0] (a path) with its output thrown away; the caller waits
// for or kills the returned child (-1 when fork failed).
inline pid_t start_quiet(const char* const* argv) {
  pid_t pid = fork();
  if (pid == 0) {
    int null = open("/dev/null", O_WRONLY);
    dup2(null, 1);
    dup2(null, 2);
    execv(argv[0], const_cast<char* const*>(argv));
    _exit(127);
  }
  return pid;
}

// The benchmark program's own path from its argv[0], for starting itself
// in another role.
inline std::string own_path(const char* argv0) {
  if (argv0[0] == '/') return argv0;
  const char* pwd = getenv("PWD");
  return std::string(pwd ? pwd : ".") + "/" + argv0;
}

}  // namespace bench_peer
