/*
 * Splits a ";" list in a private copy and either hands each fitting file to a loader or returns
 * the first match. The stat result of the file being loaded is kept in shared file-level state,
 * and the loading flag decides whether the datafiles_current_* functions answer from it, so only
 * one walk can run at a time.
 */
#include "base/datafiles.h"

#include <string.h>
#include <sys/stat.h>

#include <string>

#include "base/glib_ptr.h"
#include "base/kesp_dirs.h"

namespace {
gboolean loading = FALSE;
struct stat current_stat;
std::string search_result;
}  // namespace

// Empty fields are kept, unlike with strtok: "a;;b" gives "a", "" and "b", so the callers test for
// an empty element.
char* xstrsep(char** position, const char* delimiters) {
  if (!position || !*position) return nullptr;
  char* field = *position;
  char* cut = strpbrk(field, delimiters);
  if (cut) {
    *cut = '\0';
    *position = cut + 1;
  } else {
    *position = nullptr;
  }
  return field;
}

void datafiles_read_directories(const char* path, DatafileLoader loader, int flags) {
  if (!path || !loader) return;
  GCharPtr copy(g_strdup(path));
  char* position = copy.get();
  char* element;
  while ((element = xstrsep(&position, ";"))) {
    if (!*element) continue;
    std::string dir;
    if (element[0] == '~') {
      const char* home = kesp_home_dir();
      // Only the "~" is replaced: with home "/h", "~/x" becomes "/h/x".
      dir = std::string(home ? home : "") + (element + 1);
    } else {
      dir = element;
    }
    if (!g_file_test(dir.c_str(), G_FILE_TEST_IS_DIR)) continue;
    // back() needs a non-empty string, which the directory test above ensures.
    if (dir.back() != '/') dir += '/';
    GDir* d = g_dir_open(dir.c_str(), 0, nullptr);
    if (!d) {
      g_message("error reading datafiles directory \"%s\"", dir.c_str());
      continue;
    }
    const char* name;
    while ((name = g_dir_read_name(d))) {
      std::string full = dir + name;
      struct stat st;
      // stat follows symbolic links, so a link to a regular file is loaded too.
      if (stat(full.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
      if ((flags & DATAFILES_EXECUTABLES) && !(st.st_mode & S_IXUSR)) continue;
      current_stat = st;
      loading = TRUE;
      loader(full.c_str());
      loading = FALSE;
    }
    g_dir_close(d);
  }
}

time_t datafiles_current_mtime() { return loading ? current_stat.st_mtime : 0; }
time_t datafiles_current_atime() { return loading ? current_stat.st_atime : 0; }
time_t datafiles_current_ctime() { return loading ? current_stat.st_ctime : 0; }

const char* search_in_path(const char* path, const char* name) {
  if (!path || !name) return nullptr;
  GCharPtr copy(g_strdup(path));
  char* position = copy.get();
  char* element;
  while ((element = xstrsep(&position, ";"))) {
    if (!*element) continue;
    std::string full = element;
    if (full.back() != '/') full += '/';
    full += name;
    if (g_file_test(full.c_str(), G_FILE_TEST_IS_REGULAR)) {
      search_result = full;
      return search_result.c_str();
    }
  }
  return nullptr;
}
