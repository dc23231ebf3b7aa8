#include "pdb/plug_in.h"

#include "pdb/plug_in_menus.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <string.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include "base/datafiles.h"
#include "base/intl.h"
#include "base/settings.h"
#include "base/unique_fd.h"
#include "model/drawable.h"
#include "model/kesp_image.h"
#include "model/model_ports.h"
#include "model/undo.h"
#include "pdb/pdb_ports.h"
#include "pdb/plug_in_def.h"
#include "pdb/plug_in_handlers.h"
#include "pdb/plug_in_params.h"
#include "pdb/wire/wire.h"
#include "pdb/wire/wire_messages.h"

PlugIn* current_plug_in = nullptr;
GSList* open_plug_ins = nullptr;
ProcedureRecord* last_plug_in = nullptr;
int plug_in_exit_timeout_ms = 5000;
int plug_in_reply_timeout_ms = 30000;

namespace {

GSList* plug_in_stack = nullptr;
GIOChannel* current_readchannel = nullptr;
GIOChannel* current_writechannel = nullptr;
WireBuffer* current_write_buffer = nullptr;

// The process groups of the plug-ins started and not yet closed, for the
// termination path: a slot holds a group's ID (the plug-in's process ID) or
// 0. Written on the main thread only, each slot in one store.
constexpr int kGroupSlots = 256;
volatile sig_atomic_t plug_in_groups[kGroupSlots];

void register_group(pid_t pid) {
  for (auto& slot : plug_in_groups)
    if (slot == 0) {
      slot = pid;
      return;
    }
  // More plug-ins at once than slots: only the close path ends this group.
}

void unregister_group(pid_t pid) {
  for (auto& slot : plug_in_groups)
    if (slot == pid) slot = 0;
}

// TRUE once the process has ended (it is not reaped here: the close waits
// for it).
bool child_exited(pid_t pid) {
  if (pid <= 0) return true;
  siginfo_t info;
  memset(&info, 0, sizeof info);
  if (waitid(P_PID, id_t(pid), &info, WEXITED | WNOHANG | WNOWAIT) != 0) return errno == ECHILD;
  return info.si_pid == pid;
}

// The wire layer's read waiter: every read from a plug-in waits only until
// its deadline, so a plug-in that stops in the middle of a message cannot
// hold the editor.
gboolean host_read_wait(GIOChannel* channel) {
  PlugIn* plug_in = current_plug_in;
  if (!plug_in || plug_in->my_read != channel) return TRUE;
  gint64 deadline = plug_in->read_deadline
                        ? plug_in->read_deadline
                        : g_get_monotonic_time() + gint64(plug_in_reply_timeout_ms) * 1000;
  return plug_in_wait_for_input(plug_in, deadline) == PLUG_IN_READABLE;
}

PlugInDef* current_definition() { return current_plug_in ? current_plug_in->plug_in_def : nullptr; }

GIOChannel* binary_channel(int fd) {
  GIOChannel* ch = g_io_channel_unix_new(fd);
  g_io_channel_set_encoding(ch, nullptr, nullptr);
  g_io_channel_set_buffered(ch, FALSE);
  g_io_channel_set_close_on_unref(ch, TRUE);
  return ch;
}

// Closes the descriptor now (a watch being dispatched may still hold a
// reference to the channel) and drops the channel.
void release_channel(GIOChannel** ch) {
  if (!*ch) return;
  g_io_channel_shutdown(*ch, FALSE, nullptr);
  g_io_channel_unref(*ch);
  *ch = nullptr;
}

// In the child between vfork and exec: only async-signal-safe calls, and no
// write to the editor's memory beyond this frame and errno. Every
// descriptor above 2 is marked close-on-exec except the plug-in's two ends,
// and the signals the editor handles get their default action back. Its
// standard input is /dev/null: the editor's may carry batch commands, which
// a plug-in reading its own would take. Output and errors stay shared.
[[noreturn]] void exec_child(PlugIn* plug_in, int read_fd, int write_fd, int err_fd) {
  // A group of its own, so that it and whatever it starts can be ended at once.
  setpgid(0, 0);
#ifdef SYS_close_range
  if (syscall(SYS_close_range, 3u, ~0u, 4u /* CLOSE_RANGE_CLOEXEC */) != 0)
#endif
  {
    long max = sysconf(_SC_OPEN_MAX);
    if (max < 0 || max > 65536) max = 65536;
    for (int fd = 3; fd < max; fd++) fcntl(fd, F_SETFD, FD_CLOEXEC);
  }
  fcntl(read_fd, F_SETFD, 0);
  fcntl(write_fd, F_SETFD, 0);
  // With the editor's own input closed a pipe end may have become 0.
  if (read_fd != STDIN_FILENO && write_fd != STDIN_FILENO) {
    int null_fd = open("/dev/null", O_RDONLY);
    if (null_fd >= 0 && null_fd != STDIN_FILENO) {
      dup2(null_fd, STDIN_FILENO);
      close(null_fd);
    }
  }
  struct sigaction dfl;
  memset(&dfl, 0, sizeof dfl);
  dfl.sa_handler = SIG_DFL;
  sigemptyset(&dfl.sa_mask);
  const int sigs[] = {SIGHUP, SIGINT, SIGQUIT, SIGABRT, SIGBUS, SIGSEGV,
                      SIGPIPE, SIGTERM, SIGFPE, SIGCHLD};
  for (int s : sigs) sigaction(s, &dfl, nullptr);
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  execv(plug_in->args[0], plug_in->args);
  int e = errno;
  ssize_t ignored = write(err_fd, &e, sizeof e);
  (void)ignored;
  _exit(127);
}

// Waits for the process; without force it may take up to the exit timeout,
// then it is killed.
void wait_for_child(PlugIn* plug_in, gboolean force) {
  pid_t pid = plug_in->pid;
  if (!force) {
    gint64 deadline = g_get_monotonic_time() + gint64(plug_in_exit_timeout_ms) * 1000;
    for (;;) {
      pid_t r = waitpid(pid, nullptr, WNOHANG);
      if (r == pid || (r < 0 && errno != EINTR)) return;
      if (g_get_monotonic_time() >= deadline) break;
      g_usleep(1000);
    }
    g_message(_("plug-in \"%s\" did not exit after its run; killing it"), plug_in->args[0]);
    kill(-pid, SIGKILL);
    kill(pid, SIGKILL);
  }
  while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
  }
}

