// The remote-control protocol of a browser on the X display: the browser's
// top-level window carries "_MOZILLA_VERSION"; a client takes
// "_MOZILLA_LOCK" while the server is grabbed, writes "_MOZILLA_COMMAND"
// and waits for "_MOZILLA_RESPONSE", then deletes the lock.
//
// Each call opens the default display and closes it again; the lock text
// is made once per process, the atoms and the virtual root once per call. Every wait ends after
// timeout_ms (the lock held by a client that never lets go, a browser that
// never answers).
#pragma once

#include "plug-ins/netopen/core/netopen_url.h"

// How long the opener waits for the lock and for an answer.
constexpr int kBrowserTimeoutMs = 10000;

// Sends the command to a browser on the display: BROWSER_OK when it
// answered 2xx; BROWSER_NONE without a display or a browser window. The
// lock is released on every path but BROWSER_GONE and a lock never taken.
BrowserResult browser_remote_command(const char* command, int timeout_ms);

// Opens the address: through a browser on the display when one answers,
// else by starting the browser program. FALSE for an address that
// url_refusal refuses, or when the program cannot start; then *why says so,
// for the user.
gboolean url_open(const char* url, int new_window, int timeout_ms, std::string* why);
