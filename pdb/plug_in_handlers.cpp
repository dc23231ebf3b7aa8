#include "pdb/plug_in_handlers.h"

#include "pdb/plug_in_menus.h"

#include <errno.h>
#include <poll.h>
#include <string.h>
#include <time.h>

#include "base/intl.h"
#include "model/drawable.h"
#include "pdb/plug_in.h"
#include "pdb/plug_in_def.h"
#include "pdb/plug_in_params.h"
#include "pixel/tile.h"
#include "pixel/tile_manager.h"

namespace {

GIOChannel* read_channel() { return current_plug_in ? current_plug_in->my_read : nullptr; }
GIOChannel* write_channel() { return current_plug_in ? current_plug_in->my_write : nullptr; }

void kill_current() { plug_in_close(current_plug_in, TRUE); }

// Input (or the end of the pipe) is there now, without waiting.
bool readable_now(PlugIn* plug_in) {
  if (wire_buffer_pending(&plug_in->read_buffer) > 0) return true;
  struct pollfd pfd = {g_io_channel_unix_get_fd(plug_in->my_read), POLLIN, 0};
  int r;
  do r = poll(&pfd, 1, 0);
  while (r < 0 && errno == EINTR);
  return r > 0;
}

TileManager* tile_manager_of(gint32 drawable_ID, gint32 shadow) {
  KespDrawable* drawable = kesp_drawable_get_by_ID(drawable_ID);
  if (!drawable) return nullptr;
  return shadow ? kesp_drawable_shadow(drawable) : kesp_drawable_data(drawable);
}

// Reads the follow-up message of a tile exchange, which the plug-in owes at
// once; a plug-in that does not send it in time is treated as broken.
gboolean read_follow_up(WireMessage* msg) {
  msg->data = nullptr;
  if (!plug_in_wait_readable(plug_in_reply_timeout_ms)) return FALSE;
  return wire_read_msg(read_channel(), msg);
}

// The tile a plug-in names, locked for reading (and for writing with
// want_write, then released dirty unless the holder says otherwise), or an
// empty lock after a warning with the plug-in killed.
TileLock requested_tile(gint32 drawable_ID, gint32 shadow, gint32 tile_num, bool want_write) {
  TileManager* tm = tile_manager_of(drawable_ID, shadow);
  if (!tm) {
    g_warning("plug-in requested invalid drawable (killing)");
    kill_current();
    return TileLock();
  }
  TileLock tile = tile_manager_lock(tm, tile_num, want_write);
  if (!tile) {
    g_warning("plug-in requested invalid tile (killing)");
    kill_current();
  }
  return tile;
}

// The plug-in sends a tile: invite it, take its data into the tile, answer.
void tile_put() {
  PlugInTileData invite;
  memset(&invite, 0, sizeof invite);
  invite.drawable_ID = -1;
  // A plug-in that sent its tile without waiting for the invitation gets the
  // invitation together with the acknowledgement; any other plug-in gets it
  // before the host waits.
  WireMessage invite_msg = {MSG_TILE_DATA, &invite};
  GIOChannel* w = write_channel();
  if (!wire_write_msg(w, &invite_msg) ||
      (!readable_now(current_plug_in) && !wire_flush(w))) {
    g_warning("plug_in_handle_tile_req: ERROR");
    kill_current();
    return;
  }
  WireMessage msg;
  if (!read_follow_up(&msg)) {
    g_warning("plug_in_handle_tile_req: ERROR");
    kill_current();
    return;
  }
  if (msg.type != MSG_TILE_DATA) {
    g_warning("expected tile data and received: %d", msg.type);
    wire_destroy(&msg);
    kill_current();
    return;
  }
  PlugInTileData* data = static_cast<PlugInTileData*>(msg.data);
  TileLock tile = requested_tile(data->drawable_ID, data->shadow, data->tile_num, true);
  if (!tile) {
    wire_destroy(&msg);
    return;
  }
  Tile* t = tile.get();
  // Only a tile of exactly the tile's shape may be copied: anything else
  // would read past the bytes received or leave the tile half written.
  if (data->use_shm != 0 || !data->data || data->bpp != tile_bpp(t) ||
      data->width != tile_ewidth(t) || data->height != tile_eheight(t)) {
    g_warning("plug-in sent a tile of the wrong size: %d x %d x %d for %d x %d x %d (killing)",
              data->width, data->height, data->bpp, tile_ewidth(t), tile_eheight(t),
              tile_bpp(t));
    tile.set_dirty(false);  // nothing was written
    tile.release();
    wire_destroy(&msg);
    kill_current();
    return;
  }
  memcpy(tile_data_pointer(t, 0, 0), data->data, size_t(tile_size(t)));
  tile.release();
  wire_destroy(&msg);
  // When the plug-in has sent more already (it did not wait), the
  // acknowledgement leaves with the next answer or at the end of the
  // dispatch (plug_in_recv_message).
  WireMessage ack = {MSG_TILE_ACK, nullptr};
  if (!wire_write_msg(w, &ack) || (!readable_now(current_plug_in) && !wire_flush(w))) {
    g_warning("plug_in_handle_tile_req: ERROR");
    kill_current();
  }
}

// The plug-in asks for a tile: send it from the tile's memory, await the ack.
void tile_get(PlugInTileReq* req) {
  TileLock tile = requested_tile(req->drawable_ID, req->shadow, req->tile_num, false);
  if (!tile) return;
  PlugInTileData data;
  data.drawable_ID = req->drawable_ID;
  data.tile_num = req->tile_num;
  data.shadow = req->shadow;
  data.bpp = tile_bpp(tile.get());
  data.width = tile_ewidth(tile.get());
  data.height = tile_eheight(tile.get());
  data.use_shm = 0;
  data.data = tile_data_pointer(tile.get(), 0, 0);
  gboolean sent = wire_send_tile_data(write_channel(), &data);
  tile.release();
  if (!sent) {
    g_message("plug_in_handle_tile_req: ERROR");
    kill_current();
    return;
  }
  WireMessage msg;
  if (!read_follow_up(&msg)) {
    g_message("plug_in_handle_tile_req: ERROR");
    kill_current();
    return;
  }
  if (msg.type != MSG_TILE_ACK) {
    g_warning("expected tile ack and received: %d", msg.type);
    wire_destroy(&msg);
    kill_current();
    return;
  }
  wire_destroy(&msg);
}

// Sound return values of a plug-in procedure: the declared count and types
// after a PDB_STATUS; a failure status may come alone.
gboolean return_matches(ProcedureRecord* rec, PlugInProcRun* ret) {
  if (!rec) return TRUE;
  if (ret->nparams < 1 || !ret->params || ret->params[0].type != PDB_STATUS) return FALSE;
  if (ret->params[0].data.d_status != PDB_SUCCESS && ret->nparams == 1) return TRUE;
  if (ret->nparams != guint32(rec->num_values + 1)) return FALSE;
  for (gint32 i = 0; i < rec->num_values; i++)
    if (ret->params[i + 1].type != rec->values[i].arg_type) return FALSE;
  return TRUE;
}

ProcedureArgDef* copy_arg_defs(const PlugInParamDef* defs, guint32 n) {
  if (n == 0) return nullptr;
  ProcedureArgDef* out = g_new0(ProcedureArgDef, n);
  for (guint32 i = 0; i < n; i++) {
    out[i].arg_type = PDBArgType(defs[i].type);
    out[i].name = g_strdup(defs[i].name);
    out[i].description = g_strdup(defs[i].description);
  }
  return out;
}

}  // namespace

