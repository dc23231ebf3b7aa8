// The editor program: locale and catalogue, the toolkit, the command line,
// the handlers, then the installation check whose continuation starts the
// program, and the main loop.
#include <errno.h>
#include <fcntl.h>
#include <gtk/gtk.h>
#include <libintl.h>
#include <locale.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include "app/app_procs.h"
#include "base/errors.h"
#include "base/file_write.h"
#include "base/flags.h"
#include "base/kesp_dirs.h"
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

namespace {
// Descriptors 0 to 2 are the standard streams even when the caller closed
// some: otherwise the next descriptor opened (the X connection) would take
// one of them, and batch input would read it or messages be written into it.
void open_standard_descriptors() {
  for (int fd = 0; fd <= 2; fd++) {
    if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    int null = open("/dev/null", O_RDWR);  // the lowest free: fd itself
    if (null < 0) _exit(1);
    if (null != fd) {
      dup2(null, fd);
      close(null);
    }
  }
}

// An X server resets when its last client leaves and drops connections that
// arrive meanwhile, so a named display that refused us is tried again a few
// times (about 1.5 s in all) before the program gives up as gtk_init would.
void open_display(int* argc, char*** argv) {
  for (int attempt = 0;; attempt++) {
    if (gtk_init_check(argc, argv)) return;
    const char* name = gdk_get_display_arg_name();
    if (!name) name = g_getenv("DISPLAY");
    if (!name || !*name || attempt == 5) {
      g_warning("cannot open display: %s", name ? name : "");
      exit(1);
    }
    g_usleep(gulong(50000) << attempt);
  }
}
}  // namespace

int main(int argc, char** argv) {
  open_standard_descriptors();  // before anything opens a descriptor
  // Status lines must leave in order and survive an ending signal.
  setvbuf(stdout, nullptr, _IOLBF, 0);
  prog_name = argv[0];

  setlocale(LC_ALL, "");
  bindtextdomain("kesp", KESP_LOCALEDIR);
  bind_textdomain_codeset("kesp", "UTF-8");
  textdomain("kesp");

  open_display(&argc, &argv);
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

  // Temporary files of rewrites that an ended process left behind.
  kesp_file_write_remove_leftovers(kesp_directory());

  kept_argc = argc - 1;
  kept_argv = argv + 1;
  install_verify(main_continue);

  if (!app_exit_finish_done()) gtk_main();
  return 0;
}
