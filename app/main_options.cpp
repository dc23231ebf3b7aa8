/*
 * Turns the argument vector into start-up settings and prints the usage and version texts. One
 * pass from left to right compares arguments with fixed spellings, writes global flags directly
 * and returns just the two requests, usage and version, that end the program. Consumed arguments
 * are cleared in place, so what stays non-null is a file name, or an unknown option when usage was
 * asked for. Batch commands are gathered in a list that points into argv, so argv has to outlive
 * it.
 */
#include "app/main_options.h"

#include <string.h>

#include "base/flags.h"
#include "base/intl.h"
#include "base/version.h"

namespace {
const char** parsed_batch = nullptr;  // the list made by the last reading
}

KespCommandLine kesp_parse_options(int argc, char** argv) {
  KespCommandLine out;
  // A second reading frees the list of the first, so an older copy of the batch_commands pointer
  // goes stale. On the first call this frees null, which does nothing.
  g_free(parsed_batch);
  // Large enough for the longest case: "prog -b a b" has argc 4 and needs two commands and the
  // null end. With argc 0 one slot remains for the end.
  const char** batch = g_new0(const char*, argc > 0 ? argc : 1);
  parsed_batch = batch;
  int nbatch = 0;
  batch_commands = batch;

  // Whole strings are compared, so joined forms such as "--batch=x" or "-nb" match nothing and
  // count as unknown options.
  auto is = [](const char* arg, const char* long_form, const char* short_form) {
    return strcmp(arg, long_form) == 0 || (short_form && strcmp(arg, short_form) == 0);
  };

  for (int i = 1; i < argc; i++) {
    const char* arg = argv[i];
    if (!arg) continue;
    if (is(arg, "--no-interface", "-n")) {
      no_interface = TRUE;
    } else if (is(arg, "--batch", "-b")) {
      argv[i] = nullptr;
      if (i + 1 >= argc) out.show_usage = TRUE;
      // Takes the rest of the line: options placed after the batch option become commands.
      for (i++; i < argc; i++) {
        if (argv[i]) batch[nbatch++] = argv[i];
        argv[i] = nullptr;
      }
      break;
    } else if (is(arg, "--system-kesprc", nullptr) || is(arg, "--kesprc", "-g")) {
      bool system = strcmp(arg, "--system-kesprc") == 0;
      argv[i] = nullptr;
      if (i + 1 >= argc) {
        out.show_usage = TRUE;
        continue;
      }
      (system ? alternate_system_kesprc : alternate_kesprc) = argv[i + 1];
      // Steps over the value too, so one that begins with a dash is not read as an option.
      argv[++i] = nullptr;
      continue;
    } else if (is(arg, "--help", "-h")) {
      out.show_usage = TRUE;
    } else if (is(arg, "--version", "-v")) {
      out.show_version = TRUE;
    } else if (is(arg, "--no-data", nullptr)) {
      no_data = TRUE;
    } else if (is(arg, "--no-splash", nullptr)) {
      no_splash = TRUE;
    } else if (is(arg, "--no-splash-image", nullptr)) {
      no_splash_image = TRUE;
    } else if (is(arg, "--verbose", nullptr)) {
      be_verbose = TRUE;
    } else if (is(arg, "--no-shm", nullptr)) {
      use_shared_memory = FALSE;
    } else if (is(arg, "--no-xshm", nullptr)) {
      // Still listed in the usage text; nothing left to switch off.
    } else if (is(arg, "--debug-handlers", nullptr)) {
      debug_handlers = TRUE;
    } else if (is(arg, "--console-messages", nullptr)) {
      console_messages = TRUE;
    } else if (is(arg, "--restore-session", "-r")) {
      restore_session = TRUE;
    } else if (arg[0] == '-') {
      out.show_usage = TRUE;
      continue;  // left in place; the program ends with the usage text
    } else {
      continue;  // a file name
    }
    // Reached by the plain switches; branches that take values clear their own slots.
    argv[i] = nullptr;
  }
  batch[nbatch] = nullptr;
  return out;
}

// Translated lines pass through "%s", so a percent sign in them prints as it is; the first line is
// itself a format, for argv0.
void kesp_print_usage(const char* argv0) {
  g_print(_("Usage: %s [option ...] [files ...]\n"), argv0);
  g_print("%s", _("Valid options are:\n"));
  g_print("%s", _("  -h --help                Output this help.\n"));
  g_print("%s", _("  -v --version             Output version info.\n"));
  g_print("%s", _("  -b --batch <commands>    Run in batch mode.\n"));
  g_print("%s", _("  -g --kesprc <kesprc>     Use an alternate kesprc file.\n"));
  g_print("%s", _("  -n --no-interface        Run without a user interface.\n"));
  g_print("%s", _("  -r --restore-session     Try to restore saved session.\n"));
  g_print("%s", _("  --no-data                Do not load patterns, gradients, palettes, brushes.\n"));
  g_print("%s", _("  --verbose                Show startup messages.\n"));
  g_print("%s", _("  --no-splash              Do not show the startup window.\n"));
  g_print("%s", _("  --no-splash-image        Do not add an image to the startup window.\n"));
  g_print("%s", _("  --no-shm                 Do not use shared memory between KESP and its plugins.\n"));
  g_print("%s", _("  --no-xshm                Do not use the X Shared Memory extension.\n"));
  g_print("%s", _("  --console-messages       Display warnings to console instead of a dialog box.\n"));
  g_print("%s", _("  --debug-handlers         Enable debugging signal handlers.\n"));
  g_print("%s", _("  --display <display>      Use the designated X display.\n\n"));
  g_print("%s", _("  --system-kesprc <kesprc> Use an alternate system kesprc file.\n"));
}

void kesp_print_version() { g_print("%s %s\n", _("KESP version"), KESP_VERSION); }