void free_plug_in(PlugIn* plug_in) {
  for (int i = 0; i < 6; i++) g_free(plug_in->args[i]);
  g_free(plug_in);
}

gboolean on_ack_timeout(gpointer data) {
  PlugIn* plug_in = static_cast<PlugIn*>(data);
  // This source ends by returning: nobody may remove it again.
  if (plug_in->ack_wait) {
    plug_in->ack_wait->timeout_id = 0;
    plug_in->ack_wait->timed_out = TRUE;
  }
  g_message(_("plug-in \"%s\" did not acknowledge its start; killing it"), plug_in->args[0]);
  plug_in_destroy(plug_in);
  return G_SOURCE_REMOVE;
}

// A plug-in that ended while a program it started still holds its pipe
// would never be noticed by the input watch: looked for while a run waits.
gboolean on_exit_check(gpointer data) {
  PlugIn* plug_in = static_cast<PlugIn*>(data);
  if (plug_in->open && plug_in_wait_for_input(plug_in, 0) == PLUG_IN_EXITED) {
    g_message(_("plug-in \"%s\" ended while a program it started holds its pipe"),
              plug_in->args[0]);
    plug_in_destroy(plug_in);
  }
  return G_SOURCE_CONTINUE;
}

void wait_until_done(PlugIn* plug_in, PlugInRunWait* wait) {
  guint check = g_timeout_add(100, on_exit_check, plug_in);
  while (!wait->done) g_main_context_iteration(nullptr, TRUE);
  g_source_remove(check);
}

}  // namespace

