// The editor program: locale and catalogue, the toolkit, the command line,
// the handlers, then the installation check whose continuation starts the
// program, and the main loop.
#include <gtk/gtk.h>
#include <libintl.h>
#include <locale.h>
#include <stdio.h>
#include <stdlib.h>

#include "app/app_procs.h"
#include "base/errors.h"
#include "base/flags.h"
#include "app/install.h"
#include "app/interface.h"
#include "base/intl.h"
#include "app/main_options.h"
#include "app/signals.h"
#include "pdb/qserialize.h"

namespace {
int kept_argc = 0;
char** kept_argv = nullptr;
}  // namespace

void main_continue() { app_start(kept_argc, kept_argv); }

int main(int argc, char** argv) {
  // Status lines must leave in order and survive an ending signal.
  setvbuf(stdout, nullptr, _IOLBF, 0);
  prog_name = argv[0];

  setlocale(LC_ALL, "");
  bindtextdomain("kesp", KESP_LOCALEDIR);
  bind_textdomain_codeset("kesp", "UTF-8");
  textdomain("kesp");

  gtk_init(&argc, &argv);
  // The toolkit set the whole locale again: numbers are always read and
  // written with a point.
  setlocale(LC_NUMERIC, "C");

  GdkDisplay* display = gdk_display_get_default();
  if (display) g_setenv("DISPLAY", gdk_display_get_name(display), TRUE);

  message_handler = CONSOLE;
  test_qserialize();

  KespCommandLine options = kesp_parse_options(argc, argv);
  if (options.show_version) kesp_print_version();
  if (options.show_usage) kesp_print_usage(argv[0]);
  if (options.show_version || options.show_usage) return 0;

  kesp_errors_install_handlers();
  message_box_install_sink();
  kesp_signals_install();

  kept_argc = argc - 1;
  kept_argv = argv + 1;
  install_verify(main_continue);

  if (!app_exit_finish_done()) gtk_main();
  return 0;
}
