// Writing the personal "kesprc": settings and tokens changed in the program
// are made permanent in the user's own file, which is read again at the next
// start. Main thread only; each call writes the file completely before it
// returns.
//
// The file is rewritten in place, never afresh: every line of the old file
// is carried over, a replaced statement stays behind as a comment, and each
// change is marked by a line beginning with "#-" and ending with a stamp
// "by KESP on YYYY-MM-DD HH:MM:SS" (UTC). A marker line that stands right
// before a statement the rewrite replaces again is replaced with it, so
// repeated saves of one setting do not make the file grow.
//
// Statements are found with the rc scanner, so a statement is replaced
// whole however long it is, whether it runs over several lines or shares a
// line with others (those stay in effect). Lines are the text between line
// feeds, of any length.
//
// Files: the old content is kept as "%s.old" (the file name with ".old"
// appended) and the new one written through base/file_write.h, so the file
// is replaced only by a complete new content. Without a personal file the
// system "kesprc" serves as the template, and no backup is made; a personal
// file that exists but cannot be read is never replaced. Every failure is
// handed to the message handler with the file name and the system's text,
// and leaves the file as it was.
#pragma once

#include <glib.h>
#include <time.h>

#include <string>

// The value as an rc-file string, quotes included, with backslash, double
// quote, line feed and carriage return escaped: the scanner reads back
// exactly the value, and the string ends on the line where it starts.
std::string kesprc_string_literal(const char* value);

// "by KESP on " and the time in UTC as "%04d-%02d-%02d %02d:%02d:%02d".
std::string kesprc_timestamp(time_t now);

// TRUE when the scanner reads name as one symbol, exactly: only such a name
// can stand as the keyword of a statement.
gboolean kesprc_token_name_valid(const char* name);

// The first element of list (of char*) equal to name, exact comparison.
GList* kesprc_find_option(GList* list, const char* name);

// Rewrites file (the template is read when file does not exist) so that it
// holds the current value of every setting named in *updated (keyword
// names of the main configuration, as kesprc_value_string writes them) and
// no statement of the keywords in *conflicting. The lists hold names the
// caller owns; each updated name whose statement was found is moved to the
// end of *conflicting. A setting without a value to write (an unset string)
// is left alone. TRUE when the file was written.
gboolean kesprc_rewrite_settings(const char* file, const char* template_file, GList** updated,
                                 GList** conflicting, time_t now);
// Rewrites file so that it holds the statement (token "value"); statements of
// that name in any ASCII letter case are replaced. A token that is not a
// valid symbol is refused with a message. Does not touch the token list.
gboolean kesprc_rewrite_string(const char* file, const char* template_file, const char* token,
                               const char* value, time_t now);

// The two writers on the personal "kesprc" with the system file as template
// and the current time. save_kesprc_strings also records the pair in the
// token list (so a query answers it at once) when the file was written.
// Missing arguments are programming errors that end the program.
gboolean save_kesprc(GList** updated, GList** conflicting);
gboolean save_kesprc_strings(const char* token, const char* value);