void plug_in_host_init() {
  static gboolean done = FALSE;
  if (done) return;
  done = TRUE;
  // A write to a plug-in that died must fail with EPIPE and close that
  // plug-in only, whoever embeds the host.
  struct sigaction old;
  if (sigaction(SIGPIPE, nullptr, &old) == 0 && old.sa_handler == SIG_DFL) {
    struct sigaction ign;
    memset(&ign, 0, sizeof ign);
    ign.sa_handler = SIG_IGN;
    sigemptyset(&ign.sa_mask);
    sigaction(SIGPIPE, &ign, nullptr);
  }
  wire_messages_init();
  wire_set_writer(plug_in_write);
  wire_set_flusher(plug_in_flush);
  wire_set_reader(plug_in_read);
  wire_set_read_waiter(host_read_wait);
  plug_in_def_set_current_func(current_definition);
  procedural_db_set_plug_in_runner(plug_in_run);
}

PlugIn* plug_in_new(const char* name) {
  if (!name) return nullptr;
  char* path;
  if (!g_path_is_absolute(name)) {
    const char* found = search_in_path(plug_in_path, name);
    if (!found) {
      g_message(_("unable to locate plug-in: \"%s\""), name);
      return nullptr;
    }
    path = g_strdup(found);
  } else {
    path = g_strdup(name);
  }
  PlugIn* plug_in = g_new0(PlugIn, 1);
  plug_in->args[0] = path;
  plug_in->args[1] = g_strdup("-kesp");
  plug_in->args[2] = g_new0(char, 16);
  plug_in->args[3] = g_new0(char, 16);
  plug_in->ref_count = 1;
  return plug_in;
}

void plug_in_ref(PlugIn* plug_in) {
  if (plug_in) plug_in->ref_count++;
}

void plug_in_unref(PlugIn* plug_in) {
  if (!plug_in) return;
  if (--plug_in->ref_count == 0) free_plug_in(plug_in);
}

void plug_in_destroy(PlugIn* plug_in) {
  if (!plug_in || plug_in->destroyed) return;
  plug_in->destroyed = TRUE;
  plug_in_close(plug_in, TRUE);
  plug_in_unref(plug_in);
}

