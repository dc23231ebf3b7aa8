// Patterns: small named images of 1 (gray) or 3 (RGB) bytes per pixel, read
// from the "KPAT" files of "pattern-path" into one list sorted by name; one
// of them is active. Patterns are never written.
//
// The module owns patterns_list and every Pattern in it. The reader checks
// what a file announces before allocating: a header below 24 bytes, a name
// field over 64 KiB, a width or height of 0, bytes other than 1 and 3 and
// pixel data over 128 MiB are refused with a message; a truncated file is
// kept with its missing bytes 0.
#pragma once

#include <glib.h>

#include "pixel/temp_buf.h"

struct PatternSelect;

struct Pattern {
  char* filename;
  char* name;
  int index;      // position in patterns_list
  TempBuf* mask;  // the pixels
};

extern GSList* patterns_list;
extern int num_patterns;
extern PatternSelect* pattern_select_dialog;

// Empties the list, then (unless no_data) reads "pattern-path" and numbers
// the patterns in list order.
void patterns_init(gboolean no_data);
// Reads one pattern file into the list; refused files leave it unchanged.
void pattern_file_load(const char* filename);
// Inserts before the first pattern whose name is not smaller.
GSList* pattern_list_insert(GSList* list, Pattern* pattern);
int pattern_compare_names(const Pattern* a, const Pattern* b);
void patterns_free();
void pattern_free(Pattern* pattern);
void pattern_dialog_create();
void pattern_dialog_free();
// The active pattern; the first of the list when none is active yet. Null
// only when there are no patterns.
Pattern* patterns_get_active();
// Also marks it in the pattern dialog and announces "pattern_changed" on the
// paint context (resources/paint_context.h).
void patterns_set_active(Pattern* pattern);
Pattern* pattern_list_find_by_name(GSList* list, const char* name);
Pattern* pattern_list_get_by_index(int index);
