// libFuzzer target: arbitrary bytes from a plug-in's pipe are read message by
// message; every read must end in a clean success or a clean failure, never
// in a crash, a leak or an allocation beyond what arrived.
#include <glib.h>
#include <stdint.h>
#include <stddef.h>
#include <sys/mman.h>
#include <unistd.h>

#include "pdb/wire/wire.h"
#include "pdb/plug_in_params.h"
#include "pdb/wire/wire_messages.h"

namespace {

gboolean discard_writer(GIOChannel*, const guint8*, gulong) { return TRUE; }
gboolean ok_flusher(GIOChannel*) { return TRUE; }
void quiet(const gchar*, GLogLevelFlags, const gchar*, gpointer) {}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  g_log_set_handler(nullptr, GLogLevelFlags(G_LOG_LEVEL_WARNING | G_LOG_LEVEL_MESSAGE), quiet,
                    nullptr);
  wire_messages_init();
  wire_set_writer(discard_writer);
  wire_set_flusher(ok_flusher);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static int fd = memfd_create("wire-fuzz", 0);
  if (fd < 0) return 0;
  if (ftruncate(fd, 0) != 0 || lseek(fd, 0, SEEK_SET) != 0) return 0;
  if (size > 0 && write(fd, data, size) != static_cast<ssize_t>(size)) return 0;
  lseek(fd, 0, SEEK_SET);
  GIOChannel* ch = g_io_channel_unix_new(fd);
  g_io_channel_set_encoding(ch, nullptr, nullptr);
  g_io_channel_set_buffered(ch, FALSE);
  wire_clear_error();
  for (;;) {
    WireMessage msg{};
    if (!wire_read_msg(ch, &msg)) break;
    // What was read must also be writable as it stands, and a full copy of
    // its parameters must stay within what arrived.
    (void)wire_write_msg(nullptr, &msg);
    if (msg.type >= MSG_PROC_RUN && msg.type <= MSG_TEMP_PROC_RETURN) {
      auto* run = static_cast<PlugInProcRun*>(msg.data);
      int n = static_cast<int>(run->nparams);
      Argument* copied = plug_in_params_to_args(run->params, n, TRUE);
      PlugInParam* back = plug_in_args_to_params(copied, n, TRUE);
      plug_in_params_destroy(back, n, TRUE);
      plug_in_args_destroy(copied, n, TRUE);
      Argument* shared = plug_in_params_to_args(run->params, n, FALSE);
      plug_in_args_destroy(shared, n, FALSE);
    }
    wire_clear_error();
    wire_destroy(&msg);
  }
  wire_clear_error();
  g_io_channel_unref(ch);
  return 0;
}
