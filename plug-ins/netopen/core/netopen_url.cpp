/*
 * Turns a web address into a browser's remote command, reads the browser's answer, and can start
 * the browser program instead. Both ways to open skip leading white space through url_skip_blanks,
 * so the address that url_refusal judges is the one that gets used. The settings are a fixed-size
 * block, kept terminated by the functions that fill or check it.
 */
#include "plug-ins/netopen/core/netopen_url.h"

#include <string.h>
#include <unistd.h>

#ifndef KESP_NETOPEN_DEFAULT_URL
#define KESP_NETOPEN_DEFAULT_URL "https://kesp.example/"
#endif

UrlSettings url_settings_default() {
  UrlSettings s;
  // Clears the whole address array, so no stray bytes follow the text when the block is stored.
  memset(&s, 0, sizeof s);
  url_settings_set_url(&s, KESP_NETOPEN_DEFAULT_URL);
  s.new_window = 1;
  return s;
}

void url_settings_validate(UrlSettings* s) {
  s->url[sizeof s->url - 1] = '\0';
  s->new_window = s->new_window ? 1 : 0;
}

void url_settings_set_url(UrlSettings* s, const char* text) {
  // g_strlcpy cuts a long text and still terminates it; null counts as empty.
  g_strlcpy(s->url, text ? text : "", sizeof s->url);
}

const char* url_skip_blanks(const char* url) {
  while (url && g_ascii_isspace(*url)) url++;
  return url;
}

const char* url_refusal(const char* url) {
  url = url_skip_blanks(url);
  if (!url || !*url) return "Net Open: no address to open.";
  if (*url == '-') return "Net Open: an address cannot begin with \"-\".";
  return nullptr;
}

std::string url_command(const char* url, int new_window) {
  std::string command = "openURL(";
  for (const char* c = url_skip_blanks(url); c && *c; c++) {
    const guchar u = guchar(*c);
    if (u == ',' || u == '(' || u == ')' || u < 0x20 || u == 0x7f) {
      // Room for "%", two digits and the null: "a,b" becomes "a%2Cb".
      char hex[4];
      g_snprintf(hex, sizeof hex, "%%%02X", u);
      command += hex;
    } else {
      command += char(u);
    }
  }
  if (new_window) command += ",new-window";
  return command + ")";
}

BrowserResult browser_response_result(gboolean read_ok, const char* text) {
  // "200 " has four characters and is refused; "200 OK" passes and is judged by its first digit
  // alone.
  if (!read_ok || !text || strlen(text) <= 4) return BROWSER_BAD_RESPONSE;
  switch (text[0]) {
    case '1':
      return BROWSER_CONTINUE;
    case '2':
      return BROWSER_OK;
    case '3':
      return BROWSER_REDIRECT;
    case '4':
      return BROWSER_CLIENT_ERROR;
    case '5':
      return BROWSER_SERVER_ERROR;
    default:
      return BROWSER_BAD_RESPONSE;
  }
}

gboolean browser_start(const char* url, std::string* why) {
  if (const char* refusal = url_refusal(url)) {
    if (why) *why = refusal;
    return FALSE;
  }
  gchar* argv[] = {const_cast<gchar*>("netscape"), const_cast<gchar*>(url_skip_blanks(url)),
                   nullptr};
  GError* error = nullptr;
  // A session of its own: the editor ends a plug-in's process group with
  // the plug-in, and the browser must outlive the opener.
  const GSpawnChildSetupFunc detach = [](gpointer) { setsid(); };
  const gboolean ok =
      g_spawn_async(nullptr, argv, nullptr, G_SPAWN_SEARCH_PATH, detach, nullptr, nullptr, &error);
  if (!ok && why) {
    char* text = g_strdup_printf(
        "Net Open: could not open %s.\nNo browser answered, and the browser program "
        "\"netscape\" could not be started:\n%s",
        url_skip_blanks(url), error ? error->message : "unknown error");
    *why = text;
    g_free(text);
  }
  // Does nothing when no error was set.
  g_clear_error(&error);
  return ok;
}
