/*
 * Runs a plug-in's side of a message exchange with the image editor over two pipes, including
 * access to pixels in tiles of 64 by 64. kesp_plug_in_main sets up the channels and then either
 * lets the program answer a query or serves one run, during which the program calls back into the
 * functions here. A call to an editor procedure sends a request and reads until its answer comes,
 * serving temporary procedures meanwhile. Tiles are fetched at their first reference and sent back
 * when flushed or dropped; replies owed for them are read before any later answer is awaited. All
 * state is process-wide and has no locks.
 */
#include "libs/kesp116/kesp116.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <string>

#include "base/file_read.h"
#include "libs/kesp116/kesp116_tile_fetch.h"

namespace {

// A copy of the program's callbacks, which must be set before kesp_plug_in_main runs. A missing
// query_proc is skipped, and a missing run_proc makes the run return an execution error.
PLUG_IN_INFO plug_in_info = {nullptr, nullptr, nullptr, nullptr};
GIOChannel* read_channel = nullptr;
GIOChannel* write_channel = nullptr;
// Defaults that hold until run_main receives MSG_CONFIG; a query never gets there and keeps them.
PlugInConfig config = {3, 64, 64, -1, 1.0, 0, 0, {6, 7, 4, 24}, -1};

// Writes to the editor gather here (the wire's writer, shared with the
// editor's side).
WireBuffer write_buffer = {};
// What has arrived from the editor and is not yet read.
WireReadBuffer read_buffer = {};

// A procedure that this process offers while it runs. The name is an own copy, freed on uninstall.
struct TempProc {
  char* name;
  KespRunProc run_proc;
};
GSList* temp_procs = nullptr;

// Tiles sent back whose two replies (the editor's invitation and its
// acknowledgement) have not been read yet. A put does not wait for them:
// they are read before anything else is read, and before the plug-in can
// end, so the editor never answers a plug-in that is gone. Bounded so that
// the unread replies (40 bytes each) never fill the smallest pipe, which
// would block the editor.
int unread_put_replies = 0;
// 32 replies of 40 bytes make 1280 bytes. The count may reach 32; the next put then reads all of
// them before it sends.
constexpr int MAX_UNREAD_PUT_REPLIES = 32;

// The tile cache: unreferenced tiles that keep their data, oldest first.
GQueue tile_cache = G_QUEUE_INIT;
// Counted in tiles, not bytes. At 0, the starting value, nothing is cached and a tile gives up its
// data at its last unref.
gulong tile_cache_size = 0;

// The program's cleanup (kesp_set_cleanup); read by signal handlers.
void (*volatile cleanup_proc)() = nullptr;
constexpr int kTerminationSignals[] = {SIGHUP, SIGINT, SIGQUIT, SIGTERM};

// The pointer is read once, so the test and the call use the same value. This also runs inside a
// signal handler, so the cleanup must keep to what is allowed there.
void run_cleanup() {
  if (void (*cleanup)() = cleanup_proc) cleanup();
}

// Reset to the default on entry (SA_RESETHAND): once the handler returns, the
// signal, raised again and blocked until then, ends the plug-in.
void on_termination(int sig) {
  run_cleanup();
  raise(sig);
}

// Ends with _exit, so exit handlers do not run and the registered cleanup is the one chance to
// tidy up. Callers rely on it not returning.
[[noreturn]] void broken(const char* what) {
  g_printerr("%s: %s\n", g_get_prgname() ? g_get_prgname() : "plug-in", what);
  run_cleanup();
  _exit(1);
}

// This and the next two functions are handed to the wire layer in kesp_plug_in_main. The buffers
// are shared by the whole process and not kept per channel, so there can be just one stream in
// each direction.
gboolean lib_flush(GIOChannel* channel) {
  return wire_buffer_flush(&write_buffer, g_io_channel_unix_get_fd(channel));
}

gssize lib_read(GIOChannel* channel, guint8* buf, gsize count) {
  return wire_buffer_read(&read_buffer, g_io_channel_unix_get_fd(channel), buf, count);
}

gboolean lib_write(GIOChannel* channel, const guint8* buf, gulong count) {
  return wire_buffer_write(&write_buffer, g_io_channel_unix_get_fd(channel), buf, count);
}

GIOChannel* make_channel(int fd) {
  GIOChannel* ch = g_io_channel_unix_new(fd);
  // The encoding has to be cleared first, because GLib allows an unbuffered channel only without
  // one. Buffering is off because the bytes go straight through the descriptor and this library's
  // own buffers.
  g_io_channel_set_encoding(ch, nullptr, nullptr);
  g_io_channel_set_buffered(ch, FALSE);
  return ch;
}

// Accepts a whole decimal number that names an open descriptor: "7" passes if 7 is open, while
// "7x", "-1" and an empty string fail. On failure *fd is left alone.
gboolean parse_fd(const char* text, int* fd) {
  char* end = nullptr;
  errno = 0;
  long v = strtol(text, &end, 10);
  if (errno || !end || *end || end == text || v < 0 || v > G_MAXINT) return FALSE;
  if (fcntl(int(v), F_GETFD) < 0) return FALSE;
  *fd = int(v);
  return TRUE;
}

void read_or_die(WireMessage* msg) {
  if (!wire_read_msg(read_channel, msg)) broken("lost the editor (read failed)");
}

void serve_temp_run(PlugInProcRun* run) {
  KespRunProc proc = nullptr;
  // The search goes on after a match, so among entries of the same name the one installed first is
  // called.
  for (GSList* l = temp_procs; l; l = l->next) {
    TempProc* t = static_cast<TempProc*>(l->data);
    if (run->name && strcmp(t->name, run->name) == 0) proc = t->run_proc;
  }
  int nreturn = 0;
  PlugInParam* ret = nullptr;
  PlugInParam error_status;
  if (proc) {
    // The procedure may call the editor itself; its waits then run nested inside the wait that
    // received this message.
    proc(run->name, int(run->nparams), run->params, &nreturn, &ret);
  } else {
    // An unknown name still gets an answer, a single calling-error status, so that the editor does
    // not wait for a reply that never comes.
    error_status.type = PDB_STATUS;
    error_status.data.d_status = PDB_CALLING_ERROR;
    ret = &error_status;
    nreturn = 1;
  }
  // The reply borrows the name from the request and the values from the procedure. It must be sent
  // before handle_other destroys the message; the values are not freed here.
  PlugInProcRun reply = {run->name, guint32(nreturn > 0 ? nreturn : 0), ret};
  if (!wire_send_temp_proc_return(write_channel, &reply)) broken("lost the editor (write failed)");
}

// One message while waiting for something else: temporary runs are served,
// MSG_QUIT ends the plug-in, MSG_NOP is nothing.
void handle_other(WireMessage* msg) {
  switch (msg->type) {
    case MSG_QUIT:
      wire_destroy(msg);
      run_cleanup();
      _exit(0);
    case MSG_TEMP_PROC_RUN:
      serve_temp_run(static_cast<PlugInProcRun*>(msg->data));
      break;
    case MSG_NOP:
      break;
    default: {
      // The text is never freed, because broken does not return.
      char* what = g_strdup_printf("unexpected message %d from the editor", msg->type);
      broken(what);
    }
  }
  wire_destroy(msg);
}

void send_or_die(gboolean ok) {
  if (!ok) broken("lost the editor (write failed)");
}

// Reads until a message of the given type, handling the others on the way;
// the caller destroys the message.
void wait_for_next(WireMessage* msg, gint32 type) {
  for (;;) {
    read_or_die(msg);
    if (msg->type == type) return;
    handle_other(msg);
  }
}

// Reads the replies that the tiles sent back are still owed.
void settle_puts() {
  while (unread_put_replies > 0) {
    // Lowered before the pair is read: a temporary procedure served during the wait can get here
    // again and must not count this pair a second time.
    unread_put_replies--;
    WireMessage msg;
    wait_for_next(&msg, MSG_TILE_DATA);
    wire_destroy(&msg);
    wait_for_next(&msg, MSG_TILE_ACK);
    wire_destroy(&msg);
  }
}

void wait_for(WireMessage* msg, gint32 type) {
  // The editor answers in the order of the requests, so owed tile replies come before the answer
  // wanted here. Left unread, an invitation would be an unexpected message, or tile_get would take
  // it for the tile it asked for.
  settle_puts();
  wait_for_next(msg, type);
}

// Writes both messages and sends them in one go.
gboolean send_pair(gint32 first_type, gpointer first, gint32 second_type, gpointer second) {
  WireMessage a = {first_type, first};
  WireMessage b = {second_type, second};
  return wire_write_msg(write_channel, &a) && wire_write_msg(write_channel, &b) &&
         wire_flush(write_channel);
}

// Serves exactly one run and then returns, which ends the program's main. Configurations that
// arrive before the run replace each other, the last one holding.
void run_main(char* tile_w, char* tile_h) {
  for (;;) {
    WireMessage msg;
    read_or_die(&msg);
    if (msg.type == MSG_CONFIG) {
      PlugInConfig* c = static_cast<PlugInConfig*>(msg.data);
      config = *c;
      // The copy above overwrote the default of this field, so it is put back.
      config.color_cube[3] = 24;  // not sent
      wire_destroy(&msg);
    } else if (msg.type == MSG_PROC_RUN) {
      PlugInProcRun* run = static_cast<PlugInProcRun*>(msg.data);
      int nreturn = 0;
      PlugInParam* ret = nullptr;
      PlugInParam error_status;
      if (plug_in_info.run_proc)
        plug_in_info.run_proc(run->name, int(run->nparams), run->params, &nreturn, &ret);
      // A run that returns nothing is reported as an execution error, so the editor gets a status
      // in every case.
      if (!ret || nreturn < 1) {
        error_status.type = PDB_STATUS;
        error_status.data.d_status = PDB_EXECUTION_ERROR;
        ret = &error_status;
        nreturn = 1;
      }
      // The reply borrows the name from the message, which is therefore destroyed only after the
      // send.
      PlugInProcRun reply = {run->name, guint32(nreturn), ret};
      // The editor ends the run at this message; nothing may still be owed.
      settle_puts();
      send_or_die(wire_send_proc_return(write_channel, &reply));
      wire_destroy(&msg);
      return;
    } else {
      handle_other(&msg);
    }
  }
}

// ---- Tiles ----

// The request and its acknowledgement go out together: the editor reads the
// acknowledgement right after sending the tile, so a get costs one round
// trip. The bytes and their order are those of request, data, acknowledgement.
void tile_get(KespTile* tile) {
  KespPlugInDrawable* d = tile->drawable;
  PlugInTileReq req = {d->id, gint32(tile->tile_num), gint32(tile->shadow)};
  send_or_die(send_pair(MSG_TILE_REQ, &req, MSG_TILE_ACK, nullptr));
  WireMessage msg;
  wait_for(&msg, MSG_TILE_DATA);
  PlugInTileData* data = static_cast<PlugInTileData*>(msg.data);
  // Later copies compute offsets from the tile's own width, height and bpp, so data of another
  // size would be read or written past its end. The pixels must also have come in the message, not
  // through shared memory.
  if (data->drawable_ID != d->id || data->tile_num != gint32(tile->tile_num) ||
      data->shadow != gint32(tile->shadow) || data->bpp != gint32(tile->bpp) ||
      data->width != gint32(tile->ewidth) || data->height != gint32(tile->eheight) ||
      data->use_shm != 0 || !data->data)
    broken("the editor sent a tile that does not match the request");
  g_free(tile->data);
  tile->data = data->data;  // taken over
  // Cleared so that wire_destroy does not free the pixels the tile now owns.
  data->data = nullptr;
  wire_destroy(&msg);
  kesp_tile_fetch_notify(tile);
}

// The announcement and the tile go out together, in one system call, and the
// editor's invitation and acknowledgement are read later (settle_puts).
void tile_put(KespTile* tile) {
  // Done before the new pair goes out, so that the count never passes the limit.
  if (unread_put_replies >= MAX_UNREAD_PUT_REPLIES) settle_puts();
  KespPlugInDrawable* d = tile->drawable;
  // A request for drawable -1 asks for no tile; it announces that one is coming.
  PlugInTileReq req = {-1, 0, 0};
  // The pixels are borrowed from the tile. The caller may free them after the return, because the
  // send has finished by then.
  PlugInTileData data = {d->id,           gint32(tile->tile_num), gint32(tile->shadow),
                         gint32(tile->bpp), gint32(tile->ewidth), gint32(tile->eheight),
                         0,               tile->data};
  send_or_die(send_pair(MSG_TILE_REQ, &req, MSG_TILE_DATA, &data));
  unread_put_replies++;
}

// Changed pixels are sent before they are freed. With data NULL the next kesp_tile_ref fetches the
// tile again.
void tile_release_data(KespTile* tile) {
  if (tile->dirty && tile->data) tile_put(tile);
  tile->dirty = 0;
  g_free(tile->data);
  tile->data = nullptr;
}

// A tile that is not in the queue is no error, so callers need not know whether it is cached. The
// search is linear in the cache size.
void cache_remove(KespTile* tile) { g_queue_remove(&tile_cache, tile); }

// Drops the oldest tiles until the cache holds at most its size.
void cache_trim() {
  // Tiles join at the tail at their last unref and leave at their next ref, so the head is the
  // tile unused for longest.
  while (g_queue_get_length(&tile_cache) > tile_cache_size)
    tile_release_data(static_cast<KespTile*>(g_queue_pop_head(&tile_cache)));
}

void cache_insert(KespTile* tile) {
  // Without a cache the tile is sent, if dirty, and dropped at once.
  if (tile_cache_size == 0) {
    tile_release_data(tile);
    return;
  }
  g_queue_push_tail(&tile_cache, tile);
  cache_trim();
}

// Numbers the tiles row by row: with 3 columns, row 1 and column 2 give tile 5.
void init_tiles(KespPlugInDrawable* d, KespTile* tiles, gboolean shadow) {
  for (guint r = 0; r < d->ntile_rows; r++)
    for (guint c = 0; c < d->ntile_cols; c++) {
      KespTile* t = &tiles[r * d->ntile_cols + c];
      // Tiles at the right and bottom edges are cut to the drawable: at a width of 150 the third
      // column is 150 - 128 = 22 pixels wide.
      t->ewidth = MIN(64u, d->width - c * 64);
      t->eheight = MIN(64u, d->height - r * 64);
      t->bpp = d->bpp;
      t->tile_num = r * d->ntile_cols + c;
      t->shadow = shadow ? 1 : 0;
      t->drawable = d;
    }
}

// A NULL set was never used and has nothing to send. Sent tiles keep their data and become clean,
// so dropping them later sends nothing.
void flush_tiles(KespPlugInDrawable* d, KespTile* tiles) {
  if (!tiles) return;
  for (guint i = 0; i < d->ntile_rows * d->ntile_cols; i++) {
    KespTile* t = &tiles[i];
    if (t->dirty && t->data) {
      tile_put(t);
      t->dirty = 0;
    }
  }
}

// Copies between a rectangle of the drawable and a buffer of width*bpp
// bytes per row (stride in bytes), tile by tile.
void rgn_copy(KespPixelRgn* pr, guchar* buf, int x, int y, int width, int height, int stride,
              gboolean to_tiles) {
  KespPlugInDrawable* d = pr->drawable;
  int bpp = int(d->bpp);
  for (int ty = y; ty < y + height;) {
    int th = 64 - ty % 64;
    if (th > y + height - ty) th = y + height - ty;
    for (int tx = x; tx < x + width;) {
      // Each piece ends at a tile border or at the end of the rectangle. For x = 60 and width 10
      // the pieces are 4 pixels at 60 and 6 at 64.
      int tw = 64 - tx % 64;
      if (tw > x + width - tx) tw = x + width - tx;
      KespTile* tile = kesp_drawable_get_tile2(d, pr->shadow, tx, ty);
      // The reference loads the pixels and keeps the cache from dropping them during the copy.
      // Writing loads them too, since a piece may cover only part of the tile. The rectangle must
      // lie inside the drawable, as no tile exists outside it.
      kesp_tile_ref(tile);
      for (int j = 0; j < th; j++) {
        // Rows in a tile are ewidth pixels long, not 64. In a drawable 150 wide with 3 bytes per
        // pixel, (130, 70) lies in a tile 22 wide at row 6, column 2, so the offset is (6 * 22 +
        // 2) * 3 = 402.
        guchar* t = tile->data + ((ty % 64 + j) * int(tile->ewidth) + tx % 64) * bpp;
        guchar* b = buf + (ty - y + j) * stride + (tx - x) * bpp;
        if (to_tiles)
          memcpy(t, b, size_t(tw * bpp));
        else
          memcpy(b, t, size_t(tw * bpp));
      }
      // Only a copy into the tile marks it dirty. With the cache at 0 this may send the tile right
      // away.
      kesp_tile_unref(tile, to_tiles);
      tx += tw;
    }
    ty += th;
  }
}

// Gives -1 when the call fails or returns no value; kesp_drawable_get rejects that along with
// other unusable sizes.
gint32 int_result(const char* name, gint32 id) {
  int n = 0;
  PlugInParam* r = kesp_run_procedure(name, &n, PDB_DRAWABLE, id, PDB_END);
  gint32 v = -1;
  if (kesp_return_status(r, n) == PDB_SUCCESS && n > 1) v = r[1].data.d_int32;
  kesp_free_return_values(r, n);
  return v;
}

}  // namespace