gboolean plug_in_open(PlugIn* plug_in) {
  if (!plug_in || plug_in->destroyed) return FALSE;
  // Every end is created close-on-exec; the child clears the flag on its own
  // two, so no other plug-in started meanwhile inherits them. The holders
  // close every end on each exit unless it is handed over below.
  UniqueFd host_read, plug_write;  // to_host: the plug-in writes, the editor reads
  UniqueFd plug_read, host_write;  // to_plug: the editor writes, the plug-in reads
  UniqueFd err_read, err_write;    // the child's exec error, if any
  if (!unique_fd_pipe(&host_read, &plug_write, O_CLOEXEC) ||
      !unique_fd_pipe(&plug_read, &host_write, O_CLOEXEC) ||
      !unique_fd_pipe(&err_read, &err_write, O_CLOEXEC)) {
    g_message(_("unable to open pipe"));
    plug_in_destroy(plug_in);
    return FALSE;
  }

  g_snprintf(plug_in->args[2], 16, "%d", plug_read.get());
  g_snprintf(plug_in->args[3], 16, "%d", plug_write.get());
  g_free(plug_in->args[4]);
  g_free(plug_in->args[5]);
  if (plug_in->query) {
    plug_in->args[4] = g_strdup("-query");
    plug_in->args[5] = nullptr;
  } else {
    plug_in->args[4] = g_strdup_printf("%d", 64);
    plug_in->args[5] = g_strdup_printf("%d", 64);
  }
  plug_in->args[6] = nullptr;

  // vfork: the child borrows the editor's memory until it execs, so the
  // start neither copies the page tables of the images nor leaves every page
  // copy-on-write, which would fault on the editor's next write to each
  // (every tile a plug-in sends back). No handler of the editor may run in
  // the borrowed memory: signals stay blocked until the child has restored
  // the default actions.
  sigset_t all, old_mask;
  sigfillset(&all);
  pthread_sigmask(SIG_SETMASK, &all, &old_mask);
  pid_t pid = vfork();
  if (pid == 0) exec_child(plug_in, plug_read.get(), plug_write.get(), err_write.get());
  pthread_sigmask(SIG_SETMASK, &old_mask, nullptr);
  // Also here, so the group exists before anything may signal it (fails
  // harmlessly once the child has called exec).
  if (pid > 0) setpgid(pid, pid);
  err_write.reset();
  int child_errno = 0;
  gboolean started = pid > 0;
  if (started) {
    ssize_t n;
    do n = read(err_read.get(), &child_errno, sizeof child_errno);
    while (n < 0 && errno == EINTR);
    if (n == sizeof child_errno) {
      started = FALSE;
      while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
      }
    }
  }
  err_read.reset();
  // The plug-in's ends are its own from here on.
  plug_read.reset();
  plug_write.reset();
  if (!started) {
    g_message(_("unable to run plug-in: %s"), plug_in->args[0]);
    plug_in_destroy(plug_in);
    return FALSE;
  }

  plug_in->pid = pid;
  register_group(pid);
  plug_in->my_read = binary_channel(host_read.release());
  plug_in->my_write = binary_channel(host_write.release());
  plug_in->his_read = nullptr;
  plug_in->his_write = nullptr;

  if (!plug_in->synchronous) {
    // HUP and ERR too: a pipe whose writer died reports nothing else.
    plug_in->input_id =
        g_io_add_watch(plug_in->my_read,
                       GIOCondition(G_IO_IN | G_IO_PRI | G_IO_HUP | G_IO_ERR | G_IO_NVAL),
                       plug_in_recv_message, plug_in);
    open_plug_ins = g_slist_prepend(open_plug_ins, plug_in);
  }
  plug_in->open = TRUE;
  return TRUE;
}

void plug_in_close(PlugIn* plug_in, gboolean kill_it) {
  if (!plug_in || !plug_in->open) return;
  plug_in->open = FALSE;

  if (plug_in->pid != 0) {
    if (kill_it) {
      plug_in_push(plug_in);
      wire_clear_error();
      // Killed below whether or not the quit got through.
      (void)wire_send_quit(current_writechannel);
      plug_in_pop();
      g_usleep(100);
      kill(-plug_in->pid, SIGKILL);
      kill(plug_in->pid, SIGKILL);
    }
    wait_for_child(plug_in, kill_it);
    // What the plug-in started goes with it. The group's ID cannot have been
    // reused while any member is left.
    kill(-plug_in->pid, SIGKILL);
    unregister_group(plug_in->pid);
  }

  if (plug_in->input_id) g_source_remove(plug_in->input_id);
  release_channel(&plug_in->my_read);
  release_channel(&plug_in->my_write);
  release_channel(&plug_in->his_read);
  release_channel(&plug_in->his_write);
  wire_clear_error();

  plug_in_progress_end(plug_in);
  plug_in->progress = nullptr;
  plug_in->pid = 0;
  plug_in->input_id = 0;
  plug_in->write_buffer.used = 0;
  plug_in->read_buffer.start = plug_in->read_buffer.end = 0;

  // Only this plug-in's waiters end; any other wait goes on.
  if (plug_in->run_wait) {
    plug_in->run_wait->done = TRUE;
    plug_in->run_wait = nullptr;
  }
  if (plug_in->ack_wait) {
    plug_in->ack_wait->done = TRUE;
    plug_in->ack_wait = nullptr;
  }
  plug_in->synchronous = FALSE;
  plug_in->recurse = FALSE;

  // A group left open would swallow every later step of its image.
  for (GSList* l = plug_in->undo_groups; l; l = l->next)
    if (KespImage* image = pdb_id_to_image(GPOINTER_TO_INT(l->data))) undo_push_group_end(image);
  g_slist_free(plug_in->undo_groups);
  plug_in->undo_groups = nullptr;

  while (plug_in->temp_proc_defs) {
    PlugInProcDef* def = static_cast<PlugInProcDef*>(plug_in->temp_proc_defs->data);
    plug_in->temp_proc_defs = g_slist_delete_link(plug_in->temp_proc_defs, plug_in->temp_proc_defs);
    plug_in_proc_def_remove(def);
    g_free(def);
  }

  open_plug_ins = g_slist_remove(open_plug_ins, plug_in);
  plug_in_ui_procedures_gone();
}

