#include "base/kesp_dirs.h"

#include <stdlib.h>
#include <string.h>

#include "base/glib_ptr.h"
#include "base/intl.h"

#ifndef KESP_DATADIR_BUILTIN
#define KESP_DATADIR_BUILTIN "/usr/local/share/kesp/1.1"
#endif
// The program's and the data's places below the installation prefix.
#ifndef KESP_INSTALL_BINDIR
#define KESP_INSTALL_BINDIR "bin"
#endif
#ifndef KESP_INSTALL_DATADIR
#define KESP_INSTALL_DATADIR "share/kesp/1.1"
#endif

namespace {
constexpr const char* kPersonalName = ".kesp-1.1";
char* personal_dir = nullptr;
char* data_dir = nullptr;
char* gtkrc_path = nullptr;

// The data directory of the installation the running program belongs to: a
// program in <prefix>/bin uses <prefix>/share/kesp/1.1 when that exists, so
// an installation under another prefix than the configured one still finds
// its own files. Anything else (a program in the build tree, a data
// directory configured outside the prefix) uses the configured directory.
char* installed_data_directory() {
  GCharPtr program(g_file_read_link("/proc/self/exe", nullptr));
  if (program && !g_path_is_absolute(KESP_INSTALL_DATADIR)) {
    GCharPtr bindir(g_path_get_dirname(program.get()));
    const char* suffix = "/" KESP_INSTALL_BINDIR;
    if (g_str_has_suffix(bindir.get(), suffix)) {
      bindir.get()[strlen(bindir.get()) - strlen(suffix)] = '\0';
      GCharPtr dir(g_strconcat(bindir.get(), "/", KESP_INSTALL_DATADIR, nullptr));
      if (g_file_test(dir.get(), G_FILE_TEST_IS_DIR)) return dir.release();
    }
  }
  return g_strdup(KESP_DATADIR_BUILTIN);
}
}  // namespace

const char* kesp_home_dir() {
  const char* home = getenv("HOME");
  if (home && *home) return home;
  home = g_get_home_dir();
  return (home && *home) ? home : nullptr;
}

const char* kesp_data_directory() {
  if (data_dir) return data_dir;
  const char* env = getenv("KESP_DATADIR");
  if (env) {
    if (!g_path_is_absolute(env))
      g_error("KESP_DATADIR environment variable should be an absolute path.");
    data_dir = g_strdup(env);
  } else {
    data_dir = installed_data_directory();
  }
  return data_dir;
}

const char* kesp_directory() {
  if (personal_dir) return personal_dir;
  const char* env = getenv("KESP_DIRECTORY");
  const char* home = kesp_home_dir();
  // Empty is unset: it would make the home directory itself the personal one.
  if (env && *env) {
    if (g_path_is_absolute(env))
      personal_dir = g_strdup(env);
    else if (home)
      personal_dir = g_strconcat(home, "/", env, nullptr);
    else
      personal_dir = g_strconcat(kesp_data_directory(), "/", env, nullptr);
  } else if (home) {
    personal_dir = g_strconcat(home, "/", kPersonalName, nullptr);
  } else {
    g_message("%s", _("warning: no home directory."));
    personal_dir = g_strconcat(kesp_data_directory(), "/", kPersonalName, ".",
                               g_get_user_name(), nullptr);
  }
  return personal_dir;
}

char* kesp_personal_file(const char* name) {
  return g_strconcat(kesp_directory(), "/", name, nullptr);
}

const char* kesp_gtkrc_path() {
  if (!gtkrc_path) gtkrc_path = kesp_personal_file("gtkrc");
  return gtkrc_path;
}

void kesp_dirs_forget() {
  g_clear_pointer(&personal_dir, g_free);
  g_clear_pointer(&data_dir, g_free);
  g_clear_pointer(&gtkrc_path, g_free);
}
