// Writing the personal "kesprc": settings and tokens changed in the program
// are made permanent in the user's own file, which is read again at the next
// start. Main thread only; each call writes the file completely before it
// returns.
#pragma once

#include <string>

// The value as an rc-file string, quotes included, with backslash, double
// quote, line feed and carriage return escaped: the scanner reads back
// exactly the value, and the string ends on the line where it starts.
std::string kesprc_string_literal(const char* value);

// Stores the token with the string value: the personal file then holds a
// statement of the token with the value, and the pair is recorded in the
// token list (so a query answers it at once). The caller passes a token that
// is a plain symbol and not a keyword of the main configuration. When the
// file cannot be written, a message says so and the token list is left
// unchanged.
void save_kesprc_strings(const char* token, const char* value);