void plug_in_kill() {
  while (open_plug_ins) plug_in_destroy(static_cast<PlugIn*>(open_plug_ins->data));
}

void plug_in_kill_groups() {
  for (auto& slot : plug_in_groups) {
    pid_t pid = slot;
    if (pid > 0) kill(-pid, SIGKILL);
  }
}

PlugInWaitResult plug_in_wait_for_input(PlugIn* plug_in, gint64 deadline) {
  if (!plug_in || !plug_in->my_read) return PLUG_IN_EXITED;
  // Bytes already read ahead into the buffer come before any wait.
  if (wire_buffer_pending(&plug_in->read_buffer) > 0) return PLUG_IN_READABLE;
  struct pollfd pfd = {g_io_channel_unix_get_fd(plug_in->my_read), POLLIN, 0};
  for (;;) {
    if (poll(&pfd, 1, 0) > 0) return PLUG_IN_READABLE;
    if (child_exited(plug_in->pid)) {
      // What it wrote before it ended is read first.
      return poll(&pfd, 1, 0) > 0 ? PLUG_IN_READABLE : PLUG_IN_EXITED;
    }
    // Timed out only once the deadline has passed, never a fraction of a
    // millisecond before it: callers check the clock again afterwards.
    gint64 left_us = deadline - g_get_monotonic_time();
    if (left_us <= 0) return PLUG_IN_TIMED_OUT;
    gint64 left_ms = (left_us + 999) / 1000;
    // In slices, so that an exit is noticed.
    if (poll(&pfd, 1, int(MIN(left_ms, 50))) > 0) return PLUG_IN_READABLE;
  }
}

Argument* plug_in_get_current_return_vals(ProcedureRecord* proc_rec, PlugInRunWait* wait) {
  int n = proc_rec->num_values > 0 ? proc_rec->num_values + 1 : 1;
  Argument* result;
  if (wait && wait->values && wait->nvalues == n) {
    result = wait->values;
  } else {
    result = procedural_db_return_args(proc_rec, FALSE);
    if (wait && wait->values) {
      int m = MIN(n, wait->nvalues);
      memcpy(result, wait->values, sizeof(Argument) * m);
      // Values beyond the declared ones are the wait's to free.
      int extra = wait->nvalues - m;
      if (extra > 0) {
        Argument* tail = g_new(Argument, extra);
        memcpy(tail, wait->values + m, sizeof(Argument) * extra);
        plug_in_args_destroy(tail, extra, TRUE);
      }
      g_free(wait->values);
    }
  }
  if (wait) {
    wait->values = nullptr;
    wait->nvalues = 0;
  }
  return result;
}

