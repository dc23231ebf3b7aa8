// The plug-in host: one record per started plug-in program, its process and
// two pipes, runs of plug-in procedures with the nested waits of synchronous
// callers, the stack of current plug-ins through which every message is
// written, and the write buffer behind the wire layer's hooks.
//
// Ownership and lifetime: a PlugIn is made by plug_in_new and belongs to the
// host. It is opened (process running), closed (process waited for, pipes
// released; the record survives) and destroyed. Code that must keep using a
// record across a nested main loop (a run that waits, a message handler)
// holds a reference (plug_in_ref / plug_in_unref), so plug_in_destroy only
// frees the record once nobody is using it; a destroyed record is closed at
// once and never reopened.
//
// Waits: every synchronous run has a wait record of its own, reached from its
// plug-in, which receives that plug-in's return values. Waits unwind
// innermost first on the stack, but each takes only its own values, so two
// waits that finish out of order do not exchange their results.
//
// Everything runs on the one main thread; the waits iterate the default
// GLib main context, which the toolkit's main loop also runs.
#pragma once

#include <glib.h>
#include <sys/types.h>

#include "pdb/procedural_db.h"
#include "pdb/wire/wire.h"

struct PlugInDef;
struct PlugInProcDef;

// What a run waiting for a plug-in receives: done once the plug-in closed (or,
// for an extension's start, acknowledged); values are the plug-in's return
// values (a full copy) when it sent sound ones.
struct PlugInRunWait {
  gboolean done;
  Argument* values;
  int nvalues;
  ProcedureRecord* proc_rec;  // the procedure run, whose declaration the values must match
  guint timeout_id;           // the acknowledgement's timeout while it is pending, else 0
  gboolean timed_out;         // the acknowledgement did not come in time
};

struct PlugIn {
  guint open : 1;         // started and not yet closed
  guint query : 1;        // started with "-query"; messages read synchronously
  guint synchronous : 1;  // no input watch, not in the list of open plug-ins
  guint recurse : 1;      // a caller waits in a nested loop for the values
  guint busy : 1;         // a temporary procedure's run is being sent
  guint read_no_further : 1;  // plug_in_read_no_further, for the dispatch under way
  pid_t pid;              // 0 while no process exists
  char* args[7];          // program, "-kesp", read fd, write fd, then "-query" or "64" "64"
  GIOChannel* my_read;    // host end of the pipe from the plug-in
  GIOChannel* my_write;   // host end of the pipe to the plug-in
  GIOChannel* his_read;   // plug-in's ends, closed in the host after the start
  GIOChannel* his_write;
  guint input_id;  // input watch on my_read, 0 when none
  WireBuffer write_buffer;  // bytes written to the plug-in and not yet sent
  // Bytes read from the plug-in and not yet taken; empty whenever no
  // message of the plug-in is being handled (the input watch sees only the
  // pipe).
  WireReadBuffer read_buffer;
  GSList* temp_proc_defs;  // of PlugInProcDef*, the temporary procedures it installed
  gpointer progress;       // its progress display, none until progress exists
  PlugInDef* plug_in_def;  // its program definition while queried

  // Host bookkeeping.
  int ref_count;
  gboolean destroyed;
  PlugInRunWait* run_wait;  // the synchronous run waiting for its values
  PlugInRunWait* ack_wait;  // the run waiting for its extension acknowledgement
  // Monotonic time (microseconds) by which the message being read must have
  // arrived whole; 0: each read waits up to plug_in_reply_timeout_ms.
  gint64 read_deadline;
  // Image IDs, one per undo group it opened through the undo procedures and
  // has not closed; closing the plug-in closes them.
  GSList* undo_groups;
};

// Host-wide state (main thread only).
extern PlugIn* current_plug_in;
// Started plug-ins with an input watch, newest first.
extern GSList* open_plug_ins;
// The last PLUGIN procedure run from a menu, for "Repeat last".
extern ProcedureRecord* last_plug_in;

// How long a plug-in that ended its run normally may take to exit, and how
// long the host waits for a reply it expects at once (a tile exchange's
// follow-up, an extension's acknowledgement), in milliseconds. A plug-in that
// overruns either is killed.
extern int plug_in_exit_timeout_ms;
extern int plug_in_reply_timeout_ms;

// Installs the wire layer's message handlers and this host's writer and
// flusher hooks, answers the definition of the plug-in being queried,
// installs plug_in_run as the database's run function for plug-in records,
// and ignores SIGPIPE when nobody handles it.
// Plug-in start-up calls it first; idempotent.
void plug_in_host_init();