// ---- Start ----

void kesp_set_plug_in_info(PLUG_IN_INFO* info) {
  if (info) plug_in_info = *info;
}

// Expects "-kesp", the descriptor to read from, the one to write to, and then either "-query" or
// two more arguments. Bad arguments return 1 before anything is sent.
int kesp_plug_in_main(int argc, char** argv) {
  if (argc < 5 || strcmp(argv[1], "-kesp") != 0) {
    g_printerr("%s is a plug-in of the image editor and must be run by it\n",
               argc > 0 ? argv[0] : "plug-in");
    return 1;
  }
  g_set_prgname(argv[0]);
  int rfd = -1, wfd = -1;
  if (!parse_fd(argv[2], &rfd) || !parse_fd(argv[3], &wfd)) {
    g_printerr("%s: bad pipe descriptors\n", argv[0]);
    return 1;
  }
  gboolean query = strcmp(argv[4], "-query") == 0;
  if (!query && argc < 6) {
    g_printerr("%s: missing tile size\n", argv[0]);
    return 1;
  }
  // Programs the plug-in starts must not hold the editor's pipes.
  fcntl(rfd, F_SETFD, FD_CLOEXEC);
  fcntl(wfd, F_SETFD, FD_CLOEXEC);
  // Writing to a pipe the editor has closed now fails with an error that send_or_die handles; the
  // signal's default action would end the plug-in without its cleanup.
  signal(SIGPIPE, SIG_IGN);
  read_channel = make_channel(rfd);
  write_channel = make_channel(wfd);
  // The wire layer and its three functions must be in place before the first message in either
  // direction.
  wire_messages_init();
  wire_set_writer(lib_write);
  wire_set_flusher(lib_flush);
  wire_set_reader(lib_read);

  if (query) {
    if (plug_in_info.query_proc) plug_in_info.query_proc();
    settle_puts();
    // The query ends either way; a failed send means the editor is gone.
    (void)wire_send_quit(write_channel);
    return 0;
  }
  run_main(argv[4], argv[5]);
  return 0;
}

