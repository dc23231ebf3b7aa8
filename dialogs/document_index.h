// The document index: the personal file "ideas" that lists recently used
// images, shown as a window of its own.
#pragma once

#include <stdio.h>

// Opens "ideas", reads the window geometry stored in it and leaves the
// stream at the first entry; nullptr when the file is missing. The caller
// closes the stream.
FILE* document_index_read_geometry(int* x, int* y, int* width, int* height);
// The next file name as a new string (g_free), nullptr at the end.
char* document_index_read_entry(FILE* fp);
// Writes "ideas" and closes the window at shut-down.
void document_index_exit();
