// The tip table and the tips file, without widgets.
//
// The file is read line by line into a 1024-byte buffer (a longer line is
// taken as pieces of at most 1023 characters): an empty line or one that
// starts with "#" ends the tip being collected, which loses its last line
// feed; any other line is added to it; a tip still open at the end of the
// file keeps its final line feed.
#pragma once

#include <glib.h>
#include <stdio.h>

// The table: tips_count texts, owned by it.
struct TipTable {
  GPtrArray* tips = nullptr;
};
// Adds a copy of the text at the end.
void store_tip(TipTable* table, const char* text);
int tips_count(const TipTable* table);
const char* tips_get(const TipTable* table, int index);
// Reads the tips from an open file into the table.
void read_tips_input(TipTable* table, FILE* fp);
// Reads the file at path; a missing file, or one that holds no tip, gives
// the one tip saying the tips file is missing.
void read_tips_file(TipTable* table, const char* path);
// The index shown: `index` when it is a tip's, else 0.
int tips_valid_index(int index, int count);
// The next index in the direction ("prev" steps back, anything else
// forward), wrapping at both ends.
int tips_step(int index, int count, const char* direction);
// The logo text decoded into RGB: 4 characters a pixel (each minus 33 a
// 6-bit number a, b, c, d): red a*4 + b/16, green (b%16)*16 + c/4, blue
// (c%4)*64 + d. out holds pixels * 3 bytes; the text holds pixels * 4.
void tips_decode_logo(const char* text, int pixels, guchar* out);