// Passing NULL restores the default action of the signals.
void kesp_set_cleanup(void (*cleanup)()) {
  // Stored before the handlers are installed, so a signal that arrives in between already finds
  // the cleanup.
  cleanup_proc = cleanup;
  struct sigaction sa;
  memset(&sa, 0, sizeof sa);
  // One cleanup at a time: the other termination signals wait for it.
  sigemptyset(&sa.sa_mask);
  for (int sig : kTerminationSignals) sigaddset(&sa.sa_mask, sig);
  sa.sa_handler = cleanup ? on_termination : SIG_DFL;
  sa.sa_flags = cleanup ? SA_RESETHAND : 0;
  for (int sig : kTerminationSignals) sigaction(sig, &sa, nullptr);
}

// Does not send dirty tiles and does not run the registered cleanup: drawables must be flushed or
// detached first.
void kesp_quit() {
  settle_puts();
  // Ending either way; a failed send means the editor is gone.
  (void)wire_send_quit(write_channel);
  _exit(0);
}

// A program that writes and reads for itself gets a stream with nothing owed.
GIOChannel* kesp_plug_in_read_channel() {
  settle_puts();
  return read_channel;
}
GIOChannel* kesp_plug_in_write_channel() {
  settle_puts();
  return write_channel;
}

// ---- Registration ----

