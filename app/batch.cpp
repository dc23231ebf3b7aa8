#include "app/batch.h"

#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <algorithm>
#include <string>

#include "app/app_procs.h"
#include "base/flags.h"
#include "base/intl.h"
#include "pdb/procedural_db.h"

namespace {

const char kEvalProc[] = "extension_quill_eval";
const char kPerlProc[] = "extension_perl_server";

gboolean perl_started = FALSE;
gboolean stdin_watched = FALSE;
gboolean stdin_finished = FALSE;
guint stdin_watch = 0;
GString* pending = nullptr;
gsize pending_scanned = 0;  // bytes of pending known to hold no line end

gboolean is_quit_command(const char* command) {
  return g_ascii_strcasecmp(command, "(kesp-quit 0)") == 0;
}

void print_status(PDBStatusType status, const char* execution, const char* calling,
                  const char* success) {
  switch (status) {
    case PDB_EXECUTION_ERROR:
      g_print("%s", execution);
      break;
    case PDB_CALLING_ERROR:
      g_print("%s", calling);
      break;
    case PDB_SUCCESS:
      g_print("%s", success);
      break;
    default:
      break;
  }
}

// Runs a procedure whose first declared arguments must be of the given
// types; the caller fills them through fill. A record that declares fewer or
// other arguments is a calling error: nothing runs.
PDBStatusType run_checked(const char* name, const PDBArgType* want, int nwant,
                          void (*fill)(Argument* args, gpointer data), gpointer data) {
  ProcedureRecord* proc = procedural_db_lookup(name);
  if (!proc || proc->num_args < nwant || proc->num_args < 0) return PDB_CALLING_ERROR;
  for (int i = 0; i < nwant; i++)
    if (proc->args[i].arg_type != want[i]) return PDB_CALLING_ERROR;
  int nargs = proc->num_args;
  int nvalues = proc->num_values > 0 ? proc->num_values : 0;
  Argument* args = g_new0(Argument, nargs > 0 ? nargs : 1);
  for (int i = 0; i < nargs; i++) args[i].arg_type = proc->args[i].arg_type;
  fill(args, data);
  // The record may go away while the procedure runs; the counts are kept.
  Argument* values = procedural_db_execute(name, args);
  PDBStatusType status = values ? PDBStatusType(values[0].value.pdb_int) : PDB_CALLING_ERROR;
  procedural_db_destroy_args(values, nvalues + 1);
  procedural_db_destroy_args(args, nargs);
  return status;
}

void fill_eval(Argument* args, gpointer data) {
  args[0].value.pdb_int = 1;  // NONINTERACTIVE
  args[1].value.pdb_pointer = g_strdup(static_cast<const char*>(data));
}

void fill_perl(Argument* args, gpointer data) {
  const int* n = static_cast<const int*>(data);
  for (int i = 0; i < 3; i++) args[i].value.pdb_int = n[i];
}

void batch_quit() {
  app_exit(FALSE);
  // With an interface the question may still be open: the answer decides.
  if (app_exit_finish_done()) {
    fflush(stdout);
    exit(0);
  }
}

void stop_stdin() {
  if (stdin_watch) {
    g_source_remove(stdin_watch);
    stdin_watch = 0;
  }
}

void run_line(const char* start, gsize length) {
  // A NUL would cut the command short and run what stands before it.
  if (memchr(start, '\0', length)) {
    g_print("%s", _("batch command: a line with a NUL byte is not run.\n"));
    return;
  }
  while (length > 0 && g_ascii_isspace(*start)) start++, length--;
  while (length > 0 && g_ascii_isspace(start[length - 1])) length--;
  if (length == 0) return;
  char* command = g_strndup(start, length);
  batch_execute(command);
  g_free(command);
}

}  // namespace

gboolean batch_parse_perl_server(const char* command, int* a, int* b, int* c) {
  return sscanf(command, "(extension%*[-_]perl%*[-_]server %i %i %i", a, b, c) == 3;
}

