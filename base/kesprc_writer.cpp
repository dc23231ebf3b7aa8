#include "base/kesprc_writer.h"

#include <glib.h>

#include "base/file_write.h"
#include "base/intl.h"
#include "base/kesp_dirs.h"
#include "base/kesprc.h"

std::string kesprc_string_literal(const char* value) {
  std::string out = "\"";
  for (const char* p = value; *p; p++) {
    switch (*p) {
      case '\\': out += "\\\\"; break;
      case '"': out += "\\\""; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      default: out += *p; break;
    }
  }
  return out + "\"";
}

// STAND-IN: appends the statement to the personal file (through a whole-file
// rewrite) without the rewriter's markers, comments and backup, and without
// the system file as template; the rc writer replaces it.
void save_kesprc_strings(const char* token, const char* value) {
  g_return_if_fail(token != nullptr && value != nullptr);
  char* path = kesp_personal_file("kesprc");
  gchar* old = nullptr;
  gsize length = 0;
  GError* error = nullptr;
  if (!g_file_get_contents(path, &old, &length, &error)) {
    // A file that is there but cannot be read is not replaced.
    const bool missing = g_error_matches(error, G_FILE_ERROR, G_FILE_ERROR_NOENT);
    if (!missing) g_message(_("Can't open %s; %s"), path, error->message);
    g_clear_error(&error);
    if (!missing) {
      g_free(path);
      return;
    }
  }
  std::string text(old ? old : "", length);
  g_free(old);
  if (!text.empty() && text.back() != '\n') text += '\n';
  text += "(" + std::string(token) + " " + kesprc_string_literal(value) + ")\n";
  const int err = kesp_file_write_contents(path, text.data(), text.size(), 0644);
  if (err != 0)
    g_message(_("Can't write to %s; %s"), path, g_strerror(err));
  else
    kesprc_record_token(token, value);
  g_free(path);
}