void kesp_install_procedure(const char* name, const char* blurb, const char* help,
                            const char* author, const char* copyright, const char* date,
                            const char* menu_path, const char* image_types, int type,
                            int nparams, int nreturn_vals, const PlugInParamDef* params,
                            const PlugInParamDef* return_vals) {
  PlugInProcInstall install;
  install.name = const_cast<gchar*>(name);
  install.blurb = const_cast<gchar*>(blurb);
  install.help = const_cast<gchar*>(help);
  install.author = const_cast<gchar*>(author);
  install.copyright = const_cast<gchar*>(copyright);
  install.date = const_cast<gchar*>(date);
  install.menu_path = const_cast<gchar*>(menu_path);
  install.image_types = const_cast<gchar*>(image_types);
  install.type = type;
  // A negative count is sent as 0; converted directly, -1 would become 4294967295.
  install.nparams = guint32(nparams > 0 ? nparams : 0);
  install.nreturn_vals = guint32(nreturn_vals > 0 ? nreturn_vals : 0);
  install.params = const_cast<PlugInParamDef*>(params);
  install.return_vals = const_cast<PlugInParamDef*>(return_vals);
  // No answer is awaited, so a return only means that the message was sent.
  send_or_die(wire_send_proc_install(write_channel, &install));
}

void kesp_install_temp_proc(const char* name, const char* blurb, const char* help,
                            const char* author, const char* copyright, const char* date,
                            const char* menu_path, const char* image_types, int type,
                            int nparams, int nreturn_vals, const PlugInParamDef* params,
                            const PlugInParamDef* return_vals, KespRunProc run_proc) {
  kesp_install_procedure(name, blurb, help, author, copyright, date, menu_path, image_types, type,
                         nparams, nreturn_vals, params, return_vals);
  // Adding the entry after the send is early enough: a request to run it is served only when
  // messages are next read. The name is copied, so the caller's string may go away.
  TempProc* t = g_new0(TempProc, 1);
  t->name = g_strdup(name);
  t->run_proc = run_proc;
  temp_procs = g_slist_prepend(temp_procs, t);
}