gboolean plug_in_wait_readable(int timeout_ms) {
  GIOChannel* ch = read_channel();
  if (!ch) return FALSE;
  if (wire_buffer_pending(&current_plug_in->read_buffer) > 0) return TRUE;
  struct pollfd pfd = {g_io_channel_unix_get_fd(ch), POLLIN, 0};
  gint64 deadline = g_get_monotonic_time() + gint64(timeout_ms) * 1000;
  for (;;) {
    gint64 left = (deadline - g_get_monotonic_time()) / 1000;
    int r = poll(&pfd, 1, left > 0 ? int(left) : 0);
    if (r > 0) return TRUE;
    if (r < 0 && errno == EINTR) continue;
    if (r == 0 && left > 0) continue;
    g_warning("plug-in \"%s\" did not answer in time", current_plug_in->args[0]);
    return FALSE;
  }
}

gboolean plug_in_recv_message(GIOChannel*, GIOCondition, gpointer data) {
  PlugIn* plug_in = static_cast<PlugIn*>(data);
  plug_in_push(plug_in);
  if (!plug_in->my_read) {
    plug_in_pop();
    return TRUE;
  }
  plug_in_ref(plug_in);
  // The wire's error flag belongs to a plug-in that is closed by now.
  wire_clear_error();
  // A failed read has closed the plug-in, which is destroyed below.
  (void)plug_in_handle_next_message(plug_in, TRUE);
  // Messages that have already arrived (a tile sent back and the next
  // request) are handled in the same dispatch, a few at most, which spares
  // a round of the main loop each; none once a procedure wants the main
  // loop to run first.
  for (int more = 0; more < 8 && plug_in->open && plug_in->my_read && !plug_in->read_no_further &&
                     readable_now(plug_in);
       more++)
    (void)plug_in_handle_next_message(plug_in, TRUE);
  // What was read ahead makes the pipe look idle to the watch: it is
  // handled now, reading nothing further ahead, so the buffer drains.
  plug_in->read_buffer.exact = TRUE;
  while (plug_in->open && plug_in->my_read && wire_buffer_pending(&plug_in->read_buffer) > 0)
    (void)plug_in_handle_next_message(plug_in, TRUE);
  plug_in->read_buffer.exact = FALSE;
  plug_in->read_no_further = FALSE;
  // Nothing may wait in the buffer once the host stops reading this plug-in.
  if (plug_in->open && !wire_flush(plug_in->my_write)) {
    g_warning("plug-in \"%s\" died or broke the protocol (killing)", plug_in->args[0]);
    plug_in_close(plug_in, TRUE);
  }
  plug_in_pop();
  if (!plug_in->open) plug_in_destroy(plug_in);
  plug_in_unref(plug_in);
  return TRUE;
}

