#include "base/flags.h"

const char* prog_name = "kesp";
gboolean no_interface = FALSE;
gboolean no_data = FALSE;
gboolean no_splash = FALSE;
gboolean no_splash_image = FALSE;
gboolean be_verbose = FALSE;
gboolean use_shared_memory = FALSE;
gboolean debug_handlers = FALSE;
gboolean console_messages = FALSE;
gboolean restore_session = FALSE;
int message_handler = CONSOLE;

const char* alternate_kesprc = nullptr;
const char* alternate_system_kesprc = nullptr;

namespace {
const char* no_commands[] = {nullptr};
}
const char** batch_commands = no_commands;

gboolean kesp_verbose_output() { return be_verbose || no_splash; }

// The start-up status entry lives in the lowest layer so that rc readers and
// loaders below the toolkit can report progress; the window plugs in here.
#include "base/startup_status.h"

namespace {
KespStartupStatusSink startup_sink = nullptr;
}

void startup_set_status_sink(KespStartupStatusSink sink) { startup_sink = sink; }

void startup_update_status(const char* first, const char* second, double fraction) {
  if (startup_sink) startup_sink(first, second, fraction);
}