void kesp_uninstall_temp_proc(const char* name) {
  PlugInProcUninstall u = {const_cast<gchar*>(name)};
  send_or_die(wire_send_proc_uninstall(write_channel, &u));
  // Removes one entry, the newest of that name, since installing puts entries at the front. The
  // loop must stop there because the link it stands on has been freed.
  for (GSList* l = temp_procs; l; l = l->next) {
    TempProc* t = static_cast<TempProc*>(l->data);
    if (strcmp(t->name, name) == 0) {
      temp_procs = g_slist_delete_link(temp_procs, l);
      g_free(t->name);
      g_free(t);
      break;
    }
  }
}

// The editor's values, status included, are only freed, so a refusal is not reported to the
// caller. The other void wrappers of editor procedures do the same.
void kesp_register_load_handler(const char* name, const char* extensions, const char* prefixes) {
  int n = 0;
  PlugInParam* values = kesp_run_procedure("kesp_register_load_handler", &n, PDB_STRING, name,
                                           PDB_STRING, extensions, PDB_STRING, prefixes, PDB_END);
  kesp_free_return_values(values, n);
}

void kesp_register_magic_load_handler(const char* name, const char* extensions,
                                      const char* prefixes, const char* magics) {
  int n = 0;
  PlugInParam* values = kesp_run_procedure("kesp_register_magic_load_handler", &n, PDB_STRING, name,
                                           PDB_STRING, extensions, PDB_STRING, prefixes, PDB_STRING,
                                           magics, PDB_END);
  kesp_free_return_values(values, n);
}

void kesp_register_save_handler(const char* name, const char* extensions, const char* prefixes) {
  int n = 0;
  PlugInParam* values = kesp_run_procedure("kesp_register_save_handler", &n, PDB_STRING, name,
                                           PDB_STRING, extensions, PDB_STRING, prefixes, PDB_END);
  kesp_free_return_values(values, n);
}

// ---- Extensions ----

void kesp_extension_ack() { send_or_die(wire_send_extension_ack(write_channel)); }

// Handles at most one message. The timeout is in milliseconds, and 0 waits without limit.
void kesp_extension_process(guint timeout) {
  settle_puts();
  // A message already read from the pipe makes it look idle.
  if (wire_buffer_pending(&read_buffer) == 0) {
    struct pollfd pfd = {g_io_channel_unix_get_fd(read_channel), POLLIN, 0};
    int r;
    // An interrupted wait starts again with the full timeout.
    do r = poll(&pfd, 1, timeout ? int(timeout) : -1);
    while (r < 0 && errno == EINTR);
    // Covers both a timeout and a failed poll; nothing has been read in either case.
    if (r <= 0) return;
  }
  WireMessage msg;
  read_or_die(&msg);
  handle_other(&msg);
}

// ---- Host procedures ----

PlugInParam* kesp_run_procedure2(const char* name, int* nreturn_vals, int nparams,
                                 const PlugInParam* params) {
  PlugInProcRun run = {const_cast<gchar*>(name), guint32(nparams > 0 ? nparams : 0),
                       const_cast<PlugInParam*>(params)};
  // The parameters are borrowed for the send and stay the caller's.
  send_or_die(wire_send_proc_run(write_channel, &run));
  WireMessage msg;
  wait_for(&msg, MSG_PROC_RETURN);
  PlugInProcRun* ret = static_cast<PlugInProcRun*>(msg.data);
  PlugInParam* values = ret->params;
  *nreturn_vals = int(ret->nparams);
  // The values now belong to the caller, who releases them with kesp_free_return_values. Emptying
  // the message keeps wire_destroy from freeing them.
  ret->params = nullptr;
  ret->nparams = 0;
  wire_destroy(&msg);
  return values;
}

// Takes pairs of type and value up to PDB_END; without that end mark the loop would read past the
// arguments. An array must be preceded by its length as a parameter of its own, as in
// kesp_procedural_db_set_data.
PlugInParam* kesp_run_procedure(const char* name, int* nreturn_vals, ...) {
  GArray* params = g_array_new(FALSE, TRUE, sizeof(PlugInParam));
  va_list ap;
  va_start(ap, nreturn_vals);
  for (;;) {
    int type = va_arg(ap, int);
    if (type == PDB_END) break;
    PlugInParam p;
    memset(&p, 0, sizeof p);
    p.type = type;
    switch (type) {
      case PDB_FLOAT: p.data.d_float = va_arg(ap, double); break;
      case PDB_STRING:
      case PDB_INT32ARRAY:
      case PDB_INT16ARRAY:
      case PDB_INT8ARRAY:
      case PDB_FLOATARRAY:
      // Strings and arrays are both just pointers, stored through one member of the union. What
      // they point to is not copied.
      case PDB_STRINGARRAY: p.data.d_string = static_cast<gchar*>(va_arg(ap, void*)); break;
      case PDB_COLOR: {
        const guchar* c = static_cast<const guchar*>(va_arg(ap, void*));
        // With a NULL pointer the colour stays black, from the memset above.
        if (c) p.data.d_color = {c[0], c[1], c[2]};
        break;
      }
      case PDB_PARASITE: {
        const PlugInParasite* par = static_cast<const PlugInParasite*>(va_arg(ap, void*));
        if (par) p.data.d_parasite = *par;
        break;
      }
      // Takes nothing from the argument list, so a caller gives the type alone; a value after it
      // would be read as the next type.
      case PDB_REGION: break;
      // Small integers arrive as int, by the C rules for variable arguments, and are narrowed
      // here.
      case PDB_INT16: p.data.d_int16 = gint16(va_arg(ap, int)); break;
      case PDB_INT8: p.data.d_int8 = gint8(va_arg(ap, int)); break;
      default: p.data.d_int32 = va_arg(ap, int); break;
    }
    g_array_append_val(params, p);
  }
  va_end(ap);
  PlugInParam* r = kesp_run_procedure2(name, nreturn_vals, int(params->len),
                                       reinterpret_cast<PlugInParam*>(params->data));
  // Frees the array itself, not the strings and arrays its entries point to.
  g_array_free(params, TRUE);
  return r;
}