gboolean plug_in_handle_next_message(PlugIn* plug_in, gboolean warn) {
  WireMessage msg;
  // Once a message has begun, all of it is owed at once; a deadline already
  // set (the query's) stays.
  gint64 own_deadline = plug_in->read_deadline;
  if (!own_deadline)
    plug_in->read_deadline = g_get_monotonic_time() + gint64(plug_in_reply_timeout_ms) * 1000;
  gboolean read = wire_read_msg(plug_in->my_read, &msg);
  plug_in->read_deadline = own_deadline;
  if (!read) {
    if (warn) g_warning("plug-in \"%s\" died or broke the protocol (killing)", plug_in->args[0]);
    plug_in_close(plug_in, TRUE);
    return FALSE;
  }
  plug_in_handle_message(&msg);
  wire_destroy(&msg);
  return TRUE;
}

void plug_in_handle_message(WireMessage* msg) {
  switch (msg->type) {
    case MSG_QUIT:
      plug_in_handle_quit();
      break;
    case MSG_CONFIG:
      g_warning("plug_in_handle_message(): received a config message (should not happen)");
      kill_current();
      break;
    case MSG_TILE_REQ:
      plug_in_handle_tile_req(static_cast<PlugInTileReq*>(msg->data));
      break;
    case MSG_TILE_ACK:
      g_warning("plug_in_handle_message(): received a tile ack message (should not happen)");
      kill_current();
      break;
    case MSG_TILE_DATA:
      g_warning("plug_in_handle_message(): received a tile data message (should not happen)");
      kill_current();
      break;
    case MSG_PROC_RUN:
      plug_in_handle_proc_run(static_cast<PlugInProcRun*>(msg->data));
      break;
    case MSG_PROC_RETURN:
      plug_in_handle_proc_return(static_cast<PlugInProcRun*>(msg->data), FALSE);
      plug_in_close(current_plug_in, FALSE);
      break;
    case MSG_TEMP_PROC_RUN:
      g_warning("plug_in_handle_message(): received a temp proc run message (should not happen)");
      kill_current();
      break;
    case MSG_TEMP_PROC_RETURN:
      plug_in_handle_proc_return(static_cast<PlugInProcRun*>(msg->data), TRUE);
      break;
    case MSG_PROC_INSTALL:
      plug_in_handle_proc_install(static_cast<PlugInProcInstall*>(msg->data));
      break;
    case MSG_PROC_UNINSTALL:
      plug_in_handle_proc_uninstall(static_cast<PlugInProcUninstall*>(msg->data));
      break;
    case MSG_EXTENSION_ACK:
      // Ends only the wait of the run that started this extension.
      if (current_plug_in && current_plug_in->ack_wait) {
        current_plug_in->ack_wait->done = TRUE;
        current_plug_in->ack_wait = nullptr;
      }
      break;
    case MSG_NOP:
    default:
      break;
  }
}

