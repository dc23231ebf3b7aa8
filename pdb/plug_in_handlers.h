// What the plug-in host does with each message a plug-in sends: the input
// watch's receiver, the dispatch by type, the tile exchange, procedure calls
// from a plug-in into the procedure database, a plug-in's own return values,
// and the installation and removal of its temporary procedures.
//
// Every handler acts on the current plug-in (pdb/plug_in.h) and replies on
// its write channel. A plug-in that breaks the protocol (a message it must not
// send, a bad tile, a wrong reply, a failed read or write) is closed with kill
// after a warning; the host goes on.
#pragma once

#include <glib.h>

#include "pdb/wire/wire.h"
#include "pdb/wire/wire_messages.h"

struct PlugIn;

// The input-watch callback: reads one message from the plug-in, handles it,
// and destroys the plug-in when it is closed afterwards. Always keeps the
// watch (the close removes it).
gboolean plug_in_recv_message(GIOChannel* channel, GIOCondition cond, gpointer data);

// Dispatches one message of the current plug-in; the message stays the
// caller's. Also used by the start-up query loop.
void plug_in_handle_message(WireMessage* msg);

// Reads the next message of plug_in, which is the current plug-in, and
// handles it. The whole message must arrive by the plug-in's read deadline,
// or within plug_in_reply_timeout_ms when it has none. A failed read (the
// plug-in died, broke the protocol or stopped in the middle of the message)
// closes it with kill, after a warning when warn is TRUE, and gives FALSE. The
// receiver and the start-up query loop read through this.
[[nodiscard]] gboolean plug_in_handle_next_message(PlugIn* plug_in, gboolean warn);

void plug_in_handle_quit();
void plug_in_handle_tile_req(PlugInTileReq* tile_req);
void plug_in_handle_proc_run(PlugInProcRun* proc_run);
// For MSG_PROC_RETURN (is_temp FALSE) and MSG_TEMP_PROC_RETURN (TRUE).
void plug_in_handle_proc_return(PlugInProcRun* proc_return, gboolean is_temp);
void plug_in_handle_proc_install(PlugInProcInstall* proc_install);
void plug_in_handle_proc_uninstall(PlugInProcUninstall* proc_uninstall);

// Waits up to timeout_ms for the current plug-in's read channel to become
// readable; FALSE after a warning when it did not.
[[nodiscard]] gboolean plug_in_wait_readable(int timeout_ms);