// A record for the program: a name that is not an absolute path is looked up
// along "plug-in-path". Not found: message "unable to locate plug-in: \"%s\""
// and NULL.
PlugIn* plug_in_new(const char* name);
// Closes with kill and drops the host's ownership; the record is freed when
// the last reference goes. NULL and a second call are ignored. It does not
// touch the stack of current plug-ins: whoever pushed pops.
void plug_in_destroy(PlugIn* plug_in);
void plug_in_ref(PlugIn* plug_in);
void plug_in_unref(PlugIn* plug_in);

// Creates the pipes and starts the program (program, "-kesp", its read
// descriptor, its write descriptor, then "-query" or "64" "64"). The child
// inherits only its two pipe ends besides descriptors 0 to 2 and runs in a
// process group of its own, which the close ends (with whatever the plug-in
// started). On failure a message, the record is destroyed and FALSE is
// returned.
[[nodiscard]] gboolean plug_in_open(PlugIn* plug_in);
// Ends the process (with kill_it: MSG_QUIT, a short pause, SIGKILL; without:
// a bounded wait for it to exit, then SIGKILL) and releases the pipes, the
// watch and the temporary procedures; ends the wait of a run waiting for it.
// Nothing happens for NULL or a plug-in that is not open.
void plug_in_close(PlugIn* plug_in, gboolean kill_it);
// Destroys every open plug-in. Called once at shut-down.
void plug_in_kill();
// Kills the process group of every plug-in started and not yet closed
// (synchronous ones too), so that no plug-in or program it started outlives
// the editor. Async-signal-safe: for the handler of the signals that end
// the program, which calls it before the process ends.
void plug_in_kill_groups();

// What waiting for a plug-in's next bytes gave.
enum PlugInWaitResult {
  PLUG_IN_READABLE,   // bytes (or the end of the pipe) can be read
  PLUG_IN_EXITED,     // the process has ended and nothing is left to read,
                      // although a program it started may hold the pipe
  PLUG_IN_TIMED_OUT,  // nothing came by the deadline
};
// Waits until the plug-in's read buffer holds bytes or its read channel is
// readable, its process has ended or the deadline (monotonic microseconds)
// has passed.
PlugInWaitResult plug_in_wait_for_input(PlugIn* plug_in, gint64 deadline);

// Runs a PLUGIN, EXTENSION or TEMPORARY record (see procedural_db.h). A
// synchronous run waits for the plug-in's values and returns num_values + 1
// elements; a run whose plug-in closed without sound values gets
// PDB_EXECUTION_ERROR. With destroy_values the result is freed and NULL
// returned. NULL when the program could not be started.
Argument* plug_in_run(ProcedureRecord* proc_rec, Argument* args, int argc, int synchronous,
                      int destroy_values, int gdisp_ID);
// Starts an EXTENSION record without arguments as start-up does and waits
// up to ack_timeout_ms for its acknowledgement. FALSE when it did not
// acknowledge in time (it is killed then); TRUE otherwise, also when it
// could not be started or ended before acknowledging.
gboolean plug_in_start_extension(ProcedureRecord* proc_rec, int ack_timeout_ms);
// Sends a TEMPORARY record's run to the plug-in that installed it and returns
// at once (PDB_SUCCESS and empty values), or PDB_EXECUTION_ERROR when it is
// busy or the send failed; NULL when its plug-in is gone.
Argument* plug_in_temp_run(ProcedureRecord* proc_rec, Argument* args, int argc);
// Runs the last plug-in procedure again on the active display: run mode 0
// (interactive) with with_interface, else 2 (last values).
void plug_in_repeat(int with_interface);

// Takes the values a wait received: num_values + 1 elements of the record;
// missing or refused values give PDB_EXECUTION_ERROR with empty values.
// Nothing is pending in the wait afterwards.
Argument* plug_in_get_current_return_vals(ProcedureRecord* proc_rec, PlugInRunWait* wait);

// The stack of current plug-ins.
void plug_in_push(PlugIn* plug_in);
void plug_in_pop();

// For a procedure the current plug-in called that has left work for the
// main loop which must come before anything the plug-in does next (the quit,
// from an idle handler): the dispatch under way handles only what it has
// read already, and the plug-in's next message waits for the main loop.
// Nothing happens without a current plug-in.
void plug_in_read_no_further();

// The wire layer's writer and flusher hooks, on the current plug-in's buffer.
[[nodiscard]] gboolean plug_in_write(GIOChannel* channel, const guint8* buf, gulong count);
[[nodiscard]] gboolean plug_in_flush(GIOChannel* channel);
// The wire layer's reader hook: the current plug-in's read channel through
// its read buffer, any other channel straight.
gssize plug_in_read(GIOChannel* channel, guint8* buf, gsize count);