void plug_in_handle_quit() { plug_in_close(current_plug_in, FALSE); }

void plug_in_handle_tile_req(PlugInTileReq* tile_req) {
  if (!current_plug_in || !tile_req) return;
  if (tile_req->drawable_ID == -1)
    tile_put();
  else
    tile_get(tile_req);
}

void plug_in_handle_proc_run(PlugInProcRun* proc_run) {
  if (!current_plug_in || !proc_run) return;
  PlugIn* caller = current_plug_in;
  int nparams = int(proc_run->nparams);
  Argument* args = plug_in_params_to_args(proc_run->params, nparams, FALSE);
  ProcedureRecord* rec = proc_run->name ? procedural_db_lookup(proc_run->name) : nullptr;
  Argument* result = nullptr;
  int nresult = 1;
  if (rec) {
    // The record may be gone when the call returns (a temporary procedure
    // whose plug-in closed meanwhile): its size is taken now.
    int num_values = rec->num_values > 0 ? rec->num_values : 0;
    // The call may run the main loop nested; the caller's record stays ours.
    plug_in_ref(caller);
    result = procedural_db_execute_n(proc_run->name, args, nparams);
    plug_in_unref(caller);
    // The database's answer has the record's size; a calling error is sent
    // as the status alone.
    if (result && !(result[0].arg_type == PDB_STATUS &&
                     result[0].value.pdb_int == PDB_CALLING_ERROR))
      nresult = num_values + 1;
  }
  if (!result) {
    // Unknown name (or one that vanished while it ran): one INT32 0.
    result = g_new0(Argument, 1);
    result[0].arg_type = PDB_INT32;
    result[0].value.pdb_int = 0;
    nresult = 1;
  }

  if (caller->open) {
    PlugInProcRun ret;
    ret.name = proc_run->name;
    ret.nparams = guint32(nresult);
    ret.params = plug_in_args_to_params(result, nresult, FALSE);
    if (!wire_send_proc_return(write_channel(), &ret)) {
      g_warning("plug_in_handle_proc_run: ERROR");
      kill_current();
    }
    plug_in_params_destroy(ret.params, nresult, FALSE);
  }
  plug_in_args_destroy(args, nparams, FALSE);
  procedural_db_destroy_args(result, nresult);
}

void plug_in_handle_proc_return(PlugInProcRun* proc_return, gboolean is_temp) {
  PlugIn* plug_in = current_plug_in;
  if (!plug_in || !proc_return) return;
  // A temporary procedure's values are never a run's result: no run waits
  // for them.
  if (is_temp || !plug_in->recurse || !plug_in->run_wait) return;
  PlugInRunWait* wait = plug_in->run_wait;
  ProcedureRecord* rec = wait->proc_rec;
  if (!return_matches(rec, proc_return)) {
    g_message(_("plug-in \"%s\" returned %u values for \"%s\" that do not match the %d it "
                "declares"),
              plug_in->args[0], proc_return->nparams,
              proc_return->name ? proc_return->name : "", rec ? rec->num_values : 0);
    kill_current();
    return;
  }
  if (wait->values) plug_in_args_destroy(wait->values, wait->nvalues, TRUE);
  wait->nvalues = int(proc_return->nparams);
  wait->values = plug_in_params_to_args(proc_return->params, wait->nvalues, TRUE);
}