void kesp_free_return_values(PlugInParam* return_vals, int nreturn_vals) {
  if (return_vals) wire_destroy_params(return_vals, guint32(nreturn_vals > 0 ? nreturn_vals : 0));
}

// A missing reply, or one that does not start with a status, counts as an execution error, so
// callers can test the result without checking r first.
int kesp_return_status(const PlugInParam* r, int n) {
  if (!r || n < 1 || r[0].type != PDB_STATUS) return PDB_EXECUTION_ERROR;
  return r[0].data.d_status;
}

// The pointer is cleared in the parameter, so freeing the return values leaves the string to the
// new owner. Another type gives NULL.
static char* steal_string(PlugInParam* p) {
  char* s = p->type == PDB_STRING ? p->data.d_string : nullptr;
  if (p->type == PDB_STRING) p->data.d_string = nullptr;
  return s;
}

// Definition i of the procedure's arguments ("kesp_procedural_db_proc_arg")
// or return values ("..._proc_val").
static gboolean arg_info(const char* proc, const char* name, int i, PlugInParamDef* def) {
  int n = 0;
  PlugInParam* r = kesp_run_procedure(proc, &n, PDB_STRING, name, PDB_INT32, i, PDB_END);
  // A complete answer has four values: status, type, name and description.
  gboolean ok = kesp_return_status(r, n) == PDB_SUCCESS && n >= 4;
  if (ok) {
    def->type = r[1].data.d_int32;
    def->name = steal_string(&r[2]);
    def->description = steal_string(&r[3]);
  }
  kesp_free_return_values(r, n);
  return ok;
}

// If the first call fails, FALSE is returned and no output is written. If a later definition
// fails, all outputs are set and the caller still has to free them; definitions not reached are
// zero, which kesp_free_param_defs accepts.
gboolean kesp_procedural_db_proc_info(const char* name, char** blurb, char** help, char** author,
                                      char** copyright, char** date, int* proc_type,
                                      int* nparams, int* nreturn_vals, PlugInParamDef** params,
                                      PlugInParamDef** return_vals) {
  int n = 0;
  PlugInParam* r =
      kesp_run_procedure("kesp_procedural_db_proc_info", &n, PDB_STRING, name, PDB_END);
  if (kesp_return_status(r, n) != PDB_SUCCESS || n < 9) {
    kesp_free_return_values(r, n);
    return FALSE;
  }
  char** texts[] = {blurb, help, author, copyright, date};
  for (int i = 0; i < 5; i++) *texts[i] = steal_string(&r[i + 1]);
  *proc_type = r[6].data.d_int32;
  // The counts are taken before the values are freed, and negative ones become 0. The arrays below
  // get at least one element, so they are not NULL even for a procedure without arguments.
  int na = MAX(0, r[7].data.d_int32), nv = MAX(0, r[8].data.d_int32);
  kesp_free_return_values(r, n);
  *params = g_new0(PlugInParamDef, MAX(na, 1));
  *return_vals = g_new0(PlugInParamDef, MAX(nv, 1));
  gboolean ok = TRUE;
  for (int i = 0; i < na && ok; i++)
    ok = arg_info("kesp_procedural_db_proc_arg", name, i, &(*params)[i]);
  for (int i = 0; i < nv && ok; i++)
    ok = arg_info("kesp_procedural_db_proc_val", name, i, &(*return_vals)[i]);
  *nparams = na;
  *nreturn_vals = nv;
  return ok;
}

void kesp_free_param_defs(PlugInParamDef* defs, int n) {
  if (!defs) return;
  for (int i = 0; i < n; i++) {
    g_free(defs[i].name);
    g_free(defs[i].description);
  }
  g_free(defs);
}

void kesp_procedural_db_query(const char* name, const char* blurb, const char* help,
                              const char* author, const char* copyright, const char* date,
                              const char* proc_type, int* num_matches, char*** names) {
  int n = 0;
  PlugInParam* r = kesp_run_procedure("kesp_procedural_db_query", &n, PDB_STRING, name,
                                      PDB_STRING, blurb, PDB_STRING, help, PDB_STRING, author,
                                      PDB_STRING, copyright, PDB_STRING, date, PDB_STRING,
                                      proc_type, PDB_END);
  *num_matches = 0;
  *names = nullptr;
  // A failed call and a search without matches look the same to the caller: 0 and NULL.
  if (kesp_return_status(r, n) == PDB_SUCCESS && n >= 3 && r[1].data.d_int32 > 0 &&
      r[2].type == PDB_STRINGARRAY) {
    *num_matches = r[1].data.d_int32;
    *names = r[2].data.d_stringarray;  // taken over
    r[2].data.d_stringarray = nullptr;
  }
  kesp_free_return_values(r, n);
}

void kesp_procedural_db_set_data(const char* key, const void* data, guint32 bytes) {
  int n = 0;
  // The length goes first as a parameter of its own and tells how many bytes the array has.
  PlugInParam* values = kesp_run_procedure("kesp_procedural_db_set_data", &n, PDB_STRING, key,
                                           PDB_INT32, gint32(bytes), PDB_INT8ARRAY, data, PDB_END);
  kesp_free_return_values(values, n);
}

