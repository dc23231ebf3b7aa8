// Fuzzes the rc-file tokenizer and the statement reader with every handler
// and recording hooks installed. Unresolvable references leave the path
// unexpanded instead of ending the process.
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>

#include "base/kesprc.h"
#include "base/kespunit.h"
#include "base/settings.h"

namespace {
int sink;
void ignore_failure(const char*) {}

void install_hooks() {
  kesprc_hooks.plug_in_add = [](char* name, char* path, char* accel) {
    sink += int(strlen(name) + strlen(path));
    g_free(name);
    g_free(path);
    g_free(accel);
  };
  kesprc_hooks.plug_in_def_add = [](const KesprcPlugInDef& def) {
    sink += int(def.procs.size());
  };
  kesprc_hooks.devices_rc_update = [](const char* name, int mask, int, int num_axes,
                                      const int* axes, int num_keys, const KesprcDeviceKey* keys,
                                      const char*, int, guchar, guchar, guchar, const char*) {
    // Counts are capped before anything is allocated.
    if (num_axes > KESPRC_DEVICE_MAX_COUNT || num_keys > KESPRC_DEVICE_MAX_COUNT) abort();
    for (int i = 0; i < num_axes; i++) sink += axes[i];
    for (int i = 0; i < num_keys; i++) sink += keys[i].keyval;
    sink += mask + int(strlen(name));
  };
  kesprc_hooks.tool_name = [](int row) -> const char* { return row == 3 ? "Ink" : "Move"; };
  kesprc_hooks.parasite_attach = [](const char*, int32_t flags, int32_t size,
                                    const char* data) {
    for (int32_t i = 0; i < size; i++) sink += data[i];
    sink += flags;
  };
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool initialised = false;
  if (!initialised) {
    initialised = true;
    g_log_set_handler(nullptr, GLogLevelFlags(G_LOG_LEVEL_MESSAGE | G_LOG_LEVEL_CRITICAL),
                      [](const char*, GLogLevelFlags, const char*, gpointer) {}, nullptr);
    kesprc_set_reference_failure_handler(ignore_failure);
    kesprc_parser_init();
    install_hooks();
    freopen("/dev/null", "w", stdout);
  }
  kesprc_settings_reset();
  kesprc_tokens_clear();
  kesp_units_reset();
  kesprc_init_tokens("/home/fuzz/.kesp-1.1");
  FILE* f = size ? fmemopen(const_cast<uint8_t*>(data), size, "r") : fopen("/dev/null", "r");
  if (!f) return 0;
  parse_kesprc_input(f, "fuzz");
  fclose(f);
  // Every text form of every keyword, on whatever the input left.
  for (int i = 0; i < kesprc_n_keywords; i++) g_free(kesprc_value_string(kesprc_keywords[i].name));
  return 0;
}