void plug_in_handle_proc_install(PlugInProcInstall* install) {
  PlugIn* plug_in = current_plug_in;
  if (!plug_in || !install) return;
  const char* prog = plug_in->args[0];
  if (!install->name || !*install->name) {
    g_message(_("plug-in \"%s\" attempted to install a procedure without a name"), prog);
    return;
  }
  ProcedureArgDef* check_args = copy_arg_defs(install->params, install->nparams);
  int bad_arg = 0;
  PlugInProcCheck check =
      plug_in_proc_check(install->menu_path, check_args, int(install->nparams), &bad_arg);
  switch (check) {
    case PLUG_IN_PROC_BAD_LOCATION:
      g_message(_("plug-in \"%s\" attempted to install procedure \"%s\" in an invalid menu "
                  "location.  Use either \"<Toolbox>\", \"<Image>\", \"<Load>\", or \"<Save>\"."),
                prog, install->name);
      break;
    case PLUG_IN_PROC_NO_STANDARD_ARGS:
      g_message(_("plug-in \"%s\" attempted to install procedure \"%s\" which does not take the "
                  "standard plug-in args"),
                prog, install->name);
      break;
    case PLUG_IN_PROC_ARRAY_STANDARD:
      g_message(_("plug_in \"%s\" attempted to install procedure \"%s\" which fails to comply "
                  "with the array parameter passing standard.  Argument %d is noncompliant."),
                prog, install->name, bad_arg);
      break;
    case PLUG_IN_PROC_OK:
      break;
  }
  for (guint32 i = 0; i < install->nparams; i++) {
    g_free(const_cast<char*>(check_args[i].name));
    g_free(const_cast<char*>(check_args[i].description));
  }
  g_free(check_args);
  if (check != PLUG_IN_PROC_OK) return;

  GSList** list = nullptr;
  const char* home = nullptr;
  if (install->type == PLUGIN || install->type == EXTENSION) {
    // Only a plug-in being queried has a definition to hold them.
    if (!plug_in->plug_in_def) {
      g_warning("plug-in \"%s\" installed procedure \"%s\" outside its query; ignored", prog,
                install->name);
      return;
    }
    list = &plug_in->plug_in_def->proc_defs;
    home = prog;
  } else if (install->type == TEMPORARY) {
    list = &plug_in->temp_proc_defs;
    home = "none";
  } else {
    return;
  }

  PlugInProcDef* def = plug_in_proc_def_find(*list, install->name);
  gboolean is_new = def == nullptr;
  if (def) {
    if (install->type == TEMPORARY)
      plug_in_proc_def_remove(def);
    else
      plug_in_proc_def_destroy(def, TRUE);
    memset(def, 0, sizeof *def);
  } else {
    def = g_new0(PlugInProcDef, 1);
  }

  def->prog = g_strdup(home);
  def->menu_path = g_strdup(install->menu_path);
  def->image_types = g_strdup(install->image_types);
  def->image_types_val = plug_in_image_types_parse(install->image_types);
  def->mtime = time(nullptr);
  ProcedureRecord* r = &def->db_info;
  r->name = g_strdup(install->name);
  r->blurb = g_strdup(install->blurb);
  r->help = g_strdup(install->help);
  r->author = g_strdup(install->author);
  r->copyright = g_strdup(install->copyright);
  r->date = g_strdup(install->date);
  r->proc_type = ProcType(install->type);
  r->num_args = gint32(install->nparams);
  r->num_values = gint32(install->nreturn_vals);
  r->args = copy_arg_defs(install->params, install->nparams);
  r->values = copy_arg_defs(install->return_vals, install->nreturn_vals);

  if (install->type == TEMPORARY) {
    if (is_new) *list = g_slist_prepend(*list, def);
    proc_defs = g_slist_append(proc_defs, def);
    r->exec.plug_in = plug_in;
    procedural_db_register(r);
    if (is_new) plug_in_make_temp_menu(def);
  } else {
    r->exec.filename = def->prog;
    if (is_new) *list = g_slist_prepend(*list, def);
  }
}

void plug_in_handle_proc_uninstall(PlugInProcUninstall* uninstall) {
  PlugIn* plug_in = current_plug_in;
  if (!plug_in || !uninstall || !uninstall->name) return;
  PlugInProcDef* def = plug_in_proc_def_find(plug_in->temp_proc_defs, uninstall->name);
  if (!def) return;
  plug_in->temp_proc_defs = g_slist_remove(plug_in->temp_proc_defs, def);
  plug_in_proc_def_remove(def);
  g_free(def);
}