int kesp_procedural_db_get_data_size(const char* key) {
  int n = 0;
  PlugInParam* r =
      kesp_run_procedure("kesp_procedural_db_get_data_size", &n, PDB_STRING, key, PDB_END);
  // Also the result when the call fails, so 0 does not tell a missing key from an error.
  int size = 0;
  if (kesp_return_status(r, n) == PDB_SUCCESS && n > 1) size = r[1].data.d_int32;
  kesp_free_return_values(r, n);
  return size;
}

// A negative size accepts any length, and the caller's buffer must then be large enough. Otherwise
// the stored length must match exactly: 12 stored bytes with size 16 give FALSE and leave data
// unchanged.
static gboolean get_data(const char* key, void* data, gint64 size) {
  int n = 0;
  PlugInParam* r = kesp_run_procedure("kesp_procedural_db_get_data", &n, PDB_STRING, key, PDB_END);
  gboolean ok = FALSE;
  if (kesp_return_status(r, n) == PDB_SUCCESS && n > 2 && r[1].data.d_int32 >= 0 &&
      r[2].data.d_int8array && (size < 0 || r[1].data.d_int32 == size)) {
    memcpy(data, r[2].data.d_int8array, size_t(r[1].data.d_int32));
    ok = TRUE;
  }
  kesp_free_return_values(r, n);
  return ok;
}

// Failure is not reported: data keeps what it held, so a caller can fill in defaults first.
void kesp_procedural_db_get_data(const char* key, void* data) { get_data(key, data, -1); }

gboolean kesp_procedural_db_get_data_checked(const char* key, void* data, guint32 size) {
  // Widened to 64 bits so that a large size cannot turn negative and be taken for "any length".
  return get_data(key, data, gint64(size));
}

// ---- Configuration ----

double kesp_display_gamma() { return config.gamma; }
int kesp_install_colormap() { return config.install_cmap; }
void kesp_color_cube(int* red, int* green, int* blue, int* gray) {
  if (red) *red = config.color_cube[0];
  if (green) *green = config.color_cube[1];
  if (blue) *blue = config.color_cube[2];
  if (gray) *gray = config.color_cube[3];
}
int kesp_display_ID() { return config.gdisp_ID; }

namespace {

// A program that also links the editor's base layer carries that layer's
// kesp_gtkrc_path of the same name (a cached string, not to be freed),
// which then stands for this library's at run time: the library's own
// calls take this one instead.
char* personal_gtkrc_path() {
  // The environment variable goes first, the account's home directory serves when it is unset. The
  // path returned is newly allocated.
  const char* home = g_getenv("HOME");
  if (!home) home = g_get_home_dir();
  return g_build_filename(home, ".kesp-1.1", "gtkrc", nullptr);
}

}  // namespace

char* kesp_gtkrc_path() { return personal_gtkrc_path(); }

char* kesp_gtkrc_read() {
  char* path = personal_gtkrc_path();
  std::string text;
  const int err = kesp_file_read_or_report(path, KESP_GTKRC_MAX_BYTES, &text);
  g_free(path);
  // An empty file gives an empty string, while a failed read gives NULL. The copy ends with a NUL
  // and belongs to the caller.
  return err == 0 ? g_strndup(text.data(), text.size()) : nullptr;
}

// ---- Interface ----

void kesp_message(const char* message) {
  int n = 0;
  PlugInParam* values = kesp_run_procedure("kesp_message", &n, PDB_STRING, message, PDB_END);
  kesp_free_return_values(values, n);
}

void kesp_progress_init(const char* message) {
  int n = 0;
  PlugInParam* values = kesp_run_procedure("kesp_progress_init", &n, PDB_STRING, message, PDB_INT32,
                                           config.gdisp_ID, PDB_END);
  kesp_free_return_values(values, n);
}

// Each call waits for the editor's answer, so a loop should report now and then rather than for
// every pixel.
void kesp_progress_update(double fraction) {
  int n = 0;
  PlugInParam* values = kesp_run_procedure("kesp_progress_update", &n, PDB_FLOAT, fraction,
                                           PDB_END);
  kesp_free_return_values(values, n);
}

void kesp_displays_flush() {
  int n = 0;
  PlugInParam* values = kesp_run_procedure("kesp_displays_flush", &n, PDB_END);
  kesp_free_return_values(values, n);
}

// ---- Drawables and tiles ----

gint32 kesp_drawable_width(gint32 id) { return int_result("kesp_drawable_width", id); }
gint32 kesp_drawable_height(gint32 id) { return int_result("kesp_drawable_height", id); }
gint32 kesp_drawable_bytes(gint32 id) { return int_result("kesp_drawable_bytes", id); }

// Works on what the editor holds. Dirty shadow tiles still kept here are not sent by this call, so
// kesp_drawable_flush has to come first.
void kesp_drawable_merge_shadow(gint32 id, gint undo) {
  int n = 0;
  PlugInParam* values = kesp_run_procedure("kesp_drawable_merge_shadow", &n, PDB_DRAWABLE, id,
                                           PDB_INT32, undo, PDB_END);
  kesp_free_return_values(values, n);
}

void kesp_drawable_update(gint32 id, gint x, gint y, guint width, guint height) {
  int n = 0;
  PlugInParam* values = kesp_run_procedure("kesp_drawable_update", &n, PDB_DRAWABLE, id, PDB_INT32,
                                           x, PDB_INT32, y, PDB_INT32, int(width), PDB_INT32,
                                           int(height), PDB_END);
  kesp_free_return_values(values, n);
}

