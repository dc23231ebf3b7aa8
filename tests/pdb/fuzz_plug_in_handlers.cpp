// Fuzzer: arbitrary bytes as the messages of a plug-in, read and handled by
// the host on a plug-in record without a process (replies go nowhere). Two
// drawables (IDs of the first two drawables made) and one internal procedure
// exist, so tile exchanges, calls and installations all run.
#include <fcntl.h>
#include <stdint.h>
#include <sys/mman.h>
#include <unistd.h>

#include "model/drawable.h"
#include "model/kesp_image.h"
#include "model/layer.h"
#include "pdb/plug_in.h"
#include "pdb/plug_in_handlers.h"
#include "pdb/procedural_db.h"
#include "tests/pdb/wire/wire_test_util.h"

namespace {

ProcedureArgDef two_ints[] = {{PDB_INT32, "run_mode", ""}, {PDB_INT32, "value", ""}};
ProcedureArgDef one_int[] = {{PDB_INT32, "value", ""}};
ProcedureRecord double_proc;

Argument* double_marshal(Argument* a) {
  Argument* r = procedural_db_return_args(&double_proc, TRUE);
  r[1].value.pdb_int = 2 * a[1].value.pdb_int;
  return r;
}

void quiet(const gchar*, GLogLevelFlags, const gchar*, gpointer) {}

bool setup() {
  g_log_set_default_handler(quiet, nullptr);
  g_log_set_handler(nullptr, GLogLevelFlags(G_LOG_LEVEL_MASK), quiet, nullptr);
  image_set_init();
  procedural_db_init();
  plug_in_host_init();
  plug_in_reply_timeout_ms = 0;
  double_proc = {"test_host_double", "", "", "", "", "", INTERNAL, 2, two_ints, 1, one_int,
                 {double_marshal}};
  procedural_db_register(&double_proc);
  KespImage* image = qimage_new(130, 70, 0);
  layer_new(image, 130, 70, 0, "rgb", 255, 0);
  layer_new(image, 70, 3, 1, "rgba", 255, 0);
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool ready = setup();
  (void)ready;
  int in = memfd_create("plug-in", 0);
  if (in < 0) return 0;
  if (size && write(in, data, size) != ssize_t(size)) {
    close(in);
    return 0;
  }
  lseek(in, 0, SEEK_SET);
  int out = open("/dev/null", O_WRONLY | O_CLOEXEC);
  PlugIn* plug_in = plug_in_new("/bin/true");
  plug_in->my_read = binary_channel(in);
  plug_in->my_write = binary_channel(out);
  plug_in->open = TRUE;
  plug_in_ref(plug_in);
  wire_clear_error();
  for (int i = 0; i < 256 && plug_in->open; i++) {
    plug_in_push(plug_in);
    (void)plug_in_handle_next_message(plug_in, FALSE);  // a failed read closes it
    plug_in_pop();
  }
  plug_in_destroy(plug_in);
  plug_in_unref(plug_in);
  wire_clear_error();
  return 0;
}
