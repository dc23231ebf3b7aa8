// The web-address opener's logic without X: the stored settings, the
// remote command made from an address, the meaning of a browser's answer,
// and the start of the browser program.
#pragma once

#include <glib.h>

#include <string>

// Kept by the editor under the procedure's name (260 bytes).
struct UrlSettings {
  char url[256];  // at most 255 characters and a terminating null
  gint32 new_window;
};
static_assert(sizeof(UrlSettings) == 260);

// The settings before anything is stored: the build's default address, a
// new window.
UrlSettings url_settings_default();
// Settings read from the editor: the address terminated, the flag 0 or 1.
void url_settings_validate(UrlSettings* settings);
// Copies at most 255 characters of the text into the settings' address.
void url_settings_set_url(UrlSettings* settings, const char* text);

// The address without its leading white space.
const char* url_skip_blanks(const char* url);
// Why an address cannot be opened, for the user: it is missing, empty, or
// starts with "-" (which the browser program would take as an option).
// Null when it can be opened.
const char* url_refusal(const char* url);
// "openURL(address)" or "openURL(address,new-window)" for the address
// without its leading white space. ",", "(", ")" and control
// characters are percent-encoded, so the address cannot change the command.
std::string url_command(const char* url, int new_window);

// What a remote command came to.
enum BrowserResult {
  BROWSER_OK = 0,
  BROWSER_CONTINUE = 1,  // a 1xx answer: wait for the final one
  BROWSER_REDIRECT = 3,
  BROWSER_CLIENT_ERROR = 4,
  BROWSER_SERVER_ERROR = 5,
  BROWSER_BAD_RESPONSE = 6,  // unreadable, too short or unknown
  BROWSER_GONE = 7,          // the browser's window was destroyed
  BROWSER_TIMEOUT = 8,       // no lock or no answer in time
  BROWSER_NONE = 9,          // no display, no browser window, no host name
};
// The result of an answer ("read_ok" FALSE: the property could not be read).
BrowserResult browser_response_result(gboolean read_ok, const char* text);

// Starts the program "netscape" from the search path with the arguments
// ("netscape", address), no shell, without waiting, in a session of its
// own so that it outlives the plug-in; TRUE when it started.
// On FALSE, *why (when given) says what went wrong, for the user.
gboolean browser_start(const char* url, std::string* why = nullptr);