KespPlugInDrawable* kesp_drawable_get(gint32 id) {
  gint32 w = kesp_drawable_width(id);
  gint32 h = kesp_drawable_height(id);
  gint32 bpp = kesp_drawable_bytes(id);
  // Refuses failed queries, which gave -1, as well as empty drawables and pixels outside 1 to 4
  // bytes.
  if (w <= 0 || h <= 0 || bpp < 1 || bpp > 4) return nullptr;
  KespPlugInDrawable* d = g_new0(KespPlugInDrawable, 1);
  d->id = id;
  d->width = guint(w);
  d->height = guint(h);
  d->bpp = guint(bpp);
  // Rounds up so that a partial tile counts: a width of 150 gives 213 / 64 = 3 columns.
  d->ntile_cols = (d->width + 63) / 64;
  d->ntile_rows = (d->height + 63) / 64;
  return d;
}

void kesp_drawable_flush(KespPlugInDrawable* d) {
  if (!d) return;
  flush_tiles(d, d->tiles);
  flush_tiles(d, d->shadow_tiles);
  // The editor holds every tile once this returns.
  settle_puts();
}

void kesp_drawable_detach(KespPlugInDrawable* d) {
  if (!d) return;
  kesp_drawable_flush(d);
  KespTile* sets[] = {d->tiles, d->shadow_tiles};
  for (KespTile* tiles : sets) {
    if (!tiles) continue;
    for (guint i = 0; i < d->ntile_rows * d->ntile_cols; i++) {
      // The cache holds pointers into this array, so each tile has to leave it before the array is
      // freed. Tiles still referenced are freed as well; no tile pointer may be used after this.
      cache_remove(&tiles[i]);
      g_free(tiles[i].data);
    }
    g_free(tiles);
  }
  g_free(d);
}

KespTile* kesp_drawable_get_tile(KespPlugInDrawable* d, gint shadow, gint row, gint col) {
  if (!d || row < 0 || col < 0 || guint(row) >= d->ntile_rows || guint(col) >= d->ntile_cols)
    return nullptr;
  KespTile** tiles = shadow ? &d->shadow_tiles : &d->tiles;
  // Each set is made at the first request for one of its tiles, without fetching pixels. The array
  // is never resized, so tile pointers stay valid until the drawable is detached.
  if (!*tiles) {
    *tiles = g_new0(KespTile, d->ntile_rows * d->ntile_cols);
    init_tiles(d, *tiles, shadow);
  }
  return &(*tiles)[guint(row) * d->ntile_cols + guint(col)];
}

KespTile* kesp_drawable_get_tile2(KespPlugInDrawable* d, gint shadow, gint x, gint y) {
  // Pixel (130, 70) is in row 1, column 2.
  return kesp_drawable_get_tile(d, shadow, y / 64, x / 64);
}

void kesp_tile_ref(KespTile* tile) {
  if (!tile) return;
  // The first reference takes the tile out of the cache, so it cannot be dropped while in use. It
  // costs a round trip only if the pixels are gone.
  if (tile->ref_count++ == 0) {
    cache_remove(tile);
    if (!tile->data) tile_get(tile);
  }
}

void kesp_tile_unref(KespTile* tile, gboolean dirty) {
  if (!tile || tile->ref_count == 0) return;
  // Only ever set here: a later unref with dirty FALSE does not undo an earlier change. The mark
  // goes away once the tile is sent.
  if (dirty) tile->dirty = 1;
  if (--tile->ref_count == 0) cache_insert(tile);
}

guint kesp_tile_width() { return guint(config.tile_width); }
guint kesp_tile_height() { return guint(config.tile_height); }

// Shrinking takes effect at once and sends the dirty tiles it drops. To read a drawable 150 wide
// row by row without fetching tiles again, 3 tiles are enough.
void kesp_tile_cache_set_size(gulong ntiles) {
  tile_cache_size = ntiles;
  cache_trim();
}

// Only records the values. The copy functions below use the drawable, bpp and shadow; their x and
// y count from the drawable's corner, not from the region's.
void kesp_pixel_rgn_init(KespPixelRgn* pr, KespPlugInDrawable* d, int x, int y, int width,
                         int height, int dirty, int shadow) {
  pr->drawable = d;
  pr->bpp = d ? int(d->bpp) : 0;
  pr->x = x;
  pr->y = y;
  pr->w = width;
  pr->h = height;
  pr->dirty = dirty;
  pr->shadow = shadow;
}

void kesp_pixel_rgn_get_rect(KespPixelRgn* pr, guchar* buf, int x, int y, int width, int height) {
  // The buffer has no gaps between rows and needs width * height * bpp bytes.
  rgn_copy(pr, buf, x, y, width, height, width * pr->bpp, FALSE);
}
void kesp_pixel_rgn_set_rect(KespPixelRgn* pr, const guchar* buf, int x, int y, int width,
                             int height) {
  // Dropping const is harmless because with TRUE rgn_copy only reads from the buffer.
  rgn_copy(pr, const_cast<guchar*>(buf), x, y, width, height, width * pr->bpp, TRUE);
}
void kesp_pixel_rgn_get_row(KespPixelRgn* pr, guchar* buf, int x, int y, int width) {
  // With no cache, each call fetches the tiles under the row again, 64 times over for one row of
  // tiles.
  rgn_copy(pr, buf, x, y, width, 1, width * pr->bpp, FALSE);
}
void kesp_pixel_rgn_set_row(KespPixelRgn* pr, const guchar* buf, int x, int y, int width) {
  rgn_copy(pr, const_cast<guchar*>(buf), x, y, width, 1, width * pr->bpp, TRUE);
}
void kesp_pixel_rgn_get_col(KespPixelRgn* pr, guchar* buf, int x, int y, int height) {
  // A stride of one pixel packs the column: 10 pixels of 3 bytes fill 30 bytes.
  rgn_copy(pr, buf, x, y, 1, height, pr->bpp, FALSE);
}
void kesp_pixel_rgn_set_col(KespPixelRgn* pr, const guchar* buf, int x, int y, int height) {
  rgn_copy(pr, const_cast<guchar*>(buf), x, y, 1, height, pr->bpp, TRUE);
}
