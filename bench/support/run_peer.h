// Runs a peer program that a benchmark compares against (vips, convert, …)
// and waits for it. One thread unless asked otherwise (VIPS_CONCURRENCY=1),
// so the comparison is with our single-threaded code. TRUE when it started
// and exited with status 0; a start failure is printed.
#pragma once

#include <glib.h>
#include <stdio.h>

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

}  // namespace bench_peer
