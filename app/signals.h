// Signal handling of the editor.
//
// Termination signals (HUP, INT, QUIT, ABRT, TERM) end the program at once:
// "<prog> terminated: <reason>" on standard output, status 1, nothing saved.
// Crash signals (BUS, SEGV, FPE) print one "<prog>: fatal error: <reason>"
// line and take their default action: a corrupted process runs no shut-down
// and rewrites no file. Both remove the temporary files of the writes in
// flight (base/file_write.h) first. SIGPIPE is ignored, so a write to a dead plug-in
// fails with EPIPE instead of ending the editor.
//
// Children: whoever starts a child waits for it by process ID. The SIGCHLD
// handler reaps only the children handed to it with kesp_child_reap_later
// (children nobody waits for), so it never steals another waiter's status.
#pragma once

#include <sys/types.h>

// Installs every handler above. Call once, after the command line is read
// (prog_name and debug_handlers are final then).
void kesp_signals_install();

// The handlers themselves (installed by kesp_signals_install).
void on_signal(int sig);
void on_sigchld(int sig);

// Hands a child over to the SIGCHLD handler, which reaps it when it ends
// (at once, when it already ended). Nobody else may wait for it afterwards.
void kesp_child_reap_later(pid_t pid);

// Restores the default disposition of every signal the editor handles; for
// a child between fork and exec.
void kesp_signals_reset_for_child();
