// Modules for the loader's tests, one shared object per variant:
//   TEST_MODULE_PLAIN     module_init succeeds; no module_unload
//   TEST_MODULE_REFUSE    module_init returns 1
//   TEST_MODULE_NO_INIT   exports no module_init
//   TEST_MODULE_DEFERRED  module_unload leaves the completion for the test
#include <gmodule.h>

extern "C" {

struct ModuleDescription {
  gpointer shutdown_data;
  const char *purpose, *author, *version, *copyright, *date;
};

#ifndef TEST_MODULE_NO_INIT
G_MODULE_EXPORT int module_init(ModuleDescription** out) {
  // Nothing here is an exported global: modules loaded side by side must
  // not define one twice.
#ifdef TEST_MODULE_REFUSE
  (void)out;
  return 1;
#else
  static ModuleDescription description = {&description, "A module for the loader tests",
                                          "KESP tests", "0.1", "none", "2024-01-01"};
  *out = &description;
  return 0;
#endif
}
#else
G_MODULE_EXPORT int not_a_module_init(void) { return 0; }
#endif

#ifdef TEST_MODULE_DEFERRED
// The completion waits here; the test calls it from its own code, as a
// host's main-loop callback would (the call may close this library).
G_MODULE_EXPORT void (*test_module_pending)(gpointer) = nullptr;
G_MODULE_EXPORT gpointer test_module_pending_data = nullptr;
G_MODULE_EXPORT gpointer test_module_shutdown_data = nullptr;

G_MODULE_EXPORT void module_unload(gpointer shutdown_data, void (*completed)(gpointer),
                                   gpointer completed_data) {
  test_module_shutdown_data = shutdown_data;
  test_module_pending = completed;
  test_module_pending_data = completed_data;
}
#endif
}