Argument* plug_in_temp_run(ProcedureRecord* proc_rec, Argument* args, int argc) {
  PlugIn* plug_in = proc_rec->exec.plug_in;
  if (!plug_in || !plug_in->open) return nullptr;
  if (plug_in->busy) return procedural_db_return_args(proc_rec, FALSE);
  plug_in->busy = TRUE;
  plug_in_push(plug_in);
  PlugInProcRun run;
  run.name = const_cast<gchar*>(proc_rec->name);
  run.nparams = argc > 0 ? guint32(argc) : 0;
  run.params = plug_in_args_to_params(args, argc, FALSE);
  gboolean sent = wire_send_temp_proc_run(current_writechannel, &run);
  plug_in_pop();
  plug_in->busy = FALSE;
  plug_in_params_destroy(run.params, argc, FALSE);
  if (!sent) {
    // The plug-in's watch sees its dead pipe and closes it; closing it here
    // would free this very record under the caller. The error is its alone.
    g_warning("plug_in_temp_run: ERROR");
    wire_clear_error();
    return procedural_db_return_args(proc_rec, FALSE);
  }
  return procedural_db_return_args(proc_rec, TRUE);
}

namespace {

// plug_in_run with the acknowledgement's timeout and whether it came in time.
Argument* run(ProcedureRecord* proc_rec, Argument* args, int argc, int synchronous,
              int destroy_values, int gdisp_ID, int ack_timeout_ms, gboolean* acknowledged) {
  Argument* result = nullptr;
  if (!proc_rec) return nullptr;
  plug_in_host_init();
  if (proc_rec->proc_type == TEMPORARY) {
    result = plug_in_temp_run(proc_rec, args, argc);
  } else {
    PlugIn* plug_in = plug_in_new(proc_rec->exec.filename);
    if (!plug_in || !plug_in_open(plug_in)) return nullptr;
    plug_in_ref(plug_in);
    PlugInRunWait wait = {FALSE, nullptr, 0, proc_rec, 0, FALSE};
    if (synchronous) {
      plug_in->recurse = TRUE;
      plug_in->run_wait = &wait;
    }

    plug_in_push(plug_in);
    PlugInConfig config;
    memset(&config, 0, sizeof config);
    config.version = 3;
    config.tile_width = 64;
    config.tile_height = 64;
    config.shm_ID = -1;
    config.gamma = gamma_val;
    config.install_cmap = gint8(install_cmap ? 1 : 0);
    config.use_xshm = 0;
    for (int i = 0; i < 4; i++) config.color_cube[i] = guint8(color_cube_shades[i]);
    config.gdisp_ID = gdisp_ID;

    PlugInProcRun run;
    run.name = const_cast<gchar*>(proc_rec->name);
    run.nparams = argc > 0 ? guint32(argc) : 0;
    run.params = plug_in_args_to_params(args, argc, FALSE);
    gboolean sent = wire_send_config(current_writechannel, &config) &&
                    wire_send_proc_run(current_writechannel, &run);
    plug_in_pop();
    plug_in_params_destroy(run.params, argc, FALSE);

    if (!sent) {
      // Nobody may wait for a plug-in that never got its run.
      plug_in->recurse = FALSE;
      plug_in->run_wait = nullptr;
      plug_in_destroy(plug_in);
      result = procedural_db_return_args(proc_rec, FALSE);
    } else {
      if (proc_rec->proc_type == EXTENSION && proc_rec->num_args == 0 && plug_in->open) {
        PlugInRunWait ack = {FALSE, nullptr, 0, proc_rec, 0, FALSE};
        plug_in->ack_wait = &ack;
        ack.timeout_id = g_timeout_add(guint(MAX(ack_timeout_ms, 0)), on_ack_timeout, plug_in);
        wait_until_done(plug_in, &ack);
        if (ack.timeout_id) g_source_remove(ack.timeout_id);
        plug_in->ack_wait = nullptr;
        if (ack.timed_out && acknowledged) *acknowledged = FALSE;
      }
      if (synchronous) {
        if (plug_in->open) wait_until_done(plug_in, &wait);
        result = plug_in_get_current_return_vals(proc_rec, &wait);
      }
    }
    plug_in->run_wait = nullptr;
    plug_in_unref(plug_in);
  }

  if (result && destroy_values) {
    procedural_db_destroy_args(result, proc_rec->num_values + 1);
    result = nullptr;
  }
  return result;
}

}  // namespace