void batch_start() {
  ProcedureRecord* eval_proc = procedural_db_lookup(kEvalProc);
  gboolean disabled = FALSE;
  for (const char** cmd = batch_commands; *cmd && !app_exit_finish_done(); cmd++) {
    int a, b, c;
    if (batch_parse_perl_server(*cmd, &a, &b, &c)) {
      if (!perl_started) {
        perl_started = TRUE;
        batch_start_perl_server(a, b, c);
      }
    } else if (is_quit_command(*cmd)) {
      batch_quit();
    } else if (disabled) {
      // every command after the missing extension is ignored
    } else if (!eval_proc) {
      g_message("%s", _("quill not available: batch mode disabled\n"));
      disabled = TRUE;
    } else if (strcmp(*cmd, "-") == 0) {
      if (!stdin_watched) {
        stdin_watched = TRUE;
        g_print("%s", _("reading batch commands from stdin\n"));
      }
    } else {
      batch_execute(*cmd);
    }
  }
  // Standard input is watched only once the command line is done: a command
  // runs in a nested main loop that would otherwise run lines from standard
  // input in the middle of it, and those before the commands that follow it.
  if (stdin_watched && !stdin_watch && !stdin_finished && !app_exit_finish_done()) {
    GIOChannel* channel = g_io_channel_unix_new(0);
    stdin_watch = g_io_add_watch(channel, GIOCondition(G_IO_IN | G_IO_HUP | G_IO_ERR),
                                 batch_stdin_input, nullptr);
    g_io_channel_unref(channel);
  }
  // Without an interface nothing could ever run: end instead of waiting.
  if (disabled && no_interface && !perl_started && !app_exit_finish_done()) {
    app_exit(FALSE);
    fflush(stdout);
    exit(1);
  }
}

void batch_execute(const char* command) {
  if (app_exit_finish_done()) return;
  if (is_quit_command(command)) {
    batch_quit();
    return;
  }
  static const PDBArgType want[] = {PDB_INT32, PDB_STRING};
  PDBStatusType status = run_checked(kEvalProc, want, 2, fill_eval, (gpointer)command);
  print_status(status, _("batch command: experienced an execution error.\n"),
               _("batch command: experienced a calling error.\n"),
               _("batch command: executed successfully.\n"));
}

void batch_start_perl_server(int a, int b, int c) {
  if (!procedural_db_lookup(kPerlProc)) {
    g_message("%s", _("extension_perl_server not available: unable to start the perl server\n"));
    return;
  }
  static const PDBArgType want[] = {PDB_INT32, PDB_INT32, PDB_INT32};
  int n[3] = {a, b, c};
  PDBStatusType status = run_checked(kPerlProc, want, 3, fill_perl, n);
  print_status(status, _("perl server: experienced an execution error.\n"),
               _("perl server: experienced a calling error.\n"),
               _("perl server: executed successfully.\n"));
}

void batch_input_bytes(const char* bytes, gsize length) {
  if (stdin_finished) return;
  if (!pending) pending = g_string_new(nullptr);
  if (length == 0) {
    // End of input: an unterminated last line still runs, then quit once.
    stdin_finished = TRUE;
    stop_stdin();
    if (pending->len > 0) {
      const std::string last(pending->str, pending->len);
      g_string_truncate(pending, 0);
      pending_scanned = 0;
      run_line(last.data(), last.size());
    }
    app_exit(FALSE);
    return;
  }
  g_string_append_len(pending, bytes, gssize(length));
  // Run every complete line; keep the remainder for the next read. The
  // search for a line end resumes where the last one stopped and the lines
  // run are dropped from the buffer once, so a long line costs its length,
  // not its length squared. A command may quit the program, which ends this
  // loop as well.
  gsize start = 0;
  while (pending && !app_exit_finish_done()) {
    const char* text = pending->str;
    const char* eol = text + std::max(start, pending_scanned);
    const char* end = text + pending->len;
    while (eol < end && *eol != '\n' && *eol != '\r') eol++;
    if (eol == end) {
      pending_scanned = pending->len;
      break;
    }
    // Copied: a command may reset the buffer.
    const std::string line(text + start, gsize(eol - text) - start);
    start = gsize(eol - text) + 1;
    run_line(line.data(), line.size());
  }
  if (!pending) return;  // reset by a command
  g_string_erase(pending, 0, gssize(std::min(start, pending->len)));
  pending_scanned = pending_scanned > start ? pending_scanned - start : 0;
}

gboolean batch_stdin_input(GIOChannel*, GIOCondition condition, gpointer) {
  if (stdin_finished) {
    stdin_watch = 0;
    return FALSE;
  }
  if (!(condition & (G_IO_IN | G_IO_HUP | G_IO_ERR))) return TRUE;
  // Large blocks: a long command line arrives in few reads.
  static char buf[65536];
  ssize_t n;
  do {
    n = read(0, buf, sizeof buf);
  } while (n < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK));
  if (n < 0) {
    g_message(_("error reading batch commands from stdin: %s"), g_strerror(errno));
    n = 0;  // handled as the end of input
  }
  stdin_watch = n == 0 ? 0 : stdin_watch;
  batch_input_bytes(buf, gsize(n));
  return n > 0 && !stdin_finished;
}

void batch_reset() {
  stop_stdin();
  perl_started = FALSE;
  stdin_watched = FALSE;
  stdin_finished = FALSE;
  if (pending) g_string_free(pending, TRUE);
  pending = nullptr;
  pending_scanned = 0;
}
