#include "app/signals.h"

#include <errno.h>
#include <signal.h>
#include <string.h>
#include <sys/wait.h>
#include <unistd.h>

#include <glib.h>

#include "base/file_write.h"
#include "base/flags.h"
#include "base/intl.h"
#include "pdb/plug_in.h"
#include "pixel/tile_swap.h"

namespace {

volatile sig_atomic_t caught = 0;

// Reasons are translated before any signal can arrive: the handler may only
// write bytes.
struct Reason {
  int sig;
  const char* text;
  bool crash;
  const char* translated;
};
Reason reasons[] = {
    {SIGHUP, N_("sighup caught"), false, nullptr},  {SIGINT, N_("sigint caught"), false, nullptr},
    {SIGQUIT, N_("sigquit caught"), false, nullptr}, {SIGABRT, N_("sigabrt caught"), false, nullptr},
    {SIGBUS, N_("sigbus caught"), true, nullptr},    {SIGSEGV, N_("sigsegv caught"), true, nullptr},
    {SIGTERM, N_("sigterm caught"), false, nullptr}, {SIGFPE, N_("sigfpe caught"), true, nullptr},
};
const char* unknown_reason = nullptr;

// Children handed to the reaper; 0 marks a free slot.
constexpr int kReapSlots = 128;
volatile sig_atomic_t reap_pids[kReapSlots];

void write_all(int fd, const char* s) {
  size_t n = strlen(s);
  while (n > 0) {
    ssize_t w = write(fd, s, n);
    if (w < 0) {
      if (errno == EINTR) continue;
      return;
    }
    s += w;
    n -= size_t(w);
  }
}

void reap_registered() {
  for (int i = 0; i < kReapSlots; i++) {
    pid_t pid = reap_pids[i];
    if (pid <= 0) continue;
    pid_t r = waitpid(pid, nullptr, WNOHANG);
    if (r == pid || (r < 0 && errno == ECHILD)) reap_pids[i] = 0;
  }
}

}  // namespace

void on_signal(int sig) {
  if (caught) {
    // A second signal while the first is handled: take the default action.
    signal(sig, SIG_DFL);
    raise(sig);
    return;
  }
  caught = 1;
  // A file being rewritten keeps its old contents; its temporary goes.
  kesp_file_write_remove_in_flight();
  // No plug-in, nor anything it started, outlives the editor.
  plug_in_kill_groups();
  const Reason* reason = nullptr;
  for (const auto& r : reasons)
    if (r.sig == sig) reason = &r;
  const char* text = reason ? reason->translated : unknown_reason;
  // Ending at once: the swap file goes with the program (a crash leaves it
  // to the sweep of a later start).
  if (reason && !reason->crash) tile_swap_remove_files();
  if (!reason || reason->crash) {
    write_all(1, prog_name);
    write_all(1, ": fatal error: ");
    write_all(1, text);
    write_all(1, "\n");
    signal(sig, SIG_DFL);
    raise(sig);  // delivered when the handler returns
    return;
  }
  write_all(1, prog_name);
  write_all(1, " terminated: ");
  write_all(1, text);
  write_all(1, "\n");
  if (debug_handlers && isatty(0) && isatty(1)) g_on_error_query(prog_name);
  _exit(1);
}

void on_sigchld(int) {
  int saved = errno;
  reap_registered();
  errno = saved;
}

void kesp_child_reap_later(pid_t pid) {
  if (pid <= 0) return;
  sigset_t block, old;
  sigemptyset(&block);
  sigaddset(&block, SIGCHLD);
  sigprocmask(SIG_BLOCK, &block, &old);
  for (int i = 0; i < kReapSlots; i++) {
    if (reap_pids[i] == 0) {
      reap_pids[i] = pid;
      break;
    }
  }
  reap_registered();  // it may have ended already
  sigprocmask(SIG_SETMASK, &old, nullptr);
}

void kesp_signals_install() {
  for (auto& r : reasons) r.translated = _(r.text);
  unknown_reason = _("unknown signal");

  struct sigaction sa;
  memset(&sa, 0, sizeof sa);
  sigemptyset(&sa.sa_mask);
  sa.sa_handler = on_signal;
  for (const auto& r : reasons) {
    // Crash signals reset to the default on entry, so a fault inside the
    // handler ends the process instead of looping.
    sa.sa_flags = r.crash ? SA_RESETHAND : 0;
    sigaction(r.sig, &sa, nullptr);
  }

  struct sigaction ign;
  memset(&ign, 0, sizeof ign);
  sigemptyset(&ign.sa_mask);
  ign.sa_handler = SIG_IGN;
  sigaction(SIGPIPE, &ign, nullptr);

  struct sigaction chld;
  memset(&chld, 0, sizeof chld);
  sigemptyset(&chld.sa_mask);
  chld.sa_handler = on_sigchld;
  chld.sa_flags = SA_RESTART | SA_NOCLDSTOP;
  sigaction(SIGCHLD, &chld, nullptr);
}

void kesp_signals_reset_for_child() {
  for (const auto& r : reasons) signal(r.sig, SIG_DFL);
  signal(SIGPIPE, SIG_DFL);
  signal(SIGCHLD, SIG_DFL);
}