Argument* plug_in_run(ProcedureRecord* proc_rec, Argument* args, int argc, int synchronous,
                      int destroy_values, int gdisp_ID) {
  return run(proc_rec, args, argc, synchronous, destroy_values, gdisp_ID,
             plug_in_reply_timeout_ms, nullptr);
}

gboolean plug_in_start_extension(ProcedureRecord* proc_rec, int ack_timeout_ms) {
  gboolean acknowledged = TRUE;
  (void)run(proc_rec, nullptr, 0, FALSE, TRUE, -1, ack_timeout_ms, &acknowledged);
  return acknowledged;
}

void plug_in_repeat(int with_interface) {
  if (!last_plug_in) return;
  QDisplay* gdisp = model_ports().display.active();
  if (!gdisp || !kesp_display_image(gdisp)) return;
  if (last_plug_in->num_args < 3) return;
  KespDrawable* drawable = kesp_image_active_drawable(kesp_display_image(gdisp));
  Argument* args = g_new0(Argument, 3);
  for (int i = 0; i < 3; i++) args[i].arg_type = last_plug_in->args[i].arg_type;
  args[0].value.pdb_int = with_interface ? 0 : 2;
  args[1].value.pdb_int = pdb_image_to_id(kesp_display_image(gdisp));
  args[2].value.pdb_int = drawable ? drawable_ID(drawable) : -1;
  plug_in_run(last_plug_in, args, 3, FALSE, TRUE, kesp_display_ID(gdisp));
  g_free(args);
}

void plug_in_push(PlugIn* plug_in) {
  if (!plug_in) return;
  current_plug_in = plug_in;
  plug_in_stack = g_slist_prepend(plug_in_stack, plug_in);
  current_readchannel = plug_in->my_read;
  current_writechannel = plug_in->my_write;
  current_write_buffer = &plug_in->write_buffer;
}

void plug_in_pop() {
  if (plug_in_stack) plug_in_stack = g_slist_delete_link(plug_in_stack, plug_in_stack);
  if (plug_in_stack) {
    current_plug_in = static_cast<PlugIn*>(plug_in_stack->data);
    current_readchannel = current_plug_in->my_read;
    current_writechannel = current_plug_in->my_write;
    current_write_buffer = &current_plug_in->write_buffer;
  } else {
    current_plug_in = nullptr;
    current_readchannel = nullptr;
    current_writechannel = nullptr;
    current_write_buffer = nullptr;
  }
}

void plug_in_read_no_further() {
  if (current_plug_in) current_plug_in->read_no_further = TRUE;
}

gboolean plug_in_write(GIOChannel* channel, const guint8* buf, gulong count) {
  if (!current_write_buffer) return FALSE;
  if (!channel) {
    current_write_buffer->used = 0;
    return FALSE;
  }
  return wire_buffer_write(current_write_buffer, g_io_channel_unix_get_fd(channel), buf, count);
}

gboolean plug_in_flush(GIOChannel* channel) {
  if (!current_write_buffer || current_write_buffer->used == 0) return TRUE;
  if (!channel) {
    current_write_buffer->used = 0;
    return FALSE;
  }
  return wire_buffer_flush(current_write_buffer, g_io_channel_unix_get_fd(channel));
}

gssize plug_in_read(GIOChannel* channel, guint8* buf, gsize count) {
  int fd = g_io_channel_unix_get_fd(channel);
  if (current_plug_in && channel == current_plug_in->my_read)
    return wire_buffer_read(&current_plug_in->read_buffer, fd, buf, count);
  ssize_t n;
  do n = read(fd, buf, count);
  while (n < 0 && errno == EINTR);
  return n;
}
